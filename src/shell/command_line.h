#pragma once

#include <span>
#include <string>
#include <string_view>

#include "games/computer_sides.h"

namespace quorble {

// What the command line asks for, GNU style: --help, --version, --scores, -m/--mute,
// --computer[=left|both], --no-mouse, nothing else.
struct CommandLine {
  enum class Action { play, help, version, scores, refuse };
  Action action = Action::play;
  bool mute = false;  // play without sound (the timing stays the same)
  bool mouse = true;  // the pointer may play; off leaves the mouse to the terminal
  // Tennis against the computer on the left, or the computer on both sides.
  ComputerSides computer = ComputerSides::none;
  std::string reason;  // why it was refused: one line, without the program's name
};

// The arguments after the program's name. Options are read left to right and the first
// --help, --version or bad option decides; a long option may be shortened to any prefix of
// it; "--" ends the options. A stray argument is refused once the options are read. The last
// --computer counts.
CommandLine parseCommandLine(std::span<const std::string_view> args);

// The short usage --help prints (and a refusal after its reason), ending in a line end.
std::string usageText();
// "quorble" and the version, one line.
std::string versionText();

}  // namespace quorble

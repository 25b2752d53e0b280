// quorble: a paddle-and-ball game for one or two players at one keyboard.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "console/audio/audio_output.h"
#include "console/console.h"
#include "console/terminal/terminal_platform.h"
#include "shell/command_line.h"
#include "shell/entry.h"

int main(int argc, char** argv) {
  // A program can be started with no arguments at all, not even its name.
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const quorble::CommandLine line = quorble::parseCommandLine(args);
  // Help, version and a refusal are plain text: the terminal is not touched.
  switch (line.action) {
    case quorble::CommandLine::Action::help:
      std::fputs(quorble::usageText().c_str(), stdout);
      return 0;
    case quorble::CommandLine::Action::version:
      std::fputs(quorble::versionText().c_str(), stdout);
      return 0;
    case quorble::CommandLine::Action::refuse:
      std::fprintf(stderr, "quorble: %s\n%s", line.reason.c_str(), quorble::usageText().c_str());
      return 2;
    case quorble::CommandLine::Action::play:
      break;
  }

  // Muted, the sound library is never loaded; the tone timeline is the console's either way.
  std::unique_ptr<quorble::AudioSink> audio;
  if (line.mute) {
    audio = std::make_unique<quorble::SilentAudio>();
  } else {
    audio = quorble::openAudioOutput();
  }
  quorble::TerminalPlatform platform(*audio);
  quorble::Console console(platform);
  quorble::Program program(console);
  const int status = quorble::runProgram(program);
  // The console is closed and the terminal handed back; shutting the sound device down takes
  // tens of milliseconds that a player who quit should not wait for. Nothing is buffered: the
  // game writes the terminal directly.
  std::_Exit(status);
}

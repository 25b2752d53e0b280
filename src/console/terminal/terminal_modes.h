#pragma once

#include <termios.h>

namespace quorble {

// The terminal the game runs on and its two modes: as the game found it, and raw. The session
// keeps it; the signal handlers hold a copy of it, to hand the terminal back or take it again.
struct TerminalModes {
  int inFd = -1;
  int outFd = -1;
  bool modeChanged = false;  // raw mode is set and not yet undone
  termios normalMode{};
  termios rawMode{};
};

}  // namespace quorble

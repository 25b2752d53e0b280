/*
 * Ends a game or the whole program. quitProgram and abandonGame do not return but throw to
 * runProgram, which hands back the status or starts over; errorStop is called from its handler and
 * returns the failure status.
 */
#include "console/failures.h"
#include "shell/program.h"

namespace quorble {

void quitProgram(Program& program) {
  Console& c = program.console;
  c.selectTextScreen();
  c.setTextMode(80);
  c.setColours(14, 0);
  c.clearScreen();
  c.printText("", withLineEnd);
  // Closed before the throw, because runProgram only passes the status on.
  c.closeConsole(true);
  throw ProgramEnd{0};
}

void abandonGame(Program&) {
  throw GameAbandoned{};
}

int errorStop(Program& program) {
  Console& c = program.console;
  c.keyboard().stopTrapActions();
  c.printText("", withLineEnd);
  c.printText("STOP in line 50000", withLineEnd);
  c.printText("", withLineEnd);
  c.closeConsole(false);
  // A failure is not a success: the status says so.
  return 1;
}

}  // namespace quorble

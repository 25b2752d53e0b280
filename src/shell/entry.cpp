#include "shell/entry.h"

#include "console/failures.h"

namespace quorble {

int runProgram(Program& program) {
  Console& console = program.console;
  if (!console.openConsole()) return 1;
  // Every failure from here on ends in errorStop: this is its one registration.
  try {
    for (;;) {
      try {
        startOver(program);
      } catch (const GameAbandoned&) {
        // The game is left for good; the loop starts over.
      }
    }
  } catch (const ConsoleFailure&) {
    return errorStop(program);
  } catch (const ProgramEnd& end) {
    return end.status;
  }
}

}  // namespace quorble

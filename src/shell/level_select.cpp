#include "shell/program.h"

namespace quorble {

void selectLevel(Program& program) {
  Console& c = program.console;
  GameState& s = program.state;
  c.setTextMode(40);
  c.clearScreen();
  c.setColours(14, 0);
  c.moveCursor(10, 13);
  c.printText("Select level:", noLineEnd);
  c.moveCursor(12, 13, false);
  c.printText("1. Novice", withLineEnd);
  c.moveCursor(13, 13);
  c.printText("2. Advanced", withLineEnd);
  c.moveCursor(14, 13);
  c.printText("3. Pro", withLineEnd);
  for (;;) {
    s.promptKey = c.waitForKey();
    if (s.promptKey == "1") {
      s.delayBase = s.speedCount * 2.0f;
      return;
    }
    if (s.promptKey == "2") {
      s.delayBase = s.speedCount * 1.5f;
      return;
    }
    if (s.promptKey == "3") {
      s.delayBase = s.speedCount * 1.1f;
      return;
    }
  }
}

}  // namespace quorble

/*
 * Asks for a level and stores what a game's pace is worked out from, the level and delayBase. Keys
 * that belong to no choice are ignored, so it returns only once a level is chosen.
 */
#include <string>

#include "games/levels.h"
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
  // "1. Novice" on row 12 (the cursor hidden there), then the others below it.
  int row = 12;
  for (const LevelChoice& choice : levelChoices) {
    c.moveCursor(row, 13, row == 12 ? std::optional<bool>(false) : std::nullopt);
    c.printText(std::string(choice.key) + ". " + std::string(choice.name), withLineEnd);
    ++row;
  }
  for (;;) {
    s.promptKey = c.waitForKey();
    for (const LevelChoice& choice : levelChoices) {
      if (s.promptKey == choice.key) {
        s.level = choice.level;
        // speedCount has to be set by now; a tennis frame's delay is twice this product less 60.
        s.delayBase = s.speedCount * choice.speedFactor;
        return;
      }
    }
  }
}

}  // namespace quorble

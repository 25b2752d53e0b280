#pragma once

#include <string>

#include "shell/program.h"

// The game over's word on the best squash scores: the score goes to the program's keeper, and
// row 25 says how it stands among the level's best.
namespace quorble {

// Row 25's line: its text, within 79 columns, and its colour.
struct ScoreLine {
  std::string text;
  int colour = 0;
};
ScoreLine scoreLineOf(const KeptScore& kept, Level level, int score);

// Keeps the finished game's score and shows the line on row 25, centred; the rest of the
// screen stays as it is. The prompt above it is shown first, before the table is touched.
void showKeptScore(Program& program);

}  // namespace quorble

#pragma once

// Expected screens, and the one check that a screen shows them: the headless screen and the
// terminal read back through libvterm are both compared this way. A screen can be written as
// texts at their places or, where that reads better, drawn as text rows:
//
//   picture(8, {"             ┌───────────╖",
//               "             66666666666666",
//               "             │  SQUASH   ║",
//               "             6  EEEEEE   6"})
//
// each row as shown, then under it the colour of each of its cells as a hex digit.

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorble::testing {

// A text at a place, as shown (UTF-8), in a foreground colour on black.
struct ShownText {
  int row;
  int col;
  std::string text;
  int fg;
};
using ScreenTexts = std::vector<ShownText>;

// Rows drawn as text from row `top` on, each followed by its colour row: a hex digit under a
// cell gives its foreground (a blank included: a blank in that colour), a blank under a blank
// cell leaves its colour open. A glyph with no colour under it is a mistake in the picture.
ScreenTexts picture(int top, const std::vector<std::string>& rowsAndColours);

// One cell as read from a screen: its glyph (a blank for an empty cell) and colours.
struct SeenCell {
  std::string glyph = " ";
  int fg = 7;
  int bg = 0;
};
// The cells of a screen, row by row.
using SeenScreen = std::vector<std::vector<SeenCell>>;

// The screen shows these texts, each in its colour on black, and nothing else: every other cell
// is blank.
::testing::AssertionResult showsOnly(const SeenScreen& screen, const ScreenTexts& texts);

// The screen's rows as text, numbered, for failure messages.
std::string dumpOf(const SeenScreen& screen);

// The number of cells a UTF-8 text takes.
int cellsOf(const std::string& utf8);

// A glyph (UTF-8) so many times over.
std::string repeated(const std::string& glyph, int count);

}  // namespace quorble::testing

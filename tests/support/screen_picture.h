#pragma once

// Expected screens, and the one check that a screen shows them: the headless screen and the
// terminal read back through libvterm are both compared this way. A screen can be written as
// texts at their places or, where that reads better, drawn as its rows, the way a failure
// prints the screen:
//
//   picture(R"(
//    8|             ┌───────────╖
//     |             6666666666666
//    9|             │  SQUASH   ║
//     |             6  EEEEEE   6
//   )")
//
// each row by its number, and under it the colour of each of its cells as a hex digit.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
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

// The texts a picture shows; rows it does not name are blank. A hex digit under a cell gives its
// foreground (under a blank: a blank in that colour), a blank under a blank cell leaves its
// colour open; a glyph with no colour under it is a mistake in the picture (std::invalid_argument).
ScreenTexts picture(std::string_view drawing);

// One cell as read from a screen: its glyph (a blank for an empty cell) and colours.
struct SeenCell {
  std::string glyph = " ";
  int fg = 7;
  int bg = 0;
};
// The cells of a screen, row by row.
using SeenScreen = std::vector<std::vector<SeenCell>>;

// Whether a blank's colour counts. A terminal does not tell it apart (the game may erase a cell
// without setting the colour), so there it cannot.
enum class Blanks { inTheirColours, inAnyColour };

// The screen shows these texts, each in its colour on black, and nothing else: every other cell
// is blank.
::testing::AssertionResult showsOnly(const SeenScreen& screen, const ScreenTexts& texts,
                                     Blanks blanks = Blanks::inTheirColours);

// A row as the texts show it, without its trailing blanks.
std::string rowOf(const ScreenTexts& texts, int row);

// The screen's rows as text, numbered, for failure messages.
std::string dumpOf(const SeenScreen& screen);

// A glyph (UTF-8) so many times over.
std::string repeated(const std::string& glyph, int count);

}  // namespace quorble::testing

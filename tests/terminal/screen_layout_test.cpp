#include "console/terminal/screen_layout.h"

#include <gtest/gtest.h>

#include <string>

#include "console/cp437.h"

namespace quorble {
namespace {

// Each code the program draws: its glyph, what continues it into the second half of a doubled
// cell (only rightward strokes and the blocks that fill a cell's width do), and the narrow
// glyph a terminal that draws the ambiguous widths wide is given instead.
TEST(Glyphs, EachCodeItsGlyphItsSecondHalfAndItsNarrowSubstitute) {
  struct Case {
    int code;
    const char* utf8;
    char32_t continuation;
    char32_t substitute;
  };
  for (const Case& c : {
           Case{0, " ", U' ', U' '},
           Case{32, " ", U' ', U' '},
           Case{65, "A", U' ', U'A'},
           Case{126, "~", U' ', U'~'},
           Case{179, "│", U' ', U'|'},
           Case{183, "╖", U' ', U'+'},
           Case{186, "║", U' ', U'|'},
           Case{188, "╝", U' ', U'+'},
           Case{196, "─", U'─', U'-'},
           Case{205, "═", U'═', U'='},
           Case{212, "╘", U'═', U'+'},
           Case{218, "┌", U'─', U'+'},
           Case{219, "█", U'█', U'#'},
           Case{220, "▄", U'▄', U','},
           Case{221, "▌", U' ', U'▐'},
           Case{222, "▐", U' ', U'▐'},
           Case{223, "▀", U'▀', U'"'},
           Case{254, "■", U' ', U'O'},
       }) {
    SCOPED_TRACE(c.code);
    const std::uint8_t code = static_cast<std::uint8_t>(c.code);
    std::string out;
    appendUtf8(out, cp437ToUnicode(code));
    EXPECT_EQ(out, c.utf8);
    EXPECT_EQ(continuationOf(code), c.continuation);
    EXPECT_EQ(narrowSubstitute(cp437ToUnicode(code)), c.substitute);
  }
}

TEST(PlainScreenText, KeepsTheFailureMessageAndItsEmptyRow) {
  TextScreen screen;
  screen.moveCursor(3, 5);
  screen.printText("court  \xdb", withLineEnd);
  screen.printText("", withLineEnd);
  screen.printText("STOP in line 50000", withLineEnd);
  screen.printText("", withLineEnd);
  EXPECT_EQ(plainScreenText(screen), "\r\n\r\n    court  █\r\n\r\nSTOP in line 50000\r\n\r\n");
}

TEST(PlainScreenText, NarrowSubstitutesForAWideTerminal) {
  TextScreen screen;
  screen.printText("\xdb\xcd\xfe STOP", withLineEnd);
  EXPECT_EQ(plainScreenText(screen, AmbiguousWidth::wide), "#=O STOP\r\n");
}

TEST(PlainScreenText, FortyColumnsStayFortyAndTrailingRowsGo) {
  TextScreen screen;
  screen.setTextMode(40);
  screen.moveCursor(2, 39);
  screen.printText("*Break*", noLineEnd);  // does not fit: starts the next row
  screen.moveCursor(1, 1);
  EXPECT_EQ(plainScreenText(screen), "\r\n\r\n*Break*\r\n");
}

}  // namespace
}  // namespace quorble

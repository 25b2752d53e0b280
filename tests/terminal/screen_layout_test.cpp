#include "console/terminal/screen_layout.h"

#include <gtest/gtest.h>

#include <string>

#include "console/cp437.h"

namespace quorble {
namespace {

TEST(Glyphs, TheProgramsCodesAsUtf8) {
  struct Case {
    int code;
    const char* utf8;
  };
  for (const Case& c :
       {Case{0, " "}, Case{32, " "}, Case{65, "A"}, Case{126, "~"}, Case{179, "│"}, Case{183, "╖"},
        Case{186, "║"}, Case{188, "╝"}, Case{196, "─"}, Case{205, "═"}, Case{212, "╘"},
        Case{218, "┌"}, Case{219, "█"}, Case{220, "▄"}, Case{221, "▌"}, Case{222, "▐"},
        Case{223, "▀"}, Case{254, "■"}}) {
    std::string out;
    appendUtf8(out, cp437ToUnicode(static_cast<std::uint8_t>(c.code)));
    EXPECT_EQ(out, c.utf8) << c.code;
  }
}

TEST(Glyphs, OnlyRightwardStrokesContinueIntoTheSecondHalf) {
  struct Case {
    int code;
    char32_t continuation;
  };
  for (const Case& c : {Case{196, U'─'}, Case{218, U'─'}, Case{205, U'═'}, Case{212, U'═'},
                        Case{219, U'█'}, Case{223, U'▀'}, Case{220, U'▄'}, Case{179, U' '},
                        Case{186, U' '}, Case{183, U' '}, Case{188, U' '}, Case{221, U' '},
                        Case{222, U' '}, Case{254, U' '}, Case{65, U' '}, Case{0, U' '}}) {
    EXPECT_EQ(continuationOf(static_cast<std::uint8_t>(c.code)), c.continuation) << c.code;
  }
}

TEST(Glyphs, NarrowSubstitutesForEveryGlyphOfAmbiguousWidth) {
  struct Case {
    int code;
    char32_t substitute;
  };
  for (const Case& c : {Case{179, U'|'}, Case{186, U'|'}, Case{196, U'-'}, Case{205, U'='},
                        Case{218, U'+'}, Case{183, U'+'}, Case{212, U'+'}, Case{188, U'+'},
                        Case{219, U'#'}, Case{223, U'"'}, Case{220, U','}, Case{221, U'▐'},
                        Case{222, U'▐'}, Case{254, U'O'}, Case{65, U'A'}, Case{0, U' '}}) {
    EXPECT_EQ(narrowSubstitute(cp437ToUnicode(static_cast<std::uint8_t>(c.code))), c.substitute)
        << c.code;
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

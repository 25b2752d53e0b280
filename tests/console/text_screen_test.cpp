/*
 * Checks the text screen's cursor, cells, colours, modes and scrolling by calling it directly and
 * reading its state back. The fixture gives each test its own screen, already selected, and two
 * helpers: one reads a run of cells as UTF-8, the other compares the cursor position. Within a
 * test the calls build on each other, since the cursor, colours and cells left by one call are the
 * starting point of the next. Rows and columns count from 1, and row 25 often follows rules of its
 * own.
 */
#include "console/text_screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "console/cp437.h"
#include "console/failures.h"

namespace quorble {
namespace {

class TextScreenTest : public ::testing::Test {
 protected:
  // The screen as the program sees it after startOver: selected, 80 columns.
  void SetUp() override { screen.selectTextScreen(); }

  // Cells of a row as UTF-8, code 0 shown as a blank.
  std::string text(int row, int column, int length) const {
    std::string out;
    for (int c = column; c < column + length; ++c) {
      // Codes 0 and 32 look the same in the result, so a test that must tell them apart reads
      // cell() itself.
      const auto code = screen.cell(row, c).code;
      appendUtf8(out, code == 0 ? U' ' : cp437ToUnicode(code));
    }
    return out;
  }
  // These checks don't stop the test, and a failure is reported at the lines here, not at the
  // caller's.
  void expectCursor(int row, int column) const {
    EXPECT_EQ(screen.cursorRow(), row);
    EXPECT_EQ(screen.cursorColumn(), column);
  }

  TextScreen screen;
};

TEST_F(TextScreenTest, NumbersFillTheirCellsWithSignPlaceAndTrailingBlank) {
  // The x's are there to be overwritten: on an empty row the trailing blank would read as a blank
  // even if it were never written.
  screen.moveCursor(24, 8);
  screen.printText("xxxxxx", false);
  screen.moveCursor(24, 8);
  screen.printNumber(0, false);
  EXPECT_EQ(text(24, 8, 3), " 0 ");
  expectCursor(24, 11);

  // Sign place, two digits and trailing blank fill columns 1 to 4, so the cursor stands at 5; the
  // fifth cell read is untouched.
  screen.moveCursor(3, 1);
  screen.printNumber(15, false);
  EXPECT_EQ(text(3, 1, 5), " 15  ");
  expectCursor(3, 5);
}

TEST_F(TextScreenTest, LineEndThenPrintContinuesAtColumnOneOfTheNextRow) {
  screen.moveCursor(13, 3);
  screen.printText("Left", withLineEnd);
  screen.printText("  Player", noLineEnd);
  EXPECT_EQ(text(14, 1, 8), "  Player");
  EXPECT_EQ(text(13, 3, 4), "Left");
}

TEST_F(TextScreenTest, OmittedArgumentsKeepTheirValues) {
  // The line end leaves the cursor at row 8, column 1, so the next call shows the row kept while
  // only the column changes.
  screen.moveCursor(7, 5);
  screen.printText("", withLineEnd);
  screen.moveCursor({}, 14);
  expectCursor(8, 14);

  screen.moveCursor(2, 3, false);
  screen.moveCursor(4);
  expectCursor(4, 3);
  EXPECT_FALSE(screen.cursorVisible());

  screen.setColours(13, 0, 0);
  screen.setColours(14);
  EXPECT_EQ(screen.foreground(), 14);
  EXPECT_EQ(screen.background(), 0);
  EXPECT_EQ(screen.border(), 0);
}

TEST_F(TextScreenTest, TextThatDoesNotFitStartsOnTheNextRowOrWraps) {
  const std::string sixteen = "ABCDEFGHIJKLMNOP";
  // Sixteen characters from column 70 would reach column 85, so the whole text moves to row 6 and
  // columns 70 to 80 stay blank.
  screen.moveCursor(5, 70);
  screen.printText(sixteen, noLineEnd);
  EXPECT_EQ(text(6, 1, 16), sixteen);
  EXPECT_EQ(text(5, 70, 11), std::string(11, ' '));

  // At column 1 there is no line end first; a 40-column screen wraps after 40 characters.
  screen.setTextMode(40);
  const std::string fifty = std::string(40, 'a') + std::string(10, 'b');
  screen.moveCursor(3, 1);
  screen.printText(fifty, noLineEnd);
  EXPECT_EQ(text(3, 1, 40), std::string(40, 'a'));
  EXPECT_EQ(text(4, 1, 10), std::string(10, 'b'));
  expectCursor(4, 11);
}

TEST_F(TextScreenTest, WritingTheLastColumnMovesOnAtOnceAndScrollsFromTheLastRows) {
  screen.moveCursor(1, 1);
  screen.printText("top", noLineEnd);
  screen.moveCursor(10, 80);
  screen.printText("x", noLineEnd);
  expectCursor(11, 1);

  screen.moveCursor(25, 1);
  screen.printText("status", noLineEnd);
  screen.moveCursor(24, 80);
  screen.printText("y", noLineEnd);
  expectCursor(24, 1);
  EXPECT_EQ(text(23, 80, 1), "y");  // row 24 moved up to 23
  EXPECT_EQ(text(9, 80, 1), "x");   // row 10 moved up to 9
  EXPECT_EQ(text(1, 1, 3), "   ");  // row 1 was lost
  EXPECT_EQ(text(24, 1, 80), std::string(80, ' '));
  EXPECT_EQ(text(25, 1, 6), "status");  // row 25 never scrolls
}

TEST_F(TextScreenTest, LineEndOnRows24And25ScrollsOnlyRows1To24) {
  for (int row : {24, 25}) {
    SCOPED_TRACE(row);
    screen.clearScreen();
    screen.moveCursor(2, 1);
    screen.printText("second", noLineEnd);
    screen.moveCursor(25, 1);
    screen.printText("bottom", noLineEnd);
    // Changed only after the text is printed, so that colour 11 in row 24 can come only from the
    // scroll.
    screen.setColours(11, 0);
    screen.moveCursor(row, 5);
    screen.printText("", withLineEnd);
    expectCursor(24, 1);
    EXPECT_EQ(text(1, 1, 6), "second");
    EXPECT_EQ(text(25, 1, 6), "bottom");
    EXPECT_EQ(screen.cell(24, 1).foreground, 11);  // the new row takes the current colours
    // Clearing fills with the current colours. Left at 11, they would colour row 24 in the next
    // pass before the scroll and make its check pass regardless.
    screen.setColours(7, 0);
  }
}

TEST_F(TextScreenTest, ControlCodes) {
  int bells = 0;
  screen.onBell = [&] { ++bells; };
  screen.moveCursor(3, 3);
  screen.printText("a\tb", noLineEnd);
  EXPECT_EQ(text(3, 3, 8), "a     b ");  // the tab ends in column 9
  expectCursor(3, 10);

  screen.printText("\x07", noLineEnd);
  EXPECT_EQ(bells, 1);
  expectCursor(3, 10);

  // Code 1C moves right one column without writing. Code 1D moves left, from column 1 to the end
  // of the row above, and stays put at the top left corner.
  screen.printText("\x1c\x1c", noLineEnd);
  expectCursor(3, 12);
  screen.moveCursor(4, 1);
  screen.printText("\x1d", noLineEnd);
  expectCursor(3, 80);
  screen.moveCursor(1, 1);
  screen.printText("\x1d", noLineEnd);
  expectCursor(1, 1);

  screen.moveCursor(5, 5);
  // Line feed and carriage return each go to column 1 of the next row.
  screen.printText("x\ny\rz", noLineEnd);
  EXPECT_EQ(text(6, 1, 1), "y");
  EXPECT_EQ(text(7, 1, 1), "z");

  screen.printText("\x0c", noLineEnd);
  expectCursor(1, 1);
  EXPECT_EQ(text(6, 1, 1), " ");
}

TEST_F(TextScreenTest, ModesAndClearing) {
  screen.moveCursor(5, 5, false);
  screen.printText("keep", noLineEnd);
  // Asking for the width already in use changes nothing, not even the hidden cursor; a new width
  // clears, homes and shows it.
  screen.setTextMode(80);
  EXPECT_EQ(text(5, 5, 4), "keep");
  EXPECT_FALSE(screen.cursorVisible());

  screen.setColours(11, 0);
  screen.setTextMode(40);
  EXPECT_EQ(screen.width(), 40);
  EXPECT_EQ(text(5, 5, 4), "    ");
  EXPECT_TRUE(screen.cursorVisible());
  expectCursor(1, 1);
  EXPECT_EQ(screen.cell(5, 5).foreground, 7);  // rows 1 to 24 are reset to 7 on 0
  EXPECT_EQ(screen.cell(25, 5).foreground, 11);
  EXPECT_EQ(screen.foreground(), 11);  // the current colours stay

  screen.moveCursor(3, 3, false);
  screen.clearScreen();
  // A clear writes code 32, not 0, and covers row 25 too. Unlike a change of width, it leaves the
  // cursor hidden.
  for (int row : {1, 24, 25}) EXPECT_EQ(screen.cell(row, 40), (Cell{32, 11, 0, false}));
  expectCursor(1, 1);
  EXPECT_FALSE(screen.cursorVisible());
}

TEST_F(TextScreenTest, CodeZeroErasesAGlyphInTheCurrentColours) {
  screen.setColours(15, 0);
  screen.moveCursor(8, 8);
  screen.printText(std::string(1, static_cast<char>(254)), noLineEnd);
  screen.setColours(2, 0);
  screen.moveCursor(8, 8);
  // Built with a count because a plain literal would end at the zero and give an empty string.
  screen.printText(std::string(1, '\0'), withLineEnd);
  EXPECT_EQ(screen.cell(8, 8), (Cell{0, 2, 0, false}));
  expectCursor(9, 1);
}

TEST_F(TextScreenTest, ColourNumbersAboveFifteenBlinkAndBackgroundsWrap) {
  // 30 is 16 + 14, giving blinking colour 14; background 12 wraps to 12 - 8 = 4.
  screen.setColours(30, 12);
  screen.moveCursor(1, 1);
  screen.printText("b", noLineEnd);
  EXPECT_EQ(screen.cell(1, 1), (Cell{'b', 14, 4, true}));
}

TEST_F(TextScreenTest, ASecondSelectKeepsEverything) {
  screen.setColours(13, 0);
  screen.moveCursor(9, 9, false);
  screen.printText("here", noLineEnd);
  screen.selectTextScreen();
  EXPECT_EQ(text(9, 9, 4), "here");
  EXPECT_EQ(screen.foreground(), 13);
  expectCursor(9, 13);
  EXPECT_FALSE(screen.cursorVisible());
}

TEST_F(TextScreenTest, KeyLineHiddenIsAnOrdinaryRowAndShownRefusesIt) {
  screen.setKeyLine(false);
  screen.moveCursor(25, 1);
  screen.printText("r25", noLineEnd);
  EXPECT_EQ(text(25, 1, 3), "r25");
  screen.setKeyLine(true);
  EXPECT_THROW(screen.moveCursor(25, 1), ConsoleFailure);
  screen.setKeyLine(false);
  // Read through cell() because the row must hold code 0: the earlier text is gone and does not
  // return when the key line is hidden.
  EXPECT_EQ(screen.cell(25, 1).code, 0);
}

TEST_F(TextScreenTest, OutOfRangeArgumentsFailAndChangeNothing) {
  screen.setColours(13, 0, 0);
  screen.moveCursor(5, 6, false);
  const auto before = screen.revision();
  struct Case {
    const char* name;
    std::function<void()> call;
  };
  // Several cases pair a valid argument with a bad one. Background 16 comes with foreground 1, yet
  // the foreground must still be 13 afterwards, so nothing may be stored before all arguments are
  // checked.
  const Case cases[] = {
      {"width 60", [&] { screen.setTextMode(60); }},
      {"foreground 32", [&] { screen.setColours(32); }},
      {"negative foreground", [&] { screen.setColours(-1); }},
      {"background 16", [&] { screen.setColours(1, 16); }},
      {"border 16", [&] { screen.setColours(1, 0, 16); }},
      {"row 0", [&] { screen.moveCursor(0, 1); }},
      {"row 26", [&] { screen.moveCursor(26, 1); }},
      {"column 0", [&] { screen.moveCursor(1, 0); }},
      {"column 81", [&] { screen.moveCursor(1, 81, true); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(c.call(), ConsoleFailure);
  }
  EXPECT_EQ(screen.revision(), before);
  EXPECT_EQ(screen.width(), 80);
  EXPECT_EQ(screen.foreground(), 13);
  expectCursor(5, 6);
  EXPECT_FALSE(screen.cursorVisible());

  // The column limit follows the current width: 41 is valid on 80 columns but not on 40.
  screen.setTextMode(40);
  EXPECT_THROW(screen.moveCursor(1, 41), ConsoleFailure);
}

}  // namespace
}  // namespace quorble

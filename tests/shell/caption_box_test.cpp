/*
 * Draws caption boxes on a headless text screen and checks what they change and what they leave
 * alone. BoxScreen fills the screen with a known letter, draw() hands the four edges to
 * drawCaptionBox() through the game state, and the tests read text, colours and cursor back.
 * Colours have to be set before draw(), as the frame takes the ones current then.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/failures.h"
#include "support/headless_run.h"

namespace quorble::testing {
namespace {

// A 40-column screen filled with 'x' in colour 7, so that untouched cells show.
struct BoxScreen : HeadlessRun {
  BoxScreen() {
    EXPECT_TRUE(console.openConsole());
    console.setTextMode(40);
    for (int row = 1; row <= 24; ++row) {
      console.moveCursor(row, 1);
      // Column 40 stays blank, which is why every expected row ends in a blank.
      console.printText(std::string(39, 'x'), noLineEnd);
    }
  }
  void draw(float left, float right, float top, float bottom) {
    state().boxLeftCol = left;
    state().boxRightCol = right;
    state().boxTopRow = top;
    state().boxBottomRow = bottom;
    drawCaptionBox(program);
  }
};

TEST(CaptionBox, DrawsOnlyTheFrameWithItsMixedCorners) {
  struct Case {
    int left, right, top, bottom;
    // Each string is right - left + 1 cells wide: 13 for columns 14 to 26.
    std::vector<std::string> rows;  // the box's rows, top to bottom, as shown
  };
  const Case cases[] = {
      // The squash box: one row of side edges.
      {14, 26, 8, 10, {"┌───────────╖", "│xxxxxxxxxxx║", "╘═══════════╝"}},
      // No side edges.
      {5, 9, 3, 4, {"┌───╖", "╘═══╝"}},
      // Empty runs: the corners side by side.
      {5, 6, 3, 5, {"┌╖", "│║", "╘╝"}},
      // Several side rows.
      {1, 4, 20, 24, {"┌──╖", "│xx║", "│xx║", "│xx║", "╘══╝"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.right) + "," +
                 std::to_string(c.top) + "," + std::to_string(c.bottom));
    BoxScreen run;
    run.console.setColours(6, 0);
    run.draw(c.left, c.right, c.top, c.bottom);
    const int width = c.right - c.left + 1;
    for (int row = 1; row <= 24; ++row) {
      std::string expected = std::string(39, 'x') + " ";
      if (row >= c.top && row <= c.bottom) {
        const std::string& box = c.rows[row - c.top];
        // For columns 14 to 26 this is 13 x's, 13 box cells, 13 x's and the blank.
        expected = std::string(c.left - 1, 'x') + box + std::string(39 - c.right, 'x') + " ";
        EXPECT_EQ(run.text(row, c.left, width), box);
        // Frame cells in the caller's colours; the cells inside keep theirs.
        EXPECT_EQ(run.cell(row, c.left).foreground, 6);
        EXPECT_EQ(run.cell(row, c.right).foreground, 6);
        // At width 2 the cell after the left edge is already the right edge, so there is no inside
        // to check.
        if (width > 2) {
          const bool edge = row == c.top || row == c.bottom;
          EXPECT_EQ(run.cell(row, c.left + 1).foreground, edge ? 6 : 7);
        }
      }
      EXPECT_EQ(run.text(row), expected) << "row " << row;
    }
    // The cursor stays just past the bottom right corner.
    EXPECT_EQ(run.screen().cursorRow(), c.bottom);
    EXPECT_EQ(run.screen().cursorColumn(), c.right + 1);
  }
}

TEST(CaptionBox, TakesTheCallersBackgroundToo) {
  BoxScreen run;
  run.console.setColours(3, 5);
  run.draw(16, 25, 8, 10);
  for (const auto& [row, col] : {std::pair{8, 16}, {8, 20}, {9, 16}, {9, 25}, {10, 25}}) {
    EXPECT_EQ(run.cell(row, col).foreground, 3);
    EXPECT_EQ(run.cell(row, col).background, 5);
  }
  // A cell inside the box keeps its old background.
  EXPECT_EQ(run.cell(9, 20).background, 0);
}

TEST(CaptionBox, ANegativeRunOrACornerOffTheScreenIsAFailure) {
  struct Case {
    int left, right, top, bottom;
  };
  // The first two leave -2 and -1 cells between the corners, where 0 is still allowed; the others
  // reach column 41, row 26 and column 0.
  for (const Case& c : {Case{20, 19, 8, 10}, Case{20, 20, 8, 10}, Case{35, 41, 8, 10},
                        Case{14, 26, 24, 26}, Case{0, 5, 8, 10}}) {
    SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.right) + "," +
                 std::to_string(c.top) + "," + std::to_string(c.bottom));
    BoxScreen run;
    EXPECT_THROW(run.draw(c.left, c.right, c.top, c.bottom), ConsoleFailure);
  }
}

}  // namespace
}  // namespace quorble::testing

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/failures.h"
#include "support/headless_run.h"

namespace quorble::testing {
namespace {

const std::string gameOver = "G A M E   O V E R ";
const std::vector<int> gameOverColumns = {31, 33, 35, 37, 41, 43, 45, 47};

// An 80-column game screen whose row 12 is full of 'x' up to column 79.
struct MessageScreen : HeadlessRun {
  explicit MessageScreen(float speedCount, const std::string& text = gameOver) {
    EXPECT_TRUE(console.openConsole());
    console.moveCursor(12, 1);
    console.printText(std::string(79, 'x'), noLineEnd);
    console.moveCursor(11, 1);
    console.printText(std::string(79, 'y'), noLineEnd);
    state().speedCount = speedCount;
    state().bannerText = text;
  }
  void show() { showFlyInMessage(program); }
};

TEST(FlyInMessage, LettersLandCentredOnRow12OverWhatWasThere) {
  struct Case {
    std::string text;
    int start, last;  // columns of the first and the last letter
  };
  const Case cases[] = {
      {gameOver, 31, 47},
      {"L E F T   P L A Y E R   W I N S !", 24, 56},
      {"R I G H T   P L A Y E R   W I N S !", 23, 57},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    MessageScreen run(40, c.text);
    run.show();
    std::string shown = c.text.substr(0, c.last - c.start + 1);
    // Left of the first letter the row keeps its contents; from there to column 79 only the
    // letters stand.
    const std::string expected =
        std::string(c.start - 1, 'x') + shown + std::string(79 - c.last, ' ') + " ";
    EXPECT_EQ(run.text(12), expected);
    EXPECT_EQ(run.text(11), std::string(79, 'y') + " ");
    for (int col = c.start; col <= c.last; ++col) {
      if (run.cell(12, col).code == ' ') continue;
      EXPECT_EQ(run.cell(12, col).foreground, 13);
      EXPECT_EQ(run.cell(12, col).background, 0);
    }
    EXPECT_EQ(run.screen().foreground(), 13);
    EXPECT_EQ(run.screen().background(), 0);
    EXPECT_FALSE(run.screen().cursorVisible());
  }
}

TEST(FlyInMessage, DelaysScaleWithTheSpeedSave800AtTheEnd) {
  // "G A M E   O V E R " has 312 spinner steps and 8 letters.
  struct Case {
    float speedCount;
    std::uint64_t passes;
  };
  const Case cases[] = {
      {20, 800},                        // no step or letter delays
      {30, 800},                        //
      {31, 8 * 2 + 800},                // step delay 0, letter delay 2
      {32, 312 * 1 + 8 * 4 + 800},      // step delay 1, letter delay 4
      {100, 312 * 35 + 8 * 140 + 800},  // step delay 35, letter delay 140
      {101, 312 * 35 + 8 * 142 + 800},  // the odd half dropped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speedCount);
    MessageScreen run(c.speedCount);
    run.show();
    EXPECT_EQ(run.platform.delayPasses(), c.passes);
  }
}

TEST(FlyInMessage, SpinnerRunsFromColumn78TurningOneGlyphAStep) {
  const std::string glyphs[] = {cp(196), "/", cp(179), "\\"};
  for (float startIndex : {0.0f, 2.0f}) {
    SCOPED_TRACE(startIndex);
    MessageScreen run(40);
    run.state().spinnerIndex = startIndex;
    // Every present during a spinner run shows the glyph of the step before it; the last
    // step of a letter is covered by the letter before the next present.
    std::vector<std::pair<int, std::string>> seen;
    run.platform.onPresent = [&](const TextScreen& screen) {
      for (int col = 32; col <= 79; ++col) {
        const int code = screen.cell(12, col).code;
        if (code == 196 || code == '/' || code == 179 || code == '\\')
          seen.emplace_back(col, cp(code));
      }
    };
    run.show();

    std::vector<std::pair<int, std::string>> expected;
    int step = static_cast<int>(startIndex);
    for (int p : gameOverColumns) {
      for (int col = 78; col >= p + 1; --col) {
        ++step;
        if (col >= p + 2) expected.emplace_back(col, glyphs[step % 4]);
      }
    }
    EXPECT_EQ(step - static_cast<int>(startIndex), 312);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(run.state().spinnerIndex, static_cast<float>(step % 4));
    EXPECT_EQ(run.state().spinnerGlyphs[0], cp(196));
    EXPECT_EQ(run.state().spinnerGlyphs[3], "\\");
  }
}

TEST(FlyInMessage, ASpeedAbove32797OverflowsBeforeAnyLetterShows) {
  MessageScreen overflow(32798);
  EXPECT_THROW(overflow.show(), ConsoleFailure);
  EXPECT_EQ(overflow.text(12), std::string(79, 'x') + " ");
  EXPECT_EQ(overflow.platform.delayPasses(), 0u);

  MessageScreen highest(32797);
  highest.show();
  EXPECT_EQ(highest.text(12, 31, 17), "G A M E   O V E R");
  EXPECT_EQ(highest.platform.delayPasses(), 312u * 16383 + 8u * 65534 + 800);
}

}  // namespace
}  // namespace quorble::testing

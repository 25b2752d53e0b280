#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/game_pictures.h"
#include "support/headless_run.h"

namespace quorble::testing {
namespace {

// Runs up to the main menu, which then waits with nothing more to read.
class TitleScreenTest : public ::testing::Test {
 protected:
  void runToMenu() {
    run.run();
    ASSERT_FALSE(run.status.has_value());
    ASSERT_FALSE(run.scriptEnd.empty());
  }
  HeadlessRun run;
};

TEST_F(TitleScreenTest, BannerStandsOnRows7To10InLightMagenta) {
  runToMenu();
  const int widths[] = {54, 52, 54, 53};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const int row = 7 + k;
    const int last = 14 + widths[k] - 1;
    std::set<int> glyphs;
    for (int column = 14; column <= last; ++column) {
      const Cell& cell = run.cell(row, column);
      glyphs.insert(cell.code);
      if (cell.code != ' ') {
        EXPECT_EQ(cell.foreground, 13);
      }
    }
    EXPECT_NE(run.cell(row, last).code, ' ');
    for (int column = last + 1; column <= 80; ++column) ASSERT_EQ(run.cell(row, column).code, ' ');
    for (int column = 1; column < 14; ++column) ASSERT_EQ(run.cell(row, column).code, ' ');
    const std::set<int> expected =
        k < 3 ? std::set<int>{' ', 219, 220, 223} : std::set<int>{' ', 223};
    EXPECT_EQ(glyphs, expected);
  }
}

// Every letter of the banner as it should look, and nothing on the screen but the banner and
// the menu lines: a misdrawn block shows here.
TEST_F(TitleScreenTest, BannerSpellsTheTitleAndTheMenuLinesFollow) {
  runToMenu();
  ASSERT_EQ(run.screen().width(), 80);
  EXPECT_TRUE(showsOnly(seen(run.screen()), titleScreen()));
}

TEST_F(TitleScreenTest, MenuLinesAndTheStateTheTitleLeaves) {
  runToMenu();
  EXPECT_EQ(run.text(13, 27, 27), "A -- TENNIS for TWO PLAYERS");
  EXPECT_EQ(run.text(15, 27, 26), "B -- SQUASH for ONE PLAYER");
  EXPECT_EQ(run.text(20, 24, 32), "Select game or press F8 to exit.");
  EXPECT_EQ(run.cell(13, 27).foreground, 14);
  EXPECT_EQ(run.cell(15, 52).foreground, 14);
  EXPECT_EQ(run.cell(20, 24).foreground, 7);
  EXPECT_EQ(run.screen().foreground(), 7);
  EXPECT_EQ(run.screen().background(), 0);
  EXPECT_FALSE(run.screen().cursorVisible());
  for (int row : {1, 6, 11, 12, 14, 16, 19, 21, 25}) {
    EXPECT_EQ(run.text(row), std::string(80, ' ')) << "row " << row;
  }
}

TEST_F(TitleScreenTest, MenuLinesAppearOneToTwoSecondsAfterTheBanner) {
  std::int64_t bannerAt = -1;
  std::int64_t menuAt = -1;
  run.platform.onPresent = [&](const TextScreen& screen) {
    if (bannerAt < 0 && screen.cell(10, 15).code != ' ') bannerAt = run.platform.now();
    if (menuAt < 0 && screen.cell(20, 24).code == 'S') menuAt = run.platform.now();
  };
  runToMenu();
  ASSERT_GE(bannerAt, 0);
  EXPECT_GE(menuAt - bannerAt, 1 * seconds);
  EXPECT_LE(menuAt - bannerAt, 2 * seconds);
}

TEST_F(TitleScreenTest, SpeedCountIsTheNumberOfReadsThatFitInOneSecondAndPacesTheDelays) {
  struct Case {
    int hour, minute, second, hundredths;
    int readsPerSecond;
    int speedCount;
  };
  const Case cases[] = {
      {10, 0, 0, 0, 4000, 4000},
      {10, 0, 0, 37, 50, 50},
      {10, 0, 0, 81, 51, 51},
      {10, 0, 0, 0, 1, 1},
      // Counts 86399 until the half second before midnight.
      {23, 59, 58, 0, 4000, 4000},
      // The day's last half second reads as the midnight after it: one whole second counted.
      {23, 59, 59, 20, 4000, 4000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speedCount);
    HeadlessRun r;
    r.platform.setTimeOfDay(c.hour, c.minute, c.second, c.hundredths);
    r.platform.setSpeedCount(c.readsPerSecond);
    r.run();
    EXPECT_EQ(r.state().speedCount, c.speedCount);
    // The delays are paced by this measurement from now on.
    EXPECT_EQ(r.console.delayPace().speedCount(), c.speedCount);
  }
}

TEST_F(TitleScreenTest, CalibrationMarksTheSecondThatIsCounted) {
  run.platform.setTimeOfDay(23, 59, 59, 20);
  runToMenu();
  EXPECT_EQ(run.state().clockMark, 0);  // the day's last half second, rounded to midnight
}

TEST_F(TitleScreenTest, AClockThatNeverChangesHoldsTheTitleButF8StillQuits) {
  run.platform.freezeTimeOfDay(true);
  run.platform.f8At(30 * seconds);
  run.run();
  ASSERT_EQ(run.status, 0);
  EXPECT_GE(run.platform.now(), 30 * seconds);
  EXPECT_EQ(run.state().speedCount, 0);
  EXPECT_TRUE(run.platform.closedNormally());
}

}  // namespace
}  // namespace quorble::testing

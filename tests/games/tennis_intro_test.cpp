#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "games/tennis_scenario.h"

namespace quorble::testing {
namespace {

struct Text {
  int row, col;
  std::string text;  // as shown, UTF-8
  int foreground;
};

int cellsOf(const std::string& utf8) {
  int n = 0;
  for (unsigned char ch : utf8) n += (ch & 0xC0) != 0x80;
  return n;
}

// Each text in its place and colour on black, and nothing else on the screen.
void expectScreen(const HeadlessRun& run, const std::vector<Text>& texts) {
  int shown = 0;
  for (const Text& t : texts) {
    const int length = cellsOf(t.text);
    EXPECT_EQ(run.text(t.row, t.col, length), t.text) << "row " << t.row << ", col " << t.col;
    for (int col = t.col; col < t.col + length; ++col) {
      EXPECT_EQ(run.cell(t.row, col).foreground, t.foreground) << t.row << "," << col;
      EXPECT_EQ(run.cell(t.row, col).background, 0) << t.row << "," << col;
      if (run.cell(t.row, col).code != 0 && run.cell(t.row, col).code != 32) ++shown;
    }
  }
  int onScreen = 0;
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= run.screen().width(); ++col)
      if (run.cell(row, col).code != 0 && run.cell(row, col).code != 32) ++onScreen;
  EXPECT_EQ(onScreen, shown);
}

TEST(TennisIntro, ShowsTheCaptionInItsBoxAndBothPlayersKeys) {
  HeadlessRun run;
  run.platform.setSpeedCount(50);
  run.platform.typeWhenIdle("a");
  run.run();  // stops at the start prompt, the only key used up

  EXPECT_EQ(run.screen().width(), 40);
  EXPECT_FALSE(run.screen().cursorVisible());
  EXPECT_EQ(run.state().delayBase, 50);
  expectScreen(run, {
                        {8, 16, "┌────────╖", 3},
                        {9, 16, "│", 3},
                        {9, 19, "ZIBO", 11},
                        {9, 25, "║", 3},
                        {10, 16, "╘════════╝", 3},
                        {13, 3, "Left", 2},
                        {14, 1, "  Player", 2},
                        {13, 24, "Right", 2},
                        {14, 24, "Player", 2},
                        {13, 11, "Q", 11},
                        {13, 12, "-up", 2},
                        {14, 11, "A", 11},
                        {14, 12, "-down", 2},
                        {13, 32, "P", 11},
                        {13, 33, "-up", 2},
                        {14, 32, "L", 11},
                        {14, 33, "-down", 2},
                        {18, 4, "Press any key to start the game.", 14},
                    });
}

TEST(TennisIntro, OffersTheLevelsOnlyAboveFiftyCalibrationSteps) {
  struct Case {
    int speedCount;
    std::string keys;
    bool levelScreen;
    float delayBase;
  };
  const Case cases[] = {{50, "a", false, 50}, {51, "a2", true, 76.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speedCount);
    HeadlessRun run;
    run.platform.setSpeedCount(c.speedCount);
    run.platform.typeWhenIdle(c.keys);
    bool levelSeen = false;
    run.platform.onPresent = [&](const TextScreen&) {
      if (run.text(10, 13, 13) == "Select level:") levelSeen = true;
    };
    run.run();
    EXPECT_EQ(levelSeen, c.levelScreen);
    EXPECT_EQ(run.state().delayBase, c.delayBase);
    EXPECT_EQ(run.text(9, 19, 4), "ZIBO");
  }
}

TEST(TennisIntro, F8QuitsOnTheLevelScreenAndAbandonsTheGameFromTheIntro) {
  {
    SCOPED_TRACE("level screen");
    HeadlessRun run;
    run.platform.setSpeedCount(51);
    run.platform.typeWhenIdle("a");
    run.platform.f8WhenIdle();
    run.run();
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.platform.closedNormally());
  }
  {
    SCOPED_TRACE("intro screen");
    HeadlessRun run;
    run.platform.setSpeedCount(50);
    run.platform.typeWhenIdle("a");
    run.platform.f8WhenIdle();
    bool introSeen = false;
    run.platform.onPresent = [&](const TextScreen&) {
      if (run.text(9, 19, 4) == "ZIBO") introSeen = true;
    };
    run.run();
    EXPECT_TRUE(introSeen);
    EXPECT_FALSE(run.status);
    EXPECT_EQ(run.state().frameCount, 0);
    // Back at the title and its menu, waiting for a key.
    EXPECT_EQ(run.screen().width(), 80);
    EXPECT_EQ(run.text(13, 27, 27), "A -- TENNIS for TWO PLAYERS");
  }
}

TEST(TennisIntro, AnyKeyStartsTheGameEscIncluded) {
  for (const KeyValue& key : {keys::escape, KeyValue("q"), keys::cursorUp}) {
    HeadlessRun run;
    run.platform.setSpeedCount(50);
    run.platform.typeWhenIdle("a");
    run.platform.keyWhenIdle(key);
    run.platform.onPresent = [&](const TextScreen&) {
      if (run.state().frameCount == 1) throw ScriptEnded{"first frame"};
    };
    run.run();
    EXPECT_EQ(run.scriptEnd, "first frame");
    EXPECT_EQ(run.state().promptKey, key);
  }
}

TEST(TennisCourt, StripsNetAndStatusLineWithBothCounts) {
  TennisScenario t;
  t.onFrame = [](const TennisScenario::Frame&) { TennisScenario::stop(); };
  t.run.run();
  ASSERT_EQ(t.frames.size(), 1u);
  const TennisScenario::Frame& first = t.frames[0];

  const std::string strip = [] {
    std::string s;
    for (int i = 0; i < 79; ++i) s += "═";
    return s;
  }();
  std::vector<Text> court = {
      {1, 1, strip, 3},
      {22, 1, strip, 3},
      {24, 3, "Left:", 3},
      {24, 8, " 0 ", 11},
      {24, 31, "Press F8 to quit.", 3},
      {24, 66, "Right:", 3},
      {24, 72, " 0 ", 11},
      // The first frame has drawn the ball; the paddles come at its end.
      {first.row, first.col, "■", 14},
  };
  for (int row = 2; row <= 21; ++row) court.push_back({row, 39, "│", 3});
  EXPECT_EQ(t.run.screen().width(), 80);
  expectScreen(t.run, court);
}

}  // namespace
}  // namespace quorble::testing

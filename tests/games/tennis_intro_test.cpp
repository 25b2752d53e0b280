/*
 * Runs tennis from the menu key through the level screen and the intro to the first frame on the
 * court. Each test queues its keys before the run starts; the run then goes on until the script
 * has no key left, the program quits or a hook ends it. What stands at the end is read from the
 * screen and state afterwards, while screens that come and go are caught by a hook on each
 * present.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "games/rally_pause.h"
#include "games/tennis_scenario.h"
#include "support/game_pictures.h"

namespace quorble::testing {
namespace {

TEST(TennisIntro, ShowsTheCaptionInItsBoxAndBothPlayersKeys) {
  HeadlessRun run;
  run.platform.setSpeedCount(50);
  run.platform.keyWhenIdle(tennisGame.menuKey.typed());
  run.run();  // stops at the start prompt, the only key used up

  EXPECT_EQ(run.screen().width(), 40);
  EXPECT_FALSE(run.screen().cursorVisible());
  EXPECT_EQ(run.state().delayBase, 50);
  EXPECT_TRUE(showsOnly(seen(run.screen()), tennisIntroScreen()));
}

TEST(TennisIntro, OffersTheLevelsOnlyAboveFiftyCalibrationSteps) {
  struct Case {
    int speedCount;
    bool levelScreen;  // where the level's key is typed
    float delayBase;
    Level level;
  };
  // The two counts sit on either side of the limit: 50 gives no choice and a delay base of 50,
  // while 51 brings the level screen and, at Advanced, 51 * 1.5 = 76.5.
  const Case cases[] = {{50, false, 50, Level::oneSpeed}, {51, true, 76.5f, Level::advanced}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speedCount);
    HeadlessRun run;
    run.state().level = Level::pro;  // as a game before this one left it
    run.platform.setSpeedCount(c.speedCount);
    run.platform.keyWhenIdle(tennisGame.menuKey.typed());
    // Queued only when the level screen will read it. At 50 the intro's prompt would take the key
    // and start the game, and the intro checked below would be gone.
    if (c.levelScreen) run.platform.keyWhenIdle(KeyValue(levelKey(c.level)));
    bool levelSeen = false;
    // The intro has replaced the level screen by the time the run returns, so it has to be noticed
    // as it is presented.
    run.platform.onPresent = [&](const TextScreen&) {
      if (run.text(10, 13, 13) == "Select level:") levelSeen = true;
    };
    run.run();
    EXPECT_EQ(levelSeen, c.levelScreen);
    EXPECT_EQ(run.state().delayBase, c.delayBase);
    EXPECT_EQ(run.state().level, c.level);
    EXPECT_EQ(run.text(9, 19, 4), "ZIBO");
  }
}

TEST(TennisIntro, F8QuitsOnTheLevelScreenAndAbandonsTheGameFromTheIntro) {
  {
    SCOPED_TRACE("level screen");
    HeadlessRun run;
    run.platform.setSpeedCount(51);
    run.platform.keyWhenIdle(tennisGame.menuKey.typed());
    run.platform.f8WhenIdle();
    run.run();
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.platform.closedNormally());
  }
  {
    SCOPED_TRACE("intro screen");
    HeadlessRun run;
    // At 50 no level screen comes between, so the F8 reaches the intro's prompt.
    run.platform.setSpeedCount(50);
    run.platform.keyWhenIdle(tennisGame.menuKey.typed());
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
  // Esc leaves a game in play, but at this prompt it counts as a key like the others.
  for (const KeyValue& key : {abandonKey, leftUp, keys::cursorUp}) {
    HeadlessRun run;
    run.platform.setSpeedCount(50);
    run.platform.keyWhenIdle(tennisGame.menuKey.typed());
    run.platform.keyWhenIdle(key);
    run.platform.onPresent = [&](const TextScreen&) {
      // Ends the run at the first frame, before later play can change the state.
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

  // Each entry is row, column, text and colour. The ball's place is taken from the frame seen, as
  // the serve row is drawn at random.
  ScreenTexts court = {
      {1, 1, repeated("═", 79), 3},
      {22, 1, repeated("═", 79), 3},
      {24, 3, "Left:", 3},
      {24, 8, " 0 ", 11},
      {24, 31, "Press F8 to quit.", 3},
      {24, 66, "Right:", 3},
      {24, 72, " 0 ", 11},
      // The first frame has drawn the ball; the paddles come at its end.
      {first.row, first.col, "■", 14},
  };
  // The net fills the 20 rows between the strips on rows 1 and 22.
  for (int row = 2; row <= 21; ++row) court.push_back({row, 39, "│", 3});
  EXPECT_EQ(t.run.screen().width(), 80);
  EXPECT_TRUE(showsOnly(seen(t.run.screen()), court));
}

}  // namespace
}  // namespace quorble::testing

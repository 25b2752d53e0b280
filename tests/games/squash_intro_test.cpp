/*
 * These tests script the keys for a squash game on the headless platform, run the program until it
 * stops, and then read its screen and state. The speed count and the keys must be set before the
 * run, since each key is handed over only when the program waits for one. A run stops when it
 * wants a key the script lacks, when the program exits with a status, or when a callback throws
 * ScriptEnded. The later tests step in from the frame and present callbacks, to press F8 at a
 * chosen moment or to stop at the first frame.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "games/rally_pause.h"
#include "games/squash_scenario.h"
#include "support/game_pictures.h"

namespace quorble::testing {
namespace {

// The screen is `width` columns wide and shows these texts, each in its colour on black, and
// nothing else.
void expectScreen(const HeadlessRun& run, int width, const ScreenTexts& texts) {
  // A wrong width leaves only this helper, so the caller's remaining checks still run.
  ASSERT_EQ(run.screen().width(), width);
  EXPECT_TRUE(showsOnly(seen(run.screen()), texts));
}

// The width is tested first, so the texts are not read from a 40-column screen, where columns 27
// to 52 do not exist.
bool titleAndMenuShown(const HeadlessRun& run) {
  return run.screen().width() == 80 && run.text(15, 27, 26) == "B -- SQUASH for ONE PLAYER" &&
         run.text(20, 24, 32) == "Select game or press F8 to exit.";
}

TEST(SquashIntro, ShowsTheCaptionInItsBoxAndTheKeysThenWaits) {
  HeadlessRun run;
  // A count of 50 brings no level screen, so the menu key alone leads to the intro.
  run.platform.setSpeedCount(50);
  run.platform.keyWhenIdle(squashGame.menuKey.typed());
  run.run();
  EXPECT_EQ(run.scriptEnd, "waiting for a key with none left in the script");
  expectScreen(run, 40, squashIntroScreen());
  EXPECT_FALSE(run.screen().cursorVisible());
  // The box encloses the caption: SQUASH takes columns 17 to 22 of row 9, the one row between 8
  // and 10.
  EXPECT_EQ(run.state().boxLeftCol, 14);
  EXPECT_EQ(run.state().boxRightCol, 26);
  EXPECT_EQ(run.state().boxTopRow, 8);
  EXPECT_EQ(run.state().boxBottomRow, 10);
}

TEST(SquashIntro, OffersTheLevelsOnlyAbove50) {
  struct Case {
    int speedCount;
    bool levelScreen;
  };
  // 50 and 51 lie on either side of the limit, 20 and 4000 well away from it.
  for (const Case c : {Case{50, false}, Case{51, true}, Case{20, false}, Case{4000, true}}) {
    SCOPED_TRACE(c.speedCount);
    HeadlessRun run;
    run.platform.setSpeedCount(c.speedCount);
    run.platform.keyWhenIdle(squashGame.menuKey.typed());
    run.run();
    ASSERT_EQ(run.state().speedCount, c.speedCount);
    EXPECT_EQ(run.text(10, 13, 13) == "Select level:", c.levelScreen);
    EXPECT_EQ(run.text(9, 17, 6) == "SQUASH", !c.levelScreen);
    // Where levels are offered, the run ends before one is chosen, so the delay base is checked
    // only without them.
    if (!c.levelScreen) {
      EXPECT_EQ(run.state().delayBase, static_cast<float>(c.speedCount));
    }
  }
}

TEST(SquashIntro, AfterTheLevelTheIntroScreenFollows) {
  HeadlessRun run;
  run.platform.setSpeedCount(51);
  run.platform.keyWhenIdle(squashGame.menuKey.typed());
  run.platform.keyWhenIdle(KeyValue(levelKey(Level::pro)));
  run.run();
  // 51 times 1.1f is about 56.1000012, which rounds to this float. The literal 56.1f is the float
  // just below, about 56.0999985, and would fail the exact comparison.
  EXPECT_EQ(run.state().delayBase, 56.100002288818359375f);
  expectScreen(run, 40, squashIntroScreen());
}

TEST(SquashIntro, F8QuitsAtTheLevelScreen) {
  HeadlessRun run;
  run.platform.setSpeedCount(51);
  run.platform.keyWhenIdle(squashGame.menuKey.typed());
  run.platform.f8WhenIdle();
  run.run();
  // Here F8 ends the program with a status, whereas from the intro on it leads back to the menu.
  ASSERT_TRUE(run.status.has_value());
  EXPECT_EQ(*run.status, 0);
  EXPECT_TRUE(run.platform.closedNormally());
  expectScreen(run, 80, {});
  EXPECT_EQ(run.screen().cursorRow(), 2);
  EXPECT_EQ(run.screen().foreground(), 14);
}

TEST(SquashIntro, F8FromTheIntroScreenOnAbandonsTheGame) {
  enum class Phase { intro, frame, missPause, flyIn, finalPrompt };
  struct Case {
    Phase phase;
    const char* name;
  };
  const Case cases[] = {{Phase::intro, "intro"},
                        {Phase::frame, "frame"},
                        {Phase::missPause, "pause after a miss"},
                        {Phase::flyIn, "fly-in message"},
                        {Phase::finalPrompt, "final prompt"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // At the intro, F8 comes instead of the start key; later phases play a whole game.
    HeadlessRun* run = nullptr;
    // Both games are declared outside the branches, because run points into one of them until the
    // last check.
    std::unique_ptr<SquashScenario> game;
    HeadlessRun introRun;
    if (c.phase == Phase::intro) {
      introRun.platform.setSpeedCount(50);
      introRun.platform.keyWhenIdle(squashGame.menuKey.typed());
      introRun.platform.f8WhenIdle();
      run = &introRun;
    } else {
      game = std::make_unique<SquashScenario>();
      run = &game->run;
      if (c.phase == Phase::finalPrompt) run->platform.f8WhenIdle();
    }
    std::size_t framesAtF8 = 0;
    bool pressed = false;
    // The callbacks can meet their condition again on later frames or presents, so only the first
    // call presses F8 and notes the frame count.
    auto pressF8 = [&] {
      if (pressed) return;
      pressed = true;
      framesAtF8 = game->frames.size();
      run->platform.keyboard().pressF8();
    };
    if (game) {
      game->onFrame = [&](const SquashScenario::Frame& f) {
        if (c.phase == Phase::frame && f.frame == 5) pressF8();
        if (c.phase == Phase::missPause && f.miss) pressF8();
      };
      game->onAnyPresent = [&] {
        if (c.phase == Phase::flyIn && !game->state().bannerText.empty()) pressF8();
      };
    }
    run->run();
    // Back at the title and menu, the program still running.
    EXPECT_FALSE(run->status.has_value());
    EXPECT_TRUE(titleAndMenuShown(*run));
    EXPECT_EQ(run->scriptEnd, "waiting for a key with none left in the script");
    // False at the intro and the final prompt, where the script sends F8; when true, game is set.
    if (pressed) {
      EXPECT_EQ(game->frames.size(), framesAtF8);  // no frame after it
    }
    // Fifteen misses end a game, so this shows that F8 came after a full one.
    if (c.phase == Phase::finalPrompt) {
      EXPECT_EQ(run->state().rightMisses, 15);
    }
    if (c.phase == Phase::flyIn) {
      EXPECT_TRUE(pressed);
    }
  }
}

TEST(SquashIntro, AnyKeyStartsTheGameEscIncluded) {
  for (const KeyValue& key : {abandonKey, KeyValue("x"), keys::cursorUp, KeyValue("1"), keys::home,
                              keys::functionKey(12)}) {
    SCOPED_TRACE(::testing::PrintToString(key));
    HeadlessRun run;
    run.platform.setSpeedCount(50);
    run.platform.keyWhenIdle(squashGame.menuKey.typed());
    run.platform.keyWhenIdle(key);
    bool rallyStarted = false;
    run.platform.onPresent = [&](const TextScreen&) {
      // Throwing from the callback stops the run at the first frame, before the rally can change
      // anything more.
      if (run.state().frameCount == 1) {
        rallyStarted = true;
        throw ScriptEnded{"first frame"};
      }
    };
    run.run();
    EXPECT_TRUE(rallyStarted);
    EXPECT_EQ(run.state().promptKey, key);
  }
}

TEST(SquashCourt, FirstFrameShowsTheCourtTheStatusLineAndTheBall) {
  HeadlessRun run;
  run.platform.setSpeedCount(50);
  run.platform.keyWhenIdle(squashGame.menuKey.typed());
  run.platform.keyWhenIdle("x");
  run.platform.onPresent = [&](const TextScreen&) {
    if (run.state().frameCount == 1) throw ScriptEnded{"first frame"};
  };
  run.run();
  ASSERT_EQ(run.scriptEnd, "first frame");
  ScreenTexts court = {
      {1, 1, repeated("═", 79), 6},
      {22, 1, repeated("═", 79), 6},
      {24, 2, "score:", 2},
      {24, 8, " 0 ", 11},
      {24, 30, "Press F8 to quit", 2},
      {24, 62, "shots missed:", 2},
      {24, 75, " 0 ", 11},
      // The first serve of the run is on row 16; the first frame moves the ball down-right.
      {17, 6, "■", 15},
  };
  // The side wall fills the 20 rows between the top wall on row 1 and the bottom one on row 22.
  for (int row = 2; row <= 21; ++row) court.push_back({row, 1, "▌", 6});
  expectScreen(run, 80, court);
  EXPECT_FALSE(run.screen().cursorVisible());
}

}  // namespace
}  // namespace quorble::testing

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "console/failures.h"
#include "games/game_entries.h"
#include "support/headless_run.h"

namespace quorble::testing {
namespace {

// What quitting leaves: an empty 80-column screen in yellow on black, cursor on row 2.
void expectQuitScreen(HeadlessRun& run) {
  ASSERT_EQ(run.status, 0);
  EXPECT_TRUE(run.platform.closedNormally());
  EXPECT_EQ(run.screen().width(), 80);
  for (int row = 1; row <= 25; ++row) ASSERT_EQ(run.text(row), std::string(80, ' '));
  EXPECT_EQ(run.cell(12, 40).foreground, 14);
  EXPECT_EQ(run.screen().cursorRow(), 2);
  EXPECT_EQ(run.screen().cursorColumn(), 1);
  EXPECT_TRUE(run.screen().cursorVisible());
}

TEST(MainMenu, CQuitsAndOtherKeysAreIgnoredWithBothMissCountsCleared) {
  for (const KeyValue& quit : {quitKey.typed(), quitKey.withShift()}) {
    SCOPED_TRACE(quit);
    HeadlessRun run;
    run.platform.keyWhenIdle(quit);
    run.run();
    expectQuitScreen(run);
  }

  const KeyValue ignored[] = {"x", "1", keys::escape, keys::cursorUp, keys::f8, keys::breakKey,
                              "D"};
  for (const auto& key : ignored) {
    SCOPED_TRACE(::testing::PrintToString(key));
    HeadlessRun run;
    run.state().leftMisses = 7;
    run.state().rightMisses = 9;
    std::string menu;
    run.platform.onPresent = [&](const TextScreen& screen) { menu = screen.rowText(20); };
    run.platform.keyWhenIdle(key);
    run.run();
    EXPECT_FALSE(run.status.has_value());
    EXPECT_EQ(run.state().promptKey, key);
    EXPECT_EQ(run.state().leftMisses, 0);
    EXPECT_EQ(run.state().rightMisses, 0);
    EXPECT_EQ(run.text(20, 24, 32), "Select game or press F8 to exit.");
    EXPECT_EQ(run.screen().rowText(20), menu);
  }
}

// A key taken twice would leave a game out of reach, and the title would name the wrong key.
TEST(MainMenu, EachGameHasAKeyOfItsOwnAndItsLinesBeginWithIt) {
  std::set<char> taken{quitKey.upper};
  for (const GameEntry& game : games) {
    SCOPED_TRACE(game.name);
    EXPECT_TRUE(taken.insert(game.menuKey.upper).second);
    const std::string begins = std::string(1, game.menuKey.upper) + " -- ";
    const MenuLines& lines = game.menuLines;
    EXPECT_TRUE(lines.players.starts_with(begins));
    for (std::string_view line : {lines.againstComputer, lines.twoComputers}) {
      EXPECT_TRUE(line.empty() || line.starts_with(begins)) << line;
    }
  }
}

TEST(MainMenu, F8QuitsFromEveryPhaseOnceTheTrapIsEnabled) {
  struct Case {
    const char* phase;
    std::int64_t at;  // virtual time of the press; negative: at the menu's key wait
    bool menuShown;
  };
  const Case cases[] = {
      {"title, at the calibration's first read", 1, false},
      {"calibration", 1200 * ms, false},
      {"menu", -1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.phase);
    HeadlessRun run;
    bool menuShown = false;
    run.platform.onPresent = [&](const TextScreen& screen) {
      menuShown = menuShown || screen.cell(20, 24).code == 'S';
    };
    if (c.at < 0) {
      run.platform.f8WhenIdle();
    } else {
      // Delivered at the first clock read at or after this time; the trap is on by then.
      run.platform.f8At(c.at);
    }
    run.run();
    expectQuitScreen(run);
    EXPECT_EQ(menuShown, c.menuShown);
  }
}

TEST(MainMenu, F8BeforeTheTrapIsEnabledArrivesAsAKeyThatTheMenuIgnores) {
  HeadlessRun run;
  run.platform.f8At(0);  // delivered when the console opens, before startOver
  run.run();
  EXPECT_FALSE(run.status.has_value());
  EXPECT_EQ(run.state().promptKey, keys::f8);
}

TEST(MainMenu, KeysTypedDuringTheCalibrationReachTheMenu) {
  HeadlessRun run;
  bool menuShown = false;
  run.platform.onPresent = [&](const TextScreen& screen) {
    menuShown = menuShown || screen.cell(20, 24).code == 'S';
  };
  run.platform.keyAt(300 * ms, "z");
  run.platform.keyAt(400 * ms, quitKey.typed());
  run.run();
  expectQuitScreen(run);
  EXPECT_TRUE(menuShown);
  EXPECT_EQ(run.platform.idles(), 0u);  // no wait: the keys were already queued
}

// F8 pressed again while a game is being abandoned is acted on as soon as the abandon is over:
// at the first steps of startOver, where the game's abandonGame is still armed. So the game
// is abandoned once more and the title follows; the press neither quits nor gets lost.
TEST(AbandonGame, ASecondF8BeforeTheTitleRearmsTheTrapAbandonsOnceMore) {
  HeadlessRun run;
  run.platform.setSpeedCount(50);
  run.platform.keyWhenIdle(squashGame.menuKey.typed());
  run.platform.keyWhenIdle("x");  // the key that starts it
  int abandons = 0;
  int titles = 0;
  run.platform.onPresent = [&](const TextScreen& screen) {
    if (screen.cell(7, 14).code == 220 && screen.cell(20, 24).code != 'S') ++titles;
    if (run.state().frameCount == 5 && abandons == 0) {
      // The game's own action, with F8 pressed again while it runs.
      run.console.armF8Trap([&] {
        if (++abandons == 1) run.platform.keyboard().pressF8();
        abandonGame(run.program);
      });
      run.platform.keyboard().pressF8();
    }
  };
  run.run();
  EXPECT_EQ(abandons, 2);
  EXPECT_FALSE(run.status.has_value());
  EXPECT_EQ(run.scriptEnd, "waiting for a key with none left in the script");
  EXPECT_EQ(titles, 2);  // the first run of the program, and one after the game
  EXPECT_EQ(run.text(20, 24, 32), "Select game or press F8 to exit.");
  EXPECT_FALSE(run.platform.keyboard().pressRemembered());
  EXPECT_EQ(run.platform.keyboard().trapState(), KeyboardInput::TrapState::watching);
}

// A console layer that fails on a clock read deep in the calibration.
struct FailingClock : HeadlessPlatform {
  TimeOfDay localTimeOfDay() override {
    if (++reads == 100) throw ConsoleFailure("clock");
    return HeadlessPlatform::localTimeOfDay();
  }
  int reads = 0;
};

TEST(ErrorStop, PrintsTheMessageBelowTheCursorKeepsTheScreenAndFails) {
  FailingClock platform;
  Console console(platform);
  Program program(console);
  const int status = runProgram(program);
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(platform.closed());
  EXPECT_FALSE(platform.closedNormally());
  const TextScreen& screen = console.screen();
  // The banner's last row ended with a line end on row 10: the message stands on row 12.
  EXPECT_EQ(screen.rowText(12).substr(0, 18), "STOP in line 50000");
  EXPECT_EQ(screen.rowText(13), std::string(80, ' '));
  EXPECT_EQ(screen.cell(12, 1).foreground, 13);  // in the colours current at the failure
  EXPECT_EQ(screen.cell(7, 14).code, 220);       // the banner stays
  EXPECT_EQ(screen.cursorRow(), 14);
  EXPECT_TRUE(screen.cursorVisible());
}

}  // namespace
}  // namespace quorble::testing

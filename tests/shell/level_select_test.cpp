/*
 * Runs the level selection alone on a headless console and checks the delay base, level and key it
 * leaves in the state. Each test sets a measured speed, supplies keys, calls select() and looks at
 * what is left. The wait ends either with a choice or with the script running dry, and scriptEnd
 * tells the two apart.
 */
#include <gtest/gtest.h>

#include <string>

#include "games/levels.h"
#include "support/headless_run.h"

namespace quorble::testing {
namespace {

// The level screen on its own, on an opened console with a measured speed.
struct LevelScreen : HeadlessRun {
  explicit LevelScreen(float speedCount) {
    EXPECT_TRUE(console.openConsole());
    state().speedCount = speedCount;
    state().delayBase = -1;  // untouched until a level is chosen
  }
  void select() {
    try {
      selectLevel(program);
    } catch (const ScriptEnded& end) {
      // Keeps the reason when the keys run out during the wait, so that a test can compare it
      // instead of ending on the exception.
      scriptEnd = end.why;
    }
  }
};

void expectLevelScreen(const HeadlessRun& run) {
  ASSERT_EQ(run.screen().width(), 40);
  for (int row = 1; row <= 25; ++row) {
    std::string expected(40, ' ');
    // replace() counts from 0 and screen columns from 1: offset 12 puts these 13 characters on
    // columns 13 to 25, the range whose colour is checked below.
    if (row == 10) expected.replace(12, 13, "Select level:");
    if (row == 12) expected.replace(12, 9, "1. Novice");
    if (row == 13) expected.replace(12, 11, "2. Advanced");
    if (row == 14) expected.replace(12, 6, "3. Pro");
    EXPECT_EQ(run.text(row), expected) << "row " << row;
  }
  for (int col = 13; col <= 25; ++col) EXPECT_EQ(run.cell(10, col).foreground, 14);
  for (int col = 13; col <= 23; ++col) EXPECT_EQ(run.cell(13, col).foreground, 14);
  EXPECT_FALSE(run.screen().cursorVisible());
}

TEST(LevelSelect, EachLevelKeySetsDelayBaseInSinglePrecision) {
  struct Case {
    std::string key;
    float speedCount;
    float delayBase;
    Level level;
  };
  // 51 x 1.1f rounds to 56.1000023 in single precision, while 51 x 1.1 worked out in double and
  // then narrowed gives the float below, 56.0999985. Exact equality tells them apart.
  const Case cases[] = {
      {"1", 51, 102.0f, Level::novice},
      {"2", 51, 76.5f, Level::advanced},
      {"3", 51, 56.100002288818359375f, Level::pro},
      {"3", 4003, 4403.30029296875f, Level::pro},  // 4003 x 1.1f rounded to single precision
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + " at " + std::to_string(c.speedCount));
    LevelScreen run(c.speedCount);
    run.platform.typeWhenIdle(c.key);
    run.select();
    EXPECT_TRUE(run.scriptEnd.empty());
    EXPECT_EQ(run.state().delayBase, c.delayBase);
    EXPECT_EQ(run.state().level, c.level);
    EXPECT_EQ(run.state().promptKey, c.key);
    expectLevelScreen(run);  // left standing for the game to replace
  }
}

TEST(LevelSelect, OtherKeysAreIgnoredWithoutAChangeOnTheScreen) {
  const KeyValue ignored[] = {
      keys::escape, "4", "0", "a", keys::space, keys::enter, keys::cursorUp, keys::functionKey(1)};
  {
    LevelScreen run(51);
    for (const KeyValue& key : ignored) run.platform.keyWhenIdle(key);
    run.select();
    EXPECT_EQ(run.scriptEnd, "waiting for a key with none left in the script");
    EXPECT_EQ(run.state().delayBase, -1);
    // The prompt key is recorded even when it chooses nothing, so the last ignored key stands
    // here.
    EXPECT_EQ(run.state().promptKey, keys::functionKey(1));
    expectLevelScreen(run);
  }
  {
    // A level key after them chooses; the screen was presented once and never changed.
    LevelScreen run(51);
    for (const KeyValue& key : ignored) run.platform.keyWhenIdle(key);
    run.platform.keyWhenIdle(KeyValue(levelKey(Level::advanced)));
    run.select();
    EXPECT_EQ(run.state().delayBase, 76.5f);
    // One idle delivers one key: eight ignored keys and the level key make nine.
    EXPECT_EQ(run.platform.idles(), std::size(ignored) + 1);
    EXPECT_EQ(run.platform.presents(), 1u);
  }
}

TEST(LevelSelect, AKeyTypedAheadChoosesAtOnce) {
  LevelScreen run(51);
  run.platform.keyboard().pressKey(KeyValue(levelKey(Level::pro)));
  run.select();
  EXPECT_EQ(run.state().delayBase, 56.100002288818359375f);
  EXPECT_EQ(run.platform.idles(), 0u);
}

}  // namespace
}  // namespace quorble::testing

#include <gtest/gtest.h>

#include <vector>

#include "console/random_source.h"
#include "games/game_entries.h"
#include "support/headless_run.h"

namespace quorble::testing {
namespace {

// Squash to its end, then tennis in the same run: the frame count and the random state go on
// from where squash left them.
TEST(TennisAfterSquash, FrameCountAndRandomStateCarryOver) {
  HeadlessRun run;
  run.platform.setSpeedCount(50);
  run.platform.keyWhenIdle(squashGame.menuKey.typed());
  run.platform.keyWhenIdle("x");                         // its start prompt
  run.platform.keyWhenIdle("k");                         // its end prompt
  run.platform.keyWhenIdle(tennisGame.menuKey.typed());  // from the menu shown afresh
  run.platform.keyWhenIdle(keys::space);                 // its start prompt

  bool tennis = false;
  float squashFrames = 0, squashMisses = 0, lastFrame = 0;
  struct Seen {
    float frame, col, row;
  };
  std::vector<Seen> tennisFrames;
  run.platform.onPresent = [&](const TextScreen&) {
    const GameState& s = run.state();
    if (!tennis && run.text(9, 19, 4) == "ZIBO") tennis = true;
    if (s.frameCount == lastFrame) return;
    lastFrame = s.frameCount;
    if (!tennis) {
      squashFrames = s.frameCount;
      squashMisses = s.rightMisses;
    } else {
      tennisFrames.push_back({s.frameCount, s.ballCol, s.ballRow});
      if (s.ballCol == 76) throw ScriptEnded{"first crossing"};
    }
  };
  run.run();
  ASSERT_EQ(run.scriptEnd, "first crossing");
  ASSERT_EQ(squashMisses, 15);
  ASSERT_GT(squashFrames, 2);

  // Tennis counts on from the last squash frame, so its first crossing is fast from the start:
  // no 10, 14, ... as in a tennis game that opens the run.
  EXPECT_EQ(tennisFrames.front().frame, squashFrames + 1);
  std::vector<float> cols;
  for (const Seen& f : tennisFrames) cols.push_back(f.col);
  std::vector<float> expected = {6, 8};
  for (float col = 12; col <= 68; col += 4) expected.push_back(col);
  for (float col : {70, 72, 74, 76}) expected.push_back(col);
  EXPECT_EQ(cols, expected);

  // Squash drew a serve row at its start and after each of its first 14 misses; tennis's
  // reseed keeps the low eight bits those draws left.
  RandomSource random;
  random.reseed(10);
  for (int serve = 0; serve < 15; ++serve) random.nextUnit();
  random.reseed(333);
  const float serveRow = static_cast<float>(static_cast<int>(random.nextUnit() * 16.0f) + 3);
  RandomSource firstOfRun;
  firstOfRun.reseed(333);
  const float firstOfRunRow =
      static_cast<float>(static_cast<int>(firstOfRun.nextUnit() * 16.0f) + 3);
  ASSERT_NE(serveRow, firstOfRunRow);  // else this run could not tell the two apart
  // The first frame moves the ball one row down from the serve row.
  EXPECT_EQ(tennisFrames.front().row, serveRow + 1);
}

}  // namespace
}  // namespace quorble::testing

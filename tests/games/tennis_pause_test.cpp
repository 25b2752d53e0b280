// Stepping away from a tennis rally: Space, a suspension, a terminal too small for the court.
// A game with time away is played beside the same game without it: frame for frame they must
// be the same, only later by the time away.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "games/pause_watch.h"
#include "games/rally_pause.h"
#include "games/tennis_rally.h"
#include "games/tennis_scenario.h"

namespace quorble::testing {
namespace {

using Frame = TennisScenario::Frame;

constexpr int kAwayFrame = 40;
constexpr int kUntil = 300;

bool sameFrame(const Frame& a, const Frame& b) {
  return a.frame == b.frame && a.col == b.col && a.row == b.row && a.stepCol == b.stepCol &&
         a.stepRow == b.stepRow && a.leftRow == b.leftRow && a.rightRow == b.rightRow &&
         a.leftStep == b.leftStep && a.rightStep == b.rightStep && a.leftMisses == b.leftMisses &&
         a.rightMisses == b.rightMisses && a.miss == b.miss;
}

std::string describe(const Frame& f) {
  return "frame " + std::to_string(f.frame) + ": ball " + std::to_string(f.col) + "," +
         std::to_string(f.row) + " paddles " + std::to_string(f.leftRow) + " " +
         std::to_string(f.rightRow) + " misses " + std::to_string(f.leftMisses) + " " +
         std::to_string(f.rightMisses);
}

// A tennis game nobody plays but for the keys of the frame that steps away (the first from
// kAwayFrame on that reads keys), up to frame kUntil; its frames and their virtual times.
struct TimedFrame {
  Frame frame;
  std::int64_t now;
};

struct PlayedGame {
  TennisScenario game;
  PauseWatch watch{game.run};
  std::vector<TimedFrame> frames;
  int awayAt = -1;
  // Runs on the frame that steps away.
  std::function<void(const Frame&)> stepAway;

  PlayedGame() {
    game.onAnyPresent = [this] { watch.observe(); };
    game.onFrame = [this](const Frame& f) {
      frames.push_back({f, game.run.platform.now()});
      if (f.frame >= kUntil) TennisScenario::stop();
      if (awayAt < 0 && !f.miss && f.frame >= kAwayFrame) {
        awayAt = f.frame;
        if (stepAway) stepAway(f);
      }
    };
  }
  void run() { game.run.run(); }
  // When the delay of the frame just shown ends.
  std::int64_t pausePoint() {
    const double passes = std::floor(tennisFrameDelay(game.state().delayBase, game.state().level));
    return game.run.platform.now() +
           game.run.console.delayPace().endOfPass(static_cast<std::uint64_t>(passes));
  }
};

struct Away {
  const char* name;
  std::vector<KeyValue> keys;       // typed for the frame that steps away
  std::vector<KeyValue> reference;  // what the game without time away gets in that frame
  std::int64_t suspended;           // a suspension at the end of that frame's delay
  std::int64_t frozen;              // a terminal too small for this long, from that delay on
};
void PrintTo(const Away& c, std::ostream* out) {
  *out << c.name;
}

class TennisPause : public ::testing::TestWithParam<Away> {};

// The key that goes on is a right paddle key: passed to the game, it would move the paddle.
TEST_P(TennisPause, HoldsEverythingAndGoesOnFromTheSameFrame) {
  const Away& c = GetParam();
  constexpr std::int64_t pausedFor = 4 * seconds;

  PlayedGame reference;
  reference.stepAway = [&](const Frame&) { reference.game.press(c.reference); };
  reference.run();

  PlayedGame paused;
  HeadlessPlatform& platform = paused.game.run.platform;
  std::int64_t pausePoint = 0;
  paused.stepAway = [&](const Frame&) {
    paused.game.press(c.keys);
    pausePoint = paused.pausePoint();
    if (c.suspended > 0) platform.suspendAt(pausePoint, c.suspended);
    if (c.frozen > 0) {
      platform.shrinkAt(platform.now());
      platform.enlargeAt(pausePoint + c.frozen);
    }
  };
  paused.watch.onShown = [&](const PauseWatch::Pause& p) {
    platform.keyAt(p.shownAt + pausedFor, rightDown);
  };
  paused.run();

  ASSERT_EQ(paused.watch.pauses.size(), 1u);
  const PauseWatch::Pause& pause = paused.watch.pauses[0];
  EXPECT_EQ(pause.shownAt, pausePoint + c.suspended + c.frozen);
  EXPECT_EQ(pause.stateShown.frameCount, paused.awayAt);
  EXPECT_EQ(pause.clearedAt - pause.shownAt, pausedFor);
  EXPECT_TRUE(pause.stateCleared == pause.stateShown) << "something moved during the pause";
  EXPECT_TRUE(pause.courtCleared == pause.courtShown) << "the court or the status line changed";
  EXPECT_TRUE(pause.rowBlankAfter);

  const std::int64_t away = c.suspended + c.frozen + pausedFor;
  ASSERT_EQ(paused.frames.size(), reference.frames.size());
  for (std::size_t i = 0; i < paused.frames.size(); ++i) {
    const Frame& f = paused.frames[i].frame;
    ASSERT_TRUE(sameFrame(f, reference.frames[i].frame))
        << describe(f) << "\ninstead of " << describe(reference.frames[i].frame);
    ASSERT_EQ(paused.frames[i].now - reference.frames[i].now, f.frame > paused.awayAt ? away : 0)
        << describe(f);
  }
  EXPECT_GT(paused.frames.back().frame.leftMisses + paused.frames.back().frame.rightMisses, 0)
      << "a game long enough to miss a ball";
}

INSTANTIATE_TEST_SUITE_P(
    Ways, TennisPause,
    ::testing::Values(Away{"Space", {pauseKey}, {}, 0, 0},
                      // Either key of a frame moves a paddle: the other key's
                      // move is made on going on.
                      Away{"PaddleKeyThenSpace", {rightUp, pauseKey}, {rightUp}, 0, 0},
                      Away{"SpaceThenPaddleKey", {pauseKey, leftUp}, {leftUp}, 0, 0},
                      Away{"Suspended", {}, {}, 5 * seconds, 0},
                      Away{"BehindTheNotice", {}, {}, 0, 9 * seconds}),
    [](const auto& info) { return std::string(info.param.name); });

struct Leaving {
  const char* name;
  bool f8;
};
void PrintTo(const Leaving& c, std::ostream* out) {
  *out << c.name;
}

class TennisPauseLeft : public ::testing::TestWithParam<Leaving> {};

TEST_P(TennisPauseLeft, ByF8OrEscBackToTheTitle) {
  PlayedGame paused;
  paused.stepAway = [&](const Frame&) { paused.game.press(pauseKey); };
  paused.watch.onShown = [&](const PauseWatch::Pause& p) {
    if (GetParam().f8) {
      paused.game.run.platform.f8At(p.shownAt + seconds);
    } else {
      paused.game.run.platform.keyAt(p.shownAt + seconds, abandonKey);
    }
  };
  paused.run();
  EXPECT_EQ(paused.game.run.scriptEnd, "waiting for a key with none left in the script");
  EXPECT_EQ(paused.watch.pauses.size(), 1u);
  EXPECT_EQ(paused.frames.back().frame.frame, paused.awayAt) << "the game went on";
  EXPECT_EQ(paused.game.text(20, 24, 32), "Select game or press F8 to exit.");
}

INSTANTIATE_TEST_SUITE_P(Keys, TennisPauseLeft,
                         ::testing::Values(Leaving{"Esc", false}, Leaving{"F8", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorble::testing

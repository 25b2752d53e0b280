// Stepping away from a squash rally: Space, a suspension, a terminal too small for the court.
// A game with time away is played beside the same game without it: frame for frame they must
// be the same, the score included, only later by the time away.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "games/pause_watch.h"
#include "games/rally_pause.h"
#include "games/squash_rally.h"
#include "games/squash_scenario.h"

namespace quorble::testing {
namespace {

using Frame = SquashScenario::Frame;

constexpr float kAwayFrame = 40;  // well into the game

// The first frame from a number on that reads keys (not the miss that ends a rally).
struct FirstFrameFrom {
  float from;
  float at = -1;
  bool operator()(const Frame& f) {
    if (at >= 0 || f.miss || f.frame < from) return false;
    at = f.frame;
    return true;
  }
};

bool sameFrame(const Frame& a, const Frame& b) {
  return a.frame == b.frame && a.col == b.col && a.row == b.row && a.stepCol == b.stepCol &&
         a.stepRow == b.stepRow && a.paddleRow == b.paddleRow && a.paddleStep == b.paddleStep &&
         a.misses == b.misses && a.score == b.score && a.miss == b.miss;
}

std::string describe(const Frame& f) {
  return "frame " + std::to_string(f.frame) + ": ball " + std::to_string(f.col) + "," +
         std::to_string(f.row) + " paddle " + std::to_string(f.paddleRow) + " misses " +
         std::to_string(f.misses) + " score " + std::to_string(f.score);
}

// When the delay of the frame just shown ends: the frame's pause point.
std::int64_t pausePointOf(SquashScenario& game, const Frame& f) {
  const double passes = std::floor(squashFrameDelay(game.state().delayBase, game.state().level));
  return f.now + game.run.console.delayPace().endOfPass(static_cast<std::uint64_t>(passes));
}

// A game of about 75 ms frames, with `plan` run on each frame before the player's keys (a plan
// that types keys itself leaves the player out of that frame); ends at frame `until`. The
// player follows the ball, or does nothing and misses now and then.
struct PlayedGame {
  SquashScenario game{4000, Level::novice};
  PauseWatch watch{game.run};
  std::function<bool(const Frame&)> plan;  // true: the frame's keys are the plan's

  PlayedGame(float until, bool follow) {
    game.onAnyPresent = [this] { watch.observe(); };
    game.onFrame = [this, until, follow](const Frame& f) {
      if (f.frame >= until) SquashScenario::stop();
      if (plan && plan(f)) return;
      if (follow) followTheBall(game, f);
    };
  }
  void run() { game.run.run(); }
};

// Frames of the two games agree, those after `from` later by `away`.
void expectSameGameLater(const std::vector<Frame>& played, const std::vector<Frame>& reference,
                         float from, std::int64_t away) {
  ASSERT_EQ(played.size(), reference.size());
  for (std::size_t i = 0; i < played.size(); ++i) {
    ASSERT_TRUE(sameFrame(played[i], reference[i]))
        << describe(played[i]) << "\ninstead of " << describe(reference[i]);
    const std::int64_t later = played[i].frame > from ? away : 0;
    ASSERT_EQ(played[i].now - reference[i].now, later) << describe(played[i]);
  }
}

struct SpacePause {
  const char* name;
  std::vector<KeyValue> keys;       // typed for the frame that pauses
  std::vector<KeyValue> reference;  // what the game without the pause gets in that frame
  KeyValue goOn;
};
void PrintTo(const SpacePause& c, std::ostream* out) {
  *out << c.name;
}

class SquashPause : public ::testing::TestWithParam<SpacePause> {};

// The key that goes on is a paddle key: passed to the game, it would move the paddle. The
// player does nothing else, so balls are missed and served again on the way.
TEST_P(SquashPause, HoldsEverythingAndGoesOnFromTheSameFrame) {
  const SpacePause& c = GetParam();
  constexpr std::int64_t pausedFor = 7 * seconds;
  constexpr float until = 400;

  PlayedGame reference(until, false);
  FirstFrameFrom referenceAway{kAwayFrame};
  reference.plan = [&](const Frame& f) {
    if (!referenceAway(f)) return false;
    for (const KeyValue& key : c.reference) reference.game.press(key);
    return true;
  };
  reference.run();

  PlayedGame paused(until, false);
  FirstFrameFrom away{kAwayFrame};
  paused.plan = [&](const Frame& f) {
    if (!away(f)) return false;
    for (const KeyValue& key : c.keys) paused.game.press(key);
    return true;
  };
  paused.watch.onShown = [&](const PauseWatch::Pause& p) {
    paused.game.run.platform.keyAt(p.shownAt + pausedFor, c.goOn);
  };
  paused.run();

  ASSERT_EQ(paused.watch.pauses.size(), 1u);
  const PauseWatch::Pause& pause = paused.watch.pauses[0];
  EXPECT_EQ(pause.stateShown.frameCount, away.at);
  EXPECT_EQ(pause.clearedAt - pause.shownAt, pausedFor);
  EXPECT_TRUE(pause.stateCleared == pause.stateShown) << "something moved during the pause";
  EXPECT_TRUE(pause.courtCleared == pause.courtShown) << "the court or the status line changed";
  EXPECT_TRUE(pause.rowBlankAfter);
  EXPECT_GT(paused.game.frames.back().misses, 0) << "a game long enough to miss a ball";
  expectSameGameLater(paused.game.frames, reference.game.frames, away.at, pausedFor);
}

const KeyValue up = squashUpKey.typed();
const KeyValue down = squashDownKey.typed();

INSTANTIATE_TEST_SUITE_P(
    Keys, SquashPause,
    ::testing::Values(SpacePause{"SpaceAlone", {pauseKey}, {}, down},
                      // Only the first key moves the paddle: the move is made on going on.
                      SpacePause{"MoveKeyThenSpace", {up, pauseKey}, {up}, down},
                      SpacePause{"SpaceThenMoveKey", {pauseKey, up}, {}, up},
                      // Keys typed beyond the frame's two are dropped, not taken to go on.
                      SpacePause{"KeysTypedAhead", {pauseKey, "x", up, down, up}, {}, down}),
    [](const auto& info) { return std::string(info.param.name); });

// F8 and Esc leave the game from a pause, also from behind the notice; Esc typed ahead of the
// pause line leaves too. The program then starts over.
struct Leaving {
  const char* name;
  std::vector<KeyValue> keys;  // typed for the frame that pauses
  bool shrink;                 // the terminal shrinks in that frame's delay
  enum class By { esc, f8, none } by;
  bool lineShown;
};
void PrintTo(const Leaving& c, std::ostream* out) {
  *out << c.name;
}

class SquashPauseLeft : public ::testing::TestWithParam<Leaving> {};

TEST_P(SquashPauseLeft, ByF8OrEscBackToTheTitle) {
  const Leaving& c = GetParam();
  PlayedGame paused(1000, true);
  HeadlessPlatform& platform = paused.game.run.platform;
  auto leaveAt = [&](std::int64_t at) {
    if (c.by == Leaving::By::esc) platform.keyAt(at, abandonKey);
    if (c.by == Leaving::By::f8) platform.f8At(at);
  };
  FirstFrameFrom away{kAwayFrame};
  paused.plan = [&](const Frame& f) {
    if (!away(f)) return false;
    for (const KeyValue& key : c.keys) paused.game.press(key);
    if (c.shrink) {
      platform.shrinkAt(f.now);
      leaveAt(pausePointOf(paused.game, f) + 3 * seconds);
    }
    return true;
  };
  if (!c.shrink) {
    paused.watch.onShown = [&](const PauseWatch::Pause& p) { leaveAt(p.shownAt + 3 * seconds); };
  }
  paused.run();

  EXPECT_EQ(paused.game.run.scriptEnd, "waiting for a key with none left in the script");
  EXPECT_EQ(paused.game.frames.back().frame, away.at) << "the game went on";
  EXPECT_EQ(paused.watch.pauses.size(), c.lineShown ? 1u : 0u);
  EXPECT_EQ(paused.game.text(20, 24, 32), "Select game or press F8 to exit.");
}

INSTANTIATE_TEST_SUITE_P(
    Ways, SquashPauseLeft,
    ::testing::Values(
        Leaving{"Esc", {pauseKey}, false, Leaving::By::esc, true},
        Leaving{"F8", {pauseKey}, false, Leaving::By::f8, true},
        Leaving{"EscTypedAhead", {pauseKey, "x", abandonKey}, false, Leaving::By::none, false},
        Leaving{"EscBehindTheNotice", {}, true, Leaving::By::esc, false},
        Leaving{"F8BehindTheNotice", {}, true, Leaving::By::f8, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The notice freezes the rally where it stands; keys typed behind it are dropped; once the
// terminal is large enough the court comes back paused, and the game goes on from there.
TEST(SquashFrozen, BehindTheNoticeAndPausedAfterIt) {
  constexpr float until = 400;
  constexpr std::int64_t frozenFor = 20 * seconds;
  constexpr std::int64_t pausedFor = 3 * seconds;
  PlayedGame reference(until, true);
  FirstFrameFrom referenceAway{kAwayFrame};
  reference.plan = [&](const Frame& f) { return referenceAway(f); };
  reference.run();

  PlayedGame frozen(until, true);
  HeadlessPlatform& platform = frozen.game.run.platform;
  FirstFrameFrom away{kAwayFrame};
  std::int64_t frozenAt = 0;
  frozen.plan = [&](const Frame& f) {
    if (!away(f)) return false;
    platform.shrinkAt(f.now);  // in the frame's delay
    frozenAt = pausePointOf(frozen.game, f);
    platform.keyAt(frozenAt + 5 * seconds, squashUpKey.typed());
    platform.keyAt(frozenAt + 6 * seconds, pauseKey);
    platform.enlargeAt(frozenAt + frozenFor);
    return true;
  };
  frozen.watch.onShown = [&](const PauseWatch::Pause& p) {
    platform.keyAt(p.shownAt + pausedFor, "x");
  };
  frozen.run();

  ASSERT_EQ(frozen.watch.pauses.size(), 1u);
  const PauseWatch::Pause& pause = frozen.watch.pauses[0];
  EXPECT_EQ(pause.shownAt, frozenAt + frozenFor) << "paused as soon as the court is back";
  EXPECT_EQ(pause.stateShown.frameCount, away.at);
  EXPECT_TRUE(pause.stateCleared == pause.stateShown);
  EXPECT_TRUE(pause.courtCleared == pause.courtShown);
  expectSameGameLater(frozen.game.frames, reference.game.frames, away.at, frozenFor + pausedFor);
}

// Time away is left out of the score, whole seconds at a time, also across midnight: a pause
// of 29.5 s over midnight, one of half a second, and a suspension of 5 s with the pause after
// it (2 s). Once the halves add up to whole seconds, and play has caught up with a score
// shown, the score is the same as without them.
TEST(SquashTimeAway, LeftOutOfTheScoreAcrossMidnight) {
  constexpr float until = 700;
  constexpr std::int64_t suspendedFor = 5 * seconds;
  const std::vector<std::int64_t> pausedFor = {29'500 * ms, 500 * ms, 2 * seconds};

  PlayedGame reference(until, true);
  reference.game.run.platform.setTimeOfDay(23, 59, 50);
  FirstFrameFrom referenceFirst{40}, referenceSecond{200};
  reference.plan = [&](const Frame& f) { return referenceFirst(f) || referenceSecond(f); };
  reference.run();

  PlayedGame away(until, true);
  HeadlessPlatform& platform = away.game.run.platform;
  platform.setTimeOfDay(23, 59, 50);
  FirstFrameFrom first{40}, second{200}, suspension{300};
  away.plan = [&](const Frame& f) {
    if (first(f) || second(f)) {
      away.game.press(pauseKey);
      return true;
    }
    // Right at the end of the frame's delay, so it takes nothing off the frame.
    if (suspension(f)) platform.suspendAt(pausePointOf(away.game, f), suspendedFor);
    return false;
  };
  std::size_t next = 0;
  away.watch.onShown = [&](const PauseWatch::Pause& p) {
    platform.keyAt(p.shownAt + pausedFor.at(next++), squashDownKey.typed());
  };
  bool pastMidnight = false;
  away.game.onAnyPresent = [&] {
    away.watch.observe();
    const GameState& s = away.game.state();
    // The mark stays a seconds-of-day value; after midnight it is one of the new day.
    EXPECT_TRUE(s.clockMark >= 0 && s.clockMark <= 86400 && s.clockMark == std::floor(s.clockMark))
        << s.clockMark;
    EXPECT_GE(s.squashScore, 0);
    if (s.clockMark < 3600) pastMidnight = true;
  };
  away.run();

  ASSERT_EQ(away.watch.pauses.size(), pausedFor.size());
  EXPECT_TRUE(pastMidnight) << "the first pause took the mark past midnight";
  const std::vector<Frame>& played = away.game.frames;
  const std::vector<Frame>& without = reference.game.frames;
  ASSERT_EQ(played.size(), without.size());
  float shown = 0;
  for (std::size_t i = 0; i < played.size(); ++i) {
    SCOPED_TRACE(describe(played[i]));
    Frame sameScore = played[i];
    sameScore.score = without[i].score;
    ASSERT_TRUE(sameFrame(sameScore, without[i])) << "instead of " << describe(without[i]);
    // Between the two halves the score may show the half second rounded up; after them it
    // holds what it showed until the play has caught up with it.
    const bool halfAway = played[i].frame > first.at && played[i].frame <= second.at;
    EXPECT_GE(played[i].score, without[i].score);
    EXPECT_LE(played[i].score, std::max(without[i].score + (halfAway ? 10.0f : 0.0f), shown));
    shown = played[i].score;
  }
  EXPECT_GT(played.back().score, 200) << "the score went on counting";
}

// Part-seconds away: the clock steps at its own half seconds, so time away that is not yet a
// whole second may show in the score before the rest of it is taken out. The score must never
// go down for it, and stays within the one second of the same game played without time away.
struct AwayPlan {
  const char* name;
  TimeOfDay start;                 // when the program starts
  std::vector<std::int64_t> away;  // a pause of this long; negative: a suspension
  float framesBetween = 25;        // frames played from one time away to the next
};
void PrintTo(const AwayPlan& c, std::ostream* out) {
  *out << c.name;
}

class SquashScoreAway : public ::testing::TestWithParam<AwayPlan> {};

TEST_P(SquashScoreAway, NeverGoesDownAndCountsOnlyThePlay) {
  const AwayPlan& c = GetParam();
  constexpr float firstAway = 40;
  const float until = firstAway + c.framesBetween * static_cast<float>(c.away.size()) + 50;
  auto startClock = [&](HeadlessPlatform& platform) {
    platform.setTimeOfDay(c.start.hour, c.start.minute, c.start.second, c.start.hundredths);
  };

  // The frames that step away, the same in both games: the time away, or nothing.
  struct Steps {
    const AwayPlan& c;
    std::size_t taken = 0;
    float nextAt = firstAway;
    std::optional<std::int64_t> operator()(const Frame& f) {
      if (taken >= c.away.size() || f.miss || f.frame < nextAt) return std::nullopt;
      nextAt = f.frame + c.framesBetween;
      return c.away[taken++];
    }
  };

  // The player's keys of a pausing frame are the Space's, in both games.
  PlayedGame reference(until, true);
  startClock(reference.game.run.platform);
  Steps referenceSteps{c};
  reference.plan = [&](const Frame& f) {
    const std::optional<std::int64_t> length = referenceSteps(f);
    return length && *length >= 0;
  };
  reference.run();

  PlayedGame away(until, true);
  HeadlessPlatform& platform = away.game.run.platform;
  startClock(platform);
  Steps steps{c};
  std::size_t next = 0;
  away.plan = [&](const Frame& f) {
    const std::optional<std::int64_t> length = steps(f);
    if (!length) return false;
    if (*length < 0) {
      platform.suspendAt(pausePointOf(away.game, f), -*length);
      return false;
    }
    away.game.press(pauseKey);
    return true;
  };
  // A pause goes on after its length; one that follows a suspension at once.
  away.watch.onShown = [&](const PauseWatch::Pause& p) {
    const std::int64_t length = c.away.at(next++);
    platform.keyAt(p.shownAt + (length < 0 ? 0 : length), squashDownKey.typed());
  };
  away.run();

  EXPECT_EQ(next, c.away.size()) << "every time away was taken";
  const std::vector<Frame> played = away.game.framesOnly();
  const std::vector<Frame> without = reference.game.framesOnly();
  ASSERT_EQ(played.size(), without.size());
  float before = 0;
  for (std::size_t i = 0; i < played.size(); ++i) {
    SCOPED_TRACE(describe(played[i]));
    ASSERT_GE(played[i].score, before) << "the score went down";
    EXPECT_GE(played[i].score, without[i].score);
    EXPECT_LE(played[i].score, without[i].score + 10);
    before = played[i].score;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Plans, SquashScoreAway,
    ::testing::Values(
        AwayPlan{"PausesOf0s9Then0s2", {10, 0, 0, 0}, {900 * ms, 200 * ms}, 5},
        AwayPlan{"PausesOf0s6Then0s6", {10, 0, 0, 0}, {600 * ms, 600 * ms}},
        AwayPlan{
            "FivePausesOf0s3", {10, 0, 0, 0}, {300 * ms, 300 * ms, 300 * ms, 300 * ms, 300 * ms}},
        AwayPlan{"Pauses1s7Then0s4", {10, 0, 0, 0}, {1700 * ms, 400 * ms}},
        AwayPlan{"Suspended0s9ThenPaused0s2", {10, 0, 0, 0}, {-900 * ms, 200 * ms}},
        AwayPlan{"Suspended2s5ThenPaused0s7", {10, 0, 0, 0}, {-2500 * ms, 700 * ms}},
        // Over midnight, where the mark moves into the new day.
        AwayPlan{"OverMidnight0s9Then0s2", {23, 59, 50, 0}, {900 * ms, 200 * ms, 900 * ms}},
        AwayPlan{"OverMidnightWholeSeconds", {23, 59, 52, 30}, {1 * seconds, 2 * seconds}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorble::testing

#include "games/squash_rally.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "games/rally_pause.h"
#include "games/squash_scenario.h"

namespace quorble::testing {
namespace {

using Frame = SquashScenario::Frame;

constexpr int ballGlyph = 254;
constexpr int paddleGlyph = 221;

// A whole number as printNumber shows it: sign place, digits, one blank.
std::string shown(float value) {
  const long whole = std::lround(value);
  std::string text(1, whole < 0 ? '-' : ' ');
  return text + std::to_string(std::labs(whole)) + " ";
}

std::vector<float> columnsFromTo(float from, float to, float step) {
  std::vector<float> out;
  for (float c = from; c <= to; c += step) out.push_back(c);
  return out;
}

// The paddle stands on rows row - 1 and row of column 77 and nowhere else in the court.
void expectPaddleAt(const SquashScenario& game, float row) {
  for (int r = 2; r <= 21; ++r) {
    SCOPED_TRACE(r);
    if (r == row || r == row - 1) {
      EXPECT_EQ(game.cell(r, 77).code, paddleGlyph);
      EXPECT_EQ(game.cell(r, 77).foreground, 15);
    } else {
      EXPECT_TRUE(game.empty(r, 77));
    }
  }
}

// One approach of the ball to column 76 and what became of it.
struct Approach {
  float row = 0;
  float paddleRow = 0;
  bool returned = false;
  bool decided = false;
};

// Steers the paddle towards the row that makes the coming approach meet it at the offset
// (ball row minus paddle row) that choose() picks, and records every approach.
struct ApproachWatch {
  SquashScenario& game;
  // Picks the offset for an approach arriving on row; parityFree when the paddle's first
  // position after a serve is still to be chosen, else the paddle row it has.
  std::function<int(float row, bool parityFree, float paddleRow)> choose;
  std::vector<Approach> approaches;
  float plannedArrival = -1;
  float target = 11;

  explicit ApproachWatch(SquashScenario& g) : game(g) {}

  void onFrame(const Frame& f) {
    if (!approaches.empty() && !approaches.back().decided) {
      approaches.back().returned = !f.miss && f.col == 74;
      approaches.back().decided = true;
    }
    if (f.miss) return;
    if (f.col == 76) {
      // The paddle as this frame's test meets it, on the screen as in the state.
      approaches.push_back({f.row, f.paddleRow});
      EXPECT_EQ(game.cell(static_cast<int>(f.row), 76).code, ballGlyph);
      expectPaddleAt(game, f.paddleRow);
      return;
    }
    const Arrival arrival = nextArrival(game.state());
    if (f.frame + arrival.frames != plannedArrival) {
      plannedArrival = f.frame + arrival.frames;
      target = arrival.row - choose(arrival.row, f.afterServe, f.paddleRow);
    }
    if (f.afterServe) {
      // The first key after a serve puts the paddle on row 9 (up), 12 (none) or 13 (down).
      if (std::fmod(target - 12, 2.0f) != 0) {
        game.press(target < 12 ? squashUpKey.typed() : squashDownKey.typed());
      }
    } else if (f.paddleRow < target) {
      game.press(squashDownKey.typed());
    } else if (f.paddleRow > target) {
      game.press(squashUpKey.typed());
    }
  }
};

bool reachable(float target, bool parityFree, float paddleRow) {
  if (target < 4 || target > 20) return false;
  return parityFree || std::fmod(target - paddleRow, 2.0f) == 0;
}

TEST(SquashRally, FirstRallyOfTheRunAndOfALaterGameCrossTheCourt) {
  // Game one runs to its end without keys; "y" ends its final wait, then a second game.
  SquashScenario game;
  game.run.platform.typeWhenIdle("y");
  game.typeTheWayIn();
  std::vector<std::vector<float>> rallies;
  bool inFirstRally = false;
  game.onFrame = [&](const Frame& f) {
    if (f.afterServe && f.misses == 0) {
      rallies.emplace_back();
      inFirstRally = true;
    }
    if (!inFirstRally || f.miss) return;
    rallies.back().push_back(f.col);
    if (f.col == 76) {
      inFirstRally = false;
      if (rallies.size() == 2) SquashScenario::stop();
    }
  };
  game.run.run();
  ASSERT_EQ(rallies.size(), 2u);

  // The first three frames of the run take single steps; then the middle goes four at a time.
  std::vector<float> first = {6, 8, 10};
  for (float c : columnsFromTo(14, 66, 4)) first.push_back(c);
  for (float c : {70, 72, 74, 76}) first.push_back(c);
  EXPECT_EQ(rallies[0], first);

  std::vector<float> later = {6, 8};
  for (float c : columnsFromTo(12, 68, 4)) later.push_back(c);
  for (float c : {70, 72, 74, 76}) later.push_back(c);
  EXPECT_EQ(rallies[1], later);
}

TEST(SquashRally, ReturnsTheBallFromTwoRowsAboveThePaddleToOneBelowItAndMissesOtherwise) {
  SquashScenario game;
  ApproachWatch watch(game);
  std::set<int> offsetsSeen;
  watch.choose = [&](float row, bool parityFree, float paddleRow) {
    const int offsets[] = {-3, -2, -1, 0, 1, 2};
    for (int d : offsets)
      if (!offsetsSeen.count(d) && reachable(row - d, parityFree, paddleRow)) return d;
    // All seen: miss, to bring the game to its end.
    for (int d : {2, -3, 3, -4})
      if (reachable(row - d, parityFree, paddleRow)) return d;
    return 0;
  };
  game.onFrame = [&](const Frame& f) {
    watch.onFrame(f);
    if (f.col == 76 && !f.miss) offsetsSeen.insert(static_cast<int>(f.row - f.paddleRow));
  };
  game.run.run();

  ASSERT_EQ(game.state().rightMisses, 15);  // the game ran to its end
  ASSERT_FALSE(watch.approaches.empty());
  for (const Approach& a : watch.approaches) {
    if (!a.decided) continue;
    const float offset = a.row - a.paddleRow;
    SCOPED_TRACE("ball row " + std::to_string(a.row) + ", paddle row " +
                 std::to_string(a.paddleRow));
    EXPECT_EQ(a.returned, offset >= -2 && offset <= 1);
  }
  EXPECT_EQ(offsetsSeen, (std::set<int>{-3, -2, -1, 0, 1, 2}));
}

TEST(SquashRally, PaddleAtItsLimitsReturnsBallsOnRows2And21) {
  SquashScenario game;
  ApproachWatch watch(game);
  bool seenTop = false, seenBottom = false;
  // The paddle keeps an even row (no key after a serve). Return every ball until the limit
  // of the ball's row parity has been met, then miss until a serve changes it.
  watch.choose = [&](float row, bool, float) {
    const bool evenRow = std::fmod(row, 2.0f) == 0;
    const bool wanted = evenRow ? !seenTop : !seenBottom;
    if (wanted) {
      const int near = evenRow ? 0 : 1;
      const int far = evenRow ? -2 : -1;
      return row - near >= 4 ? near : far;
    }
    // Misses keep the paddle's even row: 2 or -4 from an even ball row, 3 or -3 from an odd.
    if (evenRow) return row - 2 >= 4 ? 2 : -4;
    return row - 3 >= 4 ? 3 : -3;
  };
  game.onFrame = [&](const Frame& f) {
    const bool arrivalJustSeen =
        !watch.approaches.empty() && !watch.approaches.back().decided && !f.miss;
    if (arrivalJustSeen) {
      const Approach& a = watch.approaches.back();
      if (a.row == 2 && a.paddleRow == 4 && f.col == 74) seenTop = true;
      if (a.row == 21 && a.paddleRow == 20 && f.col == 74) seenBottom = true;
    }
    if ((seenTop && seenBottom) || watch.approaches.size() > 200) {
      game.press(abandonKey);
      return;
    }
    watch.onFrame(f);
  };
  game.run.run();
  EXPECT_TRUE(seenTop);
  EXPECT_TRUE(seenBottom);
  for (const Approach& a : watch.approaches) {
    if (a.decided) {
      EXPECT_EQ(a.returned, a.row - a.paddleRow >= -2 && a.row - a.paddleRow <= 1);
    }
  }
}

TEST(SquashRally, FirstKeyAfterAServePlacesTheFirstPaddle) {
  struct Case {
    KeyValue key;
    float paddleRow;
  };
  const Case cases[] = {{"", 12},
                        {"x", 12},
                        {squashUpKey.typed(), 9},
                        {squashUpKey.withShift(), 9},
                        {keys::cursorUp, 9},
                        {squashDownKey.typed(), 13},
                        {squashDownKey.withShift(), 13},
                        {keys::cursorDown, 13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.key));
    SquashScenario game;
    game.onFrame = [&](const Frame& f) {
      if (f.frame == 1 && !c.key.empty()) game.press(c.key);
      if (f.frame == 2) {
        EXPECT_EQ(f.paddleRow, c.paddleRow);
        expectPaddleAt(game, c.paddleRow);
        SquashScenario::stop();
      }
    };
    game.run.run();
    EXPECT_EQ(game.frames.size(), 2u);
  }
}

TEST(SquashRally, PaddleMovesTwoRowsAFrameBetweenRows4And20) {
  struct Case {
    std::string keys;         // one key a frame from the first frame after the serve: '^' up, 'v'
                              // down, '.' none
    std::vector<float> rows;  // paddle row after each of those frames
  };
  const Case cases[] = {
      {".^^^^^^", {12, 10, 8, 6, 4, 4, 4}},
      {".vvvvvv", {12, 14, 16, 18, 20, 20, 20}},
      {"^^^^", {9, 7, 5, 5}},
      {"vvvv", {13, 15, 17, 19, 19}},
      {".^.v", {12, 10, 10, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    SquashScenario game;
    std::vector<float> rows;
    game.onFrame = [&](const Frame& f) {
      if (f.frame > 1) {
        rows.push_back(f.paddleRow);
        expectPaddleAt(game, f.paddleRow);
      }
      if (rows.size() == c.rows.size()) SquashScenario::stop();
      const std::size_t i = static_cast<std::size_t>(f.frame) - 1;
      if (i >= c.keys.size() || c.keys[i] == '.') return;
      game.press(c.keys[i] == '^' ? squashUpKey.typed() : squashDownKey.typed());
    };
    game.run.run();
    EXPECT_EQ(rows, c.rows);
  }
}

TEST(SquashRally, OnlyTheFirstKeyOfAFrameMovesThePaddle) {
  struct Case {
    KeyValue first, second;
    float afterFrame, afterNext;  // paddle rows, from 12
  };
  const KeyValue up = squashUpKey.typed();
  const KeyValue down = squashDownKey.typed();
  const Case cases[] = {
      {down, up, 14, 14},   {up, down, 10, 10}, {keys::cursorDown, keys::cursorUp, 14, 14},
      {down, down, 14, 14},  // the second move key is lost
      {"x", down, 12, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.first + "," + c.second));
    SquashScenario game;
    std::vector<float> rows;
    game.onFrame = [&](const Frame& f) {
      if (f.frame == 3) {
        game.press(c.first);
        game.press(c.second);
      }
      if (f.frame == 4 || f.frame == 5) rows.push_back(f.paddleRow);
      if (f.frame == 5) SquashScenario::stop();
    };
    game.run.run();
    EXPECT_EQ(rows, (std::vector<float>{c.afterFrame, c.afterNext}));
  }
}

TEST(SquashRally, EscAsEitherKeyOfAFrameAbandonsTheGameBeforeItsDelay) {
  struct Case {
    KeyValue first, second;
  };
  const KeyValue up = squashUpKey.typed();
  const Case cases[] = {{abandonKey, ""}, {abandonKey, up}, {up, abandonKey}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.first + "," + c.second));
    SquashScenario game;
    std::uint64_t passesAtEsc = 0;
    game.onFrame = [&](const Frame& f) {
      if (f.frame != 5) return;
      passesAtEsc = f.passes;
      game.press(c.first);
      if (!c.second.empty()) game.press(c.second);
    };
    game.run.run();
    // Back at the title and its menu, waiting for a key; the frame went no further.
    EXPECT_FALSE(game.run.status.has_value());
    EXPECT_EQ(game.run.screen().width(), 80);
    EXPECT_EQ(game.text(15, 27, 26), "B -- SQUASH for ONE PLAYER");
    EXPECT_EQ(game.state().frameCount, 5);
    EXPECT_EQ(game.state().rightPaddleStep, 0);  // the up key was never acted on
    EXPECT_EQ(game.state().rightPaddleRow, 12);
    EXPECT_EQ(game.run.platform.delayPasses(), passesAtEsc);
  }
}

TEST(SquashRally, MissesLeadToServesAndTheFifteenthToGameOver) {
  SquashScenario game;
  int serves = 0;
  std::vector<float> missCounts;
  float scoreBeforeMiss = -1;
  game.onFrame = [&](const Frame& f) {
    if (f.afterServe) {
      ++serves;
      // The court shows the new count behind its label and the last frame's score.
      const std::string count = shown(f.misses);
      EXPECT_EQ(game.text(24, 62, 13 + static_cast<int>(count.size())), "shots missed:" + count);
      if (f.misses > 0) {
        EXPECT_EQ(f.score, scoreBeforeMiss);
        EXPECT_EQ(game.text(24, 8, static_cast<int>(shown(f.score).size())), shown(f.score));
        EXPECT_EQ(f.col, 74);
        EXPECT_EQ(f.stepCol, -2);
      }
    }
    if (!f.miss) return;
    missCounts.push_back(f.misses);
    scoreBeforeMiss = f.score;
    // The ball stands right of the paddle; the count from column 76.
    EXPECT_EQ(game.cell(static_cast<int>(f.row), 78).code, ballGlyph);
    EXPECT_EQ(game.text(24, 76, 4), shown(f.misses).append(4 - shown(f.misses).size(), ' '));
    EXPECT_EQ(game.cell(24, 77).foreground, 11);
  };
  game.run.run();

  EXPECT_EQ(missCounts, columnsFromTo(1, 15, 1));
  EXPECT_EQ(serves, 15);  // the game start and after each miss but the last
  EXPECT_EQ(game.run.scriptEnd, "waiting for a key with none left in the script");

  // Each pause after a miss runs speedCount x 8 passes before the next frame.
  const std::vector<Frame>& fs = game.frames;
  int pauses = 0;
  for (std::size_t i = 0; i + 1 < fs.size(); ++i) {
    if (!fs[i].miss) continue;
    ++pauses;
    EXPECT_EQ(fs[i + 1].passes - fs[i].passes, 400u);
  }
  EXPECT_EQ(pauses, 14);

  // A 50 Hz tone of five ticks at every miss.
  int lowTones = 0;
  for (const auto& t : game.run.platform.tones()) {
    if (t.hz != 50) continue;
    ++lowTones;
    EXPECT_EQ(t.length32, 160);
  }
  EXPECT_EQ(lowTones, 15);

  // Game over: the message over the unchanged court, the prompt over "Press F8 to quit".
  const GameState& s = game.state();
  EXPECT_EQ(s.bannerText, "G A M E   O V E R ");
  EXPECT_EQ(game.text(12, 31, 17), "G A M E   O V E R");
  EXPECT_EQ(game.text(24, 27, 25), "Press any key to continue");
  EXPECT_EQ(game.cell(24, 27).foreground, 3);
  EXPECT_EQ(game.text(24, 76, 4), " 15 ");
  EXPECT_EQ(game.text(24, 2, 6), "score:");
  EXPECT_EQ(game.text(24, 9, static_cast<int>(shown(s.squashScore).size())), shown(s.squashScore));
  EXPECT_EQ(game.text(24, 62, 13), "shots missed:");
  if (s.ballRow != 12) {
    EXPECT_EQ(game.cell(static_cast<int>(s.ballRow), 78).code, ballGlyph);
  }
  EXPECT_EQ(game.cell(1, 40).code, 205);
  EXPECT_EQ(game.cell(12, 1).code, 221);  // the wall left of the message stays
  if (s.rightPaddleRow != 12 && s.rightPaddleRow - 1 != 12) expectPaddleAt(game, s.rightPaddleRow);
}

TEST(SquashRally, EveryTurnOfTheBallSoundsOne200HzTick) {
  // At the strips, the wall or the paddle; a corner turns the ball twice in one frame and
  // sounds twice. A miss turns it without a tick, and a serve row never starts a turn.
  SquashScenario game;
  game.onFrame = [&](const Frame& f) {
    if (f.misses == 3) SquashScenario::stop();
  };
  game.run.run();
  int turns = 0;
  const std::vector<Frame>& fs = game.frames;
  for (std::size_t i = 0; i + 1 < fs.size(); ++i) {
    if (fs[i + 1].afterServe) continue;
    turns += fs[i].stepRow != fs[i + 1].stepRow;
    turns += fs[i].stepCol != fs[i + 1].stepCol;
  }
  int ticks = 0;
  for (const auto& t : game.run.platform.tones()) {
    if (t.hz != 200) continue;
    ++ticks;
    EXPECT_EQ(t.length32, 32);
  }
  EXPECT_GT(turns, 10);
  EXPECT_EQ(ticks, turns);
}

TEST(SquashRally, PacingDelayRunsDelayBaseTimesOneAndAHalfLess45PassesAFrame) {
  struct Case {
    int speedCount;
    Level level;
    std::uint64_t passes;
  };
  const Case cases[] = {
      {50, Level::oneSpeed, 30}, {51, Level::novice, 108}, {51, Level::advanced, 69},
      {51, Level::pro, 39},      {30, Level::oneSpeed, 0}, {20, Level::oneSpeed, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.speedCount) + " " + std::string(levelName(c.level)));
    SquashScenario game(c.speedCount, c.level);
    game.onFrame = [&](const Frame& f) {
      if (f.frame == 12) SquashScenario::stop();
    };
    game.run.run();
    const std::vector<Frame>& fs = game.frames;
    ASSERT_EQ(fs.size(), 12u);
    for (std::size_t i = 0; i + 1 < fs.size(); ++i)
      EXPECT_EQ(fs[i + 1].passes - fs[i].passes, c.passes);
  }
}

TEST(SquashRally, ScoreIsTenPointsForEverySecondSinceTheGameBegan) {
  SquashScenario game;
  game.run.platform.setTimeOfDay(10, 0, 0, 30);
  // Seconds of day at a virtual time, rounded at the half second.
  auto secondsOfDayAt = [](std::int64_t now) {
    return (36000 * seconds + 300 * ms + now + 500 * ms) / seconds;
  };
  // A frame's score is read after its delay; a frame that sounded a tone may have waited for
  // the one before, so only frames without a turn tell the time exactly.
  std::int64_t mark = -1;
  int checked = 0;
  game.onFrame = [&](const Frame& f) {
    const auto passes =
        static_cast<std::uint64_t>(squashFrameDelay(game.state().delayBase, game.state().level));
    const std::int64_t delay = game.run.console.delayPace().endOfPass(passes);
    const std::vector<Frame>& fs = game.frames;
    if (mark < 0) mark = secondsOfDayAt(f.now);  // no time passes between the mark and here
    if (fs.size() >= 3) {
      const Frame& p = fs[fs.size() - 2];
      const Frame& pp = fs[fs.size() - 3];
      const bool quiet = !p.miss && !pp.miss && p.stepCol == pp.stepCol && p.stepRow == pp.stepRow;
      if (quiet && !p.afterServe) {
        EXPECT_EQ(f.score, (secondsOfDayAt(p.now + delay) - mark) * 10) << f.frame;
        ++checked;
      }
    }
    if (!f.miss && !f.afterServe) {
      EXPECT_EQ(game.text(24, 9, static_cast<int>(shown(f.score).size())), shown(f.score));
      EXPECT_EQ(game.cell(24, 10).foreground, 11);
    }
    if (f.misses == 4) SquashScenario::stop();
  };
  game.run.run();
  EXPECT_GT(checked, 100);
  EXPECT_GE(game.state().squashScore, 10);
}

// A frame's score is read at the end of its delay. When the next frame turns no ball (and so
// sounds no tone), nothing takes time between that read and the next frame being shown.
bool scoreReadWhenShown(const std::vector<Frame>& fs) {
  if (fs.size() < 3) return false;
  const Frame& f = fs[fs.size() - 1];
  const Frame& p = fs[fs.size() - 2];
  const Frame& pp = fs[fs.size() - 3];
  return !f.miss && !p.miss && !pp.miss && !p.afterServe && !f.afterServe &&
         f.stepCol == p.stepCol && f.stepRow == p.stepRow && p.stepCol == pp.stepCol &&
         p.stepRow == pp.stepRow;
}

TEST(SquashRally, ScoreCountsOnAcrossMidnight) {
  struct Case {
    const char* name;
    int second, hundredths;  // the time of day the program starts, 23:59:ss.hh
    float mark;              // read when the game begins, once the speed is measured
  };
  // The speed measurement ends where a second of the day begins (at a half second, by the
  // rounding). In the second case that is 23:59:59.50: the last half second of the day,
  // which reads 0, as midnight does.
  for (const Case c :
       {Case{"from 23:59:57", 55, 0, 86397}, Case{"from the last half second", 57, 60, 0}}) {
    SCOPED_TRACE(c.name);
    SquashScenario game(4000, Level::novice);  // frames of about 75 ms
    game.run.platform.setTimeOfDay(23, 59, c.second, c.hundredths);
    const std::int64_t start = (86340 + c.second) * seconds + c.hundredths * 10 * ms;
    // Whole seconds on a clock that goes on past midnight, rounded at the half second.
    auto clockAt = [&](std::int64_t now) { return (start + now + 500 * ms) / seconds; };
    std::int64_t mark = -1;
    int checked = 0;
    game.onFrame = [&](const Frame& f) {
      if (mark < 0) {
        mark = clockAt(f.now);  // no time passes between the mark and the first frame
        EXPECT_EQ(game.state().clockMark, c.mark);
      }
      EXPECT_GE(f.score, 0) << f.frame;
      if (scoreReadWhenShown(game.frames)) {
        EXPECT_EQ(f.score, (clockAt(f.now) - mark) * 10) << f.frame;
        ++checked;
      }
      if (!f.miss && !f.afterServe) {
        EXPECT_EQ(game.text(24, 9, static_cast<int>(shown(f.score).size())), shown(f.score));
      }
      followTheBall(game, f);
      if (clockAt(f.now) >= 86400 + 5) SquashScenario::stop();
    };
    game.run.run();
    EXPECT_EQ(game.run.scriptEnd, "seen enough");
    EXPECT_GT(checked, 50);
    EXPECT_GE(game.state().squashScore, 50);
  }
}

TEST(SquashRally, ScoreCarriesIntoTheNextGame) {
  SquashScenario game(4000, Level::novice);
  // Esc once the first game's score has four digits; then a second game.
  game.typeTheWayIn();
  float firstGameScore = 0;
  int gameNumber = 0;
  int framesOfSecond = 0;
  game.onFrame = [&](const Frame& f) {
    if (f.afterServe && f.misses == 0) ++gameNumber;
    if (gameNumber == 1) followTheBall(game, f);
    if (gameNumber == 1 && f.score >= 1000 && firstGameScore == 0) {
      firstGameScore = f.score;
      EXPECT_EQ(game.text(24, 9, static_cast<int>(shown(f.score).size())), shown(f.score));
      game.press(abandonKey);
    }
    if (gameNumber != 2 || f.miss) return;
    ++framesOfSecond;
    if (framesOfSecond == 1) {
      // The first court shows the old score behind "score:".
      EXPECT_EQ(f.score, firstGameScore);
      EXPECT_EQ(game.text(24, 2, 6), "score:");
      EXPECT_EQ(game.text(24, 8, static_cast<int>(shown(f.score).size())), shown(f.score));
    }
    if (framesOfSecond == 2) {
      // The new score from column 9; old digits beyond it stay.
      const std::string old = shown(firstGameScore);
      const std::string now = shown(f.score);
      ASSERT_LT(now.size() + 1, old.size());
      std::string expected = old;
      expected.replace(1, now.size(), now);
      EXPECT_EQ(game.text(24, 8, static_cast<int>(old.size())), expected);
      SquashScenario::stop();
    }
  };
  game.run.run();
  EXPECT_GE(firstGameScore, 1000);
  EXPECT_EQ(framesOfSecond, 2);
}

TEST(SquashRally, KeysTypedDuringThePauseOrTheMessageEndTheFinalWaitAtOnce) {
  enum class When { lastPause, flyIn };
  for (When when : {When::lastPause, When::flyIn}) {
    SCOPED_TRACE(when == When::lastPause ? "last pause" : "fly-in");
    SquashScenario game;
    bool pressed = false;
    bool promptSeen = false;
    game.onAnyPresent = [&]() {
      const GameState& s = game.state();
      if (game.text(24, 27, 25) == "Press any key to continue") promptSeen = true;
      if (pressed) return;
      if (when == When::lastPause && s.rightMisses == 15 && s.bannerText.empty()) {
        game.press("k");
        pressed = true;
      }
      if (when == When::flyIn && !s.bannerText.empty() && game.text(12, 31, 1) == "G") {
        game.press("k");
        pressed = true;
      }
    };
    game.run.run();
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(promptSeen);
    // The key ended the wait: the title and menu are back, waiting for the next key.
    EXPECT_EQ(game.text(15, 27, 26), "B -- SQUASH for ONE PLAYER");
    EXPECT_EQ(game.run.platform.idles(), 3u);  // menu, intro, and the menu again
  }
}

TEST(SquashRally, AMachineMeasuredAbove32797FailsAtTheGameOverMessage) {
  SquashScenario game(32798, Level::pro);
  // Keep the paddle away from the ball: fifteen quick misses.
  game.onFrame = [&](const Frame& f) {
    if (f.miss || f.afterServe) return;
    game.press(f.row < 12 ? squashDownKey.typed() : squashUpKey.typed());
  };
  game.run.run();
  ASSERT_TRUE(game.run.status.has_value());
  EXPECT_EQ(*game.run.status, 1);
  EXPECT_FALSE(game.run.platform.closedNormally());
  EXPECT_EQ(game.state().rightMisses, 15);
  EXPECT_EQ(game.run.screen().width(), 80);
  // The message stands in the colours of the failure, the fly-in's; nothing else of the
  // message, no letter and no spinner, reached the screen.
  int stopRow = 0;
  for (int row = 1; row <= 24; ++row)
    if (game.text(row, 1, 18) == "STOP in line 50000") stopRow = row;
  ASSERT_NE(stopRow, 0);
  EXPECT_EQ(game.cell(stopRow, 1).foreground, 13);
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      if (row != stopRow && !game.empty(row, col)) {
        EXPECT_NE(game.cell(row, col).foreground, 13) << row << "," << col;
      }
    }
  }
}

}  // namespace
}  // namespace quorble::testing

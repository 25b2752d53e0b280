#include "games/tennis_rally.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "games/rally_pause.h"
#include "games/tennis_scenario.h"

namespace quorble::testing {
namespace {

using Frame = TennisScenario::Frame;

constexpr int leftGlyph = 222;
constexpr int rightGlyph = 221;
constexpr int ballGlyph = 254;

std::vector<int> paddleRows(int row) {
  return {row - 1, row};
}

// Both paddles on the screen: exactly their two rows, in yellow on black.
void expectPaddles(const TennisScenario& t, int leftRow, int rightRow) {
  EXPECT_EQ(t.rowsShowing(3, leftGlyph), paddleRows(leftRow));
  EXPECT_EQ(t.rowsShowing(77, rightGlyph), paddleRows(rightRow));
  for (int row : {leftRow - 1, leftRow, rightRow - 1, rightRow}) {
    const int column = row == leftRow - 1 || row == leftRow ? 3 : 77;
    EXPECT_EQ(t.cell(row, column).foreground, 14) << row;
    EXPECT_EQ(t.cell(row, column).background, 0) << row;
  }
}

// A player who follows the ball with the paddle whenever it comes their way.
std::vector<KeyValue> follow(const Frame& f, bool left) {
  if (f.afterServe || f.miss) return {};
  if (left ? f.stepCol > 0 : f.stepCol < 0) return {};
  const int paddle = left ? f.leftRow : f.rightRow;
  if (f.row < paddle - 1) return {left ? leftUp : rightUp};
  if (f.row > paddle) return {left ? leftDown : rightDown};
  return {};
}

std::vector<int> columnsFrom(std::vector<int> head, int from, int to, int step,
                             std::vector<int> tail) {
  for (int col = from; step > 0 ? col <= to : col >= to; col += step) head.push_back(col);
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// The columns of the frames of one crossing, from the frame at index first up to the far end.
std::vector<int> crossing(const std::vector<Frame>& frames, std::size_t first, int farEnd) {
  std::vector<int> cols;
  for (std::size_t i = first; i < frames.size(); ++i) {
    cols.push_back(frames[i].col);
    if (frames[i].col == farEnd) break;
  }
  return cols;
}

TEST(TennisRally, FirstFrameOfAServeMovesEitherPaddleWithBothKeysCounted) {
  struct Case {
    const char* what;
    bool leftwards;  // the serve after a right player's miss; else the first serve
    std::vector<KeyValue> keys;
    int leftRow, rightRow;
  };
  const Case cases[] = {
      {"no key: the pending step of 1", false, {}, 12, 12},
      {"no key, serve from the right", true, {}, 12, 12},
      {"left up, the ball moving away from it", false, {leftUp}, 9, 12},
      {"right up, the ball moving away from it", true, {rightUp}, 12, 9},
      {"right up, the ball coming", false, {rightUp}, 12, 9},
      {"both down, one key each", false, {leftDown, rightDown}, 13, 13},
      {"capitals", true, {leftPlayerUp.withShift(), rightPlayerDown.withShift()}, 9, 13},
      {"up and down of the right paddle: down wins", false, {rightUp, rightDown}, 12, 13},
      {"down and up of the right paddle: down wins", true, {rightDown, rightUp}, 12, 13},
      {"up and down of the left paddle: down wins", false, {leftUp, leftDown}, 13, 12},
      {"the second key of the frame", true, {"x", leftUp}, 9, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TennisScenario t;
    int target = 0;
    t.onFrame = [&](const Frame& f) {
      if (target == 0 && f.afterServe && (f.stepCol < 0) == c.leftwards) {
        target = f.frame;
        t.press(c.keys);
      } else if (target != 0 && f.frame == target + 1) {
        TennisScenario::stop();
      }
    };
    t.run.run();
    ASSERT_NE(target, 0);
    EXPECT_EQ(t.state().leftPaddleRow, c.leftRow);
    EXPECT_EQ(t.state().rightPaddleRow, c.rightRow);
    EXPECT_EQ(t.state().serveFreeMove, 0);
    expectPaddles(t, c.leftRow, c.rightRow);
  }
}

TEST(TennisRally, LaterFramesMoveOnlyThePaddleTheBallIsComingTo) {
  struct Case {
    bool leftwards;
    std::vector<KeyValue> keys;
    int leftMove, rightMove;
  };
  const Case cases[] = {
      {false, {rightUp}, 0, -2},
      {false, {rightDown}, 0, 2},
      {false, {leftUp}, 0, 0},
      {false, {leftDown}, 0, 0},
      {false, {leftUp, rightUp}, 0, -2},
      {true, {leftUp}, -2, 0},
      {true, {leftDown}, 2, 0},
      {true, {rightUp}, 0, 0},
      {true, {rightDown, leftDown}, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.leftwards ? "leftwards, " : "rightwards, ")
                                      << c.keys.front() << (c.keys.size() > 1 ? "+" : ""));
    TennisScenario t;
    std::optional<Frame> before;
    int serveFrame = 0;
    t.onFrame = [&](const Frame& f) {
      if (serveFrame == 0 && f.afterServe && (f.stepCol < 0) == c.leftwards) serveFrame = f.frame;
      if (serveFrame != 0 && f.frame == serveFrame + 2) {
        before = f;
        t.press(c.keys);
      } else if (before && f.frame == before->frame + 1) {
        TennisScenario::stop();
      }
    };
    t.run.run();
    ASSERT_TRUE(before);
    const GameState& s = t.state();
    EXPECT_EQ(s.leftPaddleRow, before->leftRow + c.leftMove);
    EXPECT_EQ(s.rightPaddleRow, before->rightRow + c.rightMove);
    // A cancelled step is spent as well.
    EXPECT_EQ(s.leftPaddleStep, 0);
    EXPECT_EQ(s.rightPaddleStep, 0);
    expectPaddles(t, before->leftRow + c.leftMove, before->rightRow + c.rightMove);
  }
}

TEST(TennisRally, PaddlesStopAtRowsThreeAndTwentyOne) {
  struct Case {
    const char* what;
    bool left;
    KeyValue firstFrameKey;  // "" leaves the paddle at 12, up puts it at 9
    KeyValue key;            // then pressed once a frame
    std::vector<int> rows;   // the paddle row after each press
  };
  const Case cases[] = {
      {"right up from 12", false, "", rightUp, {10, 8, 6, 4, 4}},
      {"right down from 12", false, "", rightDown, {14, 16, 18, 20, 20}},
      {"right up from 9", false, rightUp, rightUp, {7, 5, 3, 3}},
      {"right down from 9", false, rightUp, rightDown, {11, 13, 15, 17, 19, 21, 21}},
      {"left up from 12", true, "", leftUp, {10, 8, 6, 4, 4}},
      {"left down from 12", true, "", leftDown, {14, 16, 18, 20, 20}},
      {"left up from 9", true, leftUp, leftUp, {7, 5, 3, 3}},
      {"left down from 9", true, leftUp, leftDown, {11, 13, 15, 17, 19, 21, 21}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TennisScenario t;
    int serveFrame = 0;
    std::vector<int> seen;
    t.onFrame = [&](const Frame& f) {
      // The right paddle moves while the ball goes right (the first serve), the left one while
      // it goes left (the serve after the right player's first miss).
      if (serveFrame == 0 && f.afterServe && (f.stepCol < 0) == c.left) {
        serveFrame = f.frame;
        if (!c.firstFrameKey.empty()) t.press(c.firstFrameKey);
        return;
      }
      if (serveFrame == 0 || f.frame < serveFrame + 2) return;
      seen.push_back(c.left ? f.leftRow : f.rightRow);
      if (seen.size() == c.rows.size() + 1) TennisScenario::stop();
      t.press(c.key);
    };
    t.run.run();
    ASSERT_EQ(seen.size(), c.rows.size() + 1);
    seen.erase(seen.begin());
    EXPECT_EQ(seen, c.rows);
    // A refused move erases and redraws the paddle in place.
    const int last = c.rows.back();
    EXPECT_EQ(t.rowsShowing(c.left ? 3 : 77, c.left ? leftGlyph : rightGlyph), paddleRows(last));
  }
}

TEST(TennisRally, TheBallCrossesTheMiddleFourColumnsAFrameFromTheFourthFrameOn) {
  TennisScenario t;
  t.run.run();
  const auto& frames = t.frames;
  ASSERT_FALSE(frames.empty());

  // The first rally of the run: frameCount is 0, 1 and 2 in its first three frames.
  EXPECT_EQ(crossing(frames, 0, 76), columnsFrom({6, 8, 10}, 14, 66, 4, {70, 72, 74, 76}));

  auto serveGoing = [&](bool leftwards) {
    for (std::size_t i = 1; i < frames.size(); ++i)
      if (frames[i].afterServe && (frames[i].stepCol < 0) == leftwards) return i;
    return frames.size();
  };
  const std::size_t fromRight = serveGoing(true);
  const std::size_t fromLeft = serveGoing(false);
  ASSERT_LT(fromRight, frames.size());
  ASSERT_LT(fromLeft, frames.size());
  EXPECT_EQ(crossing(frames, fromLeft, 76), columnsFrom({6, 8}, 12, 68, 4, {70, 72, 74, 76}));
  EXPECT_EQ(crossing(frames, fromRight, 4), columnsFrom({74, 72, 70}, 66, 10, -4, {8, 6, 4}));
}

TEST(TennisRally, TheRightPaddleReturnsInColumn76OnItsRowsAndOneBeyond) {
  // The first serve from row r reaches column 76 on row 21 - r after a bounce at the bottom.
  // The right paddle stays at 12 (rows 11 and 12); the left one is moved in the first frame
  // to cover the row when the right one does not, and plays no part in column 76.
  struct Case {
    int serveRow;
    KeyValue leftKey;
    int arrivalRow;
    bool returned;
  };
  const Case cases[] = {
      {13, "", 8, false}, {12, leftUp, 9, false}, {11, "", 10, true},       {10, "", 11, true},
      {9, "", 12, true},  {8, "", 13, true},      {7, leftDown, 14, false}, {6, "", 15, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "served on row " << c.serveRow);
    TennisScenario t;
    t.serveFirstOn(c.serveRow);
    std::optional<Frame> arrival, next;
    bool ballIn78 = false;
    t.onFrame = [&](const Frame& f) {
      if (f.afterServe && f.serve == 1 && !c.leftKey.empty()) t.press(c.leftKey);
      if (!arrival && f.col == 76) {
        arrival = f;
      } else if (arrival) {
        next = f;
        ballIn78 = t.rowsShowing(78, ballGlyph).size() == 1;
        TennisScenario::stop();
      }
    };
    t.run.run();
    ASSERT_TRUE(arrival && next);
    EXPECT_EQ(arrival->row, c.arrivalRow);
    EXPECT_EQ(arrival->rightRow, 12);
    EXPECT_EQ(arrival->stepCol < 0, c.returned);
    if (c.returned) {
      EXPECT_EQ(next->col, 74);
      EXPECT_EQ(next->rightMisses, 0);
    } else {
      EXPECT_TRUE(next->miss);
      EXPECT_EQ(next->rightMisses, 1);
      EXPECT_TRUE(ballIn78);
    }
  }
}

TEST(TennisRally, TheLeftPaddleReturnsInColumn4OnItsRowsAndOneBeyond) {
  // Served on row r, returned by the right paddle at 12, the ball comes back to column 4 on
  // row r + 4. Keys move the left paddle while the ball comes back; the right paddle, still at
  // 12, plays no part in column 4.
  struct Case {
    int serveRow;
    std::vector<KeyValue> keysBack;  // one a frame
    int leftRow;
    int arrivalRow;
    bool returned;
  };
  const Case cases[] = {
      {8, {}, 12, 12, true},         {9, {}, 12, 13, true},
      {10, {}, 12, 14, false},       {8, {leftDown}, 14, 12, true},
      {9, {leftDown}, 14, 13, true}, {9, {leftDown, leftDown}, 16, 13, false},
      {11, {}, 12, 15, false},       {8, {leftUp}, 10, 12, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "served on row " << c.serveRow << ", keys "
                                      << ::testing::PrintToString(c.keysBack));
    TennisScenario t;
    t.serveFirstOn(c.serveRow);
    std::optional<Frame> arrival, next;
    std::size_t pressed = 0;
    t.onFrame = [&](const Frame& f) {
      if (f.stepCol < 0 && !arrival && f.col != 4 && pressed < c.keysBack.size())
        t.press(c.keysBack[pressed++]);
      if (!arrival && f.col == 4 && f.frame > 1) {
        arrival = f;
      } else if (arrival) {
        next = f;
        TennisScenario::stop();
      }
    };
    t.run.run();
    ASSERT_TRUE(arrival && next);
    EXPECT_EQ(arrival->row, c.arrivalRow);
    EXPECT_EQ(arrival->leftRow, c.leftRow);
    EXPECT_EQ(arrival->rightRow, 12);
    EXPECT_EQ(arrival->stepCol > 0, c.returned);
    if (c.returned) {
      EXPECT_EQ(next->col, 6);
    } else {
      EXPECT_TRUE(next->miss);
      EXPECT_EQ(next->leftMisses, 1);
    }
  }
}

TEST(TennisRally, AMissCountsAtOnceAndTheNextServeStartsBesideThePaddleThatMissed) {
  struct Case {
    bool right;
    int missCol, countCol, nextCol, nextStep;
  };
  const Case cases[] = {{true, 78, 72, 74, -2}, {false, 2, 8, 6, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.right ? "right player" : "left player");
    TennisScenario t;
    std::optional<Frame> miss;
    std::vector<int> ballCols;
    std::string count, leftCount, rightCount;
    int countColour = 0;
    t.onFrame = [&](const Frame& f) {
      if (!miss && f.miss && (c.right ? f.rightMisses : f.leftMisses) == 1) {
        miss = f;
        for (int col = 1; col <= 80; ++col)
          if (t.cell(f.row, col).code == ballGlyph) ballCols.push_back(col);
        count = t.text(24, c.countCol, 3);
        countColour = t.cell(24, c.countCol + 1).foreground;
      } else if (miss) {
        EXPECT_TRUE(f.afterServe);
        EXPECT_EQ(f.col, c.nextCol);
        EXPECT_EQ(f.stepCol, c.nextStep);
        // Nothing but the pause between the miss and the next serve's first frame.
        EXPECT_EQ(f.passes - miss->passes, 50u * 8u);
        leftCount = t.text(24, 3, 8);
        rightCount = t.text(24, 66, 9);
        TennisScenario::stop();
      }
    };
    t.run.run();
    ASSERT_TRUE(miss);
    EXPECT_EQ(ballCols, std::vector<int>{c.missCol});
    EXPECT_EQ(count, " 1 ");
    EXPECT_EQ(countColour, 11);
    // The new serve's court shows the count in the same place.
    const std::string one = " 1 ";
    std::string other = " ";
    other.append(std::to_string(c.right ? miss->leftMisses : miss->rightMisses)).append(" ");
    EXPECT_EQ(leftCount, "Left:" + (c.right ? other : one));
    EXPECT_EQ(rightCount, "Right:" + (c.right ? one : other));
  }
}

TEST(TennisRally, TheFirstToMissFifteenLosesAndTheWinnerIsAnnounced) {
  struct Case {
    bool leftFollows;  // the other player never moves
    int bannerCol;
    const char* banner;
  };
  const Case cases[] = {
      {true, 24, "L E F T   P L A Y E R   W I N S !"},
      {false, 23, "R I G H T   P L A Y E R   W I N S !"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.banner);
    TennisScenario t;
    t.onFrame = [&](const Frame& f) { t.press(follow(f, c.leftFollows)); };
    t.run.run();
    EXPECT_EQ(t.run.scriptEnd, "waiting for a key with none left in the script");
    const GameState& s = t.state();
    EXPECT_EQ(c.leftFollows ? s.rightMisses : s.leftMisses, 15);
    EXPECT_LT(c.leftFollows ? s.leftMisses : s.rightMisses, 15);
    const std::string banner = c.banner;
    EXPECT_EQ(t.text(12, c.bannerCol, static_cast<int>(banner.size())), banner);
    EXPECT_EQ(t.cell(12, c.bannerCol).foreground, 13);
    EXPECT_EQ(t.text(24, 27, 26), "Press any key to continue.");
    EXPECT_EQ(t.cell(24, 27).foreground, 11);
    // Only squash keeps its scores: nothing is kept, nothing shows on row 25.
    EXPECT_TRUE(t.run.program.keptInMemory.table.empty());
    EXPECT_EQ(t.text(25, 1), std::string(80, ' '));
    // The counts stay on the status line beside the prompt.
    EXPECT_EQ(t.text(24, c.leftFollows ? 72 : 8, 4), " 15 ");

    // Over the whole game: the ball moves one row a frame between the strips, in even
    // columns; every tone is a 100 Hz bounce or return, or the 50 Hz of a miss.
    int turns = 0, returns = 0, misses = 0;
    for (std::size_t i = 0; i < t.frames.size(); ++i) {
      const Frame& f = t.frames[i];
      EXPECT_GE(f.row, 2);
      EXPECT_LE(f.row, 21);
      EXPECT_EQ(f.col % 2, 0);
      if (f.miss) ++misses;
      if (!f.miss && ((f.col == 76 && f.stepCol < 0) || (f.col == 4 && f.stepCol > 0))) ++returns;
      if (i == 0) continue;
      // A serve puts the ball on a new row; its row direction carries on.
      if (!f.afterServe) {
        EXPECT_EQ(std::abs(f.row - t.frames[i - 1].row), 1) << f.frame;
      }
      if (f.stepRow != t.frames[i - 1].stepRow) ++turns;
    }
    EXPECT_GT(returns, 15);
    int tones100 = 0, tones50 = 0, others = 0;
    for (const auto& tone : t.run.platform.tones()) {
      if (tone.hz == 100)
        ++tones100;
      else if (tone.hz == 50)
        ++tones50;
      else if (tone.hz != 0)
        ++others;
    }
    EXPECT_EQ(tones50, misses);
    EXPECT_EQ(misses, static_cast<int>(s.leftMisses + s.rightMisses));
    EXPECT_EQ(others, 0);
    EXPECT_EQ(tones100, turns + returns);
  }
}

TEST(TennisRally, EscEitherKeyAbandonsAfterTheDelayWithoutMovingThePaddles) {
  const std::vector<std::vector<KeyValue>> cases = {{rightUp, abandonKey}, {abandonKey, rightUp}};
  for (const auto& keysOfFrame : cases) {
    SCOPED_TRACE(keysOfFrame[0] == abandonKey ? "Esc first" : "Esc second");
    TennisScenario t;
    std::optional<Frame> escFrame;
    t.onFrame = [&](const Frame& f) {
      if (f.frame == 5) {
        escFrame = f;
        t.press(keysOfFrame);
      }
    };
    t.run.run();
    ASSERT_TRUE(escFrame);
    const GameState& s = t.state();
    // The frame read both keys and made its delay, then left the game: the step is set but
    // the paddle was not redrawn, and no further frame ran.
    EXPECT_EQ(t.run.platform.delayPasses() - escFrame->passes,
              static_cast<std::uint64_t>(tennisFrameDelay(s.delayBase, s.level)));
    EXPECT_EQ(s.rightPaddleStep, -2);
    EXPECT_EQ(s.rightPaddleRow, escFrame->rightRow);
    EXPECT_EQ(s.frameCount, 5);
    // The program started over: title and menu, waiting for a key.
    EXPECT_FALSE(t.run.status);
    EXPECT_EQ(t.text(13, 27, 27), "A -- TENNIS for TWO PLAYERS");
  }
}

TEST(TennisRally, F8AbandonsTheGameInARallyDuringTheMessageAndAtTheFinalPrompt) {
  enum class Phase { frame, missPause, flyIn, finalPrompt };
  struct Case {
    Phase phase;
    const char* name;
  };
  const Case cases[] = {{Phase::frame, "frame"},
                        {Phase::missPause, "pause after a miss"},
                        {Phase::flyIn, "winner message"},
                        {Phase::finalPrompt, "final prompt"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TennisScenario t;
    // At the final prompt F8 comes as the program waits for the key.
    if (c.phase == Phase::finalPrompt) t.run.platform.f8WhenIdle();
    std::size_t framesAtF8 = 0;
    bool pressed = false;
    auto pressF8 = [&] {
      if (pressed) return;
      pressed = true;
      framesAtF8 = t.frames.size();
      t.run.platform.keyboard().pressF8();
    };
    t.onFrame = [&](const Frame& f) {
      if (c.phase == Phase::frame && f.frame == 5) pressF8();
      if (c.phase == Phase::missPause && f.miss) pressF8();
    };
    bool promptSeen = false;
    t.onAnyPresent = [&] {
      if (c.phase == Phase::flyIn && !t.state().bannerText.empty()) pressF8();
      if (t.text(24, 27, 26) == "Press any key to continue.") promptSeen = true;
    };
    t.run.run();
    // Back at the title and menu, the program still running.
    EXPECT_FALSE(t.run.status.has_value());
    EXPECT_EQ(t.run.scriptEnd, "waiting for a key with none left in the script");
    EXPECT_EQ(t.run.screen().width(), 80);
    EXPECT_EQ(t.text(13, 27, 27), "A -- TENNIS for TWO PLAYERS");
    EXPECT_EQ(t.text(20, 24, 32), "Select game or press F8 to exit.");
    if (pressed) {
      EXPECT_EQ(t.frames.size(), framesAtF8);  // no frame after it
    }
    EXPECT_EQ(pressed, c.phase != Phase::finalPrompt);
    // The message never stood complete with its prompt, except where F8 waited for it.
    EXPECT_EQ(promptSeen, c.phase == Phase::finalPrompt);
    const GameState& s = t.state();
    EXPECT_EQ(s.leftMisses == 15 || s.rightMisses == 15,
              c.phase == Phase::flyIn || c.phase == Phase::finalPrompt);
  }
}

TEST(TennisRally, FrameDelayIsDelayBaseTimesTwoLessSixty) {
  struct Case {
    int speedCount;
    Level level;
    float delayBase;
    unsigned passes;
  };
  const Case cases[] = {
      {30, Level::oneSpeed, 30, 0},
      {31, Level::oneSpeed, 31, 2},
      {50, Level::oneSpeed, 50, 40},
      {51, Level::novice, 102, 144},
      {51, Level::pro, 56.100002288818359375f, 52},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "speedCount " << c.speedCount << " level " << levelName(c.level));
    TennisScenario t(c.speedCount, c.level);
    t.onFrame = [&](const Frame& f) {
      if (f.frame == 6) TennisScenario::stop();
    };
    t.run.run();
    ASSERT_EQ(t.frames.size(), 6u);
    EXPECT_EQ(t.state().delayBase, c.delayBase);
    for (std::size_t i = 1; i < t.frames.size(); ++i)
      EXPECT_EQ(t.frames[i].passes - t.frames[i - 1].passes, c.passes) << "frame " << i;
  }
}

TEST(TennisRally, KeysTypedDuringAMissPauseAreReadTwoAFrameAfterTheServe) {
  TennisScenario t;
  int serveFrame = 0;
  std::vector<Frame> after;
  t.onFrame = [&](const Frame& f) {
    if (serveFrame == 0 && f.miss) {
      ASSERT_EQ(f.rightMisses, 1);  // the next serve goes left
      t.press(std::vector<KeyValue>{rightUp, leftUp, leftDown});
    } else if (f.afterServe && f.serve == 2) {
      serveFrame = f.frame;
    }
    if (serveFrame != 0) {
      after.push_back(f);
      if (after.size() == 3) TennisScenario::stop();
    }
  };
  t.run.run();
  ASSERT_EQ(after.size(), 3u);
  // The first frame reads the right and the left player's up and moves both paddles up from
  // 11; the second reads the left player's down, and the left paddle, the one the ball is
  // going to, moves down.
  EXPECT_EQ(after[1].leftRow, 9);
  EXPECT_EQ(after[1].rightRow, 9);
  EXPECT_EQ(after[2].leftRow, 11);
  EXPECT_EQ(after[2].rightRow, 9);
}

TEST(TennisRally, AKeyQueuedBeforeTheEndEndsTheFinalWaitOnceThePromptStands) {
  for (const bool duringMessage : {false, true}) {
    SCOPED_TRACE(duringMessage ? "typed during the winner message" : "typed in the last pause");
    TennisScenario t;
    bool typed = false, promptSeen = false;
    t.onFrame = [&](const Frame& f) {
      if (!duringMessage && f.miss && (f.leftMisses == 15 || f.rightMisses == 15)) {
        t.press("z");
        typed = true;
      }
    };
    t.onAnyPresent = [&] {
      if (duringMessage && !typed && !t.state().bannerText.empty()) {
        t.press("z");
        typed = true;
      }
      if (t.text(24, 27, 26) == "Press any key to continue.") promptSeen = true;
    };
    t.run.run();
    EXPECT_TRUE(typed);
    EXPECT_TRUE(promptSeen);
    // The queued key ended the wait: the program started over and waits at the menu.
    EXPECT_EQ(t.text(13, 27, 27), "A -- TENNIS for TWO PLAYERS");
    EXPECT_EQ(t.run.platform.keyboard().queuedKeys(), 0u);
  }
}

}  // namespace
}  // namespace quorble::testing

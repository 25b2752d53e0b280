// Tennis against the computer on a real terminal: with --computer the menu and the intro say
// so, the left paddle moves by itself and the player's P, L and cursor keys move the right one;
// Space, Esc, F8 and Ctrl+Z act as in a game of two players. With --computer=both both paddles
// move by themselves.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "terminal_checks.h"

namespace quorble::e2e {
namespace {

StartOptions withArgs(std::vector<std::string> args) {
  StartOptions options = plainTerminal();
  options.args = std::move(args);
  return options;
}

// A paddle drawn away from the serve's place (rows 11 and 12), above or below it. A frame may
// be seen half drawn, the paddle's lower cell drawn before its upper one: only a cell beyond
// those two rows counts.
bool paddleAbove(const PtyScreen& term, PaddleColumn paddle) {
  for (int row = 2; row < 11; ++row) {
    if (term.cell(row, paddle.col).glyph == paddle.glyph) return true;
  }
  return false;
}
bool paddleBelow(const PtyScreen& term, PaddleColumn paddle) {
  for (int row = 13; row <= 21; ++row) {
    if (term.cell(row, paddle.col).glyph == paddle.glyph) return true;
  }
  return false;
}

// From now on: whether the paddle has been seen away from the serve's place.
const Sighting& watchMovedAway(PtyScreen& term, PaddleColumn paddle) {
  return term.watchFor(
      [&term, paddle] { return paddleAbove(term, paddle) || paddleBelow(term, paddle); });
}

TEST(TennisAgainstTheComputerOnATerminal, TheLeftPaddleMovesByItselfThePlayerHasPLAndTheCursor) {
  PtyScreen term;
  startAtTheMenu(term, withArgs({"--computer"}));
  EXPECT_EQ(term.text(13, 27, 33), std::string(kAgainstComputerLine) + " ") << term.dump();
  ASSERT_TRUE(menuToIntro(term, "a", "1")) << term.dump();
  EXPECT_TRUE(showsPicture(term, quorble::testing::tennisAgainstComputerIntroScreen(), true));
  ASSERT_TRUE(introToCourt(term, " ")) << term.dump();
  ASSERT_TRUE(term.waitFor([&] {
    return paddleTop(term, kLeftPaddle) == 11 && paddleTop(term, kRightPaddle) == 11;
  })) << term.dump();

  // No key typed: the computer moves the left paddle once a ball comes its way, and the right
  // one stands where the serves put it.
  const Sighting& leftMoved = watchMovedAway(term, kLeftPaddle);
  const Sighting& rightMoved = watchMovedAway(term, kRightPaddle);
  term.waitFor([&] { return leftMoved.seen(); }, 30s);
  EXPECT_TRUE(leftMoved.seen()) << term.dump();
  EXPECT_FALSE(rightMoved.seen()) << term.dump();

  // Each key in turn until its move shows: every move goes the other way from the one before,
  // and only the keys move the right paddle. It moves only while the ball comes its way.
  struct Move {
    std::string_view key;
    bool up;
  };
  for (const Move& move : {Move{"p", true}, Move{"l", false}, Move{"\x1b[A", true},
                           Move{"\x1b[B", false}, Move{"P", true}}) {
    SCOPED_TRACE(move.key == "\x1b[A"   ? "cursor up"
                 : move.key == "\x1b[B" ? "cursor down"
                                        : move.key);
    const Sighting& moved = term.watchFor([&] {
      return move.up ? paddleAbove(term, kRightPaddle) : paddleBelow(term, kRightPaddle);
    });
    const auto deadline = Clock::now() + 30s;
    while (!moved.seen() && Clock::now() < deadline) {
      ASSERT_TRUE(term.sendKeys(move.key));
      term.pumpFor(300ms);
    }
    EXPECT_TRUE(moved.seen()) << term.dump();
  }

  ASSERT_TRUE(term.sendKeys("\x1b"));
  toMenu(term);
  EXPECT_EQ(term.text(13, 27, 32), kAgainstComputerLine);
  quitAtTheMenu(term);
}

TEST(TennisAgainstTheComputerOnATerminal, SpaceHoldsItEscAndF8LeaveItAsInAGameOfTwo) {
  PtyScreen term;
  startAtTheMenu(term, withArgs({"--computer"}));
  menuToTennisCourt(term);
  ballInPlay(term, kTennisBall);
  // Long enough for the computer to be moving its paddle.
  term.pumpFor(3s);

  const CourtPlace heldAt = pauseWithSpace(term, kTennisBall);
  ASSERT_TRUE(term.sendKeys("x"));
  goesOn(term, heldAt, kTennisBall);

  ASSERT_TRUE(term.sendKeys("\x1b"));
  toMenu(term);
  EXPECT_FALSE(tennisCourtShown(term));

  menuToTennisCourt(term);
  ballInPlay(term, kTennisBall);
  leaveAndQuit(term);
}

// Under a job shell, so that the stop is real: the terminal is handed back, and fg brings the
// rally back paused.
TEST(TennisAgainstTheComputerOnATerminal, CtrlZHandsTheTerminalBackAndFgComesBackPaused) {
  PtyScreen term;
  term.start(E2E_JOB_SHELL, withArgs({QUORBLE_BINARY, "--computer"}));
  toMenu(term);
  menuToTennisCourt(term);
  ballInPlay(term, kTennisBall);
  const pid_t game = childOf(term.pid());
  ASSERT_GT(game, 0);

  ASSERT_TRUE(term.sendKeys("\x1a"));
  waitUntilStopped(term, game);
  term.pumpFor(50ms);
  EXPECT_TRUE(handedBack(term));
  term.pumpFor(1s);

  ASSERT_EQ(::kill(term.pid(), SIGUSR1), 0);  // fg
  EXPECT_TRUE(term.waitFor([&] { return tennisCourtShown(term) && paused(term); }, 5s))
      << term.dump();
  const std::vector<std::string> court = courtRows(term);
  term.pumpFor(500ms);
  EXPECT_EQ(courtRows(term), court) << "not paused";
  ASSERT_TRUE(term.sendKeys("x"));
  EXPECT_TRUE(term.waitFor([&] { return rowBlank(term, 25); })) << term.dump();
  EXPECT_TRUE(term.waitFor([&] { return courtRows(term) != court; }, 2s)) << term.dump();
  leaveAndQuit(term);
}

TEST(TennisAgainstTheComputerOnATerminal, WithTheComputerOnBothSidesBothPaddlesMoveByThemselves) {
  PtyScreen term;
  startAtTheMenu(term, withArgs({"--computer=both"}));
  EXPECT_EQ(term.text(13, 27, 30), std::string(kTwoComputersLine) + " ") << term.dump();
  ASSERT_TRUE(menuToIntro(term, "a", "3")) << term.dump();
  EXPECT_TRUE(showsPicture(term, quorble::testing::tennisTwoComputersIntroScreen(), true));
  ASSERT_TRUE(introToCourt(term, " ")) << term.dump();
  const Sighting& leftMoved = watchMovedAway(term, kLeftPaddle);
  const Sighting& rightMoved = watchMovedAway(term, kRightPaddle);
  term.waitFor([&] { return leftMoved.seen() && rightMoved.seen(); }, 30s);
  EXPECT_TRUE(leftMoved.seen()) << term.dump();
  EXPECT_TRUE(rightMoved.seen()) << term.dump();
  leaveAndQuit(term);
}

}  // namespace
}  // namespace quorble::e2e

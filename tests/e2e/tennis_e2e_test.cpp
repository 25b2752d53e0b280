// Tennis on a real terminal: the intro screen in 40 columns, the court with the net, both
// paddles moving in a rally, two players holding their keys, and Esc back to the title.
#include <gtest/gtest.h>

#include <string>

#include "terminal_checks.h"

namespace quorble::e2e {
namespace {

TEST(TennisOnATerminal, IntroScreenStandsIn40Columns) {
  PtyScreen term;
  startAtTheMenu(term);
  ASSERT_TRUE(menuToIntroOf(term, tennisGame, Level::novice)) << term.dump();
  EXPECT_TRUE(showsPicture(term, quorble::testing::tennisIntroScreen(), true));
  EXPECT_FALSE(term.cursorVisible());
}

TEST(TennisOnATerminal, CourtWithTheNetAndBothCounts) {
  PtyScreen term;
  startAtTheMenu(term);
  menuToTennisCourt(term);
  EXPECT_EQ(term.text(1, 1, 79), courtStrip()) << term.dump();
  EXPECT_EQ(term.text(22, 1, 79), courtStrip());
  EXPECT_EQ(term.cell(1, 80).glyph, " ");
  for (int row = 2; row <= 21; ++row) {
    EXPECT_EQ(term.cell(row, 39).glyph, "│") << row;
    EXPECT_EQ(term.cell(row, 39).fg, 3) << row;
  }
  EXPECT_EQ(term.cell(1, 1).fg, 3);
  EXPECT_EQ(term.text(24, 3, 5), "Left:");
  EXPECT_EQ(term.text(24, 66, 6), "Right:");
  EXPECT_EQ(term.cell(24, 3).fg, 3);
  EXPECT_EQ(term.text(24, 31, 17), "Press F8 to quit.");
  EXPECT_FALSE(term.cursorVisible());
  // The ball is in play: a yellow square somewhere on the court.
  EXPECT_TRUE(term.waitFor([&] { return ballOnCourt(term, kTennisBall).has_value(); }))
      << term.dump();
}

TEST(TennisOnATerminal, BothPlayersMoveTheirPaddlesAndEscEndsTheGame) {
  PtyScreen term;
  startAtTheMenu(term);
  menuToTennisCourt(term);
  // The first frame draws both paddles on rows 11 and 12 (unless a key came first).
  ASSERT_TRUE(term.waitFor([&] {
    return paddleTop(term, kLeftPaddle) == 11 && paddleTop(term, kRightPaddle) == 11;
  })) << term.dump();
  EXPECT_EQ(term.cell(11, 3).fg, 14);
  EXPECT_EQ(term.cell(12, 77).fg, 14);

  // A paddle moves only while the ball comes its way, so each player keeps pressing "up"
  // until the paddle has left its serve place; a new serve may put it back meanwhile.
  const Sighting& leftUp = term.watchFor([&] {
    const int top = paddleTop(term, kLeftPaddle);
    return top != 0 && top < 11;
  });
  const Sighting& rightUp = term.watchFor([&] {
    const int top = paddleTop(term, kRightPaddle);
    return top != 0 && top < 11;
  });
  const auto deadline = Clock::now() + 20s;
  while ((!leftUp.seen() || !rightUp.seen()) && Clock::now() < deadline) {
    ASSERT_TRUE(term.sendKeys((leftUp.seen() ? "" : bytesOf(leftPlayerUp)) +
                              (rightUp.seen() ? "" : bytesOf(rightPlayerUp))));
    term.pumpFor(300ms);
  }
  EXPECT_TRUE(leftUp.seen()) << term.dump();
  EXPECT_TRUE(rightUp.seen()) << term.dump();

  ASSERT_TRUE(term.sendKeys(bytesOf(abandonKey)));
  toMenu(term);
  EXPECT_FALSE(tennisCourtShown(term));
  ASSERT_TRUE(term.sendKeys(bytesOf(quitKey)));
  EXPECT_EQ(term.waitExit(), ExitStatus::exited(0)) << term.dump();
}

// Where the terminal reports key releases, each held key repeats on its own: the left player
// holds Q (up) and the right player L (down), and the terminal, like a window system, repeats
// only L, the key pressed last. A paddle moves only while the ball comes its way (and both in
// the first frame after a serve), so the keys are held until each paddle has gone as far as
// it can; a serve may put them back meanwhile. Released, neither moves again.
TEST(TennisOnATerminal, TwoPlayersHoldingTheirKeysBothPaddlesKeepMoving) {
  StartOptions options = plainTerminal();
  options.keyboardProtocol = 3;  // disambiguation and event types, as kitty or foot
  PtyScreen term;
  startAtTheMenu(term, options);
  ASSERT_TRUE(term.waitFor([&] { return term.keyboardFlags() == 3; })) << term.keyboardFlags();
  // Each key goes down and comes up, as such a terminal reports it: a key held stays held.
  ASSERT_TRUE(menuToIntro(term, term.tapBytes(keyOf(tennisGame.menuKey)),
                          term.tapBytes(keyOf(KeyValue(levelKey(Level::pro))))))
      << term.dump();
  ASSERT_TRUE(introToCourt(term, term.tapBytes(keyOf(keys::space)))) << term.dump();
  ASSERT_TRUE(term.waitFor([&] {
    return paddleTop(term, kLeftPaddle) == 11 && paddleTop(term, kRightPaddle) == 11;
  })) << term.dump();

  // As far as each can go: the left paddle's row (its lower one) at 4 or 3, where one more
  // move up would leave the court; the right paddle's at 20 or 21. One press of Q moves the
  // left paddle once, from its serve place to row 9 at most.
  const Sighting& leftAtTop = term.watchFor([&] {
    const int top = paddleTop(term, kLeftPaddle);
    return top != 0 && top <= 3;
  });
  const Sighting& rightAtBottom =
      term.watchFor([&] { return paddleTop(term, kRightPaddle) >= 19; });
  ASSERT_TRUE(term.typeKey(keyOf(leftPlayerUp), KeyAction::press));
  term.pumpFor(150ms);
  ASSERT_TRUE(term.typeKey(keyOf(rightPlayerDown), KeyAction::press));
  term.pumpFor(300ms);
  const auto deadline = Clock::now() + 15s;
  while ((!leftAtTop.seen() || !rightAtBottom.seen()) && Clock::now() < deadline) {
    // The window system's repeat, 25 a second.
    ASSERT_TRUE(term.typeKey(keyOf(rightPlayerDown), KeyAction::repeat));
    term.pumpFor(40ms);
  }
  EXPECT_TRUE(leftAtTop.seen()) << term.dump();
  EXPECT_TRUE(rightAtBottom.seen()) << term.dump();

  // Both come up. After the next serve both paddles stand at their serve place for good.
  ASSERT_TRUE(term.typeKey(keyOf(leftPlayerUp), KeyAction::release));
  ASSERT_TRUE(term.typeKey(keyOf(rightPlayerDown), KeyAction::release));
  term.pumpFor(300ms);
  ASSERT_TRUE(term.waitFor(
      [&] { return paddleTop(term, kLeftPaddle) == 11 && paddleTop(term, kRightPaddle) == 11; },
      20s))
      << "no serve\n"
      << term.dump();
  // Seen in every state drawn, also half way through a frame: a paddle glyph anywhere but on
  // rows 11 and 12.
  const Sighting& moved = term.watchFor([&] {
    for (int row = 2; row <= 21; ++row) {
      if (row == 11 || row == 12) continue;
      if (term.cell(row, 3).glyph == "▐" || term.cell(row, 77).glyph == "▌") return true;
    }
    return false;
  });
  term.pumpFor(3s);
  EXPECT_FALSE(moved.seen()) << term.dump();

  ASSERT_TRUE(term.tapKey(keyOf(abandonKey)));
  toMenu(term);
  ASSERT_TRUE(term.sendKeys(bytesOf(quitKey)));
  EXPECT_EQ(term.waitExit(), ExitStatus::exited(0)) << term.dump();
  EXPECT_EQ(term.keyboardFlags(), 0);  // popped on the way out
}

}  // namespace
}  // namespace quorble::e2e

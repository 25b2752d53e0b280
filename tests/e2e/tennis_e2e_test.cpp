// Tennis on a real terminal: the intro screen in 40 columns, the court with the net, both
// paddles moving in a rally, and Esc back to the title.
#include <gtest/gtest.h>

#include <string>

#include "game_screens.h"
#include "pty_screen.h"

namespace quorble::e2e {
namespace {

using namespace std::chrono_literals;

bool courtShown(const PtyScreen& term) {
  return term.text(24, 66, 6) == "Right:" && term.cell(21, 39).glyph == "│";
}

// The upper row of a paddle, or 0 when the column shows none.
int paddleTop(const PtyScreen& term, int col, const std::string& glyph) {
  for (int row = 2; row <= 21; ++row)
    if (term.cell(row, col).glyph == glyph) return row;
  return 0;
}

void startTennis(PtyScreen& term) {
  openIntro(term, "a", "1");
  ASSERT_TRUE(term.sendKeys(" "));
  ASSERT_TRUE(term.waitFor([&] { return courtShown(term); })) << term.dump();
}

TEST(TennisOnATerminal, IntroScreenStandsIn40Columns) {
  PtyScreen term;
  openIntro(term, "a", "1");
  EXPECT_EQ(term.text40(8, 16, 10), "┌────────╖");
  EXPECT_EQ(term.text40(9, 16, 10), "│  ZIBO  ║");
  EXPECT_EQ(term.text40(10, 16, 10), "╘════════╝");
  EXPECT_EQ(term.cell40(8, 16).fg, 3);
  EXPECT_EQ(term.cell40(10, 25).fg, 3);
  EXPECT_EQ(term.cell40(9, 19).fg, 11);
  EXPECT_EQ(term.cell40(9, 19).bg, 0);

  EXPECT_EQ(term.text40(13, 1, 40), "  Left    Q-up         Right   P-up     ");
  EXPECT_EQ(term.text40(14, 1, 40), "  Player  A-down       Player  L-down   ");
  for (int c : {3, 24}) EXPECT_EQ(term.cell40(13, c).fg, 2) << c;
  for (int c : {3, 24}) EXPECT_EQ(term.cell40(14, c).fg, 2) << c;
  for (int c : {11, 32}) {
    EXPECT_EQ(term.cell40(13, c).fg, 11) << c;
    EXPECT_EQ(term.cell40(14, c).fg, 11) << c;
    EXPECT_EQ(term.cell40(13, c + 1).fg, 2) << c;
    EXPECT_EQ(term.cell40(14, c + 1).fg, 2) << c;
  }
  EXPECT_EQ(term.cell40(18, 4).fg, 14);
  EXPECT_FALSE(term.cursorVisible());
}

TEST(TennisOnATerminal, CourtWithTheNetAndBothCounts) {
  PtyScreen term;
  startTennis(term);
  const std::string strip = courtStrip();
  EXPECT_EQ(term.text(1, 1, 79), strip) << term.dump();
  EXPECT_EQ(term.text(22, 1, 79), strip);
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
  EXPECT_TRUE(term.waitFor([&] { return ballOnCourt(term, 14).has_value(); })) << term.dump();
}

TEST(TennisOnATerminal, BothPlayersMoveTheirPaddlesAndEscEndsTheGame) {
  PtyScreen term;
  startTennis(term);
  // The first frame draws both paddles on rows 11 and 12 (unless a key came first).
  ASSERT_TRUE(term.waitFor([&] {
    return paddleTop(term, 3, "▐") == 11 && paddleTop(term, 77, "▌") == 11;
  })) << term.dump();
  EXPECT_EQ(term.cell(11, 3).fg, 14);
  EXPECT_EQ(term.cell(12, 77).fg, 14);

  // A paddle moves only while the ball comes its way, so each player keeps pressing "up"
  // until the paddle has left its serve place; a new serve may put it back meanwhile.
  const Sighting& leftUp = term.watchFor([&] {
    const int top = paddleTop(term, 3, "▐");
    return top != 0 && top < 11;
  });
  const Sighting& rightUp = term.watchFor([&] {
    const int top = paddleTop(term, 77, "▌");
    return top != 0 && top < 11;
  });
  const auto deadline = Clock::now() + 20s;
  while ((!leftUp.seen() || !rightUp.seen()) && Clock::now() < deadline) {
    ASSERT_TRUE(term.sendKeys(std::string(leftUp.seen() ? "" : "q") + (rightUp.seen() ? "" : "p")));
    term.pumpFor(300ms);
  }
  EXPECT_TRUE(leftUp.seen()) << term.dump();
  EXPECT_TRUE(rightUp.seen()) << term.dump();

  ASSERT_TRUE(term.sendKeys("\x1b"));
  ASSERT_TRUE(term.waitFor([&] { return menuShown(term); }, kTitleWithin)) << term.dump();
  EXPECT_FALSE(courtShown(term));
  ASSERT_TRUE(term.sendKeys("c"));
  EXPECT_EQ(term.waitExit(), ExitStatus::exited(0)) << term.dump();
}

}  // namespace
}  // namespace quorble::e2e

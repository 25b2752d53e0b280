// Squash on a real terminal: the level and intro screens in 40 columns, the court, a paddle
// key, and Esc back to the title.
#include <gtest/gtest.h>

#include <string>

#include "terminal_checks.h"

namespace quorble::e2e {
namespace {

TEST(SquashOnATerminal, LevelAndIntroScreensStandIn40Columns) {
  PtyScreen term;
  startAtTheMenu(term);
  ASSERT_TRUE(term.sendKeys(bytesOf(squashGame.menuKey)));

  ASSERT_TRUE(term.waitFor([&] { return levelScreenShown(term); })) << term.dump();
  EXPECT_EQ(term.text40(12, 13, 9), "1. Novice");
  EXPECT_EQ(term.text40(13, 13, 11), "2. Advanced");
  EXPECT_EQ(term.cell40(10, 13).fg, 14);
  EXPECT_EQ(term.cell40(10, 13).bg, 0);
  EXPECT_FALSE(term.cursorVisible());

  ASSERT_TRUE(term.sendKeys(levelKey(Level::advanced)));
  ASSERT_TRUE(term.waitFor([&] { return introShown(term); })) << term.dump();
  // The level screen is gone: nothing but the intro screen.
  EXPECT_TRUE(showsPicture(term, quorble::testing::squashIntroScreen(), true));
  EXPECT_FALSE(term.cursorVisible());
}

TEST(SquashOnATerminal, CourtAndStatusLine) {
  PtyScreen term;
  startAtTheMenu(term);
  menuToSquashCourt(term);
  EXPECT_EQ(term.text(1, 1, 79), courtStrip()) << term.dump();
  EXPECT_EQ(term.text(22, 1, 79), courtStrip());
  EXPECT_EQ(term.cell(1, 80).glyph, " ");
  for (int row = 2; row <= 21; ++row) EXPECT_EQ(term.cell(row, 1).glyph, "▌") << row;
  EXPECT_EQ(term.cell(1, 1).fg, 6);
  EXPECT_EQ(term.cell(10, 1).fg, 6);
  EXPECT_EQ(term.text(24, 2, 6), "score:");
  EXPECT_EQ(term.cell(24, 2).fg, 2);
  EXPECT_EQ(term.text(24, 30, 16), "Press F8 to quit");
  EXPECT_EQ(term.cell(24, 30).fg, 2);
  EXPECT_EQ(term.cell(24, 76).fg, 11);
  EXPECT_EQ(term.cell(24, 76).glyph, "0");
  EXPECT_FALSE(term.cursorVisible());
  // The ball is in play: a white square somewhere on the court.
  EXPECT_TRUE(term.waitFor([&] { return ballOnCourt(term, kSquashBall).has_value(); }))
      << term.dump();
}

TEST(SquashOnATerminal, UpAndDownKeysMoveThePaddleTwoRows) {
  PtyScreen term;
  startAtTheMenu(term);
  menuToSquashCourt(term);
  // The first frame draws the paddle on rows 11 and 12, unless a key got there first.
  ASSERT_TRUE(term.waitFor([&] { return paddleOn(term, 11); })) << term.dump();
  ASSERT_TRUE(term.sendKeys(bytesOf(squashUpKey)));
  EXPECT_TRUE(term.waitFor([&] { return paddleOn(term, 9); }, 2000ms)) << term.dump();
  EXPECT_EQ(term.cell(9, 77).fg, 15);
  ASSERT_TRUE(term.sendKeys(bytesOf(keys::cursorDown)));
  EXPECT_TRUE(term.waitFor([&] { return paddleOn(term, 11); }, 2000ms)) << term.dump();
}

TEST(SquashOnATerminal, EscBringsTheTitleBack) {
  PtyScreen term;
  startAtTheMenu(term);
  menuToSquashCourt(term);
  ASSERT_TRUE(term.sendKeys(bytesOf(abandonKey)));
  toMenu(term);
  EXPECT_FALSE(squashCourtShown(term));
  // Still running: the menu takes its keys again.
  ASSERT_TRUE(term.sendKeys(bytesOf(quitKey)));
  EXPECT_EQ(term.waitExit(), ExitStatus::exited(0)) << term.dump();
}

}  // namespace
}  // namespace quorble::e2e

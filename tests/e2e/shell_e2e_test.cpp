// The program shell on a real terminal: title screen, menu timing, quitting, a terminal that is
// too small, and a standard input that is no terminal.
#include <gtest/gtest.h>

#include <cstdlib>

#include "terminal_checks.h"

namespace quorble::e2e {
namespace {

// The title screen, whichever way the terminal is told colours.
class TitleScreenColours : public ::testing::TestWithParam<std::optional<std::string>> {};

// The wait only shows that the title is up, and the full comparison then runs once. It runs the
// same for both parameters, so the picture may not depend on COLORTERM.
TEST_P(TitleScreenColours, BannerAndMenuAsShown) {
  StartOptions options = plainTerminal();
  // The parameter is optional: std::nullopt is the case that gives COLORTERM no value.
  options.env["COLORTERM"] = GetParam();
  PtyScreen term;
  term.start(QUORBLE_BINARY, options);
  ASSERT_TRUE(term.waitFor([&] { return titleShown(term); })) << term.dump();
  EXPECT_TRUE(fullTitleScreen(term));
}

INSTANTIATE_TEST_SUITE_P(Terminals, TitleScreenColours,
                         ::testing::Values(std::nullopt, "truecolor"), [](const auto& info) {
                           // Googletest builds the test's name from this, so it has to be unique
                           // and made of plain letters and digits.
                           return info.param ? std::string("TrueColour") : std::string("Ansi16");
                         });

TEST(TitleScreen, MenuLinesFollowTheBannerAfterTheSpeedMeasurement) {
  PtyScreen term;
  term.start(QUORBLE_BINARY, plainTerminal());
  // All three watches are set before the first wait, because the moments they look for pass while
  // that wait runs. Set later, they could miss the banner standing alone.
  const Sighting& banner = term.watchFor([&] { return bannerShown(term); });
  const Sighting& bannerAlone =
      term.watchFor([&] { return bannerShown(term) && !menuShown(term); });
  const Sighting& menu = term.watchFor([&] { return menuShown(term); });
  ASSERT_TRUE(term.waitFor([&] { return menu.seen(); })) << term.dump();
  // The wait above proves only the menu, so the banner needs its own check before its time is
  // read.
  ASSERT_TRUE(banner.seen());
  EXPECT_TRUE(bannerAlone.seen()) << "the banner should stand alone during the measurement";
  // The measurement takes 1 to 2 seconds: allow for a loaded machine on both sides.
  auto gap = std::chrono::duration_cast<milliseconds>(menu.at() - banner.at());
  // The cast drops fractions of a millisecond: a gap of 899.9 ms counts as 899 and fails, one of
  // 3000.9 ms counts as 3000 and passes.
  EXPECT_GE(gap, 900ms);
  EXPECT_LE(gap, 3000ms);
  EXPECT_TRUE(fullTitleScreen(term));
}

// Quitting from the menu, by each of its keys.
class QuitFromMenu : public ::testing::TestWithParam<std::string> {};

TEST_P(QuitFromMenu, EndsWithStatusZeroAndTheTerminalRestored) {
  PtyScreen term;
  term.start(QUORBLE_BINARY, plainTerminal());
  ASSERT_TRUE(term.waitFor([&] { return titleShown(term); })) << term.dump();
  ASSERT_TRUE(term.sendKeys(GetParam()));
  EXPECT_EQ(term.waitExit(), ExitStatus::exited(0)) << term.dump();
  EXPECT_TRUE(handedBack(term));
}

INSTANTIATE_TEST_SUITE_P(Keys, QuitFromMenu,
                         ::testing::Values(bytesOf(quitKey), bytesOf(quitKey.withShift()),
                                           std::string(kF8)),
                         [](const auto& info) {
                           // Whatever is neither F8 nor the plain quit key gets the name BigC.
                           // Another key in the list needs a branch of its own, since two tests
                           // may not share a name.
                           if (info.param == kF8) return std::string("F8");
                           return info.param == bytesOf(quitKey) ? std::string("SmallC")
                                                                 : std::string("BigC");
                         });

// F8 acts at once, while an ordinary key waits for the menu, as the next test shows. The menu is
// checked twice: before the key, to prove it was typed in time, and after the exit, to prove the
// lines never came.
TEST(QuitDuringMeasurement, F8QuitsBeforeTheMenuLinesAppear) {
  PtyScreen term;
  term.start(QUORBLE_BINARY, plainTerminal());
  const Sighting& menu = term.watchFor([&] { return menuShown(term); });
  ASSERT_TRUE(term.waitFor([&] { return bannerShown(term); })) << term.dump();
  ASSERT_FALSE(menu.seen()) << "too late to press F8 during the measurement";
  ASSERT_TRUE(term.sendKeys(kF8));
  EXPECT_EQ(term.waitExit(), ExitStatus::exited(0)) << term.dump();
  EXPECT_FALSE(menu.seen());
  EXPECT_TRUE(handedBack(term));
}

TEST(KeysDuringMeasurement, ReachTheMenuOnceItReadsKeys) {
  PtyScreen term;
  term.start(QUORBLE_BINARY, plainTerminal());
  const Sighting& menu = term.watchFor([&] { return menuShown(term); });
  ASSERT_TRUE(term.waitFor([&] { return bannerShown(term); })) << term.dump();
  // Taken before the key is sent, so that a menu drawn in answer to it cannot seem older than the
  // key.
  auto typed = Clock::now();
  ASSERT_FALSE(menu.seen()) << "too late to type during the measurement";
  ASSERT_TRUE(term.sendKeys(bytesOf(quitKey)));
  EXPECT_EQ(term.waitExit(), ExitStatus::exited(0)) << term.dump();
  // The key waited for the menu: the menu lines came, and the program quit right after them.
  ASSERT_TRUE(menu.seen());
  EXPECT_GE(menu.at(), typed);
  EXPECT_LE(std::chrono::duration_cast<milliseconds>(term.closedAt() - menu.at()), 1000ms);
  EXPECT_TRUE(handedBack(term));
}

TEST(SmallTerminal, ShowsANoticeThenTheTitleOnceLargeEnough) {
  StartOptions options = plainTerminal();
  options.rows = 20;
  options.cols = 70;
  PtyScreen term;
  term.start(QUORBLE_BINARY, options);
  int noticeRow = 0;
  ASSERT_TRUE(term.waitFor([&] {
    // Rows count from 1. Any row that names both 80 and 25 is taken as the notice, so its wording
    // may change freely.
    for (int row = 1; row <= term.rows(); ++row) {
      std::string line = term.rowText(row);
      if (line.find("80") != std::string::npos && line.find("25") != std::string::npos) {
        noticeRow = row;
        return true;
      }
    }
    return false;
  })) << term.dump();
  // Centred: about as much room on the left as on the right.
  std::string line = term.rowText(noticeRow);
  const int left = static_cast<int>(line.find_first_not_of(' '));
  // This counts on the row's text ending at its last visible character. A 41-character notice in
  // 70 columns starts after 14 blanks and ends at 55, which leaves 15 on the right: a difference
  // of 1, within the 2 allowed.
  const int right = term.cols() - static_cast<int>(line.size());
  EXPECT_LE(std::abs(left - right), 2) << term.dump();
  // A line filling the whole width would have 0 on both sides and pass the check above.
  EXPECT_GT(left, 0) << term.dump();

  // The same process has to notice the new size and draw the title without a restart.
  term.resize(25, 80);
  ASSERT_TRUE(term.waitFor([&] { return titleShown(term); })) << term.dump();
  // The rest of a redraw may still be on its way.
  EXPECT_TRUE(term.waitFor([&] { return static_cast<bool>(fullTitleScreen(term)); }, 2000ms));
  // Asked once more outside the wait, where the result was cut down to a bool, so that a failure
  // can say what differs.
  EXPECT_TRUE(fullTitleScreen(term));

  quitAtTheMenu(term);
}

TEST(NoTerminal, RefusedWithStatusOne) {
  PipedRun run = runWithoutTerminal(QUORBLE_BINARY);
  EXPECT_EQ(run.status, ExitStatus::exited(1));
  EXPECT_EQ(run.err, "quorble: needs an interactive terminal\n");
  EXPECT_EQ(run.out, "");
}

// Only standard input is changed here, so the refusal shows on the terminal itself. The exit is
// awaited first, and the modes, screen and cursor are then judged as the program left them.
TEST(NoTerminal, StdinNotATerminalLeavesTheTerminalOnOutputAlone) {
  StartOptions options = plainTerminal();
  options.stdinIsTty = false;
  PtyScreen term;
  term.start(QUORBLE_BINARY, options);
  EXPECT_EQ(term.waitExit(), ExitStatus::exited(1)) << term.dump();
  EXPECT_EQ(term.rowText(1), "quorble: needs an interactive terminal") << term.dump();
  EXPECT_EQ(term.modeNow(), term.modeAtStart());
  EXPECT_FALSE(term.altScreen());
  EXPECT_TRUE(term.cursorVisible());
}

}  // namespace
}  // namespace quorble::e2e

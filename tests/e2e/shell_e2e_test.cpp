// The program shell on a real terminal: title screen, menu timing, quitting, a terminal that is
// too small, and a standard input that is no terminal.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <set>
#include <sstream>

#include "pty_screen.h"

namespace quorble::e2e {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kTennisLine = "A -- TENNIS for TWO PLAYERS";
constexpr std::string_view kSquashLine = "B -- SQUASH for ONE PLAYER";
constexpr std::string_view kExitLine = "Select game or press F8 to exit.";
constexpr std::string_view kF8 = "\x1b[19~";

// The block-letter banner: rows 7 to 10 from column 14, of these widths.
constexpr int kBannerRow = 7;
constexpr int kBannerCol = 14;
constexpr std::array<int, 4> kBannerWidths{54, 52, 54, 53};

// The menu lines: row, column, text, colour.
struct MenuLine {
  int row;
  int col;
  std::string_view text;
  int fg;
};
constexpr std::array<MenuLine, 3> kMenuLines{{
    {13, 27, kTennisLine, 14},
    {15, 27, kSquashLine, 14},
    {20, 24, kExitLine, 7},
}};

bool bannerShown(const PtyScreen& term) {
  if (term.rows() < 25 || term.cols() < 80) return false;
  for (int i = 0; i < 4; ++i) {
    if (term.cell(kBannerRow + i, kBannerCol + kBannerWidths[i] - 1).code == U' ') return false;
  }
  return true;
}

bool menuShown(const PtyScreen& term) {
  if (term.rows() < 25 || term.cols() < 80) return false;
  for (const MenuLine& line : kMenuLines) {
    if (!term.text(line.row, line.col).starts_with(line.text)) return false;
  }
  return true;
}

bool titleShown(const PtyScreen& term) {
  return bannerShown(term) && menuShown(term);
}

// The whole title screen, cell by cell: the banner, the menu lines and nothing else.
::testing::AssertionResult isTitleScreen(const PtyScreen& term) {
  auto fail = [&](const std::string& why) {
    return ::testing::AssertionFailure() << why << "\n" << term.dump();
  };
  if (term.rows() != 25 || term.cols() != 80) return fail("not an 80x25 screen");
  const std::set<std::string> blockGlyphs{"▀", "█", "▄"};

  for (int i = 0; i < 4; ++i) {
    const int row = kBannerRow + i;
    const int last = kBannerCol + kBannerWidths[i] - 1;
    std::set<std::string> used;
    for (int col = 1; col <= 80; ++col) {
      ScreenCell cell = term.cell(row, col);
      const std::string where = "banner row " + std::to_string(row) + ", column " +
                                std::to_string(col) + " (" + cell.glyph + ")";
      if (col < kBannerCol || col > last) {
        if (cell.code != U' ') return fail(where + ": outside the banner but not blank");
        continue;
      }
      if (col == last && cell.code == U' ') return fail(where + ": the row ends in a blank");
      if (cell.code == U' ') continue;
      if (!blockGlyphs.contains(cell.glyph)) return fail(where + ": not a block glyph");
      if (cell.fg != 13) return fail(where + ": colour " + std::to_string(cell.fg));
      if (cell.bg != 0) return fail(where + ": background " + std::to_string(cell.bg));
      used.insert(cell.glyph);
    }
    const std::set<std::string> expected = i < 3 ? blockGlyphs : std::set<std::string>{"▀"};
    if (used != expected) return fail("banner row " + std::to_string(row) + ": wrong glyph mix");
  }

  for (const MenuLine& line : kMenuLines) {
    const std::string expected = std::string(line.col - 1, ' ') + std::string(line.text);
    if (term.rowText(line.row) != expected) {
      return fail("row " + std::to_string(line.row) + " is not \"" + std::string(line.text) + "\"");
    }
    for (int i = 0; i < static_cast<int>(line.text.size()); ++i) {
      ScreenCell cell = term.cell(line.row, line.col + i);
      if (cell.code == U' ') continue;
      if (cell.fg != line.fg || cell.bg != 0) {
        return fail("row " + std::to_string(line.row) + ", column " + std::to_string(line.col + i) +
                    ": colour " + std::to_string(cell.fg) + " on " + std::to_string(cell.bg));
      }
    }
  }

  for (int row = 1; row <= 25; ++row) {
    const bool drawn =
        (row >= kBannerRow && row < kBannerRow + 4) || row == 13 || row == 15 || row == 20;
    if (!drawn && !term.rowText(row).empty()) {
      return fail("row " + std::to_string(row) + " should be empty");
    }
  }
  // The screen is black where nothing is drawn, whatever the terminal's own background.
  for (auto [row, col] : {std::pair{1, 1}, std::pair{12, 40}, std::pair{25, 80}}) {
    if (term.cell(row, col).bg != 0) {
      return fail("blank cell " + std::to_string(row) + "," + std::to_string(col) +
                  " has background " + std::to_string(term.cell(row, col).bg));
    }
  }
  if (term.cursorVisible()) return fail("the cursor is shown");
  if (!term.altScreen()) return fail("not on the alternate screen");
  return ::testing::AssertionSuccess();
}

// The terminal is handed back as it was found: same mode, main screen, cursor shown, and
// nothing of the game left on it.
::testing::AssertionResult terminalHandedBack(const PtyScreen& term) {
  auto fail = [&](const std::string& why) {
    return ::testing::AssertionFailure() << why << "\n" << term.dump();
  };
  if (!(term.modeNow() == term.modeAtStart())) {
    std::ostringstream out;
    out << "mode not restored: " << term.modeNow() << " instead of " << term.modeAtStart();
    return fail(out.str());
  }
  if (term.altScreen()) return fail("still on the alternate screen");
  if (!term.cursorVisible()) return fail("cursor still hidden");
  for (int row = 1; row <= term.rows(); ++row) {
    if (!term.rowText(row).empty()) return fail("stray text on the main screen");
  }
  return ::testing::AssertionSuccess();
}

StartOptions plainTerminal() {
  StartOptions options;
  options.env["COLORTERM"] = std::nullopt;
  return options;
}

// The title screen, whichever way the terminal is told colours.
class TitleScreenColours : public ::testing::TestWithParam<std::optional<std::string>> {};

TEST_P(TitleScreenColours, BannerAndMenuAsShown) {
  StartOptions options = plainTerminal();
  options.env["COLORTERM"] = GetParam();
  PtyScreen term;
  term.start(QUORBLE_BINARY, options);
  ASSERT_TRUE(term.waitFor([&] { return titleShown(term); })) << term.dump();
  EXPECT_TRUE(isTitleScreen(term));
}

INSTANTIATE_TEST_SUITE_P(Terminals, TitleScreenColours,
                         ::testing::Values(std::nullopt, "truecolor"), [](const auto& info) {
                           return info.param ? std::string("TrueColour") : std::string("Ansi16");
                         });

TEST(TitleScreen, MenuLinesFollowTheBannerAfterTheSpeedMeasurement) {
  PtyScreen term;
  term.start(QUORBLE_BINARY, plainTerminal());
  const Sighting& banner = term.watchFor([&] { return bannerShown(term); });
  const Sighting& bannerAlone =
      term.watchFor([&] { return bannerShown(term) && !menuShown(term); });
  const Sighting& menu = term.watchFor([&] { return menuShown(term); });
  ASSERT_TRUE(term.waitFor([&] { return menu.seen(); })) << term.dump();
  ASSERT_TRUE(banner.seen());
  EXPECT_TRUE(bannerAlone.seen()) << "the banner should stand alone during the measurement";
  // The measurement takes 1 to 2 seconds: allow for a loaded machine on both sides.
  auto gap = std::chrono::duration_cast<milliseconds>(menu.at() - banner.at());
  EXPECT_GE(gap, 900ms);
  EXPECT_LE(gap, 3000ms);
  EXPECT_TRUE(isTitleScreen(term));
}

// Quitting from the menu, by each of its keys.
class QuitFromMenu : public ::testing::TestWithParam<std::string_view> {};

TEST_P(QuitFromMenu, EndsWithStatusZeroAndTheTerminalRestored) {
  PtyScreen term;
  term.start(QUORBLE_BINARY, plainTerminal());
  ASSERT_TRUE(term.waitFor([&] { return titleShown(term); })) << term.dump();
  ASSERT_TRUE(term.sendKeys(GetParam()));
  EXPECT_EQ(term.waitExit(), ExitStatus::exited(0)) << term.dump();
  EXPECT_TRUE(terminalHandedBack(term));
}

INSTANTIATE_TEST_SUITE_P(Keys, QuitFromMenu, ::testing::Values("c", "C", kF8),
                         [](const auto& info) {
                           if (info.param == kF8) return std::string("F8");
                           return info.param == "c" ? std::string("SmallC") : std::string("BigC");
                         });

TEST(QuitDuringMeasurement, F8QuitsBeforeTheMenuLinesAppear) {
  PtyScreen term;
  term.start(QUORBLE_BINARY, plainTerminal());
  const Sighting& menu = term.watchFor([&] { return menuShown(term); });
  ASSERT_TRUE(term.waitFor([&] { return bannerShown(term); })) << term.dump();
  ASSERT_FALSE(menu.seen()) << "too late to press F8 during the measurement";
  ASSERT_TRUE(term.sendKeys(kF8));
  EXPECT_EQ(term.waitExit(), ExitStatus::exited(0)) << term.dump();
  EXPECT_FALSE(menu.seen());
  EXPECT_TRUE(terminalHandedBack(term));
}

TEST(KeysDuringMeasurement, ReachTheMenuOnceItReadsKeys) {
  PtyScreen term;
  term.start(QUORBLE_BINARY, plainTerminal());
  const Sighting& menu = term.watchFor([&] { return menuShown(term); });
  ASSERT_TRUE(term.waitFor([&] { return bannerShown(term); })) << term.dump();
  auto typed = Clock::now();
  ASSERT_FALSE(menu.seen()) << "too late to type during the measurement";
  ASSERT_TRUE(term.sendKeys("c"));
  EXPECT_EQ(term.waitExit(), ExitStatus::exited(0)) << term.dump();
  // The key waited for the menu: the menu lines came, and the program quit right after them.
  ASSERT_TRUE(menu.seen());
  EXPECT_GE(menu.at(), typed);
  EXPECT_LE(std::chrono::duration_cast<milliseconds>(term.closedAt() - menu.at()), 1000ms);
  EXPECT_TRUE(terminalHandedBack(term));
}

TEST(SmallTerminal, ShowsANoticeThenTheTitleOnceLargeEnough) {
  StartOptions options = plainTerminal();
  options.rows = 20;
  options.cols = 70;
  PtyScreen term;
  term.start(QUORBLE_BINARY, options);
  int noticeRow = 0;
  ASSERT_TRUE(term.waitFor([&] {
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
  const int right = term.cols() - static_cast<int>(line.size());
  EXPECT_LE(std::abs(left - right), 2) << term.dump();
  EXPECT_GT(left, 0) << term.dump();

  term.resize(25, 80);
  ASSERT_TRUE(term.waitFor([&] { return titleShown(term); })) << term.dump();
  // The rest of a redraw may still be on its way.
  EXPECT_TRUE(term.waitFor([&] { return static_cast<bool>(isTitleScreen(term)); }, 2000ms));
  EXPECT_TRUE(isTitleScreen(term));

  ASSERT_TRUE(term.sendKeys("c"));
  EXPECT_EQ(term.waitExit(), ExitStatus::exited(0)) << term.dump();
  EXPECT_TRUE(terminalHandedBack(term));
}

TEST(NoTerminal, RefusedWithStatusOne) {
  PipedRun run = runWithoutTerminal(QUORBLE_BINARY);
  EXPECT_EQ(run.status, ExitStatus::exited(1));
  EXPECT_EQ(run.err, "quorble: needs an interactive terminal\n");
  EXPECT_EQ(run.out, "");
}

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

// Terminals that differ from the usual: one that cannot do the game at all, one without an
// alternate screen (the Linux console), one that draws the ambiguous-width glyphs wide.
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "terminal_checks.h"

namespace quorble::e2e {
namespace {

namespace fs = std::filesystem;

// --- A terminal the game cannot draw on ----------------------------------------------------

struct Refused {
  const char* name;
  std::optional<std::string> term;  // nothing: TERM unset
  const char* message;
  friend void PrintTo(const Refused& r, std::ostream* out) { *out << r.name; }
};

// One line on the terminal, the one the game prints to its standard error, and nothing else:
// no mode change, no escape sequence.
void expectRefused(const StartOptions& options, const std::string& message) {
  PtyScreen term;
  term.start(QUORBLE_BINARY, options);
  EXPECT_EQ(term.waitExit(), ExitStatus::exited(1)) << term.dump();
  EXPECT_EQ(term.output(), message + "\r\n");
  EXPECT_EQ(term.modeNow(), term.modeAtStart());
}

class RefusedTerminal : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedTerminal, OneLineStatusOneAndNothingElseWritten) {
  StartOptions options = plainTerminal();
  options.env["TERM"] = GetParam().term;
  expectRefused(options, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Terms, RefusedTerminal,
    ::testing::Values(
        Refused{"Dumb", "dumb",
                "quorble: this terminal (TERM=dumb) cannot move the cursor, which the game needs"},
        Refused{"Unset", std::nullopt,
                "quorble: TERM is not set; the game needs a terminal that can move the cursor"},
        Refused{"Empty", "",
                "quorble: TERM is not set; the game needs a terminal that can move the cursor"}),
    [](const auto& info) { return std::string(info.param.name); });

// A terminal whose description lacks cursor addressing, under a name of its own: the system's
// description of "dumb" copied into a directory named by TERMINFO.
TEST(RefusedTerminalByItsDescription, OneLineStatusOneAndNothingElseWritten) {
  std::optional<fs::path> dumb;
  for (const char* dir : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
    if (fs::is_regular_file(fs::path(dir) / "d/dumb")) {
      dumb = fs::path(dir) / "d/dumb";
      break;
    }
  }
  if (!dumb) GTEST_SKIP() << "no description of the dumb terminal installed";
  char pattern[] = "/tmp/quorble-e2e-terminfo-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path root = pattern;
  fs::create_directories(root / "q");
  fs::copy_file(*dumb, root / "q/quorble-no-cursor");

  StartOptions options = plainTerminal();
  options.env["TERM"] = "quorble-no-cursor";
  options.env["TERMINFO"] = root.string();
  expectRefused(options,
                "quorble: this terminal (TERM=quorble-no-cursor) cannot move the cursor, which the "
                "game needs");
  fs::remove_all(root);
}

// --- A terminal without an alternate screen ------------------------------------------------

struct Leaving {
  const char* name;
  std::string key;  // as typed, or, when empty, the signal
  int signal;
  ExitStatus status;
  friend void PrintTo(const Leaving& l, std::ostream* out) { *out << l.name; }
};

class LeavingWithoutAlternateScreen : public ::testing::TestWithParam<Leaving> {};

// The game was drawn on the shell's screen; quitting leaves it cleared, the cursor at the
// top left, for the shell's prompt.
TEST_P(LeavingWithoutAlternateScreen, LeavesTheScreenClearedWithTheCursorAtTheTopLeft) {
  const Leaving& leaving = GetParam();
  PtyScreen term;
  term.start(QUORBLE_BINARY, linuxConsole());
  ASSERT_TRUE(term.waitFor([&] { return titleShown(term); }, kTitleWithin)) << term.dump();
  EXPECT_FALSE(term.altScreen());
  if (leaving.key.empty()) {
    ASSERT_EQ(::kill(term.pid(), leaving.signal), 0);
  } else {
    ASSERT_TRUE(term.sendKeys(leaving.key));
  }
  EXPECT_EQ(term.waitExit(), leaving.status) << term.dump();
  EXPECT_TRUE(handedBack(term));
  EXPECT_EQ(term.cursorRow(), 1);
  EXPECT_EQ(term.cursorCol(), 1);
  EXPECT_EQ(term.output().find("\x1b[?1049"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, LeavingWithoutAlternateScreen,
    ::testing::Values(Leaving{"CAtTheMenu", bytesOf(quitKey), 0, ExitStatus::exited(0)},
                      Leaving{"F8AtTheMenu", std::string(kF8), 0, ExitStatus::exited(0)},
                      Leaving{"TermSignal", "", SIGTERM, ExitStatus::killedBy(SIGTERM)}),
    [](const auto& info) { return std::string(info.param.name); });

// --- A terminal that draws the ambiguous-width glyphs wide ---------------------------------

// Every glyph on the screen is one the terminal draws one cell wide.
::testing::AssertionResult noAmbiguousGlyph(const PtyScreen& term) {
  for (int row = 1; row <= term.rows(); ++row) {
    for (int col = 1; col <= term.cols(); ++col) {
      if (ambiguousWidth(term.cell(row, col).code)) {
        return ::testing::AssertionFailure()
               << term.cell(row, col).glyph << " at " << row << "," << col << "\n"
               << term.dump();
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(WideAmbiguousGlyphs, TheGameIsDrawnInNarrowSubstitutesInTheSamePlaces) {
  StartOptions options = plainTerminal();
  options.cursorReports = CursorReports::asAWideTerminal;
  PtyScreen term;
  startAtTheMenu(term, options);
  // The banner's blocks and half blocks in ASCII, each letter where it stands.
  EXPECT_EQ(term.text(7, 14, 15), ",#\"\"\"#, ##   ##") << term.dump();
  EXPECT_EQ(term.text(10, 14, 9), " \"\"\"\" \"  ");
  EXPECT_EQ(term.cell(7, 15).fg, 13);
  EXPECT_TRUE(menuShown(term));
  EXPECT_TRUE(noAmbiguousGlyph(term));

  ASSERT_TRUE(menuToIntroOf(term, squashGame, Level::novice)) << term.dump();
  // The caption box, in 40 columns.
  EXPECT_EQ(term.text40(8, 14, 13), "+-----------+") << term.dump();
  EXPECT_EQ(term.text40(9, 14, 13), "|  SQUASH   |");
  EXPECT_EQ(term.text40(10, 14, 13), "+===========+");
  EXPECT_EQ(term.text(8, 28, 23), std::string(23, '-'));  // unbroken across doubled cells
  EXPECT_TRUE(noAmbiguousGlyph(term));

  ASSERT_TRUE(term.sendKeys("s"));
  const auto ball = [&] {
    for (int row = 2; row <= 21; ++row) {
      for (int col = 2; col <= 78; ++col) {
        if (term.cell(row, col).glyph == "O" && term.cell(row, col).fg == 15) return true;
      }
    }
    return false;
  };
  ASSERT_TRUE(term.waitFor([&] { return term.text(24, 62, 13) == "shots missed:" && ball(); }))
      << term.dump();
  EXPECT_EQ(term.text(1, 1, 80), std::string(79, '=') + " ");
  EXPECT_EQ(term.text(22, 1, 80), std::string(79, '=') + " ");
  for (int row = 2; row <= 21; ++row) EXPECT_EQ(term.cell(row, 1).glyph, "▐") << row;
  EXPECT_TRUE(noAmbiguousGlyph(term));
  leaveAndQuit(term);
}

TEST(WideAmbiguousGlyphs, ATerminalThatNeverAnswersGetsTheRealGlyphs) {
  StartOptions options = plainTerminal();
  options.cursorReports = CursorReports::never;
  PtyScreen term;
  startAtTheMenu(term, options);
  EXPECT_TRUE(fullTitleScreen(term));
  quitAtTheMenu(term);
}

}  // namespace
}  // namespace quorble::e2e

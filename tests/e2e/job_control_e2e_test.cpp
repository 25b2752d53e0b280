// The game as a job of a real interactive bash with job control, driven as a person at the
// terminal drives it: Ctrl+Z and fg, bg and then fg, a stop and a continue from outside. The
// terminal belongs to the foreground: in the background the game draws nothing and sets
// nothing, the shell's screen and typing stay the shell's; brought back with fg it takes the
// terminal back whole, paused, and a squash score never counts the time it was away. After it
// the shell has its mode and colours as before.
#include <signal.h>

#include <ostream>
#include <string>
#include <vector>

#include "terminal_checks.h"

namespace quorble::e2e {
namespace {

// Every cell of a row shows the terminal's own colours.
::testing::AssertionResult defaultColours(const PtyScreen& term, int row) {
  for (int col = 1; col <= term.cols(); ++col) {
    const ScreenCell cell = term.cell(row, col);
    if (cell.fg != kDefaultColour || cell.bg != kDefaultColour) {
      return ::testing::AssertionFailure() << "row " << row << " column " << col << " in colour "
                                           << cell.fg << " on " << cell.bg << "\n"
                                           << term.dump();
    }
  }
  return ::testing::AssertionSuccess();
}

// The rows of the main screen as the shell left them.
std::vector<std::string> screenRows(const PtyScreen& term) {
  std::vector<std::string> rows;
  for (int row = 1; row <= term.rows(); ++row) rows.push_back(term.rowText(row));
  return rows;
}

// Nothing of the game on the screen: no court, no pause line, no colour.
::testing::AssertionResult nothingOfTheGame(const PtyScreen& term) {
  for (int row = 1; row <= term.rows(); ++row) {
    const std::string text = term.rowText(row);
    if (text.find("═") != std::string::npos || text.find("Paused") != std::string::npos ||
        text.find("score:") != std::string::npos || !defaultColours(term, row)) {
      return ::testing::AssertionFailure() << "the game drew on row " << row << "\n" << term.dump();
    }
  }
  return ::testing::AssertionSuccess();
}

// The game started from the shell, at its squash court with the ball in play.
class JobControl : public ::testing::Test {
 protected:
  void SetUp() override {
    bash.start(plainTerminal());
    modeBefore = bash.valueOf("stty -g").value_or("none");
    bash.type(std::string(QUORBLE_BINARY) + " --mute");
    toMenu(term);
    menuToSquashCourt(term);
    courtAt = Clock::now();
    ballInPlay(term);
    game = bash.job();
    ASSERT_GT(game, 0);
  }

  // Ctrl+Z: the game stops and the shell has its terminal, its prompt below the job's line.
  void suspend() {
    ASSERT_TRUE(term.sendKeys(bytesOf(kSuspendKey)));
    waitUntilStopped(term, game);
    ASSERT_TRUE(bash.waitForPrompt()) << term.dump();
    EXPECT_TRUE(term.cursorVisible());
    EXPECT_TRUE(nothingOfTheGame(term));
  }

  // fg: the court whole and paused, in raw mode: a key goes on at once, with no Enter.
  void bringBack() {
    bash.type("fg");
    ASSERT_TRUE(term.waitFor([&] { return fullSquashCourt(term) && paused(term); }, 5s))
        << term.dump();
    EXPECT_FALSE(term.modeNow().canonical());
    EXPECT_FALSE(term.modeNow().echoes());
    const CourtPlace heldAt = ballInPlay(term);
    term.pumpFor(300ms);
    EXPECT_TRUE(sameBall(term, heldAt)) << "not paused\n" << term.dump();
    wentOnAt = Clock::now();
    ASSERT_TRUE(term.sendKeys("x", kAppearWithin, false));
    goesOn(term, heldAt);
  }

  // F8 and C: the shell's prompt, its mode as before, its text in its own colours.
  void quitToTheShell() {
    ASSERT_TRUE(term.sendKeys(kF8));
    toMenu(term);
    ASSERT_TRUE(term.sendKeys(bytesOf(quitKey)));
    ASSERT_TRUE(bash.waitForPrompt()) << term.dump();
    EXPECT_EQ(bash.job(), 0) << "the game did not end";
    EXPECT_EQ(bash.valueOf("stty -g"), modeBefore);
    ASSERT_TRUE(bash.valueOf("echo typed after the game").has_value());
    EXPECT_TRUE(defaultColours(term, bash.rowBeginning("@")));
    EXPECT_TRUE(defaultColours(term, term.cursorRow()));
    EXPECT_TRUE(term.cursorVisible());
    EXPECT_EQ(bash.exit(), ExitStatus::exited(0));
  }

  BashSession bash;
  PtyScreen& term = bash.term();
  std::optional<std::string> modeBefore;
  Clock::time_point courtAt{};
  Clock::time_point wentOnAt{};
  pid_t game = 0;
};

TEST_F(JobControl, CtrlZThenFgComesBackPaused) {
  suspend();
  bringBack();
  quitToTheShell();
}

// bash continues a job with bg and sends nothing when fg then brings it to the foreground: the
// game must not run on in the background, over the shell.
TEST_F(JobControl, CtrlZThenBgLeavesTheShellAloneAndFgBringsTheGameBackWhole) {
  suspend();
  bash.type("bg");
  ASSERT_TRUE(bash.waitForPrompt()) << term.dump();
  waitUntilStopped(term, game);  // again, for touching the terminal from the background
  const std::size_t written = term.output().size();
  const std::vector<std::string> shellScreen = screenRows(term);
  term.pumpFor(1500ms);
  EXPECT_EQ(term.output().size(), written) << "written from the background\n" << term.dump();
  EXPECT_EQ(screenRows(term), shellScreen);
  EXPECT_FALSE(term.altScreen());
  EXPECT_TRUE(term.cursorVisible());
  EXPECT_TRUE(nothingOfTheGame(term));

  // The shell's typing is the shell's: echoed as typed, run on Enter, in its own colours.
  EXPECT_EQ(bash.valueOf("echo shell works"), "shell works");
  EXPECT_TRUE(defaultColours(term, bash.rowBeginning("@")));
  EXPECT_TRUE(nothingOfTheGame(term));

  bringBack();
  quitToTheShell();
}

// SIGSTOP cannot be caught: the game learns of it only from the continue. Continued from
// outside while the shell holds the terminal, it stops again without drawing; fg brings it back
// paused, and the squash score leaves out the time it stood stopped.
TEST_F(JobControl, StopAndContinueFromOutsideThenFgLeavesTheStopOutOfTheScore) {
  constexpr auto stoppedFor = 6s;
  const Clock::time_point stoppedAt = Clock::now();
  ASSERT_EQ(::kill(game, SIGSTOP), 0);
  waitUntilStopped(term, game);
  ASSERT_TRUE(term.waitForTextAnywhere("Stopped")) << term.dump();
  term.pumpFor(stoppedFor);

  ASSERT_EQ(::kill(game, SIGCONT), 0);
  term.pumpFor(300ms);
  waitUntilStopped(term, game);
  const std::size_t written = term.output().size();
  term.pumpFor(1500ms);
  EXPECT_EQ(term.output().size(), written) << "written from the background\n" << term.dump();

  bringBack();
  term.pumpFor(1s);
  const double played = secondsBetween(courtAt, stoppedAt) + secondsBetween(wentOnAt, Clock::now());
  // Two seconds to spare for a loaded machine; the time stopped alone would be 60 points.
  EXPECT_LE(squashScore(term), 10 * (played + 2)) << term.dump();
  quitToTheShell();
}

// A stop sent from outside that the game is told of hands the terminal back as Ctrl+Z does:
// the shell's screen, its cursor and its mode while the game stands stopped; fg brings the game
// back whole and paused.
struct OutsideStop {
  const char* name;
  int signal;
};

void PrintTo(const OutsideStop& stop, std::ostream* os) {
  *os << stop.name;
}

class StopFromOutside : public JobControl, public ::testing::WithParamInterface<OutsideStop> {};

TEST_P(StopFromOutside, HandsTheTerminalBackAsCtrlZDoes) {
  ASSERT_EQ(::kill(game, GetParam().signal), 0);
  waitUntilStopped(term, game);
  ASSERT_TRUE(bash.waitForPrompt()) << term.dump();
  EXPECT_FALSE(term.altScreen());
  EXPECT_TRUE(term.cursorVisible());
  EXPECT_TRUE(nothingOfTheGame(term));
  EXPECT_EQ(bash.valueOf("stty -g"), modeBefore);
  bringBack();
  quitToTheShell();
}

INSTANTIATE_TEST_SUITE_P(Signals, StopFromOutside,
                         ::testing::Values(OutsideStop{"Tstp", SIGTSTP},
                                           OutsideStop{"Ttou", SIGTTOU},
                                           OutsideStop{"Ttin", SIGTTIN}),
                         [](const ::testing::TestParamInfo<OutsideStop>& info) {
                           return std::string(info.param.name);
                         });

// Started in the background (quorble &), the game stops at its first change of the terminal's
// mode, as any background job that tries one, and has drawn nothing; fg brings it up whole.
TEST(JobControlInTheBackground, StartedWithAnAmpersandWaitsStoppedForFg) {
  BashSession bash;
  bash.start(plainTerminal());
  PtyScreen& term = bash.term();
  const std::optional<std::string> modeBefore = bash.valueOf("stty -g");
  bash.type(std::string(QUORBLE_BINARY) + " --mute &");
  ASSERT_TRUE(bash.waitForPrompt()) << term.dump();
  const auto until = Clock::now() + 5s;
  while (bash.job() == 0 && Clock::now() < until) term.pumpFor(5ms);
  const pid_t game = bash.job();
  ASSERT_GT(game, 0);
  waitUntilStopped(term, game);
  EXPECT_EQ(bash.valueOf("stty -g"), modeBefore);
  EXPECT_TRUE(nothingOfTheGame(term));

  bash.type("fg");
  toMenu(term);
  EXPECT_TRUE(fullTitleScreen(term));
  ASSERT_TRUE(term.sendKeys(bytesOf(quitKey)));
  ASSERT_TRUE(bash.waitForPrompt()) << term.dump();
  EXPECT_EQ(bash.valueOf("stty -g"), modeBefore);
  EXPECT_EQ(bash.exit(), ExitStatus::exited(0));
}

// Started in the background of a process group no shell watches over (its parent gone), the
// game could never be brought to the foreground, and job control cannot stop it: it is refused
// the terminal's mode, says so and ends, having drawn nothing over the shell.
TEST(JobControlOrphaned, StartedInTheBackgroundWithNoShellToBringItBackDrawsNothing) {
  BashSession bash;
  bash.start(plainTerminal());
  PtyScreen& term = bash.term();
  bash.type("(" + std::string(QUORBLE_BINARY) + " --mute </dev/tty &)");
  ASSERT_TRUE(term.waitForTextAnywhere("quorble: cannot set the terminal's mode")) << term.dump();
  EXPECT_FALSE(term.altScreen());
  EXPECT_TRUE(term.cursorVisible());
  EXPECT_TRUE(nothingOfTheGame(term));
  EXPECT_EQ(bash.valueOf("echo shell works"), "shell works");
  EXPECT_EQ(bash.exit(), ExitStatus::exited(0));
}

}  // namespace
}  // namespace quorble::e2e

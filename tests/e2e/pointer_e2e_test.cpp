// The pointer (the mouse) on a real terminal: its reports asked for while a rally runs and only
// then, in the SGR form; off whenever the game leaves the rally, shows the notice of a terminal
// too small, is suspended or ends in any way, so that the terminal is handed back with no report
// on and none ever reaches the shell; back after fg while the rally still wants them. The test
// terminal keeps the modes the game sets and sends the reports a real one sends for them (in
// the legacy form where it knows no other): a report is never a key.
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <string>
#include <vector>

#include "terminal_checks.h"

namespace quorble::e2e {
namespace {

bool reportsOn(const PtyScreen& term) {
  return term.pointerTracking() == kAnyMoves && term.modeSet(kSgrForm);
}
bool reportsOff(const PtyScreen& term) {
  return term.pointerTracking() == 0 && !term.modeSet(kSgrForm);
}

// Where a mode was last set or reset among the changes, or -1.
long lastChange(const PtyScreen& term, ModeChange change) {
  const std::vector<ModeChange>& changes = term.modeChanges();
  const auto at = std::find(changes.rbegin(), changes.rend(), change);
  return at == changes.rend() ? -1 : static_cast<long>(changes.rend() - at) - 1;
}

// The form is set before the tracking and reset after it: no report ever goes out in the
// legacy form from a terminal that knows the SGR one.
::testing::AssertionResult formAroundTracking(const PtyScreen& term) {
  const long formOn = lastChange(term, {kSgrForm, true});
  const long trackingOn = lastChange(term, {kAnyMoves, true});
  if (formOn < 0 || trackingOn < formOn) {
    return ::testing::AssertionFailure() << "?1006 not set before ?1003";
  }
  const long trackingOff = lastChange(term, {kAnyMoves, false});
  const long formOff = lastChange(term, {kSgrForm, false});
  if (trackingOff > trackingOn && formOff < trackingOff) {
    return ::testing::AssertionFailure() << "?1006 reset before ?1003";
  }
  return ::testing::AssertionSuccess();
}

// The pointer moving over the court, a report every millisecond or two, for as long as the
// terminal has reports on or the time given passes, whichever comes first.
void keepMoving(PtyScreen& term, milliseconds during) {
  const auto until = Clock::now() + during;
  for (int i = 0; Clock::now() < until && term.pointerTracking() != 0 && !term.closed(); ++i) {
    term.sendPointer(PointerAction::move, 2 + i % 20, 10 + (i * 7) % 60);
    term.pumpFor(1ms);
  }
}

void toCourt(PtyScreen& term, bool tennis) {
  if (tennis) {
    menuToTennisCourt(term);
  } else {
    menuToSquashCourt(term);
  }
}

// --- A rally and only a rally --------------------------------------------------------------

struct Leaving {
  const char* name;
  bool tennis;
  std::string key;  // as typed
};
void PrintTo(const Leaving& l, std::ostream* out) {
  *out << l.name;
}

class RallyLeft : public ::testing::TestWithParam<Leaving> {};

TEST_P(RallyLeft, ReportsOnInTheRallyOnlyInTheSgrFormAndOffAtTheTitle) {
  const Leaving& leaving = GetParam();
  PtyScreen term;
  startAtTheMenu(term);
  EXPECT_EQ(lastChange(term, {kAnyMoves, true}), -1) << "asked for before the rally";
  toCourt(term, leaving.tennis);
  ASSERT_TRUE(term.waitFor([&] { return reportsOn(term); })) << term.dump();
  EXPECT_TRUE(formAroundTracking(term));
  keepMoving(term, 300ms);

  ASSERT_TRUE(term.sendKeys(leaving.key));
  toMenu(term);
  EXPECT_TRUE(reportsOff(term));
  EXPECT_TRUE(formAroundTracking(term));
  quitAtTheMenu(term);
}

INSTANTIATE_TEST_SUITE_P(Ways, RallyLeft,
                         ::testing::Values(Leaving{"SquashByF8", false, std::string(kF8)},
                                           Leaving{"SquashByEsc", false, bytesOf(abandonKey)},
                                           Leaving{"TennisByF8", true, std::string(kF8)},
                                           Leaving{"TennisByEsc", true, bytesOf(abandonKey)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PointerReports, NeverAskedForWithNoMouse) {
  StartOptions options = plainTerminal();
  options.args = {"--no-mouse"};
  PtyScreen term;
  startAtTheMenu(term, options);
  menuToSquashCourt(term);
  ballInPlay(term);
  term.pumpFor(500ms);
  for (const int mode : {kX10Clicks, kClicks, kButtonMoves, kAnyMoves, kSgrForm}) {
    EXPECT_EQ(lastChange(term, {mode, true}), -1) << mode;
  }
  leaveAndQuit(term);
}

// --- Reports are never keys ----------------------------------------------------------------

struct Terminal {
  const char* name;
  bool sgr;       // the terminal knows the SGR form
  bool slowLink;  // every byte in a read of its own, 30-80 ms apart (ESCDELAY=200)
};
void PrintTo(const Terminal& t, std::ostream* out) {
  *out << t.name;
}

class ReportsInARally : public ::testing::TestWithParam<Terminal> {};

// Moves and clicks all over the court: the rally goes on, neither paused (a legacy click's
// first byte is a Space) nor abandoned (every report starts with ESC), and a paused rally stays
// paused until a key.
TEST_P(ReportsInARally, AreNeitherKeysNorEsc) {
  const Terminal& kind = GetParam();
  StartOptions options = plainTerminal();
  options.sgrPointer = kind.sgr;
  if (kind.slowLink) {
    options.byteGapLeast = 30ms;
    options.byteGapMost = 80ms;
    options.env["ESCDELAY"] = "200";
  }
  PtyScreen term;
  startAtTheMenu(term, options);
  menuToSquashCourt(term);
  ASSERT_TRUE(term.waitFor([&] { return term.pointerTracking() == kAnyMoves; })) << term.dump();
  const int reports = kind.slowLink ? 3 : 60;
  for (int i = 0; i < reports; ++i) {
    const int row = 1 + (i * 7) % 25;
    const int col = 1 + (i * 13) % 80;  // the legacy form's bytes: u, j, U, J among them
    const PointerAction action = static_cast<PointerAction>(i % 3);
    ASSERT_TRUE(term.sendPointer(action, row, col)) << i;
    if (!kind.sgr) {
      ASSERT_EQ(term.pointerReport(action, row, col)[2], 'M');
    }
  }
  ASSERT_TRUE(term.waitForLinkIdle(20s));
  const CourtPlace ball = ballInPlay(term);
  term.pumpFor(300ms);
  EXPECT_TRUE(fullSquashCourt(term));
  EXPECT_TRUE(rowBlank(term, 25)) << "paused\n" << term.dump();
  EXPECT_TRUE(term.waitFor([&] { return !sameBall(term, ball); }, 2s)) << term.dump();

  // Paused: reports do not go on.
  ASSERT_TRUE(term.sendKeys(bytesOf(pauseKey)));
  ASSERT_TRUE(term.waitFor([&] { return paused(term); })) << term.dump();
  const CourtPlace heldAt = ballInPlay(term);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(term.sendPointer(PointerAction::press, 5 + i, 40));
  ASSERT_TRUE(term.waitForLinkIdle(20s));
  term.pumpFor(400ms);
  EXPECT_TRUE(paused(term)) << term.dump();
  EXPECT_TRUE(sameBall(term, heldAt)) << term.dump();
  ASSERT_TRUE(term.sendKeys("x"));
  goesOn(term, heldAt);
  leaveAndQuit(term);
}

INSTANTIATE_TEST_SUITE_P(Terminals, ReportsInARally,
                         ::testing::Values(Terminal{"SgrForm", true, false},
                                           Terminal{"LegacyForm", false, false},
                                           Terminal{"SgrFormOverASlowLink", true, true},
                                           Terminal{"LegacyFormOverASlowLink", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The notice of a terminal too small ----------------------------------------------------

TEST(PointerReports, OffBehindTheNoticeOfATerminalTooSmallAndOnAgainAfterIt) {
  PtyScreen term;
  startAtTheMenu(term);
  menuToSquashCourt(term);
  ASSERT_TRUE(term.waitFor([&] { return reportsOn(term); })) << term.dump();
  term.resize(20, 70);
  ASSERT_TRUE(term.waitForTextAnywhere("Please enlarge the terminal")) << term.dump();
  EXPECT_TRUE(term.waitFor([&] { return reportsOff(term); })) << term.dump();
  // Long enough for the rally to reach its pause point behind the notice.
  term.pumpFor(1s);
  EXPECT_TRUE(reportsOff(term));
  term.resize(25, 80);
  ASSERT_TRUE(term.waitFor([&] { return fullSquashCourt(term) && paused(term); })) << term.dump();
  EXPECT_TRUE(reportsOn(term));
  ASSERT_TRUE(term.sendKeys("x"));
  leaveAndQuit(term);
}

// --- Every way out with the reports on -----------------------------------------------------

struct WayOut {
  const char* name;
  const char* binary;
  std::string fault;  // the fault probe's, asked for by SIGUSR1
  int signal;         // sent from outside, when no fault
  std::string_view key;
  ExitStatus status;
};
void PrintTo(const WayOut& w, std::ostream* out) {
  *out << w.name;
}

class WayOutOfARally : public ::testing::TestWithParam<WayOut> {
 protected:
  static void SetUpTestSuite() {
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
  }
};

// With the pointer moving all the while, reports and all: the terminal handed back whole, its
// mode as found.
TEST_P(WayOutOfARally, HandsTheTerminalBackWithNoReportsOn) {
  const WayOut& way = GetParam();
  StartOptions options = plainTerminal();
  if (!way.fault.empty()) options.args = {way.fault};
  PtyScreen term;
  term.start(way.binary, options);
  toMenu(term);
  menuToSquashCourt(term);
  ASSERT_TRUE(term.waitFor([&] { return reportsOn(term); })) << term.dump();
  keepMoving(term, 200ms);
  if (!way.key.empty()) {
    ASSERT_TRUE(term.sendKeys(way.key));
  } else {
    ASSERT_EQ(::kill(term.pid(), way.fault.empty() ? way.signal : SIGUSR1), 0);
  }
  keepMoving(term, 5s);
  if (way.key == kF8) {
    toMenu(term);
    EXPECT_TRUE(reportsOff(term));
    quitAtTheMenu(term);
    return;
  }
  std::optional<ExitStatus> status = term.waitExit(1s);
  if (!status && !way.fault.empty()) status = askForTheFault(term);
  EXPECT_EQ(status, way.status) << term.dump();
  EXPECT_TRUE(reportsOff(term));
  EXPECT_TRUE(handedBack(term, false));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, WayOutOfARally,
    ::testing::Values(
        WayOut{"F8ThenC", QUORBLE_BINARY, "", 0, kF8, ExitStatus::exited(0)},
        WayOut{"TermFromOutside", QUORBLE_BINARY, "", SIGTERM, "", ExitStatus::killedBy(SIGTERM)},
        WayOut{"HupFromOutside", QUORBLE_BINARY, "", SIGHUP, "", ExitStatus::killedBy(SIGHUP)},
        WayOut{"Crash", E2E_FAULT_PROBE, "segv", 0, "", ExitStatus::killedBy(SIGSEGV)},
        WayOut{"Failure", E2E_FAULT_PROBE, "failure", 0, "", ExitStatus::exited(1)}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Ctrl+Z and fg in a real shell ---------------------------------------------------------

// The pointer moves on while Ctrl+Z goes and until the terminal has seen the reports off, as a
// player's hand on the mouse would: not a byte of a report reaches the shell's line. fg brings
// the rally back paused with the reports on, since it still wants them; quitting hands the
// shell its mode as before.
TEST(PointerReportsInAShell, CtrlZLeavesTheShellNoReportAndFgTurnsThemOnAgain) {
  BashSession bash;
  bash.start(plainTerminal());
  PtyScreen& term = bash.term();
  const std::optional<std::string> modeBefore = bash.valueOf("stty -g");
  ASSERT_TRUE(modeBefore.has_value());
  bash.type(std::string(QUORBLE_BINARY) + " --mute");
  toMenu(term);
  menuToSquashCourt(term);
  ASSERT_TRUE(term.waitFor([&] { return reportsOn(term); })) << term.dump();
  const pid_t game = bash.job();
  ASSERT_GT(game, 0);

  keepMoving(term, 200ms);
  ASSERT_TRUE(term.sendKeys(bytesOf(kSuspendKey)));
  keepMoving(term, 5s);
  waitUntilStopped(term, game);
  ASSERT_TRUE(bash.waitForPrompt()) << term.dump();
  term.pumpFor(300ms);
  EXPECT_TRUE(bash.atPrompt()) << "something reached the shell's line\n" << term.dump();
  EXPECT_TRUE(reportsOff(term));
  EXPECT_EQ(bash.valueOf("echo shell works"), "shell works") << term.dump();

  bash.type("fg");
  ASSERT_TRUE(term.waitFor([&] { return fullSquashCourt(term) && paused(term); }, 5s))
      << term.dump();
  EXPECT_TRUE(term.waitFor([&] { return reportsOn(term); })) << term.dump();
  ASSERT_TRUE(term.sendKeys("x"));
  ASSERT_TRUE(term.sendKeys(kF8));
  toMenu(term);
  EXPECT_TRUE(reportsOff(term));
  ASSERT_TRUE(term.sendKeys(bytesOf(quitKey)));
  ASSERT_TRUE(bash.waitForPrompt()) << term.dump();
  EXPECT_EQ(bash.valueOf("stty -g"), modeBefore);
  EXPECT_EQ(bash.exit(), ExitStatus::exited(0));
}

}  // namespace
}  // namespace quorble::e2e

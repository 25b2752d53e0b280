// Every way the game can end, on a real terminal: the terminal is handed back as it was found
// (mode, main screen, cursor, auto-wrap, keyboard protocol, colours) and the program ends
// with the status that way out gives. Also a stop and continue, and the terminal going away.
#include <signal.h>
#include <string.h>
#include <sys/resource.h>

#include "terminal_checks.h"

namespace quorble::e2e {
namespace {

// Fatal signals end the program by their default action, core dump included: not here.
class ExitPaths : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
  }
};

// --- Quitting -----------------------------------------------------------------------------

enum class Phase { measurement, menu, levelScreen };

struct Quit {
  const char* name;
  Phase phase;
  std::string key;  // as typed
};
void PrintTo(const Quit& q, std::ostream* out) {
  *out << q.name;
}

class QuitFrom : public ExitPaths, public ::testing::WithParamInterface<Quit> {};

TEST_P(QuitFrom, EndsWithStatusZeroAndTheTerminalWhole) {
  const Quit& quit = GetParam();
  PtyScreen term;
  startWithProtocol(term, QUORBLE_BINARY);
  switch (quit.phase) {
    case Phase::measurement: {
      const Sighting& menu = term.watchFor([&] { return menuShown(term); });
      ASSERT_TRUE(term.waitFor([&] { return bannerShown(term); }, kTitleWithin)) << term.dump();
      ASSERT_FALSE(menu.seen()) << "too late to quit during the measurement";
      break;
    }
    case Phase::menu:
      toMenu(term);
      ASSERT_GE(lastAt(term, "\x1b[>1u"), 0) << "the keyboard protocol was not switched on";
      break;
    case Phase::levelScreen:
      toMenu(term);
      ASSERT_TRUE(term.sendKeys(bytesOf(squashGame.menuKey)));
      ASSERT_TRUE(term.waitFor([&] { return levelScreenShown(term); })) << term.dump();
      break;
  }
  ASSERT_TRUE(term.sendKeys(quit.key));
  EXPECT_EQ(term.waitExit(), ExitStatus::exited(0)) << term.dump();
  EXPECT_TRUE(handedBack(term));
}

INSTANTIATE_TEST_SUITE_P(
    Phases, QuitFrom,
    ::testing::Values(Quit{"F8DuringTheMeasurement", Phase::measurement, std::string(kF8)},
                      Quit{"F8AtTheMenu", Phase::menu, std::string(kF8)},
                      Quit{"CAtTheMenu", Phase::menu, bytesOf(quitKey)},
                      Quit{"F8AtTheLevelScreen", Phase::levelScreen, std::string(kF8)}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Signals from outside -----------------------------------------------------------------

struct Outside {
  int sig;
  bool inRally;
};
void PrintTo(const Outside& o, std::ostream* out) {
  *out << "SIG" << sigabbrev_np(o.sig) << (o.inRally ? " in a rally" : " at the menu");
}

class SignalFromOutside : public ExitPaths, public ::testing::WithParamInterface<Outside> {};

// TERM, HUP and QUIT end the program with their usual status; the faults (sent here from
// outside) end it by their own signal as well, after the precomputed restore.
TEST_P(SignalFromOutside, RestoresThenEndsByTheSignal) {
  const Outside& outside = GetParam();
  PtyScreen term;
  startWithProtocol(term, QUORBLE_BINARY);
  toMenu(term);
  if (outside.inRally) {
    menuToSquashCourt(term);
    term.pumpFor(300ms);  // frames are being written when the signal comes
  }
  ASSERT_EQ(::kill(term.pid(), outside.sig), 0);
  EXPECT_EQ(term.waitExit(), ExitStatus::killedBy(outside.sig)) << term.dump();
  EXPECT_TRUE(handedBack(term));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalFromOutside,
    ::testing::Values(Outside{SIGTERM, false}, Outside{SIGHUP, false}, Outside{SIGQUIT, false},
                      Outside{SIGSEGV, false}, Outside{SIGABRT, false}, Outside{SIGBUS, false},
                      Outside{SIGFPE, false}, Outside{SIGILL, false}, Outside{SIGTERM, true},
                      Outside{SIGHUP, true}, Outside{SIGQUIT, true}, Outside{SIGSEGV, true}),
    [](const auto& info) {
      return std::string(sigabbrev_np(info.param.sig)) + (info.param.inRally ? "InRally" : "");
    });

TEST_F(ExitPaths, InterruptFromOutsideAtTheMenuIsTheBreakKeyWhichTheMenuIgnores) {
  PtyScreen term;
  startAtTheMenu(term);
  ASSERT_EQ(::kill(term.pid(), SIGINT), 0);
  term.pumpFor(500ms);
  EXPECT_TRUE(term.running() && !term.closed());
  EXPECT_TRUE(fullTitleScreen(term));
  quitAtTheMenu(term);
}

// --- The break key during a rally ---------------------------------------------------------

// The ball where the next frame turns it with a tone before it reads keys: on row 2 or 21,
// or at the left wall.
bool ballBeforeATone(const PtyScreen& term) {
  const std::optional<CourtPlace> ball = ballOnCourt(term, kSquashBall);
  return ball && (ball->row == 2 || ball->row == 21 || ball->col <= 2);
}

class BreakInRally : public ExitPaths, public ::testing::WithParamInterface<bool> {};

// The break key ends the program only when a tone request finds it before a key read does.
// A frame draws the ball and reads its keys at once, then spends its delay: a break pressed
// as soon as the ball is seen beside an edge falls into that delay, and the next frame's
// tone finds it. Should a key read take it after all, the game goes on and the next edge is
// tried.
TEST_P(BreakInRally, EndsWithBreakOnTheMainScreenAndStatusZero) {
  const bool bySignal = GetParam();
  PtyScreen term;
  startWithProtocol(term, QUORBLE_BINARY);
  toMenu(term);
  menuToSquashCourt(term);
  // Ended: the main screen is back (the process itself may take a while to be gone). On a
  // loaded machine that can come later than any short wait, so every wait also accepts it.
  const auto ended = [&] { return !term.altScreen() || term.closed(); };
  for (int attempt = 0; attempt < 20 && !ended(); ++attempt) {
    term.waitFor([&] { return ended() || ballBeforeATone(term); }, 10s);
    if (ended()) break;
    ASSERT_TRUE(ballBeforeATone(term)) << term.dump();
    if (bySignal) {
      ASSERT_EQ(::kill(term.pid(), SIGINT), 0);
    } else {
      ASSERT_TRUE(term.sendKeys(bytesOf(keys::breakKey)));
    }
    if (term.waitFor(ended, 500ms)) break;
    term.waitFor([&] { return ended() || !ballBeforeATone(term); }, 10s);
  }
  EXPECT_EQ(term.waitExit(), ExitStatus::exited(0)) << term.dump();
  EXPECT_TRUE(term.contains("*Break*")) << term.dump();
  // The court stays readable above the message.
  EXPECT_TRUE(term.contains("shots missed:")) << term.dump();
  EXPECT_TRUE(handedBack(term, false));
}

INSTANTIATE_TEST_SUITE_P(Keys, BreakInRally, ::testing::Values(false, true), [](const auto& info) {
  return std::string(info.param ? "SigintFromOutside" : "CtrlC");
});

// --- Faults inside the program (the game with a fault on request) ------------------------

struct Fault {
  const char* name;
  const char* kind;
  bool inRally;
  ExitStatus status;
  const char* shown;  // text left on the main screen, if any
};
void PrintTo(const Fault& f, std::ostream* out) {
  *out << f.name;
}

class FaultInside : public ExitPaths, public ::testing::WithParamInterface<Fault> {};

TEST_P(FaultInside, HandsTheTerminalBack) {
  const Fault& fault = GetParam();
  StartOptions options = plainTerminal();
  options.args = {fault.kind};
  PtyScreen term;
  startWithProtocol(term, E2E_FAULT_PROBE, options);
  toMenu(term);
  if (fault.inRally) menuToSquashCourt(term);
  const std::optional<ExitStatus> status = askForTheFault(term);
  if (status == ExitStatus::exited(3)) GTEST_SKIP() << "no sound output here";
  EXPECT_EQ(status, fault.status) << term.dump();
  const bool screenKept = fault.shown != nullptr;
  EXPECT_TRUE(handedBack(term, !screenKept));
  if (screenKept) {
    EXPECT_TRUE(term.contains(fault.shown)) << term.dump();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FaultInside,
    ::testing::Values(
        // The failure stop: the last screen stays readable, the message below it, status 1.
        Fault{"FailureAtTheMenu", "failure", false, ExitStatus::exited(1), "STOP in line 50000"},
        Fault{"FailureInRally", "failure", true, ExitStatus::exited(1), "STOP in line 50000"},
        // An exception nothing catches: restored first, then its report, then abort.
        Fault{"UncaughtException", "exception", false, ExitStatus::killedBy(SIGABRT),
              "terminate called after throwing an instance of 'std::logic_error'"},
        Fault{"SegvOnTheMainThread", "segv", true, ExitStatus::killedBy(SIGSEGV), nullptr},
        Fault{"SegvOnTheSoundThread", "sound-segv", true, ExitStatus::killedBy(SIGSEGV), nullptr},
        Fault{"SegvOnSdlsAudioThread", "sdl-segv", false, ExitStatus::killedBy(SIGSEGV), nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

struct FailureOn {
  const char* name;
  StartOptions terminal;
};
void PrintTo(const FailureOn& f, std::ostream* out) {
  *out << f.name;
}

class FailureAtTheMenu : public ExitPaths, public ::testing::WithParamInterface<FailureOn> {};

// The last screen stays readable from the top, the message below it and the cursor after that,
// where the shell's prompt will come: on the main screen after the alternate one, and on a
// terminal without one, where the game was drawn on the shell's screen.
TEST_P(FailureAtTheMenu, KeepsTheLastScreenAboveTheMessageAndThePromptBelow) {
  StartOptions options = GetParam().terminal;
  options.args = {"failure"};
  PtyScreen term;
  term.start(E2E_FAULT_PROBE, options);
  toMenu(term);
  EXPECT_EQ(askForTheFault(term), ExitStatus::exited(1)) << term.dump();
  // The menu's last line left the cursor on row 21: one line end, then the message.
  const ScreenTexts title = quorble::testing::titleScreen();
  for (int row = 1; row <= 25; ++row) {
    const std::string expected =
        row == 22 ? "STOP in line 50000" : quorble::testing::rowOf(title, row);
    EXPECT_EQ(term.rowText(row), expected) << "row " << row << "\n" << term.dump();
  }
  EXPECT_EQ(term.cursorRow(), 24);
  EXPECT_EQ(term.cursorCol(), 1);
  EXPECT_TRUE(handedBack(term, false));
}

INSTANTIATE_TEST_SUITE_P(Terminals, FailureAtTheMenu,
                         ::testing::Values(FailureOn{"WithAlternateScreen", plainTerminal()},
                                           FailureOn{"WithoutAlternateScreen", linuxConsole()}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Stop and continue --------------------------------------------------------------------

// Under a shell's job control, so that the stop is real.
class StopAndContinue : public ExitPaths, public ::testing::WithParamInterface<bool> {};

TEST_P(StopAndContinue, StopHandsTheTerminalBackContinueTakesItAndRepaintsAll) {
  const bool inRally = GetParam();
  StartOptions options = plainTerminal();
  options.args = {QUORBLE_BINARY};
  PtyScreen term;
  startWithProtocol(term, E2E_JOB_SHELL, options);
  toMenu(term);
  if (inRally) menuToSquashCourt(term);
  const pid_t game = childOf(term.pid());
  ASSERT_GT(game, 0);

  ASSERT_EQ(::kill(game, SIGTSTP), 0);
  waitUntilStopped(term, game);
  term.pumpFor(50ms);
  EXPECT_TRUE(handedBack(term));

  ASSERT_EQ(::kill(term.pid(), SIGUSR1), 0);  // fg
  // The alternate screen comes back empty: all of it is drawn again. A rally comes back
  // paused, with its line on row 25.
  if (inRally) {
    EXPECT_TRUE(term.waitFor([&] { return static_cast<bool>(fullSquashCourt(term)); }, 5s));
    EXPECT_TRUE(fullSquashCourt(term));
    EXPECT_TRUE(term.waitFor([&] { return term.rowText(25).find("Paused") != std::string::npos; }))
        << term.dump();
  } else {
    EXPECT_TRUE(term.waitFor([&] { return static_cast<bool>(fullTitleScreen(term)); }, 5s));
    EXPECT_TRUE(fullTitleScreen(term));
  }
  EXPECT_FALSE(term.modeNow().canonical());

  if (inRally) {
    leaveAndQuit(term);
  } else {
    quitAtTheMenu(term);
  }
}

INSTANTIATE_TEST_SUITE_P(Where, StopAndContinue, ::testing::Values(false, true),
                         [](const auto& info) {
                           return std::string(info.param ? "InRally" : "AtTheMenu");
                         });

// --- The terminal going away --------------------------------------------------------------

// Half a second for the game as built; the sanitizers make every step several times slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr milliseconds kGoneWithin{2000};
#else
constexpr milliseconds kGoneWithin{500};
#endif

struct Gone {
  const char* name;
  bool underJobShell;  // the game is not the session leader and gets no SIGHUP
  bool inRally;
  ExitStatus status;
};
void PrintTo(const Gone& g, std::ostream* out) {
  *out << g.name;
}

class TerminalGone : public ExitPaths, public ::testing::WithParamInterface<Gone> {};

TEST_P(TerminalGone, TheProgramEndsWithinHalfASecond) {
  const Gone& gone = GetParam();
  StartOptions options = plainTerminal();
  if (gone.underJobShell) options.args = {"--ignore-hangup", QUORBLE_BINARY};
  PtyScreen term;
  term.start(gone.underJobShell ? E2E_JOB_SHELL : QUORBLE_BINARY, options);
  toMenu(term);
  if (gone.inRally) menuToSquashCourt(term);
  const auto hungUp = Clock::now();
  term.hangUp();
  const std::optional<ExitStatus> status = term.waitExit(5s);
  const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - hungUp);
  EXPECT_EQ(status, gone.status);
  EXPECT_LT(took, kGoneWithin);
  RecordProperty("endedAfterMs", static_cast<int>(took.count()));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, TerminalGone,
    ::testing::Values(
        // The session leader is sent SIGHUP.
        Gone{"HangUpAtTheMenu", false, false, ExitStatus::killedBy(SIGHUP)},
        Gone{"HangUpInRally", false, true, ExitStatus::killedBy(SIGHUP)},
        // No signal: reads give end of file, writes fail; the status of a hang-up.
        Gone{"ReadsEndAtTheMenu", true, false, ExitStatus::exited(129)},
        Gone{"ReadsEndInRally", true, true, ExitStatus::exited(129)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorble::e2e

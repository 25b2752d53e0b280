// Held keys on a terminal that reports key releases: a release that never reaches the game,
// because the game had lost the terminal when the key came up, leaves no key running.
#include <signal.h>

#include "terminal_checks.h"

namespace quorble::e2e {
namespace {

// The squash paddle has gone as far down as it can (its lower row at 19 or 20, by where its
// moves started): it covers row 19, which nothing else puts it on.
bool paddleAtTheBottom(const PtyScreen& term) {
  return term.cell(19, kRightPaddle.col).glyph == kRightPaddle.glyph;
}

// How the game loses the terminal and gets it back while a key is held.
enum class Loss { notice, stop };

struct Away {
  const char* name;
  Loss loss;
};
void PrintTo(const Away& a, std::ostream* out) {
  *out << a.name;
}

class AKeyHeldWhileTheGameIsAway : public ::testing::TestWithParam<Away> {};

TEST_P(AKeyHeldWhileTheGameIsAway, CountsAsReleased) {
  const Away& away = GetParam();
  StartOptions options = plainTerminal();
  options.keyboardProtocol = 3;
  // A stop needs a shell's job control to come back from.
  if (away.loss == Loss::stop) options.args = {QUORBLE_BINARY};
  PtyScreen term;
  term.start(away.loss == Loss::stop ? E2E_JOB_SHELL : QUORBLE_BINARY, options);
  toMenu(term);
  ASSERT_TRUE(term.waitFor([&] { return term.keyboardFlags() == 3; }));
  // Each key goes down and comes up, as the terminal reports it.
  ASSERT_TRUE(menuToIntroTapping(term, squashGame, Level::novice)) << term.dump();
  ASSERT_TRUE(introToCourt(term, term.tapBytes(textKey('s')))) << term.dump();

  // J held: the paddle goes down as far as it can.
  ASSERT_TRUE(term.typeKey(keyOf(squashDownKey), KeyAction::press));
  ASSERT_TRUE(term.waitFor([&] { return paddleAtTheBottom(term); })) << term.dump();

  // Away and back; J came up meanwhile, where the game could not see it.
  if (away.loss == Loss::notice) {
    term.resize(24, 80);
    ASSERT_TRUE(term.waitForTextAnywhere("Please enlarge the terminal")) << term.dump();
    term.resize(25, 80);
  } else {
    const pid_t game = childOf(term.pid());
    ASSERT_GT(game, 0);
    ASSERT_EQ(::kill(game, SIGTSTP), 0);
    waitUntilStopped(term, game);
    ASSERT_TRUE(term.waitFor([&] { return !term.altScreen(); })) << "not handed back";
    ASSERT_EQ(::kill(term.pid(), SIGUSR1), 0);  // fg
  }
  // Drawn again in full, from the top: the paddle is there once the status line is.
  ASSERT_TRUE(term.waitFor([&] { return squashCourtShown(term); })) << term.dump();
  // A stop pops the keyboard protocol and the continue pushes it again, event types included.
  EXPECT_EQ(term.keyboardFlags(), 3);

  // U pressed moves the paddle up (a serve may have put it elsewhere meanwhile); nothing
  // brings it down to the bottom again. A game that comes back paused takes a first key to go
  // on: U is pressed again until the paddle has moved.
  for (int press = 0; press < 3 && paddleAtTheBottom(term); ++press) {
    ASSERT_TRUE(term.tapKey(keyOf(squashUpKey)));
    term.waitFor([&] { return !paddleAtTheBottom(term); }, 700ms);
  }
  ASSERT_FALSE(paddleAtTheBottom(term)) << term.dump();
  const Sighting& down = term.watchFor([&] { return paddleAtTheBottom(term); });
  term.pumpFor(1500ms);
  EXPECT_FALSE(down.seen()) << term.dump();

  leaveAndQuit(term);
  EXPECT_EQ(term.keyboardFlags(), 0);
}

// Stopped by Ctrl+Z while the title measures the machine's speed, just after the terminal
// granted key releases, in a real interactive bash: after fg the game asks for the same flags
// again and believes only the answer, so a tap in a rally (a press, then its release, as such a
// terminal sends it for the flags in force) moves the paddle once.
TEST(AStopDuringTheSpeedMeasurement, LeavesNoKeyHeldAfterTheContinue) {
  StartOptions options = plainTerminal();
  options.keyboardProtocol = 3;
  BashSession bash;
  bash.start(options);
  PtyScreen& term = bash.term();
  bash.type(std::string(QUORBLE_BINARY) + " --mute");
  const Sighting& menu = term.watchFor([&] { return menuShown(term); });
  ASSERT_TRUE(term.waitFor([&] { return bannerShown(term); }, kTitleWithin)) << term.dump();
  // The game pushes the protocol, asks for event types and the flags: the answer comes while
  // the title spins.
  ASSERT_TRUE(term.waitFor([&] { return term.keyboardFlags() == 3; })) << term.keyboardFlags();
  const pid_t game = bash.job();
  ASSERT_GT(game, 0);
  ASSERT_TRUE(term.tapKey(kSuspendKey));  // CSI 122;5u, then its release
  waitUntilStopped(term, game);
  ASSERT_FALSE(menu.seen()) << "stopped only after the measurement";
  ASSERT_TRUE(bash.waitForPrompt()) << term.dump();
  EXPECT_EQ(term.keyboardFlags(), 0);  // popped
  bash.type("fg");

  toMenu(term);
  EXPECT_EQ(term.keyboardFlags(), 3);  // pushed again, event types included
  ASSERT_TRUE(menuToIntroTapping(term, squashGame, Level::novice)) << term.dump();
  ASSERT_TRUE(introToCourt(term, term.tapBytes(textKey('s')))) << term.dump();
  ASSERT_TRUE(term.waitFor([&] { return paddleTop(term, kRightPaddle) == 11; })) << term.dump();
  if (term.waitForTextAnywhere("Paused", 500ms)) {
    ASSERT_TRUE(term.tapKey(keyOf(keys::space)));  // goes on
    ASSERT_TRUE(term.waitFor([&] { return !term.contains("Paused"); })) << term.dump();
  }

  // One tap of U: the paddle goes up two rows, once (a serve would put it back on row 11).
  const Sighting& further = term.watchFor([&] {
    const int top = paddleTop(term, kRightPaddle);
    return top != 0 && top < 9;
  });
  ASSERT_TRUE(term.tapKey(keyOf(squashUpKey)));
  EXPECT_TRUE(term.waitFor([&] { return paddleTop(term, kRightPaddle) == 9; }, 2s)) << term.dump();
  term.pumpFor(1500ms);
  EXPECT_FALSE(further.seen()) << "U went on repeating\n" << term.dump();

  ASSERT_TRUE(term.tapKey(kF8Key));
  toMenu(term);
  ASSERT_TRUE(term.tapKey(keyOf(quitKey)));
  ASSERT_TRUE(bash.waitForPrompt()) << term.dump();
  EXPECT_EQ(bash.job(), 0) << "the game did not end";
  EXPECT_EQ(term.keyboardFlags(), 0);
  EXPECT_EQ(bash.exit(), ExitStatus::exited(0));
}

// J held, Ctrl pressed, J let go: the terminal reports the release with Ctrl down
// (CSI 106 ; 5:3 u), and it stops J all the same.
TEST(AKeyLetGoWithCtrlDown, StopsRepeating) {
  StartOptions options = plainTerminal();
  options.keyboardProtocol = 3;
  PtyScreen term;
  startAtTheMenu(term, options);
  ASSERT_TRUE(term.waitFor([&] { return term.keyboardFlags() == 3; })) << term.keyboardFlags();
  ASSERT_TRUE(menuToIntroTapping(term, squashGame, Level::novice)) << term.dump();
  ASSERT_TRUE(introToCourt(term, term.tapBytes(textKey('s')))) << term.dump();
  ASSERT_TRUE(term.waitFor([&] { return paddleTop(term, kRightPaddle) == 11; })) << term.dump();

  ASSERT_TRUE(term.typeKey(keyOf(squashDownKey), KeyAction::press));
  ASSERT_TRUE(term.waitFor([&] { return paddleTop(term, kRightPaddle) >= 15; })) << term.dump();
  Key j = keyOf(squashDownKey);
  j.modifiers = kCtrl;
  ASSERT_TRUE(term.typeKey(j, KeyAction::release));
  term.pumpFor(200ms);
  // Up once from wherever it stopped; nothing takes it down again.
  const int stopped = paddleTop(term, kRightPaddle);
  ASSERT_TRUE(term.tapKey(keyOf(squashUpKey)));
  ASSERT_TRUE(term.waitFor([&] { return paddleTop(term, kRightPaddle) == stopped - 2; }, 2s))
      << term.dump();
  const Sighting& down = term.watchFor([&] { return paddleTop(term, kRightPaddle) > stopped; });
  term.pumpFor(1500ms);
  EXPECT_FALSE(down.seen()) << "J went on repeating\n" << term.dump();
  leaveAndQuit(term);
}

INSTANTIATE_TEST_SUITE_P(Ways, AKeyHeldWhileTheGameIsAway,
                         ::testing::Values(Away{"TheNoticeOfATerminalTooSmall", Loss::notice},
                                           Away{"AStopAndContinue", Loss::stop}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorble::e2e

// Stepping away from a rally on a real terminal: Space pauses, Ctrl+Z hands the terminal back
// and comes back paused, and a terminal shrunk below 80x25 freezes the game behind its notice.
#include <signal.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "terminal_checks.h"

namespace quorble::e2e {
namespace {

// The ball where it was, or one frame on: one row, at most four columns.
bool ballWithinAFrame(const PtyScreen& term, CourtPlace place) {
  const std::optional<CourtPlace> ball = ballOnCourt(term, kSquashBall);
  return ball && std::abs(ball->row - place.row) <= 1 && std::abs(ball->col - place.col) <= 4;
}

TEST(PauseOnATerminal, SpaceHoldsTheGameAndAnyKeyGoesOn) {
  PtyScreen term;
  startAtTheMenu(term);
  menuToSquashCourt(term);
  ballInPlay(term);

  const CourtPlace heldAt = pauseWithSpace(term);

  ASSERT_TRUE(term.sendKeys("x"));
  goesOn(term, heldAt);
  leaveAndQuit(term);
}

struct Suspend {
  const char* name;
  std::string_view key;
  bool protocol;  // the terminal knows the keyboard protocol, and the game switched it on
  bool inRally;
};
void PrintTo(const Suspend& s, std::ostream* out) {
  *out << s.name;
}

class CtrlZ : public ::testing::TestWithParam<Suspend> {};

// Under a shell's job control, so that the stop is real: the game hands the terminal back and
// stops; `fg` takes it again and draws it all, paused if it was in a rally.
TEST_P(CtrlZ, HandsTheTerminalBackAndComesBackPausedOnlyInARally) {
  const Suspend& s = GetParam();
  StartOptions options = plainTerminal();
  options.args = {QUORBLE_BINARY};
  PtyScreen term;
  if (s.protocol) {
    startWithProtocol(term, E2E_JOB_SHELL, options);
  } else {
    term.start(E2E_JOB_SHELL, options);
  }
  toMenu(term);
  Clock::time_point courtAt{};
  if (s.inRally) {
    menuToSquashCourt(term);
    courtAt = Clock::now();
    ballInPlay(term);
  }
  const pid_t game = childOf(term.pid());
  ASSERT_GT(game, 0);

  // Time played: from the court to Ctrl+Z, and from going on to the score read after it.
  const Clock::time_point stopped = Clock::now();
  ASSERT_TRUE(term.sendKeys(s.key));
  waitUntilStopped(term, game);
  term.pumpFor(50ms);
  EXPECT_TRUE(handedBack(term));
  term.pumpFor(4s);  // stopped: this is no time played

  ASSERT_EQ(::kill(term.pid(), SIGUSR1), 0);  // fg
  if (s.inRally) {
    EXPECT_TRUE(term.waitFor([&] { return fullSquashCourt(term) && paused(term); }, 5s))
        << term.dump();
    const CourtPlace heldAt = ballInPlay(term);
    term.pumpFor(500ms);
    EXPECT_TRUE(sameBall(term, heldAt)) << term.dump();
    const Clock::time_point wentOn = Clock::now();
    ASSERT_TRUE(term.sendKeys("x"));
    goesOn(term, heldAt);
    const double played = secondsBetween(courtAt, stopped) + secondsBetween(wentOn, Clock::now());
    // Two seconds to spare for a loaded machine; the time stopped alone would be 40 points.
    EXPECT_LE(squashScore(term), 10 * (played + 2)) << term.dump();
  } else {
    EXPECT_TRUE(term.waitFor([&] { return static_cast<bool>(fullTitleScreen(term)); }, 5s));
    EXPECT_TRUE(rowBlank(term, 25));
  }
  EXPECT_FALSE(term.modeNow().canonical());
  if (s.protocol) {
    EXPECT_GT(lastAt(term, "\x1b[>1u"), lastAt(term, "\x1b[<u")) << "the protocol is off";
  }

  if (s.inRally) {
    leaveAndQuit(term);
  } else {
    quitAtTheMenu(term);
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, CtrlZ,
                         ::testing::Values(Suspend{"ByteInARally", "\x1a", false, true},
                                           Suspend{"KeyboardProtocolInARally", "\x1b[122;5u", true,
                                                   true},
                                           Suspend{"ByteAtTheMenu", "\x1a", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Shrunk below 80x25 for a few seconds, long enough for the ball to cross the court twice:
// the game waits where it stood, asleep, and comes back whole and paused, no ball missed.
TEST(NoticeOnATerminal, FreezesTheGameAndItComesBackPaused) {
  PtyScreen term;
  startAtTheMenu(term);
  menuToSquashCourt(term);
  ballInPlay(term);
  // Where the ball last stood before the notice cleared the screen.
  std::optional<CourtPlace> lastBall;
  bool noticeSeen = false;
  term.watchFor([&] {
    if (term.contains("Please enlarge the terminal")) noticeSeen = true;
    if (!noticeSeen && squashCourtShown(term)) {
      if (const std::optional<CourtPlace> ball = ballOnCourt(term, kSquashBall)) lastBall = ball;
    }
    return false;
  });
  const std::string missed = term.text(24, 75, 4);

  term.resize(24, 80);
  ASSERT_TRUE(term.waitFor([&] { return term.contains("Please enlarge the terminal"); }, 2s))
      << term.dump();
  const long ticksBefore = cpuTicks(term.pid());
  const Clock::time_point frozenFrom = Clock::now();
  term.pumpFor(4s);
  const double frozenSeconds = std::chrono::duration<double>(Clock::now() - frozenFrom).count();
  const double cpuSeconds = static_cast<double>(cpuTicks(term.pid()) - ticksBefore) /
                            static_cast<double>(::sysconf(_SC_CLK_TCK));
  EXPECT_LT(cpuSeconds, frozenSeconds / 5) << "not asleep behind the notice";

  term.resize(25, 80);
  ASSERT_TRUE(term.waitFor([&] { return fullSquashCourt(term) && paused(term); }, 5s))
      << term.dump();
  ASSERT_TRUE(lastBall.has_value());
  // The frame being drawn when the terminal shrank may have come after the last look.
  EXPECT_TRUE(ballWithinAFrame(term, *lastBall)) << "the ball moved behind the notice\n"
                                                 << term.dump();
  EXPECT_EQ(term.text(24, 75, 4), missed) << "a ball was missed behind the notice";
  ASSERT_TRUE(term.sendKeys("x"));
  goesOn(term, *lastBall);
  leaveAndQuit(term);
}

}  // namespace
}  // namespace quorble::e2e

// A rally's pace on a real terminal. A frame's delay is one sleep to a deadline: what cannot
// wait (F8, a repaint, a resize, the terminal going away) wakes it and acts at once, anything
// that wakes it leaves the deadline where it was, and a stopped game does not make up for the
// time it lost.
#include <signal.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "terminal_checks.h"

namespace quorble::e2e {
namespace {

// Tennis at level 1: frames of about 100 ms, nearly all of it the frame's delay.
constexpr double kFrameMs = 99.6;

void menuToTennisRally(PtyScreen& term) {
  ASSERT_NO_FATAL_FAILURE(menuToTennisCourt(term));
  ASSERT_TRUE(term.waitFor([&] { return ballOnCourt(term, kTennisBall).has_value(); }))
      << term.dump();
}

long occurrences(const std::string& text, std::string_view what, std::size_t from) {
  long n = 0;
  for (std::size_t at = text.find(what, from); at != std::string::npos;
       at = text.find(what, at + what.size())) {
    ++n;
  }
  return n;
}

// Frames drawn since output offset `from`: ball draws, less those of whole-screen redraws, each
// of which draws the ball once along with the status line.
long framesSince(const PtyScreen& term, std::size_t from) {
  return occurrences(term.output(), "■", from) - occurrences(term.output(), kTennisStatus, from);
}

// Waits for the next frame, so that what follows falls at the start of that frame's delay.
bool nextFrame(PtyScreen& term) {
  const std::size_t from = term.output().size();
  return term.waitFor([&] { return framesSince(term, from) > 0; }, 2s);
}

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Each cause is sent as soon as a frame is seen, so that its delay has nearly all of its 100 ms
// to run: a delay that slept through the cause would show the effect only with the next frame.
// The median of three tries stands against a moment's load on the machine.
constexpr int kTries = 3;
constexpr double kAtOnceMs = kFrameMs / 2;

TEST(SleepingDelay, F8AbandonsTheGameAtOnce) {
  PtyScreen term;
  startAtTheMenu(term);
  std::vector<double> took;
  for (int i = 0; i < kTries; ++i) {
    menuToTennisRally(term);
    ASSERT_TRUE(nextFrame(term)) << term.dump();
    const Clock::time_point sent = Clock::now();
    ASSERT_TRUE(term.sendKeys(kF8));
    ASSERT_TRUE(term.waitFor([&] { return bannerShown(term); })) << term.dump();
    took.push_back(msSince(sent));
    toMenu(term);
  }
  EXPECT_LT(median(took), kAtOnceMs) << "F8 to the title, median of " << kTries << " tries";
}

struct Redraw {
  const char* name;
  std::function<void(PtyScreen&, int)> cause;
  friend void PrintTo(const Redraw& redraw, std::ostream* out) { *out << redraw.name; }
};

class SleepingDelayRedraws : public ::testing::TestWithParam<Redraw> {};

// The delay draws the whole screen again as soon as it is asked to, and the rally goes on.
TEST_P(SleepingDelayRedraws, AtOnce) {
  PtyScreen term;
  startAtTheMenu(term);
  menuToTennisRally(term);
  std::vector<double> took;
  for (int i = 0; i < kTries; ++i) {
    ASSERT_TRUE(nextFrame(term)) << term.dump();
    const std::size_t from = term.output().size();
    const Clock::time_point sent = Clock::now();
    GetParam().cause(term, i);
    ASSERT_TRUE(term.waitFor([&] { return occurrences(term.output(), kTennisStatus, from) > 0; }))
        << term.dump();
    took.push_back(msSince(sent));
  }
  EXPECT_LT(median(took), kAtOnceMs) << "to the whole screen, median of " << kTries << " tries";
  EXPECT_TRUE(nextFrame(term)) << "the rally stopped\n" << term.dump();
}

INSTANTIATE_TEST_SUITE_P(Causes, SleepingDelayRedraws,
                         ::testing::Values(Redraw{"CtrlL",
                                                  [](PtyScreen& term, int) {
                                                    term.sendKeys(bytesOf(keys::repaint));
                                                  }},
                                           // Another size each time, never too small for the court.
                                           Redraw{"Resize",
                                                  [](PtyScreen& term, int i) {
                                                    term.resize(i % 2 ? 25 : 26, i % 2 ? 80 : 81);
                                                  }}),
                         [](const auto& info) { return std::string(info.param.name); });

// The terminal going away without a hang-up signal (the game is not the session leader): the
// delay wakes and the game ends as it would between two passes.
TEST(SleepingDelay, ALostTerminalEndsTheGameAtOnce) {
  StartOptions options = plainTerminal();
  options.args = {"--ignore-hangup", QUORBLE_BINARY};
  std::vector<double> took;
  for (int i = 0; i < kTries; ++i) {
    PtyScreen term;
    term.start(E2E_JOB_SHELL, options);
    toMenu(term);
    menuToTennisRally(term);
    ASSERT_TRUE(nextFrame(term)) << term.dump();
    const Clock::time_point lost = Clock::now();
    term.hangUp();
    EXPECT_EQ(term.waitExit(5s), ExitStatus::exited(129));
    took.push_back(msSince(lost));
  }
  EXPECT_LT(median(took), kAtOnceMs) << "to the end, median of " << kTries << " tries";
}

struct Storm {
  const char* name;
  std::function<void(PtyScreen&, int)> poke;
  bool endsWithBreak;
  friend void PrintTo(const Storm& storm, std::ostream* out) { *out << storm.name; }
};

class SleepingDelayStorm : public ::testing::TestWithParam<Storm> {};

// Woken every 20 ms, the delays still last their whole length: no more frames come than the
// time allows (a loaded machine gives fewer, never more).
TEST_P(SleepingDelayStorm, KeepsEveryFrameItsLength) {
  const Storm& storm = GetParam();
  PtyScreen term;
  StartOptions options = plainTerminal();
  // The storm of break keys goes on until the game is seen to have handed the terminal back.
  options.signalKeys = !storm.endsWithBreak;
  startAtTheMenu(term, options);
  menuToTennisRally(term);
  ASSERT_TRUE(nextFrame(term)) << term.dump();
  const std::size_t from = term.output().size();
  const Clock::time_point start = Clock::now();
  // A break ends the game only at a bounce (its tone), which may be seconds away.
  const milliseconds length = storm.endsWithBreak ? 15s : 1500ms;
  for (int i = 0; Clock::now() - start < length && !term.closed(); ++i) {
    storm.poke(term, i);
    term.pumpFor(20ms);
  }
  const double elapsed = msSince(start);
  const long frames = framesSince(term, from);
  EXPECT_LE(frames, elapsed / kFrameMs + 2) << "in " << elapsed << " ms";
  EXPECT_GT(frames, 0);
  if (storm.endsWithBreak) {
    EXPECT_EQ(term.waitExit(), ExitStatus::exited(0)) << term.dump();
    EXPECT_TRUE(term.contains("*Break*")) << term.dump();
  } else {
    EXPECT_TRUE(term.running()) << term.dump();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Wakes, SleepingDelayStorm,
    ::testing::Values(
        Storm{"CtrlL", [](PtyScreen& term, int) { term.sendKeys(bytesOf(keys::repaint)); }, false},
        Storm{"Resize",
              [](PtyScreen& term, int i) { term.resize(i % 2 ? 25 : 26, i % 2 ? 80 : 81); }, false},
        // The break key is seen at the next tone request, which ends the game; a key read in
        // between takes it as an ordinary key, so it is pressed again and again.
        Storm{"BreakKey", [](PtyScreen& term, int) { term.sendKeys(bytesOf(keys::breakKey)); },
              true}),
    [](const auto& info) { return std::string(info.param.name); });

// A game stopped for a second and continued comes back paused, and then goes on at its pace: the
// frame the stop fell into ends at once, and no others are hurried to make up for the second
// lost.
TEST(StoppedAndContinued, NoFramesAreHurriedAfterwards) {
  PtyScreen term;
  startAtTheMenu(term);
  menuToTennisRally(term);
  term.pumpFor(300ms);
  ASSERT_EQ(::kill(term.pid(), SIGSTOP), 0);
  waitUntilStopped(term, term.pid());
  term.pumpFor(1000ms);
  ASSERT_EQ(::kill(term.pid(), SIGCONT), 0);
  ASSERT_TRUE(term.waitFor([&] { return paused(term); }, 2s)) << term.dump();

  const std::size_t from = term.output().size();
  const Clock::time_point continued = Clock::now();
  ASSERT_TRUE(term.sendKeys("x"));
  term.pumpFor(1000ms);
  const double elapsed = msSince(continued);
  const long frames = framesSince(term, from);
  // Those that fit into the time, and the one cut short by the stop.
  EXPECT_LE(frames, elapsed / kFrameMs + 2) << "in " << elapsed << " ms";
  EXPECT_GT(frames, 0);
  EXPECT_TRUE(term.running());
}

}  // namespace
}  // namespace quorble::e2e

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/failures.h"
#include "console/headless/headless_platform.h"

namespace quorble {

// Found by argument-dependent lookup for the records of the headless platform.
static bool operator==(const HeadlessPlatform::ToneRecord& a,
                       const HeadlessPlatform::ToneRecord& b) {
  return a.at == b.at && a.hz == b.hz && a.length32 == b.length32;
}
static void PrintTo(const HeadlessPlatform::ToneRecord& t, std::ostream* out) {
  *out << "{at " << t.at << ", " << t.hz << " Hz, " << t.length32 << "/32}";
}

namespace {

using Tone = HeadlessPlatform::ToneRecord;

constexpr std::int64_t ms = HeadlessPlatform::millisecond;
const std::int64_t oneTick = ToneGenerator::nanosOf(32);

class ToneTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(console.openConsole()); }

  const std::vector<Tone>& tones() const { return platform.tones(); }

  HeadlessPlatform platform;
  Console console{platform};
};

TEST_F(ToneTest, ATonePlaysWithoutHoldingUpTheProgram) {
  console.busyDelay(160);
  const std::int64_t t0 = platform.now();
  console.playTone(200, 1);
  EXPECT_EQ(platform.now(), t0);
  EXPECT_EQ(tones(), (std::vector<Tone>{{t0, 200, 32}}));
  EXPECT_NEAR(static_cast<double>(oneTick), 54.925e6, 1e3);
}

TEST_F(ToneTest, ASecondToneWaitsExactlyForTheRestOfTheFirstAndFollowsIt) {
  console.busyDelay(100);
  const std::int64_t t0 = platform.now();
  console.playTone(200, 1);
  console.playTone(200, 1);
  EXPECT_EQ(platform.now(), t0 + oneTick);
  EXPECT_EQ(tones(), (std::vector<Tone>{{t0, 200, 32}, {t0 + oneTick, 200, 32}}));
}

TEST_F(ToneTest, ADelayShorterThanTheToneLeavesTheNextOneWaitingForTheRest) {
  console.playTone(50, 5);
  console.busyDelay(8000);  // 50 ms of the tone's 275, at 6.25 µs a pass before a measurement
  ASSERT_EQ(platform.now(), 50 * ms);
  console.playTone(200, 1);
  const std::int64_t end = ToneGenerator::nanosOf(160);
  EXPECT_EQ(platform.now(), end);
  EXPECT_EQ(tones(), (std::vector<Tone>{{0, 50, 160}, {end, 200, 32}}));

  // A delay longer than the tone: no wait.
  console.busyDelay(60000);
  const std::int64_t later = platform.now();
  console.playTone(100, 1);
  EXPECT_EQ(platform.now(), later);
}

TEST_F(ToneTest, ALengthOfNothingStopsTheToneAtOnce) {
  console.playTone(50, 5);
  console.busyDelay(1000);
  const std::int64_t t = platform.now();
  console.playTone(200, 0);
  EXPECT_EQ(platform.now(), t);
  console.playTone(100, 1);  // nothing left to wait for
  EXPECT_EQ(platform.now(), t);
  EXPECT_EQ(tones(), (std::vector<Tone>{{0, 50, 160}, {t, 0, 0}, {t, 100, 32}}));
}

TEST_F(ToneTest, DurationsRoundToThirtySecondsOfATickAndLongOnesAreCut) {
  struct Case {
    double ticks;
    int length32;  // 0: a stop
  };
  for (const Case& c : {Case{1, 32}, Case{5, 160}, Case{0.5, 16}, Case{0.03, 1}, Case{0.01, 0},
                        Case{2047.96875, 65535}, Case{2048, 65535}, Case{65535.99, 65535}}) {
    HeadlessPlatform fresh;
    Console console(fresh);
    ASSERT_TRUE(console.openConsole());
    console.playTone(440, c.ticks);
    ASSERT_EQ(fresh.tones().size(), 1u) << c.ticks;
    EXPECT_EQ(fresh.tones()[0].length32, c.length32) << c.ticks;
    EXPECT_EQ(fresh.tones()[0].hz, c.length32 == 0 ? 0 : 440) << c.ticks;
  }
}

TEST_F(ToneTest, ArgumentsOutOfRangeFailAndNothingSounds) {
  struct Case {
    int hz;
    double ticks;
  };
  for (const Case& c :
       {Case{36, 1}, Case{0, 1}, Case{-200, 1}, Case{200, 65536}, Case{200, 1e9}, Case{36, 0}}) {
    EXPECT_THROW(console.playTone(c.hz, c.ticks), ConsoleFailure) << c.hz << " Hz " << c.ticks;
  }
  EXPECT_TRUE(tones().empty());
  console.playTone(37, 65535.99);  // the limits themselves are fine
  EXPECT_EQ(tones().size(), 1u);
}

TEST_F(ToneTest, AToneAfterTheBreakKeyWritesBreakAndEndsTheProgram) {
  console.moveCursor(5, 10);
  console.printText("SCORE", noLineEnd);
  console.playTone(50, 5);
  console.busyDelay(100);
  platform.keyboard().pressBreak();  // stops the tone at once
  const std::int64_t t = platform.now();

  try {
    console.playTone(200, 1);
    FAIL() << "the program went on";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, 0);
  }
  EXPECT_EQ(platform.now(), t) << "no wait for the stopped tone";
  // The break's stop (closing the console stops again); the new tone never starts.
  ASSERT_GE(tones().size(), 2u);
  EXPECT_EQ(tones()[1], (Tone{t, 0, 0}));
  for (const Tone& tone : tones()) EXPECT_NE(tone.hz, 200);
  const TextScreen& screen = console.screen();
  EXPECT_EQ(screen.rowText(5).substr(9, 5), "SCORE");
  EXPECT_EQ(screen.rowText(6).substr(0, 8), "*Break* ");
  EXPECT_EQ(screen.cursorRow(), 7);
  EXPECT_EQ(screen.cursorColumn(), 1);
  EXPECT_TRUE(platform.closed());
  EXPECT_FALSE(platform.closedNormally());
}

// A platform whose tone stop, made by the break key on the key reader's thread, holds that
// thread inside the stop until the test lets it go: the program's thread then runs in the
// gap between the tone stopping and the break key's press being over.
class BreakHeldInTheStop : public HeadlessPlatform {
 public:
  void stopTone() override {
    if (std::this_thread::get_id() == breakThread) {
      std::unique_lock lock(mutex);
      inStop = true;
      changed.notify_all();
      changed.wait(lock, [this] { return released; });
    }
    HeadlessPlatform::stopTone();
  }
  // Waits until the break key's thread is inside the stop.
  bool waitInStop() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), [this] { return inStop; });
  }
  void release() {
    std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  }

  std::thread::id breakThread;
  std::mutex mutex;
  std::condition_variable changed;
  bool inStop = false;
  bool released = false;
};

TEST(BreakKeyAndTone, AToneRequestedWhileTheBreakStopsTheToneEndsTheProgram) {
  BreakHeldInTheStop platform;
  Console console(platform);
  ASSERT_TRUE(console.openConsole());
  console.playTone(50, 5);
  std::thread breakKey([&] {
    platform.breakThread = std::this_thread::get_id();
    platform.keyboard().pressBreak();
  });
  // The thread id is set before the press: only that thread's stop is held.
  const bool held = platform.waitInStop();
  EXPECT_TRUE(held) << "the break key never stopped the tone";
  bool ended = false;
  if (held) {
    // The tone has stopped and the break key's press is not over: the request must see it.
    try {
      console.playTone(200, 1);
    } catch (const ProgramEnd& end) {
      ended = end.status == 0;
    }
  }
  platform.release();
  breakKey.join();
  EXPECT_TRUE(ended) << "the tone started and the break was lost to a later key read";
  for (const auto& tone : platform.tones()) EXPECT_NE(tone.hz, 200);
  EXPECT_EQ(console.screen().rowText(2).substr(0, 7), "*Break*");
}

TEST_F(ToneTest, AKeyReadTakesTheBreakFirstAndTheToneJustPlays) {
  platform.keyboard().pressBreak();
  EXPECT_EQ(console.readKey(), "\x03");
  EXPECT_EQ(console.readKey(), "");
  console.playTone(200, 1);
  EXPECT_FALSE(platform.closed());
  ASSERT_EQ(tones().size(), 2u);  // the break's stop, then the tone
  EXPECT_EQ(tones()[1].hz, 200);
}

TEST_F(ToneTest, F8DuringTheWaitForAToneRunsTheArmedActionThere) {
  struct Abandoned {};
  console.enableF8Trap();
  console.armF8Trap([] { throw Abandoned{}; });
  console.playTone(50, 5);
  platform.f8At(100 * ms);
  EXPECT_THROW(console.playTone(200, 1), Abandoned);
  EXPECT_EQ(platform.now(), 100 * ms) << "the action ran when F8 came, not after the wait";
  EXPECT_EQ(tones().size(), 1u);
}

// A platform whose wait for a sounding tone sleeps on the keyboard as the terminal's does, for
// the tone's rest in real time, with a hook at the racy point: the tone request has found the
// tone sounding and has not begun to sleep.
class SleepingToneWait : public HeadlessPlatform {
 public:
  void waitTowards(std::int64_t deadline, KeyboardInput& keys) override {
    if (beforeSleep) std::exchange(beforeSleep, nullptr)();
    keys.sleepUntilOrBreak(std::chrono::steady_clock::now() +
                           std::chrono::nanoseconds(deadline - now()));
  }
  std::function<void()> beforeSleep;
};

// Ends a wait that nothing else ends, long after any break should have, and says so.
class Watchdog {
 public:
  Watchdog(KeyboardInput& keys, std::chrono::seconds after)
      : thread_([this, &keys, after] {
          std::unique_lock lock(mutex_);
          if (!done_.wait_for(lock, after, [this] { return finished_; })) {
            fired = true;
            keys.wake();
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    done_.notify_all();
    thread_.join();
  }
  std::atomic<bool> fired{false};

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::thread thread_;
};

// The break during a tone ends the program at the tone request waiting for it, at once: also a
// break that lands after the request found the tone sounding and before its sleep began.
TEST(BreakKeyAndTone, ABreakDuringAToneWaitIsActedOnAtOnce) {
  struct Case {
    const char* when;
    bool atTheRacyPoint;  // else from another thread once the sleep has begun
  };
  for (const Case c : {Case{"between the test and the sleep", true}, Case{"in the sleep", false}}) {
    SCOPED_TRACE(c.when);
    SleepingToneWait platform;
    Console console(platform);
    ASSERT_TRUE(console.openConsole());
    KeyboardInput& keys = platform.keyboard();
    console.playTone(50, 60000);  // sounds for most of an hour
    std::thread presser;
    platform.beforeSleep = [&] {
      if (c.atTheRacyPoint) {
        keys.pressBreak();
      } else {
        presser = std::thread([&] {
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          keys.pressBreak();
        });
      }
    };
    bool ended = false;
    {
      Watchdog watchdog(keys, std::chrono::seconds(20));
      try {
        console.playTone(200, 1);
      } catch (const ProgramEnd& end) {
        ended = end.status == 0;
      }
      EXPECT_FALSE(watchdog.fired) << "the wait slept through the break";
    }
    if (presser.joinable()) presser.join();
    EXPECT_TRUE(ended);
    EXPECT_EQ(console.screen().rowText(2).substr(0, 7), "*Break*");
  }
}

}  // namespace
}  // namespace quorble

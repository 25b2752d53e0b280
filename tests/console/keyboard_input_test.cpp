/*
 * Checks KeyboardInput's three kinds of input: typed keys that queue until readKey takes them, F8
 * that runs an armed action only from pollTraps, and the break key, kept as a flag beside the
 * queue. The trap has to be enabled before a press counts for it, and armed before there is an
 * action to run. While an action runs the trap is held, and a press made then is remembered for a
 * later poll. The last two tests press from a second thread while the test's own thread waits,
 * reads and polls.
 */
#include "console/keyboard_input.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace quorble {
namespace {

using TrapState = KeyboardInput::TrapState;

// Leaves an action by unwinding, as abandonGame does.
struct Unwind {};

class KeyboardTest : public ::testing::Test {
 protected:
  // Polls once, swallowing an unwinding action.
  void poll() {
    try {
      keys.pollTraps();
    } catch (const Unwind&) {
    }
  }

  KeyboardInput keys;
  int runs = 0;
};

TEST_F(KeyboardTest, KeysComeOutOnceInTheOrderTyped) {
  EXPECT_EQ(keys.readKey(), "");
  keys.pressKey("u");
  // Before :: the compiler looks up only namespaces and types, so keys::cursorUp is the
  // namespace's constant although the fixture has a member called keys.
  keys.pressKey(keys::cursorUp);
  keys.pressKey(keys::escape);
  EXPECT_EQ(keys.readKey(), "u");
  EXPECT_EQ(keys.readKey(), std::string({'\0', 72}));
  EXPECT_EQ(keys.readKey(), "\x1b");
  EXPECT_EQ(keys.readKey(), "");
}

TEST_F(KeyboardTest, KeysBeyondTheQueueCapacityAreLost) {
  // Types a to t, five more than the queue holds: the newest, p to t, are dropped and the oldest
  // keep their places.
  for (int i = 0; i < 20; ++i) keys.pressKey(std::string(1, static_cast<char>('a' + i)));
  EXPECT_EQ(keys.queuedKeys(), KeyboardInput::queueCapacity);
  std::string read;
  for (KeyValue k = keys.readKey(); !k.empty(); k = keys.readKey()) read += k;
  EXPECT_EQ(read, "abcdefghijklmno");
}

TEST_F(KeyboardTest, F8BeforeTheTrapIsEnabledIsAnOrdinaryKey) {
  keys.armF8Trap([&] { ++runs; });
  keys.pressF8();
  poll();
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(keys.readKey(), std::string({'\0', 66}));
}

TEST_F(KeyboardTest, F8RunsTheArmedActionAtTheNextPollAndNeverReachesTheQueue) {
  keys.enableF8Trap();
  keys.armF8Trap([&] { ++runs; });
  keys.pressKey("x");
  keys.pressF8();
  EXPECT_EQ(runs, 0);  // nothing runs asynchronously
  poll();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(keys.readKey(), "x");
  EXPECT_EQ(keys.readKey(), "");
  poll();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(keys.trapState(), TrapState::watching);
}

TEST_F(KeyboardTest, APressBeforeTheFirstArmRunsAsSoonAsArmed) {
  keys.enableF8Trap();
  keys.pressF8();
  poll();
  // With no action armed, the poll leaves the press remembered instead of using it up.
  EXPECT_TRUE(keys.pressRemembered());
  keys.armF8Trap([&] { ++runs; });
  poll();
  EXPECT_EQ(runs, 1);
}

TEST_F(KeyboardTest, PressesWhileHeldGiveExactlyOneMoreRunAfterTheHoldEnds) {
  keys.enableF8Trap();
  keys.armF8Trap([&] {
    ++runs;
    if (runs == 1) {
      EXPECT_EQ(keys.trapState(), TrapState::held);
      for (int i = 0; i < 3; ++i) keys.pressF8();
      keys.pollTraps();  // held: does not start again
      EXPECT_EQ(runs, 1);
    }
    throw Unwind{};
  });
  keys.pressF8();
  poll();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(keys.trapState(), TrapState::watching);  // the unwinding ended the hold
  // The three presses made during the hold count as one, so this poll runs the action once more
  // and the next finds nothing.
  poll();
  EXPECT_EQ(runs, 2);
  poll();
  EXPECT_EQ(runs, 2);
}

TEST_F(KeyboardTest, TheActionArmedWhenThePendingPressRunsIsTheOneThatRuns) {
  std::string ran;
  keys.enableF8Trap();
  keys.armF8Trap([&] {
    ran += "quit;";
    keys.pressF8();
    // Armed after the press but before the poll that serves it. An action fixed at the time of the
    // press would give "quit;quit;" instead.
    keys.armF8Trap([&] { ran += "abandon;"; });
  });
  keys.pressF8();
  poll();
  poll();
  EXPECT_EQ(ran, "quit;abandon;");
}

TEST_F(KeyboardTest, EnableEndsAHoldAndMakesARememberedPressPending) {
  keys.enableF8Trap();
  keys.armF8Trap([&] {
    ++runs;
    if (runs == 1) {
      keys.pressF8();
      // Enabling ends the hold from inside the action, so the nested pollTraps runs the action
      // again at once. On that second run runs is 2, which skips this branch and ends the
      // recursion; the single poll below thus counts two runs.
      keys.enableF8Trap();  // as a restart does from inside an action
      EXPECT_EQ(keys.trapState(), TrapState::watching);
      keys.pollTraps();
    }
  });
  keys.pressF8();
  poll();
  EXPECT_EQ(runs, 2);
}

TEST_F(KeyboardTest, NoActionRunsOnceActionsAreStopped) {
  keys.enableF8Trap();
  keys.armF8Trap([&] { ++runs; });
  keys.stopTrapActions();
  keys.pressF8();
  poll();
  EXPECT_EQ(runs, 0);
}

TEST_F(KeyboardTest, BreakFlagIsTakenByTheFirstReadAsValue3) {
  int stops = 0;
  keys.onBreak = [&] { ++stops; };
  keys.pressKey("a");
  keys.pressBreak();
  EXPECT_EQ(stops, 1);
  EXPECT_TRUE(keys.breakFlag());
  // The break comes out ahead of the "a" typed before it, because the flag is looked at before the
  // queue.
  EXPECT_EQ(keys.readKey(), "\x03");
  EXPECT_FALSE(keys.breakFlag());
  EXPECT_EQ(keys.readKey(), "a");
  keys.pressBreak();
  EXPECT_TRUE(keys.takeBreak());
  EXPECT_FALSE(keys.takeBreak());
}

TEST(KeyboardEvents, EachPlatformEventReachesTheKeyboardAsItsOwnPressOrNotAtAll) {
  using Kind = KeyEvent::Kind;
  struct Case {
    Kind kind;
    bool taken;
    KeyValue read;  // with the trap off F8 is queued as an ordinary key
  };
  const Case cases[] = {{Kind::key, true, "u"},
                        {Kind::f8, true, keys::f8},
                        {Kind::breakKey, true, keys::breakKey},
                        {Kind::suspend, false, keys::none},
                        {Kind::cursorReport, false, keys::none},
                        {Kind::focusChange, false, keys::none}};
  for (const Case& c : cases) {
    KeyboardInput keys;
    KeyEvent event;
    event.kind = c.kind;
    // Set for each kind, so an event that wrongly passed its value on would show up as a "u" in
    // the read below.
    event.value = "u";  // only a key gives it
    event.row = 3;
    event.column = 2;
    EXPECT_EQ(keys.press(event), c.taken) << static_cast<int>(c.kind);
    EXPECT_EQ(keys.readKey(), c.read) << static_cast<int>(c.kind);
    EXPECT_EQ(keys.readKey(), keys::none);
  }
}

TEST_F(KeyboardTest, PressesFromAnotherThreadAreSeenAndWakeAWaiter) {
  keys.enableF8Trap();
  keys.armF8Trap([&] { ++runs; });
  // Ten keys fit in the queue of 15, so none is lost however late the reading thread gets its
  // turn.
  std::thread typist([&] {
    for (int i = 0; i < 10; ++i) keys.pressKey("k");
    keys.pressF8();
  });
  int read = 0;
  while (read < 10 || runs == 0) {
    keys.waitForActivity(std::chrono::milliseconds(50));
    if (!keys.readKey().empty()) ++read;
    // The action runs inside this poll, on the test's own thread, so runs needs no lock although
    // F8 is pressed on the other.
    poll();
  }
  typist.join();
  EXPECT_EQ(read, 10);
  EXPECT_EQ(runs, 1);
}

// A delay's sleep ends early only for what it has to act on; keys wait for the next read.
TEST_F(KeyboardTest, ASleepEndsEarlyForF8ANewBreakOrAWakeAndNotForKeys) {
  using Clock = std::chrono::steady_clock;
  using std::chrono::milliseconds;
  keys.enableF8Trap();
  keys.armF8Trap([&] { ++runs; });
  struct Case {
    const char* what;
    std::function<void()> before;  // on this thread, before the sleep
    std::function<void()> during;  // on another, once the sleep has begun
    bool endsEarly;
  };
  const Case cases[] = {
      {"F8", [] {}, [&] { keys.pressF8(); }, true},
      {"the break key", [] {}, [&] { keys.pressBreak(); }, true},
      {"a wake", [] {}, [&] { keys.wake(); }, true},
      {"an ordinary key", [] {}, [&] { keys.pressKey("k"); }, false},
      // Left for the next key read or tone request: it does not end every sleep after it.
      {"a break pressed before", [&] { keys.pressBreak(); }, [] {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.before();
    // The wide margin keeps a slow machine from failing the test: a press at about 100 ms must end
    // a 20 s sleep within 10 s, while a sleep that must last is only 300 ms, still well past the
    // press.
    const milliseconds length = c.endsEarly ? milliseconds(20'000) : milliseconds(300);
    const Clock::time_point start = Clock::now();
    std::thread presser([&] {
      std::this_thread::sleep_until(start + milliseconds(100));
      c.during();
    });
    keys.sleepUntil(start + length);
    const Clock::duration slept = Clock::now() - start;
    presser.join();
    if (c.endsEarly) {
      EXPECT_LT(slept, length / 2);
    } else {
      EXPECT_GE(slept, length);
    }
    // Uses up what the case left behind, an F8 press, a break or a key, so that the next case's
    // sleep starts with nothing waiting. The presser is joined by then, so nothing can arrive
    // afterwards.
    poll();
    keys.takeBreak();
    keys.readKey();
  }
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace quorble

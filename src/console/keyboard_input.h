#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

#include "console/key_event.h"
#include "console/key_value.h"
#include "console/pointer_place.h"

namespace quorble {

// The key queue, the F8 trap and the break flag, and where the pointer was last seen. Key
// presses may arrive on another thread (the terminal's reader); the program's flow of control
// reads and polls.
class KeyboardInput {
 public:
  static constexpr std::size_t queueCapacity = 15;

  enum class TrapState { off, watching, held };

  // --- from the key source (any thread) ---
  void pressKey(const KeyValue& value);  // an ordinary key; lost when the queue is full
  void pressF8();                        // F8 with or without Shift, Ctrl or Alt
  void pressBreak();                     // the break key
  // The pointer is over this cell of the screen now. Never queued: only its latest place is
  // kept, and no key read ever takes it.
  void movePointer(PointerPlace place);
  // The key, F8 or break key of an event, as above, or the pointer's place (row and column of
  // the screen, the platform's business to find); false for any other kind of event, which the
  // platform acts on itself.
  bool press(const KeyEvent& event);
  // Runs (on the pressing thread) when the break key is pressed, once the break flag is set:
  // stops a sounding tone.
  std::function<void()> onBreak;

  // --- from the program ---
  KeyValue readKey();
  // Where the pointer was last seen over the screen; nothing while it has not been.
  std::optional<PointerPlace> pointer() const;
  void enableF8Trap();
  void armF8Trap(std::function<void()> action);
  // One relaxed atomic load when nothing is pending.
  void pollTraps() {
    if (pending_.load(std::memory_order_relaxed)) runPendingAction();
  }
  // Once the failure stop has begun, no trap action runs any more.
  void stopTrapActions();
  // Clears the break flag if set; true when it was set.
  bool takeBreak();
  // Blocks until a key, a break or a pending F8 is there, or the timeout passes.
  void waitForActivity(std::chrono::milliseconds timeout);
  // Blocks until the deadline on the monotonic clock, or sooner for what a sleeping delay must
  // not sleep through: a pending F8, the break key pressed meanwhile, a wake(). Keys typed
  // meanwhile do not end it; they wait in the queue for the program's next read.
  void sleepUntil(std::chrono::steady_clock::time_point deadline);
  // The same for a wait whose end acts on the break (a tone request waiting for the tone before
  // it): any break ends it, also one pressed after the caller last looked and before this
  // sleep began.
  void sleepUntilOrBreak(std::chrono::steady_clock::time_point deadline);
  // Wakes a waitForActivity or sleepUntil early (a resize or a lost terminal wants attention).
  void wake();

  // --- for tests and the presenter ---
  TrapState trapState() const;
  bool pressRemembered() const;
  std::size_t queuedKeys() const;
  bool breakFlag() const { return break_.load(); }

 private:
  void runPendingAction();
  void endHold();
  void updatePending();  // caller holds mutex_

  mutable std::mutex mutex_;
  std::condition_variable activity_;
  std::deque<KeyValue> queue_;
  TrapState state_ = TrapState::off;
  bool remembered_ = false;
  bool actionsStopped_ = false;
  std::function<void()> action_;
  std::atomic<bool> pending_{false};
  std::atomic<bool> break_{false};
  std::atomic<std::uint32_t> pointer_{0};  // row << 16 | column, 0 until the pointer is seen
  bool woken_ = false;
};

}  // namespace quorble

#include "console/keyboard_input.h"

#include <utility>

namespace quorble {

void KeyboardInput::pressKey(const KeyValue& value) {
  {
    std::lock_guard lock(mutex_);
    if (queue_.size() >= queueCapacity) return;  // typed ahead too far: the key is lost
    queue_.push_back(value);
  }
  activity_.notify_all();
}

void KeyboardInput::pressF8() {
  {
    std::lock_guard lock(mutex_);
    if (state_ == TrapState::off) {
      if (queue_.size() < queueCapacity) queue_.push_back(keys::f8);
    } else {
      remembered_ = true;
      updatePending();
    }
  }
  activity_.notify_all();
}

void KeyboardInput::pressBreak() {
  // The flag first: a tone request that finds the tone stopped must find the flag set too,
  // or it would start its tone and the break would be left to the next key read. Set under
  // the lock, so a sleep that has just found it clear is already waiting for the notice.
  {
    std::lock_guard lock(mutex_);
    break_.store(true);
  }
  if (onBreak) onBreak();
  activity_.notify_all();
}

void KeyboardInput::movePointer(PointerPlace place) {
  const auto row = static_cast<std::uint32_t>(place.row) & 0xffff;
  const auto column = static_cast<std::uint32_t>(place.column) & 0xffff;
  pointer_.store(row << 16 | column, std::memory_order_relaxed);
}

std::optional<PointerPlace> KeyboardInput::pointer() const {
  const std::uint32_t place = pointer_.load(std::memory_order_relaxed);
  if (place == 0) return std::nullopt;
  return PointerPlace{static_cast<int>(place >> 16), static_cast<int>(place & 0xffff)};
}

bool KeyboardInput::press(const KeyEvent& event) {
  switch (event.kind) {
    case KeyEvent::Kind::key:
      pressKey(event.value);
      return true;
    case KeyEvent::Kind::f8:
      pressF8();
      return true;
    case KeyEvent::Kind::breakKey:
      pressBreak();
      return true;
    case KeyEvent::Kind::pointer:
      movePointer(PointerPlace{event.row, event.column});
      return true;
    case KeyEvent::Kind::suspend:
    case KeyEvent::Kind::cursorReport:
    case KeyEvent::Kind::focusChange:
    case KeyEvent::Kind::statusReport:
      return false;
  }
  return false;
}

KeyValue KeyboardInput::readKey() {
  if (takeBreak()) return keys::breakKey;
  std::lock_guard lock(mutex_);
  if (queue_.empty()) return keys::none;
  KeyValue value = std::move(queue_.front());
  queue_.pop_front();
  return value;
}

bool KeyboardInput::takeBreak() {
  return break_.exchange(false);
}

void KeyboardInput::enableF8Trap() {
  std::lock_guard lock(mutex_);
  state_ = TrapState::watching;
  updatePending();
}

void KeyboardInput::armF8Trap(std::function<void()> action) {
  std::lock_guard lock(mutex_);
  action_ = std::move(action);
  updatePending();
}

void KeyboardInput::stopTrapActions() {
  std::lock_guard lock(mutex_);
  actionsStopped_ = true;
  updatePending();
}

void KeyboardInput::updatePending() {
  pending_.store(state_ == TrapState::watching && remembered_ && action_ && !actionsStopped_,
                 std::memory_order_relaxed);
}

void KeyboardInput::runPendingAction() {
  std::function<void()> action;
  {
    std::lock_guard lock(mutex_);
    if (!(state_ == TrapState::watching && remembered_ && action_ && !actionsStopped_)) {
      updatePending();
      return;
    }
    remembered_ = false;
    state_ = TrapState::held;
    updatePending();
    action = action_;
  }
  // The hold ends however control leaves the action: by returning or by unwinding.
  struct HoldEnd {
    KeyboardInput& keyboard;
    ~HoldEnd() { keyboard.endHold(); }
  } holdEnd{*this};
  action();
}

void KeyboardInput::endHold() {
  std::lock_guard lock(mutex_);
  if (state_ == TrapState::held) state_ = TrapState::watching;
  updatePending();
}

void KeyboardInput::waitForActivity(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  activity_.wait_for(lock, timeout, [this] {
    return !queue_.empty() || break_.load() || pending_.load() || woken_;
  });
  woken_ = false;
}

void KeyboardInput::sleepUntil(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  // A break already waiting is the next key read's or tone request's: only a new one wakes.
  const bool breakBefore = break_.load();
  activity_.wait_until(
      lock, deadline, [&] { return pending_.load() || woken_ || (break_.load() && !breakBefore); });
  woken_ = false;
}

void KeyboardInput::sleepUntilOrBreak(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  activity_.wait_until(lock, deadline, [&] { return pending_.load() || woken_ || break_.load(); });
  woken_ = false;
}

void KeyboardInput::wake() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
  }
  activity_.notify_all();
}

KeyboardInput::TrapState KeyboardInput::trapState() const {
  std::lock_guard lock(mutex_);
  return state_;
}

bool KeyboardInput::pressRemembered() const {
  std::lock_guard lock(mutex_);
  return remembered_;
}

std::size_t KeyboardInput::queuedKeys() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

}  // namespace quorble

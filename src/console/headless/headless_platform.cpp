/*
 * Runs the console on virtual time: the clock stands still until a clock read, calibration spin,
 * delay pass, wait or scripted suspension moves it. Script calls file events by time in timed_ or
 * in order in whenIdle_, and deliver turns each into a key press or a change of display or
 * suspension state. Timed events stay queued until open has supplied the keyboard, and are then
 * handed over as advanceTo passes their times. ScriptEnded unwinds out of whichever call exhausts
 * the script or passes the limit.
 */
#include "console/headless/headless_platform.h"

#include "console/keyboard_input.h"
#include "console/text_screen.h"

namespace quorble {

HeadlessPlatform::HeadlessPlatform() = default;

void HeadlessPlatform::keyAt(std::int64_t at, const KeyValue& key) {
  // Events filed for the same time keep the order they were added in, so keys sharing a time
  // arrive as scripted.
  timed_.emplace(at, keyboardEvent(KeyEvent::Kind::key, key));
}
void HeadlessPlatform::f8At(std::int64_t at) {
  timed_.emplace(at, keyboardEvent(KeyEvent::Kind::f8));
}
void HeadlessPlatform::breakAt(std::int64_t at) {
  timed_.emplace(at, keyboardEvent(KeyEvent::Kind::breakKey));
}
void HeadlessPlatform::shrinkAt(std::int64_t at) {
  timed_.emplace(at, Event{Event::Kind::shrink});
}
void HeadlessPlatform::enlargeAt(std::int64_t at) {
  timed_.emplace(at, Event{Event::Kind::enlarge});
}
void HeadlessPlatform::suspendAt(std::int64_t at, std::int64_t length) {
  timed_.emplace(at, Event{Event::Kind::suspend, {}, length});
}
void HeadlessPlatform::keyWhenIdle(const KeyValue& key) {
  whenIdle_.push_back(keyboardEvent(KeyEvent::Kind::key, key));
}
void HeadlessPlatform::f8WhenIdle() {
  whenIdle_.push_back(keyboardEvent(KeyEvent::Kind::f8));
}
void HeadlessPlatform::breakWhenIdle() {
  whenIdle_.push_back(keyboardEvent(KeyEvent::Kind::breakKey));
}
void HeadlessPlatform::typeWhenIdle(const std::string& text) {
  for (char c : text) keyWhenIdle(KeyValue(1, c));
}

void HeadlessPlatform::pointerAt(std::int64_t at, int row, int column) {
  Event event = keyboardEvent(KeyEvent::Kind::pointer);
  event.keyboard.row = row;
  event.keyboard.column = column;
  timed_.emplace(at, event);
}

void HeadlessPlatform::watchPointer(bool wanted) {
  if (wanted == pointerWatched_) return;
  pointerWatched_ = wanted;
  ++pointerWatchChanges_;
}

void HeadlessPlatform::setTimeOfDay(int hour, int minute, int sec, int hundredths) {
  startOfDay_ = ((hour * 60LL + minute) * 60 + sec) * second + hundredths * 10 * millisecond;
}

void HeadlessPlatform::setSpeedCount(int speedCount) {
  costs.clockRead = 0;
  // With reads free, the spin is the whole step. For 4000 it costs 249938 ns: 4000 steps fit in a
  // second, 4001 overrun it by 1938 ns.
  costs.calibrationSpin = stepCostFor(speedCount);
}

bool HeadlessPlatform::open(KeyboardInput& keys) {
  if (!openResult_) return false;
  keys_ = &keys;
  opened_ = true;
  // Events scripted for time 0 arrive here; keys_ must be set first, or deliverDue does nothing.
  deliverDue();
  return true;
}

void HeadlessPlatform::close(bool normalEnd, const TextScreen&) {
  closed_ = true;
  closedNormally_ = normalEnd;
}

void HeadlessPlatform::present(const TextScreen& screen) {
  if (screen.revision() == lastRevision_) return;
  // Stored before the callback, so a present of the unchanged screen from inside onPresent returns
  // at once.
  lastRevision_ = screen.revision();
  ++presents_;
  if (onPresent) onPresent(screen);
}

TimeOfDay HeadlessPlatform::localTimeOfDay() {
  advance(costs.clockRead);
  ++clockReads_;
  const std::int64_t day = 86400 * second;
  // Wraps at midnight: a start of 23:59:59 read 2 s later gives 00:00:01. Freezing holds only this
  // reading; now_ still moves.
  std::int64_t t = (startOfDay_ + (timeFrozen_ ? 0 : now_)) % day;
  TimeOfDay time;
  time.hour = static_cast<int>(t / (3600 * second));
  t %= 3600 * second;
  time.minute = static_cast<int>(t / (60 * second));
  t %= 60 * second;
  time.second = static_cast<int>(t / second);
  time.hundredths = static_cast<int>(t % second / (10 * millisecond));
  return time;
}

void HeadlessPlatform::delay(std::uint64_t passes, const DelayPace& pace, const TextScreen&,
                             KeyboardInput& keys) {
  // Pass by pass, so that a scenario sees each one: the trap polled, the events due delivered.
  const std::int64_t start = now_;
  for (std::uint64_t pass = 1; pass <= passes; ++pass) {
    keys.pollTraps();
    ++delayPasses_;
    // Measured from start, so rounding never adds up: at speed count 3000 passes end at 8333,
    // 16667 and 25000 ns.
    advanceTo(start + pace.endOfPass(pass));
  }
}

void HeadlessPlatform::calibrationSpin() {
  advance(costs.calibrationSpin);
}

void HeadlessPlatform::idle(KeyboardInput&) {
  ++idles_;
  // Idle events go before timed ones, one per call, and take no virtual time.
  if (!whenIdle_.empty()) {
    Event event = whenIdle_.front();
    whenIdle_.pop_front();
    deliver(event);
    return;
  }
  if (timed_.empty()) throw ScriptEnded{"waiting for a key with none left in the script"};
  advanceTo(timed_.begin()->first);
}

void HeadlessPlatform::waitTowards(std::int64_t deadline, KeyboardInput&) {
  std::int64_t until = deadline;
  // Stops at the next timed event, so the caller can react to it before the deadline.
  if (!timed_.empty() && timed_.begin()->first < until) until = timed_.begin()->first;
  advanceTo(until);
}

std::optional<std::int64_t> HeadlessPlatform::takeSuspension() {
  std::optional<std::int64_t> taken;
  taken.swap(suspended_);
  return taken;
}

void HeadlessPlatform::queueTone(int hz, int length32) {
  std::lock_guard lock(tonesMutex_);
  tones_.push_back(ToneRecord{now_, hz, length32});
}

void HeadlessPlatform::stopTone() {
  std::lock_guard lock(tonesMutex_);
  tones_.push_back(ToneRecord{now_, 0, 0});
}

void HeadlessPlatform::advance(std::int64_t nanos) {
  advanceTo(now_ + nanos);
}

void HeadlessPlatform::advanceTo(std::int64_t at) {
  if (at > now_) now_ = at;
  // Checked before delivery: events reached only beyond the limit are never handed over.
  if (now_ > limit_) throw ScriptEnded{"virtual time limit"};
  if (!timed_.empty() && timed_.begin()->first <= now_) deliverDue();
}

void HeadlessPlatform::deliverDue() {
  while (keys_ && !timed_.empty() && timed_.begin()->first <= now_) {
    Event event = timed_.begin()->second;
    // Removed before delivery, which may throw or move now_; the loop then tests the next event
    // against the new time.
    timed_.erase(timed_.begin());
    deliver(event);
  }
}

void HeadlessPlatform::deliver(const Event& event) {
  switch (event.kind) {
    case Event::Kind::keyboard:
      keys_->press(event.keyboard);
      break;
    case Event::Kind::shrink:
      displayFits_ = false;
      break;
    case Event::Kind::enlarge:
      displayFits_ = true;
      break;
    // Suspensions not yet taken add up: 2 s and 3 s are taken as 5 s.
    case Event::Kind::suspend:
      // Stopped where it stands: the time passes at once; events due meanwhile come after.
      suspended_ = suspended_.value_or(0) + event.length;
      // Not through advanceTo, which would deliver later events from within this one.
      now_ += event.length;
      if (now_ > limit_) throw ScriptEnded{"virtual time limit"};
      break;
  }
}

}  // namespace quorble

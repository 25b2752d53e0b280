#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/console_platform.h"
#include "console/key_event.h"
#include "console/key_value.h"

namespace quorble {

// Thrown when a headless run has nothing left to do: the program waits for a key and the
// script has none, or virtual time passed the run's limit.
struct ScriptEnded {
  std::string why;
};

// A console platform without a terminal: a virtual clock that advances by a fixed cost per
// clock read and calibration step and pass by pass through a delay, a key script keyed to
// virtual time or to the program's key waits, a record of tones, and the screen model as the
// only display.
class HeadlessPlatform : public ConsolePlatform, public AudioSink {
 public:
  static constexpr std::int64_t second = 1'000'000'000;
  static constexpr std::int64_t millisecond = 1'000'000;

  // A calibration step cost that makes the speed measurement give exactly speedCount.
  static constexpr std::int64_t stepCostFor(int speedCount) {
    // The counted second starts with the read that sets the mark; steps of a little more than
    // 1 s / (n + 1) then fit n more reads into it, whatever the phase within a step.
    return (second + speedCount) / (speedCount + 1);
  }

  // Delay passes take the time the console's pace gives them.
  struct Costs {
    std::int64_t clockRead = 0;
    // speedCount 4000, so passes last 6.25 µs before and after the measurement alike.
    std::int64_t calibrationSpin = stepCostFor(DelayPace::unmeasuredSpeedCount);
  };

  struct ToneRecord {
    std::int64_t at;  // virtual nanoseconds
    int hz;           // 0 for a stop
    int length32;
  };

  HeadlessPlatform();

  // --- the script ---
  // A key at a virtual time (nanoseconds since the console opened).
  void keyAt(std::int64_t at, const KeyValue& key);
  void f8At(std::int64_t at);
  void breakAt(std::int64_t at);
  // The display becomes too small for the screen (a terminal shrunk below 80x25), or large
  // enough again.
  void shrinkAt(std::int64_t at);
  void enlargeAt(std::int64_t at);
  // The program is suspended at a virtual time and goes on `length` later: the clocks move on
  // by that much at once, and the suspension is there to be taken.
  void suspendAt(std::int64_t at, std::int64_t length);
  // Keys handed over one at a time, each when the program next waits for a key with an
  // empty queue.
  void keyWhenIdle(const KeyValue& key);
  void f8WhenIdle();
  void breakWhenIdle();
  // Several ordinary keys as typed text, each when idle.
  void typeWhenIdle(const std::string& text);
  // The pointer over a cell of the screen at a virtual time (delivered whether or not the game
  // watches it: pointerWatched says whether a terminal would have reported it).
  void pointerAt(std::int64_t at, int row, int column);
  // Local time of day at virtual time 0, and whether it moves at all.
  void setTimeOfDay(int hour, int minute, int second, int hundredths = 0);
  void freezeTimeOfDay(bool frozen) { timeFrozen_ = frozen; }
  void setSpeedCount(int speedCount);
  void setLimit(std::int64_t virtualNanos) { limit_ = virtualNanos; }
  // Open fails, as on a missing terminal.
  void refuseOpen() { openResult_ = false; }

  Costs costs;
  // Runs at every present of a changed screen (once per drawn frame in the games).
  std::function<void(const TextScreen&)> onPresent;

  // --- what happened ---
  std::int64_t now() const { return now_; }
  std::uint64_t delayPasses() const { return delayPasses_; }
  std::uint64_t clockReads() const { return clockReads_; }
  std::uint64_t presents() const { return presents_; }
  std::uint64_t idles() const { return idles_; }
  // Read once no other thread presses a break (a break records its stop where it is pressed).
  const std::vector<ToneRecord>& tones() const { return tones_; }
  bool opened() const { return opened_; }
  bool closed() const { return closed_; }
  bool closedNormally() const { return closedNormally_; }
  // Whether the game wants the pointer now, and how often it has changed its mind.
  bool pointerWatched() const { return pointerWatched_; }
  int pointerWatchChanges() const { return pointerWatchChanges_; }
  KeyboardInput& keyboard() { return *keys_; }

  // --- ConsolePlatform ---
  bool open(KeyboardInput& keys) override;
  void close(bool normalEnd, const TextScreen& screen) override;
  void present(const TextScreen& screen) override;
  TimeOfDay localTimeOfDay() override;
  std::int64_t monotonicNanos() override { return now_; }
  void delay(std::uint64_t passes, const DelayPace& pace, const TextScreen& screen,
             KeyboardInput& keys) override;
  void calibrationSpin() override;
  void idle(KeyboardInput& keys) override;
  void waitTowards(std::int64_t deadline, KeyboardInput& keys) override;
  AudioSink& audio() override { return *this; }
  bool displayFits() override { return displayFits_; }
  std::optional<std::int64_t> takeSuspension() override;
  void watchPointer(bool wanted) override;

  // --- AudioSink ---
  void queueTone(int hz, int length32) override;
  void stopTone() override;

 private:
  // What the keyboard did, or a change of the display, or a suspension.
  struct Event {
    enum class Kind { keyboard, shrink, enlarge, suspend };
    Kind kind = Kind::keyboard;
    KeyEvent keyboard{};      // for Kind::keyboard
    std::int64_t length = 0;  // of a suspension
  };
  static Event keyboardEvent(KeyEvent::Kind kind, KeyValue value = {}) {
    return Event{Event::Kind::keyboard, KeyEvent{kind, std::move(value)}};
  }
  void advance(std::int64_t nanos);
  void advanceTo(std::int64_t at);
  void deliverDue();
  void deliver(const Event& event);

  std::int64_t now_ = 0;
  std::int64_t limit_ = 3600 * second;
  std::int64_t startOfDay_ = 10LL * 3600 * second;
  bool timeFrozen_ = false;
  bool openResult_ = true;
  bool displayFits_ = true;
  std::optional<std::int64_t> suspended_;
  std::multimap<std::int64_t, Event> timed_;
  std::deque<Event> whenIdle_;
  KeyboardInput* keys_ = nullptr;
  std::uint64_t lastRevision_ = ~0ULL;
  std::uint64_t delayPasses_ = 0;
  std::uint64_t clockReads_ = 0;
  std::uint64_t presents_ = 0;
  std::uint64_t idles_ = 0;
  std::mutex tonesMutex_;  // the writers: the program and a break from another thread
  std::vector<ToneRecord> tones_;
  bool opened_ = false;
  bool closed_ = false;
  bool closedNormally_ = false;
  bool pointerWatched_ = false;
  int pointerWatchChanges_ = 0;
};

}  // namespace quorble

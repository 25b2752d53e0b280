#pragma once

#include <cstdint>
#include <optional>

#include "console/audio_sink.h"
#include "console/delay_pace.h"
#include "console/game_clock.h"

namespace quorble {

class KeyboardInput;
class TextScreen;

// The machine-facing edges the console model runs on: a real terminal, or the headless
// platform of the tests. Everything here is small and swappable.
class ConsolePlatform {
 public:
  virtual ~ConsolePlatform() = default;

  // Takes the display and starts feeding key presses into keys. False when it cannot
  // (for example no terminal): nothing has been changed then.
  virtual bool open(KeyboardInput& keys) = 0;
  // Hands the display back; on a failure end the last screen stays readable.
  virtual void close(bool normalEnd, const TextScreen& screen) = 0;
  // Shows the screen model as it stands now.
  virtual void present(const TextScreen& screen) = 0;

  // One reading of the local time of day.
  virtual TimeOfDay localTimeOfDay() = 0;
  // Monotonic time in nanoseconds, for the tone timeline.
  virtual std::int64_t monotonicNanos() = 0;

  // Spends a busyDelay of `passes` passes (at least one) as time, the pass-th ending
  // pace.endOfPass(pass) after the delay's start on the monotonic clock, with the screen as it
  // stands presented. A pending F8 acts within it (keys.pollTraps()) as between two passes.
  virtual void delay(std::uint64_t passes, const DelayPace& pace, const TextScreen& screen,
                     KeyboardInput& keys) = 0;
  // The spin of one speed calibration step, beside its clock read.
  virtual void calibrationSpin() = 0;
  // A key wait found nothing: wait a little for input without burning a core.
  virtual void idle(KeyboardInput& keys) = 0;
  // One pass of waiting for the monotonic clock to reach deadline (a tone still sounding).
  virtual void waitTowards(std::int64_t deadline, KeyboardInput& keys) = 0;

  virtual AudioSink& audio() = 0;

  // Whether the display can show the screen now: a terminal smaller than 80x25 shows a notice
  // instead, and a game must not go on unseen behind it. A platform without a size of its own
  // always can.
  virtual bool displayFits() { return true; }
  // The program was suspended (Ctrl+Z, or a stop from outside) and has gone on since the last
  // take: how long it stood stopped, in nanoseconds. Nothing when it was not.
  virtual std::optional<std::int64_t> takeSuspension() { return std::nullopt; }
  // The game wants the pointer's place (a rally runs), or no longer. A platform that can report
  // the pointer hands its moves to the keyboard (KeyboardInput::movePointer) while it is wanted;
  // one without a pointer ignores this.
  virtual void watchPointer(bool /*wanted*/) {}
};

}  // namespace quorble

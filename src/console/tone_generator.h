#pragma once

#include <atomic>
#include <cstdint>

#include "console/audio_sink.h"

namespace quorble {

// The tone timeline on the monotonic clock: at most one tone, its frequency and when it
// ends. The console decides when to wait; the sink only renders.
class ToneGenerator {
 public:
  // A clock tick of the PC timer, 65536 / 1193180 s; lengths count thirty-seconds of it.
  static constexpr double tickSeconds = 65536.0 / 1193180.0;
  static constexpr int maxLength32 = 65535;

  explicit ToneGenerator(AudioSink& sink) : sink_(sink) {}

  // durationTicks x 32, rounded, at most 65535.
  static int lengthOf(double durationTicks);
  // How long length32 thirty-seconds of a tick last.
  static constexpr double secondsOf(int length32) { return length32 * tickSeconds / 32.0; }
  static std::int64_t nanosOf(int length32);

  // True while a tone sounds at monotonic time now.
  bool sounding(std::int64_t now) const { return now < endsAt_.load(); }
  std::int64_t endsAt() const { return endsAt_.load(); }
  // Starts a tone at startAt (the end of the previous one when it had to wait).
  void start(int hz, int length32, std::int64_t startAt);
  // Silence at once; safe from any thread (the break key).
  void stop();

 private:
  AudioSink& sink_;
  std::atomic<std::int64_t> endsAt_{0};
};

}  // namespace quorble

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quorble {

// Turns queued tones into square-wave samples, one tone at a time, each following the
// previous one without a gap; the phase runs on, so joined tones do not click. Not
// thread-safe: the audio output guards it with the device lock.
class ToneRenderer {
 public:
  static constexpr std::int16_t amplitude = 8192;  // a quarter of full scale
  static constexpr std::size_t capacity = 8;

  // rate: samples per second. leadSamples: silence before a tone that starts while nothing
  // is rendering. It must exceed one device buffer, so that a tone requested when the one
  // before it ends is still queued behind it, not after a buffer of silence.
  ToneRenderer(int rate, int leadSamples) : rate_(rate), leadSamples_(leadSamples) {}

  // Samples in length32 thirty-seconds of a clock tick (the tone generator's), rounded.
  static std::int64_t samplesOf(int length32, int rate);

  // A tone requested at monotonic time nowNanos. It keeps the gap to the end of the tone
  // before it when that one is still rendering, and joins it when it comes at its end
  // (within joinToleranceNanos) or earlier. False when the queue is full.
  bool add(int hz, int length32, std::int64_t nowNanos);
  // Silence at once; everything queued is dropped.
  void stop();
  void render(std::int16_t* out, std::size_t count);

  bool busy() const { return size_ > 0; }
  int rate() const { return rate_; }

  static constexpr std::int64_t joinToleranceNanos = 3'000'000;

 private:
  struct Pending {
    std::uint32_t phaseStep;  // 0: silent (too high to render)
    std::int64_t silence;     // samples before the tone
    std::int64_t samples;     // samples of the tone
  };

  int rate_;
  int leadSamples_;
  std::array<Pending, capacity> queue_{};
  std::size_t head_ = 0;
  std::size_t size_ = 0;
  std::uint32_t phase_ = 0;
  std::int64_t lastEndNanos_ = 0;  // 0: nothing to follow
};

}  // namespace quorble

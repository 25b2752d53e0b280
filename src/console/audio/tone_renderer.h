#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quorble {

// Turns queued tones into square-wave samples, one tone at a time, each following the
// previous one without a gap; the phase runs on, so joined tones do not click. Not
// thread-safe: the audio output guards it with a lock of its own.
//
// Rendering runs ahead of the clock by what the device buffers. A tone that starts from
// quiet is placed where the stream stands at the moment it was requested (the end of what has
// been rendered, on by the time since), with no more silence before it than that: so every
// tone lies the same distance after its request, and one requested when the previous one ends
// on the clock finds that one still queued and joins it.
class ToneRenderer {
 public:
  static constexpr std::int16_t amplitude = 8192;  // a quarter of full scale
  static constexpr std::size_t capacity = 8;

  // rate: samples per second. startLeadSamples: how far a stream that has just started renders
  // ahead of the clock (the device's first buffers come at once), and so the lead before a
  // tone requested at the moment of the stream's first render.
  ToneRenderer(int rate, int startLeadSamples) : rate_(rate), startLead_(startLeadSamples) {}

  // Samples in length32 thirty-seconds of a clock tick (the tone generator's), rounded.
  static std::int64_t samplesOf(int length32, int rate);
  // The square wave of hz at rate: how far its phase (a full cycle is 2^32) moves a sample, 0
  // where it cannot be rendered (at half the rate or above); and its sample at a phase.
  static std::uint32_t phaseStepOf(int hz, int rate);
  static std::int16_t squareAt(std::uint32_t phase) {
    return phase < 0x80000000u ? amplitude : static_cast<std::int16_t>(-amplitude);
  }

  // A tone requested at monotonic time nowNanos. It keeps the gap to the end of the tone
  // before it when that one is still rendering, and joins it when it comes at its end
  // (within joinToleranceNanos) or earlier. False when the queue is full.
  bool add(int hz, int length32, std::int64_t nowNanos);
  // Silence at once; everything queued is dropped.
  void stop();
  // count samples, rendered at monotonic time nowNanos (a device's callback).
  void render(std::int16_t* out, std::size_t count, std::int64_t nowNanos);
  // A new stream: the next render is its first. Tones that have ended by nowNanos are dropped,
  // the others start afresh (a stream lost in the middle of a tone does not finish it).
  void restart(std::int64_t nowNanos);

  bool busy() const { return size_ > 0; }
  // Samples of silence rendered since the last tone ended (0 while busy).
  std::int64_t quietSamples() const { return quiet_; }
  int rate() const { return rate_; }

  static constexpr std::int64_t joinToleranceNanos = 3'000'000;

 private:
  struct Pending {
    std::uint32_t phaseStep;  // 0: silent (too high to render)
    std::int64_t silence;     // samples before the tone; -1 until placed on the stream
    std::int64_t samples;     // samples of the tone
    std::int64_t startNanos;  // when it starts on the monotonic clock
    std::int64_t endNanos;
  };

  std::int64_t samplesIn(std::int64_t nanos) const;
  // Places a fresh tone at the head: silence up to where the stream stands at its start.
  void place(Pending& tone, std::int64_t nowNanos);

  int rate_;
  int startLead_;
  std::array<Pending, capacity> queue_{};
  std::size_t head_ = 0;
  std::size_t size_ = 0;
  std::uint32_t phase_ = 0;
  std::int64_t lastEndNanos_ = 0;  // 0: nothing to follow
  std::int64_t quiet_ = 0;
  // When the last render was; none yet on a new stream.
  bool rendered_ = false;
  std::int64_t lastRenderNanos_ = 0;
};

}  // namespace quorble

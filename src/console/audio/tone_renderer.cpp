#include "console/audio/tone_renderer.h"

#include <cmath>

#include "console/tone_generator.h"

namespace quorble {

std::int64_t ToneRenderer::samplesOf(int length32, int rate) {
  return std::llround(ToneGenerator::secondsOf(length32) * rate);
}

bool ToneRenderer::add(int hz, int length32, std::int64_t nowNanos) {
  if (size_ == capacity || length32 <= 0) return false;

  std::int64_t start = nowNanos;
  if (lastEndNanos_ != 0 && nowNanos <= lastEndNanos_ + joinToleranceNanos) {
    start = lastEndNanos_;
  }
  Pending tone{};
  if (busy()) {
    tone.silence = std::llround(static_cast<double>(start - lastEndNanos_) * rate_ / 1e9);
  } else {
    tone.silence = leadSamples_;
  }
  tone.samples = samplesOf(length32, rate_);
  // A full cycle is 2^32; at half the rate or above a square wave cannot be rendered.
  const auto step = static_cast<std::uint64_t>(
      std::llround(static_cast<double>(hz) * 4294967296.0 / static_cast<double>(rate_)));
  tone.phaseStep = hz > 0 && step < (1ULL << 31) ? static_cast<std::uint32_t>(step) : 0;

  queue_[(head_ + size_) % capacity] = tone;
  ++size_;
  lastEndNanos_ = start + ToneGenerator::nanosOf(length32);
  return true;
}

void ToneRenderer::stop() {
  head_ = 0;
  size_ = 0;
  lastEndNanos_ = 0;
}

void ToneRenderer::render(std::int16_t* out, std::size_t count) {
  std::size_t i = 0;
  while (i < count) {
    if (size_ == 0) {
      for (; i < count; ++i) out[i] = 0;
      return;
    }
    Pending& tone = queue_[head_];
    for (; i < count && tone.silence > 0; ++i, --tone.silence) out[i] = 0;
    for (; i < count && tone.silence == 0 && tone.samples > 0; ++i, --tone.samples) {
      if (tone.phaseStep == 0) {
        out[i] = 0;
        continue;
      }
      out[i] = phase_ < 0x80000000u ? amplitude : static_cast<std::int16_t>(-amplitude);
      phase_ += tone.phaseStep;
    }
    if (tone.silence == 0 && tone.samples == 0) {
      head_ = (head_ + 1) % capacity;
      --size_;
    }
  }
}

}  // namespace quorble

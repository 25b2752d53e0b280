#include "console/audio/tone_renderer.h"

#include <algorithm>
#include <cmath>

#include "console/tone_generator.h"

namespace quorble {

std::int64_t ToneRenderer::samplesOf(int length32, int rate) {
  return std::llround(ToneGenerator::secondsOf(length32) * rate);
}

std::uint32_t ToneRenderer::phaseStepOf(int hz, int rate) {
  const auto step = static_cast<std::uint64_t>(
      std::llround(static_cast<double>(hz) * 4294967296.0 / static_cast<double>(rate)));
  return hz > 0 && step < (1ULL << 31) ? static_cast<std::uint32_t>(step) : 0;
}

std::int64_t ToneRenderer::samplesIn(std::int64_t nanos) const {
  return std::llround(static_cast<double>(nanos) * rate_ / 1e9);
}

bool ToneRenderer::add(int hz, int length32, std::int64_t nowNanos) {
  if (size_ == capacity || length32 <= 0) return false;

  std::int64_t start = nowNanos;
  if (lastEndNanos_ != 0 && nowNanos <= lastEndNanos_ + joinToleranceNanos) {
    start = lastEndNanos_;
  }
  Pending tone{};
  // Behind a tone still rendering, the gap between the two; from quiet, placed on the stream
  // at the next render.
  tone.silence = busy() ? samplesIn(start - lastEndNanos_) : -1;
  tone.samples = samplesOf(length32, rate_);
  tone.startNanos = start;
  tone.endNanos = start + ToneGenerator::nanosOf(length32);
  tone.phaseStep = phaseStepOf(hz, rate_);

  queue_[(head_ + size_) % capacity] = tone;
  ++size_;
  lastEndNanos_ = tone.endNanos;
  quiet_ = 0;
  return true;
}

void ToneRenderer::stop() {
  head_ = 0;
  size_ = 0;
  lastEndNanos_ = 0;
}

void ToneRenderer::restart(std::int64_t nowNanos) {
  rendered_ = false;
  while (size_ > 0 && queue_[head_].endNanos <= nowNanos) {
    head_ = (head_ + 1) % capacity;
    --size_;
  }
  if (size_ > 0) queue_[head_].silence = -1;
  if (size_ == 0) lastEndNanos_ = 0;
}

void ToneRenderer::place(Pending& tone, std::int64_t nowNanos) {
  // Where the stream stood at the tone's start: the end of the last render, on by the time
  // since it (this render writes the samples that came due meanwhile); on a stream's first
  // render, the start lead on from now.
  const std::int64_t at = rendered_ ? samplesIn(tone.startNanos - lastRenderNanos_)
                                    : startLead_ + samplesIn(tone.startNanos - nowNanos);
  tone.silence = std::max<std::int64_t>(0, at);
}

void ToneRenderer::render(std::int16_t* out, std::size_t count, std::int64_t nowNanos) {
  if (size_ > 0 && queue_[head_].silence < 0) place(queue_[head_], nowNanos);
  rendered_ = true;
  lastRenderNanos_ = nowNanos;

  std::size_t i = 0;
  while (i < count) {
    if (size_ == 0) {
      quiet_ += static_cast<std::int64_t>(count - i);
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
      out[i] = squareAt(phase_);
      phase_ += tone.phaseStep;
    }
    if (tone.silence == 0 && tone.samples == 0) {
      head_ = (head_ + 1) % capacity;
      --size_;
      quiet_ = 0;
    }
  }
}

}  // namespace quorble

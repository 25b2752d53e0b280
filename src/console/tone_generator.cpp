/*
 * Keeps the time at which the current tone ends and hands the tone itself to the sink.
 */
#include "console/tone_generator.h"

#include <cmath>

namespace quorble {

int ToneGenerator::lengthOf(double durationTicks) {
  const double length = std::round(durationTicks * 32.0);
  // Compared as a double before the cast, since converting a value too large for int is undefined.
  return length >= maxLength32 ? maxLength32 : static_cast<int>(length);
}

std::int64_t ToneGenerator::nanosOf(int length32) {
  return static_cast<std::int64_t>(std::llround(secondsOf(length32) * 1e9));
}

void ToneGenerator::start(int hz, int length32, std::int64_t startAt) {
  endsAt_.store(startAt + nanosOf(length32));
  sink_.queueTone(hz, length32);
}

void ToneGenerator::stop() {
  endsAt_.store(0);
  sink_.stopTone();
}

}  // namespace quorble

#include "console/delay_pace.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorble {

namespace {

constexpr std::uint64_t second = 1'000'000'000;
// Keeps the arithmetic of endOfPass within 64 bits: far more calibration steps in a second
// than any clock read and spin allow.
constexpr double mostSpeedCount = 100'000'000;
constexpr std::int64_t longest = std::numeric_limits<std::int64_t>::max() / 2;

}  // namespace

void DelayPace::measured(double speedCount) {
  if (!(speedCount >= 1)) speedCount = 1;
  speedCount_ = static_cast<std::int64_t>(std::floor(std::min(speedCount, mostSpeedCount)));
}

std::int64_t DelayPace::endOfPass(std::uint64_t pass) const {
  const auto passesPerSecond = static_cast<std::uint64_t>(speedCount_ * passesPerCalibrationStep);
  const std::uint64_t seconds = pass / passesPerSecond;
  const std::uint64_t rest = pass % passesPerSecond;
  if (seconds >= static_cast<std::uint64_t>(longest) / second) return longest;
  const std::uint64_t nanos = (rest * second + passesPerSecond / 2) / passesPerSecond;
  return static_cast<std::int64_t>(seconds * second + nanos);
}

}  // namespace quorble

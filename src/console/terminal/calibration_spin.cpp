/*
 * Sizes a busy-wait by timing it: measure() probes the cost of a unit, runs longer trials and
 * passes their times to unitsFor(), which scales the fastest to stepNanos.
 */
#include "console/terminal/calibration_spin.h"

#include <algorithm>
#include <array>

#include "console/monotonic_clock.h"

namespace quorble {

namespace {

std::int64_t timeSpin(std::uint64_t units) {
  const std::int64_t start = monotonicNow();
  spin(units);
  return monotonicNow() - start;
}

}  // namespace

std::uint64_t CalibrationSpin::unitsFor(std::span<const std::int64_t> trialNanos,
                                        std::uint64_t trialUnits) {
  if (trialNanos.empty()) return 1;
  // At least 1, so that a trial the clock saw as zero cannot become a zero divisor.
  const std::int64_t fastest =
      std::max<std::int64_t>(1, *std::min_element(trialNanos.begin(), trialNanos.end()));
  // 1000 units in 12,000 ns give 1000 * 240,000 / 12,000 = 20,000 units.
  const long double units = static_cast<long double>(trialUnits) * stepNanos / fastest;
  return static_cast<std::uint64_t>(std::clamp<long double>(units + 0.5L, 1, 400'000'000));
}

void CalibrationSpin::measure() {
  // A first guess of the unit's cost, then trials of about half a millisecond each.
  std::uint64_t trialUnits = 1000;
  const std::int64_t probe = std::max<std::int64_t>(1, timeSpin(trialUnits));
  // A probe of 10,000 ns gives 1000 * 500,000 / 10,000 = 50,000 units.
  trialUnits = std::clamp<std::uint64_t>(trialUnits * 500'000 / probe, 1000, 50'000'000);
  std::array<std::int64_t, 7> trials{};
  for (auto& trial : trials) trial = timeSpin(trialUnits);
  unitsPerStep_ = unitsFor(trials, trialUnits);
}

}  // namespace quorble

#pragma once

#include <cstdint>

namespace quorble {

// How long busyDelay passes last. A pass is a fortieth of one speed calibration step, so a
// delay of k × speedCount passes lasts k / 40 seconds whatever speed the title screen measured:
// every game keeps the same pace on every machine, and a disturbed measurement hardly moves it.
class DelayPace {
 public:
  static constexpr std::int64_t passesPerCalibrationStep = 40;
  // Until the first measurement, the pace of a typical one: 6.25 µs a pass.
  static constexpr std::int64_t unmeasuredSpeedCount = 4000;

  // The measurement's result: calibration steps counted in one second. A count below 1 (a step
  // that took the whole second) counts as 1.
  void measured(double speedCount);
  std::int64_t speedCount() const { return speedCount_; }

  // Nanoseconds from a delay's start to the end of its pass-th pass, to the nearest; counts far
  // beyond any the program passes end after centuries.
  std::int64_t endOfPass(std::uint64_t pass) const;

 private:
  std::int64_t speedCount_ = unmeasuredSpeedCount;
};

}  // namespace quorble

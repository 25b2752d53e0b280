#include "console/terminal/calibration_spin.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorble {
namespace {

TEST(CalibrationSpin, SizedByTheFastestTrial) {
  struct Case {
    std::vector<std::int64_t> trials;
    std::uint64_t trialUnits;
    std::uint64_t unitsPerStep;
  };
  for (const Case& c : {
           // 5 ns a unit in the undisturbed trial: 48000 units make 240 µs.
           Case{{1'000'000, 500'000, 700'000}, 100'000, 48'000},
           Case{{600'000}, 1000, 400},
           // A unit slower than a step still spins once.
           Case{{900'000'000}, 1000, 1},
           // A clock that did not move counts as one nanosecond, not a division by zero.
           Case{{0, 0}, 1000, 240'000'000},
           // Never more than the most units allowed.
           Case{{1}, 50'000'000, 400'000'000},
           Case{{}, 1000, 1},
       }) {
    EXPECT_EQ(CalibrationSpin::unitsFor(c.trials, c.trialUnits), c.unitsPerStep);
  }
}

}  // namespace
}  // namespace quorble

#include "console/terminal/spin_pacing.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorble {
namespace {

TEST(SpinPacing, AStepIsFortyPasses) {
  // speedCount is the number of steps in a second: 1 s / (40 × 6 µs) is about 4000.
  EXPECT_EQ(SpinPacing::passesPerCalibrationStep, 40u);
  EXPECT_EQ(SpinPacing::passNanos * SpinPacing::passesPerCalibrationStep, 240'000);
}

TEST(SpinPacing, SizedByTheFastestTrial) {
  struct Case {
    std::vector<std::int64_t> trials;
    std::uint64_t trialUnits;
    std::uint64_t unitsPerPass;
  };
  for (const Case& c : {
           // 5 ns a unit in the undisturbed trial: 1200 units make 6 µs.
           Case{{1'000'000, 500'000, 700'000}, 100'000, 1200},
           Case{{600'000}, 1000, 10},
           // A unit slower than a pass still spins once.
           Case{{90'000'000}, 1000, 1},
           // A clock that did not move gives the most units allowed, not a division by zero.
           Case{{0, 0}, 1000, 6'000'000},
           Case{{}, 1000, 1},
       }) {
    EXPECT_EQ(SpinPacing::unitsFor(c.trials, c.trialUnits), c.unitsPerPass);
  }
}

}  // namespace
}  // namespace quorble

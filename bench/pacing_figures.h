#pragma once

#include <cstdint>

namespace quorble::bench {

// The game's own pacing code measured in this process: the speed measurement (calibrateSpeed on
// the terminal platform's calibration spin and clock read) and busyDelay's sleep on the terminal
// platform, paced by that measurement.
struct PacingFigures {
  std::uint64_t unitsPerStep = 0;
  double stepNanos = 0;    // one calibration step: its spin and its clock read
  int speedCount = 0;      // median of the calibrations run
  double passNanos = 0;    // a delay pass by the game's rule: 1 s / (40 x speedCount)
  double framePasses = 0;  // a squash level-2 frame delay at the last speedCount measured
  double frameNanos = 0;   // that delay as designed
  double delayNanos = 0;   // median time busyDelay took for it
};

PacingFigures measurePacing(int calibrations);

}  // namespace quorble::bench

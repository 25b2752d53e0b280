#pragma once

#include <cstdint>

namespace quorble::bench {

// The game's own pacing code measured in this process: the spin pacing of the terminal
// platform, sized as the game sizes it, the game's calibrateSpeed and busyDelay on top of it,
// and the terminal platform's clock read.
struct PacingFigures {
  std::uint64_t unitsPerPass = 0;
  double passNanos = 0;  // one busyDelay pass, the console's trap poll included
  double stepNanos = 0;  // one calibration step: its spin and its clock read
  int speedCount = 0;    // median of the calibrations run
};

PacingFigures measurePacing(int calibrations);

}  // namespace quorble::bench

#pragma once

// What the game writes per rally frame, against the fewest bytes that show the same changes and
// against ncurses drawing them (the ncurses_replay program).

#include <cstddef>
#include <string>
#include <vector>

#include "game_runs.h"

namespace quorble::bench {

struct OutputFigures {
  std::size_t frames = 0;
  std::size_t changedCells = 0;
  std::size_t game = 0;
  std::size_t least = 0;
  std::size_t ncurses = 0;
};

// Over every rally of the runs.
OutputFigures outputOf(const std::vector<PaceRun>& runs, const std::string& replayBinary);

}  // namespace quorble::bench

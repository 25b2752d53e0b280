#pragma once

// A game's pace as the pace bench measures it: the periods between the ball's draws in what
// the game wrote, timed by the reads that brought them, here only from the stretches of play
// the storm left alone (no fault under way, no pause), held against the frame's design at the
// game's level and the speed measured in this process.

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "harness/pty_screen.h"

namespace quorble::storm {

class PaceMeter {
 public:
  // A stretch left alone begins, or ends, at this offset of the game's output.
  void leftAlone(std::size_t from);
  void disturbed(std::size_t at);

  struct Periods {
    double medianMs = 0;
    std::size_t count = 0;
  };
  Periods measure(const harness::PtyScreen& term) const;

 private:
  std::vector<std::pair<std::size_t, std::size_t>> stretches_;
  std::optional<std::size_t> open_;
};

}  // namespace quorble::storm

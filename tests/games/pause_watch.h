#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "games/rally_parts.h"
#include "support/headless_run.h"

namespace quorble::testing {

// Rows 1 to 24 of the screen: the court and the status line, all a pause must leave alone.
using CourtPicture = std::array<std::array<Cell, 80>, 24>;

inline CourtPicture courtPicture(const TextScreen& screen) {
  CourtPicture picture;
  for (int row = 1; row <= 24; ++row) {
    for (int column = 1; column <= 80; ++column) {
      picture[row - 1][column - 1] = screen.cell(row, column);
    }
  }
  return picture;
}

// What a pause must hold still: the ball, the paddles, the counts and the score.
struct HeldState {
  float ballCol, ballRow, ballStepCol, ballStepRow;
  float rightPaddleRow, leftPaddleRow, rightPaddleStep, leftPaddleStep;
  float rightMisses, leftMisses, squashScore, frameCount;
  friend bool operator==(const HeldState&, const HeldState&) = default;
};

inline HeldState heldState(const GameState& s) {
  return HeldState{s.ballCol,        s.ballRow,       s.ballStepCol,     s.ballStepRow,
                   s.rightPaddleRow, s.leftPaddleRow, s.rightPaddleStep, s.leftPaddleStep,
                   s.rightMisses,    s.leftMisses,    s.squashScore,     s.frameCount};
}

// Watches row 25 for the pause line, from a scenario's onAnyPresent. Each time the line comes
// it notes when, the court and the state, and asks onShown what to do (press a key at a later
// virtual time, for example); when row 25 is blank again it notes that too.
struct PauseWatch {
  struct Pause {
    std::int64_t shownAt = 0;
    std::int64_t clearedAt = -1;  // -1 while it stands
    CourtPicture courtShown{};
    CourtPicture courtCleared{};
    HeldState stateShown{};
    HeldState stateCleared{};
    bool rowBlankAfter = false;  // row 25 blank, all 80 columns, once cleared
  };

  HeadlessRun& run;
  std::vector<Pause> pauses;
  std::function<void(const Pause&)> onShown;

  explicit PauseWatch(HeadlessRun& r) : run(r) {}

  bool standing() const { return !pauses.empty() && pauses.back().clearedAt < 0; }

  void observe() {
    const bool lineShown = run.text(25, 11, static_cast<int>(pauseLine.size())) == pauseLine;
    if (lineShown && !standing()) {
      Pause pause;
      pause.shownAt = run.platform.now();
      pause.courtShown = courtPicture(run.screen());
      pause.stateShown = heldState(run.state());
      pauses.push_back(pause);
      if (onShown) onShown(pauses.back());
    } else if (!lineShown && standing()) {
      Pause& pause = pauses.back();
      pause.clearedAt = run.platform.now();
      pause.courtCleared = courtPicture(run.screen());
      pause.stateCleared = heldState(run.state());
      pause.rowBlankAfter = run.text(25) == std::string(80, ' ');
    }
  }
};

}  // namespace quorble::testing

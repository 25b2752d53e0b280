#pragma once

#include <cstdint>
#include <string>

#include "support/game_scenario.h"

namespace quorble::testing {

// A squash game on the headless platform, watched frame by frame; the pause after a miss is
// seen too.
struct SquashFrame {
  float frame = 0;  // frameCount
  float col = 0, row = 0, stepCol = 0, stepRow = 0;
  float paddleRow = 0, paddleStep = 0;
  float misses = 0, score = 0;
  bool miss = false;        // seen in the pause after a miss, the count already raised
  bool afterServe = false;  // the first frame of a serve
  std::uint64_t passes = 0;
  std::int64_t now = 0;
};

class SquashScenario final : public GameScenario<SquashFrame> {
 public:
  using Frame = SquashFrame;

  // Squash's key at the menu, the level's key if any, and a key to start the game.
  explicit SquashScenario(int speedCount = 50, Level level = Level::oneSpeed)
      : GameScenario(squashGame, speedCount, level, KeyValue("x")) {}

 private:
  Frame frameSeen(bool newMiss) override {
    const GameState& s = run.state();
    Frame f;
    f.frame = s.frameCount;
    f.col = s.ballCol;
    f.row = s.ballRow;
    f.stepCol = s.ballStepCol;
    f.stepRow = s.ballStepRow;
    f.paddleRow = s.rightPaddleRow;
    f.paddleStep = s.rightPaddleStep;
    f.misses = s.rightMisses;
    f.score = s.squashScore;
    f.miss = newMiss;
    f.afterServe = !newMiss && s.rightPaddleStep == 1;
    f.passes = run.platform.delayPasses();
    f.now = run.platform.now();
    return f;
  }
};

// A player who keeps the paddle on the ball's row, so the game goes on as long as needed.
inline void followTheBall(SquashScenario& game, const SquashFrame& f) {
  if (f.row < f.paddleRow - 1) game.press(squashUpKey.typed());
  if (f.row > f.paddleRow) game.press(squashDownKey.typed());
}

// Where the ball next stands in column 76 moving right, by the court's rules (row and wall
// bounces before the move, the fast zone once frameCount exceeds 2), and in how many frames.
struct Arrival {
  float row;
  int frames;
};
inline Arrival nextArrival(const GameState& s) {
  float col = s.ballCol, row = s.ballRow, stepCol = s.ballStepCol, stepRow = s.ballStepRow;
  float count = s.frameCount;
  for (int n = 1;; ++n) {
    if (row > 20 || row < 3) stepRow = -stepRow;
    if (col < 3) stepCol = -stepCol;
    col += stepCol;
    row += stepRow;
    if (count > 2 && col > 9 && col < 70) col += stepCol;
    count += 1;
    if (col == 76 && stepCol > 0) return {row, n};
  }
}

}  // namespace quorble::testing

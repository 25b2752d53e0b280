#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support/headless_run.h"

namespace quorble::testing {

// A squash game on the headless platform, watched frame by frame. The console presents the
// screen when a frame reads its keys (and in the pause after a miss), so every frame and every
// miss is seen once, before its pacing delay; keys pressed from onFrame are read by that
// very frame.
struct SquashScenario {
  struct Frame {
    float frame = 0;  // frameCount
    float col = 0, row = 0, stepCol = 0, stepRow = 0;
    float paddleRow = 0, paddleStep = 0;
    float misses = 0, score = 0;
    bool miss = false;        // seen in the pause after a miss, the count already raised
    bool afterServe = false;  // the first frame of a serve
    std::uint64_t passes = 0;
    std::int64_t now = 0;
  };

  HeadlessRun run;
  std::vector<Frame> frames;
  std::function<void(const Frame&)> onFrame;
  // Every present, also those the frames do not account for (fly-in, prompts, title).
  std::function<void()> onAnyPresent;

  // "b" at the menu, the level key if any, and a key to start the game.
  explicit SquashScenario(int speedCount = 50, const std::string& levelKey = "") {
    run.platform.setSpeedCount(speedCount);
    run.platform.typeWhenIdle("b");
    if (!levelKey.empty()) run.platform.typeWhenIdle(levelKey);
    run.platform.keyWhenIdle("x");
    run.platform.onPresent = [this](const TextScreen&) { observe(); };
  }

  void press(const KeyValue& key) { run.platform.keyboard().pressKey(key); }
  // Ends the run from inside the program.
  [[noreturn]] static void stop() { throw ScriptEnded{"seen enough"}; }

  const GameState& state() { return run.state(); }
  const Cell& cell(int row, int column) const { return run.cell(row, column); }
  std::string text(int row, int column, int length = -1) const {
    return run.text(row, column, length);
  }
  bool empty(int row, int column) const {
    return cell(row, column).code == 0 || cell(row, column).code == 32;
  }

  std::vector<Frame> framesOnly() const {
    std::vector<Frame> out;
    for (const Frame& f : frames)
      if (!f.miss) out.push_back(f);
    return out;
  }

 private:
  void observe() {
    const GameState& s = run.state();
    const bool newFrame = s.frameCount != lastFrame_;
    const bool newMiss = s.rightMisses > lastMisses_;
    lastMisses_ = s.rightMisses;
    if (newFrame) {
      lastFrame_ = s.frameCount;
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
      frames.push_back(f);
      if (onFrame) onFrame(frames.back());
    }
    if (onAnyPresent) onAnyPresent();
  }

  float lastFrame_ = 0;  // frameCount when the program starts
  float lastMisses_ = 0;
};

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

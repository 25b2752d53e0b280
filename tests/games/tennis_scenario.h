#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/random_source.h"
#include "support/headless_run.h"

namespace quorble::testing {

// A tennis game on the headless platform, watched frame by frame. The console presents the
// screen when a frame reads its keys (earlier only while a tone still sounds, with nothing
// changed in between), and in the pause after a miss; so every frame is seen once, with the
// ball drawn and tested and the paddles as the frame before left them. Keys pressed from
// onFrame are read by that very frame, or after a miss by the first frame of the next serve.
struct TennisScenario {
  struct Frame {
    int frame = 0;  // frameCount
    int col = 0, row = 0, stepCol = 0, stepRow = 0;
    int leftRow = 0, rightRow = 0;  // paddle rows
    int leftStep = 0, rightStep = 0;
    int leftMisses = 0, rightMisses = 0;
    bool miss = false;        // seen in the pause after a miss, the count already raised
    bool afterServe = false;  // the first frame of a serve: both paddles still free to move
    int serve = 0;            // serves of this game so far, 1 for the first
    std::uint64_t passes = 0;
  };

  HeadlessRun run;
  std::vector<Frame> frames;
  std::function<void(const Frame&)> onFrame;
  // Every present, also those the frames do not account for (intro, fly-in, prompts, title).
  std::function<void()> onAnyPresent;
  // Random draws made before the game, as earlier games of the run would have made them.
  int drawsBefore = 0;

  // "a" at the menu, the level key if any, and a key to start the game.
  explicit TennisScenario(int speedCount = 50, const std::string& levelKey = "") {
    run.platform.setSpeedCount(speedCount);
    run.platform.typeWhenIdle("a");
    if (!levelKey.empty()) run.platform.typeWhenIdle(levelKey);
    run.platform.keyWhenIdle(" ");
    run.platform.onPresent = [this](const TextScreen&) { observe(); };
  }

  void press(const KeyValue& key) { run.platform.keyboard().pressKey(key); }
  void press(const std::vector<KeyValue>& keys) {
    for (const KeyValue& key : keys) press(key);
  }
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
  // The rows of a column that show glyph, top down.
  std::vector<int> rowsShowing(int column, int glyph) const {
    std::vector<int> rows;
    for (int row = 1; row <= 25; ++row)
      if (cell(row, column).code == glyph) rows.push_back(row);
    return rows;
  }

  // The draws before the game that make its first serve come on row.
  void serveFirstOn(int row) {
    for (int draws = 0; draws < 256; ++draws) {
      RandomSource random;
      for (int i = 0; i < draws; ++i) random.nextUnit();
      random.reseed(333);
      if (static_cast<int>(random.nextUnit() * 16.0f) + 3 == row) {
        drawsBefore = draws;
        return;
      }
    }
    throw std::logic_error("no serve on that row");
  }

 private:
  void observe() {
    if (!drewBefore_) {
      drewBefore_ = true;
      for (int i = 0; i < drawsBefore; ++i) run.console.random().nextUnit();
    }
    const GameState& s = run.state();
    const int misses = static_cast<int>(s.leftMisses + s.rightMisses);
    const bool newMiss = misses > lastMisses_;
    lastMisses_ = misses;
    if (s.frameCount != lastFrame_) {
      lastFrame_ = s.frameCount;
      recordFrame(newMiss);
    }
    if (onAnyPresent) onAnyPresent();
  }

  void recordFrame(bool newMiss) {
    const GameState& s = run.state();
    Frame f;
    f.frame = static_cast<int>(s.frameCount);
    f.col = static_cast<int>(s.ballCol);
    f.row = static_cast<int>(s.ballRow);
    f.stepCol = static_cast<int>(s.ballStepCol);
    f.stepRow = static_cast<int>(s.ballStepRow);
    f.leftRow = static_cast<int>(s.leftPaddleRow);
    f.rightRow = static_cast<int>(s.rightPaddleRow);
    f.leftStep = static_cast<int>(s.leftPaddleStep);
    f.rightStep = static_cast<int>(s.rightPaddleStep);
    f.leftMisses = static_cast<int>(s.leftMisses);
    f.rightMisses = static_cast<int>(s.rightMisses);
    f.miss = newMiss;
    f.afterServe = !newMiss && s.serveFreeMove == 1;
    if (f.afterServe) ++serves_;
    f.serve = serves_;
    f.passes = run.platform.delayPasses();
    frames.push_back(f);
    if (onFrame) onFrame(frames.back());
  }

  bool drewBefore_ = false;
  float lastFrame_ = 0;  // frameCount when the program starts
  int lastMisses_ = 0;
  int serves_ = 0;
};

}  // namespace quorble::testing

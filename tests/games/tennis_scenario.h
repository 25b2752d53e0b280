#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "console/random_source.h"
#include "support/game_scenario.h"

namespace quorble::testing {

// A tennis game on the headless platform, watched frame by frame: every frame is seen once,
// with the ball drawn and tested and the paddles as the frame before left them; the pause after
// a miss is seen too, and keys pressed then are read by the first frame of the next serve.
struct TennisFrame {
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

class TennisScenario final : public GameScenario<TennisFrame> {
 public:
  using Frame = TennisFrame;

  // Random draws made before the game, as earlier games of the run would have made them.
  int drawsBefore = 0;

  // "a" at the menu, the level key if any, and a key to start the game.
  explicit TennisScenario(int speedCount = 50, const std::string& levelKey = "")
      : GameScenario("a", speedCount, levelKey, KeyValue(" ")) {}

  // Runs until the frame framesOn frames after the first serve that goes left (or right), lets
  // inTheFrame act in it (keys pressed then are read by that frame), and stops at the start of
  // the next frame: the frame as it was seen, if it came.
  std::optional<Frame> runToAFrameAfterServe(bool leftwards, int framesOn,
                                             const std::function<void()>& inTheFrame) {
    int serveFrame = 0;
    std::optional<Frame> chosen;
    onFrame = [&](const Frame& f) {
      if (serveFrame == 0 && f.afterServe && (f.stepCol < 0) == leftwards) serveFrame = f.frame;
      if (serveFrame != 0 && !chosen && f.frame == serveFrame + framesOn) {
        chosen = f;
        inTheFrame();
      } else if (chosen && f.frame == chosen->frame + 1) {
        stop();
      }
    };
    run.run();
    onFrame = nullptr;
    return chosen;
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
  void beforeFirstPresent() override {
    for (int i = 0; i < drawsBefore; ++i) run.console.random().nextUnit();
  }

  Frame frameSeen(bool newMiss) override {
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
    return f;
  }

  int serves_ = 0;
};

}  // namespace quorble::testing

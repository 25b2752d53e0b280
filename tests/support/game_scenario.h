#pragma once

#include <functional>
#include <string>
#include <vector>

#include "console/key_event.h"
#include "games/game_entries.h"
#include "games/levels.h"
#include "support/headless_run.h"

namespace quorble::testing {

// A game on the headless platform, watched frame by frame: the game's key at the menu, the
// level key if any, and a key to start the game. The console presents the screen when a frame
// reads its keys and in the pause after a miss, so every frame is seen once, before its pacing
// delay (the screen may also be presented earlier while a tone still sounds, with nothing
// changed in between). Keys pressed from onFrame are read by that very frame. Each game's
// scenario says what it notes of a frame (its Frame), and notes it in frameSeen.
template <typename Frame>
class GameScenario {
 public:
  HeadlessRun run;
  std::vector<Frame> frames;
  std::function<void(const Frame&)> onFrame;
  // Every present, also those the frames do not account for (intro, fly-in, prompts, title).
  std::function<void()> onAnyPresent;

  GameScenario(const GameScenario&) = delete;
  GameScenario& operator=(const GameScenario&) = delete;

  void press(const KeyValue& key) { run.platform.keyboard().pressKey(key); }
  void press(const std::vector<KeyValue>& keys) {
    for (const KeyValue& key : keys) press(key);
  }
  // For the menu's next wait: the game's key, the level's key (on a machine fast enough for
  // levels), then the start key.
  void typeTheWayIn() {
    run.platform.keyWhenIdle(game_.menuKey.typed());
    if (level_ != Level::oneSpeed) run.platform.keyWhenIdle(KeyValue(levelKey(level_)));
    run.platform.keyWhenIdle(startKey_);
  }
  // The pointer over a cell of the screen, handed on as a terminal's report is (a move, or a
  // button going down there): seen by the frame that reads its keys now.
  void pointTo(int row, int column,
               KeyEvent::PointerChange change = KeyEvent::PointerChange::moved) {
    KeyEvent event;
    event.kind = KeyEvent::Kind::pointer;
    event.row = row;
    event.column = column;
    event.pointer = change;
    run.platform.keyboard().press(event);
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
    for (int row = 1; row <= TextScreen::rows; ++row)
      if (cell(row, column).code == glyph) rows.push_back(row);
    return rows;
  }
  // The frames without the pauses after a miss.
  std::vector<Frame> framesOnly() const {
    std::vector<Frame> out;
    for (const Frame& f : frames)
      if (!f.miss) out.push_back(f);
    return out;
  }

 protected:
  GameScenario(const GameEntry& game, int speedCount, Level level, const KeyValue& startKey)
      : game_(game), level_(level), startKey_(startKey) {
    run.platform.setSpeedCount(speedCount);
    typeTheWayIn();
    run.platform.onPresent = [this](const TextScreen&) { observe(); };
  }
  ~GameScenario() = default;

  // Before the first present, while nothing of the game has run yet.
  virtual void beforeFirstPresent() {}
  // A new frame, or the pause after a miss (newMiss: the count already raised): its notes.
  virtual Frame frameSeen(bool newMiss) = 0;

 private:
  void observe() {
    if (!presented_) {
      presented_ = true;
      beforeFirstPresent();
    }
    const GameState& s = run.state();
    // Squash counts its misses on the right; the left count stays at the menu's 0 there.
    const float misses = s.leftMisses + s.rightMisses;
    const bool newMiss = misses > lastMisses_;
    lastMisses_ = misses;
    if (s.frameCount != lastFrame_) {
      lastFrame_ = s.frameCount;
      frames.push_back(frameSeen(newMiss));
      if (onFrame) onFrame(frames.back());
    }
    if (onAnyPresent) onAnyPresent();
  }

  const GameEntry& game_;
  Level level_;
  KeyValue startKey_;
  bool presented_ = false;
  float lastFrame_ = 0;  // frameCount when the program starts
  float lastMisses_ = 0;
};

}  // namespace quorble::testing

#pragma once

#include <initializer_list>
#include <optional>

#include "console/console.h"
#include "console/pointer_place.h"
#include "games/paddle_drivers.h"
#include "shell/program.h"

// The pointer (the mouse) as a player's hand on a paddle. It moves the paddle only as the keys
// would, through the frame's driver hook, a key's step at most in a frame. It shares the side
// with the keys: from a move of the pointer the paddle goes to the pointer's row and keeps to
// it (back there after a serve too), until a key of the side moves it; then the keys have it
// until the pointer moves again, so that a pointer lying still never pulls back a paddle the
// keys moved. A click, which does not move the pointer, does nothing.
namespace quorble {

// The rows a paddle's lower row keeps within.
struct PaddleRows {
  float top;
  float bottom;
};

// The columns of the screen over which the pointer plays a paddle.
struct ScreenColumns {
  int first;
  int last;
};

class PointerPaddle final : public PaddleDriver {
 public:
  // A place the pointer already has is not a move: the paddle waits for the next one.
  PointerPaddle(Console& c, PaddleRows rows, ScreenColumns columns);

  PaddleMove move(const CourtSight& sight) override;
  bool sharesTheKeys() const override { return true; }

 private:
  Console& console_;
  PaddleRows rows_;
  ScreenColumns columns_;
  std::optional<PointerPlace> seen_;
  std::optional<int> target_;  // the row the paddle keeps to, from a move until a key
};

// The pointer's paddles of a rally: it watches the pointer and plays those of the game's sides
// that nothing else drives (the computer keeps its own), for as long as it lives, however the
// rally is left. With two sides to play the pointer plays the one on its half of the screen;
// with one it plays that one from anywhere.
class PointerPlayers {
 public:
  PointerPlayers(Program& program, PaddleRows rows, std::initializer_list<Side> sides);
  ~PointerPlayers();
  PointerPlayers(const PointerPlayers&) = delete;
  PointerPlayers& operator=(const PointerPlayers&) = delete;

 private:
  Program& program_;
  PointerWatch watch_;
  std::optional<PointerPaddle> left_;
  std::optional<PointerPaddle> right_;
};

}  // namespace quorble

#pragma once

// What moves a paddle besides the keys: the computer, the pointer, or anything else that plays a
// side. A driver is asked once in every frame that reads keys, after the keys have set their
// steps and before the frame's delay, and may set its paddle's pending step as a key would (so
// its move stands over the keys'). The rules that follow (a paddle moves only while the ball
// comes its way, the pause, Esc, the move itself) are the frame's own.
namespace quorble {

// A paddle's side of the court: tennis has both, squash only the right one.
enum class Side { left, right };

// What a player sees when a frame reads its keys: the ball where this frame has drawn it, and
// the lower row of the player's own paddle; and whether the side's keys have set the paddle's
// step in this frame (only where they move it).
struct CourtSight {
  int ballRow;
  int ballCol;
  int paddleRow;
  bool keyStep = false;
};

// A frame's move: up or down by a key's step, or none (whatever step is pending stays).
enum class PaddleMove { none, up, down };

class PaddleDriver {
 public:
  virtual ~PaddleDriver() = default;
  virtual PaddleMove move(const CourtSight& sight) = 0;
  // Whether the side's keys move the paddle too: the computer plays its side alone, the pointer
  // shares one with the keys.
  virtual bool sharesTheKeys() const { return false; }
};

// The drivers of the game being played, by side. A paddle without one is moved by its side's
// keys; a paddle with one only if the driver shares them.
struct PaddleDrivers {
  PaddleDriver* left = nullptr;
  PaddleDriver* right = nullptr;
};

inline bool keysMove(const PaddleDriver* driver) {
  return driver == nullptr || driver->sharesTheKeys();
}

}  // namespace quorble

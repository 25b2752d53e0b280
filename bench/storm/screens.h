#pragma once

// The game's screens as a player would check them after a repaint: the court whole (its strips,
// its wall or net, its status line, one ball, whole paddles, nothing else), and the title as it
// was first drawn.

#include <optional>
#include <string>
#include <vector>

#include "harness/pty_screen.h"

namespace quorble::storm {

using harness::PtyScreen;

enum class Court { squash, tennis };

// What is wrong with the court on the screen, or nothing when it is whole.
std::optional<std::string> courtFault(const PtyScreen& term, Court court);

// The line of a paused rally on row 25.
bool pausedShown(const PtyScreen& term);
// A game's end: its message and the prompt to go on (and, in squash, row 25's score line).
bool gameOverShown(const PtyScreen& term, Court court);
// The notice of a terminal too small for the game.
bool noticeShown(const PtyScreen& term);

// A whole screen as the terminal showed it (every cell's glyph and colour), to hold a later
// drawing of the same screen against.
class ScreenCopy {
 public:
  void take(const PtyScreen& term);
  bool taken() const { return !cells_.empty(); }
  // The cells that differ now, or nothing.
  std::optional<std::string> differences(const PtyScreen& term) const;

 private:
  struct Cell {
    std::string glyph;
    int fg;
    friend bool operator==(const Cell&, const Cell&) = default;
  };
  int rows_ = 0;
  int cols_ = 0;
  std::vector<Cell> cells_;
};

}  // namespace quorble::storm

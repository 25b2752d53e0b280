#pragma once

// The bytes a terminal sends for the pointer (the mouse), as xterm, kitty, VTE and tmux send them
// (recorded from real ones, see the notes on terminals): for the tracking mode the program set,
// in the SGR form where it asked for it (?1006) and the terminal knows it, the legacy form
// otherwise.

#include <string>

namespace quorble::harness {

// The tracking modes a program sets with CSI ? n h: clicks only, clicks and releases, moves
// with a button held too, every move.
inline constexpr int kX10Clicks = 9;
inline constexpr int kClicks = 1000;
inline constexpr int kButtonMoves = 1002;
inline constexpr int kAnyMoves = 1003;
inline constexpr int kSgrForm = 1006;

// What the pointer does: moves (no button held), or the left button goes down or comes up.
enum class PointerAction { move, press, release };

// The report for the pointer at a terminal's 1-based row and column, for the tracking mode in
// force (0 for none) and the form: nothing where the mode reports no such thing. The legacy form
// cannot say a place beyond 223: xterm sends the byte 0 for it.
std::string pointerBytes(PointerAction action, int row, int column, int tracking, bool sgr);

}  // namespace quorble::harness

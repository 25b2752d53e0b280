#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/cp437.h"
#include "shell/program.h"

// The steps that squash and tennis take in exactly the same way. Where the two games differ
// (colours, tones, limits, the order of a serve) each game keeps its own steps.
namespace quorble {

// Code 0: printed over a cell, it leaves the cell empty.
inline const std::string code0(1, '\0');

// A GameState number (always whole where a position is meant) as a screen position.
inline int at(float value) {
  return static_cast<int>(value);
}

// Game entry, pacing: the level screen on a fast machine, else delayBase = speedCount.
void setPacing(Program& program);

// The intro screen's prompt on row 18 in yellow, then promptKey = the first key typed.
void promptToStart(Program& program);

// Serve, first step: clearScreen, then setTextMode(80).
void clearCourt(Console& c);

// The court's two strips: 79 glyphs 205 on rows 1 and 22, in foreground on black.
void drawCourtStrips(Console& c, int foreground);

// A serve row: the whole part of nextUnit() x 16, plus 3 (rows 3 to 18).
float serveRow(Console& c);

// Erases a cell: moveCursor there, then code 0 with a line end.
void eraseCell(Console& c, float row, int column, std::optional<bool> cursorVisible = {});

// Moves the ball one frame: a column step, a row step, and in the fast zone (once frameCount
// exceeds 2) a second column step. The ball is not drawn at the intermediate column.
void moveBall(GameState& s);

// The free zone: a ball drawn here meets no paddle and no miss column in this frame.
bool inFreeZone(const GameState& s);

// A paddle of two rows, rows row - 1 and row of column: setColours(foreground, 0), then the
// glyph with a line end on row, then on row - 1.
void drawPaddle(Console& c, float row, int column, int glyph, int foreground);

// The frame's key reads: firstKey = readKey(), then secondKey = readKey().
void readFrameKeys(Program& program);

// A miss count at the cursor: setColours(11, 0), then printNumber without a line end.
void printMissCount(Console& c, float count);

// After a miss: the 50 Hz tone of five ticks, then the pause of speedCount x 8 passes.
void missPause(Program& program);

// The line on row 25 (which the game itself never writes) while a rally is paused.
inline constexpr std::string_view pauseLine =
    "Paused - press any key to go on, Esc or F8 to leave the game";

// A rally begins: a suspension that ended before it (at the menu, on the intro screen) is not
// its business.
void forgetSuspensions(Console& c);

// The pause point of a frame, right after its delay: Space among the frame's two keys, a
// suspension that has ended since (Ctrl+Z, or a stop from outside), or a display too small for
// the court pauses the game where it stands. Nothing moves meanwhile and the court and the
// status line stay as they are; row 25 says how to go on. Any key but Esc and F8 goes on and
// is not passed to the game; Esc and F8 leave the game. Keys typed before the pause line
// stands are dropped, but Esc among them still leaves the game. While the display cannot show
// the court the pause waits behind the notice, asleep. Gives the time away in nanoseconds:
// the suspension and the pause; 0 when the game went straight on.
std::int64_t pauseIfWanted(Program& program);

// The end prompt on row 24 from column 27 in foreground on black; then readKey until a key
// comes, which is dropped.
void promptToContinue(Program& program, int foreground, std::string_view text);

}  // namespace quorble

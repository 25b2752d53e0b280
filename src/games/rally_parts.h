#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/cp437.h"
#include "games/paddle_drivers.h"
#include "games/rally_pause.h"
#include "shell/program.h"

// The steps that squash and tennis take in exactly the same way, and the court both play on.
// Where the two games differ (colours, glyphs, tones, limits, keys, the order of a frame's
// steps) each game names its own values and keeps its own order of steps. The pause point of
// a frame is in rally_pause.h.
namespace quorble {

// Code 0: printed over a cell, it leaves the cell empty.
inline const std::string code0(1, '\0');

// A GameState number (always whole where a position is meant) as a screen position.
inline int at(float value) {
  return static_cast<int>(value);
}

// The court. Every ball column is even: a paddle meets the ball in the column next to it (4 or
// 76), and a ball one step beyond (2 or 78) has passed it.
inline constexpr int statusRow = 24;
inline constexpr float topTurnRow = 3;  // a ball above it, or below bottomTurnRow, turns
inline constexpr float bottomTurnRow = 20;
inline constexpr float leftMissColumn = 2;
inline constexpr float rightMissColumn = 78;
inline constexpr float middleColumn = 40;  // which side's paddle a ball meets
inline constexpr int ballGlyph = 254;
// A serve puts each paddle's lower row here with a pending step of one row down, so the first
// frame draws it.
inline constexpr float servePaddleRow = 11;
inline constexpr float servePaddleStep = 1;
// A move key's step: two rows.
inline constexpr float paddleStepUp = -2;
inline constexpr float paddleStepDown = 2;
// The miss that ends a game.
inline constexpr float missesToLose = 15;

// Where a frame leaves the rally.
enum class RallyTurn { nextFrame, serve, endOfGame };

// The rally: a serve, then frames until one ends in a miss (another serve) or ends the game.
void playServes(Program& program, void (*serve)(Program&), RallyTurn (*frame)(Program&));

// A game begins: reseed(seed); a suspension that ended before it (at the menu, on the intro
// screen) is not its business; the ball leaves column 4 to the right and down.
void startRally(Program& program, int seed);

// Serve, first step: clearScreen, then setTextMode(80).
void clearCourt(Console& c);

// A court: two strips of 79 glyphs 205 on rows 1 and 22, and a glyph in one column on every row
// between them (the squash wall, the tennis net), all in its colour on black.
struct CourtLook {
  int colour;
  int column;
  int glyph;
};
void drawCourt(Console& c, const CourtLook& court);

// A count on the status row: its label from column in the colours as they stand, then the
// value behind it in light cyan.
void printStatusCount(Console& c, int column, std::string_view label, float value,
                      std::optional<bool> cursorVisible = {});

// A serve row: the whole part of nextUnit() x 16, plus 3 (rows 3 to 18).
float serveRow(Console& c);

// Erases a cell: moveCursor there, then code 0 with a line end.
void eraseCell(Console& c, float row, int column, std::optional<bool> cursorVisible = {});

// Turns the ball back along one direction (step is ballStepRow or ballStepCol) with a bounce
// tone of one tick.
void bounce(Console& c, float& step, int toneHz);

// Above row 3 or below row 20 the ball turns: tested before the move, so it turns on rows 2 and
// 21, next to the strips.
void bounceOffStrips(Console& c, GameState& s, int toneHz);

// The fast zone: a ball whose column step of a frame ends here takes a second one (once
// frameCount exceeds 2), crossing the middle of the court four columns a frame.
inline bool inFastZone(float column) {
  return column > 9 && column < 70;
}

// Moves the ball one frame: a column step, a row step, and in the fast zone (once frameCount
// exceeds 2) a second column step. The ball is not drawn at the intermediate column.
void moveBall(GameState& s);

// How a game draws its ball: glyph 254 in colour on black, with a line end or without one.
struct BallLook {
  int colour;
  bool lineEnd;
};

// The ball's frame on the screen: erased where it stands (the cursor hidden), moved (moveBall)
// and drawn where it lands.
void moveAndDrawBall(Console& c, GameState& s, BallLook look);

// The free zone: a ball drawn here meets no paddle and no miss column in this frame.
bool inFreeZone(const GameState& s);

// A ball in column 2 or 78, beyond a paddle.
bool inMissColumn(const GameState& s);

// The ball meets a paddle on the paddle's two rows and one row beyond each end.
bool meetsPaddle(float ballRow, float paddleRow);

// A paddle: two rows, row - 1 and row, of its column, in its glyph and colour; its row stays
// within topRow and bottomRow. Erasing the upper cell sets the cursor's visibility to
// upperEraseCursor, or leaves it.
struct PaddleLook {
  int column;
  int glyph;
  int colour;
  float topRow;
  float bottomRow;
  std::optional<bool> upperEraseCursor;
};

// A pending paddle step: erase the paddle, move it by the step (a move beyond its rows is
// refused and the paddle redrawn where it was), draw it, and the step is spent. False when no
// step was pending: nothing is drawn.
bool movePaddle(Console& c, const PaddleLook& paddle, float& row, float& step);

// The frame's key reads: firstKey = readKey(), then secondKey = readKey().
void readFrameKeys(Program& program);

// A paddle's driver, if it has one, sees the ball as drawn, its paddle and whether the keys have
// set its step, and its move sets the pending step as a key would (a move of none leaves it).
// Called after the frame's keys have set their steps and before its delay.
void driveThePaddle(PaddleDriver* driver, const GameState& s, float paddleRow, float& step);

// Esc among the frame's two keys leaves the game.
void abandonOnEscape(Program& program);

// A ball past a paddle: the count goes up and shows at once on the status row from countColumn
// in light cyan; the ball stays in view through the 50 Hz tone of five ticks and the pause of
// speedCount x 8 passes; the next serve starts from serveColumn, back the way the ball came.
void countMiss(Program& program, float& misses, float serveColumn, int countColumn);

// The end of a game: the banner flies in over the court as it stands, then the prompt on the
// status row from column 27 in promptColour on black, then afterPrompt if the game has one, and
// readKey until a key comes, which is dropped.
void showGameEnd(Program& program, std::string banner, int promptColour, std::string_view prompt,
                 void (*afterPrompt)(Program&) = nullptr);

}  // namespace quorble

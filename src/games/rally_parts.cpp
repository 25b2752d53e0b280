/*
 * Supplies the steps from which each game builds its own serve and frame, all working on the
 * shared GameState. playServes drives them: the serve sets up the court, then the frame function
 * runs until it reports a miss or the end. Within a frame, keys and drivers only leave a pending
 * step, which movePaddle later spends, while the ball turns by a change of sign in its steps
 * before moveBall applies them.
 */
#include "games/rally_parts.h"

#include <cmath>
#include <utility>

namespace quorble {

namespace {

// setColours(colour, 0), then the glyph with a line end on row, then on row - 1.
void drawPaddle(Console& c, float row, const PaddleLook& paddle) {
  c.setColours(paddle.colour, 0);
  c.moveCursor(at(row), paddle.column);
  c.printText(character(paddle.glyph), withLineEnd);
  c.moveCursor(at(row - 1), paddle.column);
  c.printText(character(paddle.glyph), withLineEnd);
}

}  // namespace

void playServes(Program& program, void (*serve)(Program&), RallyTurn (*frame)(Program&)) {
  for (;;) {
    serve(program);
    RallyTurn turn;
    do {
      turn = frame(program);
    } while (turn == RallyTurn::nextFrame);
    if (turn == RallyTurn::endOfGame) return;
  }
}

void startRally(Program& program, int seed) {
  GameState& s = program.state;
  program.console.reseed(seed);
  // The result is dropped on purpose: left untaken, pauseIfWanted would find it in the first frame
  // and pause the new game.
  program.console.takeSuspension();
  // Steps of 2 from column 4 keep the column even, so the exact comparisons with columns 2 and 78
  // can hit.
  s.ballStepCol = 2;
  s.ballStepRow = 1;
  s.ballCol = 4;
}

void clearCourt(Console& c) {
  c.clearScreen();
  c.setTextMode(80);
}

void drawCourt(Console& c, const CourtLook& court) {
  const std::string strip(79, static_cast<char>(205));
  c.setColours(court.colour, 0);
  c.moveCursor(1, 1);
  c.printText(strip, noLineEnd);
  c.moveCursor(22, 1);
  c.printText(strip, noLineEnd);
  for (int row = 2; row <= 21; ++row) {
    c.moveCursor(row, court.column);
    c.printText(character(court.glyph), withLineEnd);
  }
}

void printStatusCount(Console& c, int column, std::string_view label, float value,
                      std::optional<bool> cursorVisible) {
  c.moveCursor(statusRow, column, cursorVisible);
  c.printText(label, noLineEnd);
  c.setColours(11);
  c.printNumber(value, noLineEnd);
}

float serveRow(Console& c) {
  // For example, 0.99 gives 15 + 3 = 18. Rows 3 to 18 lie inside the turn rows, so a serve's first
  // frame doesn't bounce off a strip.
  return std::floor(c.nextUnit() * 16.0f) + 3.0f;
}

void eraseCell(Console& c, float row, int column, std::optional<bool> cursorVisible) {
  c.moveCursor(at(row), column, cursorVisible);
  c.printText(code0, withLineEnd);
}

void bounce(Console& c, float& step, int toneHz) {
  step = -step;
  c.playTone(toneHz, 1);
}

void bounceOffStrips(Console& c, GameState& s, int toneHz) {
  // Going down, row 20 passes the test and the ball moves to 21; the next frame turns it and moves
  // it back to 20, where it doesn't turn again.
  if (s.ballRow > bottomTurnRow || s.ballRow < topTurnRow) bounce(c, s.ballStepRow, toneHz);
}

void moveBall(GameState& s) {
  // The zone is tested after this first step: from column 8 going right, 10 is inside and the ball
  // lands on 12; from 68, 70 is outside and it stays there. The paddle columns are thus never
  // jumped over.
  s.ballCol += s.ballStepCol;
  s.ballRow += s.ballStepRow;
  // Fast zone: the middle of the court is crossed four columns a frame.
  if (s.frameCount > 2 && inFastZone(s.ballCol)) s.ballCol += s.ballStepCol;
}

void moveAndDrawBall(Console& c, GameState& s, BallLook look) {
  // Must precede moveBall, which overwrites the only record of where the ball was drawn.
  eraseCell(c, s.ballRow, at(s.ballCol), false);
  moveBall(s);
  c.setColours(look.colour, 0);
  c.moveCursor(at(s.ballRow), at(s.ballCol));
  c.printText(character(ballGlyph), look.lineEnd);
}

bool inFreeZone(const GameState& s) {
  return s.ballCol > 4 && s.ballCol < 76;
}

bool inMissColumn(const GameState& s) {
  return s.ballCol == leftMissColumn || s.ballCol == rightMissColumn;
}

bool meetsPaddle(float ballRow, float paddleRow) {
  // With paddleRow 11, ball rows 9 to 12 meet the paddle.
  return paddleRow - 3 < ballRow && ballRow < paddleRow + 2;
}

bool movePaddle(Console& c, const PaddleLook& paddle, float& row, float& step) {
  if (step == 0) return false;
  eraseCell(c, row, paddle.column);
  eraseCell(c, row - 1, paddle.column, paddle.upperEraseCursor);
  row += step;
  // The whole step is undone, not cut to the limit: with topRow 4, a step of -2 from row 5 gives 3
  // and goes back to 5.
  if (row > paddle.bottomRow || row < paddle.topRow) row -= step;
  drawPaddle(c, row, paddle);
  step = 0;
  return true;
}

void readFrameKeys(Program& program) {
  program.state.firstKey = program.console.readKey();
  program.state.secondKey = program.console.readKey();
}

void driveThePaddle(PaddleDriver* driver, const GameState& s, float paddleRow, float& step) {
  if (driver == nullptr) return;
  // Every step is spent by the frame that makes it, and a serve's is one row: a key's step here
  // is this frame's.
  const bool keyStep = step == paddleStepUp || step == paddleStepDown;
  switch (driver->move(CourtSight{at(s.ballRow), at(s.ballCol), at(paddleRow), keyStep})) {
    case PaddleMove::up:
      step = paddleStepUp;
      break;
    case PaddleMove::down:
      step = paddleStepDown;
      break;
    case PaddleMove::none:
      break;
  }
}

void abandonOnEscape(Program& program) {
  const GameState& s = program.state;
  if (s.firstKey == abandonKey || s.secondKey == abandonKey) abandonGame(program);
}

void countMiss(Program& program, float& misses, float serveColumn, int countColumn) {
  Console& c = program.console;
  GameState& s = program.state;
  misses += 1;
  // Only the state changes here; nothing is redrawn, so the missed ball stays visible until the
  // next serve clears the screen.
  s.ballCol = serveColumn;
  c.moveCursor(statusRow, countColumn);
  c.setColours(11, 0);
  c.printNumber(misses, noLineEnd);
  c.playTone(50, 5);
  c.busyDelay(s.speedCount * 8.0f);
  s.ballStepCol = -s.ballStepCol;
}

void showGameEnd(Program& program, std::string banner, int promptColour, std::string_view prompt,
                 void (*afterPrompt)(Program&)) {
  Console& c = program.console;
  program.state.bannerText = std::move(banner);
  showFlyInMessage(program);
  c.setColours(promptColour, 0);
  c.moveCursor(statusRow, 27);
  c.printText(prompt, noLineEnd);
  if (afterPrompt != nullptr) afterPrompt(program);
  c.waitForKey();
}

}  // namespace quorble

#include "games/tennis_rally.h"

#include "games/rally_parts.h"

namespace quorble {

namespace {

// Where a frame leaves the rally.
enum class RallyTurn { nextFrame, serve, endOfGame };

// Tennis tones are lower than squash ones.
constexpr int bounceHz = 100;

constexpr int leftPaddleCol = 3;
constexpr int rightPaddleCol = 77;
constexpr int leftPaddleGlyph = 222;
constexpr int rightPaddleGlyph = 221;
constexpr int ballColour = 14;
constexpr int paddleColour = 14;
constexpr float topPaddleRow = 3;
constexpr float bottomPaddleRow = 21;

bool either(const GameState& s, std::string_view lower, std::string_view upper) {
  return s.firstKey == lower || s.firstKey == upper || s.secondKey == lower || s.secondKey == upper;
}

// The ball meets a paddle on the paddle's two rows and one row beyond each end.
bool meetsPaddle(float ballRow, float paddleRow) {
  return paddleRow - 3 < ballRow && ballRow < paddleRow + 2;
}

// A pending paddle step: erase, move within rows 3 to 21 (a refused move redraws the paddle
// where it was), draw, and the step is spent.
void movePaddle(Console& c, GameState& s, float& row, float& step, int column, int glyph) {
  if (step == 0) return;
  eraseCell(c, row, column);
  eraseCell(c, row - 1, column);
  row += step;
  if (row > bottomPaddleRow || row < topPaddleRow) row -= step;
  drawPaddle(c, row, column, glyph, paddleColour);
  step = 0;
  s.serveFreeMove = 0;
}

// The court with its net and the status line, drawn afresh at every serve.
void drawTennisCourt(Program& program) {
  Console& c = program.console;
  const GameState& s = program.state;

  drawCourtStrips(c, 3);
  for (int row = 2; row <= 21; ++row) {
    c.moveCursor(row, 39);
    c.printText(character(179), withLineEnd);
  }

  c.moveCursor(24, 3);
  c.printText("Left:", noLineEnd);
  c.setColours(11);
  c.printNumber(s.leftMisses, noLineEnd);

  c.moveCursor(24, 66);
  c.setColours(3);
  c.printText("Right:", noLineEnd);
  c.setColours(11);
  c.printNumber(s.rightMisses, noLineEnd);

  c.setColours(3, 0);
  c.moveCursor(24, 31);
  c.printText("Press F8 to quit.", noLineEnd);
}

void startTennisGame(Program& program) {
  GameState& s = program.state;
  program.console.reseed(333);
  forgetSuspensions(program.console);
  s.ballStepCol = 2;
  s.ballStepRow = 1;
  s.ballCol = 4;
}

// Draws neither ball nor paddles: the first frame does, with both paddles' step of 1.
void serveTennisBall(Program& program) {
  Console& c = program.console;
  GameState& s = program.state;
  clearCourt(c);
  drawTennisCourt(program);
  s.leftPaddleRow = 11;
  s.leftPaddleStep = 1;
  s.ballRow = serveRow(c);
  s.rightPaddleRow = 11;
  s.rightPaddleStep = 1;
  s.serveFreeMove = 1;
}

// The picture stands still through the tone and the pause; the 15th miss of either player ends
// the game, any other leads to the next serve.
RallyTurn tennisMissEnding(Program& program) {
  GameState& s = program.state;
  missPause(program);
  s.ballStepCol = -s.ballStepCol;
  if (s.rightMisses == 15 || s.leftMisses == 15) return RallyTurn::endOfGame;
  return RallyTurn::serve;
}

// A ball past a paddle: the count shows at once and the ball stays in view during the pause;
// the next serve starts from the column next to the paddle that missed.
RallyTurn countMiss(Program& program, float& misses, float serveCol, int countCol) {
  Console& c = program.console;
  misses += 1;
  program.state.ballCol = serveCol;
  c.moveCursor(24, countCol);
  printMissCount(c, misses);
  return tennisMissEnding(program);
}

RallyTurn playTennisFrame(Program& program) {
  Console& c = program.console;
  GameState& s = program.state;

  if (s.ballRow > 20 || s.ballRow < 3) {
    s.ballStepRow = -s.ballStepRow;
    c.playTone(bounceHz, 1);
  }
  eraseCell(c, s.ballRow, at(s.ballCol), false);
  moveBall(s);
  c.setColours(ballColour, 0);
  c.moveCursor(at(s.ballRow), at(s.ballCol));
  c.printText(character(254), noLineEnd);
  s.frameCount += 1;

  if (!inFreeZone(s)) {
    // Only columns 4 and 76 meet a paddle, each only its own side's.
    if (s.ballCol != 2 && s.ballCol != 78) {
      const bool returned = (s.ballCol > 40 && meetsPaddle(s.ballRow, s.rightPaddleRow)) ||
                            (s.ballCol < 40 && meetsPaddle(s.ballRow, s.leftPaddleRow));
      if (returned) {
        s.ballStepCol = -s.ballStepCol;
        c.playTone(bounceHz, 1);
      }
    } else if (s.ballCol == 78) {
      return countMiss(program, s.rightMisses, 76, 72);
    } else {
      return countMiss(program, s.leftMisses, 4, 8);
    }
  }

  // Both players share the keyboard: the two reads take whoever typed first. Down is tested
  // after up, so it wins.
  readFrameKeys(program);
  if (either(s, "p", "P")) s.rightPaddleStep = -2;
  if (either(s, "l", "L")) s.rightPaddleStep = 2;
  if (either(s, "q", "Q")) s.leftPaddleStep = -2;
  if (either(s, "a", "A")) s.leftPaddleStep = 2;
  c.busyDelay(s.delayBase * 2.0f - 60.0f);
  if (s.firstKey == keys::escape || s.secondKey == keys::escape) abandonGame(program);
  // The pause point: the paddle steps of this frame's keys are made when the game goes on.
  pauseIfWanted(program);

  // A paddle moves only while the ball travels towards it, except in the first frame after a
  // serve.
  if (s.serveFreeMove == 0 && s.ballStepCol < 0 && s.rightPaddleStep != 0) s.rightPaddleStep = 0;
  if (s.serveFreeMove == 0 && s.ballStepCol > 0 && s.leftPaddleStep != 0) s.leftPaddleStep = 0;
  movePaddle(c, s, s.rightPaddleRow, s.rightPaddleStep, rightPaddleCol, rightPaddleGlyph);
  movePaddle(c, s, s.leftPaddleRow, s.leftPaddleStep, leftPaddleCol, leftPaddleGlyph);
  return RallyTurn::nextFrame;
}

void endTennisGame(Program& program) {
  GameState& s = program.state;
  s.bannerText = s.rightMisses == 15 ? "L E F T   P L A Y E R   W I N S !"
                                     : "R I G H T   P L A Y E R   W I N S !";
  showFlyInMessage(program);
  promptToContinue(program, 11, "Press any key to continue.");
}

}  // namespace

// Returns after the final key press; the program then starts over.
void playTennisRally(Program& program) {
  startTennisGame(program);
  for (;;) {
    serveTennisBall(program);
    RallyTurn turn;
    do {
      turn = playTennisFrame(program);
    } while (turn == RallyTurn::nextFrame);
    if (turn == RallyTurn::endOfGame) break;
  }
  endTennisGame(program);
}

}  // namespace quorble

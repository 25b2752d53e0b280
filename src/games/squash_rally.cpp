#include "games/squash_rally.h"

#include <cmath>
#include <cstdint>

#include "games/rally_parts.h"

namespace quorble {

namespace {

// Whole seconds from the clock mark to now, both seconds of the day. Past midnight the day
// starts again from 0; the last half second of a day reads 86400, the same moment as 0.
float secondsSinceMark(float now, float mark) {
  const float seconds = now - mark;
  return seconds < 0.0f ? seconds + 86400.0f : seconds;
}

// Time away from the game is left out of the score: the clock mark moves on by it, a whole
// second at a time (the rest waits for the next time away), and stays a seconds-of-day value
// past midnight.
void leaveOutOfScore(GameState& s, std::int64_t awayNanos) {
  constexpr double day = 86400;
  const double away = s.timeAwayRest + static_cast<double>(awayNanos) / 1e9;
  const double whole = std::floor(away);
  s.timeAwayRest = static_cast<float>(away - whole);
  if (whole >= 1) s.clockMark = static_cast<float>(std::fmod(s.clockMark + whole, day));
}

// The court with its wall on the left and the status line, drawn afresh at every serve.
void drawSquashCourt(Program& program) {
  Console& c = program.console;
  const GameState& s = program.state;

  drawCourtStrips(c, 6);
  // The wall on the left, between the strips.
  for (int row = 2; row <= 21; ++row) {
    c.moveCursor(row, 1);
    c.printText(character(221), withLineEnd);
  }

  // Status line.
  c.setColours(2, 0);
  c.moveCursor(24, 2);
  c.printText("score:", noLineEnd);
  c.setColours(11);
  c.printNumber(s.squashScore, noLineEnd);
  c.setColours(2, 0);
  // The switch to 80 columns showed the cursor again.
  c.moveCursor(24, 62, false);
  c.printText("shots missed:", noLineEnd);
  c.setColours(11);
  c.printNumber(s.rightMisses, noLineEnd);
  c.setColours(2, 0);
  c.moveCursor(24, 30);
  c.printText("Press F8 to quit", noLineEnd);
}

void serveSquash(Program& program) {
  GameState& s = program.state;
  clearCourt(program.console);
  drawSquashCourt(program);
  s.ballRow = serveRow(program.console);
  // The paddle is first drawn by the first frame: one row lower unless a key moves it.
  s.rightPaddleRow = 11;
  s.rightPaddleStep = 1;
  // Column and directions carry on from the game start or the miss.
}

void startSquashGame(Program& program) {
  GameState& s = program.state;
  program.console.reseed(10);
  forgetSuspensions(program.console);
  s.clockMark = static_cast<float>(program.console.secondsOfDay());
  s.timeAwayRest = 0;
  s.ballStepCol = 2;
  s.ballStepRow = 1;
  s.ballCol = 4;
  serveSquash(program);
}

void squashGameOver(Program& program) {
  GameState& s = program.state;
  s.bannerText = "G A M E   O V E R ";
  // Over the court as it stands.
  showFlyInMessage(program);
  promptToContinue(program, 3, "Press any key to continue");
}

// Returns false when the game is over.
bool squashMiss(Program& program) {
  Console& c = program.console;
  GameState& s = program.state;
  s.rightMisses += 1;
  c.moveCursor(24, 76);
  s.ballCol = 76;
  printMissCount(c, s.rightMisses);
  missPause(program);
  s.ballStepCol = -s.ballStepCol;
  if (s.rightMisses == 15) {
    squashGameOver(program);
    return false;
  }
  serveSquash(program);
  return true;
}

bool isUpKey(const KeyValue& key) {
  return key == keys::cursorUp || key == "u" || key == "U";
}
bool isDownKey(const KeyValue& key) {
  return key == keys::cursorDown || key == "j" || key == "J";
}

// One frame; returns false when the game is over.
bool playSquashFrame(Program& program) {
  Console& c = program.console;
  GameState& s = program.state;

  // Top and bottom, then the wall: tested before the move, so the ball turns beside them.
  if (s.ballRow > 20 || s.ballRow < 3) {
    s.ballStepRow = -s.ballStepRow;
    c.playTone(200, 1);
  }
  if (s.ballCol < 3) {
    s.ballStepCol = -s.ballStepCol;
    c.playTone(200, 1);
  }

  eraseCell(c, s.ballRow, at(s.ballCol), false);
  moveBall(s);
  c.setColours(15, 0);
  c.moveCursor(at(s.ballRow), at(s.ballCol));
  c.printText(character(254), withLineEnd);
  s.frameCount += 1;

  if (!inFreeZone(s)) {
    // Paddle: met once per approach, at column 76, on the paddle's rows and one beyond each.
    const bool returned = s.ballCol != 2 && s.ballCol != 78 && s.ballCol > 40 &&
                          s.rightPaddleRow - 3 < s.ballRow && s.ballRow < s.rightPaddleRow + 2;
    if (returned) {
      s.ballStepCol = -s.ballStepCol;
      c.playTone(200, 1);
    } else if (s.ballCol == 78) {
      // The frame ends with the miss: no keys, no delay, no score.
      return squashMiss(program);
    }
  }

  readFrameKeys(program);
  if (s.firstKey == keys::escape || s.secondKey == keys::escape) abandonGame(program);
  // Only the first key moves the paddle.
  if (isUpKey(s.firstKey)) s.rightPaddleStep = -2;
  if (isDownKey(s.firstKey)) s.rightPaddleStep = 2;

  c.busyDelay(s.delayBase * 1.5f - 45.0f);
  // The pause point: between the frame's delay and its score, which then counts only the
  // time played.
  leaveOutOfScore(s, pauseIfWanted(program));

  // Score: ten points a second, from the clock, also across midnight.
  s.squashScore = secondsSinceMark(static_cast<float>(c.secondsOfDay()), s.clockMark) * 10.0f;
  c.moveCursor(24, 9);
  c.setColours(11, 0);
  c.printNumber(s.squashScore, noLineEnd);
  s.firstKey = "";
  s.secondKey = "";

  if (s.rightPaddleStep == 0) return true;
  eraseCell(c, s.rightPaddleRow, 77);
  eraseCell(c, s.rightPaddleRow - 1, 77, false);
  s.rightPaddleRow += s.rightPaddleStep;
  // Beyond a limit the paddle is redrawn where it was.
  if (s.rightPaddleRow > 20 || s.rightPaddleRow < 4) s.rightPaddleRow -= s.rightPaddleStep;
  drawPaddle(c, s.rightPaddleRow, 77, 221, 15);
  s.rightPaddleStep = 0;
  return true;
}

}  // namespace

void playSquashRally(Program& program) {
  startSquashGame(program);
  while (playSquashFrame(program)) {
  }
  // Returning ends the game: the program starts over from its loop.
}

}  // namespace quorble

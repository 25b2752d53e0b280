#include "games/squash_rally.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "games/pointer_players.h"
#include "games/rally_parts.h"
#include "games/squash_scores.h"

namespace quorble {

namespace {

// Whole seconds from the clock mark to now, both seconds of the day. Past midnight the day
// starts again from 0.
float secondsSinceMark(float now, float mark) {
  const float seconds = now - mark;
  return seconds < 0.0f ? seconds + 86400.0f : seconds;
}

// Time away from the game is left out of the score: the clock mark moves on by it, a whole
// second at a time (the rest waits for the next time away), and stays a seconds-of-day value
// past midnight. The clock steps at its own half seconds, not at the game's, so a part-second
// away may be counted before the rest that makes it whole is taken out: showScore then holds
// the score until play has caught up, rather than take back points already shown.
void leaveOutOfScore(GameState& s, std::int64_t awayNanos) {
  constexpr double day = 86400;
  const double away = s.timeAwayRest + static_cast<double>(awayNanos) / 1e9;
  const double whole = std::floor(away);
  s.timeAwayRest = static_cast<float>(away - whole);
  if (whole >= 1) s.clockMark = static_cast<float>(std::fmod(s.clockMark + whole, day));
}

// Squash's court and pieces: a brown court with its wall in column 1, a white ball and paddle,
// the higher bounce tone.
constexpr CourtLook court{.colour = 6, .column = 1, .glyph = 221};
constexpr int bounceHz = 200;
constexpr BallLook ball{15, withLineEnd};
// The paddle's lower row keeps within rows 4 to 20: the paddle stops one row short of either
// strip. The erase of its upper cell hides the cursor once more.
constexpr PaddleLook paddle{.column = 77,
                            .glyph = 221,
                            .colour = 15,
                            .topRow = 4,
                            .bottomRow = 20,
                            .upperEraseCursor = false};
// Status row: a frame prints the score and a miss the count one column right of where the
// court drawing put them.
constexpr int scoreColumn = 9;
constexpr int missCountColumn = 76;
// After a miss the ball is served again from the paddle's side.
constexpr float serveColumnAfterMiss = 76;

// The court with its wall on the left and the status line, drawn afresh at every serve.
void drawSquashCourt(Program& program) {
  Console& c = program.console;
  const GameState& s = program.state;

  drawCourt(c, court);

  c.setColours(2, 0);
  printStatusCount(c, 2, "score:", s.squashScore);
  c.setColours(2, 0);
  // The switch to 80 columns showed the cursor again.
  printStatusCount(c, 62, "shots missed:", s.rightMisses, false);
  c.setColours(2, 0);
  c.moveCursor(statusRow, 30);
  c.printText("Press F8 to quit", noLineEnd);
}

void startSquashGame(Program& program) {
  GameState& s = program.state;
  startRally(program, 10);
  s.clockMark = static_cast<float>(program.console.secondsOfDay());
  s.timeAwayRest = 0;
  s.scoreShown = 0;
}

// Column and directions carry on from the game start or the miss.
void serveSquash(Program& program) {
  GameState& s = program.state;
  clearCourt(program.console);
  drawSquashCourt(program);
  s.ballRow = serveRow(program.console);
  s.rightPaddleRow = servePaddleRow;
  s.rightPaddleStep = servePaddleStep;
}

RallyTurn squashMiss(Program& program) {
  GameState& s = program.state;
  countMiss(program, s.rightMisses, serveColumnAfterMiss, missCountColumn);
  return s.rightMisses == missesToLose ? RallyTurn::endOfGame : RallyTurn::serve;
}

// The player's keys: up and down, each a letter or a cursor key.
bool isUpKey(const KeyValue& key) {
  return key == keys::cursorUp || squashUpKey.matches(key);
}
bool isDownKey(const KeyValue& key) {
  return key == keys::cursorDown || squashDownKey.matches(key);
}

// Ten points a second, from the clock, also across midnight; never fewer than already shown.
void showScore(Console& c, GameState& s) {
  const float counted = secondsSinceMark(static_cast<float>(c.secondsOfDay()), s.clockMark) * 10.0f;
  s.squashScore = std::max(counted, s.scoreShown);
  s.scoreShown = s.squashScore;
  c.moveCursor(statusRow, scoreColumn);
  c.setColours(11, 0);
  c.printNumber(s.squashScore, noLineEnd);
}

RallyTurn playSquashFrame(Program& program) {
  Console& c = program.console;
  GameState& s = program.state;

  // Top and bottom, then the wall: tested before the move, so the ball turns beside them, on
  // rows 2 and 21 and in column 2.
  bounceOffStrips(c, s, bounceHz);
  if (s.ballCol < 3) bounce(c, s.ballStepCol, bounceHz);

  moveAndDrawBall(c, s, ball);
  s.frameCount += 1;

  if (!inFreeZone(s)) {
    // The paddle meets the ball once per approach, in column 76.
    if (!inMissColumn(s) && s.ballCol > middleColumn && meetsPaddle(s.ballRow, s.rightPaddleRow)) {
      bounce(c, s.ballStepCol, bounceHz);
    } else if (s.ballCol == rightMissColumn) {
      // The frame ends with the miss: no keys, no delay, no score.
      return squashMiss(program);
    }
  }

  readFrameKeys(program);
  abandonOnEscape(program);
  // Only the first key moves the paddle.
  if (keysMove(program.drivers.right)) {
    if (isUpKey(s.firstKey)) s.rightPaddleStep = paddleStepUp;
    if (isDownKey(s.firstKey)) s.rightPaddleStep = paddleStepDown;
  }
  driveThePaddle(program.drivers.right, s, s.rightPaddleRow, s.rightPaddleStep);

  c.busyDelay(squashFrameDelay(s.delayBase, s.level));
  // The pause point: between the frame's delay and its score, which then counts only the
  // time played.
  leaveOutOfScore(s, pauseIfWanted(program));

  showScore(c, s);
  s.firstKey = "";
  s.secondKey = "";

  movePaddle(c, paddle, s.rightPaddleRow, s.rightPaddleStep);
  return RallyTurn::nextFrame;
}

}  // namespace

void playSquashRally(Program& program) {
  startSquashGame(program);
  {
    const PointerPlayers pointer(program, {paddle.topRow, paddle.bottomRow}, {Side::right});
    playServes(program, serveSquash, playSquashFrame);
  }
  showGameEnd(program, "G A M E   O V E R ", 3, "Press any key to continue", showKeptScore);
  // Returning ends the game: the program starts over from its loop.
}

}  // namespace quorble

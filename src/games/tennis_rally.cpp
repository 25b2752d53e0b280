#include "games/tennis_rally.h"

#include "games/pointer_players.h"
#include "games/rally_parts.h"
#include "games/tennis_computer.h"

namespace quorble {

namespace {

// Tennis's court and pieces: a cyan court with its net in column 39, a yellow ball and yellow
// paddles, the lower bounce tone.
constexpr CourtLook court{.colour = 3, .column = 39, .glyph = 179};
constexpr int bounceHz = 100;
constexpr BallLook ball{14, noLineEnd};
constexpr PaddleLook leftPaddle{.column = 3,
                                .glyph = 222,
                                .colour = 14,
                                .topRow = tennisPaddleTopRow,
                                .bottomRow = tennisPaddleBottomRow,
                                .upperEraseCursor = {}};
constexpr PaddleLook rightPaddle{.column = 77,
                                 .glyph = 221,
                                 .colour = 14,
                                 .topRow = tennisPaddleTopRow,
                                 .bottomRow = tennisPaddleBottomRow,
                                 .upperEraseCursor = {}};
// Status row: each count behind its label, rewritten there at a miss.
constexpr int leftCountColumn = 8;
constexpr int rightCountColumn = 72;
// After a miss the ball is served again from the side of the player who missed.
constexpr float leftServeColumn = 4;
constexpr float rightServeColumn = 76;

// The court with its net and the status line, drawn afresh at every serve.
void drawTennisCourt(Program& program) {
  Console& c = program.console;
  const GameState& s = program.state;

  drawCourt(c, court);

  // "Left:" in the court's colour, as the strips left it.
  printStatusCount(c, 3, "Left:", s.leftMisses);
  c.setColours(court.colour);
  printStatusCount(c, 66, "Right:", s.rightMisses);

  c.setColours(court.colour, 0);
  c.moveCursor(statusRow, 31);
  c.printText("Press F8 to quit.", noLineEnd);
}

// Draws neither ball nor paddles: the first frame does, with both paddles' pending steps.
void serveTennisBall(Program& program) {
  Console& c = program.console;
  GameState& s = program.state;
  clearCourt(c);
  drawTennisCourt(program);
  s.leftPaddleRow = servePaddleRow;
  s.leftPaddleStep = servePaddleStep;
  s.ballRow = serveRow(c);
  s.rightPaddleRow = servePaddleRow;
  s.rightPaddleStep = servePaddleStep;
  s.serveFreeMove = 1;
}

// The 15th miss of either player ends the game, any other leads to the next serve.
RallyTurn tennisMiss(Program& program, float& misses, float serveColumn, int countColumn) {
  GameState& s = program.state;
  countMiss(program, misses, serveColumn, countColumn);
  if (s.rightMisses == missesToLose || s.leftMisses == missesToLose) return RallyTurn::endOfGame;
  return RallyTurn::serve;
}

// Whether either of the frame's two keys is this one.
bool either(const GameState& s, LetterKey key) {
  return key.matches(s.firstKey) || key.matches(s.secondKey);
}
bool either(const GameState& s, const KeyValue& key) {
  return s.firstKey == key || s.secondKey == key;
}

// The keys set the steps of the paddles whose drivers, if any, share the keys. Down is tested
// after up, so it wins.
void stepsFromKeys(Program& program) {
  GameState& s = program.state;
  const bool cursorKeys = program.computerSides != ComputerSides::none;
  if (keysMove(program.drivers.right)) {
    if (either(s, rightPlayerUp) || (cursorKeys && either(s, keys::cursorUp))) {
      s.rightPaddleStep = paddleStepUp;
    }
    if (either(s, rightPlayerDown) || (cursorKeys && either(s, keys::cursorDown))) {
      s.rightPaddleStep = paddleStepDown;
    }
  }
  if (keysMove(program.drivers.left)) {
    if (either(s, leftPlayerUp)) s.leftPaddleStep = paddleStepUp;
    if (either(s, leftPlayerDown)) s.leftPaddleStep = paddleStepDown;
  }
}

// A paddle moves only while the ball travels towards it, except in the first frame after a
// serve.
void keepPaddlesFacingTheBall(GameState& s) {
  if (s.serveFreeMove == 0 && s.ballStepCol < 0 && s.rightPaddleStep != 0) s.rightPaddleStep = 0;
  if (s.serveFreeMove == 0 && s.ballStepCol > 0 && s.leftPaddleStep != 0) s.leftPaddleStep = 0;
}

RallyTurn playTennisFrame(Program& program) {
  Console& c = program.console;
  GameState& s = program.state;

  bounceOffStrips(c, s, bounceHz);
  moveAndDrawBall(c, s, ball);
  s.frameCount += 1;

  if (!inFreeZone(s)) {
    // Only columns 4 and 76 meet a paddle, each only its own side's.
    if (!inMissColumn(s)) {
      const bool returned =
          (s.ballCol > middleColumn && meetsPaddle(s.ballRow, s.rightPaddleRow)) ||
          (s.ballCol < middleColumn && meetsPaddle(s.ballRow, s.leftPaddleRow));
      if (returned) bounce(c, s.ballStepCol, bounceHz);
    } else if (s.ballCol == rightMissColumn) {
      return tennisMiss(program, s.rightMisses, rightServeColumn, rightCountColumn);
    } else {
      return tennisMiss(program, s.leftMisses, leftServeColumn, leftCountColumn);
    }
  }

  // Both players share the keyboard: the two reads take whoever typed first.
  readFrameKeys(program);
  stepsFromKeys(program);
  driveThePaddle(program.drivers.right, s, s.rightPaddleRow, s.rightPaddleStep);
  driveThePaddle(program.drivers.left, s, s.leftPaddleRow, s.leftPaddleStep);
  c.busyDelay(tennisFrameDelay(s.delayBase, s.level));
  abandonOnEscape(program);
  // The pause point: the paddle steps of this frame's keys are made when the game goes on.
  pauseIfWanted(program);

  keepPaddlesFacingTheBall(s);
  // A paddle that moved ends the serve's free move; the left one still moves in this frame.
  if (movePaddle(c, rightPaddle, s.rightPaddleRow, s.rightPaddleStep)) s.serveFreeMove = 0;
  if (movePaddle(c, leftPaddle, s.leftPaddleRow, s.leftPaddleStep)) s.serveFreeMove = 0;
  return RallyTurn::nextFrame;
}

// The winner, as the players are called in this game.
const char* winnerBanner(ComputerSides computer, bool leftWins) {
  switch (computer) {
    case ComputerSides::left:
      return leftWins ? "C O M P U T E R   W I N S !" : "Y O U   W I N !";
    case ComputerSides::both:
      return leftWins ? "L E F T   C O M P U T E R   W I N S !"
                      : "R I G H T   C O M P U T E R   W I N S !";
    case ComputerSides::none:
      break;
  }
  return leftWins ? "L E F T   P L A Y E R   W I N S !" : "R I G H T   P L A Y E R   W I N S !";
}

}  // namespace

// Returns after the final key press; the program then starts over.
void playTennisRally(Program& program) {
  const ComputerPlayers computer(program);
  startRally(program, 333);
  {
    const PointerPlayers pointer(program, {tennisPaddleTopRow, tennisPaddleBottomRow},
                                 {Side::left, Side::right});
    playServes(program, serveTennisBall, playTennisFrame);
  }
  showGameEnd(program,
              winnerBanner(program.computerSides, program.state.rightMisses == missesToLose), 11,
              "Press any key to continue.");
}

}  // namespace quorble

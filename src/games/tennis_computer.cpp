#include "games/tennis_computer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "games/rally_parts.h"
#include "games/tennis_rally.h"

namespace quorble {

namespace {

// The ball turns on rows 2 and 21, next to the strips: its path up and down repeats every 38
// frames.
constexpr int highestBallRow = static_cast<int>(topTurnRow) - 1;
constexpr int lowestBallRow = static_cast<int>(bottomTurnRow) + 1;
constexpr int rowSpan = lowestBallRow - highestBallRow;

// The ball's row `frames` frames after it was on `row` going `step` (+1 down, -1 up).
int rowAfter(int row, int step, int frames) {
  const int unfolded = row - highestBallRow + step * frames;
  const int inPeriod = ((unfolded % (2 * rowSpan)) + 2 * rowSpan) % (2 * rowSpan);
  return highestBallRow + (inPeriod <= rowSpan ? inPeriod : 2 * rowSpan - inPeriod);
}

// Frames until a ball on column `col`, going `step` columns a step, is drawn on `goal`: two
// columns a frame, four across the middle.
int framesToColumn(int col, int step, int goal) {
  int frames = 0;
  while (step < 0 ? col > goal : col < goal) {
    col += step;
    if (inFastZone(static_cast<float>(col))) col += step;
    ++frames;
  }
  return frames;
}

// A paddle meets the ball in the column next to it; a ball one step beyond has passed it.
int returnColumn(Side side) {
  return side == Side::left ? static_cast<int>(leftMissColumn) + 2
                            : static_cast<int>(rightMissColumn) - 2;
}

// A ball drawn two or four columns on and one row up or down from where it was last seen.
bool oneFrameOn(int fromRow, int fromCol, const CourtSight& sight) {
  const int cols = std::abs(sight.ballCol - fromCol);
  return std::abs(sight.ballRow - fromRow) == 1 && (cols == 2 || cols == 4);
}

}  // namespace

ComputerSkill computerSkill(Level level) {
  switch (level) {
    case Level::novice:
      return {.reactionFrames = 4,
              .reactionSpread = 4,
              .misjudgeRows = 5.0f,
              .wrongWayChance = 0.12f,
              .secondLookFrames = 7};
    case Level::pro:
      return {.reactionFrames = 2,
              .reactionSpread = 2,
              .misjudgeRows = 2.4f,
              .wrongWayChance = 0.04f,
              .secondLookFrames = 4};
    case Level::advanced:
    case Level::oneSpeed:
      break;
  }
  return {.reactionFrames = 3,
          .reactionSpread = 3,
          .misjudgeRows = 3.2f,
          .wrongWayChance = 0.07f,
          .secondLookFrames = 5};
}

TennisComputer::TennisComputer(Side side, const ComputerSkill& skill, Chance& chance)
    : side_(side), skill_(skill), chance_(chance) {}

void TennisComputer::follow(const CourtSight& sight) {
  // Once the way is known, the ball must be where that way takes it; anything else (a serve, a
  // first look) starts the watching afresh.
  const bool onItsWay = seen_ && oneFrameOn(lastRow_, lastCol_, sight) &&
                        (rowStep_ == 0 || sight.ballRow == rowAfter(lastRow_, rowStep_, 1));
  if (onItsWay) {
    rowStep_ = sight.ballRow - lastRow_;
    colStep_ = sight.ballCol > lastCol_ ? 2 : -2;
  } else {
    rowStep_ = 0;
    colStep_ = 0;
  }
  seen_ = true;
  lastRow_ = sight.ballRow;
  lastCol_ = sight.ballCol;
}

bool TennisComputer::coming() const {
  return side_ == Side::left ? colStep_ < 0 : colStep_ > 0;
}

int TennisComputer::judgeMeetingRow(const CourtSight& sight, int rowStep) {
  const int frames = framesToColumn(sight.ballCol, colStep_, returnColumn(side_));
  // The difference of two chances: small errors are the likeliest.
  const float error = skill_.misjudgeRows * (chance_.unit() - chance_.unit());
  const int row = rowAfter(sight.ballRow, rowStep, frames) + static_cast<int>(std::lround(error));
  return std::clamp(row, highestBallRow, lowestBallRow);
}

PaddleMove TennisComputer::move(const CourtSight& sight) {
  follow(sight);
  if (!coming()) {
    approach_.reset();
    return PaddleMove::none;
  }
  if (!approach_) {
    approach_ = Approach{};
    approach_->waitFrames = skill_.reactionFrames + chance_.below(skill_.reactionSpread + 1);
    if (chance_.unit() < skill_.wrongWayChance) approach_->secondLookIn = skill_.secondLookFrames;
  }
  Approach& a = *approach_;
  if (a.waitFrames > 0) {
    --a.waitFrames;
    return PaddleMove::none;
  }
  if (!a.target) {
    a.target = judgeMeetingRow(sight, a.secondLookIn > 0 ? -rowStep_ : rowStep_);
  } else if (a.secondLookIn > 0 && --a.secondLookIn == 0) {
    a.target = judgeMeetingRow(sight, rowStep_);
  }

  // The paddle covers its row and the one above; it goes there by whole steps, and never tries
  // a step the court would refuse.
  const int paddle = sight.paddleRow;
  const int step = static_cast<int>(paddleStepDown);
  if (*a.target < paddle - 1 && paddle - step >= tennisPaddleTopRow) return PaddleMove::up;
  if (*a.target > paddle && paddle + step <= tennisPaddleBottomRow) return PaddleMove::down;
  return PaddleMove::none;
}

ComputerPlayers::ComputerPlayers(Program& program) : program_(program) {
  const ComputerSkill skill = computerSkill(program.state.level);
  if (program.computerSides == ComputerSides::none) return;
  left_.emplace(Side::left, skill, program.computerChance);
  program.drivers.left = &*left_;
  if (program.computerSides == ComputerSides::both) {
    right_.emplace(Side::right, skill, program.computerChance);
    program.drivers.right = &*right_;
  }
}

ComputerPlayers::~ComputerPlayers() {
  if (left_) program_.drivers.left = nullptr;
  if (right_) program_.drivers.right = nullptr;
}

}  // namespace quorble

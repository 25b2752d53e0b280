#include "player.h"

#include <algorithm>
#include <cstdlib>

#include "games/squash_rally.h"
#include "games/tennis_rally.h"
#include "harness/terminal_keys.h"

namespace quorble::storm {

using harness::CourtPlace;

Player::Player(Court court, int returnsInARow, bool keyboardProtocol)
    : court_(court),
      returnsInARow_(returnsInARow),
      protocol_(keyboardProtocol),
      left_{harness::kLeftPaddle, leftPlayerUp, leftPlayerDown, 3, 21},
      right_{harness::kRightPaddle, rightPlayerUp, rightPlayerDown, 3, 21} {
  if (court == Court::squash) right_ = {harness::kRightPaddle, squashUpKey, squashDownKey, 4, 20};
}

std::string Player::tap(PtyScreen& term, LetterKey key) const {
  if (!protocol_) return harness::bytesOf(key);
  return term.tapBytes(harness::keyOf(key));
}

void Player::look(PtyScreen& term) {
  const std::optional<CourtPlace> seen = harness::ballOnCourt(
      term, court_ == Court::squash ? harness::kSquashBall : harness::kTennisBall);
  if (!seen) return;
  const std::optional<CourtPlace> before = last_;
  if (before && before->row == seen->row && before->col == seen->col) return;
  last_ = seen;
  // Two frames in a row: the row changes by one, the column by two or four.
  if (!before || std::abs(seen->row - before->row) != 1) return;
  const int stepCol = seen->col - before->col;
  if (std::abs(stepCol) != 2 && std::abs(stepCol) != 4) return;
  const Ball ball{*seen, stepCol > 0 ? 1 : -1, seen->row - before->row};
  if (!ball_ || ball_->stepCol != ball.stepCol) {
    // A turn. Right at a paddle's column it was that paddle's return (the squash wall turns
    // it too, and a serve starts it again elsewhere).
    if (ball_ && ball.stepCol < 0 && before->col == 76) ++right_.returned;
    if (ball_ && ball.stepCol > 0 && before->col == 4 && court_ == Court::tennis) {
      ++left_.returned;
    }
    // A new approach: the paddle it comes to meets it, or lets it go after a few returns.
    Side& facing = ball.stepCol > 0 ? right_ : left_;
    meetThisOne_ = facing.returned < returnsInARow_;
    if (!meetThisOne_) facing.returned = 0;
  }
  ball_ = ball;
  if (handsOff_) return;
  const bool toTheRight = ball.stepCol > 0;
  if (court_ == Court::squash && !toTheRight) return;
  // Keys only while the ball is still far from the paddle: a key typed later could come after
  // the frame of a miss, which reads none, and end the wait at the game over.
  if (toTheRight ? seen->col > 70 : seen->col < 10) return;
  Side& side = toTheRight ? right_ : left_;
  const int arrival = harness::arrivalRow(court_ == Court::squash, seen->col, seen->row,
                                          ball.stepCol, ball.stepRow);
  const bool meet = !letGo_ && meetThisOne_;
  steer(term, side, meet ? arrival : -arrival);
}

// arrival: the row to meet; a negative one, the row to keep away from.
void Player::steer(PtyScreen& term, Side& side, int arrival) {
  const int top = harness::paddleTop(term, side.paddle);
  if (top == 0) return;
  const int paddle = top + 1;  // its lower row
  int wanted = 0;
  if (arrival > 0) {
    // The paddle meets a ball on the rows from its own - 2 to + 1.
    if (arrival >= paddle - 2 && arrival <= paddle + 1) return;
    wanted = std::clamp(arrival, side.top, side.bottom);
  } else {
    wanted = -arrival >= 12 ? side.top : side.bottom;
    if (paddle == wanted) return;
  }
  if (slowLink_ && !term.linkIdle()) return;
  const bool up = wanted < paddle;
  ++typed_;
  // Now and then a cursor key for squash, as a player may use either (not over a slow link,
  // where a cursor key's bytes could come apart).
  if (court_ == Court::squash && !slowLink_ && typed_ % 5 == 0) {
    const harness::Key key = up ? harness::kUpKey : harness::kDownKey;
    term.sendKeys(protocol_ ? term.tapBytes(key) : harness::bytesOf(key), harness::kAppearWithin,
                  false);
    return;
  }
  term.sendKeys(tap(term, up ? side.up : side.down), harness::kAppearWithin, false);
}

}  // namespace quorble::storm

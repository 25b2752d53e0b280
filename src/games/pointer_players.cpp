#include "games/pointer_players.h"

#include <algorithm>

#include "console/text_screen.h"
#include "games/rally_parts.h"

namespace quorble {

PointerPaddle::PointerPaddle(Console& c, PaddleRows rows, ScreenColumns columns)
    : console_(c), rows_(rows), columns_(columns), seen_(c.pointer()) {}

PaddleMove PointerPaddle::move(const CourtSight& sight) {
  const std::optional<PointerPlace> place = console_.pointer();
  if (place != seen_) {
    seen_ = place;
    // Moved off this paddle's columns, it leaves the paddle to the keys.
    const bool over = place && place->column >= columns_.first && place->column <= columns_.last;
    target_ = over ? std::optional<int>(place->row) : std::nullopt;
  } else if (sight.keyStep) {
    target_.reset();
  }
  if (!target_) return PaddleMove::none;

  // The paddle covers its row and the one above; it never tries a step the court would refuse.
  const int paddle = sight.paddleRow;
  const int step = static_cast<int>(paddleStepDown);
  if (*target_ < paddle - 1 && paddle - step >= rows_.top) return PaddleMove::up;
  if (*target_ > paddle && paddle + step <= rows_.bottom) return PaddleMove::down;
  return PaddleMove::none;
}

PointerPlayers::PointerPlayers(Program& program, PaddleRows rows, std::initializer_list<Side> sides)
    : program_(program), watch_(program.console) {
  const bool leftFree = program.drivers.left == nullptr &&
                        std::find(sides.begin(), sides.end(), Side::left) != sides.end();
  const bool rightFree = program.drivers.right == nullptr &&
                         std::find(sides.begin(), sides.end(), Side::right) != sides.end();
  // Two sides to play split the screen where the ball goes from one side's to the other's.
  const int middle = static_cast<int>(middleColumn);
  const ScreenColumns whole{1, TextScreen::maxColumns};
  if (leftFree) {
    left_.emplace(program.console, rows, rightFree ? ScreenColumns{1, middle - 1} : whole);
    program.drivers.left = &*left_;
  }
  if (rightFree) {
    right_.emplace(program.console, rows,
                   leftFree ? ScreenColumns{middle, TextScreen::maxColumns} : whole);
    program.drivers.right = &*right_;
  }
}

PointerPlayers::~PointerPlayers() {
  if (left_) program_.drivers.left = nullptr;
  if (right_) program_.drivers.right = nullptr;
}

}  // namespace quorble

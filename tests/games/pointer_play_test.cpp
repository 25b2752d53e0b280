// The pointer as a player's hand, on the headless platform: it moves a paddle as the keys would,
// towards the row of its last move, and shares the side with the keys; a game steered by the
// pointer is the game of the same moves made on the keys, in squash, in tennis beside a player
// on the keys and against the computer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "games/pointer_players.h"
#include "games/squash_scenario.h"
#include "games/tennis_scenario.h"

namespace quorble::testing {
namespace {

constexpr auto none = PaddleMove::none;
constexpr auto up = PaddleMove::up;
constexpr auto down = PaddleMove::down;

// --- The driver alone ----------------------------------------------------------------------

// One frame's look: what the pointer did before it (row 0: nothing), whether the side's keys
// set a step, the paddle's lower row as the frame sees it, and the move the driver should make.
struct Look {
  int row = 0, column = 0;
  bool click = false;
  bool keyStep = false;
  int paddleRow = 0;
  PaddleMove move = none;
};

TEST(PointerPaddle, KeepsThePaddleToTheRowOfTheLastMoveUntilAKeyMovesIt) {
  struct Case {
    const char* what;
    ScreenColumns columns;
    std::optional<PointerPlace> before;  // where the pointer was when the rally began
    std::vector<Look> looks;
  };
  constexpr ScreenColumns whole{1, 80};
  // Squash's paddle: its lower row keeps within rows 4 and 20.
  const Case cases[] = {
      {"never seen: no move", whole, {}, {{.paddleRow = 12, .move = none}}},
      {"where it was when the rally began is no move",
       whole,
       PointerPlace{18, 60},
       {{.paddleRow = 12, .move = none}, {.paddleRow = 10, .move = none}}},
      {"above: up a step a frame until the paddle covers its row",
       whole,
       {},
       {{.row = 5, .column = 60, .paddleRow = 12, .move = up},
        {.paddleRow = 10, .move = up},
        {.paddleRow = 8, .move = up},
        {.paddleRow = 6, .move = none}}},
      {"below: down to the paddle's lower row",
       whole,
       {},
       {{.row = 17, .column = 60, .paddleRow = 12, .move = down},
        {.paddleRow = 14, .move = down},
        {.paddleRow = 16, .move = down},
        {.paddleRow = 18, .move = none}}},
      {"on the paddle's upper row: no move",
       whole,
       {},
       {{.row = 11, .column = 60, .paddleRow = 12, .move = none}}},
      {"there, it keeps the paddle there: back from where a serve put it",
       whole,
       {},
       {{.row = 9, .column = 60, .paddleRow = 12, .move = up},
        {.paddleRow = 10, .move = none},
        {.paddleRow = 11, .move = up}}},
      {"a key takes the paddle over, even on its way; lying still, it pulls nothing back",
       whole,
       {},
       {{.row = 19, .column = 60, .paddleRow = 12, .move = down},
        {.keyStep = true, .paddleRow = 14, .move = none},
        {.paddleRow = 12, .move = none},
        {.paddleRow = 6, .move = none}}},
      {"moved again, along its row only, it takes the paddle back",
       whole,
       {},
       {{.row = 9, .column = 60, .paddleRow = 12, .move = up},
        {.keyStep = true, .paddleRow = 10, .move = none},
        {.row = 9, .column = 61, .paddleRow = 14, .move = up}}},
      {"a move in the frame of a key stands",
       whole,
       {},
       {{.row = 9, .column = 60, .keyStep = true, .paddleRow = 12, .move = up}}},
      {"a click where it stands is no move",
       whole,
       {},
       {{.row = 9, .column = 60, .paddleRow = 12, .move = up},
        {.keyStep = true, .paddleRow = 10, .move = none},
        {.row = 9, .column = 60, .click = true, .paddleRow = 14, .move = none}}},
      {"over the top strip: as high as the court lets it",
       whole,
       {},
       {{.row = 1, .column = 60, .paddleRow = 8, .move = up},
        {.paddleRow = 6, .move = up},
        {.paddleRow = 4, .move = none},
        {.paddleRow = 4, .move = none}}},
      {"over the status row: as low as the court lets it",
       whole,
       {},
       {{.row = 24, .column = 60, .paddleRow = 18, .move = down}, {.paddleRow = 20, .move = none}}},
      {"an odd row stops a row short of the top",
       whole,
       {},
       {{.row = 2, .column = 60, .paddleRow = 7, .move = up}, {.paddleRow = 5, .move = none}}},
      {"the other half of the screen is not this paddle's",
       ScreenColumns{40, 80},
       {},
       {{.row = 5, .column = 39, .paddleRow = 12, .move = none},
        {.row = 5, .column = 40, .paddleRow = 12, .move = up},
        {.paddleRow = 10, .move = up}}},
      {"moved to the other half on its way, it leaves the paddle",
       ScreenColumns{40, 80},
       {},
       {{.row = 5, .column = 70, .paddleRow = 12, .move = up},
        {.row = 5, .column = 20, .paddleRow = 10, .move = none},
        {.paddleRow = 10, .move = none}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessPlatform platform;
    Console console(platform);
    if (c.before) console.keyboard().movePointer(*c.before);
    PointerPaddle paddle(console, PaddleRows{4, 20}, c.columns);
    for (std::size_t i = 0; i < c.looks.size(); ++i) {
      const Look& look = c.looks[i];
      if (look.row != 0) {
        KeyEvent event;
        event.kind = KeyEvent::Kind::pointer;
        event.row = look.row;
        event.column = look.column;
        event.pointer =
            look.click ? KeyEvent::PointerChange::pressed : KeyEvent::PointerChange::moved;
        console.keyboard().press(event);
      }
      EXPECT_EQ(paddle.move(CourtSight{10, 40, look.paddleRow, look.keyStep}), look.move)
          << "look " << i;
    }
    EXPECT_EQ(console.keyboard().queuedKeys(), 0u);
  }
}

// --- In a game -----------------------------------------------------------------------------

// A scripted player puts the paddle on the ball's row, give or take an offset that changes with
// every ball that comes its way, so that it returns some balls and misses others.
constexpr int kOffsets[] = {0, 1, -1, 3, 0, -4};

enum class Hand { keys, pointer };

// Where the player wants the paddle, after this many balls came its way: the row for the
// pointer; and the key towards it, up or down (none when the paddle covers it already).
int aimedRow(int ballRow, int balls) {
  return std::clamp(ballRow + kOffsets[balls % std::size(kOffsets)], 1, 25);
}
std::optional<bool> keyUp(int aim, int paddleRow) {
  if (aim < paddleRow - 1) return true;
  if (aim > paddleRow) return false;
  return std::nullopt;
}

using SquashNotes = std::array<float, 7>;

// A whole squash game of the scripted player, with the one hand or the other.
std::vector<SquashNotes> squashGame(Hand hand, int& returns) {
  SquashScenario game;
  int balls = 0;
  returns = 0;
  float lastCol = 0;
  game.onFrame = [&](const SquashFrame& f) {
    if (f.miss) return;
    if (lastCol == 76 && f.col == 74) ++returns;
    lastCol = f.col;
    if (f.col == 76) ++balls;
    const int aim = aimedRow(static_cast<int>(f.row), balls);
    if (hand == Hand::pointer) {
      game.pointTo(aim, 40);
    } else if (const auto upward = keyUp(aim, static_cast<int>(f.paddleRow))) {
      game.press(*upward ? "u" : "j");
    }
  };
  game.run.run();
  EXPECT_EQ(game.run.scriptEnd, "waiting for a key with none left in the script");
  EXPECT_EQ(game.state().rightMisses, 15);
  std::vector<SquashNotes> notes;
  for (const SquashFrame& f : game.frames) {
    notes.push_back(
        {f.frame, f.col, f.row, f.paddleRow, f.misses, f.score, static_cast<float>(f.passes)});
  }
  return notes;
}

TEST(PointerInSquash, ARallySteeredByThePointerAloneIsTheRallyOfTheSameMovesOnTheKeys) {
  int onKeys = 0;
  int byPointer = 0;
  const std::vector<SquashNotes> keys = squashGame(Hand::keys, onKeys);
  const std::vector<SquashNotes> pointer = squashGame(Hand::pointer, byPointer);
  EXPECT_EQ(pointer, keys);
  EXPECT_EQ(byPointer, onKeys);
  EXPECT_GT(byPointer, 20);
}

// What happens in a frame of a squash rally: a key, the pointer moved (or clicked) over a cell.
struct Act {
  const char* key = "";
  int row = 0, column = 0;
  bool click = false;
};

TEST(PointerInSquash, MovesThePaddleAsTheKeysDoUntilAKeyTakesItOver) {
  struct Case {
    const char* what;
    std::vector<Act> acts;    // one a frame from the first frame after the serve
    std::vector<float> rows;  // the paddle's row after each of those frames
  };
  const Case cases[] = {
      {"in the serve's first frame, as U", {{"", 5, 60}, {}, {}}, {9, 7, 5}},
      {"there, then the keys, and the still pointer pulls nothing back",
       {{"", 18, 60}, {}, {}, {}, {"u"}, {"u"}, {}, {}},
       {13, 15, 17, 19, 17, 15, 15, 15}},
      {"moved again along its row, it takes the paddle back",
       {{"", 18, 60}, {}, {}, {}, {"u"}, {"", 18, 20}, {}},
       {13, 15, 17, 19, 17, 19, 19}},
      {"a key takes it over on its way", {{}, {"", 18, 60}, {"u"}, {}, {}}, {12, 14, 12, 12, 12}},
      {"a click where it stands moves nothing",
       {{}, {"", 8, 60}, {}, {"j"}, {"", 8, 60, true}, {}},
       {12, 10, 8, 10, 10, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SquashScenario game;
    std::vector<float> rows;
    game.onFrame = [&](const SquashFrame& f) {
      if (f.frame > 1) rows.push_back(f.paddleRow);
      if (rows.size() == c.rows.size()) SquashScenario::stop();
      const std::size_t i = static_cast<std::size_t>(f.frame) - 1;
      if (i >= c.acts.size()) return;
      const Act& act = c.acts[i];
      if (*act.key != '\0') game.press(act.key);
      if (act.row != 0) {
        game.pointTo(act.row, act.column,
                     act.click ? KeyEvent::PointerChange::pressed : KeyEvent::PointerChange::moved);
      }
    };
    game.run.run();
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(game.rowsShowing(77, 221),
              (std::vector<int>{static_cast<int>(rows.back()) - 1, static_cast<int>(rows.back())}));
  }
}

TEST(PointerInSquash, MovesBeforeTheRallyMoveNothing) {
  SquashScenario game;
  // Over the title, the menu and the intro, before any frame.
  game.run.platform.pointerAt(0, 20, 60);
  game.onAnyPresent = [&] {
    if (game.frames.empty()) game.pointTo(4, 70);
  };
  std::vector<float> rows;
  game.onFrame = [&](const SquashFrame& f) {
    rows.push_back(f.paddleRow);
    if (f.frame == 6) SquashScenario::stop();
  };
  game.run.run();
  EXPECT_EQ(rows, (std::vector<float>{11, 12, 12, 12, 12, 12}));
}

// Tennis: who plays each side, and with what.
enum class Player { keys, pointer, computer };

using TennisNotes = std::array<int, 8>;

struct TennisGame {
  std::vector<TennisNotes> notes;
  int bothMoved = 0;  // frames in which both paddles moved
  int leftMisses = 0, rightMisses = 0;
};

// A whole tennis game, each person scripted to aim at the ball (give or take) while it comes
// their way and in the serve's first frame, the only frames in which their paddle can move. The
// pointer is over pointerColumn.
TennisGame tennisGame(Player left, Player right, int pointerColumn) {
  TennisScenario t;
  if (left == Player::computer) t.run.program.computerSides = ComputerSides::left;
  std::array<int, 2> balls{};
  const auto play = [&](const TennisFrame& f, bool isLeft, Player player) {
    if (player == Player::computer) return;
    const bool coming = isLeft ? f.stepCol < 0 : f.stepCol > 0;
    if (!coming && !f.afterServe) return;
    const int aim = aimedRow(f.row, balls[isLeft ? 0 : 1]);
    if (player == Player::pointer) {
      t.pointTo(aim, pointerColumn);
    } else if (const auto upward = keyUp(aim, isLeft ? f.leftRow : f.rightRow)) {
      t.press(isLeft ? (*upward ? "q" : "a") : (*upward ? "p" : "l"));
    }
  };
  t.onFrame = [&](const TennisFrame& f) {
    if (f.miss) return;
    if (f.col == 4) ++balls[0];
    if (f.col == 76) ++balls[1];
    play(f, true, left);
    play(f, false, right);
  };
  t.run.run();
  EXPECT_EQ(t.run.scriptEnd, "waiting for a key with none left in the script");
  TennisGame game;
  const std::vector<TennisFrame> frames = t.framesOnly();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const TennisFrame& f = frames[i];
    game.notes.push_back({f.frame, f.col, f.row, f.leftRow, f.rightRow, f.leftMisses, f.rightMisses,
                          static_cast<int>(f.passes)});
    if (i > 0 && f.leftRow != frames[i - 1].leftRow && f.rightRow != frames[i - 1].rightRow) {
      ++game.bothMoved;
    }
  }
  game.leftMisses = static_cast<int>(t.state().leftMisses);
  game.rightMisses = static_cast<int>(t.state().rightMisses);
  return game;
}

TEST(PointerInTennis, OnePlayerOnTheKeysAndOneOnThePointerPlayTheGameOfTheirMovesOnTheKeys) {
  struct Case {
    const char* what;
    Player left, right;
    int pointerColumn;
  };
  const Case cases[] = {
      {"the pointer over the right half plays the right paddle", Player::keys, Player::pointer, 60},
      {"the pointer over the left half plays the left paddle", Player::pointer, Player::keys, 20},
      {"against the computer the pointer plays the right paddle from anywhere", Player::computer,
       Player::pointer, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Player onKeysLeft = c.left == Player::computer ? Player::computer : Player::keys;
    const TennisGame keys = tennisGame(onKeysLeft, Player::keys, c.pointerColumn);
    const TennisGame mixed = tennisGame(c.left, c.right, c.pointerColumn);
    EXPECT_EQ(mixed.notes, keys.notes);
    EXPECT_TRUE(mixed.leftMisses == 15 || mixed.rightMisses == 15);
    // Both played: each side returned balls and missed some.
    EXPECT_GT(mixed.leftMisses, 0);
    EXPECT_GT(mixed.rightMisses, 0);
    if (c.left != Player::computer) {
      EXPECT_GT(mixed.bothMoved, 0);
    }
  }
}

TEST(PointerInTennis, AKeyAndThePointerMoveBothPaddlesInTheServesFirstFrame) {
  struct Case {
    const char* what;
    ComputerSides computer;
    std::vector<KeyValue> keys;
    int row, column;        // the pointer
    int leftRow, rightRow;  // after the frame
  };
  const Case cases[] = {
      {"Q, and the pointer over the right half", ComputerSides::none, {"q"}, 14, 60, 9, 13},
      {"L, and the pointer over the left half", ComputerSides::none, {"l"}, 6, 20, 9, 13},
      {"P, and the pointer over the right half: the pointer's move stands",
       ComputerSides::none,
       {"p"},
       14,
       60,
       12,
       13},
      {"the pointer over the net is the left half's", ComputerSides::none, {}, 16, 39, 13, 12},
      {"the pointer's first column of the right half", ComputerSides::none, {}, 16, 40, 12, 13},
      {"against the computer, over the left half: the right paddle",
       ComputerSides::left,
       {},
       6,
       20,
       12,
       9},
      {"the computer on both sides: the pointer plays neither",
       ComputerSides::both,
       {},
       6,
       60,
       12,
       12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TennisScenario t;
    t.run.program.computerSides = c.computer;
    t.onFrame = [&](const TennisFrame& f) {
      if (f.frame == 1) {
        t.press(c.keys);
        t.pointTo(c.row, c.column);
      }
      if (f.frame == 2) TennisScenario::stop();
    };
    t.run.run();
    EXPECT_EQ(t.state().leftPaddleRow, c.leftRow);
    EXPECT_EQ(t.state().rightPaddleRow, c.rightRow);
  }
}

}  // namespace
}  // namespace quorble::testing

// The mouse as a paddle on a real terminal: the pointer's moves, as the terminal reports them,
// take the squash paddle to the pointer's row and keep it there until a key moves it; in tennis
// the pointer plays the paddle on its half of the court while the other player uses the keys,
// and against the computer it plays the player's paddle from anywhere.
#include <string>
#include <vector>

#include "terminal_checks.h"

namespace quorble::e2e {
namespace {

// The paddle covers the row: its upper cell on it or the one above.
bool covers(const PtyScreen& term, PaddleColumn paddle, int row) {
  const int top = paddleTop(term, paddle);
  return top == row || top == row - 1;
}

void waitForReports(PtyScreen& term) {
  ASSERT_TRUE(term.waitFor([&] { return term.pointerTracking() == kAnyMoves; })) << term.dump();
}

TEST(ThePointerPlays, TheSquashPaddleGoesToItsRowAndAKeyTakesItOver) {
  PtyScreen term;
  startAtTheMenu(term);
  menuToSquashCourt(term);
  waitForReports(term);
  // Over the lower court, then the upper court: the paddle follows, a serve or not.
  ASSERT_TRUE(term.sendPointer(PointerAction::move, 19, 60));
  EXPECT_TRUE(term.waitFor([&] { return covers(term, kRightPaddle, 19); }, 5s)) << term.dump();
  ASSERT_TRUE(term.sendPointer(PointerAction::move, 5, 20));
  EXPECT_TRUE(term.waitFor([&] { return covers(term, kRightPaddle, 5); }, 5s)) << term.dump();
  // A click there is no move: the paddle stays.
  ASSERT_TRUE(term.sendPointer(PointerAction::press, 5, 20));
  ASSERT_TRUE(term.sendPointer(PointerAction::release, 5, 20));

  // J moves it down; the pointer lying still never takes it back up.
  ASSERT_TRUE(term.sendKeys("jj"));
  ASSERT_TRUE(term.waitFor([&] { return paddleTop(term, kRightPaddle) > 5; })) << term.dump();
  const Sighting& pulledBack = term.watchFor([&] { return covers(term, kRightPaddle, 5); });
  term.pumpFor(1s);
  EXPECT_FALSE(pulledBack.seen()) << term.dump();
  leaveAndQuit(term);
}

struct TennisHands {
  const char* name;
  std::vector<std::string> args;
  int pointerColumn;
  PaddleColumn onThePointer;
  std::string keys;  // pressed for the other paddle until it has moved up (none: the computer's)
  PaddleColumn onTheKeys;
};
void PrintTo(const TennisHands& h, std::ostream* out) {
  *out << h.name;
}

class ThePointerPlaysTennis : public ::testing::TestWithParam<TennisHands> {};

// A paddle moves only while the ball comes its way: the pointer lies still over row 19 and the
// paddle goes there when it can, while the other player keeps pressing up.
TEST_P(ThePointerPlaysTennis, OnePaddleOnThePointerAndTheOtherOnTheKeys) {
  const TennisHands& hands = GetParam();
  StartOptions options = plainTerminal();
  options.args = hands.args;
  PtyScreen term;
  startAtTheMenu(term, options);
  menuToTennisCourt(term);
  waitForReports(term);
  ASSERT_TRUE(term.sendPointer(PointerAction::move, 19, hands.pointerColumn));
  const Sighting& onItsRow = term.watchFor([&] { return covers(term, hands.onThePointer, 19); });
  const Sighting& keysUp = term.watchFor([&] {
    const int top = paddleTop(term, hands.onTheKeys);
    return top != 0 && top < 11;
  });
  const auto deadline = Clock::now() + 20s;
  while ((!onItsRow.seen() || (!hands.keys.empty() && !keysUp.seen())) && Clock::now() < deadline) {
    if (!hands.keys.empty() && !keysUp.seen()) {
      ASSERT_TRUE(term.sendKeys(hands.keys));
    }
    term.pumpFor(300ms);
  }
  EXPECT_TRUE(onItsRow.seen()) << term.dump();
  if (!hands.keys.empty()) {
    EXPECT_TRUE(keysUp.seen()) << term.dump();
  }
  leaveAndQuit(term);
}

INSTANTIATE_TEST_SUITE_P(
    Players, ThePointerPlaysTennis,
    ::testing::Values(
        TennisHands{"PointerRightKeysLeft", {}, 60, kRightPaddle, "q", kLeftPaddle},
        TennisHands{"PointerLeftKeysRight", {}, 20, kLeftPaddle, "p", kRightPaddle},
        TennisHands{
            "AgainstTheComputerFromItsHalf", {"--computer"}, 20, kRightPaddle, "", kLeftPaddle}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorble::e2e

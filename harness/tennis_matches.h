#pragma once

// Whole tennis games against the computer on the headless platform, counted: how many balls
// each side returned and missed, and who won. The benchmark's table of returns and the tests of
// the computer's levels play them the same way.

#include <cstdint>
#include <vector>

#include "games/levels.h"
#include "games/paddle_drivers.h"

namespace quorble::harness {

// Who plays the right side against the computer on the left: the computer too, a scripted
// player whose paddle moves towards the ball's row in every frame it may (its keys P and L
// pressed for the frame), or one who never presses a key.
enum class RightPlayer { computer, follower, still };

struct SideTally {
  int returned = 0;  // balls met in the column next to the paddle
  int missed = 0;
  int arrived() const { return returned + missed; }
};

struct MatchResult {
  SideTally left, right;
  bool leftWon = false;
  std::uint64_t frames = 0;
};

// One game from the menu to its winner's message, at a level (oneSpeed: a machine too slow for
// the level screen). The seed is the computer's own chance; it also sets how many random
// numbers the run drew before the game (as earlier games would have), which picks its serves.
MatchResult playMatch(Level level, RightPlayer right, std::uint64_t seed);

// The same over many seeds, from firstSeed on: the tallies and the frames added up, leftWon
// counting the games the left side won.
struct MatchesResult {
  SideTally left, right;
  int games = 0;
  int leftWon = 0;
  std::uint64_t frames = 0;
};
MatchesResult playMatches(Level level, RightPlayer right, int games, std::uint64_t firstSeed = 1);

// What the computer was asked in a game against itself, in order: the side, what it was shown
// and the move it made. Its two players share one chance seeded with seed, as in the game.
struct DriverCall {
  Side side;
  CourtSight sight;
  PaddleMove move;
};
std::vector<DriverCall> computerCalls(Level level, std::uint64_t seed);

}  // namespace quorble::harness

/*
 * Measures what a decision costs by recording whole games first and then timing only their replay.
 * Each recorded call goes to a fresh player of the same side, and the move is compared with the
 * recorded one, so the time counts only if the replay did the same work.
 */
#include "computer_figures.h"

#include <chrono>
#include <stdexcept>
#include <vector>

#include "games/tennis_computer.h"
#include "harness/tennis_matches.h"

namespace quorble::bench {

namespace {

using harness::DriverCall;

struct RecordedGame {
  std::uint64_t seed;
  std::vector<DriverCall> calls;
};

// One replay of a game: its calls through fresh players, as many moves as they agreed on.
std::uint64_t replay(const RecordedGame& game, Level level) {
  // Seeded as the recorded game was; the calls must then run in their recorded order for the moves
  // to agree.
  Chance chance(game.seed);
  TennisComputer left(Side::left, computerSkill(level), chance);
  TennisComputer right(Side::right, computerSkill(level), chance);
  PaddleDriver* players[2] = {&left, &right};
  std::uint64_t agreed = 0;
  for (const DriverCall& call : game.calls) {
    const PaddleMove move = players[call.side == Side::left ? 0 : 1]->move(call.sight);
    agreed += move == call.move ? 1 : 0;
  }
  return agreed;
}

}  // namespace

DecisionCost decisionCost(Level level, int games) {
  std::vector<RecordedGame> recorded;
  DecisionCost cost;
  for (int i = 0; i < games; ++i) {
    const std::uint64_t seed = 1 + static_cast<std::uint64_t>(i);
    recorded.push_back({seed, harness::computerCalls(level, seed)});
    cost.decisions += recorded.back().calls.size();
  }
  using Clock = std::chrono::steady_clock;
  std::uint64_t replayed = 0;
  const Clock::time_point start = Clock::now();
  Clock::duration took{};
  // The clock is read only after a pass over all the games, so every recorded call weighs the same
  // in the average.
  do {
    for (const RecordedGame& game : recorded) {
      if (replay(game, level) != game.calls.size()) {
        throw std::runtime_error("a replayed game's moves differ from the game's own");
      }
      replayed += game.calls.size();
    }
    took = Clock::now() - start;
  } while (took < std::chrono::seconds(1));
  cost.nanos =
      std::chrono::duration<double, std::nano>(took).count() / static_cast<double>(replayed);
  return cost;
}

}  // namespace quorble::bench

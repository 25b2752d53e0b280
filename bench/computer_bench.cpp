// The computer's tennis, headless: whole games at each level from many seeds, the computer on
// the left against the computer, against a scripted player who follows the ball and against
// one who never moves; the share of the balls each side returned and the games each won. Then
// what a frame's decision costs the computer, in nanoseconds.
//
// Usage: computer_bench [GAMES]   (games a row, 200 by default)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "computer_figures.h"
#include "harness/tennis_matches.h"

using namespace quorble;
using namespace quorble::harness;

namespace {

struct Opponent {
  RightPlayer player;
  const char* name;
};
constexpr Opponent kOpponents[] = {{RightPlayer::computer, "the computer"},
                                   {RightPlayer::follower, "a player who follows the ball"},
                                   {RightPlayer::still, "a player who never moves"}};
constexpr Level kLevels[] = {Level::novice, Level::advanced, Level::pro, Level::oneSpeed};

std::string share(const SideTally& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f%% (%d of %d)",
                100.0 * t.returned / (t.arrived() > 0 ? t.arrived() : 1), t.returned, t.arrived());
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const int games = argc > 1 ? std::atoi(argv[1]) : 200;
  if (argc > 2 || games <= 0) {
    std::fprintf(stderr, "usage: computer_bench [GAMES]\n");
    return 2;
  }
  try {
    std::printf("Tennis against the computer, headless: %d games a row, seeds 1 to %d\n\n", games,
                games);
    std::printf(
        "| right side | level | the computer (left) returns | the right side returns | "
        "games won, left : right |\n|---|---|---|---|---|\n");
    for (const Opponent& opponent : kOpponents) {
      for (Level level : kLevels) {
        const MatchesResult r = playMatches(level, opponent.player, games);
        std::printf("| %s | %s | %s | %s | %d : %d |\n", opponent.name,
                    std::string(levelName(level)).c_str(), share(r.left).c_str(),
                    share(r.right).c_str(), r.leftWon, r.games - r.leftWon);
        std::fflush(stdout);
      }
    }
    std::printf("\n| level | a frame's decision | decisions replayed from |\n|---|---|---|\n");
    for (Level level : kLevels) {
      const bench::DecisionCost cost = bench::decisionCost(level, 20);
      std::printf("| %s | %.1f ns | %llu calls of 20 games against itself |\n",
                  std::string(levelName(level)).c_str(), cost.nanos,
                  static_cast<unsigned long long>(cost.decisions));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "computer_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}

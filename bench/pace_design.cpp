/*
 * Turns a game's own frame delay rule into whole passes and then milliseconds, with speedCount
 * scaled by the level's factor first.
 */
#include "pace_design.h"

#include <algorithm>
#include <cmath>

namespace quorble::bench {

namespace {

double designPasses(const GameEntry& game, double speedCount, Level level) {
  const float delayBase = static_cast<float>(speedCount * speedFactorOf(level));
  return std::max(0.0, std::floor(static_cast<double>(game.frameDelay(delayBase, level))));
}

}  // namespace

float speedFactorOf(Level level) {
  for (const LevelChoice& choice : levelChoices) {
    if (choice.level == level) return choice.speedFactor;
  }
  return 1.0f;  // the one speed: delayBase is speedCount
}

double passesPerSpeedCount(const GameEntry& game, Level level) {
  // Subtracting the delay at base 0 removes the rule's constant part and leaves the growth per
  // unit.
  return game.frameDelay(speedFactorOf(level), level) - game.frameDelay(0, level);
}

double designMs(const GameEntry& game, double speedCount, Level level) {
  // 80 passes at speedCount 100 are 80 / 4000 s, or 20 ms.
  return designPasses(game, speedCount, level) / (40.0 * std::max(1.0, speedCount)) * 1e3;
}

}  // namespace quorble::bench

#include "pace_design.h"

#include <algorithm>
#include <cmath>

#include "games/squash_rally.h"
#include "games/tennis_rally.h"

namespace quorble::bench {

namespace {

double designPasses(const PaceDesign& game, double speedCount, double levelFactor) {
  const double delayBase = static_cast<float>(speedCount * static_cast<float>(levelFactor));
  return std::max(0.0, std::floor(delayBase * game.perBase - game.less));
}

}  // namespace

const PaceDesign kSquashPace{"squash", squashFrameDelayPerBase, squashFrameDelayLess};
const PaceDesign kTennisPace{"tennis", tennisFrameDelayPerBase, tennisFrameDelayLess};

float speedFactorOf(Level level) {
  for (const LevelChoice& choice : levelChoices) {
    if (choice.level == level) return choice.speedFactor;
  }
  return 1.0f;  // the one speed: delayBase is speedCount
}

double designMs(const PaceDesign& game, double speedCount, double levelFactor) {
  return designPasses(game, speedCount, levelFactor) / (40.0 * std::max(1.0, speedCount)) * 1e3;
}

}  // namespace quorble::bench

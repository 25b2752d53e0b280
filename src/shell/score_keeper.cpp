/*
 * Files a finished score in the in-memory table; one below the level's five still counts as kept,
 * with place 0.
 */
#include "shell/score_keeper.h"

namespace quorble {

KeptScore MemoryScoreKeeper::keep(Level level, int score) {
  KeptScore kept;
  if (!refusal.empty()) {
    kept.whyNot = refusal;
    return kept;
  }
  kept.kept = true;
  kept.place = table.add({level, score, name, date});
  kept.best = table.best(level);
  return kept;
}

}  // namespace quorble

#pragma once

#include <optional>
#include <string>

#include "shell/score_table.h"

// Where a finished squash game's score goes: the program holds one keeper, the games hand it
// the score at the game over. The real game keeps the table in a file (score_file.h); the
// headless platform's runs keep it in memory.
namespace quorble {

// What became of a score.
struct KeptScore {
  bool kept = false;
  int place = 0;                   // 1 to 5 among the level's best, 0 below them
  std::optional<ScoreEntry> best;  // the level's best, this score counted
  std::string whyNot;              // when not kept: why, in a few words
};

class ScoreKeeper {
 public:
  virtual ~ScoreKeeper() = default;
  virtual KeptScore keep(Level level, int score) = 0;
};

// A table for the length of the run, under one name and date. A reason to refuse makes every
// score it is given not kept, for that reason.
class MemoryScoreKeeper final : public ScoreKeeper {
 public:
  KeptScore keep(Level level, int score) override;

  ScoreTable table;
  std::string name = "player";
  std::string date = "2026-01-01";
  std::string refusal;
};

}  // namespace quorble

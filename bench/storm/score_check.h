#pragma once

// The best scores as a player would check them: every squash score row 25 showed as kept is in
// the table (or five as good or better at its level are), at the place row 25 gave it; a table
// that could not be written is byte for byte what it was; the file always reads as a whole
// table of this game. The storm's own record of the scores shown kept is the model.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "games/levels.h"
#include "report.h"

namespace quorble::storm {

// What row 25 said at a squash game's end.
struct ScoreLine {
  enum class Kind { newBest, best, notKept, unknown };
  Kind kind = Kind::unknown;
  int place = 0;       // for newBest: 1 to 5
  std::string reason;  // for notKept: the end of the line
};
ScoreLine readScoreLine(const std::string& row25);

class ScoreModel {
 public:
  // The scores of a level kept so far, in the order they were kept.
  void kept(Level level, int score) { scores_[level].push_back(score); }
  // The place a score kept now would get: 1 to 5, or 0 below the five.
  int placeOf(Level level, int score) const;
  // The five best at each level, best first: what the table must hold.
  std::vector<int> best(Level level) const;
  // After a failure, the table as it is becomes the model, so one loss is reported once.
  void takeFrom(const std::map<Level, std::vector<int>>& table);

 private:
  std::map<Level, std::vector<int>> scores_;
};

// The table's text read as this game reads it: the scores of each level, best first; nothing
// when it is not one of its tables (why says why).
std::optional<std::map<Level, std::vector<int>>> tableScores(const std::string& text,
                                                             std::string& why);

// Checks the table file against the model.
void checkTable(Report& report, const std::optional<std::string>& text, ScoreModel& model);

}  // namespace quorble::storm

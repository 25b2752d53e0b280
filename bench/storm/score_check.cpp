/*
 * Holds the score table against the storm's own record of the scores shown as kept. readScoreLine
 * turns row 25 into a kind with its place or reason, and ScoreModel works out places and best
 * lists from the raw scores of each level. checkTable parses the file through tableScores and
 * compares it with the model level by level. A score must be given to kept before the check that
 * should expect it.
 */
#include "score_check.h"

#include <algorithm>

#include "shell/score_table.h"

namespace quorble::storm {

ScoreLine readScoreLine(const std::string& row25) {
  ScoreLine line;
  // A row of blanks only leaves the text empty, and the kind stays unknown.
  const std::size_t start = row25.find_first_not_of(' ');
  const std::string text = start == std::string::npos ? "" : row25.substr(start);
  if (text.starts_with("New best at ")) {
    line.kind = ScoreLine::Kind::newBest;
    const std::size_t comma = text.find(", ");
    // One character after the first comma and blank is read, enough for places 1 to 5: '3' - '0'
    // gives 3.
    if (comma != std::string::npos && comma + 2 < text.size()) line.place = text[comma + 2] - '0';
  } else if (text.starts_with("The best at ")) {
    line.kind = ScoreLine::Kind::best;
  } else if (text.starts_with("This score was not kept: ")) {
    line.kind = ScoreLine::Kind::notKept;
    // The prefix matched above is 25 characters long, so the rest of the line is the reason.
    line.reason = text.substr(25);
  }
  return line;
}

int ScoreModel::placeOf(Level level, int score) const {
  int place = 1;
  if (const auto found = scores_.find(level); found != scores_.end()) {
    // An equal score already kept stays ahead: with 90, 70 and 70 kept, another 70 gets place 4.
    place +=
        static_cast<int>(std::ranges::count_if(found->second, [&](int s) { return s >= score; }));
  }
  return place <= static_cast<int>(keptPerLevel) ? place : 0;
}

std::vector<int> ScoreModel::best(Level level) const {
  std::vector<int> scores;
  if (const auto found = scores_.find(level); found != scores_.end()) scores = found->second;
  std::ranges::sort(scores, std::ranges::greater{});
  // Only ever shortened, since resizing a shorter list would pad it with scores of 0.
  if (scores.size() > keptPerLevel) scores.resize(keptPerLevel);
  return scores;
}

void ScoreModel::takeFrom(const std::map<Level, std::vector<int>>& table) {
  scores_ = table;
}

std::optional<std::map<Level, std::vector<int>>> tableScores(const std::string& text,
                                                             std::string& why) {
  const ParsedScores parsed = parseScoreTable(text);
  if (!parsed.table) {
    why = parsed.fault;
    return std::nullopt;
  }
  std::map<Level, std::vector<int>> scores;
  for (const Level level : tableLevels) {
    for (const ScoreEntry& entry : parsed.table->atLevel(level)) {
      // A level without entries gets no key here; checkTable takes a missing key as an empty list.
      scores[level].push_back(entry.score);
    }
  }
  return scores;
}

void checkTable(Report& report, const std::optional<std::string>& text, ScoreModel& model) {
  if (!text) {
    // No table: nothing may have been kept yet.
    bool none = true;
    for (const Level level : tableLevels) none = none && model.best(level).empty();
    report.check("scores: every score shown kept is in the table", none, "no table at all");
    return;
  }
  std::string why;
  const auto scores = tableScores(*text, why);
  // Text that does not parse leaves the model as it was, so the next table is still held against
  // every score kept.
  if (!report.check("scores: the table reads whole (never cut short, never mixed)",
                    scores.has_value(), why + ":\n" + *text)) {
    return;
  }
  bool same = true;
  std::string seen;
  for (const Level level : tableLevels) {
    const std::vector<int> wanted = model.best(level);
    const auto found = scores->find(level);
    const std::vector<int> have = found == scores->end() ? std::vector<int>{} : found->second;
    // The order counts as well as the values: 70, 90 is not the same as 90, 70.
    if (have != wanted) {
      same = false;
      seen += std::string(levelName(level)) + ": table";
      for (int s : have) seen += ' ' + std::to_string(s);
      seen += ", shown kept";
      for (int s : wanted) seen += ' ' + std::to_string(s);
      seen += "; ";
    }
  }
  if (!report.check("scores: every score shown kept is in the table", same, seen)) {
    model.takeFrom(*scores);
  }
}

}  // namespace quorble::storm

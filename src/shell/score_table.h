#pragma once

#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "games/levels.h"

// The table of the best squash scores, five for each level, and its text form: a version line,
// then one entry a line, "level score name date", that a person can read. Plain text in and
// out; where the text is kept is the score file's business (score_file.h).
namespace quorble {

// The four levels in the order the table and the listing keep them, and their word in the file.
inline constexpr Level tableLevels[] = {Level::novice, Level::advanced, Level::pro,
                                        Level::oneSpeed};

struct ScoreEntry {
  Level level = Level::oneSpeed;
  int score = 0;
  std::string name;  // a login name: 1 to 32 printable characters, no blank
  std::string date;  // YYYY-MM-DD

  friend bool operator==(const ScoreEntry&, const ScoreEntry&) = default;
};

inline constexpr std::size_t keptPerLevel = 5;
// A table this game writes stays well under this (20 entries of at most 61 bytes); anything
// larger is not one of its tables.
inline constexpr std::size_t scoreTableLimit = 4096;
// A squash score is ten points a second of a game, and the clock wraps at midnight.
inline constexpr int highestScore = 864000;
inline constexpr std::size_t longestName = 32;
inline constexpr std::string_view scoreTableVersionLine = "quorble squash scores 1";

class ScoreTable {
 public:
  // Room from the start for a full table and the entry being added: a table never grows after.
  ScoreTable() { entries_.reserve(keptPerLevel * std::size(tableLevels) + 1); }

  // Puts the entry among its level's best and gives its place there, 1 to 5, or 0 when it is
  // below the five (and not kept). An equal score goes below those already there: the first
  // to reach it keeps the higher place.
  int add(ScoreEntry entry);
  // The level's entries, best first.
  std::vector<ScoreEntry> atLevel(Level level) const;
  std::optional<ScoreEntry> best(Level level) const;
  bool empty() const { return entries_.empty(); }

 private:
  std::vector<ScoreEntry> entries_;  // each level's best first; levels in any order
};

// The text read back, or why it is not a table this game can trust.
struct ParsedScores {
  std::optional<ScoreTable> table;
  std::string fault;
};
ParsedScores parseScoreTable(std::string_view text);
std::string formatScoreTable(const ScoreTable& table);

// The table as `quorble --scores` prints it, level by level.
std::string scoreListing(const ScoreTable& table);

// A name from the system made fit for the table: printable characters only (others become
// '?'), at most 32 of them, "unknown" when nothing is left.
std::string tableName(std::string_view name);

// A level's word in the file.
std::string_view levelWord(Level level);

// "1st" to "5th".
std::string ordinal(int place);

}  // namespace quorble

/*
 * Ranks squash scores within each level and turns the table into text and back. Parsing checks
 * size, characters and version line before it splits the entries, then sorts them and feeds them
 * through the same add that new scores use, so one rule decides the order within a level.
 * Formatting and listing walk tableLevels, so the order of the levels inside the vector never
 * shows. The parsing helpers answer -1, false or nullopt for bad input, and the first fault ends
 * the parse without a table.
 */
#include "shell/score_table.h"

#include <algorithm>

namespace quorble {

namespace {

// The blank, 32, is left out because it separates the fields of a line; parseScoreTable admits it
// on its own.
bool printable(unsigned char c) {
  return c > 32 && c < 127;
}

bool validName(std::string_view name) {
  return !name.empty() && name.size() <= longestName && std::ranges::all_of(name, printable);
}

// A number of exactly `digits` digits, or -1.
int digitsValue(std::string_view text, std::size_t digits) {
  if (text.size() != digits) return -1;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

bool validDate(std::string_view date) {
  // The length is settled first, so the indexes and substr calls stay in range.
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return false;
  const int year = digitsValue(date.substr(0, 4), 4);
  const int month = digitsValue(date.substr(5, 2), 2);
  const int day = digitsValue(date.substr(8, 2), 2);
  if (year < 1970 || month < 1 || month > 12 || day < 1) return false;
  constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 1900 divides by 100 but not by 400, so its February would have 28 days; 2000 divides by 400
  // and has 29.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= days[month - 1] + (month == 2 && leap ? 1 : 0);
}

std::optional<Level> levelOfWord(std::string_view word) {
  for (Level level : tableLevels) {
    if (levelWord(level) == word) return level;
  }
  return std::nullopt;
}

// A score as this game writes it: plain digits, no sign, no leading zero.
std::optional<int> scoreOf(std::string_view text) {
  // Six digits are enough for highestScore and keep digitsValue from overflowing an int. A lone
  // "0" passes, "010" does not.
  if (text.empty() || text.size() > 6 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  const int value = digitsValue(text, text.size());
  if (value < 0) return std::nullopt;
  return value;
}

// Two blanks in a row, or one at the end, give an empty field, so the caller's count of four or
// its field checks refuse such a line.
std::vector<std::string_view> fieldsOf(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  for (;;) {
    const std::size_t blank = line.find(' ', at);
    // For the last field blank is npos, and substr cuts the oversized count at the end of the
    // line.
    fields.push_back(line.substr(at, blank - at));
    if (blank == std::string_view::npos) return fields;
    at = blank + 1;
  }
}

std::string lineFault(std::size_t number, std::string_view what) {
  return "line " + std::to_string(number) + ": " + std::string(what);
}

}  // namespace

// With 500, 300 and 300 at a level, a new 400 stops after the 500 and takes place 2; a new 300
// goes after both equals and takes place 4.
int ScoreTable::add(ScoreEntry entry) {
  // Right after the level's last entry that is as good or better; a level's entries stand
  // together, so before its first one if there is none such, at the end if the level has none.
  std::size_t at = entries_.size();
  bool levelSeen = false;
  int place = 1;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].level != entry.level) continue;
    if (!levelSeen) at = i;
    levelSeen = true;
    if (entries_[i].score >= entry.score) {
      at = i + 1;
      ++place;
    }
  }
  // Five entries as good or better make the place 6, so the table is left as it was.
  if (place > static_cast<int>(keptPerLevel)) return 0;
  const Level level = entry.level;
  entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
  // The sixth of the level, if any, drops out.
  std::size_t count = 0;
  // The count steps only for entries of this level and is captured by reference, so copies of the
  // predicate share it.
  std::erase_if(entries_,
                [&](const ScoreEntry& e) { return e.level == level && ++count > keptPerLevel; });
  return place;
}

std::vector<ScoreEntry> ScoreTable::atLevel(Level level) const {
  std::vector<ScoreEntry> out;
  for (const ScoreEntry& e : entries_) {
    if (e.level == level) out.push_back(e);
  }
  return out;
}

std::optional<ScoreEntry> ScoreTable::best(Level level) const {
  // A level's entries stand best first, so the first match is the best.
  for (const ScoreEntry& e : entries_) {
    if (e.level == level) return e;
  }
  return std::nullopt;
}

ParsedScores parseScoreTable(std::string_view text) {
  auto bad = [](std::string fault) { return ParsedScores{std::nullopt, std::move(fault)}; };
  if (text.size() > scoreTableLimit) {
    return bad("larger than " + std::to_string(scoreTableLimit) + " bytes");
  }
  if (text.empty()) return bad("empty");
  for (unsigned char c : text) {
    if (c != '\n' && !printable(c) && c != ' ') return bad("not text");
  }
  if (text.back() != '\n') return bad("cut short");

  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < text.size();) {
    // The text is known to end in a line end, so find succeeds for each line.
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  if (lines.front() != scoreTableVersionLine) return bad("not a squash score table of this game");

  // Each level's entries are taken in the order they stand, then put best first: among equal
  // scores the one written first keeps the higher place.
  std::vector<ScoreEntry> read;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string_view> f = fieldsOf(lines[i]);
    if (f.size() != 4) return bad(lineFault(i + 1, "not four fields"));
    const std::optional<Level> level = levelOfWord(f[0]);
    if (!level) return bad(lineFault(i + 1, "no such level"));
    const std::optional<int> score = scoreOf(f[1]);
    if (!score || *score > highestScore || *score % 10 != 0) {
      return bad(lineFault(i + 1, "not a squash score"));
    }
    if (!validName(f[2])) return bad(lineFault(i + 1, "not a name"));
    if (!validDate(f[3])) return bad(lineFault(i + 1, "not a date"));
    read.push_back({*level, *score, std::string(f[2]), std::string(f[3])});
  }
  std::ranges::stable_sort(read, std::ranges::greater{}, &ScoreEntry::score);
  ScoreTable table;
  for (Level level : tableLevels) {
    std::size_t count = 0;
    for (const ScoreEntry& e : read) {
      if (e.level != level) continue;
      // Counted before the add, which would quietly drop a sixth entry instead of refusing the
      // table.
      if (++count > keptPerLevel) return bad("more than five at " + std::string(levelWord(level)));
      table.add(e);
    }
  }
  return {std::move(table), {}};
}

// Names are written as they stand, so they must already be fit for the table, as tableName makes
// them: a blank inside one would read back as a fifth field.
std::string formatScoreTable(const ScoreTable& table) {
  std::string text(scoreTableVersionLine);
  text += '\n';
  for (Level level : tableLevels) {
    for (const ScoreEntry& e : table.atLevel(level)) {
      text += std::string(levelWord(level)) + ' ' + std::to_string(e.score) + ' ' + e.name + ' ' +
              e.date + '\n';
    }
  }
  return text;
}

std::string scoreListing(const ScoreTable& table) {
  if (table.empty()) return "No squash scores kept yet.\n";
  std::string text;
  for (Level level : tableLevels) {
    const std::vector<ScoreEntry> entries = table.atLevel(level);
    if (entries.empty()) continue;
    text += std::string(levelName(level)) + '\n';
    int place = 0;
    for (const ScoreEntry& e : entries) {
      std::string score = std::to_string(e.score);
      std::string name = e.name;
      // Right-aligns the score in six columns: 500 gets three blanks. The comparison keeps the
      // unsigned subtraction from wrapping on longer scores.
      score.insert(0, score.size() < 6 ? 6 - score.size() : 0, ' ');
      // Pads short names to 16 columns; the max keeps longer ones whole.
      name.resize(std::max<std::size_t>(name.size(), 16), ' ');
      text += "  " + std::to_string(++place) + ". " + score + "  " + name + "  " + e.date + '\n';
    }
  }
  return text;
}

std::string tableName(std::string_view name) {
  std::string out;
  // Works byte by byte, so a two-byte UTF-8 letter becomes two question marks and counts twice
  // towards the limit.
  for (unsigned char c : name.substr(0, longestName))
    out += printable(c) ? static_cast<char>(c) : '?';
  return out.empty() ? "unknown" : out;
}

// Both writing and parsing use these words, so changing one makes tables already saved fail with
// "no such level".
std::string_view levelWord(Level level) {
  switch (level) {
    case Level::novice:
      return "novice";
    case Level::advanced:
      return "advanced";
    case Level::pro:
      return "pro";
    case Level::oneSpeed:
      break;
  }
  return "one-speed";
}

std::string ordinal(int place) {
  static constexpr std::string_view suffixes[] = {"th", "st", "nd", "rd"};
  // Places outside 1 to 3 use index 0: 2 gives "2nd", 5 gives "5th".
  return std::to_string(place) + std::string(suffixes[place >= 1 && place <= 3 ? place : 0]);
}

}  // namespace quorble

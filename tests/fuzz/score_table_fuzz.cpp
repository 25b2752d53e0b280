// libFuzzer target for the score table's reader: the file any user or program can write. Besides
// no crash, no hang and no undefined behaviour (the sanitizers), it checks on every input:
// - it is read as a table or as "not a table", never both: a fault exactly when no table;
// - a table read keeps every line of the text, field for field, and no more: written out again
//   it has the same lines (best first within each level), and that text reads back to itself;
// - a table read holds at most five entries a level, best first, each a score this game can
//   reach (whole tens, at most a day of play), a login name of printable characters and a real
//   date; written out it stays within the size a table may have;
// - a score added to it goes to its place among that level's five, and the table stays one.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "shell/score_table.h"

namespace {

using quorble::ScoreEntry;
using quorble::ScoreTable;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "score table property broken: %s\n", what);
  std::abort();
}

void check(bool ok, const char* what) {
  if (!ok) fail(what);
}

std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// A date as a calendar has it, independently of the reader's own test.
bool realDate(const std::string& date) {
  int year = 0;
  int month = 0;
  int day = 0;
  if (date.size() != 10 || std::sscanf(date.c_str(), "%4d-%2d-%2d", &year, &month, &day) != 3) {
    return false;
  }
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1970 || month < 1 || month > 12 || day < 1) return false;
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return day <= days[month - 1] + (month == 2 && leap);
}

void checkEntries(const ScoreTable& table) {
  for (const quorble::Level level : quorble::tableLevels) {
    const std::vector<ScoreEntry> entries = table.atLevel(level);
    check(entries.size() <= quorble::keptPerLevel, "more than five at a level");
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const ScoreEntry& e = entries[i];
      check(e.level == level, "an entry listed under another level");
      check(i == 0 || entries[i - 1].score >= e.score, "a level not best first");
      check(e.score >= 0 && e.score <= quorble::highestScore && e.score % 10 == 0,
            "a score no game reaches");
      check(!e.name.empty() && e.name.size() <= quorble::longestName &&
                std::ranges::all_of(e.name, [](char c) { return c > 32 && c < 127; }),
            "a name that is no login name");
      check(realDate(e.date), "a date no calendar has");
    }
    const std::optional<ScoreEntry> best = table.best(level);
    check(best.has_value() == !entries.empty() && (!best || *best == entries.front()),
          "the best is not the first");
  }
}

// The same lines, whatever their order.
bool sameLines(std::string_view a, std::string_view b) {
  std::vector<std::string_view> x = linesOf(a);
  std::vector<std::string_view> y = linesOf(b);
  std::ranges::sort(x);
  std::ranges::sort(y);
  return x == y;
}

void checkAdding(const ScoreTable& table, const std::uint8_t* data, std::size_t size) {
  // A score, level and name taken from the input.
  const std::uint32_t n = size >= 4 ? static_cast<std::uint32_t>(data[0]) << 24 |
                                          static_cast<std::uint32_t>(data[1]) << 16 |
                                          static_cast<std::uint32_t>(data[2]) << 8 | data[3]
                                    : 0;
  const ScoreEntry entry{quorble::tableLevels[n % 4],
                         static_cast<int>(n % (quorble::highestScore / 10 + 1)) * 10,
                         quorble::tableName(std::string_view(reinterpret_cast<const char*>(data),
                                                             std::min<std::size_t>(size, 40))),
                         "2026-12-17"};
  const std::vector<ScoreEntry> before = table.atLevel(entry.level);
  ScoreTable after = table;
  const int place = after.add(entry);
  const std::vector<ScoreEntry> now = after.atLevel(entry.level);
  const auto better =
      std::ranges::count_if(before, [&](const ScoreEntry& e) { return e.score >= entry.score; });
  if (better >= static_cast<long>(quorble::keptPerLevel)) {
    check(place == 0 && now == before, "a score below the five was kept");
  } else {
    check(place == better + 1, "a score not placed after the ones as good or better");
    check(now.at(static_cast<std::size_t>(place) - 1) == entry, "the score not at its place");
    check(now.size() == std::min(before.size() + 1, quorble::keptPerLevel),
          "the level lost or gained more than the score");
  }
  checkEntries(after);
  const quorble::ParsedScores again = quorble::parseScoreTable(quorble::formatScoreTable(after));
  check(again.table.has_value(), "a table with a score added does not read back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const quorble::ParsedScores parsed = quorble::parseScoreTable(text);
  check(parsed.table.has_value() == parsed.fault.empty(), "a table and a fault, or neither");
  if (!parsed.table) return 0;

  const ScoreTable& table = *parsed.table;
  checkEntries(table);
  const std::string written = quorble::formatScoreTable(table);
  check(written.size() <= quorble::scoreTableLimit, "written larger than a table may be");
  check(sameLines(written, text), "the table read is not the text's lines");
  const quorble::ParsedScores again = quorble::parseScoreTable(written);
  check(again.table && quorble::formatScoreTable(*again.table) == written,
        "a table written does not read back to itself");
  checkAdding(table, data, size);
  return 0;
}

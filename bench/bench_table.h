#pragma once

// The bench's table: rows of a figure, its goal, what was measured and whether it met the goal,
// kept in sections printed in a fixed order whatever order they are measured in, with notes
// below. Also the small formatting helpers every row uses.

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace quorble::bench {

struct Row {
  std::string figure, goal, measured, met;
};

// The table's sections, in the order they are printed.
enum class Section { pacing, pace, latency, output, cost };

class Table {
 public:
  void add(Section section, Row row);
  // A paragraph printed below the table.
  void note(std::string text);

  std::vector<Row> rows() const;
  const std::vector<std::string>& notes() const { return notes_; }
  // As text (markdown=false) or as a markdown table.
  void print(std::FILE* out, bool markdown) const;

 private:
  std::vector<std::pair<Section, Row>> rows_;
  std::vector<std::string> notes_;
};

// printf into a string.
template <typename... Values>
std::string format(const char* pattern, Values... values) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, pattern, values...);
  return buffer;
}

inline double ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// NaN for no values at all.
double median(std::vector<double> values);
double maxOf(const std::vector<double>& values);

inline const char* yesNo(bool met) {
  return met ? "yes" : "no";
}

}  // namespace quorble::bench

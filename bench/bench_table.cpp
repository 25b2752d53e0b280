/*
 * Keeps rows and notes as they come in and lays the rows out as one table. add and note only
 * append; the order of the sections is made in rows(), which sorts a copy, and print works from
 * that copy, so printing changes nothing and can be repeated. The notes are not printed here: a
 * caller fetches them through notes().
 */
#include "bench_table.h"

#include <algorithm>
#include <cmath>

namespace quorble::bench {

void Table::add(Section section, Row row) {
  rows_.emplace_back(section, std::move(row));
}

void Table::note(std::string text) {
  notes_.push_back(std::move(text));
}

std::vector<Row> Table::rows() const {
  std::vector<std::pair<Section, Row>> sorted = rows_;
  // The sort must be stable: rows of one section compare equal and keep the order they were added
  // in.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Row> all;
  for (auto& [section, row] : sorted) all.push_back(std::move(row));
  return all;
}

void Table::print(std::FILE* out, bool markdown) const {
  const std::vector<Row> all = rows();
  // The lengths of the headings, so a column is never narrower than its title.
  std::size_t width[4] = {6, 4, 8, 3};
  for (const Row& r : all) {
    width[0] = std::max(width[0], r.figure.size());
    width[1] = std::max(width[1], r.goal.size());
    width[2] = std::max(width[2], r.measured.size());
    width[3] = std::max(width[3], r.met.size());
  }
  auto line = [&](const std::string& a, const std::string& b, const std::string& c,
                  const std::string& d) {
    std::fprintf(out, "| %-*s | %-*s | %-*s | %-*s |\n", static_cast<int>(width[0]), a.c_str(),
                 static_cast<int>(width[1]), b.c_str(), static_cast<int>(width[2]), c.c_str(),
                 static_cast<int>(width[3]), d.c_str());
  };
  line("figure", "goal", "measured", "met");
  if (markdown) {
    line(std::string(width[0], '-'), std::string(width[1], '-'), std::string(width[2], '-'),
         std::string(width[3], '-'));
  } else {
    // Two dashes more than the width cover the space on either side of a cell.
    std::fprintf(out, "|%s|%s|%s|%s|\n", std::string(width[0] + 2, '-').c_str(),
                 std::string(width[1] + 2, '-').c_str(), std::string(width[2] + 2, '-').c_str(),
                 std::string(width[3] + 2, '-').c_str());
  }
  for (const Row& r : all) line(r.figure, r.goal, r.measured, r.met);
}

double median(std::vector<double> values) {
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  // An even count takes the mean of the middle two: 1, 2, 4, 9 gives 3.
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double maxOf(const std::vector<double>& values) {
  return values.empty() ? NAN : *std::max_element(values.begin(), values.end());
}

}  // namespace quorble::bench

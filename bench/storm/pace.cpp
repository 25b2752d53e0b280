/*
 * Collects stretches of output offsets between disturbances and takes the median time between ball
 * draws inside them. A stretch still open is measured up to the output's present end, without
 * being closed.
 */
#include "pace.h"

#include <algorithm>
#include <chrono>

#include "frame_bytes.h"

namespace quorble::storm {

void PaceMeter::leftAlone(std::size_t from) {
  // A repeated call keeps the earlier start.
  if (!open_) open_ = from;
}

void PaceMeter::disturbed(std::size_t at) {
  if (open_ && at > *open_) stretches_.emplace_back(*open_, at);
  open_.reset();
}

PaceMeter::Periods PaceMeter::measure(const harness::PtyScreen& term) const {
  std::vector<std::pair<std::size_t, std::size_t>> stretches = stretches_;
  if (open_) stretches.emplace_back(*open_, term.output().size());
  std::vector<double> periods;
  for (const auto& [from, to] : stretches) {
    // Draws are paired only within one stretch, so the gap across a fault never counts as a
    // period.
    const std::vector<std::size_t> draws = bench::ballDrawEnds(term.output(), from, to);
    for (std::size_t i = 1; i < draws.size(); ++i) {
      periods.push_back(std::chrono::duration<double, std::milli>(term.arrivalOf(draws[i]) -
                                                                  term.arrivalOf(draws[i - 1]))
                            .count());
    }
  }
  Periods result;
  result.count = periods.size();
  if (periods.empty()) return result;
  // Only the middle element needs its sorted place; of four periods it is the third smallest.
  std::ranges::nth_element(periods, periods.begin() + static_cast<long>(periods.size() / 2));
  result.medianMs = periods[periods.size() / 2];
  return result;
}

}  // namespace quorble::storm

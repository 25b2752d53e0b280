#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorble {

// Rendered samples as runs of one sign: +1, -1 or 0 (silence). The half-periods of a square
// wave are its runs of +1 and -1.
struct SignRun {
  int sign;
  std::size_t start;
  std::size_t length;
};

inline std::vector<SignRun> signRuns(const std::vector<std::int16_t>& samples) {
  std::vector<SignRun> runs;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const int sign = (samples[i] > 0) - (samples[i] < 0);
    if (runs.empty() || runs.back().sign != sign) {
      runs.push_back({sign, i, 1});
    } else {
      ++runs.back().length;
    }
  }
  return runs;
}

}  // namespace quorble

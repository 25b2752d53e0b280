#pragma once
// What a recording of the game's square waves holds, tone by tone: each stretch of sound split
// where the half-period changes, so joined tones of different pitch come apart.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

#include "sign_runs.h"

namespace quorble {

struct HeardTone {
  int hz = 0;  // 0: no square wave of the game's
  std::size_t start = 0;
  double samples = 0;  // the half-period across a join shared between the two by their pitch
};

inline std::ostream& operator<<(std::ostream& out, const HeardTone& tone) {
  return out << tone.hz << " Hz at " << tone.start << " for " << tone.samples << " samples";
}

// Half-periods at 48 kHz: 200 Hz is 120 samples, 100 Hz 240, 50 Hz 480.
inline int pitchOfHalfPeriod(std::size_t length) {
  for (int hz : {200, 100, 50}) {
    const double half = 24000.0 / hz;
    if (std::abs(static_cast<double>(length) - half) <= 1.0) return hz;
  }
  return 0;
}

inline std::vector<HeardTone> heardTones(const std::vector<std::int16_t>& samples) {
  std::vector<HeardTone> tones;
  const std::vector<SignRun> runs = signRuns(samples);
  std::size_t i = 0;
  while (i < runs.size()) {
    if (runs[i].sign == 0) {
      ++i;
      continue;
    }
    std::size_t end = i;  // one stretch of sound: runs i to end - 1
    while (end < runs.size() && runs[end].sign != 0) ++end;
    const std::size_t n = end - i;
    std::vector<int> pitch(n);
    for (std::size_t k = 0; k < n; ++k) pitch[k] = pitchOfHalfPeriod(runs[i + k].length);
    // The first and the last half-period are cut: they belong to their neighbour.
    if (n >= 2 && pitch[0] == 0) pitch[0] = pitch[1];
    if (n >= 2 && pitch[n - 1] == 0) pitch[n - 1] = pitch[n - 2];
    bool fresh = true;
    for (std::size_t k = 0; k < n; ++k) {
      const SignRun& run = runs[i + k];
      const auto length = static_cast<double>(run.length);
      if (pitch[k] == 0 && k > 0 && k + 1 < n && pitch[k - 1] != 0 && pitch[k + 1] != 0 &&
          pitch[k - 1] != pitch[k + 1]) {
        // Across a join: x samples at the pitch before and the rest at the one after make
        // half a period, x / before + (length - x) / after = 1 in half-periods.
        const double before = 24000.0 / pitch[k - 1];
        const double after = 24000.0 / pitch[k + 1];
        const double x = (1.0 - length / after) / (1.0 / before - 1.0 / after);
        tones.back().samples += x;
        tones.push_back({pitch[k + 1], run.start, length - x});
        fresh = false;
        continue;
      }
      const int hz = pitch[k] != 0 || k == 0 ? pitch[k] : pitch[k - 1];
      if (fresh || tones.back().hz != hz) {
        tones.push_back({hz, run.start, length});
      } else {
        tones.back().samples += length;
      }
      fresh = false;
    }
    i = end;
  }
  return tones;
}

// A clock tick in samples at 48 kHz; the game's tones last whole ticks (joined ones several).
inline constexpr double kTickSamples = 2636.0;  // 65536 / 1193180 s x 48000, rounded

// Ticks in a heard tone, when it is within a sample a tick of a whole number of them and of
// the game's pitches; else 0.
inline int wholeTicks(const HeardTone& tone) {
  const double ticks = std::round(tone.samples / kTickSamples);
  return tone.hz != 0 && ticks >= 1 && std::abs(tone.samples - ticks * kTickSamples) <= ticks + 1
             ? static_cast<int>(ticks)
             : 0;
}

}  // namespace quorble

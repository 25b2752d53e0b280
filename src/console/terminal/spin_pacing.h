#pragma once

#include <cstdint>
#include <span>

namespace quorble {

// One spin unit: a CPU relax instruction, which neither reads a clock nor sleeps.
inline void spinUnit() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
  asm volatile("yield");
#else
  asm volatile("" ::: "memory");
#endif
}

inline void spin(std::uint64_t units) {
  for (std::uint64_t i = 0; i < units; ++i) spinUnit();
}

// The game's pace is the ratio of a busyDelay pass to a calibration step, so both are spins
// of one unit count, sized once so that a pass costs about 6 microseconds, with a step of
// exactly 40 passes: speedCount then comes to about 4000 on any machine.
class SpinPacing {
 public:
  static constexpr std::uint64_t passesPerCalibrationStep = 40;
  static constexpr std::int64_t passNanos = 6'000;

  // Measures the spin unit: a few milliseconds.
  void size();
  std::uint64_t unitsPerPass() const { return unitsPerPass_; }

  void delayPass() const { spin(unitsPerPass_); }
  void calibrationSpin() const { spin(unitsPerPass_ * passesPerCalibrationStep); }

  // Units per pass from the times of trials of trialUnits units each: the fastest trial is
  // the one least disturbed by other work on the machine.
  static std::uint64_t unitsFor(std::span<const std::int64_t> trialNanos, std::uint64_t trialUnits);

 private:
  std::uint64_t unitsPerPass_ = 1;
};

}  // namespace quorble

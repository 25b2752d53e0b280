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

// The spin of one speed calibration step, beside its clock read: sized once so that it lasts
// about 240 µs, so that speedCount comes to about 4000 on any machine and the levels are
// offered. The measurement spins; the delays it paces sleep.
class CalibrationSpin {
 public:
  static constexpr std::int64_t stepNanos = 240'000;

  // Times the spin unit and sizes the step from it: a few milliseconds of spinning.
  void measure();
  std::uint64_t unitsPerStep() const { return unitsPerStep_; }

  void run() const { spin(unitsPerStep_); }

  // Units per step from the times of trials of trialUnits units each: the fastest trial is
  // the one least disturbed by other work on the machine.
  static std::uint64_t unitsFor(std::span<const std::int64_t> trialNanos, std::uint64_t trialUnits);

 private:
  std::uint64_t unitsPerStep_ = 1;
};

}  // namespace quorble

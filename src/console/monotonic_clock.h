#pragma once

#include <time.h>

#include <cstdint>

namespace quorble {

// Now on the monotonic clock, in nanoseconds: the clock the platforms time delays, tones, key
// timeouts and suspensions on. A single clock_gettime, so a signal handler may call it too.
inline std::int64_t monotonicNow() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

}  // namespace quorble

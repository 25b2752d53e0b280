#pragma once

#include <cstdint>

namespace quorble {

// A source of chance apart from the console's random numbers (splitmix64), so that what uses it
// never changes a serve. The same seed gives the same numbers.
class Chance {
 public:
  explicit Chance(std::uint64_t seed = 1) : state_(seed) {}

  // At least 0 and below 1, in steps of 2^-24.
  float unit() { return static_cast<float>(next() >> 40) / static_cast<float>(1u << 24); }
  // A whole number from 0 to n - 1.
  int below(int n) { return static_cast<int>(unit() * static_cast<float>(n)); }

 private:
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

  std::uint64_t state_;
};

}  // namespace quorble

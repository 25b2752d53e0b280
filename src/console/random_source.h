#pragma once

#include <cstdint>

namespace quorble {

// The 24-bit linear congruential generator that picks serve rows.
class RandomSource {
 public:
  static constexpr std::uint32_t multiplier = 214013;
  static constexpr std::uint32_t increment = 1744579;
  static constexpr std::uint32_t modulus = 1u << 24;
  static constexpr std::uint32_t initialState = 5;

  void reseed(int n);  // n is a 16-bit signed seed; the low eight bits of the state stay
  float nextUnit();
  std::uint32_t state() const { return state_; }

 private:
  std::uint32_t state_ = initialState;
};

}  // namespace quorble

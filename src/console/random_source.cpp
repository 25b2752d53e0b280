/*
 * Advances a 24-bit state and scales it to a fraction; reseeding replaces the state's upper
 * sixteen bits.
 */
#include "console/random_source.h"

namespace quorble {

void RandomSource::reseed(int n) {
  const std::uint32_t word = static_cast<std::uint16_t>(static_cast<std::int16_t>(n));
  state_ = word * 256 + (state_ % 256);
}

float RandomSource::nextUnit() {
  state_ = static_cast<std::uint32_t>(
      (static_cast<std::uint64_t>(state_) * multiplier + increment) % modulus);
  // A state below 2^24 is exact in a float, so the result stays below 1.
  return static_cast<float>(state_) / static_cast<float>(modulus);
}

}  // namespace quorble

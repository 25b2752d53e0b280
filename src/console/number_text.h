#pragma once

#include <string>

namespace quorble {

// The text printNumber shows: sign place, at most seven significant digits, plain or
// exponent notation; without the trailing blank.
std::string numberText(float value);

}  // namespace quorble

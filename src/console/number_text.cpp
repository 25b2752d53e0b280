#include "console/number_text.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace quorble {

namespace {

// Seven significant digits of value (not zero), the eighth digit 5 or more rounding up, and
// the power of ten of the first one. A float's decimal expansion is finite: printed in full,
// with more places than any float has, nothing is rounded before the eighth digit is looked at.
struct SevenDigits {
  std::string digits;  // seven of them
  int exponent10;      // of the first digit
};

SevenDigits sevenDigitsOf(float value) {
  char buffer[200];
  std::snprintf(buffer, sizeof buffer, "%.150e", static_cast<double>(value));
  const std::string exact(buffer);
  const std::size_t first = exact[0] == '-' ? 1 : 0;
  SevenDigits result{std::string(1, exact[first]), std::atoi(exact.c_str() + exact.find('e') + 1)};
  result.digits.append(exact, first + 2, 6);
  if (exact[first + 8] >= '5') {
    int i = 6;
    for (; i >= 0 && result.digits[i] == '9'; --i) result.digits[i] = '0';
    if (i >= 0) {
      ++result.digits[i];
    } else {
      result.digits = "1000000";  // 9999999|5 rounds up to the next power of ten
      ++result.exponent10;
    }
  }
  return result;
}

}  // namespace

std::string numberText(float value) {
  if (value == 0.0f) return " 0";

  SevenDigits seven = sevenDigitsOf(value);
  std::string& digits = seven.digits;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  const int n = static_cast<int>(digits.size());
  const int e = seven.exponent10 - (n - 1);  // value = digits x 10^e
  std::string text(1, value < 0 ? '-' : ' ');
  if (e >= -7 && n + e <= 7) {
    if (e >= 0) {
      text.append(digits).append(e, '0');
    } else if (n + e > 0) {
      text.append(digits, 0, n + e).append(1, '.').append(digits, n + e);
    } else {
      text.append(1, '.').append(-(n + e), '0').append(digits);
    }
  } else {
    text.append(digits, 0, 1);
    if (n > 1) text.append(1, '.').append(digits, 1);
    const int shown = e + n - 1;
    char exponentText[16];
    std::snprintf(exponentText, sizeof exponentText, "E%c%02d", shown < 0 ? '-' : '+',
                  std::abs(shown));
    text += exponentText;
  }
  return text;
}

}  // namespace quorble

#include "console/number_text.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace quorble {

std::string numberText(float value) {
  if (value == 0.0f) return " 0";

  // Seven significant digits, rounded: d.dddddde±x.
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6e", static_cast<double>(value));
  const std::string scientific(buffer);
  const bool negative = scientific[0] == '-';
  const std::size_t first = negative ? 1 : 0;
  std::string digits(1, scientific[first]);
  digits.append(scientific, first + 2, 6);
  const int exponent10 = std::atoi(scientific.c_str() + scientific.find('e') + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  const int n = static_cast<int>(digits.size());
  const int e = exponent10 - (n - 1);  // value = digits x 10^e
  std::string text(1, negative ? '-' : ' ');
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

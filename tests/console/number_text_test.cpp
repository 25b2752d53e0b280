#include "console/number_text.h"

#include <gtest/gtest.h>

namespace quorble {
namespace {

TEST(NumberText, SevenSignificantDigitsPlainOrExponent) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {
      {0.0f, " 0"},
      {15.0f, " 15"},
      {864000.0f, " 864000"},
      {-20.0f, "-20"},
      {1.5f, " 1.5"},
      {0.05f, " .05"},
      {12345678.0f, " 1.234568E+07"},
      {0.00000001f, " 1E-08"},
      {1234567.0f, " 1234567"},
      {10000000.0f, " 1E+07"},
      {0.0000001f, " .0000001"},
      {-0.5f, "-.5"},
      {150.0f, " 150"},
      // An eighth digit of 5 rounds up, also where it ends the exact value.
      {12345665.0f, " 1.234567E+07"},
      {10000005.0f, " 1.000001E+07"},
      {-12345665.0f, "-1.234567E+07"},
      {1234566.5f, " 1234567"},
      {16777215.0f, " 1.677722E+07"},
      {12345664.0f, " 1.234566E+07"},
      // 0.01f is 0.0099999997764...: the round-up carries through every digit.
      {0.01f, " .01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(numberText(c.value), c.text);
  }
}

}  // namespace
}  // namespace quorble

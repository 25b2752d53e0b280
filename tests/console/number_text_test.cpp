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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(numberText(c.value), c.text);
  }
}

}  // namespace
}  // namespace quorble

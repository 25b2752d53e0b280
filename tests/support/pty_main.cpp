// main() of the test programs that run every test on a pseudo-terminal. Where none opens, the
// program says why and ends with 77, which their CTest tests count as a skip, rather than
// failing each test. Listing the tests (as CTest does at build time) needs no terminal.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/pty_check.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!GTEST_FLAG_GET(list_tests)) {
    if (const std::string why = quorble::testing::whyNoPty(); !why.empty()) {
      std::printf("Skipped: %s\n", why.c_str());
      return 77;
    }
  }
  return RUN_ALL_TESTS();
}

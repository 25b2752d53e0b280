#include <gtest/gtest.h>

#include "console/console.h"
#include "console/headless/headless_platform.h"

namespace quorble {
namespace {

struct Unwind {};

class BusyDelayTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(console.openConsole()); }
  // A platform whose passes cost nothing, so huge counts finish quickly.
  struct CountingPlatform : HeadlessPlatform {
    void delayPass() override { ++passes; }
    std::uint64_t passes = 0;
  } platform;
  Console console{platform};
};

TEST_F(BusyDelayTest, RunsTheWholePartOfCountsOfAtLeastOne) {
  struct Case {
    double count;
    std::uint64_t passes;
  };
  const Case cases[] = {{0.5, 0}, {0, 0}, {-45, 0}, {3.7, 3}, {800, 800}, {1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    platform.passes = 0;
    console.busyDelay(c.count);
    EXPECT_EQ(platform.passes, c.passes);
  }
}

TEST_F(BusyDelayTest, CountsBeyond24BitsRunExactlyTheirPasses) {
  const float count = 16777216.0f * 2 + 4;  // exact in single precision
  console.busyDelay(count);
  EXPECT_EQ(platform.passes, 33554436u);
}

TEST(BusyDelay, F8RunsTheActionAtTheNextPassAndNoFurtherPassRuns) {
  // Each pass moves the virtual clock on, which delivers the scripted F8 after pass 10.
  HeadlessPlatform timed;
  Console c2(timed);
  ASSERT_TRUE(c2.openConsole());
  c2.enableF8Trap();
  c2.armF8Trap([] { throw Unwind{}; });
  timed.f8At(10 * timed.costs.delayPass);
  EXPECT_THROW(c2.busyDelay(800), Unwind);
  EXPECT_EQ(timed.delayPasses(), 10u);
}

}  // namespace
}  // namespace quorble

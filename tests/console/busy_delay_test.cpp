#include <gtest/gtest.h>

#include <optional>

#include "console/console.h"
#include "console/headless/headless_platform.h"
#include "games/squash_rally.h"
#include "games/tennis_rally.h"

namespace quorble {
namespace {

struct LeftTheDelay {};

class BusyDelayTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(console.openConsole()); }
  // A platform whose delays take no time, so huge counts finish quickly.
  struct CountingPlatform : HeadlessPlatform {
    void delay(std::uint64_t n, const DelayPace&, const TextScreen&, KeyboardInput&) override {
      passes += n;
    }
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

// A pass lasts 1 s / (40 × speedCount) of the latest measurement, so a delay of k × speedCount
// passes lasts k / 40 s at any speed; on the headless platform's virtual clock, to the
// nanosecond, every pass still run (and counted) on its own.
TEST(BusyDelay, LastsItsPassesAtTheLengthTheMeasuredSpeedGives) {
  constexpr std::int64_t ms = HeadlessPlatform::millisecond;
  constexpr std::int64_t us = ms / 1000;
  struct Case {
    const char* what;
    std::optional<float> speedCount;  // none: before any measurement
    double count;
    std::uint64_t passes;
    std::int64_t nanos;
  };
  const Case cases[] = {
      {"before a measurement, 6.25 µs a pass", std::nullopt, 800, 800, 5 * ms},
      {"the pause after a miss", 4000.0f, 4000.0 * 8, 32000, 200 * ms},
      {"the pause after a miss, another speed", 777.0f, 777.0 * 8, 6216, 200 * ms},
      {"the pause after a miss, the fastest speed", 32797.0f, 32797.0 * 8, 262376, 200 * ms},
      {"a squash frame at level 2", 4000.0f, squashFrameDelay(6000, Level::advanced), 8955,
       55'968'750},
      {"a tennis frame at level 1", 4000.0f, tennisFrameDelay(8000, Level::novice), 15940,
       99'625 * us},
      {"a squash frame without levels", 51.0f, squashFrameDelay(51, Level::oneSpeed), 31,
       15'196'078},
      {"the fly-in's end at the fastest speed", 32797.0f, 800, 800, 609'812},
      {"the fly-in's end on a slow machine", 20.0f, 800, 800, 1000 * ms},
      {"the whole part only", 4000.0f, 3.7, 3, 18'750},
      {"no pass below 1", 4000.0f, 0.5, 0, 0},
      // A step that took the whole second: as long as the slowest speed counted.
      {"a measurement of 0", 0.0f, 40, 40, 1000 * ms},
      {"a measurement of 1", 1.0f, 40, 40, 1000 * ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessPlatform platform;
    Console console(platform);
    ASSERT_TRUE(console.openConsole());
    if (c.speedCount) console.paceDelays(*c.speedCount);
    const std::int64_t start = platform.now();
    console.busyDelay(c.count);
    EXPECT_EQ(platform.delayPasses(), c.passes);
    EXPECT_EQ(platform.now() - start, c.nanos);
  }
}

TEST(BusyDelay, F8RunsTheActionAtTheNextPassAndNoFurtherPassRuns) {
  // Each pass moves the virtual clock on, which delivers the scripted F8 after pass 10.
  HeadlessPlatform timed;
  Console c2(timed);
  ASSERT_TRUE(c2.openConsole());
  c2.enableF8Trap();
  c2.armF8Trap([] { throw LeftTheDelay{}; });
  timed.f8At(DelayPace{}.endOfPass(10));
  EXPECT_THROW(c2.busyDelay(800), LeftTheDelay);
  EXPECT_EQ(timed.delayPasses(), 10u);
}

}  // namespace
}  // namespace quorble

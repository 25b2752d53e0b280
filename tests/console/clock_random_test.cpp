/*
 * Checks how a time of day rounds to whole seconds, and the exact states and units the random
 * source gives after reseeds and draws, on which the serve rows rest.
 */
#include <gtest/gtest.h>

#include <vector>

#include "console/game_clock.h"
#include "console/random_source.h"

namespace quorble {
namespace {

// The last half second of the day rounds to the midnight after it: 0, never 86400.
TEST(SecondsOfDay, RoundsToTheNearestSecondAndTheDaysLastHalfSecondIsMidnight) {
  struct Case {
    TimeOfDay time;
    int seconds;
  };
  // Fifty hundredths round up, and the carry runs through minutes and hours: 10:59:59.99 gives 11
  // × 3600 = 39600.
  const Case cases[] = {
      {{10, 15, 30, 49}, 36930}, {{10, 15, 30, 50}, 36931}, {{0, 0, 0, 0}, 0},
      {{23, 59, 59, 50}, 0},     {{23, 59, 59, 99}, 0},     {{23, 59, 59, 49}, 86399},
      {{10, 59, 59, 99}, 39600}, {{10, 14, 59, 50}, 36900},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(secondsOfDay(c.time), c.seconds);
  }
}

std::vector<int> serveRows(RandomSource& random, int count) {
  std::vector<int> rows;
  // Rows run from 3 to 18: the unit 13817012 / 16777216 is about 0.8236, times 16 is 13.18, cut to
  // 13, plus 3 is 16.
  for (int i = 0; i < count; ++i) rows.push_back(static_cast<int>(random.nextUnit() * 16) + 3);
  return rows;
}

TEST(RandomSource, SeedsGiveTheKnownServeRows) {
  RandomSource squash;
  squash.reseed(10);
  EXPECT_EQ(squash.state(), 2565u);
  // The draw is made on a copy, so the eight rows below still start from the seed.
  RandomSource first = squash;
  EXPECT_EQ(first.nextUnit(), 13817012.0f / 16777216.0f);
  EXPECT_EQ(serveRows(squash, 8), (std::vector<int>{16, 6, 7, 12, 17, 12, 8, 4}));

  RandomSource tennis;
  tennis.reseed(333);
  EXPECT_EQ(tennis.state(), 85253u);
  EXPECT_EQ(serveRows(tennis, 8), (std::vector<int>{12, 11, 13, 17, 10, 8, 3, 7}));
}

TEST(RandomSource, ReseedKeepsTheLowBitsSoEarlierDrawsChangeTheSequence) {
  RandomSource random;
  for (int i = 0; i < 3; ++i) random.nextUnit();
  random.reseed(10);
  EXPECT_EQ(random.state() % 256, 206u);
  EXPECT_EQ(random.state() / 256, 10u);

  RandomSource negative;
  negative.reseed(-1);
  // The seed's low 16 bits, 65535 for -1, go above the low byte, still 5 as no draw came before.
  EXPECT_EQ(negative.state(), 65535u * 256 + 5);
}

TEST(RandomSource, UnitsStayBelowOne) {
  RandomSource random;
  for (int i = 0; i < 1 << 16; ++i) {
    const float unit = random.nextUnit();
    ASSERT_GE(unit, 0.0f);
    ASSERT_LT(unit, 1.0f);
    ASSERT_EQ(unit == 0.0f, random.state() == 0);
  }
}

}  // namespace
}  // namespace quorble

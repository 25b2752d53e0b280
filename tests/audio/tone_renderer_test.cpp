#include "console/audio/tone_renderer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "console/tone_generator.h"
#include "sign_runs.h"

namespace quorble {
namespace {

constexpr int rate = 48000;
constexpr int lead = 720;
constexpr std::int64_t tick = 2636;  // samples in one clock tick (32 thirty-seconds) at 48 kHz

std::vector<std::int16_t> render(ToneRenderer& renderer, std::size_t count) {
  std::vector<std::int16_t> samples(count, 1);
  // Small blocks, as a device pulls them.
  for (std::size_t at = 0; at < count; at += 480) {
    renderer.render(samples.data() + at, std::min<std::size_t>(480, count - at));
  }
  return samples;
}

// The one-tick tone just added starts afresh: the lead of silence, then the tone.
void expectAFreshStart(ToneRenderer& renderer) {
  const auto runs = signRuns(render(renderer, lead + tick + 10));
  EXPECT_EQ(runs.front().sign, 0);
  EXPECT_EQ(runs.front().length, static_cast<std::size_t>(lead));
  EXPECT_EQ(runs.back().start, static_cast<std::size_t>(lead + tick));
}

void append(std::vector<std::int16_t>& to, const std::vector<std::int16_t>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

TEST(ToneRendererTest, OneTickIsItsLengthInSamplesAtAnyRate) {
  struct Case {
    int length32;
    int rate;
    std::int64_t samples;
  };
  // 65536 / 1193180 s per tick.
  for (const Case& c : {Case{32, 48000, 2636}, Case{160, 48000, 13182}, Case{32, 44100, 2422},
                        Case{1, 48000, 82}, Case{65535, 48000, 5399313}}) {
    EXPECT_EQ(ToneRenderer::samplesOf(c.length32, c.rate), c.samples)
        << c.length32 << " at " << c.rate;
  }
}

TEST(ToneRendererTest, ATonePlaysAfterTheLeadAtAQuarterOfFullScaleAndThenIsSilent) {
  ToneRenderer renderer(rate, lead);
  ASSERT_TRUE(renderer.add(200, 32, 1'000'000'000));
  const auto samples = render(renderer, lead + tick + 1000);
  for (std::int16_t s : samples) ASSERT_TRUE(s == 0 || std::abs(s) == 8192) << s;
  const auto runs = signRuns(samples);

  ASSERT_GE(runs.size(), 3u);
  EXPECT_EQ(runs.front().sign, 0);
  EXPECT_EQ(runs.front().length, static_cast<std::size_t>(lead));
  EXPECT_EQ(runs.back().sign, 0);
  EXPECT_EQ(runs.back().start, static_cast<std::size_t>(lead + tick));
  // 200 Hz: half-periods of 120 samples, the last one cut by the end of the tone.
  for (std::size_t i = 1; i + 2 < runs.size(); ++i) {
    EXPECT_NE(runs[i].sign, 0);
    EXPECT_NEAR(static_cast<double>(runs[i].length), 120.0, 1.0) << "half-period " << i;
  }
  EXPECT_FALSE(renderer.busy());
}

TEST(ToneRendererTest, ATwoToneRunKeepsThePhaseAcrossTheJoin) {
  ToneRenderer renderer(rate, lead);
  renderer.add(200, 32, 0);
  renderer.add(200, 32, 0);
  const auto runs = signRuns(render(renderer, lead + 2 * tick + 100));
  ASSERT_EQ(runs.back().start, static_cast<std::size_t>(lead + 2 * tick));
  // A restarted phase would cut the half-period at the join short.
  for (std::size_t i = 1; i + 2 < runs.size(); ++i) {
    EXPECT_NEAR(static_cast<double>(runs[i].length), 120.0, 1.0) << "half-period " << i;
  }
}

// The second tone is requested while the first is still rendering (the lead puts rendering
// behind the requests), at the first tone's end plus a delay.
TEST(ToneRendererTest, ALaterToneKeepsItsGapToTheOneBeforeAndJoinsItAtItsEnd) {
  struct Case {
    std::int64_t delayNanos;
    std::int64_t gapSamples;
  };
  const std::int64_t firstEnds = ToneGenerator::nanosOf(32);
  for (const Case& c : {Case{0, 0}, Case{1'000'000, 0}, Case{-20'000'000, 0}, Case{5'000'000, 240},
                        Case{12'500'000, 600}}) {
    ToneRenderer renderer(rate, lead);
    renderer.add(200, 32, 0);
    std::vector<std::int16_t> samples = render(renderer, lead + tick - 200);
    ASSERT_TRUE(renderer.busy());
    renderer.add(50, 32, firstEnds + c.delayNanos);
    append(samples, render(renderer, 2 * tick + 1000));

    std::size_t silentInside = 0;
    for (std::size_t i = lead; i < static_cast<std::size_t>(lead + 2 * tick + c.gapSamples); ++i) {
      silentInside += samples[i] == 0;
    }
    EXPECT_EQ(silentInside, static_cast<std::size_t>(c.gapSamples)) << c.delayNanos;
    const auto runs = signRuns(samples);
    EXPECT_EQ(runs.back().sign, 0);
    EXPECT_EQ(runs.back().start, static_cast<std::size_t>(lead + 2 * tick + c.gapSamples))
        << c.delayNanos;
  }
}

TEST(ToneRendererTest, ATonePastTheEndOfRenderingStartsAfreshWithTheLead) {
  ToneRenderer renderer(rate, lead);
  renderer.add(200, 32, 0);
  render(renderer, lead + tick + 10);
  ASSERT_FALSE(renderer.busy());
  renderer.add(200, 32, ToneGenerator::nanosOf(32));  // meant to join, but rendering ran dry
  expectAFreshStart(renderer);
}

TEST(ToneRendererTest, StopSilencesAtOnceAndDropsTheQueue) {
  ToneRenderer renderer(rate, lead);
  renderer.add(200, 32, 0);
  renderer.add(50, 160, 0);
  const auto before = render(renderer, lead + 100);
  ASSERT_NE(before.back(), 0);
  renderer.stop();
  EXPECT_FALSE(renderer.busy());
  for (std::int16_t s : render(renderer, 20000)) ASSERT_EQ(s, 0);

  // The next tone is a fresh start.
  renderer.add(100, 32, 10'000'000'000);
  expectAFreshStart(renderer);
}

TEST(ToneRendererTest, ToneTooHighToRenderIsSilentForItsLength) {
  ToneRenderer renderer(rate, lead);
  renderer.add(24000, 32, 0);
  renderer.add(32767, 32, 0);
  renderer.add(200, 32, 0);
  const auto runs = signRuns(render(renderer, lead + 3 * tick + 10));
  ASSERT_GE(runs.size(), 2u);
  EXPECT_EQ(runs.front().sign, 0);
  EXPECT_EQ(runs.front().length, static_cast<std::size_t>(lead + 2 * tick));
  EXPECT_EQ(runs.back().start, static_cast<std::size_t>(lead + 3 * tick));
}

TEST(ToneRendererTest, AFullQueueRefusesMoreTones) {
  ToneRenderer renderer(rate, lead);
  for (std::size_t i = 0; i < ToneRenderer::capacity; ++i) EXPECT_TRUE(renderer.add(200, 1, 0));
  EXPECT_FALSE(renderer.add(200, 1, 0));
}

}  // namespace
}  // namespace quorble

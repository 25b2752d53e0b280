#include "console/audio/tone_renderer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "console/tone_generator.h"
#include "sign_runs.h"

namespace quorble {
namespace {

constexpr int rate = 48000;
constexpr int block = 480;  // a device buffer, 10 ms
constexpr std::int64_t blockNanos = 10'000'000;
constexpr int startLead = 2 * block;
constexpr std::int64_t tick = 2636;  // samples in one clock tick (32 thirty-seconds) at 48 kHz

// A device stream on a virtual clock: blocks of a buffer at most, each at the time its samples
// come due, the first at `now`.
struct Stream {
  ToneRenderer renderer{rate, startLead};
  std::int64_t now = 1'000'000'000;
  std::int64_t lastBlockNanos = blockNanos;

  std::vector<std::int16_t> render(std::size_t count) {
    std::vector<std::int16_t> samples(count, 1);
    for (std::size_t at = 0; at < count; at += block) {
      const std::size_t n = std::min<std::size_t>(block, count - at);
      renderer.render(samples.data() + at, n, now);
      lastBlockNanos = static_cast<std::int64_t>(n) * 1'000'000'000 / rate;
      now += lastBlockNanos;
    }
    return samples;
  }
  // The time of the last render, plus ms.
  std::int64_t afterLastRender(double ms) const {
    return now - lastBlockNanos + static_cast<std::int64_t>(ms * 1e6);
  }
};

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

// From quiet a tone lies where the stream stood when it was asked for: on a running stream,
// the end of the last render on by the time since it; on a new stream's first render, the
// start lead before it, less the time the device took to open. No more silence than that.
TEST(ToneRendererTest, AToneFromQuietStartsWhereTheStreamStoodAtItsRequest) {
  struct Case {
    const char* what;
    bool running;
    double msFromRender;  // running: after the last render; new: before the first
    std::size_t lead;
  };
  for (const Case& c : {Case{"running, at a render", true, 0, 0},
                        Case{"running, 4 ms after a render", true, 4, 192},
                        Case{"running, a buffer after a render", true, 10, 480},
                        Case{"new stream, at its first render", false, 0, startLead},
                        Case{"new stream, opened in 3 ms", false, 3, startLead - 144},
                        Case{"new stream, opened late", false, 30, 0}}) {
    SCOPED_TRACE(c.what);
    Stream stream;
    std::size_t before = 0;
    if (c.running) {
      before = 3 * block;
      stream.render(before);
      ASSERT_TRUE(stream.renderer.add(200, 32, stream.afterLastRender(c.msFromRender)));
    } else {
      ASSERT_TRUE(stream.renderer.add(200, 32, stream.now - std::int64_t(c.msFromRender * 1e6)));
    }
    const auto samples = stream.render(c.lead + tick + 1000);
    for (std::int16_t s : samples) ASSERT_TRUE(s == 0 || std::abs(s) == 8192) << s;
    const auto runs = signRuns(samples);
    ASSERT_GE(runs.size(), 3u);
    if (c.lead > 0) {
      EXPECT_EQ(runs.front().sign, 0);
      EXPECT_EQ(runs.front().length, c.lead);
    } else {
      EXPECT_NE(runs.front().sign, 0);
    }
    EXPECT_EQ(runs.back().sign, 0);
    EXPECT_EQ(runs.back().start, c.lead + tick);
    // 200 Hz: half-periods of 120 samples, the last one cut by the end of the tone.
    for (std::size_t i = 1; i + 2 < runs.size(); ++i) {
      EXPECT_NEAR(static_cast<double>(runs[i].length), 120.0, 1.0) << "half-period " << i;
    }
    EXPECT_FALSE(stream.renderer.busy());
    EXPECT_EQ(stream.renderer.quietSamples(), static_cast<std::int64_t>(runs.back().length));
  }
}

TEST(ToneRendererTest, ATwoToneRunKeepsThePhaseAcrossTheJoin) {
  Stream stream;
  stream.renderer.add(200, 32, stream.now);
  stream.renderer.add(200, 32, stream.now);
  const auto runs = signRuns(stream.render(startLead + 2 * tick + 100));
  ASSERT_EQ(runs.back().start, static_cast<std::size_t>(startLead + 2 * tick));
  // A restarted phase would cut the half-period at the join short.
  for (std::size_t i = 1; i + 2 < runs.size(); ++i) {
    EXPECT_NEAR(static_cast<double>(runs[i].length), 120.0, 1.0) << "half-period " << i;
  }
}

// The second tone is requested at the first tone's end on the clock plus a delay, as the
// console does: rendering is behind the requests by what the stream buffers, so the first is
// still queued then.
TEST(ToneRendererTest, ALaterToneKeepsItsGapToTheOneBeforeAndJoinsItAtItsEnd) {
  struct Case {
    std::int64_t delayNanos;
    std::int64_t gapSamples;
  };
  for (const Case& c : {Case{0, 0}, Case{1'000'000, 0}, Case{-20'000'000, 0}, Case{5'000'000, 240},
                        Case{12'500'000, 600}}) {
    for (const std::int64_t opened : {std::int64_t{0}, std::int64_t{3'000'000}}) {
      SCOPED_TRACE(::testing::Message() << c.delayNanos << " ns late, opened in " << opened);
      Stream stream;
      const std::int64_t firstAt = stream.now - opened;
      stream.renderer.add(200, 32, firstAt);
      const std::int64_t secondAt = firstAt + ToneGenerator::nanosOf(32) + c.delayNanos;
      std::vector<std::int16_t> samples;
      while (stream.now <= secondAt) append(samples, stream.render(block));
      ASSERT_TRUE(stream.renderer.busy());
      stream.renderer.add(50, 32, secondAt);
      append(samples, stream.render(2 * tick + 2000));

      const auto runs = signRuns(samples);
      ASSERT_EQ(runs.front().sign, 0);
      const std::size_t lead = runs.front().length;
      std::size_t silentInside = 0;
      for (std::size_t i = lead; i < lead + 2 * tick + c.gapSamples; ++i) {
        silentInside += samples[i] == 0;
      }
      EXPECT_EQ(silentInside, static_cast<std::size_t>(c.gapSamples));
      EXPECT_EQ(runs.back().sign, 0);
      EXPECT_EQ(runs.back().start, lead + 2 * tick + c.gapSamples);
    }
  }
}

// Rendering that has run dry before the next request places it where the stream stood at that
// moment: a request at the end of the last tone on the clock still follows it without a gap.
TEST(ToneRendererTest, AToneAfterRenderingRanDryKeepsItsPlaceOnTheClock) {
  Stream stream;
  std::vector<std::int16_t> samples = stream.render(3 * block);
  const std::int64_t firstAt = stream.afterLastRender(3);
  stream.renderer.add(200, 32, firstAt);
  const std::int64_t secondAt = firstAt + ToneGenerator::nanosOf(32) + 10'000'000;
  while (stream.now <= secondAt) append(samples, stream.render(block));
  ASSERT_FALSE(stream.renderer.busy());
  stream.renderer.add(200, 32, secondAt);
  append(samples, stream.render(tick + 2 * block));

  const auto runs = signRuns(samples);
  ASSERT_GE(runs.size(), 3u);
  ASSERT_EQ(runs.front().sign, 0);
  const std::size_t firstStart = runs.front().length;
  // Ten ms after the end of the first: 480 samples of silence between the two.
  std::size_t i = firstStart;
  while (i < samples.size() && samples[i] != 0) ++i;
  EXPECT_NEAR(static_cast<double>(i - firstStart), static_cast<double>(tick), 1.0);
  std::size_t gap = 0;
  while (i + gap < samples.size() && samples[i + gap] == 0) ++gap;
  EXPECT_NEAR(static_cast<double>(gap), 480.0, 1.0);
}

TEST(ToneRendererTest, StopSilencesAtOnceAndDropsTheQueue) {
  Stream stream;
  stream.renderer.add(200, 32, stream.now);
  stream.renderer.add(50, 160, stream.now);
  const auto before = stream.render(startLead + 100);
  ASSERT_NE(before.back(), 0);
  stream.renderer.stop();
  EXPECT_FALSE(stream.renderer.busy());
  for (std::int16_t s : stream.render(20000)) ASSERT_EQ(s, 0);

  // The next tone starts afresh, a buffer after its request at a render.
  stream.renderer.add(100, 32, stream.afterLastRender(0));
  const auto runs = signRuns(stream.render(tick + 2 * block));
  EXPECT_NE(runs.front().sign, 0);
  EXPECT_EQ(runs.back().start, static_cast<std::size_t>(tick));
}

// A new stream after the last one closed: tones that ended meanwhile are gone, the one still
// due starts afresh with the new stream's lead.
TEST(ToneRendererTest, ANewStreamDropsWhatHasEndedAndStartsTheRestAfresh) {
  Stream stream;
  stream.renderer.add(200, 32, stream.now);
  stream.render(startLead + 100);  // the first tone had begun when its stream was lost
  const std::int64_t later = stream.now + 1'000'000'000;
  stream.renderer.add(50, 32, later);  // far behind the first, on the clock
  stream.now = later + 2'000'000;
  stream.renderer.restart(stream.now);
  ASSERT_TRUE(stream.renderer.busy());
  const auto runs = signRuns(stream.render(startLead + tick + block));
  ASSERT_GE(runs.size(), 3u);
  EXPECT_EQ(runs.front().sign, 0);
  EXPECT_EQ(runs.front().length, static_cast<std::size_t>(startLead - 96));
  EXPECT_EQ(runs.back().start, static_cast<std::size_t>(startLead - 96 + tick));
  EXPECT_NEAR(static_cast<double>(runs[2].length), 480.0, 1.0) << "the 50 Hz tone";
}

TEST(ToneRendererTest, ToneTooHighToRenderIsSilentForItsLength) {
  Stream stream;
  stream.renderer.add(24000, 32, stream.now);
  stream.renderer.add(32767, 32, stream.now);
  stream.renderer.add(200, 32, stream.now);
  const auto runs = signRuns(stream.render(startLead + 3 * tick + 10));
  ASSERT_GE(runs.size(), 2u);
  EXPECT_EQ(runs.front().sign, 0);
  EXPECT_EQ(runs.front().length, static_cast<std::size_t>(startLead + 2 * tick));
  EXPECT_EQ(runs.back().start, static_cast<std::size_t>(startLead + 3 * tick));
}

TEST(ToneRendererTest, AFullQueueRefusesMoreTones) {
  ToneRenderer renderer(rate, startLead);
  for (std::size_t i = 0; i < ToneRenderer::capacity; ++i) EXPECT_TRUE(renderer.add(200, 1, 0));
  EXPECT_FALSE(renderer.add(200, 1, 0));
}

}  // namespace
}  // namespace quorble

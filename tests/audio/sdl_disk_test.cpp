// The SDL output end to end, through SDL's disk driver, which writes the rendered samples
// to a file at about real-time pace.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "console/audio/sdl_audio_output.h"
#include "console/tone_generator.h"
#include "sign_runs.h"

namespace quorble {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::size_t rate = SdlAudioOutput::sampleRate;
constexpr std::size_t first = 2636;    // 200 Hz, one tick
constexpr std::size_t second = 13182;  // 50 Hz, five ticks

class DiskDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = std::filesystem::temp_directory_path() /
            ("quorble-disk-audio-" + std::to_string(getpid()) + ".raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    std::filesystem::remove(path_);
  }

  // 200 Hz for a tick, then 50 Hz for five: the second either requested at once, or as the
  // console requests it, when the first ends on the monotonic clock.
  // late: how long after the end of the first the second request was done.
  void recordTwoTones(bool secondAtTheEndOfTheFirst, std::vector<std::int16_t>& samples,
                      Clock::duration& late) {
    {
      SdlAudioOutput output;
      const auto state = output.waitUntilSettled(10s);
      if (state == SdlAudioOutput::State::silentNoLibrary) {
        GTEST_SKIP() << "SDL2 is not available: " << output.describe();
      }
      EXPECT_EQ(state, SdlAudioOutput::State::ready) << output.describe();
      if (HasFailure()) return;

      const auto firstEnds = Clock::now() + std::chrono::nanoseconds(ToneGenerator::nanosOf(32));
      output.queueTone(200, 32);
      if (!output.waitUntilOpen(true, 10s)) {
        ADD_FAILURE() << "no device opened: " << output.describe();
        return;
      }
      EXPECT_EQ(output.describe(), "disk");
      if (secondAtTheEndOfTheFirst) {
        std::this_thread::sleep_until(firstEnds - 2ms);
        while (Clock::now() < firstEnds) {
        }
      }
      output.queueTone(50, 160);
      late = Clock::now() - firstEnds;
      // The device closes once both tones and some silence after them are written.
      EXPECT_FALSE(output.waitUntilOpen(false, 20s)) << "the device stayed open";
    }

    std::ifstream in(path_, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    samples.resize(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  }

  std::uintmax_t bytesWritten() const {
    std::error_code error;
    const auto size = std::filesystem::file_size(path_, error);
    return error ? 0 : size;
  }

  std::filesystem::path path_;
};

void checkTwoTones(const std::vector<std::int16_t>& samples) {
  const std::vector<SignRun> runs = signRuns(samples);
  ASSERT_GE(runs.size(), 3u);
  // The lead, less the time the device took to open: none when the first tone waited for the
  // library to load.
  const std::size_t start = runs.front().sign == 0 ? runs.front().length : 0;
  EXPECT_LT(start, rate / 4) << "leading silence";
  ASSERT_EQ(runs.back().sign, 0) << "the tones end before the file does";

  // The tones: one stretch of sound without a silent sample, as long as both together.
  std::size_t end = start;
  while (end < samples.size() && samples[end] != 0) ++end;
  EXPECT_NEAR(static_cast<double>(end - start), static_cast<double>(first + second), 2.0);
  for (std::size_t i = end; i < samples.size(); ++i) ASSERT_EQ(samples[i], 0) << "at " << i;
  for (std::size_t i = start; i < end; ++i) ASSERT_EQ(std::abs(samples[i]), 8192) << "at " << i;

  // Half-periods: 120 samples at 200 Hz, 480 at 50 Hz; the first and the last are cut.
  const std::size_t boundary = start + first;
  std::size_t halfPeriods200 = 0;
  std::size_t halfPeriods50 = 0;
  const SignRun* across = nullptr;
  // The first half-period of the tone is cut (so is the silence before it, if any).
  for (std::size_t i = start == 0 ? 1 : 2; i + 2 < runs.size(); ++i) {
    const SignRun& run = runs[i];
    if (run.start + run.length <= boundary) {
      EXPECT_NEAR(static_cast<double>(run.length), 120.0, 1.0) << "200 Hz half-period " << i;
      ++halfPeriods200;
    } else if (run.start >= boundary) {
      EXPECT_NEAR(static_cast<double>(run.length), 480.0, 1.0) << "50 Hz half-period " << i;
      ++halfPeriods50;
    } else {
      across = &run;
    }
  }
  EXPECT_GE(halfPeriods200, 20u);
  EXPECT_GE(halfPeriods50, 26u);

  // The half-period across the join is half a cycle: x samples at 200 Hz and the rest at
  // 50 Hz, x / 240 + (length - x) / 960 = 1/2. Where that puts the join is where the first
  // tone ended, and the phase ran on through it.
  ASSERT_NE(across, nullptr);
  const double x = (480.0 - static_cast<double>(across->length)) / 3.0;
  EXPECT_NEAR(static_cast<double>(across->start) + x, static_cast<double>(boundary), 2.0);
}

TEST_F(DiskDriver, TwoTonesComeOutWithTheirFrequenciesAndLengthsAndNoGap) {
  for (const bool secondAtTheEndOfTheFirst : {false, true}) {
    SCOPED_TRACE(secondAtTheEndOfTheFirst ? "second tone at the end of the first"
                                          : "both requested at once");
    std::vector<std::int16_t> samples;
    Clock::duration late{};
    // A request that came late rightly leaves a gap; only one on time shows whether the join
    // works. Either way can be late on a busy machine: this thread not scheduled in time at the
    // end of the first tone, or the device opening only after the first tone's time was over.
    for (int attempt = 0; attempt < 10; ++attempt) {
      recordTwoTones(secondAtTheEndOfTheFirst, samples, late);
      if (IsSkipped() || HasFailure()) return;
      if (late < 2ms) break;
    }
    ASSERT_LT(late, 2ms) << "the second tone was never requested in time";
    checkTwoTones(samples);
  }
}

}  // namespace
}  // namespace quorble

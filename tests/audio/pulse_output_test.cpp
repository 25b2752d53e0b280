// The game's own way to a sound server (PulseAudio, and PipeWire through pipewire-pulse), on a
// server of the test's own, heard on its monitor: exact tones, joins and gaps, a stream corked
// between tones and gone soon after, the break, long tones, a lost or late server, and the
// other drivers where no server answers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "console/audio/pulse_audio_output.h"
#include "console/audio/tone_renderer.h"
#include "on_a_sound_server.h"

namespace quorble {
namespace {

using harness::SoundServer;
using Clock = std::chrono::steady_clock;

class PulseOutputOnASoundServer : public OnASoundServer {
 protected:
  // The output's first tone found no libpulse: these tests have nothing to try.
  bool noLibrary(PulseAudioOutput& output) {
    if (output.waitUntilSettled(10s) != PulseAudioOutput::State::noLibrary) return false;
    [&] { GTEST_SKIP() << "libpulse is not installed"; }();
    return true;
  }

  // The game's one stream, once the server shows it, within `within`.
  std::vector<SoundServer::Stream> streamsWithin(std::chrono::milliseconds within) {
    std::vector<SoundServer::Stream> streams;
    const auto deadline = Clock::now() + within;
    while ((streams = server_->streams()).empty() && Clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
    }
    return streams;
  }

  bool corkedWithin(std::chrono::milliseconds within) {
    const auto deadline = Clock::now() + within;
    for (;;) {
      const auto streams = server_->streams();
      if (streams.size() == 1 && streams[0].corked) return true;
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(10ms);
    }
  }
};

TEST_P(PulseOutputOnASoundServer, TonesAreExactJoinedOrApartAsAskedAndTheStreamGoesAfterThem) {
  if (!startServer()) return;
  PulseAudioOutput output;
  EXPECT_TRUE(server_->streams().empty()) << "a stream before any tone";

  // The first tone loads the library.
  output.queueTone(200, 32);
  if (noLibrary(output)) return;
  std::this_thread::sleep_for(300ms);

  std::vector<HeardTone> tones =
      joinedTonesHeard(output, [] { std::this_thread::sleep_for(300ms); });
  ASSERT_EQ(tones.size(), 2u) << ::testing::PrintToString(tones);
  EXPECT_EQ(tones[0].hz, 200);
  EXPECT_NEAR(tones[0].samples, 2636, 2);
  EXPECT_EQ(tones[1].hz, 50);
  EXPECT_NEAR(tones[1].samples, 13182, 2);
  EXPECT_EQ(output.describe(), "PulseAudio protocol");

  // Apart: asked for 20 ms after the end of the last, heard 20 ms (960 samples) after it.
  const auto gapAfter = [](const std::vector<HeardTone>& heard) {
    return heard.size() == 2
               ? static_cast<double>(heard[1].start) - heard[0].start - heard[0].samples
               : -1.0;
  };
  for (int attempt = 0; attempt < 5; ++attempt) {
    const std::size_t from = heard_->size();
    const auto firstEnds = Clock::now() + std::chrono::nanoseconds(ToneGenerator::nanosOf(32));
    output.queueTone(200, 32);
    std::this_thread::sleep_until(firstEnds + 20ms);
    output.queueTone(100, 32);
    const auto late = Clock::now() - (firstEnds + 20ms);
    tones = tonesHeard(2, from);
    if (late < 2ms && std::abs(gapAfter(tones) - 960) <= 48) break;
    std::this_thread::sleep_for(300ms);
  }
  ASSERT_EQ(tones.size(), 2u) << ::testing::PrintToString(tones);
  EXPECT_NEAR(tones[0].samples, 2636, 2);
  EXPECT_NEAR(tones[1].samples, 2636, 2);
  EXPECT_EQ(tones[1].hz, 100);
  EXPECT_NEAR(gapAfter(tones), 960, 48) << "a gap of 20 ms asked for";

  // Played: the stream is corked at once, and gone a moment later.
  const auto streams = server_->streams();
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams[0].application, "quorble");
  EXPECT_TRUE(corkedWithin(500ms)) << "the stream runs on after its tones";
  EXPECT_TRUE(noStreamWithin(3s));
}

TEST_P(PulseOutputOnASoundServer, ALongToneIsHeardWholeAndTheBreakSilencesOneAtOnce) {
  if (!startServer()) return;
  PulseAudioOutput output;
  // Three seconds: written a second at a time. A server that falls behind on a busy machine
  // may drop a few samples now and then: a few tries.
  const std::int64_t length = ToneRenderer::samplesOf(54 * 32, 48000);
  std::vector<HeardTone> tones;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::size_t from = heard_->size();
    output.queueTone(50, 54 * 32);
    if (noLibrary(output)) return;
    tones = tonesHeard(1, from);
    if (tones.size() == 1 && std::abs(tones[0].samples - static_cast<double>(length)) <= 2) break;
  }
  ASSERT_EQ(tones.size(), 1u) << ::testing::PrintToString(tones);
  EXPECT_EQ(tones[0].hz, 50);
  EXPECT_NEAR(tones[0].samples, static_cast<double>(length), 2);

  // Two minutes, broken off after about half a second.
  const std::size_t before = heard_->size();
  output.queueTone(200, 65535);
  ASSERT_EQ(streamsWithin(5s).size(), 1u);
  std::this_thread::sleep_for(500ms);
  output.stopTone();
  EXPECT_TRUE(corkedWithin(500ms)) << "the stream runs on after the break";
  std::this_thread::sleep_for(300ms);
  tones = tonesHeard(1, before);
  ASSERT_EQ(tones.size(), 1u) << ::testing::PrintToString(tones);
  EXPECT_GT(tones[0].samples, 0.3 * 48000);
  EXPECT_LT(tones[0].samples, 0.8 * 48000) << "the tone went on after the break";
}

TEST_P(PulseOutputOnASoundServer, ALostServerIsFoundAgainAtTheNextTone) {
  if (!startServer()) return;
  PulseAudioOutput output;
  output.queueTone(200, 32);  // the first tone loads the library
  if (noLibrary(output)) return;
  ASSERT_NO_FATAL_FAILURE(expectALongToneHeard(output));

  server_->kill();
  heard_.reset();
  for (auto until = Clock::now() + 10s;
       output.describe() != "the sound server went away" && Clock::now() < until;) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(output.describe(), "the sound server went away");

  if (!startServer(true)) return;
  expectATickHeard(output);
}

TEST_P(PulseOutputOnASoundServer, AServerThatComesLaterIsUsedFromTheNextTone) {
  PulseAudioOutput output;
  output.queueTone(200, 32);  // no server yet: not heard
  if (noLibrary(output)) return;
  std::this_thread::sleep_for(200ms);

  if (!startServer()) return;
  expectATickHeard(output);
  EXPECT_EQ(output.describe(), "PulseAudio protocol");
}

INSTANTIATE_TEST_SUITE_P(Servers, PulseOutputOnASoundServer,
                         ::testing::Values(SoundServer::Kind::pulseAudio,
                                           SoundServer::Kind::pipeWire),
                         kindName);

// Where no server answers, the tones go to SDL's drivers.
TEST(PulseOutputWithoutAServer, TonesGoToTheOtherDrivers) {
  setenv("PULSE_SERVER", "/nonexistent/quorble-test-server", 1);
  PulseAudioOutput output;
  output.queueTone(200, 32);
  for (auto until = Clock::now() + 10s;
       !output.describe().starts_with("through SDL") && Clock::now() < until;) {
    std::this_thread::sleep_for(10ms);
  }
  const auto state = output.waitUntilSettled(1s);
  unsetenv("PULSE_SERVER");
  if (state == PulseAudioOutput::State::noLibrary) GTEST_SKIP() << "libpulse is not installed";
  EXPECT_TRUE(output.describe().starts_with("through SDL")) << output.describe();
}

// A driver named for SDL is the user's choice: the tones go there (SDL's disk driver, which
// writes what it plays to a file), and no server is looked for.
TEST(PulseOutputWithoutAServer, ADriverChosenForSdlIsUsed) {
  const std::filesystem::path recording = std::filesystem::temp_directory_path() /
                                          ("quorble-chosen-driver-" + std::to_string(getpid()));
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", recording.c_str(), 1);
  PulseAudioOutput::State state;
  {
    PulseAudioOutput output;
    output.queueTone(200, 32);
    std::this_thread::sleep_for(500ms);
    state = output.waitUntilSettled(1s);
  }
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");
  std::ifstream in(recording, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
  std::filesystem::remove(recording);
  EXPECT_EQ(state, PulseAudioOutput::State::sdlChosen);
  if (!QUORBLE_HAVE_SDL2) return;
  std::vector<std::int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  const std::vector<HeardTone> tones = heardTones(samples);
  ASSERT_EQ(tones.size(), 1u) << ::testing::PrintToString(tones);
  EXPECT_EQ(tones[0].hz, 200);
  EXPECT_NEAR(tones[0].samples, 2636, 2);
}

}  // namespace
}  // namespace quorble

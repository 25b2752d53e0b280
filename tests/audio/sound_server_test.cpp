// The sound output on a real sound server of the test's own (PulseAudio with a null sink, and
// PipeWire where it can be started), heard on the sink's monitor: exact tones, no stream once
// they are played, and sound again after the server was lost or came late.
#include "harness/sound_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console/audio/sdl_audio_output.h"
#include "console/tone_generator.h"
#include "heard_tones.h"

namespace quorble {
namespace {

using namespace std::chrono_literals;
using harness::MonitorRecording;
using harness::SoundServer;
using Clock = std::chrono::steady_clock;

std::string kindName(const ::testing::TestParamInfo<SoundServer::Kind>& info) {
  return info.param == SoundServer::Kind::pulseAudio ? "PulseAudio" : "PipeWire";
}

class OnASoundServer : public ::testing::TestWithParam<SoundServer::Kind> {
 protected:
  void SetUp() override {
    server_ = std::make_unique<SoundServer>(GetParam());
    server_->useInThisProcess();
  }

  // The server and a recording of its monitor; false (the test skipped) when the server
  // cannot run here.
  bool startServer(bool again = false) {
    if (again) {
      EXPECT_TRUE(server_->start())
          << server_->name() << " did not start again: " << server_->why();
    }
    if (!server_->start()) {
      [&] { GTEST_SKIP() << server_->name() << " cannot run here: " << server_->why(); }();
      return false;
    }
    heard_ = std::make_unique<MonitorRecording>(*server_);
    EXPECT_TRUE(heard_->waitUntilRecording(10s)) << "parec recorded nothing";
    return !HasFailure();
  }

  // The tones heard from sample `from` on, once they have ended (silence after them), waiting
  // up to 15 s for at least `count`.
  std::vector<HeardTone> tonesHeard(std::size_t count, std::size_t from = 0) {
    const auto deadline = Clock::now() + 15s;
    std::vector<HeardTone> tones;
    for (;;) {
      std::vector<std::int16_t> samples = heard_->samples();
      samples.erase(samples.begin(), samples.begin() + std::min(from, samples.size()));
      tones = heardTones(samples);
      const bool ended = samples.size() >= 4800 && samples.back() == 0;
      if ((tones.size() >= count && ended) || Clock::now() > deadline) break;
      std::this_thread::sleep_for(50ms);
    }
    return tones;
  }

  bool noStreamWithin(std::chrono::milliseconds within) {
    const auto deadline = Clock::now() + within;
    while (!server_->streams().empty()) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(50ms);
    }
    return true;
  }

  // A tick of 200 Hz asked for, heard whole; a few tries, as a server that falls behind on a
  // busy machine may drop a few samples of one.
  void expectATickHeard(SdlAudioOutput& output) {
    std::vector<HeardTone> tones;
    for (int attempt = 0; attempt < 5; ++attempt) {
      const std::size_t from = heard_->size();
      output.queueTone(200, 32);
      tones = tonesHeard(1, from);
      if (tones.size() == 1 && wholeTicks(tones[0]) == 1) break;
    }
    ASSERT_EQ(tones.size(), 1u) << ::testing::PrintToString(tones);
    EXPECT_EQ(tones[0].hz, 200);
    EXPECT_NEAR(tones[0].samples, 2636, 2);
  }

  std::unique_ptr<SoundServer> server_;
  std::unique_ptr<MonitorRecording> heard_;
};

// The second tone as the console asks for it: at the end of the first on the clock.
void twoTonesJoined(SdlAudioOutput& output, Clock::duration& late) {
  const auto firstEnds = Clock::now() + std::chrono::nanoseconds(ToneGenerator::nanosOf(32));
  output.queueTone(200, 32);
  std::this_thread::sleep_until(firstEnds - 2ms);
  while (Clock::now() < firstEnds) {
  }
  output.queueTone(50, 160);
  late = Clock::now() - firstEnds;
}

TEST_P(OnASoundServer, TonesAreHeardExactAndTheStreamEndsWithThem) {
  if (!startServer()) return;
  SdlAudioOutput output;
  if (output.waitUntilSettled(10s) == SdlAudioOutput::State::silentNoLibrary) {
    GTEST_SKIP() << output.describe();
  }
  EXPECT_TRUE(server_->streams().empty()) << "a stream before any tone";

  // A request that came late (this thread was not scheduled in time) rightly leaves a gap,
  // and a server that falls behind on a busy machine drops a few samples now and then; only
  // a request on time, heard whole, shows whether the join works.
  std::vector<HeardTone> tones;
  for (int attempt = 0; attempt < 5; ++attempt) {
    const std::size_t from = heard_->size();
    Clock::duration late{};
    twoTonesJoined(output, late);
    tones = tonesHeard(2, from);
    const bool whole = tones.size() == 2 && wholeTicks(tones[0]) == 1 && wholeTicks(tones[1]) == 5;
    if (late < 2ms && whole) break;
    ASSERT_TRUE(noStreamWithin(5s));
  }
  ASSERT_EQ(tones.size(), 2u) << ::testing::PrintToString(tones);
  EXPECT_EQ(tones[0].hz, 200);
  EXPECT_NEAR(tones[0].samples, 2636, 2);
  EXPECT_EQ(tones[1].hz, 50);
  EXPECT_NEAR(tones[1].samples, 13182, 2);
  const std::string driver = output.describe();
  EXPECT_EQ(driver, GetParam() == SoundServer::Kind::pulseAudio ? "pulseaudio" : "pipewire");

  // Played: the device closes and the server has no stream left.
  EXPECT_FALSE(output.waitUntilOpen(false, 5s));
  EXPECT_TRUE(noStreamWithin(5s));
}

TEST_P(OnASoundServer, TheStreamIsNamedAfterTheGame) {
  if (!startServer()) return;
  SdlAudioOutput output;
  if (output.waitUntilSettled(10s) == SdlAudioOutput::State::silentNoLibrary) {
    GTEST_SKIP() << output.describe();
  }
  output.queueTone(50, 320);  // ten ticks, about 0.55 s
  ASSERT_TRUE(output.waitUntilOpen(true, 10s)) << output.describe();
  std::vector<SoundServer::Stream> streams;
  const auto deadline = Clock::now() + 5s;
  while ((streams = server_->streams()).empty() && Clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_EQ(streams.size(), 1u) << output.describe();
  EXPECT_EQ(streams[0].application, "quorble");
  EXPECT_FALSE(streams[0].corked);
  output.stopTone();
  EXPECT_TRUE(noStreamWithin(5s));
}

TEST_P(OnASoundServer, ALostServerIsFoundAgainAtTheNextTone) {
  if (!startServer()) return;
  SdlAudioOutput output;
  if (output.waitUntilSettled(10s) == SdlAudioOutput::State::silentNoLibrary) {
    GTEST_SKIP() << output.describe();
  }
  output.queueTone(50, 65535);  // about two minutes
  const auto deadline = Clock::now() + 10s;
  while (heardTones(heard_->samples()).empty() && Clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_FALSE(heardTones(heard_->samples()).empty()) << "the long tone was never heard";

  server_->kill();
  heard_.reset();
  EXPECT_FALSE(output.waitUntilOpen(false, 10s)) << "the lost server was never noticed";

  if (!startServer(true)) return;
  expectATickHeard(output);
}

TEST_P(OnASoundServer, AServerThatComesLaterIsUsedFromTheNextTone) {
  SdlAudioOutput output;
  if (output.waitUntilSettled(10s) == SdlAudioOutput::State::silentNoLibrary) {
    GTEST_SKIP() << output.describe();
  }
  // No server yet: the tone finds none, and nothing stays open.
  output.queueTone(200, 32);
  std::this_thread::sleep_for(100ms);
  output.waitUntilOpen(false, 10s);

  if (!startServer()) return;
  expectATickHeard(output);
}

INSTANTIATE_TEST_SUITE_P(Servers, OnASoundServer,
                         ::testing::Values(SoundServer::Kind::pulseAudio,
                                           SoundServer::Kind::pipeWire),
                         kindName);

}  // namespace
}  // namespace quorble

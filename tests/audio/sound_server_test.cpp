// The sound output on a real sound server of the test's own (PulseAudio with a null sink, and
// PipeWire where it can be started), heard on the sink's monitor: exact tones, no stream once
// they are played, and sound again after the server was lost or came late.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "console/audio/sdl_audio_output.h"
#include "on_a_sound_server.h"

namespace quorble {
namespace {

using namespace std::chrono_literals;
using harness::MonitorRecording;
using harness::SoundServer;
using Clock = std::chrono::steady_clock;

TEST_P(OnASoundServer, TonesAreHeardExactAndTheStreamEndsWithThem) {
  if (!startServer()) return;
  SdlAudioOutput output;
  if (output.waitUntilSettled(10s) == SdlAudioOutput::State::silentNoLibrary) {
    GTEST_SKIP() << output.describe();
  }
  EXPECT_TRUE(server_->streams().empty()) << "a stream before any tone";

  const std::vector<HeardTone> tones =
      joinedTonesHeard(output, [&] { ASSERT_TRUE(noStreamWithin(5s)); });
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
  ASSERT_NO_FATAL_FAILURE(expectALongToneHeard(output));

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

#pragma once
// A sound server of the test's own (PulseAudio with a null sink, or PipeWire where it can be
// started) with a recording of its monitor, for the tests of the sound outputs on it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console/audio_sink.h"
#include "console/tone_generator.h"
#include "harness/sound_server.h"
#include "heard_tones.h"

namespace quorble {

using namespace std::chrono_literals;

// The second tone as the console asks for it: at the end of the first on the clock.
// late: how long after that end the request was made.
inline void twoTonesJoined(AudioSink& output, std::chrono::steady_clock::duration& late) {
  using Clock = std::chrono::steady_clock;
  const auto firstEnds = Clock::now() + std::chrono::nanoseconds(ToneGenerator::nanosOf(32));
  output.queueTone(200, 32);
  std::this_thread::sleep_until(firstEnds - 2ms);
  while (Clock::now() < firstEnds) {
  }
  output.queueTone(50, 160);
  late = Clock::now() - firstEnds;
}

inline std::string kindName(const ::testing::TestParamInfo<harness::SoundServer::Kind>& info) {
  return info.param == harness::SoundServer::Kind::pulseAudio ? "PulseAudio" : "PipeWire";
}

class OnASoundServer : public ::testing::TestWithParam<harness::SoundServer::Kind> {
 protected:
  using Clock = std::chrono::steady_clock;
  using MonitorRecording = harness::MonitorRecording;
  using SoundServer = harness::SoundServer;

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
  void expectATickHeard(AudioSink& output) {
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

  // A tick of 200 Hz and five of 50 Hz, the second asked for at the end of the first, until
  // heard joined: a request this thread made late rightly leaves a gap, and a server that falls
  // behind on a busy machine drops a few samples now and then, so only a request on time,
  // heard whole, shows whether the join works. `between` runs between tries.
  std::vector<HeardTone> joinedTonesHeard(AudioSink& output, const std::function<void()>& between) {
    std::vector<HeardTone> tones;
    for (int attempt = 0; attempt < 5; ++attempt) {
      const std::size_t from = heard_->size();
      Clock::duration late{};
      twoTonesJoined(output, late);
      tones = tonesHeard(2, from);
      const bool whole =
          tones.size() == 2 && wholeTicks(tones[0]) == 1 && wholeTicks(tones[1]) == 5;
      if (late < 2ms && whole) break;
      between();
    }
    return tones;
  }

  // A tone of about two minutes asked for, and heard starting (the test fails if not).
  void expectALongToneHeard(AudioSink& output) {
    output.queueTone(50, 65535);
    const auto deadline = Clock::now() + 10s;
    while (heardTones(heard_->samples()).empty() && Clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
    }
    ASSERT_FALSE(heardTones(heard_->samples()).empty()) << "the long tone was never heard";
  }

  std::unique_ptr<SoundServer> server_;
  std::unique_ptr<MonitorRecording> heard_;
};

}  // namespace quorble

#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "console/audio/tone_renderer.h"
#include "console/audio_sink.h"

namespace quorble {

struct SdlLibrary;

// Tones through SDL2 audio, with libSDL2 loaded only when sound starts. A thread of its own
// loads the library, opens the device (the dummy driver when no device opens), and closes
// it again when the output is destroyed; tones requested before the device is open are not
// heard. One at a time: SDL is started and quit with it.
class SdlAudioOutput : public AudioSink {
 public:
  static constexpr int sampleRate = 48000;
  static constexpr int bufferSamples = 480;  // 10 ms
  // Silence before a tone that starts from quiet: two buffers of render lag, so
  // that a tone requested at the end of the previous one joins it.
  static constexpr int leadSamples = bufferSamples * 2;

  // silentNoLibrary: SDL2 is not there (not built with it, or not installed); silentNoDevice:
  // not even the dummy driver opened.
  enum class State { opening, playing, silentNoLibrary, silentNoDevice };

  SdlAudioOutput();
  ~SdlAudioOutput() override;
  SdlAudioOutput(const SdlAudioOutput&) = delete;
  SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

  void queueTone(int hz, int length32) override;
  void stopTone() override;

  // Waits until the device is open or sound has been given up, at most timeout.
  State waitUntilSettled(std::chrono::milliseconds timeout);
  // The SDL audio driver in use while playing, else why there is no sound.
  std::string describe() const;

 private:
  void run();
  static void renderCallback(void* self, std::uint8_t* stream, int bytes);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  State state_ = State::opening;
  bool quitting_ = false;
  bool ownTable_ = false;     // the thread has its file table (or none of its own is to come)
  std::uint32_t device_ = 0;  // an open SDL audio device while playing
  const SdlLibrary* sdl_ = nullptr;
  std::string description_;
  ToneRenderer renderer_{sampleRate, leadSamples};  // under the device lock
  std::thread thread_;
};

}  // namespace quorble

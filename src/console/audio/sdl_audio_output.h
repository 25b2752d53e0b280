#pragma once

#include <atomic>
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

// Tones through SDL2 audio, with libSDL2 loaded at run time. A thread of its own loads the
// library for the first tone, opens a device when a tone comes and closes it again a moment after
// the tones have been played: a sound server keeps the stream of an open device running (and
// waking both sides hundreds of times a second) whether anything plays or not. SDL's audio is
// started for the first device (SDL's own PipeWire driver first, then SDL's order) and kept
// while its driver opens devices; it is stopped when the sound server goes away or after a
// while without tones, so the next tone finds the sound server as it is then: one that was
// lost, or was not there at the start, is used from the next tone on. With none, tones are not
// heard and nothing runs. The game's thread never waits for SDL. One at a time: SDL's audio is
// started and quit with it.
class SdlAudioOutput : public AudioSink {
 public:
  static constexpr int sampleRate = 48000;
  // 10 ms. A tone is placed a buffer after its request; with 5 ms buffers a tone came 11 ms
  // sooner, but PulseAudio ran dry inside tones whenever the machine was busy.
  static constexpr int bufferSamples = 480;
  // A new stream renders its first buffers at once, and PulseAudio may drop the start of what
  // comes after them: a tone that opens a stream starts this far in.
  static constexpr int startLeadSamples = bufferSamples * 3;
  // How long the device stays open after the last tone has been played, for the next one.
  static constexpr std::chrono::milliseconds defaultQuietSpell{40};
  // SDL's audio is stopped after this long without a device (the menu, a pause): its threads
  // and its connection to the sound server go, and the program ends sooner.
  static constexpr std::chrono::milliseconds idleLimit{2000};
  // A device whose callback has not come for this long has lost its sound server (SDL's
  // PipeWire driver does not report it stopped).
  static constexpr std::chrono::milliseconds stallLimit{1000};

  // loading: the thread is starting; ready: a device opens for the next tone (the library is
  // loaded for the first); silentNoLibrary: SDL2 is not there (not built with it, or not
  // installed: known at the first tone).
  enum class State { loading, ready, silentNoLibrary };

  explicit SdlAudioOutput(std::chrono::milliseconds quietSpell = defaultQuietSpell);
  ~SdlAudioOutput() override;
  SdlAudioOutput(const SdlAudioOutput&) = delete;
  SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

  void queueTone(int hz, int length32) override;
  void stopTone() override;

  // Waits until the thread is ready for tones or sound has been given up, at most timeout.
  State waitUntilSettled(std::chrono::milliseconds timeout);
  // Waits until a device is open (true) or not (false), at most timeout; gives whether one is.
  bool waitUntilOpen(bool open, std::chrono::milliseconds timeout);
  // The SDL audio driver of the device last opened, else why there was none.
  std::string describe() const;
  // Devices opened so far.
  int opens() const;

 private:
  void run();
  // On the sound thread: SDL's audio started and a device opened, or false with the reason.
  // On the sound thread: the library loaded and set up, or null.
  const SdlLibrary* startSdl();
  bool openDevice(std::string& driver);
  // lost: the driver's server went away, SDL's audio is stopped with the device.
  void closeDevice(bool lost);
  void stopSdlAudio();
  static void renderCallback(void* self, std::uint8_t* stream, int bytes);

  const std::int64_t quietSamples_;  // the quiet spell in samples
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  State state_ = State::loading;
  bool quitting_ = false;
  bool ownTable_ = false;  // the thread has its file table (or none of its own is to come)
  bool open_ = false;      // a device is open
  bool wanted_ = false;    // a tone waits for a device
  int opens_ = 0;
  std::string description_;
  const SdlLibrary* sdl_ = nullptr;  // the sound thread's alone
  std::uint32_t device_ = 0;         // the sound thread's alone
  bool started_ = false;             // SDL's audio started (the sound thread's alone)

  // The renderer, shared with SDL's audio thread. closing_: the device is being closed, its
  // last callbacks render silence and leave the queue for the next device.
  std::mutex renderMutex_;
  ToneRenderer renderer_{sampleRate, startLeadSamples};
  bool closing_ = false;
  std::atomic<bool> quietNoted_{false};  // the callback has told the thread the tones are played
  std::atomic<std::int64_t> lastCallback_{0};  // monotonic time of the last callback
  std::thread thread_;
};

}  // namespace quorble

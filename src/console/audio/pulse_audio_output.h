#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console/audio_sink.h"

namespace quorble {

struct PulseLibrary;

// Tones straight to a sound server that speaks PulseAudio's protocol (PulseAudio itself, and
// PipeWire through pipewire-pulse), with libpulse loaded at the first tone. One stream, corked
// between tones: corked, it costs neither side anything, and a tone starts by being written
// whole (a long one a second at a time) and the stream uncorked, so the server mixes it in at
// once. The stream and the connection go a while after the last tone; a server that went
// away, or was not there, is looked for again at the next tone. Where no server
// answers (or libpulse is not installed, or SDL_AUDIODRIVER names a driver), tones go to the
// SDL output instead, which tries the other drivers. A thread of its own does all of it: the game's
// thread only hands tones over.
class PulseAudioOutput : public AudioSink {
 public:
  static constexpr int sampleRate = 48000;
  // Silence before a tone that starts from quiet: the server starts a stream a little behind
  // where it reads, and skips what it is behind by (up to 4 ms seen on a quiet machine, more
  // on a busy one).
  static constexpr int leadSamples = 480;
  // The stream is corked this long after its last tone has ended; a tone within it follows the
  // last one at its exact distance.
  static constexpr std::chrono::milliseconds quietSpell{40};
  // The stream goes after this long without a tone (a corked one still shows on the server),
  // the connection with it. Making a stream costs PipeWire more than a second corked: in a
  // rally, whose tones come up to a second or more apart, a stream let go after 0.7 s cost
  // game and server 1.6% of a core against 0.6% kept for 2 s.
  static constexpr std::chrono::milliseconds streamLinger{2000};

  // loading: the thread is starting; ready: tones are taken; known at the first tone, every
  // tone then going to the SDL output: noLibrary, libpulse is not installed; sdlChosen,
  // SDL_AUDIODRIVER names a driver.
  enum class State { loading, ready, noLibrary, sdlChosen };

  PulseAudioOutput();
  ~PulseAudioOutput() override;
  PulseAudioOutput(const PulseAudioOutput&) = delete;
  PulseAudioOutput& operator=(const PulseAudioOutput&) = delete;

  void queueTone(int hz, int length32) override;
  void stopTone() override;
  // The stream corked, and the server's word that it is, before the program stops.
  void hushBeforeStop() override;
  // How long a stop waits for that word at most: a server that does not answer holds no stop.
  static constexpr std::chrono::milliseconds hushWait{250};

  // Waits until the thread takes tones, at most timeout.
  State waitUntilSettled(std::chrono::milliseconds timeout);
  // Where the last tone went, or why it went nowhere.
  std::string describe() const;

 private:
  struct Request {
    int hz;
    int length32;
    std::int64_t at;  // monotonic nanoseconds
  };
  struct Connection;

  void run();
  // On the sound thread, after every wake-up: the connection looked after, the tones handed
  // over since written, the stream corked or let go when it is time.
  void serve(Connection& pulse);
  // On the sound thread: a hush asked for since the last look, done.
  void hushIfAsked(Connection& pulse);
  void place(Connection& pulse, const Request& tone);
  void writeAhead(Connection& pulse);
  // When the sound thread next has something to do on its own, or -1.
  std::int64_t nextDue(const Connection& pulse) const;
  void toFallback(const std::vector<Request>& tones);
  void note(const std::string& what);
  void wake() const;

  // What the game's thread and the sound thread share. Its own block: until its first tone the
  // sound thread uses nothing else, so a program that never sounded one leaves it to end on
  // its own rather than waiting for it at its end.
  struct Shared {
    mutable std::mutex mutex;
    std::condition_variable changed;
    State state = State::loading;
    bool quitting = false;
    bool stopWanted = false;
    bool sounding = false;  // the thread has taken its first tone
    std::vector<Request> requests;
    std::string description;
    // Written to wake the sound thread: made before it, so its number means the same file in
    // the thread's own file table.
    int wakeFd = -1;
    // A hush before a stop: asked from a signal handler, which can take no lock, so counted;
    // done when the stream is corked on the server, or there is none. serving: the thread
    // looks after a connection (a hush only then has anything to wait for).
    std::atomic<bool> serving{false};
    std::atomic<unsigned> hushAsked{0};
    std::atomic<unsigned> hushDone{0};
  };
  static_assert(std::atomic<unsigned>::is_always_lock_free, "a signal handler uses it");
  // On the sound thread: its own file table, then the first tone; false when the program ends
  // first.
  static bool awaitFirstTone(Shared& shared);

  std::shared_ptr<Shared> shared_;
  std::unique_ptr<AudioSink> fallback_;  // the sound thread's alone
  std::thread thread_;
};

}  // namespace quorble

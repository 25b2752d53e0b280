#pragma once

namespace quorble {

// Where tones become sound. The tone generator keeps the timing; a sink only renders.
class AudioSink {
 public:
  virtual ~AudioSink() = default;
  // A square wave of hz for length thirty-seconds of a clock tick, following any tone the
  // sink is still rendering without a gap.
  virtual void queueTone(int hz, int length32) = 0;
  // Silence now, dropping what is queued. May be called from any thread.
  virtual void stopTone() = 0;
  // The program is about to stop (Ctrl+Z, or a stop signal it is told of): nothing may go on
  // sounding meanwhile, a stream left running on a sound server wakes it for nothing. Silences
  // what plays and waits, a moment at most, until the sound device has taken that in. Called
  // from the signal handler: async-signal-safe.
  virtual void hushBeforeStop() {}
};

// No sound at all; the timing stays the same.
class SilentAudio : public AudioSink {
 public:
  void queueTone(int, int) override {}
  void stopTone() override {}
};

}  // namespace quorble

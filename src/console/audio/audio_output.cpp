/*
 * Chooses the sink at compile time: PulseAudio first, which itself falls back to SDL where built
 * in, then SDL, then silence.
 */
#include "console/audio/audio_output.h"

#include "console/audio/sdl_audio_output.h"
#if QUORBLE_HAVE_PULSE
#include "console/audio/pulse_audio_output.h"
#endif

namespace quorble {

std::unique_ptr<AudioSink> openAudioOutput() {
#if QUORBLE_HAVE_PULSE
  return std::make_unique<PulseAudioOutput>();
#elif QUORBLE_HAVE_SDL2
  return std::make_unique<SdlAudioOutput>();
#else
  return std::make_unique<SilentAudio>();
#endif
}

}  // namespace quorble

#include "console/audio/audio_output.h"

#include "console/audio/sdl_audio_output.h"

namespace quorble {

std::unique_ptr<AudioSink> openAudioOutput() {
#if QUORBLE_HAVE_SDL2
  return std::make_unique<SdlAudioOutput>();
#else
  return std::make_unique<SilentAudio>();
#endif
}

}  // namespace quorble

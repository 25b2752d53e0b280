#pragma once

#include <memory>

#include "console/audio_sink.h"

namespace quorble {

// The sound of the game on this machine. Returns at once: the sound device is opened on a
// thread of its own, and until it is open (or when there is none) tones are silent. Nothing
// is ever written to the terminal.
std::unique_ptr<AudioSink> openAudioOutput();

}  // namespace quorble

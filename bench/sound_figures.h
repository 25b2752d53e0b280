#pragma once
// What sound costs with a sound server running, and how soon a tone is heard: the real game on
// a pty beside a PulseAudio (or PipeWire) server of the bench's own with a null sink, each
// figure side by side with the muted game (-m) in the same run.
#include <string>
#include <vector>

#include "harness/sound_server.h"

namespace quorble::bench {

struct SoundRow {
  std::string figure, goal, measured, met;
};

// The rows for one server; notes get the raw figures behind them. Nothing when the server
// cannot start here (a note says why).
void soundFigures(const std::string& binary, harness::SoundServer::Kind kind,
                  std::vector<SoundRow>& rows, std::vector<std::string>& notes);

}  // namespace quorble::bench

#pragma once
// What sound costs with a sound server running, and how soon a tone is heard: the real game on
// a pty beside a PulseAudio (or PipeWire) server of the bench's own with a null sink, each
// figure side by side with the muted game (-m) in the same run.
#include <string>

#include "bench_table.h"
#include "harness/sound_server.h"

namespace quorble::bench {

// The rows for one server, in the cost section, with the raw figures behind them as notes.
// A note instead when the server cannot start here.
void soundFigures(const std::string& binary, harness::SoundServer::Kind kind, Table& table);

}  // namespace quorble::bench

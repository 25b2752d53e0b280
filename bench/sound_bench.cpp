// The sound figures alone (`make bench` has them in its table too), for the game given or the
// one built here, against PulseAudio and, where it runs, PipeWire (or the one server named):
//   sound_bench [BINARY [pulseaudio|pipewire]]
#include <cstdio>
#include <fstream>
#include <string>

#include "sound_figures.h"

int main(int argc, char** argv) {
  using quorble::harness::SoundServer;
  const std::string binary = argc > 1 ? argv[1] : QUORBLE_BINARY;
  const std::string only = argc > 2 ? argv[2] : "";
  std::string load;
  std::getline(std::ifstream("/proc/loadavg"), load);
  quorble::bench::Table table;
  table.note("Load average before: " + load);
  for (const auto kind : {SoundServer::Kind::pulseAudio, SoundServer::Kind::pipeWire}) {
    const bool pulse = kind == SoundServer::Kind::pulseAudio;
    if (only.empty() || only == (pulse ? "pulseaudio" : "pipewire")) {
      quorble::bench::soundFigures(binary, kind, table);
    }
  }
  std::getline(std::ifstream("/proc/loadavg"), load);
  table.note("Load average after: " + load);
  table.print(stdout, true);
  for (const std::string& note : table.notes()) std::printf("- %s\n", note.c_str());
}

// The sound figures alone (`make bench` prints them with the rest): the game given, or the one
// built here, against PulseAudio and, where it runs, PipeWire (or the one server named).
//   sound_bench [BINARY [pulseaudio|pipewire]]
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/sound_figures.h"

int main(int argc, char** argv) {
  const std::string binary = argc > 1 ? argv[1] : QUORBLE_BINARY;
  std::string load;
  std::getline(std::ifstream("/proc/loadavg"), load);
  std::printf("load average before: %s\n", load.c_str());
  std::vector<quorble::bench::SoundRow> rows;
  std::vector<std::string> notes;
  const std::string only = argc > 2 ? argv[2] : "";
  using Kind = quorble::harness::SoundServer::Kind;
  for (const auto kind : {Kind::pulseAudio, Kind::pipeWire}) {
    const bool pulse = kind == Kind::pulseAudio;
    if (only.empty() || only == (pulse ? "pulseaudio" : "pipewire")) {
      quorble::bench::soundFigures(binary, kind, rows, notes);
    }
  }
  std::printf("| figure | goal | measured | met |\n|---|---|---|---|\n");
  for (const auto& row : rows) {
    std::printf("| %s | %s | %s | %s |\n", row.figure.c_str(), row.goal.c_str(),
                row.measured.c_str(), row.met.c_str());
  }
  for (const auto& note : notes) std::printf("- %s\n", note.c_str());
  std::getline(std::ifstream("/proc/loadavg"), load);
  std::printf("load average after: %s\n", load.c_str());
}

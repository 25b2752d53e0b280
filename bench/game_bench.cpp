// The game's figures side by side: pace, latency, output and cost, each against its goal.
//
// Everything but the first rows is measured on the real binary under a pseudo-terminal, from
// outside: the bytes it writes, timestamped as they are read from the pty master, the screen
// they make (libvterm), the moment the child exits, and /proc. The speed figures of the first
// rows come from the game's own pacing code (the calibration spin, calibrateSpeed, busyDelay)
// run in this process, because the game itself prints nothing but its screen.
//
// Usage: game_bench [--quorble PATH] [--ncurses-replay PATH] [--table PATH] [GROUP...]
// where the groups are those listed below: "pace" (with the latencies and the output), "busy"
// (the pace with the other core busy, and pinned to one core beside a busy process), "cost",
// "computer" (tennis against the computer), "pointer" (what the pointer costs a rally) and
// "sound"; all by default. The table is also written to --table (/tmp/quorble-bench-table.md).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "bench_groups.h"
#include "game_runs.h"
#include "load_generators.h"

using namespace quorble::bench;

namespace {

// The groups of rows, in the order they run.
constexpr RowGroup kGroups[] = {
    {"pace", paceGroup},         {"busy", busyGroup},       {"cost", costGroup},
    {"computer", computerGroup}, {"pointer", pointerGroup}, {"sound", soundGroup},
};

void usage() {
  std::fprintf(stderr,
               "usage: game_bench [--quorble PATH] [--ncurses-replay PATH] [--table PATH] [");
  for (const RowGroup& group : kGroups) {
    std::fprintf(stderr, "%s%s", group.name, &group == std::end(kGroups) - 1 ? "" : "|");
  }
  std::fprintf(stderr, "]...\n");
}

bool isGroup(const std::string& name) {
  return std::any_of(std::begin(kGroups), std::end(kGroups),
                     [&](const RowGroup& group) { return name == group.name; });
}

}  // namespace

int main(int argc, char** argv) {
  BenchRun run{QUORBLE_BINARY, NCURSES_REPLAY_BINARY, {}, {}};
  std::string tableFile = "/tmp/quorble-bench-table.md";
  std::vector<std::string> wanted;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quorble" && i + 1 < argc) {
      run.binary = argv[++i];
    } else if (arg == "--ncurses-replay" && i + 1 < argc) {
      run.replay = argv[++i];
    } else if (arg == "--table" && i + 1 < argc) {
      tableFile = argv[++i];
    } else if (isGroup(arg)) {
      wanted.push_back(arg);
    } else {
      usage();
      return 2;
    }
  }
  const Clock::time_point benchStart = Clock::now();
  const std::string loadBefore = loadAverage();

  try {
    pacingGroup(run);
    for (const RowGroup& group : kGroups) {
      if (wanted.empty() || std::find(wanted.begin(), wanted.end(), group.name) != wanted.end()) {
        group.measure(run);
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench: failed: %s\n", e.what());
    run.table.print(stdout, false);
    return 1;
  }

  const double took = ms(Clock::now() - benchStart) / 1e3;
  std::printf("\n");
  run.table.print(stdout, false);
  std::printf(
      "\nRows marked \"in process\" run the game's pacing code (the calibration spin,\n"
      "calibrateSpeed, busyDelay) in the bench itself; every other row is the real binary on an\n"
      "80x25 pty, measured from outside. Frame periods: time between reads of the pty master\n"
      "that carry a ball draw; each game's figure is its median over %lld ms of rally at a\n"
      "level, held against the design at the speedCount measured in process under the same\n"
      "load (a frame hardly depends on it: squash (2.25 S - 45) / (40 S) s at level 2).\n"
      "Output: bytes between ball draws, against the fewest bytes that show the same cell\n"
      "changes and against ncurses drawing them. Benchmarks took %.0f s.\n"
      "Load average before: %s; after: %s (%ld cores).\n",
      static_cast<long long>(kRally.count()), took, loadBefore.c_str(), loadAverage().c_str(),
      ::sysconf(_SC_NPROCESSORS_ONLN));

  std::printf("\n");
  for (const std::string& note : run.table.notes()) std::printf("%s\n", note.c_str());

  std::FILE* md = std::fopen(tableFile.c_str(), "w");
  if (md) {
    run.table.print(md, true);
    // What the machine was doing besides, which the pace figures depend on.
    std::fprintf(md, "\nLoad average before: %s; after: %s.\n", loadBefore.c_str(),
                 loadAverage().c_str());
    for (const std::string& note : run.table.notes()) std::fprintf(md, "\n%s\n", note.c_str());
    std::fclose(md);
  }
  return 0;
}

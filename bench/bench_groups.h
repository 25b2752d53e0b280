#pragma once

// The groups of rows game_bench measures. A group measures what it needs and adds its rows to
// the table (to whichever sections they belong); game_bench.cpp lists the groups in the order
// they run, each under the name that picks it on the command line. A new group goes in a file
// of its own, declared here and listed there.

#include <string>

#include "bench_table.h"
#include "pacing_figures.h"

namespace quorble::bench {

// What the groups share.
struct BenchRun {
  std::string binary;  // the game
  std::string replay;  // ncurses_replay, for the output rows
  Table table;
  PacingFigures pacing;  // measured by pacingGroup, which runs first
};

struct RowGroup {
  const char* name;  // as given on the command line
  void (*measure)(BenchRun&);
};

// The game's pacing code in this process: run first, always (the other groups need its
// speedCount).
void pacingGroup(BenchRun& run);
// Pace, output and latencies on the machine as it is.
void paceGroup(BenchRun& run);
// Pace with the other core busy, and pinned to one core beside a busy process.
void busyGroup(BenchRun& run);
// CPU at the menu and in a rally, peak memory.
void costGroup(BenchRun& run);
// Tennis against the computer: what a frame's decision costs it (in process), and the game's
// CPU in a rally against it beside a rally of two players (computer_group).
void computerGroup(BenchRun& run);
// The pointer: a frame's look at it in process, and the game's CPU and output in rallies with
// the pointer lying still beside the mouse off, and with it moving (pointer_group).
void pointerGroup(BenchRun& run);
// Sound on a sound server of the bench's own (PulseAudio, and PipeWire where it runs), beside
// the muted game: cost at the menu and in a rally, tone onset, F8 at the menu (sound_figures).
void soundGroup(BenchRun& run);

}  // namespace quorble::bench

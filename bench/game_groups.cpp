/*
 * Plays the benchmark scenarios and hands their raw figures to the functions that turn them into
 * table rows. The groups share one BenchRun: pacingGroup stores the in-process speed figures that
 * paceGroup later reads, so it has to run first. The busy group measures a speedCount of its own
 * under each load instead, because the design period depends on the speed found in the same
 * conditions. Progress goes to stderr, which keeps it out of the table on stdout.
 */
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_groups.h"
#include "figure_rows.h"
#include "game_runs.h"
#include "load_generators.h"
#include "output_figures.h"

namespace quorble::bench {

namespace {

// Each game's levels are played in several runs of the binary, in a rotated order: every level
// follows its own calibration, and every one of these games is held to the design.
constexpr int kPaceRounds = 3;
// Two rounds play the levels in the orders 1 2 3 and 2 3 1, so level 3 is never the first of a run
// here.
constexpr int kBusyPaceRounds = 2;
// Runs that quit at the first menu, besides those that quit after their games.
constexpr int kFreshQuitRuns = 4;
constexpr int kEchoRuns = 10;
// Esc pressed in that many rallies, each at another moment of its frame.
constexpr int kEscTimes = 6;
constexpr double kPaceTolerance = 0.02;

void progress(const char* what) {
  std::fprintf(stderr, "bench: %s\n", what);
}

}  // namespace

void pacingGroup(BenchRun& run) {
  progress("pacing code in process (about 6 s)");
  run.pacing = measurePacing(3);
  pacingRows(run.table, run.pacing);
}

void paceGroup(BenchRun& run) {
  Latencies latencies;
  // outputRow, paceRows and passLengthRow below rely on paces[i] belonging to games[i], so one set
  // is pushed for each game, in table order.
  std::vector<PaceSet> paces;  // by the games' table
  for (const GameEntry& game : games) {
    const std::string what =
        std::string(game.name) + " pace: 3 levels in 3 runs, latencies on the way (about 35 s)";
    progress(what.c_str());
    // These runs also add their start-up, key, F8 and quit times to latencies, so the latency rows
    // have to wait until the playing is over.
    paces.push_back(paceRuns(run.binary, game.menuKey, kPaceRounds, &latencies));
  }
  progress("Esc in squash rallies with the keyboard protocol on (about 25 s)");
  const std::vector<double> escTimes = escToTitle(run.binary, kEscTimes);
  progress("start-up and F8 at a fresh menu, 4 runs (about 8 s)");
  freshQuits(run.binary, kFreshQuitRuns, latencies);
  const std::vector<double> echo = echoStarts(kEchoRuns);

  progress("output against the least bytes and ncurses");
  for (std::size_t i = 0; i < games.size(); ++i) {
    outputRow(run.table, std::string(games[i].name).c_str(), outputOf(paces[i].runs, run.replay));
  }
  const double speedCount = run.pacing.speedCount;
  for (std::size_t i = 0; i < games.size(); ++i) {
    paceRows(run.table, games[i], speedCount, paces[i], "no extra load", kPaceTolerance);
  }
  passLengthRow(run.table, paces);

  f8AtMenuRow(run.table, latencies);
  f8InRallyRow(run.table, latencies);
  escInRallyRow(run.table, escTimes, speedCount);
  keyToLevelScreenRow(run.table, latencies);
  startUpRow(run.table, latencies, echo);
}

void busyGroup(BenchRun& run) {
  const int cpus = static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN));
  {
    // On a single-core machine there is no core 1, so the load goes to core 0. The enclosing block
    // ends this load before the pinned measurement starts its own.
    BusyCore busy(cpus > 1 ? 1 : 0);
    progress("squash and tennis pace with the other core busy, 2 runs each (about 50 s)");
    // Measured after the load has started, so the design figure and the games meet the same
    // conditions.
    const int speedCount = measurePacing(3).speedCount;
    for (const GameEntry& game : games) {
      const PaceSet set =
          paceRuns(run.binary, game.menuKey, kBusyPaceRounds, nullptr, {busy.pid()});
      paceRows(run.table, game, speedCount, set, "other core busy", kPaceTolerance);
    }
  }
  constexpr const char* pinned = "pinned to one core beside a busy process";
  // Without taskset the game cannot be pinned; the table then gets a row saying so and the rest of
  // the bench goes on.
  if (::access(kTaskset, X_OK) != 0) {
    run.table.add(Section::pace, {format("frame period (%s)", pinned), "measured",
                                  format("%s not found (util-linux)", kTaskset), "no"});
    return;
  }
  BusyCore busy(0);
  progress("squash and tennis pace pinned to one core beside a busy process (about 50 s)");
  // The calibration is pinned to core 0 as well, the core that the busy process and the games
  // (last argument 0) share.
  const int speedCount = pinnedTo(0, [] { return measurePacing(3); }).speedCount;
  for (const GameEntry& game : games) {
    const PaceSet set =
        paceRuns(run.binary, game.menuKey, kBusyPaceRounds, nullptr, {busy.pid()}, 0);
    paceRows(run.table, game, speedCount, set, pinned, kPaceTolerance);
  }
}

void costGroup(BenchRun& run) {
  progress("idle cost at the menu (5 s) and memory over a squash rally (5 s)");
  costRows(run.table, costOfAGame(run.binary, milliseconds(5000), milliseconds(5000)));
}

}  // namespace quorble::bench

/*
 * Adds two cost rows for the computer's tennis: its decision timed in this process at each level,
 * and the CPU of the real game in three rallies run one after another on a pty. The rallies differ
 * only in their arguments, so their figures can be set side by side.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "bench_groups.h"
#include "computer_figures.h"
#include "game_runs.h"
#include "games/game_entries.h"

namespace quorble::bench {

namespace {

constexpr milliseconds kComputerRally{5000};

// The game's CPU in a tennis level-2 rally with these arguments, nobody at the keys.
LevelRun tennisRally(const std::string& binary, const std::vector<std::string>& args) {
  // Each rally has a terminal and a game of its own, started to the menu before the level is
  // played and ended by F8 afterwards.
  PtyScreen run;
  startToMenu(run, binary, nullptr, -1, args);
  LevelRun rally = playLevel(run, tennisGame.menuKey, 2, kComputerRally, nullptr);
  quitWithF8(run, nullptr);
  return rally;
}

}  // namespace

void computerGroup(BenchRun& run) {
  std::fprintf(stderr,
               "bench: the computer's decisions in process, and three tennis rallies "
               "(about 30 s)\n");
  std::vector<double> nanos;
  std::string each;
  for (const LevelChoice& choice : levelChoices) {
    const DecisionCost cost = decisionCost(choice.level, 10);
    nanos.push_back(cost.nanos);
    each += format("%s%s %.1f", each.empty() ? "" : " / ", std::string(choice.name).c_str(),
                   cost.nanos);
  }
  // The slowest level decides the verdict: 1000 ns is the goal's 1 us.
  double worst = 0;
  for (double n : nanos) worst = n > worst ? n : worst;
  run.table.add(
      Section::cost,
      {"the computer's decision of a tennis frame (in process)", "a few arithmetic steps: <= 1 us",
       format("%s ns (each over the calls of 10 games against itself, replayed)", each.c_str()),
       yesNo(worst <= 1000)});

  // Two players without a key are the figure to compare with; the verdict rests on the two rallies
  // the computer plays in.
  const LevelRun twoPlayers = tennisRally(run.binary, {});
  const LevelRun against = tennisRally(run.binary, {"--computer"});
  const LevelRun both = tennisRally(run.binary, {"--computer=both"});
  run.table.add(
      Section::cost,
      {"CPU during a tennis level-2 rally (5 s): against the computer; two players "
       "(no key); the computer on both sides",
       "<= 3% of a core, as a squash rally",
       format("%s; %s; %s", cpuOf(against).c_str(), cpuOf(twoPlayers).c_str(), cpuOf(both).c_str()),
       yesNo(against.cpuTicksPercent <= 3.0 && both.cpuTicksPercent <= 3.0)});
}

}  // namespace quorble::bench

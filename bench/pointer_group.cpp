// The pointer group: what the pointer costs a rally. In this process, a frame's look at a pointer
// lying still; on the real game, squash and tennis level-2 rallies of 5 s with nobody at the
// keys, the mouse off (--no-mouse) beside the pointer moved once over the paddles' row and then
// lying still, and a squash rally with the pointer moving all the while.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_groups.h"
#include "console/headless/headless_platform.h"
#include "frame_bytes.h"
#include "game_runs.h"
#include "games/game_entries.h"
#include "games/pointer_players.h"
#include "harness/terminal_pointer.h"

namespace quorble::bench {

namespace {

constexpr milliseconds kPointerRally{5000};
// The paddles stand on rows 11 and 12 after a serve: a pointer over row 11 moves none of them.
constexpr int kStillRow = 11;
constexpr int kPointerColumn = 60;
constexpr milliseconds kMoveEvery{20};

enum class PointerUse { off, still, moving };

struct RallyFigures {
  LevelRun rally;
  std::size_t frames = 0;
  double bytesPerFrame = 0;
};

void waitForReports(PtyScreen& run) {
  expect(
      run.waitFor([&] { return run.pointerTracking() == harness::kAnyMoves; }, milliseconds(3000)),
      "no pointer reports asked for in the rally");
}

RallyFigures rallyWithThePointer(const std::string& binary, const GameEntry& game, PointerUse use) {
  PtyScreen run;
  const std::vector<std::string> args =
      use == PointerUse::off ? std::vector<std::string>{"--no-mouse"} : std::vector<std::string>{};
  startToMenu(run, binary, nullptr, -1, args);
  const RallyPlay play = [use](PtyScreen& r, Clock::time_point until) {
    if (use == PointerUse::still) {
      waitForReports(r);
      r.sendPointer(harness::PointerAction::move, kStillRow, kPointerColumn);
    } else if (use == PointerUse::moving) {
      waitForReports(r);
      for (int i = 0; Clock::now() < until; ++i) {
        r.sendPointer(harness::PointerAction::move, 3 + i % 18, kPointerColumn);
        r.pumpFor(kMoveEvery);
      }
    }
    const auto left = until - Clock::now();
    if (left > Clock::duration::zero()) {
      r.pumpFor(std::chrono::duration_cast<milliseconds>(left));
    }
  };
  RallyFigures figures;
  figures.rally = playLevel(run, game.menuKey, 2, kPointerRally, nullptr, true, play);
  quitWithF8(run, nullptr);
  const std::vector<std::size_t> draws =
      ballDrawEnds(run.output(), figures.rally.from, figures.rally.to);
  expect(draws.size() > 10, "too few frames in the rally");
  figures.frames = draws.size() - 1;
  figures.bytesPerFrame = static_cast<double>(draws.back() - draws.front()) / figures.frames;
  return figures;
}

// A frame's look at the pointer as the rally makes it: once moved over the paddle's row, then
// lying still, with the paddle covering that row.
double stillPointerNanos() {
  HeadlessPlatform platform;
  Console console(platform);
  PointerPaddle paddle(console, PaddleRows{4, 20}, ScreenColumns{1, 80});
  console.keyboard().movePointer(PointerPlace{kStillRow, kPointerColumn});
  constexpr int calls = 20'000'000;
  int moves = 0;
  const auto start = Clock::now();
  for (int i = 0; i < calls; ++i) {
    moves += static_cast<int>(paddle.move(CourtSight{3 + i % 18, 40, 12}));
  }
  const double nanos = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
  expect(moves == 0, "a still pointer moved the paddle");
  return nanos / calls;
}

std::string perFrameOf(const RallyFigures& f) {
  return format("%.1f B (%zu frames)", f.bytesPerFrame, f.frames);
}

bool sameBytes(const RallyFigures& a, const RallyFigures& b) {
  return std::fabs(a.bytesPerFrame - b.bytesPerFrame) <= 0.01 * b.bytesPerFrame;
}

}  // namespace

void pointerGroup(BenchRun& run) {
  std::fprintf(stderr, "bench: a still pointer's look in process, and five rallies (about 50 s)\n");
  const double nanos = stillPointerNanos();
  run.table.add(Section::cost,
                {"a frame's look at a pointer lying still (in process)",
                 "a few comparisons: <= 1 us", format("%.1f ns", nanos), yesNo(nanos <= 1000)});

  for (const GameEntry& entry : {squashGame, tennisGame}) {
    const std::string game(entry.name);
    const RallyFigures off = rallyWithThePointer(run.binary, entry, PointerUse::off);
    const RallyFigures still = rallyWithThePointer(run.binary, entry, PointerUse::still);
    run.table.add(
        Section::cost,
        {format("CPU during a %s level-2 rally (5 s): the pointer lying still; --no-mouse",
                game.c_str()),
         "<= 3% of a core, as without the mouse",
         format("%s; %s", cpuOf(still.rally).c_str(), cpuOf(off.rally).c_str()),
         yesNo(still.rally.cpuTicksPercent <= 3.0)});
    run.table.add(
        Section::output,
        {format("output per %s rally frame: the pointer lying still; --no-mouse", game.c_str()),
         "the same within 1%", format("%s; %s", perFrameOf(still).c_str(), perFrameOf(off).c_str()),
         yesNo(sameBytes(still, off))});
  }

  const RallyFigures moving = rallyWithThePointer(run.binary, squashGame, PointerUse::moving);
  run.table.add(
      Section::cost,
      {"CPU during a squash level-2 rally (5 s), the pointer moving (a report every "
       "20 ms), and its output per frame",
       "<= 3% of a core", format("%s; %s", cpuOf(moving.rally).c_str(), perFrameOf(moving).c_str()),
       yesNo(moving.rally.cpuTicksPercent <= 3.0)});
}

}  // namespace quorble::bench

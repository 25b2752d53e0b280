#include "sound_figures.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>

#include "bench_groups.h"
#include "games/game_entries.h"
#include "games/levels.h"
#include "harness/game_screens.h"
#include "harness/process_look.h"
#include "harness/pty_screen.h"
#include "harness/terminal_keys.h"
#include "shell/entry.h"

namespace quorble::bench {

namespace {

using namespace std::chrono_literals;
using harness::MonitorRecording;
using harness::PtyScreen;
using harness::SoundServer;
using harness::StartOptions;
using Clock = std::chrono::steady_clock;

constexpr auto kWindow = 10s;     // each CPU and wake-up window
constexpr auto kOnsetPlay = 25s;  // the rally whose tones are timed
constexpr int kQuitRuns = 8;      // F8 at the menu, each way

// Context switches of the live threads of a process: each one a time it went to sleep or was
// put off, near enough its wake-ups. Unlike its processor time, this does not depend on how
// busy the machine is.
long switchesOf(pid_t pid) {
  long total = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (dir == nullptr) return 0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream status(tasks + "/" + entry->d_name + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("voluntary_ctxt_switches:") ||
          line.starts_with("nonvoluntary_ctxt_switches:")) {
        total += std::stol(line.substr(line.find(':') + 1));
      }
    }
  }
  closedir(dir);
  return total;
}

struct Cost {
  double cpuSeconds = 0;
  long switches = 0;
};

Cost costOf(const std::vector<pid_t>& pids) {
  Cost cost;
  for (pid_t pid : pids) {
    cost.cpuSeconds += static_cast<double>(harness::cpuTicks(pid)) / sysconf(_SC_CLK_TCK);
    cost.switches += switchesOf(pid);
  }
  return cost;
}

// Per second over a window: % of a core and wake-ups, of the game and of the server.
struct Window {
  double gameCpu = 0, gameWakeups = 0, serverCpu = 0, serverWakeups = 0;
};

// The window while `during` runs the game on (it reads the game's output, so the game never
// waits on a full terminal).
template <class During>
Window measure(PtyScreen& game, const SoundServer& server, During&& during) {
  const std::vector<pid_t> serverPids = server.pids();
  const Cost game0 = costOf({game.pid()});
  const Cost server0 = costOf(serverPids);
  const Clock::time_point start = Clock::now();
  during();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const Cost game1 = costOf({game.pid()});
  const Cost server1 = costOf(serverPids);
  return {100 * (game1.cpuSeconds - game0.cpuSeconds) / seconds,
          static_cast<double>(game1.switches - game0.switches) / seconds,
          100 * (server1.cpuSeconds - server0.cpuSeconds) / seconds,
          static_cast<double>(server1.switches - server0.switches) / seconds};
}

StartOptions optionsFor(const SoundServer& server, bool mute) {
  StartOptions options = harness::plainTerminal();
  for (const auto& [name, value] : server.clientEnv()) options.env[name] = value;
  if (mute) options.args = {"-m"};
  return options;
}

bool toMenu(PtyScreen& game, const std::string& binary, const SoundServer& server, bool mute) {
  game.start(binary, optionsFor(server, mute));
  return game.waitFor([&] { return harness::menuShown(game); }, harness::kTitleWithin);
}

// F8 (to the menu from a game), then C at the menu: from C to the end, in ms.
double quit(PtyScreen& game) {
  game.sendKeys(harness::kF8, harness::kAppearWithin, false);
  game.waitFor([&] { return harness::menuShown(game); }, harness::kTitleWithin);
  game.pumpFor(300ms);
  const Clock::time_point pressed = Clock::now();
  game.sendKeys(harness::bytesOf(quitKey), harness::kAppearWithin, false);
  return game.waitExit(5000ms) ? ms(game.endedAt() - pressed) : NAN;
}

// A squash rally at level 2, its paddle kept beside the ball for `span`; `seen` is told of
// every read with the ball on the court.
void playSquash(PtyScreen& game, Clock::duration span,
                const std::function<void(Clock::time_point, harness::CourtPlace)>& seen = {}) {
  const Clock::time_point until = Clock::now() + span;
  game.waitFor(
      [&] {
        const auto ball = harness::ballOnCourt(game, harness::kSquashBall);
        if (ball) {
          if (seen) seen(game.reads().back().at, *ball);
          const int top = harness::paddleTop(game, harness::kRightPaddle);
          if (top > 0 && ball->col > 40) {
            if (ball->row < top) {
              game.sendKeys(harness::bytesOf(squashUpKey), harness::kAppearWithin, false);
            }
            if (ball->row > top + 1) {
              game.sendKeys(harness::bytesOf(squashDownKey), harness::kAppearWithin, false);
            }
          }
        }
        return Clock::now() >= until;
      },
      std::chrono::duration_cast<std::chrono::milliseconds>(span) + 5000ms);
}

bool toSquashRally(PtyScreen& game) {
  return harness::menuToIntro(game, harness::bytesOf(squashGame.menuKey),
                              levelKey(Level::advanced)) &&
         harness::introToCourt(game, harness::bytesOf(keys::space));
}

struct GameFigures {
  Window menu, rally;
  std::vector<double> quitMs;
  double quitAfterRallyMs = NAN;  // C at the menu after a rally
  bool complete = true;
};

GameFigures measureSide(const std::string& binary, const SoundServer& server, bool mute) {
  GameFigures side;
  {
    PtyScreen game;
    side.complete = toMenu(game, binary, server, mute);
    game.pumpFor(1000ms);  // whatever the start opened has settled
    side.menu = measure(game, server, [&] { game.pumpFor(kWindow); });
    quit(game);
  }
  {
    // A rally needs a listener on the monitor (see soundFigures).
    MonitorRecording listener(server, 50);
    PtyScreen game;
    side.complete = toMenu(game, binary, server, mute) && toSquashRally(game) && side.complete;
    playSquash(game, 2s);
    side.rally = measure(game, server, [&] { playSquash(game, kWindow); });
    side.quitAfterRallyMs = quit(game);
  }
  for (int run = 0; run < kQuitRuns; ++run) {
    PtyScreen game;
    if (!toMenu(game, binary, server, mute)) {
      side.complete = false;
      continue;
    }
    game.pumpFor(300ms);
    const Clock::time_point pressed = Clock::now();
    game.sendKeys(harness::kF8, harness::kAppearWithin, false);
    if (game.waitExit(5000ms)) side.quitMs.push_back(ms(game.endedAt() - pressed));
  }
  return side;
}

struct Onsets {
  std::vector<double> ms;
  std::size_t tonesHeard = 0;
};

// Tones of a rally from the write of the frame that asked for them to their first sample on
// the sink's monitor. Only the turns at the top, the bottom and the wall: their tone is asked
// for in the frame whose write first shows the ball going the other way (a paddle's, one frame
// before that).
Onsets measureOnsets(const std::string& binary, SoundServer& server) {
  Onsets onsets;
  MonitorRecording heard(server, 5);
  if (!heard.waitUntilRecording(10s)) return onsets;
  PtyScreen game;
  if (!toMenu(game, binary, server, false) || !toSquashRally(game)) return onsets;
  struct Seen {
    Clock::time_point at;
    harness::CourtPlace ball;
  };
  std::vector<Seen> seen;
  playSquash(game, kOnsetPlay, [&](Clock::time_point at, harness::CourtPlace ball) {
    if (seen.empty() || seen.back().ball.row != ball.row || seen.back().ball.col != ball.col) {
      seen.push_back({at, ball});
    }
  });
  game.pumpFor(500ms);
  quit(game);

  std::vector<Clock::time_point> turns;
  for (std::size_t i = 2; i < seen.size(); ++i) {
    const auto& [a, b, c] = std::tie(seen[i - 2].ball, seen[i - 1].ball, seen[i].ball);
    const bool rowTurn = (b.row - a.row) * (c.row - b.row) < 0;
    const bool colTurn = (b.col - a.col) * (c.col - b.col) < 0;
    const bool frames = std::abs(c.row - b.row) <= 1 && std::abs(b.row - a.row) <= 1;
    if (frames && (rowTurn || colTurn) && b.col < 60 && c.col < 60) turns.push_back(seen[i].at);
  }
  const auto samples = heard.samples();
  const auto runs = harness::soundRuns(samples, 480);
  onsets.tonesHeard = runs.size();
  for (const harness::SoundRun& run : runs) {
    const Clock::time_point at = heard.timeOf(run.start);
    // The latest turn shown before the tone, within a tenth of a second.
    auto turn = std::upper_bound(turns.begin(), turns.end(), at);
    if (turn == turns.begin()) continue;
    --turn;
    const double onset = ms(at - *turn);
    if (onset >= 0 && onset < 100) onsets.ms.push_back(onset);
  }
  return onsets;
}

}  // namespace

void soundFigures(const std::string& binary, SoundServer::Kind kind, Table& table) {
  SoundServer server(kind);
  if (!server.start()) {
    table.note(std::string("Sound figures left out: ") + server.why());
    return;
  }
  const std::string name = server.name();
  const GameFigures muted = measureSide(binary, server, true);
  const GameFigures sound = measureSide(binary, server, false);
  const Onsets onsets = measureOnsets(binary, server);
  if (!muted.complete || !sound.complete) table.note("sound figures: a run did not get through");

  const double menuCpu = sound.menu.gameCpu + sound.menu.serverCpu;
  const double mutedMenuCpu = muted.menu.gameCpu + muted.menu.serverCpu;
  const double menuWakeups = sound.menu.gameWakeups + sound.menu.serverWakeups;
  const double mutedMenuWakeups = muted.menu.gameWakeups + muted.menu.serverWakeups;
  table.add(Section::cost,
            {"game + server while the menu waits, " + name + ", sound on / -m",
             "within 0.3% of a core and 20 wake-ups/s of -m",
             format("%.2f%% / %.2f%%, %.0f / %.0f wake-ups/s", menuCpu, mutedMenuCpu, menuWakeups,
                    mutedMenuWakeups),
             menuCpu - mutedMenuCpu <= 0.3 && menuWakeups - mutedMenuWakeups <= 20 ? "yes" : "no"});
  // The rally's server figures include the listener on the monitor, in both.
  const double rallyCpu = sound.rally.gameCpu + sound.rally.serverCpu;
  const double mutedRallyCpu = muted.rally.gameCpu + muted.rally.serverCpu;
  table.add(Section::cost,
            {"game + server in a squash level-2 rally, " + name + ", sound on / -m",
             "<= 1.5% of a core (above the listener)",
             format("%.2f%% / %.2f%% (+%.2f%%)", rallyCpu, mutedRallyCpu, rallyCpu - mutedRallyCpu),
             rallyCpu - mutedRallyCpu + muted.rally.gameCpu <= 1.5 ? "yes" : "no"});
  const double onsetGoal = kind == SoundServer::Kind::pulseAudio ? 15 : 20;
  const double onsetMedian = median(onsets.ms);
  const double onsetMax =
      onsets.ms.empty() ? NAN : *std::max_element(onsets.ms.begin(), onsets.ms.end());
  table.add(Section::cost, {"tone onset, frame written to first sample on the monitor, " + name,
                            format("median <= %.0f ms", onsetGoal),
                            format("median %.1f ms, max %.1f ms (%zu tones)", onsetMedian, onsetMax,
                                   onsets.ms.size()),
                            onsetMedian <= onsetGoal ? "yes" : "no"});
  const double quitMedian = median(sound.quitMs);
  table.add(Section::cost,
            {"F8 at the menu to exit, sound on, " + name + " running", "median <= 1 ms",
             format("%.2f ms (-m: %.2f ms)", quitMedian, median(muted.quitMs)),
             quitMedian <= 1 ? "yes" : "no"});

  table.note(
      format("%s, menu: game %.2f%% %.0f/s, server %.2f%% %.0f/s; -m: game %.2f%% %.0f/s, server "
             "%.2f%% %.0f/s",
             name.c_str(), sound.menu.gameCpu, sound.menu.gameWakeups, sound.menu.serverCpu,
             sound.menu.serverWakeups, muted.menu.gameCpu, muted.menu.gameWakeups,
             muted.menu.serverCpu, muted.menu.serverWakeups));
  table.note(format(
      "%s, rally (listener on the monitor at 50 ms): game %.2f%% %.0f/s, server %.2f%% %.0f/s; "
      "-m: game %.2f%% %.0f/s, server %.2f%% %.0f/s",
      name.c_str(), sound.rally.gameCpu, sound.rally.gameWakeups, sound.rally.serverCpu,
      sound.rally.serverWakeups, muted.rally.gameCpu, muted.rally.gameWakeups,
      muted.rally.serverCpu, muted.rally.serverWakeups));
  table.note(format("%s, tone onsets: %zu sound runs heard, %zu timed", name.c_str(),
                    onsets.tonesHeard, onsets.ms.size()));
  table.note(
      format("%s, C at the menu after a rally (the sound library loaded), to the end: "
             "%.2f ms (-m: %.2f ms)",
             name.c_str(), sound.quitAfterRallyMs, muted.quitAfterRallyMs));
}

void soundGroup(BenchRun& run) {
  for (const auto kind : {SoundServer::Kind::pulseAudio, SoundServer::Kind::pipeWire}) {
    std::fprintf(stderr, "bench: sound with %s running, beside -m\n",
                 kind == SoundServer::Kind::pulseAudio ? "PulseAudio" : "PipeWire");
    soundFigures(run.binary, kind, run.table);
  }
}

}  // namespace quorble::bench

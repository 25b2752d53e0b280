/*
 * Drives the game through a pseudo-terminal and turns what appears there into times, output
 * offsets and CPU figures. The scenarios share one pattern: send notes the moment and writes the
 * keys, seenAt pumps output until the screen shows the expected state, and the difference of the
 * two moments is a latency. A missing screen throws through expect, which ends the bench.
 * startToMenu comes first; playLevel and quitWithF8 both begin at the menu, and playLevel returns
 * there unless it is told to leave the rally running.
 */
#include "game_runs.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "bench_table.h"
#include "frame_bytes.h"
#include "games/game_entries.h"
#include "games/levels.h"
#include "harness/game_screens.h"
#include "harness/process_look.h"
#include "harness/terminal_keys.h"
#include "load_generators.h"
#include "shell/entry.h"

namespace quorble::bench {

using namespace harness;

void expect(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what);
}

Clock::time_point readTimeOf(const PtyScreen& run, std::size_t end) {
  return run.arrivalOf(end);
}

std::optional<Clock::time_point> seenAt(PtyScreen& run, milliseconds within,
                                        const std::function<bool()>& shown) {
  // A screen that is already up gets the present moment, since the last read may be much older
  // than this call.
  if (shown()) return Clock::now();
  if (!run.waitFor(shown, within)) return std::nullopt;
  return run.reads().back().at;
}

Clock::time_point send(PtyScreen& run, std::string_view keys) {
  // Taken before the write, so a latency includes the time spent handing the keys over.
  const Clock::time_point at = Clock::now();
  run.sendKeys(keys, kAppearWithin, false);
  return at;
}

namespace {

Clock::time_point startBinary(PtyScreen& run, const std::string& binary, int cpu,
                              const std::vector<std::string>& args) {
  StartOptions options = plainTerminal();
  options.args = args;
  if (cpu < 0) return run.start(binary, options);
  // Puts taskset's own arguments ahead of the game's: with cpu 0 and args {"x"} the command is
  // taskset -c 0 BINARY x. taskset then executes the binary in its own process, so run.pid() is
  // still the game for the /proc figures.
  options.args.insert(options.args.begin(), {"-c", std::to_string(cpu), binary});
  return run.start(kTaskset, options);
}

}  // namespace

void startToMenu(PtyScreen& run, const std::string& binary, Latencies* latencies, int cpu,
                 const std::vector<std::string>& args) {
  // With a pinned start this moment precedes taskset, so the start-up time would include taskset's
  // own.
  const Clock::time_point started = startBinary(run, binary, cpu, args);
  const auto banner = seenAt(run, milliseconds(5000), [&] { return bannerShown(run); });
  expect(banner.has_value(), "no banner at start");
  if (latencies) latencies->startUp.push_back(ms(*banner - started));
  expect(seenAt(run, milliseconds(5000), [&] { return menuShown(run); }).has_value(),
         "no menu at start");
}

void quitWithF8(PtyScreen& run, Latencies* latencies) {
  // The search for the restore bytes starts here, so an earlier switch away from the alternate
  // screen cannot be taken for the one at exit.
  const std::size_t before = run.output().size();
  const Clock::time_point pressed = send(run, kF8);
  const std::optional<ExitStatus> status = run.waitExit(milliseconds(5000));
  expect(status.has_value(), "did not end on F8 at the menu");
  const std::size_t restore = run.output().find("\x1b[?1049l", before);
  const TermMode mode = run.modeNow();
  // A quit counts as restored only with exit code 0, line mode and echo back on, and the main
  // screen switched in.
  const bool restored = *status == ExitStatus::exited(0) && mode.canonical() && mode.echoes() &&
                        restore != std::string::npos;
  // Without latencies the call still throws if the game does not end, but the state of the
  // terminal is not recorded.
  if (!latencies) return;
  latencies->f8Menu.push_back(ms(run.endedAt() - pressed));
  if (restore != std::string::npos) {
    // The sequence is 8 bytes long, so restore + 8 is the offset just past it and the time is that
    // of the read which completed it.
    latencies->f8Restored.push_back(ms(readTimeOf(run, restore + 8) - pressed));
  }
  // One bad quit keeps this false for the remaining runs.
  latencies->restored = latencies->restored && restored;
}

// Sums the first field of each thread's schedstat, its nanoseconds on a CPU. Only threads present
// at the call are counted, and the directory iterator throws when the process is gone, so call it
// while the game still runs.
double onCpuNanos(pid_t pid) {
  double total = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks)) {
    std::ifstream in(task.path() / "schedstat");
    double nanos = 0;
    if (in >> nanos) total += nanos;
  }
  return total;
}

std::string cpuOf(const LevelRun& rally) {
  return format("%.2f%% (%ld ticks; scheduler's %.2f%%)", rally.cpuTicksPercent, rally.cpuTicks,
                rally.cpuPercent);
}

// Works in the order key, level screen, start prompt, space, rally. The offsets and CPU counts are
// taken just around the rally, so menu drawing and the way back do not enter them.
LevelRun playLevel(PtyScreen& run, LetterKey gameKey, int level, milliseconds rally,
                   Latencies* latencies, bool leaveWithF8, const RallyPlay& play) {
  LevelRun result;
  result.level = level;
  const Clock::time_point pressed = send(run, bytesOf(gameKey));
  // A game may skip the level screen and go straight to its intro; then no level key is sent and
  // no keyToScreen time is recorded.
  const auto shown =
      seenAt(run, milliseconds(3000), [&] { return levelScreenShown(run) || introShown(run); });
  expect(shown.has_value(), "no level screen or intro after the game key");
  result.levelScreen = levelScreenShown(run);
  if (result.levelScreen) {
    if (latencies) latencies->keyToScreen.push_back(ms(*shown - pressed));
    send(run, levelChoices.at(level - 1).key);
    expect(seenAt(run, milliseconds(3000), [&] { return introShown(run); }).has_value(),
           "no start prompt");
  }
  result.from = run.output().size();
  const long ticksBefore = cpuTicks(run.pid());
  const double onCpuBefore = onCpuNanos(run.pid());
  const Clock::time_point rallyStart = send(run, bytesOf(keys::space));
  // A given play gets the deadline as a moment and has to read the output itself until then.
  if (play) {
    play(run, rallyStart + rally);
  } else {
    run.pumpFor(rally);
  }
  result.to = run.output().size();
  // The time that really passed, not the nominal rally, divides the CPU figures, since play or the
  // last read can overrun.
  const double seconds = ms(Clock::now() - rallyStart) / 1e3;
  result.cpuTicks = cpuTicks(run.pid()) - ticksBefore;
  // At 100 ticks a second, 3 ticks in 1.5 s give 100 * 3 / 100 / 1.5 = 2%. One tick is already
  // 0.67%, which is why the finer nanosecond count stands beside it.
  result.cpuTicksPercent = 100.0 * result.cpuTicks / ::sysconf(_SC_CLK_TCK) / seconds;
  result.cpuPercent = 100.0 * (onCpuNanos(run.pid()) - onCpuBefore) / 1e9 / seconds;

  const std::vector<std::size_t> draws = ballDrawEnds(run.output(), result.from, result.to);
  // Starts at 1 because a period needs two draws: reads at 0, 40 and 81 ms give 40 and 41. With no
  // draw or just one, periodsMs stays empty.
  for (std::size_t i = 1; i < draws.size(); ++i) {
    result.periodsMs.push_back(ms(readTimeOf(run, draws[i]) - readTimeOf(run, draws[i - 1])));
  }
  // The rally is still running when this returns early, so the caller has to leave it before the
  // next playLevel.
  if (!leaveWithF8) return result;
  const Clock::time_point f8 = send(run, kF8);
  const auto title = seenAt(run, milliseconds(3000), [&] { return bannerShown(run); });
  expect(title.has_value(), "no title after F8 in a rally");
  if (latencies) latencies->f8Rally.push_back(ms(*title - f8));
  expect(seenAt(run, milliseconds(5000), [&] { return menuShown(run); }).has_value(),
         "no menu after F8");
  return result;
}

PaceSet paceRuns(const std::string& binary, LetterKey gameKey, int rounds, Latencies* latencies,
                 const std::vector<pid_t>& leftOut, int cpu) {
  PaceSet set;
  // Created before the first run and read after the last, so it spans the whole set.
  const OtherWork whole(leftOut);
  for (int round = 0; round < rounds; ++round) {
    PtyScreen run;
    startToMenu(run, binary, latencies, cpu);
    PaceRun result;
    result.levels.resize(3);
    for (int i = 0; i < 3; ++i) {
      // Round 0 plays 1 2 3, round 1 plays 2 3 1, round 2 plays 3 1 2. Results are stored by
      // level, whatever the order of play.
      const int level = 1 + (round + i) % 3;
      result.levels[level - 1] = playLevel(run, gameKey, level, kRally, latencies);
    }
    quitWithF8(run, latencies);
    // The levels' from and to are offsets into this text, so it is kept whole, start-up included.
    result.output = run.output();
    set.runs.push_back(std::move(result));
  }
  set.otherCores = whole.cores();
  return set;
}

std::vector<double> escToTitle(const std::string& binary, int times) {
  PtyScreen run;
  run.start(binary, plainTerminal());
  expect(seenAt(run, milliseconds(5000), [&] { return bannerShown(run); }).has_value(),
         "no banner at start");
  // Sends the terminal's answer to the keyboard protocol query once the banner is up. The Esc
  // presses below use the protocol's form, so the game must be seen to switch it on first.
  send(run, kProtocolAnswer);
  expect(seenAt(run, milliseconds(5000), [&] { return menuShown(run); }).has_value(),
         "no menu at start");
  expect(seenAt(run, milliseconds(3000),
                [&] { return run.output().find(kProtocolOn) != std::string::npos; })
             .has_value(),
         "the keyboard protocol was not switched on");
  std::vector<double> result;
  for (int i = 0; i < times; ++i) {
    // Rallies of 700, 709, 718 ms and so on move the key press to another point of the frame. The
    // rally is left running so that Esc, not F8, ends it.
    playLevel(run, squashGame.menuKey, 2, milliseconds(700 + 9 * i), nullptr, false);
    const Clock::time_point esc = send(run, kProtocolEsc);
    const auto title = seenAt(run, milliseconds(3000), [&] { return bannerShown(run); });
    expect(title.has_value(), "no title after Esc in a rally");
    result.push_back(ms(*title - esc));
    expect(seenAt(run, milliseconds(5000), [&] { return menuShown(run); }).has_value(),
           "no menu after Esc");
  }
  quitWithF8(run, nullptr);
  return result;
}

void freshQuits(const std::string& binary, int runs, Latencies& latencies) {
  for (int i = 0; i < runs; ++i) {
    PtyScreen run;
    startToMenu(run, binary, &latencies);
    quitWithF8(run, &latencies);
  }
}

std::vector<double> echoStarts(int runs) {
  std::vector<double> result;
  for (int i = 0; i < runs; ++i) {
    PtyScreen plain;
    StartOptions echo = plainTerminal();
    echo.args = {"x"};
    const Clock::time_point started = plain.start("/bin/echo", echo);
    const auto printed = seenAt(plain, milliseconds(5000), [&] { return !plain.output().empty(); });
    // An echo that shows nothing in time is skipped rather than thrown, so the result can hold
    // fewer than runs values.
    if (printed) result.push_back(ms(*printed - started));
    plain.waitExit(milliseconds(5000));
  }
  return result;
}

// The idle stretch is measured before any game is played, so its CPU time is the menu's alone.
CostFigures costOfAGame(const std::string& binary, milliseconds idle, milliseconds rally) {
  CostFigures figures;
  PtyScreen run;
  startToMenu(run, binary, nullptr);
  const long ticksBefore = cpuTicks(run.pid());
  const double onCpuBefore = onCpuNanos(run.pid());
  const Clock::time_point idleStart = Clock::now();
  run.pumpFor(idle);
  figures.menuTicks = cpuTicks(run.pid()) - ticksBefore;
  const double onCpu = onCpuNanos(run.pid()) - onCpuBefore;
  const double seconds = ms(Clock::now() - idleStart) / 1e3;
  figures.menuPercent = 100.0 * figures.menuTicks / ::sysconf(_SC_CLK_TCK) / seconds;
  figures.menuOnCpuPercent = 100.0 * onCpu / 1e9 / seconds;

  figures.rally = playLevel(run, squashGame.menuKey, 2, rally, nullptr);
  // Read while the process is alive, since its /proc status goes with it. The peak covers the
  // whole run so far, menu and rally; -1 means it could not be read.
  figures.peakKb = procStatus(run.pid(), "VmHWM").value_or(-1);
  send(run, bytesOf(quitKey));
  run.waitExit(milliseconds(5000));
  return figures;
}

}  // namespace quorble::bench

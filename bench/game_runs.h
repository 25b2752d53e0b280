#pragma once

// The real game played on a pty for the bench, from outside: started, taken through its menu,
// levels and rallies, quit; what each run saw kept as raw figures (moments, output offsets,
// frame periods, CPU time) for the rows to judge.

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/key_value.h"
#include "harness/pty_screen.h"

namespace quorble::bench {

using harness::Clock;
using harness::PtyScreen;
using std::chrono::milliseconds;

inline constexpr char kTaskset[] = "/usr/bin/taskset";
// The rally played at each level of a pace run.
inline constexpr milliseconds kRally{1500};

// Latencies gathered along the way; each run that plays adds to them.
struct Latencies {
  std::vector<double> startUp;      // exec to the banner drawn
  std::vector<double> keyToScreen;  // the game's key to the level screen drawn
  std::vector<double> f8Rally;      // F8 in a rally to the title drawn again
  std::vector<double> f8Menu;       // F8 at the menu to the child's exit
  std::vector<double> f8Restored;   // F8 at the menu to the restore bytes read
  bool restored = true;             // every quit left the terminal as it found it
};

// The time of the read that brought output offset `end`.
Clock::time_point readTimeOf(const PtyScreen& run, std::size_t end);

// Reads until the screen shows something: the moment of the read that brought it (now, when it
// is shown already), or nothing when the deadline passed or the program ended first.
std::optional<Clock::time_point> seenAt(PtyScreen& run, milliseconds within,
                                        const std::function<bool()>& shown);

// Types keys at once, without first asking the terminal its mode: the moment just before.
Clock::time_point send(PtyScreen& run, std::string_view keys);

// Throws what when not ok: a run that goes wrong ends the bench.
void expect(bool ok, const std::string& what);

// Starts the binary on an 80x25 pty (TERM=xterm-256color, no COLORTERM), pinned to that CPU by
// taskset when cpu is not negative, with these arguments, and waits for the menu.
void startToMenu(PtyScreen& run, const std::string& binary, Latencies* latencies, int cpu = -1,
                 const std::vector<std::string>& args = {});

// F8 at the menu, until the child has ended.
void quitWithF8(PtyScreen& run, Latencies* latencies);

// Time on a CPU of all the threads of a process, in nanoseconds (the scheduler's own count).
double onCpuNanos(pid_t pid);

struct LevelRun {
  int level = 0;
  bool levelScreen = false;
  std::vector<double> periodsMs;
  std::size_t from = 0;
  std::size_t to = 0;
  // The game's time on a CPU during the rally: the scheduler's count, and utime + stime.
  double cpuPercent = 0;
  double cpuTicksPercent = 0;
  long cpuTicks = 0;
};

// A rally's CPU as a table's cell: by the ticks, and by the scheduler's clock.
std::string cpuOf(const LevelRun& rally);

// What the bench does in a measured rally until its end: by default nothing but read the
// game's output.
using RallyPlay = std::function<void(PtyScreen& run, Clock::time_point until)>;

// From the menu: the game's key, the level, the start key, a rally of `rally`; then, unless
// the rally is to be left running, F8 and back at the menu.
LevelRun playLevel(PtyScreen& run, LetterKey gameKey, int level, milliseconds rally,
                   Latencies* latencies, bool leaveWithF8 = true, const RallyPlay& play = {});

struct PaceRun {
  std::vector<LevelRun> levels;  // by level: levels[0] is level 1
  std::string output;
};

struct PaceSet {
  std::vector<PaceRun> runs;
  double otherCores = 0;  // other work on the machine meanwhile (not the busy loop's)
};

// Runs of the binary (pinned to cpu when that is not negative), each through the three levels
// of a game in a rotated order (every level follows its own speed measurement) and quitting
// with F8.
PaceSet paceRuns(const std::string& binary, LetterKey gameKey, int rounds, Latencies* latencies,
                 const std::vector<pid_t>& leftOut = {}, int cpu = -1);

// Esc in squash rallies at level 2, on a terminal that answered the keyboard protocol query (so
// Esc comes as a sequence of its own and needs no wait), to the title drawn; pressed at another
// moment of the frame each time.
std::vector<double> escToTitle(const std::string& binary, int times);

// Runs that start, reach the menu and quit with F8 at once.
void freshQuits(const std::string& binary, int runs, Latencies& latencies);

// The floor for start-up: /bin/echo's first output on the same kind of pty, in ms.
std::vector<double> echoStarts(int runs);

// The game's CPU time while the menu waits, then a squash level-2 rally, then its peak memory.
struct CostFigures {
  double menuPercent = 0;  // utime + stime
  long menuTicks = 0;
  double menuOnCpuPercent = 0;  // the scheduler's count
  LevelRun rally;
  long peakKb = -1;  // VmHWM
};
CostFigures costOfAGame(const std::string& binary, milliseconds idle, milliseconds rally);

}  // namespace quorble::bench

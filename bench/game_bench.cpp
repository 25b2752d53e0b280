// The game's figures side by side: pace, latency, output and cost, each against its goal.
//
// Everything but the first rows is measured on the real binary under a pseudo-terminal, from
// outside: the bytes it writes, timestamped as they are read from the pty master, the screen
// they make (libvterm), the moment the child exits, and /proc. The speed figures of the first
// rows come from the game's own pacing code (the calibration spin, calibrateSpeed, busyDelay)
// run in this process, because the game itself prints nothing but its screen.
//
// Usage: game_bench [--quorble PATH] [--ncurses-replay PATH] [--table PATH] [PART...]
// where the parts are "pace" (with the latencies and the output), "busy" (the pace with the
// other core busy, and pinned to one core beside a busy process) and "cost"; all by default.
// The table is also written to --table (/tmp/quorble-bench-table.md).
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frame_bytes.h"
#include "games/levels.h"
#include "harness/game_screens.h"
#include "harness/process_look.h"
#include "harness/pty_screen.h"
#include "pacing_figures.h"

namespace qb = quorble::bench;
using namespace quorble::harness;

namespace {

constexpr char kTaskset[] = "/usr/bin/taskset";
constexpr milliseconds kRally{1500};
// Each game's levels are played in several runs of the binary, in a rotated order: every level
// follows its own calibration, and every one of these games is held to the design.
constexpr int kPaceRounds = 3;
constexpr int kBusyPaceRounds = 2;
// Runs that quit at the first menu, besides those that quit after their games.
constexpr int kFreshQuitRuns = 4;
// Esc pressed in that many rallies, each at another moment of its frame.
constexpr int kEscTimes = 6;

struct Row {
  std::string figure, goal, measured, met;
};

// The rows in the order they are printed, whatever order they are measured in.
struct Table {
  std::vector<Row> pacing, pace, latency, output, cost;
  std::vector<Row> rows() const {
    std::vector<Row> all;
    for (const auto* part : {&pacing, &pace, &latency, &output, &cost}) {
      all.insert(all.end(), part->begin(), part->end());
    }
    return all;
  }
};

std::string format(const char* pattern, auto... values) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, pattern, values...);
  return buffer;
}

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> values) {
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

const char* yesNo(bool met) {
  return met ? "yes" : "no";
}

// A busy loop on one core, for as long as this object lives (and never longer than this
// process: the kernel ends it with us).
class BusyCore {
 public:
  explicit BusyCore(int cpu) {
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      cpu_set_t set;
      CPU_ZERO(&set);
      CPU_SET(cpu, &set);
      ::sched_setaffinity(0, sizeof set, &set);
      for (;;) asm volatile("" ::: "memory");
    }
  }
  ~BusyCore() {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  BusyCore(const BusyCore&) = delete;
  BusyCore& operator=(const BusyCore&) = delete;

  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// How much else the machine did meanwhile, in cores: all its busy time (time the hypervisor
// gave to others included) less this process's and its ended children's, and less the
// processes left out (the game still running, a busy loop).
class OtherWork {
 public:
  explicit OtherWork(const std::vector<pid_t>& leftOut = {})
      : at_(Clock::now()), machine_(machineBusySeconds()), ours_(ourSeconds()) {
    for (pid_t pid : leftOut) leftOut_.push_back({pid, secondsOf(pid)});
  }
  double cores() const {
    double other = machineBusySeconds() - machine_ - (ourSeconds() - ours_);
    for (const auto& [pid, seconds] : leftOut_) other -= secondsOf(pid) - seconds;
    return std::max(0.0, other / (ms(Clock::now() - at_) / 1e3));
  }

 private:
  static double secondsOf(pid_t pid) {
    return static_cast<double>(cpuTicks(pid)) / ::sysconf(_SC_CLK_TCK);
  }
  static double machineBusySeconds() {
    std::ifstream stat("/proc/stat");
    std::string cpu;
    double user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
    stat >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal;
    return (user + nice + system + irq + softirq + steal) / ::sysconf(_SC_CLK_TCK);
  }
  static double ourSeconds() {
    double total = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
      rusage usage{};
      ::getrusage(who, &usage);
      total += usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
               usage.ru_stime.tv_usec / 1e6;
    }
    return total;
  }

  Clock::time_point at_;
  double machine_;
  double ours_;
  std::vector<std::pair<pid_t, double>> leftOut_;
};

void expect(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what);
}

// The time of the read that brought output offset `end`.
Clock::time_point readTimeOf(const PtyScreen& run, std::size_t end) {
  const auto& reads = run.reads();
  auto it = std::lower_bound(reads.begin(), reads.end(), end,
                             [](const ReadMark& r, std::size_t e) { return r.end < e; });
  return it == reads.end() ? reads.back().at : it->at;
}

// Reads until the screen shows something: the moment of the read that brought it (now, when it
// is shown already), or nothing when the deadline passed or the program ended first.
std::optional<Clock::time_point> seenAt(PtyScreen& run, milliseconds within,
                                        const std::function<bool()>& shown) {
  if (shown()) return Clock::now();
  if (!run.waitFor(shown, within)) return std::nullopt;
  return run.reads().back().at;
}

// Types keys at once, without first asking the terminal its mode: the moment just before.
Clock::time_point send(PtyScreen& run, std::string_view keys) {
  const Clock::time_point at = Clock::now();
  run.sendKeys(keys, kAppearWithin, false);
  return at;
}

// Latencies gathered along the way; each run that plays adds to them.
struct Latencies {
  std::vector<double> startUp;      // exec to the banner drawn
  std::vector<double> keyToScreen;  // the game's key to the level screen drawn
  std::vector<double> f8Rally;      // F8 in a rally to the title drawn again
  std::vector<double> f8Menu;       // F8 at the menu to the child's exit
  std::vector<double> f8Restored;   // F8 at the menu to the restore bytes read
  bool restored = true;             // every quit left the terminal as it found it
};

// Starts the binary on an 80x25 pty (TERM=xterm-256color, no COLORTERM), pinned to that CPU by
// taskset when cpu is not negative.
Clock::time_point startBinary(PtyScreen& run, const std::string& binary, int cpu) {
  StartOptions options = plainTerminal();
  if (cpu < 0) return run.start(binary, options);
  options.args = {"-c", std::to_string(cpu), binary};
  return run.start(kTaskset, options);
}

// Starts the binary and waits for the menu.
void startToMenu(PtyScreen& run, const std::string& binary, Latencies* latencies, int cpu = -1) {
  const Clock::time_point started = startBinary(run, binary, cpu);
  const auto banner = seenAt(run, milliseconds(5000), [&] { return bannerShown(run); });
  expect(banner.has_value(), "no banner at start");
  if (latencies) latencies->startUp.push_back(ms(*banner - started));
  expect(seenAt(run, milliseconds(5000), [&] { return menuShown(run); }).has_value(),
         "no menu at start");
}

// F8 at the menu, until the child has ended.
void quitWithF8(PtyScreen& run, Latencies* latencies) {
  const std::size_t before = run.output().size();
  const Clock::time_point pressed = send(run, kF8);
  const std::optional<ExitStatus> status = run.waitExit(milliseconds(5000));
  expect(status.has_value(), "did not end on F8 at the menu");
  const std::size_t restore = run.output().find("\x1b[?1049l", before);
  const TermMode mode = run.modeNow();
  const bool restored = *status == ExitStatus::exited(0) && mode.canonical() && mode.echoes() &&
                        restore != std::string::npos;
  if (!latencies) return;
  latencies->f8Menu.push_back(ms(run.endedAt() - pressed));
  if (restore != std::string::npos) {
    latencies->f8Restored.push_back(ms(readTimeOf(run, restore + 8) - pressed));
  }
  latencies->restored = latencies->restored && restored;
}

// Time on a CPU of all the threads of a process, in nanoseconds (the scheduler's own count).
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

// From the menu: the game's key, the level, the start key, a rally of `rally`; then, unless
// the rally is to be left running, F8 and back at the menu.
LevelRun playLevel(PtyScreen& run, char gameKey, int level, milliseconds rally,
                   Latencies* latencies, bool leaveWithF8 = true) {
  LevelRun result;
  result.level = level;
  const Clock::time_point pressed = send(run, std::string(1, gameKey));
  const auto shown =
      seenAt(run, milliseconds(3000), [&] { return levelScreenShown(run) || introShown(run); });
  expect(shown.has_value(), "no level screen or intro after the game key");
  result.levelScreen = levelScreenShown(run);
  if (result.levelScreen) {
    if (latencies) latencies->keyToScreen.push_back(ms(*shown - pressed));
    send(run, std::to_string(level));
    expect(seenAt(run, milliseconds(3000), [&] { return introShown(run); }).has_value(),
           "no start prompt");
  }
  result.from = run.output().size();
  const long ticksBefore = cpuTicks(run.pid());
  const double onCpuBefore = onCpuNanos(run.pid());
  const Clock::time_point rallyStart = send(run, " ");
  run.pumpFor(rally);
  result.to = run.output().size();
  const double seconds = ms(Clock::now() - rallyStart) / 1e3;
  result.cpuTicks = cpuTicks(run.pid()) - ticksBefore;
  result.cpuTicksPercent = 100.0 * result.cpuTicks / ::sysconf(_SC_CLK_TCK) / seconds;
  result.cpuPercent = 100.0 * (onCpuNanos(run.pid()) - onCpuBefore) / 1e9 / seconds;

  const std::vector<std::size_t> draws = qb::ballDrawEnds(run.output(), result.from, result.to);
  for (std::size_t i = 1; i < draws.size(); ++i) {
    result.periodsMs.push_back(ms(readTimeOf(run, draws[i]) - readTimeOf(run, draws[i - 1])));
  }
  if (!leaveWithF8) return result;
  const Clock::time_point f8 = send(run, kF8);
  const auto title = seenAt(run, milliseconds(3000), [&] { return bannerShown(run); });
  expect(title.has_value(), "no title after F8 in a rally");
  if (latencies) latencies->f8Rally.push_back(ms(*title - f8));
  expect(seenAt(run, milliseconds(5000), [&] { return menuShown(run); }).has_value(),
         "no menu after F8");
  return result;
}

// Esc in squash rallies at level 2, on a terminal that answered the keyboard protocol query (so
// Esc comes as a sequence of its own and needs no wait), to the title drawn; pressed at another
// moment of the frame each time.
std::vector<double> escToTitle(const std::string& binary) {
  PtyScreen run;
  run.start(binary, plainTerminal());
  expect(seenAt(run, milliseconds(5000), [&] { return bannerShown(run); }).has_value(),
         "no banner at start");
  send(run, kProtocolAnswer);
  expect(seenAt(run, milliseconds(5000), [&] { return menuShown(run); }).has_value(),
         "no menu at start");
  expect(seenAt(run, milliseconds(3000),
                [&] { return run.output().find(kProtocolOn) != std::string::npos; })
             .has_value(),
         "the keyboard protocol was not switched on");
  std::vector<double> times;
  for (int i = 0; i < kEscTimes; ++i) {
    playLevel(run, 'b', 2, milliseconds(700 + 9 * i), nullptr, false);
    const Clock::time_point esc = send(run, kProtocolEsc);
    const auto title = seenAt(run, milliseconds(3000), [&] { return bannerShown(run); });
    expect(title.has_value(), "no title after Esc in a rally");
    times.push_back(ms(*title - esc));
    expect(seenAt(run, milliseconds(5000), [&] { return menuShown(run); }).has_value(),
           "no menu after Esc");
  }
  quitWithF8(run, nullptr);
  return times;
}

// What body gives with this process pinned to one CPU.
template <typename F>
auto pinnedTo(int cpu, F&& body) {
  cpu_set_t before;
  ::sched_getaffinity(0, sizeof before, &before);
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  ::sched_setaffinity(0, sizeof one, &one);
  auto result = body();
  ::sched_setaffinity(0, sizeof before, &before);
  return result;
}

struct PaceRun {
  std::vector<LevelRun> levels;  // by level: levels[0] is level 1
  std::string output;
};

struct PaceSet {
  std::vector<PaceRun> runs;
  double otherCores = 0;  // other work on the machine meanwhile (not the busy loop's)
};

// Runs of the binary (pinned to cpu when that is not negative), each through the three levels
// of a game and quitting with F8.
PaceSet paceRuns(const std::string& binary, char gameKey, int rounds, Latencies* latencies,
                 const std::vector<pid_t>& leftOut = {}, int cpu = -1) {
  PaceSet set;
  const OtherWork whole(leftOut);
  for (int round = 0; round < rounds; ++round) {
    PtyScreen run;
    startToMenu(run, binary, latencies, cpu);
    PaceRun result;
    result.levels.resize(3);
    for (int i = 0; i < 3; ++i) {
      const int level = 1 + (round + i) % 3;
      result.levels[level - 1] = playLevel(run, gameKey, level, kRally, latencies);
    }
    quitWithF8(run, latencies);
    result.output = run.output();
    set.runs.push_back(std::move(result));
  }
  set.otherCores = whole.cores();
  return set;
}

// A level's frame period: the median over the runs of each run's median.
double levelPeriod(const std::vector<PaceRun>& runs, int level) {
  std::vector<double> medians;
  for (const PaceRun& run : runs) medians.push_back(median(run.levels[level - 1].periodsMs));
  return median(medians);
}

std::size_t levelFrames(const std::vector<PaceRun>& runs, int level) {
  std::size_t frames = 0;
  for (const PaceRun& run : runs) frames += run.levels[level - 1].periodsMs.size();
  return frames;
}

struct OutputFigures {
  std::size_t frames = 0;
  std::size_t changedCells = 0;
  std::size_t game = 0;
  std::size_t least = 0;
  std::size_t ncurses = 0;
};

std::size_t ncursesBytes(const std::string& replayBinary, const qb::FrameSeries& series,
                         std::size_t& frames) {
  char path[] = "/tmp/quorble-bench-replay-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) throw std::runtime_error("mkstemp");
  ::close(fd);
  std::ofstream(path) << qb::replayScript(series);
  const std::string command = "'" + replayBinary + "' " + path;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("popen");
  std::size_t bytes = 0;
  const int got = std::fscanf(pipe, "frames %zu bytes %zu", &frames, &bytes);
  const int status = ::pclose(pipe);
  ::unlink(path);
  if (got != 2 || status != 0) throw std::runtime_error("ncurses replay failed");
  return bytes;
}

OutputFigures outputOf(const std::vector<PaceRun>& runs, const std::string& replayBinary) {
  OutputFigures figures;
  for (const PaceRun& run : runs) {
    for (const LevelRun& level : run.levels) {
      const qb::FrameSeries series = qb::framesOf(run.output, level.from, level.to);
      if (series.frames.empty()) continue;
      std::size_t replayed = 0;
      figures.ncurses += ncursesBytes(replayBinary, series, replayed);
      expect(replayed == series.frames.size(), "ncurses replay lost frames");
      figures.frames += series.frames.size();
      figures.changedCells += series.totalChangedCells();
      figures.game += series.totalProgramBytes();
      const std::vector<std::string> least = qb::leastEncoding(series);
      expect(qb::showsFrames(run.output, series, least), "the least encoding misses a frame");
      for (const std::string& frame : least) figures.least += frame.size();
    }
  }
  return figures;
}

void outputRow(std::vector<Row>& rows, const char* game, const OutputFigures& out) {
  const double frames = static_cast<double>(std::max<std::size_t>(out.frames, 1));
  const double perFrame = out.game / frames;
  const double least = out.least / frames;
  const double curses = out.ncurses / frames;
  rows.push_back(
      {format("output per %s rally frame", game),
       format("<= ncurses (%.1f B) and <= 1.3 x least (%.1f B)", curses, 1.3 * least),
       format("%.1f B = %.2f x least (least %.1f, ncurses %.1f; %zu frames, %.2f "
              "changed cells each)",
              perFrame, perFrame / least, least, curses, out.frames, out.changedCells / frames),
       yesNo(out.frames > 0 && perFrame <= curses && perFrame <= 1.3 * least)});
}

struct PaceDesign {
  const char* name;
  double factor;  // of delayBase in the frame delay
  double offset;  // passes taken off
};

double designPasses(const PaceDesign& game, double speedCount, double levelFactor) {
  const double delayBase = static_cast<float>(speedCount * static_cast<float>(levelFactor));
  return std::max(0.0, std::floor(delayBase * game.factor - game.offset));
}

// A frame's delay by the game's rule: passes of 1 s / (40 x speedCount) each.
double designMs(const PaceDesign& game, double speedCount, double levelFactor) {
  return designPasses(game, speedCount, levelFactor) / (40.0 * std::max(1.0, speedCount)) * 1e3;
}

// Every game (each run at each level) against the design at the speedCount measured in this
// process under the same load: its median frame period within the tolerance.
void paceRows(std::vector<Row>& rows, std::vector<std::string>& notes, const PaceDesign& game,
              double speedCount, const PaceSet& set, const char* load, double tolerance) {
  const std::vector<PaceRun>& runs = set.runs;
  double design[3];
  for (int i = 0; i < 3; ++i)
    design[i] = designMs(game, speedCount, quorble::levelChoices[i].speedFactor);
  if (!runs.front().levels[0].levelScreen) {
    rows.push_back({format("%s frame period (%s)", game.name, load), "level screen shown",
                    "no level screen: speedCount at most 50", "no"});
    return;
  }
  std::string each = format(
      "%s (%s), each game's median frame period, levels 1 / 2 / 3, against %.2f / %.2f / %.2f ms "
      "(speedCount %.0f in process under the same load):",
      game.name, load, design[0], design[1], design[2], speedCount);
  double worst[3] = {0, 0, 0};
  bool met = true;
  for (const PaceRun& run : runs) {
    each += " ";
    for (int i = 0; i < 3; ++i) {
      const double got = median(run.levels[i].periodsMs);
      const double off = got / design[i] - 1;
      met = met && std::abs(off) <= tolerance;  // a game without frames (NaN) fails too
      if (!(std::abs(off) <= std::abs(worst[i]))) worst[i] = off;
      each += format("%.2f (%+.1f%%)%s", got, off * 100, i < 2 ? " / " : ";");
    }
  }
  each.pop_back();
  each += format(". Other work on the machine meanwhile: %.2f cores.", set.otherCores);
  notes.push_back(each);
  rows.push_back(
      {format("%s frame period of every game, levels 1 / 2 / 3 (%s)", game.name, load),
       format("within %.0f%% of %.1f / %.1f / %.1f ms", tolerance * 100, design[0], design[1],
              design[2]),
       format("worst %+.1f%% / %+.1f%% / %+.1f%% (%zu games a level; %zu / %zu / %zu frames)",
              worst[0] * 100, worst[1] * 100, worst[2] * 100, runs.size(), levelFrames(runs, 1),
              levelFrames(runs, 2), levelFrames(runs, 3)),
       yesNo(met)});
}

void printTable(const std::vector<Row>& rows, std::FILE* out, bool markdown) {
  std::size_t width[4] = {6, 4, 8, 3};
  for (const Row& r : rows) {
    width[0] = std::max(width[0], r.figure.size());
    width[1] = std::max(width[1], r.goal.size());
    width[2] = std::max(width[2], r.measured.size());
    width[3] = std::max(width[3], r.met.size());
  }
  auto line = [&](const std::string& a, const std::string& b, const std::string& c,
                  const std::string& d) {
    std::fprintf(out, "| %-*s | %-*s | %-*s | %-*s |\n", static_cast<int>(width[0]), a.c_str(),
                 static_cast<int>(width[1]), b.c_str(), static_cast<int>(width[2]), c.c_str(),
                 static_cast<int>(width[3]), d.c_str());
  };
  line("figure", "goal", "measured", "met");
  if (markdown) {
    line(std::string(width[0], '-'), std::string(width[1], '-'), std::string(width[2], '-'),
         std::string(width[3], '-'));
  } else {
    std::fprintf(out, "|%s|%s|%s|%s|\n", std::string(width[0] + 2, '-').c_str(),
                 std::string(width[1] + 2, '-').c_str(), std::string(width[2] + 2, '-').c_str(),
                 std::string(width[3] + 2, '-').c_str());
  }
  for (const Row& r : rows) line(r.figure, r.goal, r.measured, r.met);
}

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five;
  in >> one >> five;
  return one + " (1 min), " + five + " (5 min)";
}

void progress(const char* what) {
  std::fprintf(stderr, "bench: %s\n", what);
}

}  // namespace

int main(int argc, char** argv) {
  std::string binary = QUORBLE_BINARY;
  std::string replay = NCURSES_REPLAY_BINARY;
  std::string tableFile = "/tmp/quorble-bench-table.md";
  std::vector<std::string> parts;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quorble" && i + 1 < argc) {
      binary = argv[++i];
    } else if (arg == "--ncurses-replay" && i + 1 < argc) {
      replay = argv[++i];
    } else if (arg == "--table" && i + 1 < argc) {
      tableFile = argv[++i];
    } else if (arg == "pace" || arg == "busy" || arg == "cost") {
      parts.push_back(arg);
    } else {
      std::fprintf(stderr,
                   "usage: game_bench [--quorble PATH] [--ncurses-replay PATH] [--table PATH] "
                   "[pace|busy|cost]...\n");
      return 2;
    }
  }
  const auto wanted = [&](const char* part) {
    return parts.empty() || std::find(parts.begin(), parts.end(), part) != parts.end();
  };
  const Clock::time_point benchStart = Clock::now();
  const std::string loadBefore = loadAverage();
  Table table;
  std::vector<std::string> notes;

  try {
    // The game's pacing code in this process.
    progress("pacing code in process (about 6 s)");
    const qb::PacingFigures pacing = qb::measurePacing(3);
    table.pacing.push_back({"speedCount (in process)", "51 to 32797 (levels offered, fly-in works)",
                            format("%d", pacing.speedCount),
                            yesNo(pacing.speedCount > 50 && pacing.speedCount <= 32797)});
    table.pacing.push_back(
        {"calibration step and delay pass (in process)", "a pass: 1 s / (40 x speedCount)",
         format("step %.1f us (a spin of %llu units and a clock read); pass %.2f us",
                pacing.stepNanos / 1e3, static_cast<unsigned long long>(pacing.unitsPerStep),
                pacing.passNanos / 1e3),
         "info"});
    const double delayOff = pacing.delayNanos / pacing.frameNanos - 1;
    table.pacing.push_back(
        {"busyDelay of a squash level-2 frame (in process)", "within 2% of design",
         format("median %.3f ms for %.3f ms (%+.3f ms, %.0f passes)", pacing.delayNanos / 1e6,
                pacing.frameNanos / 1e6, (pacing.delayNanos - pacing.frameNanos) / 1e6,
                pacing.framePasses),
         yesNo(std::abs(delayOff) <= 0.02)});

    // Pace on the real binary.
    const PaceDesign squash{"squash", 1.5, 45};
    const PaceDesign tennis{"tennis", 2.0, 60};
    if (wanted("pace")) {
      Latencies latencies;
      progress("squash pace: 3 levels in 3 runs, latencies on the way (about 35 s)");
      const PaceSet squashIdle = paceRuns(binary, 'b', kPaceRounds, &latencies);
      progress("tennis pace: 3 levels in 3 runs, latencies on the way (about 35 s)");
      const PaceSet tennisIdle = paceRuns(binary, 'a', kPaceRounds, &latencies);
      progress("Esc in squash rallies with the keyboard protocol on (about 25 s)");
      const std::vector<double> escTimes = escToTitle(binary);
      progress("start-up and F8 at a fresh menu, 4 runs (about 8 s)");
      std::vector<double> plainStart;
      for (int i = 0; i < kFreshQuitRuns; ++i) {
        PtyScreen run;
        startToMenu(run, binary, &latencies);
        quitWithF8(run, &latencies);
      }
      for (int i = 0; i < 10; ++i) {
        // The floor: a plain program's first output on the same kind of pty.
        PtyScreen plain;
        StartOptions echo = plainTerminal();
        echo.args = {"x"};
        const Clock::time_point started = plain.start("/bin/echo", echo);
        const auto printed =
            seenAt(plain, milliseconds(5000), [&] { return !plain.output().empty(); });
        if (printed) plainStart.push_back(ms(*printed - started));
        plain.waitExit(milliseconds(5000));
      }

      progress("output against the least bytes and ncurses");
      outputRow(table.output, "squash", outputOf(squashIdle.runs, replay));
      outputRow(table.output, "tennis", outputOf(tennisIdle.runs, replay));
      paceRows(table.pace, notes, squash, pacing.speedCount, squashIdle, "no extra load", 0.02);
      paceRows(table.pace, notes, tennis, pacing.speedCount, tennisIdle, "no extra load", 0.02);

      // A pass lasts 1 s / (40 x speedCount), so speedCount passes last 25 ms whatever the
      // speed; the binary's own product follows from its level 1 and level 3 frame periods.
      if (squashIdle.runs.front().levels[0].levelScreen &&
          tennisIdle.runs.front().levels[0].levelScreen) {
        const double fromSquash =
            (levelPeriod(squashIdle.runs, 1) - levelPeriod(squashIdle.runs, 3)) /
            (1.5 * (quorble::levelChoices[0].speedFactor - quorble::levelChoices[2].speedFactor));
        const double fromTennis =
            (levelPeriod(tennisIdle.runs, 1) - levelPeriod(tennisIdle.runs, 3)) /
            (2.0 * (quorble::levelChoices[0].speedFactor - quorble::levelChoices[2].speedFactor));
        table.pacing.push_back(
            {"speedCount x pass length", "25 ms (1/40 s) by design",
             format("binary: %.2f ms (squash), %.2f ms (tennis), from the levels' frame periods",
                    fromSquash, fromTennis),
             "info"});
      }

      const auto maxOf = [](const std::vector<double>& v) {
        return v.empty() ? NAN : *std::max_element(v.begin(), v.end());
      };
      const double f8MenuMedian = median(latencies.f8Menu);
      table.latency.push_back(
          {"F8 at the menu to exit", "median <= 5 ms",
           format("median %.2f ms (max %.2f, %zu runs; restore bytes read after %.2f ms)%s",
                  f8MenuMedian, maxOf(latencies.f8Menu), latencies.f8Menu.size(),
                  median(latencies.f8Restored),
                  latencies.restored ? "" : ", terminal NOT restored"),
           yesNo(f8MenuMedian <= 5 && latencies.restored)});
      const double f8RallyMedian = median(latencies.f8Rally);
      table.latency.push_back({"F8 in a rally to the title drawn", "median <= 1 ms",
                               format("median %.2f ms (max %.2f, %zu times)", f8RallyMedian,
                                      maxOf(latencies.f8Rally), latencies.f8Rally.size()),
                               yesNo(f8RallyMedian <= 1)});
      const double frame = designMs(squash, pacing.speedCount, 1.5);
      table.latency.push_back(
          {"Esc in a squash level-2 rally to the title drawn (keyboard protocol on)",
           format("at most one frame (%.1f ms)", frame),
           format("median %.2f ms, max %.2f ms (%zu times)", median(escTimes), maxOf(escTimes),
                  escTimes.size()),
           yesNo(maxOf(escTimes) <= frame)});
      const double keyMedian = median(latencies.keyToScreen);
      table.latency.push_back({"key b or a at the menu to the level screen drawn",
                               "median <= 10 ms",
                               format("median %.2f ms (max %.2f, %zu times)", keyMedian,
                                      maxOf(latencies.keyToScreen), latencies.keyToScreen.size()),
                               yesNo(keyMedian <= 10)});
      const double startMedian = median(latencies.startUp);
      table.latency.push_back(
          {"start-up: exec to the banner drawn", "median <= 30 ms",
           format("median %.2f ms (max %.2f, %zu runs; /bin/echo's output: %.2f ms)", startMedian,
                  maxOf(latencies.startUp), latencies.startUp.size(), median(plainStart)),
           yesNo(startMedian <= 30)});
    }

    if (wanted("busy")) {
      const int cpus = static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN));
      {
        BusyCore busy(cpus > 1 ? 1 : 0);
        progress("squash and tennis pace with the other core busy, 2 runs each (about 50 s)");
        const int speedCount = qb::measurePacing(3).speedCount;
        const PaceSet squashBusy = paceRuns(binary, 'b', kBusyPaceRounds, nullptr, {busy.pid()});
        const PaceSet tennisBusy = paceRuns(binary, 'a', kBusyPaceRounds, nullptr, {busy.pid()});
        paceRows(table.pace, notes, squash, speedCount, squashBusy, "other core busy", 0.02);
        paceRows(table.pace, notes, tennis, speedCount, tennisBusy, "other core busy", 0.02);
      }
      constexpr const char* pinned = "pinned to one core beside a busy process";
      if (::access(kTaskset, X_OK) != 0) {
        table.pace.push_back({format("frame period (%s)", pinned), "measured",
                              format("%s not found (util-linux)", kTaskset), "no"});
      } else {
        BusyCore busy(0);
        progress("squash and tennis pace pinned to one core beside a busy process (about 50 s)");
        const int speedCount = pinnedTo(0, [] { return qb::measurePacing(3); }).speedCount;
        const PaceSet squashPinned =
            paceRuns(binary, 'b', kBusyPaceRounds, nullptr, {busy.pid()}, 0);
        const PaceSet tennisPinned =
            paceRuns(binary, 'a', kBusyPaceRounds, nullptr, {busy.pid()}, 0);
        paceRows(table.pace, notes, squash, speedCount, squashPinned, pinned, 0.02);
        paceRows(table.pace, notes, tennis, speedCount, tennisPinned, pinned, 0.02);
      }
    }

    if (wanted("cost")) {
      // Idle cost at the menu, then memory over a squash rally.
      progress("idle cost at the menu (5 s) and memory over a squash rally (5 s)");
      {
        PtyScreen run;
        startToMenu(run, binary, nullptr);
        const long ticksBefore = cpuTicks(run.pid());
        const double onCpuBefore = onCpuNanos(run.pid());
        const Clock::time_point idleStart = Clock::now();
        run.pumpFor(milliseconds(5000));
        const long ticks = cpuTicks(run.pid()) - ticksBefore;
        const double onCpu = onCpuNanos(run.pid()) - onCpuBefore;
        const double seconds = ms(Clock::now() - idleStart) / 1e3;
        const double percent = 100.0 * ticks / ::sysconf(_SC_CLK_TCK) / seconds;
        table.cost.push_back({"CPU while the menu waits (5 s)", "<= 1% of a core",
                              format("%.2f%% (utime+stime, %ld ticks; scheduler's count: %.2f%%)",
                                     percent, ticks, 100.0 * onCpu / 1e9 / seconds),
                              yesNo(percent <= 1.0)});

        const LevelRun rally = playLevel(run, 'b', 2, milliseconds(5000), nullptr);
        table.cost.push_back({"CPU during a squash level-2 rally (5 s)", "<= 3% of a core",
                              format("%.2f%% (utime+stime, %ld ticks; scheduler's count: %.2f%%)",
                                     rally.cpuTicksPercent, rally.cpuTicks, rally.cpuPercent),
                              yesNo(rally.cpuTicksPercent <= 3.0)});
        const long hwm = procStatus(run.pid(), "VmHWM").value_or(-1);
        send(run, "c");
        run.waitExit(milliseconds(5000));
        table.cost.push_back({"peak resident memory, squash rally of 5 s, SDL audio open",
                              "<= 12 MB", format("%.1f MB (VmHWM)", hwm / 1024.0),
                              yesNo(hwm >= 0 && hwm <= 12 * 1024)});
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench: failed: %s\n", e.what());
    printTable(table.rows(), stdout, false);
    return 1;
  }

  const double took = ms(Clock::now() - benchStart) / 1e3;
  std::printf("\n");
  printTable(table.rows(), stdout, false);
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
  for (const std::string& note : notes) std::printf("%s\n", note.c_str());

  std::FILE* md = std::fopen(tableFile.c_str(), "w");
  if (md) {
    printTable(table.rows(), md, true);
    // What the machine was doing besides, which the pace figures depend on.
    std::fprintf(md, "\nLoad average before: %s; after: %s.\n", loadBefore.c_str(),
                 loadAverage().c_str());
    for (const std::string& note : notes) std::fprintf(md, "\n%s\n", note.c_str());
    std::fclose(md);
  }
  return 0;
}

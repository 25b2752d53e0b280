/*
 * Turns raw measurements into table rows, each with its goal, the measured text and a verdict.
 * Nothing is measured here: the functions take medians, maxima or ratios of the figures handed in
 * and add to the table. A median of no values is NaN, which fails every <= test, so a missing
 * measurement reads as "no" and not as a pass. Rows without a goal to judge by say "info".
 */
#include "figure_rows.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "games/levels.h"

namespace quorble::bench {

namespace {

// A level's frame period: the median over the runs of each run's median.
double levelPeriod(const std::vector<PaceRun>& runs, Level level) {
  std::vector<double> medians;
  for (const PaceRun& run : runs) {
    // Levels count from 1 and the array from 0. Taking each run's median first gives a long run no
    // more weight than a short one.
    medians.push_back(median(run.levels[static_cast<int>(level) - 1].periodsMs));
  }
  return median(medians);
}

// The level counts from 1 here, as in the printed rows.
std::size_t levelFrames(const std::vector<PaceRun>& runs, int level) {
  std::size_t frames = 0;
  for (const PaceRun& run : runs) frames += run.levels[level - 1].periodsMs.size();
  return frames;
}

}  // namespace

void pacingRows(Table& table, const PacingFigures& pacing) {
  table.add(Section::pacing,
            {"speedCount (in process)", "51 to 32797 (levels offered, fly-in works)",
             format("%d", pacing.speedCount),
             yesNo(pacing.speedCount > 50 && pacing.speedCount <= 32797)});
  table.add(Section::pacing,
            {"calibration step and delay pass (in process)", "a pass: 1 s / (40 x speedCount)",
             format("step %.1f us (a spin of %llu units and a clock read); pass %.2f us",
                    pacing.stepNanos / 1e3, static_cast<unsigned long long>(pacing.unitsPerStep),
                    pacing.passNanos / 1e3),
             "info"});
  // The share by which the delay missed its design: 10.1 ms for 10 ms is 0.01, within the 2%. A
  // delay that is too short fails just as one that is too long.
  const double delayOff = pacing.delayNanos / pacing.frameNanos - 1;
  table.add(Section::pacing,
            {"busyDelay of a squash level-2 frame (in process)", "within 2% of design",
             format("median %.3f ms for %.3f ms (%+.3f ms, %.0f passes)", pacing.delayNanos / 1e6,
                    pacing.frameNanos / 1e6, (pacing.delayNanos - pacing.frameNanos) / 1e6,
                    pacing.framePasses),
             yesNo(std::abs(delayOff) <= 0.02)});
}

// Each run's median period at each level is compared with the design, and one miss beyond the
// tolerance fails the row. The set must hold at least one run, since the first is read without a
// check.
void paceRows(Table& table, const GameEntry& game, double speedCount, const PaceSet& set,
              const char* load, double tolerance) {
  const std::vector<PaceRun>& runs = set.runs;
  const std::string name(game.name);
  double design[3];
  for (int i = 0; i < 3; ++i) design[i] = designMs(game, speedCount, levelChoices[i].level);
  // Without a level screen there are no levels to compare, so the row fails at once and no note is
  // added.
  if (!runs.front().levels[0].levelScreen) {
    table.add(Section::pace,
              {format("%s frame period (%s)", name.c_str(), load), "level screen shown",
               "no level screen: speedCount at most 50", "no"});
    return;
  }
  std::string each = format(
      "%s (%s), each game's median frame period, levels 1 / 2 / 3, against %.2f / %.2f / %.2f ms "
      "(speedCount %.0f in process under the same load):",
      name.c_str(), load, design[0], design[1], design[2], speedCount);
  double worst[3] = {0, 0, 0};
  bool met = true;
  for (const PaceRun& run : runs) {
    each += " ";
    for (int i = 0; i < 3; ++i) {
      const double got = median(run.levels[i].periodsMs);
      // Relative to the design: 102 ms against 100 ms gives 0.02, printed as +2.0%.
      const double off = got / design[i] - 1;
      met = met && std::abs(off) <= tolerance;  // a game without frames (NaN) fails too
      // The larger deviation wins but keeps its sign: after -3%, a run at +2% leaves -3% standing.
      if (!(std::abs(off) <= std::abs(worst[i]))) worst[i] = off;
      each += format("%.2f (%+.1f%%)%s", got, off * 100, i < 2 ? " / " : ";");
    }
  }
  // Every run's text ends in a semicolon; the last one goes, so that the sentence can close with a
  // full stop.
  each.pop_back();
  each += format(". Other work on the machine meanwhile: %.2f cores.", set.otherCores);
  table.note(each);
  table.add(Section::pace,
            {format("%s frame period of every game, levels 1 / 2 / 3 (%s)", name.c_str(), load),
             format("within %.0f%% of %.1f / %.1f / %.1f ms", tolerance * 100, design[0], design[1],
                    design[2]),
             format("worst %+.1f%% / %+.1f%% / %+.1f%% (%zu games a level; %zu / %zu / %zu frames)",
                    worst[0] * 100, worst[1] * 100, worst[2] * 100, runs.size(),
                    levelFrames(runs, 1), levelFrames(runs, 2), levelFrames(runs, 3)),
             yesNo(met)});
}

void passLengthRow(Table& table, const std::vector<PaceSet>& paces) {
  // A pass lasts 1 s / (40 x speedCount), so speedCount passes last 25 ms whatever the speed;
  // the binary's own product follows from its level 1 and level 3 frame periods, which differ
  // by speedCount times the difference of what each level's rule adds for a unit of it (a rule
  // that takes off the same passes at both levels).
  for (const PaceSet& set : paces) {
    // The product needs the periods of both levels from every game, so one game without a level
    // screen leaves the whole row out.
    if (!set.runs.front().levels[0].levelScreen) return;
  }
  std::string each = "binary:";
  // The index serves both tables, so the paces must stand in the order of the games.
  for (std::size_t i = 0; i < paces.size(); ++i) {
    const std::vector<PaceRun>& runs = paces[i].runs;
    // Subtracting the two levels cancels the passes both rules take off. If level 1 took 4 passes
    // for a unit of speedCount and level 3 took 2, periods of 100 and 50 ms would give 50 / 2 = 25
    // ms.
    const double perSpeedCount =
        passesPerSpeedCount(games[i], Level::novice) - passesPerSpeedCount(games[i], Level::pro);
    const double product =
        (levelPeriod(runs, Level::novice) - levelPeriod(runs, Level::pro)) / perSpeedCount;
    each += format(" %.2f ms (%s),", product, std::string(games[i].name).c_str());
  }
  table.add(Section::pacing, {"speedCount x pass length", "25 ms (1/40 s) by design",
                              each + " from the levels' frame periods", "info"});
}

void outputRow(Table& table, const char* game, const OutputFigures& out) {
  // At least 1, so that a rally without frames divides by one; the verdict asks for real frames
  // separately.
  const double frames = static_cast<double>(std::max<std::size_t>(out.frames, 1));
  const double perFrame = out.game / frames;
  const double least = out.least / frames;
  const double curses = out.ncurses / frames;
  // Both limits must hold. With a least of 10 B and ncurses at 12 B, 11 B passes, while 12.5 B is
  // under 1.3 x least but still fails against ncurses.
  table.add(
      Section::output,
      {format("output per %s rally frame", game),
       format("<= ncurses (%.1f B) and <= 1.3 x least (%.1f B)", curses, 1.3 * least),
       format("%.1f B = %.2f x least (least %.1f, ncurses %.1f; %zu frames, %.2f "
              "changed cells each)",
              perFrame, perFrame / least, least, curses, out.frames, out.changedCells / frames),
       yesNo(out.frames > 0 && perFrame <= curses && perFrame <= 1.3 * least)});
}

void f8AtMenuRow(Table& table, const Latencies& latencies) {
  // A quick exit is not enough: the verdict also needs the terminal restored, and the row says so
  // when it was not.
  const double f8MenuMedian = median(latencies.f8Menu);
  table.add(
      Section::latency,
      {"F8 at the menu to exit", "median <= 5 ms",
       format("median %.2f ms (max %.2f, %zu runs; restore bytes read after %.2f ms)%s",
              f8MenuMedian, maxOf(latencies.f8Menu), latencies.f8Menu.size(),
              median(latencies.f8Restored), latencies.restored ? "" : ", terminal NOT restored"),
       yesNo(f8MenuMedian <= 5 && latencies.restored)});
}

void f8InRallyRow(Table& table, const Latencies& latencies) {
  // The verdict goes by the median, so a single slow run shows in the maximum without failing the
  // row.
  const double f8RallyMedian = median(latencies.f8Rally);
  table.add(Section::latency, {"F8 in a rally to the title drawn", "median <= 1 ms",
                               format("median %.2f ms (max %.2f, %zu times)", f8RallyMedian,
                                      maxOf(latencies.f8Rally), latencies.f8Rally.size()),
                               yesNo(f8RallyMedian <= 1)});
}

void escInRallyRow(Table& table, const std::vector<double>& escTimes, double speedCount) {
  // The goal is a bound on each press, so the slowest one is judged, not the median. The frame
  // comes from the design at the given speedCount, not from a measured period.
  const double frame = designMs(squashGame, speedCount, Level::advanced);
  table.add(Section::latency,
            {"Esc in a squash level-2 rally to the title drawn (keyboard protocol on)",
             format("at most one frame (%.1f ms)", frame),
             format("median %.2f ms, max %.2f ms (%zu times)", median(escTimes), maxOf(escTimes),
                    escTimes.size()),
             yesNo(maxOf(escTimes) <= frame)});
}

void keyToLevelScreenRow(Table& table, const Latencies& latencies) {
  const double keyMedian = median(latencies.keyToScreen);
  table.add(Section::latency,
            {"key b or a at the menu to the level screen drawn", "median <= 10 ms",
             format("median %.2f ms (max %.2f, %zu times)", keyMedian, maxOf(latencies.keyToScreen),
                    latencies.keyToScreen.size()),
             yesNo(keyMedian <= 10)});
}

void startUpRow(Table& table, const Latencies& latencies, const std::vector<double>& echoStarts) {
  // The time of /bin/echo stands beside the result as a measure of what starting a small program
  // costs on this machine; it has no part in the verdict.
  const double startMedian = median(latencies.startUp);
  table.add(Section::latency,
            {"start-up: exec to the banner drawn", "median <= 30 ms",
             format("median %.2f ms (max %.2f, %zu runs; /bin/echo's output: %.2f ms)", startMedian,
                    maxOf(latencies.startUp), latencies.startUp.size(), median(echoStarts)),
             yesNo(startMedian <= 30)});
}

// The CPU verdicts use utime+stime; the scheduler's count is printed next to it for comparison
// only.
void costRows(Table& table, const CostFigures& cost) {
  table.add(Section::cost, {"CPU while the menu waits (5 s)", "<= 1% of a core",
                            format("%.2f%% (utime+stime, %ld ticks; scheduler's count: %.2f%%)",
                                   cost.menuPercent, cost.menuTicks, cost.menuOnCpuPercent),
                            yesNo(cost.menuPercent <= 1.0)});
  table.add(Section::cost,
            {"CPU during a squash level-2 rally (5 s)", "<= 3% of a core",
             format("%.2f%% (utime+stime, %ld ticks; scheduler's count: %.2f%%)",
                    cost.rally.cpuTicksPercent, cost.rally.cpuTicks, cost.rally.cpuPercent),
             yesNo(cost.rally.cpuTicksPercent <= 3.0)});
  // The peak is in KB, so 12 MB is 12288. A negative peak fails the row, though it lies below the
  // limit.
  table.add(Section::cost, {"peak resident memory, squash rally of 5 s, SDL audio open", "<= 12 MB",
                            format("%.1f MB (VmHWM)", cost.peakKb / 1024.0),
                            yesNo(cost.peakKb >= 0 && cost.peakKb <= 12 * 1024)});
}

}  // namespace quorble::bench

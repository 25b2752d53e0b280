/*
 * Adds up, over each level of each run, what the game wrote, what ncurses writes for the same
 * frames and what the least encoding needs. Each rally's slice of the output becomes a
 * FrameSeries; ncurses' figure comes from a child process that replays it from a temporary script.
 * Both comparisons are checked against the series, so a mismatch stops the bench.
 */
#include "output_figures.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "frame_bytes.h"

namespace quorble::bench {

namespace {

std::size_t ncursesBytes(const std::string& replayBinary, const FrameSeries& series,
                         std::size_t& frames) {
  char path[] = "/tmp/quorble-bench-replay-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) throw std::runtime_error("mkstemp");
  ::close(fd);
  // The temporary stream closes at the end of this statement, so the script is fully on disk
  // before the child opens it.
  std::ofstream(path) << replayScript(series);
  const std::string command = "'" + replayBinary + "' " + path;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("popen");
  std::size_t bytes = 0;
  const int got = std::fscanf(pipe, "frames %zu bytes %zu", &frames, &bytes);
  const int status = ::pclose(pipe);
  ::unlink(path);
  // The exit status counts as well as the parsed line: a replay that showed a wrong screen exits
  // non-zero.
  if (got != 2 || status != 0) throw std::runtime_error("ncurses replay failed");
  return bytes;
}

}  // namespace

OutputFigures outputOf(const std::vector<PaceRun>& runs, const std::string& replayBinary) {
  OutputFigures figures;
  for (const PaceRun& run : runs) {
    for (const LevelRun& level : run.levels) {
      const FrameSeries series = framesOf(run.output, level.from, level.to);
      // A rally without frames adds nothing to any total, and no replay is started for it.
      if (series.frames.empty()) continue;
      std::size_t replayed = 0;
      figures.ncurses += ncursesBytes(replayBinary, series, replayed);
      expect(replayed == series.frames.size(), "ncurses replay lost frames");
      figures.frames += series.frames.size();
      figures.changedCells += series.totalChangedCells();
      figures.game += series.totalProgramBytes();
      const std::vector<std::string> least = leastEncoding(series);
      // The encoding has to reproduce the frames before its size may count as a lower figure.
      expect(showsFrames(run.output, series, least), "the least encoding misses a frame");
      for (const std::string& frame : least) figures.least += frame.size();
    }
  }
  return figures;
}

}  // namespace quorble::bench

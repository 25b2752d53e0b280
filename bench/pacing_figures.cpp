/*
 * Times the game's pacing code without a display. A Console runs on a platform whose spin, clock
 * and delay are real while its screen and key calls do nothing. measurePacing times single
 * calibration steps, then runs the calibrations, then times a frame delay; that order matters
 * because the delay is paced by the speed the last calibration left behind.
 */
#include "pacing_figures.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "console/audio_sink.h"
#include "console/console.h"
#include "console/terminal/calibration_spin.h"
#include "console/terminal/terminal_platform.h"
#include "games/levels.h"
#include "games/squash_rally.h"
#include "shell/program.h"

namespace quorble::bench {

namespace {

// The terminal platform's calibration spin, clock and delay without its display: what
// calibrateSpeed and busyDelay run on in the game, minus the terminal.
class PacingPlatform : public ConsolePlatform {
 public:
  // The spin is measured here, before any calibration can call it or unitsPerStep() can be asked
  // for.
  PacingPlatform() : terminal_(audio_) { spin_.measure(); }

  // Reports success with nothing opened, so the console can be used without a terminal.
  bool open(KeyboardInput&) override { return true; }
  void close(bool, const TextScreen&) override {}
  void present(const TextScreen&) override {}
  TimeOfDay localTimeOfDay() override { return terminal_.localTimeOfDay(); }
  std::int64_t monotonicNanos() override { return terminal_.monotonicNanos(); }
  void delay(std::uint64_t passes, const DelayPace& pace, const TextScreen& screen,
             KeyboardInput& keys) override {
    terminal_.delay(passes, pace, screen, keys);
  }
  void calibrationSpin() override { spin_.run(); }
  void idle(KeyboardInput&) override {}
  void waitTowards(std::int64_t, KeyboardInput&) override {}
  AudioSink& audio() override { return audio_; }

  std::uint64_t unitsPerStep() const { return spin_.unitsPerStep(); }

 private:
  SilentAudio audio_;
  TerminalPlatform terminal_;  // never opened: its clock and its sleep only
  CalibrationSpin spin_;
};

template <typename F>
double nanosOf(F&& body) {
  const auto start = std::chrono::steady_clock::now();
  body();
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

// Takes its own copy to sort. With an even count it gives the upper middle value: of 20 delays,
// the eleventh smallest. The list must not be empty, so measurePacing needs at least one
// calibration.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

PacingFigures measurePacing(int calibrations) {
  PacingPlatform platform;
  Console console(platform);
  console.openConsole();
  Program program(console);

  PacingFigures figures;
  figures.unitsPerStep = platform.unitsPerStep();

  constexpr int steps = 1'000;
  std::vector<double> step;
  // A single step is too short to time well, so each of the five samples is the mean of 1,000
  // steps, and the median then sets aside a sample that was interrupted.
  for (int i = 0; i < 5; ++i) {
    int sink = 0;
    step.push_back(nanosOf([&] {
                     for (int k = 0; k < steps; ++k) {
                       console.calibrationSpin();
                       sink += console.secondsOfDay();
                     }
                   }) /
                   steps);
    if (sink == -1) step.back() = 0;  // keeps the clock reads from being dropped
  }
  figures.stepNanos = median(step);

  std::vector<double> counts;
  for (int i = 0; i < calibrations; ++i) {
    calibrateSpeed(program);
    // Each calibration overwrites speedCount in the program's state, so it is saved before the
    // next one runs.
    counts.push_back(program.state.speedCount);
  }
  // The delays below are paced by the last measurement, as in the game.
  const float speedCount = program.state.speedCount;
  figures.speedCount = static_cast<int>(median(counts));
  // A speedCount of 500 makes 20,000 passes a second, so 50,000 ns each. This uses the median,
  // while the frame figures below use the last calibration.
  figures.passNanos = 1e9 / (40.0 * figures.speedCount);

  // A squash frame at level 2, as the game computes it.
  const float delayBase = speedCount * levelChoices[1].speedFactor;
  // Kept with its fraction for busyDelay; only the designed figures use the floored count.
  const float passes = squashFrameDelay(delayBase, levelChoices[1].level);
  figures.framePasses = std::floor(passes);
  figures.frameNanos = static_cast<double>(
      console.delayPace().endOfPass(static_cast<std::uint64_t>(figures.framePasses)));
  std::vector<double> delays;
  for (int i = 0; i < 20; ++i) {
    // Each sample includes the call itself as well as the sleep, which is what a frame in the game
    // would spend.
    delays.push_back(nanosOf([&] { console.busyDelay(passes); }));
  }
  figures.delayNanos = median(delays);
  console.closeConsole(true);
  return figures;
}

}  // namespace quorble::bench

#include "pacing_figures.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "console/audio_sink.h"
#include "console/console.h"
#include "console/terminal/spin_pacing.h"
#include "console/terminal/terminal_platform.h"
#include "shell/program.h"

namespace quorble::bench {

namespace {

// The terminal platform's pacing and clock without its display: what calibrateSpeed and
// busyDelay run on in the game, minus the terminal.
class PacingPlatform : public ConsolePlatform {
 public:
  PacingPlatform() : clockSource_(audio_) { pacing_.size(); }

  bool open(KeyboardInput&) override { return true; }
  void close(bool, const TextScreen&) override {}
  void present(const TextScreen&) override {}
  TimeOfDay localTimeOfDay() override { return clockSource_.localTimeOfDay(); }
  std::int64_t monotonicNanos() override { return clockSource_.monotonicNanos(); }
  void delayPass() override { pacing_.delayPass(); }
  void calibrationSpin() override { pacing_.calibrationSpin(); }
  void idle(KeyboardInput&) override {}
  void waitTowards(std::int64_t, KeyboardInput&) override {}
  AudioSink& audio() override { return audio_; }

  std::uint64_t unitsPerPass() const { return pacing_.unitsPerPass(); }

 private:
  SilentAudio audio_;
  TerminalPlatform clockSource_;  // never opened: only its clock is read
  SpinPacing pacing_;
};

template <typename F>
double nanosOf(F&& body) {
  const auto start = std::chrono::steady_clock::now();
  body();
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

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
  figures.unitsPerPass = platform.unitsPerPass();

  constexpr int passes = 40'000;
  std::vector<double> pass;
  for (int i = 0; i < 5; ++i) {
    pass.push_back(nanosOf([&] { console.busyDelay(passes); }) / passes);
  }
  figures.passNanos = median(pass);

  constexpr int steps = 1'000;
  std::vector<double> step;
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
    counts.push_back(program.state.speedCount);
  }
  figures.speedCount = static_cast<int>(median(counts));
  console.closeConsole(true);
  return figures;
}

}  // namespace quorble::bench

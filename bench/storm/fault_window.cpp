// The faults that come from the terminal's window: made too small for the game and back, and
// storms of size changes (resizes one after the other, or SIGWINCH sent again and again).
#include <signal.h>

#include <array>
#include <utility>

#include "faults.h"

namespace quorble::storm {

namespace {

// Each pair is rows then columns, and each falls short of 25 rows or of 80 columns, some of both.
constexpr std::array<std::pair<int, int>, 6> kTooSmall{
    {{24, 80}, {25, 79}, {20, 70}, {12, 40}, {25, 60}, {10, 100}}};
// A mix of sizes large enough for the game, such as 30 rows by 100 columns, and ones too small.
constexpr std::array<std::pair<int, int>, 7> kStormSizes{
    {{20, 70}, {30, 100}, {25, 80}, {24, 80}, {25, 79}, {40, 132}, {10, 40}}};

// Turns the pair round for the report: {24, 80} becomes "80x24".
std::string sizeName(std::pair<int, int> size) {
  return std::to_string(size.second) + "x" + std::to_string(size.first);
}

}  // namespace

void shrink(Stage& stage, int variant) {
  const auto size = kTooSmall[static_cast<std::size_t>(variant) % kTooSmall.size()];
  stage.storm.report.injected("window too small and back", sizeName(size));
  stage.term.resize(size.first, size.second);
  const bool notice = stage.term.waitFor([&] { return noticeShown(stage.term); }, 3000ms);
  stage.storm.report.check("screen: a notice while the terminal is too small", notice,
                           sizeName(size) + "\n" + stage.term.dump());
  // Stays small for 300 to 1999 ms. Variant 8000 takes size 8000 % 6 = 2, 70x20, and holds it for
  // 300 + 1000 = 1300 ms.
  stage.term.pumpFor(milliseconds(300 + (variant >> 3) % 1700));
  stage.term.resize(25, 80);
  stage.expectWhole("the window made large enough again");
}

void winchStorm(Stage& stage, int variant) {
  // The lowest bit picks resizes or bare signals, the bits above it the count, 100 to 299: variant
  // 7 sends 103 signals.
  const int count = 100 + (variant >> 1) % 200;
  if (variant % 2 == 0) {
    stage.storm.report.injected("SIGWINCH storm", "resizes");
    for (int i = 0; i < count; ++i) {
      const auto [rows, cols] = kStormSizes[static_cast<std::size_t>(i) % kStormSizes.size()];
      stage.term.resize(rows, cols);
      if (i % 10 == 0) stage.term.pumpFor(1ms);
    }
    // The loop can stop on a size that is too small: 105 resizes end at index 104 % 7 = 6, 40x10.
    // The whole screen expected below needs 80x25 first.
    stage.term.resize(25, 80);
  } else {
    stage.storm.report.injected("SIGWINCH storm", "signals");
    for (int i = 0; i < count; ++i) {
      ::kill(stage.game, SIGWINCH);
      if (i % 10 == 0) stage.term.pumpFor(1ms);
    }
  }
  stage.term.pumpFor(100ms);
  stage.expectWhole("a SIGWINCH storm");
}

}  // namespace quorble::storm

// Cost of the two hottest console paths: pollTraps with nothing pending, and one busyDelay
// pass on a platform whose pass itself costs nothing.
#include <chrono>
#include <cstdio>

#include "console/console.h"
#include "console/headless/headless_platform.h"

namespace {

class FreePassPlatform : public quorble::HeadlessPlatform {
 public:
  void delayPass() override {}
  void present(const quorble::TextScreen&) override {}
};

template <typename F>
double nanosPerCall(long calls, F&& body) {
  const auto start = std::chrono::steady_clock::now();
  body(calls);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(calls);
}

}  // namespace

int main() {
  FreePassPlatform platform;
  quorble::Console console(platform);
  console.openConsole();
  console.enableF8Trap();
  console.armF8Trap([] {});

  constexpr long calls = 200'000'000;
  const double poll = nanosPerCall(calls, [&](long n) {
    for (long i = 0; i < n; ++i) console.pollTraps();
  });
  const double pass =
      nanosPerCall(calls, [&](long n) { console.busyDelay(static_cast<double>(n)); });

  std::printf("%-40s %8.2f ns\n", "pollTraps, nothing pending", poll);
  std::printf("%-40s %8.2f ns\n", "busyDelay pass (pass cost excluded)", pass);
  return 0;
}

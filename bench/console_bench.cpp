// Cost of the two hottest console paths: pollTraps with nothing pending, and a busyDelay call
// on a platform whose delay itself takes no time.
#include <chrono>
#include <cstdio>

#include "console/console.h"
#include "console/headless/headless_platform.h"

namespace {

// With delay and present doing nothing, the time left is what the console itself spends on a call.
class FreeDelayPlatform : public quorble::HeadlessPlatform {
 public:
  void delay(std::uint64_t, const quorble::DelayPace&, const quorble::TextScreen&,
             quorble::KeyboardInput&) override {}
  void present(const quorble::TextScreen&) override {}
};

// The body gets the count and loops itself, so the clock is read only twice and its cost is spread
// over all the calls. The count must not be zero.
template <typename F>
double nanosPerCall(long calls, F&& body) {
  const auto start = std::chrono::steady_clock::now();
  body(calls);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(calls);
}

}  // namespace

int main() {
  FreeDelayPlatform platform;
  quorble::Console console(platform);
  console.openConsole();
  console.enableF8Trap();
  // Armed with an empty handler, so polling is measured with a trap set.
  console.armF8Trap([] {});

  constexpr long calls = 200'000'000;
  const double poll = nanosPerCall(calls, [&](long n) {
    for (long i = 0; i < n; ++i) console.pollTraps();
  });
  // A tenth of the calls, 20 million, as is the count the time is divided by.
  const double delay = nanosPerCall(calls / 10, [&](long n) {
    for (long i = 0; i < n; ++i) console.busyDelay(8952.75);
  });

  std::printf("%-40s %8.2f ns\n", "pollTraps, nothing pending", poll);
  std::printf("%-40s %8.2f ns\n", "busyDelay call (the wait excluded)", delay);
  return 0;
}

#pragma once

// The load the bench puts the game under, and the load it finds: a busy loop on a core, this
// process pinned to one, and how much other work the machine did meanwhile.

#include <sched.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace quorble::bench {

// A busy loop on one core, for as long as this object lives (and never longer than this
// process: the kernel ends it with us).
class BusyCore {
 public:
  explicit BusyCore(int cpu);
  ~BusyCore();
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
  explicit OtherWork(const std::vector<pid_t>& leftOut = {});
  double cores() const;

 private:
  std::chrono::steady_clock::time_point at_;
  double machine_;
  double ours_;
  std::vector<std::pair<pid_t, double>> leftOut_;
};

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

// The machine's load average, "1.23 (1 min), 0.98 (5 min)".
std::string loadAverage();

}  // namespace quorble::bench

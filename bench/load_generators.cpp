/*
 * Makes load with a forked child that spins on one core, and measures other load by subtraction.
 * OtherWork reads CPU seconds for the machine, this process and the left-out processes when built;
 * cores() reads them again and divides what remains of the growth by the wall time between. The
 * result therefore covers the span from construction to the call, and cores() can be called
 * repeatedly.
 */
#include "load_generators.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "harness/process_look.h"

namespace quorble::bench {

namespace {

double secondsOf(pid_t pid) {
  return static_cast<double>(harness::cpuTicks(pid)) / ::sysconf(_SC_CLK_TCK);
}

double machineBusySeconds() {
  std::ifstream stat("/proc/stat");
  std::string cpu;
  double user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
  // The first line of /proc/stat sums all CPUs. Idle and iowait are read only to reach the fields
  // behind them.
  stat >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal;
  return (user + nice + system + irq + softirq + steal) / ::sysconf(_SC_CLK_TCK);
}

double ourSeconds() {
  double total = 0;
  // RUSAGE_CHILDREN counts only children already waited for, so a BusyCore still spinning is not
  // in it and has to be named in leftOut.
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage usage{};
    ::getrusage(who, &usage);
    total += usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
             usage.ru_stime.tv_usec / 1e6;
  }
  return total;
}

}  // namespace

BusyCore::BusyCore(int cpu) {
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    ::sched_setaffinity(0, sizeof set, &set);
    // The empty asm counts as a side effect, so the compiler has to keep the endless loop.
    for (;;) asm volatile("" ::: "memory");
  }
}

BusyCore::~BusyCore() {
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

OtherWork::OtherWork(const std::vector<pid_t>& leftOut)
    : at_(std::chrono::steady_clock::now()), machine_(machineBusySeconds()), ours_(ourSeconds()) {
  for (pid_t pid : leftOut) leftOut_.push_back({pid, secondsOf(pid)});
}

double OtherWork::cores() const {
  double other = machineBusySeconds() - machine_ - (ourSeconds() - ours_);
  for (const auto& [pid, seconds] : leftOut_) other -= secondsOf(pid) - seconds;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - at_).count();
  // 3 s of other work over 2 s gives 1.5 cores. Tick rounding can take the difference below zero,
  // hence the floor.
  return std::max(0.0, other / seconds);
}

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five;
  in >> one >> five;
  return one + " (1 min), " + five + " (5 min)";
}

}  // namespace quorble::bench

/*
 * Tallies a run's games, faults and checks and prints them to one stream. check counts a pass
 * silently, but stores a failure and prints it at once with the command that replays the run.
 * summary prints the totals from the same counters, and ends with the stored failures if there are
 * any. A failure is labelled with the place last given to at, so at has to be called before the
 * checks it is meant for.
 */
#include "report.h"

#include <stdlib.h>

#include <fstream>
#include <iomanip>

namespace quorble::storm {

Report::Report(std::uint64_t seed, std::chrono::seconds length, std::ostream& out)
    : seed_(seed), length_(length), out_(out) {}

void Report::gamePlayed(bool squash) {
  ++(squash ? squashGames_ : tennisGames_);
}

void Report::injected(std::string_view fault, std::string_view detail) {
  // A fault or detail met for the first time is created with a count of 0, so it stands at 1 after
  // this.
  ++faults_[std::string(fault)][std::string(detail)];
}

bool Report::check(std::string_view name, bool ok, const std::string& seen) {
  if (ok) {
    ++passed_[std::string(name)];
    return true;
  }
  std::string line = where_ + ": " + std::string(name) + " failed";
  if (!seen.empty()) line += ": " + seen;
  failures_.push_back(line);
  // The flush at the end gets the failure out even if the storm itself dies soon after.
  out_ << "storm: FAILED " << line << "\n"
       << "storm: replay with: make storm SECONDS=" << length_.count() << " SEED=" << seed_
       << std::endl;
  return false;
}

void Report::note(const std::string& line) {
  out_ << "storm: " << line << std::endl;
}

std::string Report::load() {
  std::ifstream in("/proc/loadavg");
  std::string lastMinute;
  in >> lastMinute;
  return lastMinute;
}

void Report::summary(std::chrono::steady_clock::duration ran) const {
  const auto minutes = std::chrono::duration<double, std::ratio<60>>(ran).count();
  out_ << "\nstorm: load average " << load() << " at the end\n";
  // The fixed format stays set on the stream, while setw holds for one item only and is repeated
  // in each row below.
  out_ << "\nstorm: seed " << seed_ << ", " << std::fixed << std::setprecision(1) << minutes
       << " min, " << sessions_ << " sessions, " << squashGames_ + tennisGames_ << " games ("
       << squashGames_ << " squash, " << tennisGames_ << " tennis)\n";
  out_ << "\nfaults injected:\n";
  for (const auto& [fault, details] : faults_) {
    int total = 0;
    std::string kinds;
    for (const auto& [detail, count] : details) {
      total += count;
      // Injections without a detail count in the total only: two of those and three of kind "a"
      // print as 5 and "(a 3)".
      if (!detail.empty())
        kinds += (kinds.empty() ? "" : ", ") + detail + " " + std::to_string(count);
    }
    out_ << "  " << std::setw(6) << total << "  " << fault;
    if (!kinds.empty()) out_ << " (" << kinds << ")";
    out_ << "\n";
  }
  out_ << "\nchecks held:\n";
  for (const auto& [name, count] : passed_) {
    out_ << "  " << std::setw(6) << count << "  " << name << "\n";
  }
  if (failures_.empty()) {
    out_ << "\nstorm: every check held (seed " << seed_ << ")" << std::endl;
    return;
  }
  out_ << "\nstorm: " << failures_.size() << " checks failed (seed " << seed_
       << "; make storm SECONDS=" << length_.count() << " SEED=" << seed_ << " replays):\n";
  for (const std::string& failure : failures_) out_ << "  " << failure << "\n";
  out_.flush();
}

void Report::keep(const std::string& name, const std::string& bytes) {
  // The folder is made at the first call and used again after that. If it cannot be made, nothing
  // is kept and the next call tries again.
  if (keptIn_.empty()) {
    char pattern[] = "/tmp/quorble-storm-kept-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return;
    keptIn_ = pattern;
  }
  const std::string path = keptIn_ + "/" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  note("what the terminal of " + name + " was sent: " + path);
}

}  // namespace quorble::storm

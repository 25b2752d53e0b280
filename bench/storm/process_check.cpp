/*
 * Reads the state of a process from /proc and holds later readings against a baseline. lookAt
 * gathers the figures and describe puts them into words for FlatCheck::sample. The first reading
 * that succeeds becomes the baseline and is compared with nothing; so does a later one that shows
 * more libraries than the baseline. Other readings are checked for memory, descriptors and
 * threads.
 */
#include "process_check.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "harness/process_look.h"

namespace quorble::storm {

namespace fs = std::filesystem;

namespace {

// A file table as its descriptors and what each is.
std::map<std::string, std::string> fileTable(const fs::path& fdFolder) {
  std::map<std::string, std::string> table;
  std::error_code error;
  // A folder that cannot be opened, as when the thread has just ended, gives an empty table here
  // instead of an exception.
  for (const auto& entry : fs::directory_iterator(fdFolder, error)) {
    table[entry.path().filename().string()] = fs::read_symlink(entry.path(), error).string();
  }
  return table;
}

}  // namespace

std::optional<ProcessLook> lookAt(pid_t pid) {
  const fs::path proc = "/proc/" + std::to_string(pid);
  const std::optional<long> resident = harness::procStatus(pid, "VmRSS");
  const std::optional<long> threads = harness::procStatus(pid, "Threads");
  if (!resident || !threads) return std::nullopt;
  ProcessLook look;
  look.residentKb = *resident;
  look.threads = static_cast<int>(*threads);
  // Threads that share a table list the same descriptors: each table counted once.
  std::set<std::map<std::string, std::string>> tables;
  std::error_code error;
  for (const auto& task : fs::directory_iterator(proc / "task", error)) {
    tables.insert(fileTable(task.path() / "fd"));
  }
  // Three threads on one table of 8 descriptors and a fourth with its own table of 5 add up to 13,
  // not 29.
  for (const auto& table : tables) look.descriptors += static_cast<int>(table.size());
  std::set<std::string> libraries;
  std::ifstream maps(proc / "maps");
  for (std::string line; std::getline(maps, line);) {
    const std::size_t path = line.find('/');
    // A library is mapped in several pieces, one line each with the same path, so the set counts
    // it once.
    if (path != std::string::npos && line.find(".so", path) != std::string::npos) {
      libraries.insert(line.substr(path));
    }
  }
  look.libraries = static_cast<int>(libraries.size());
  return look;
}

std::string describe(const ProcessLook& look) {
  return std::to_string(look.residentKb) + " kB resident, " + std::to_string(look.descriptors) +
         " descriptors, " + std::to_string(look.threads) + " threads, " +
         std::to_string(look.libraries) + " libraries";
}

void FlatCheck::sample(Report& report, pid_t pid) {
  const std::optional<ProcessLook> look = lookAt(pid);
  if (!report.check("process: still running at the menu", look.has_value())) return;
  last_ = look;
  if (!baseline_ || look->libraries > baseline_->libraries) {
    if (baseline_) report.note("a library loaded since: the baseline moves to " + describe(*look));
    baseline_ = look;
    return;
  }
  const std::string seen = describe(*look) + " against " + describe(*baseline_);
  // Memory is bounded only from above: with a baseline of 5000 kB, 6024 holds and 6025 fails.
  // Descriptors and threads must be equal, so a drop fails too.
  report.check("process: memory stays flat", look->residentKb <= baseline_->residentKb + kSlackKb,
               seen);
  report.check("process: open descriptors stay flat", look->descriptors == baseline_->descriptors,
               seen);
  report.check("process: threads stay flat", look->threads == baseline_->threads, seen);
}

}  // namespace quorble::storm

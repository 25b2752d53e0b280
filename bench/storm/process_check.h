#pragma once

// The game's process over a session, looked at from /proc at the menu after each game: its
// resident memory, its open descriptors (in each file table its threads have: the sound
// threads keep one of their own) and its threads must stay where they were after the first
// game. A library loaded since (the sound libraries load at their first use) moves the
// baseline, once, and says so.

#include <sys/types.h>

#include <optional>
#include <string>

#include "report.h"

namespace quorble::storm {

struct ProcessLook {
  long residentKb = 0;
  int descriptors = 0;
  int threads = 0;
  int libraries = 0;
};
std::optional<ProcessLook> lookAt(pid_t pid);
std::string describe(const ProcessLook& look);

class FlatCheck {
 public:
  // Memory may wander this much above the baseline without counting as growth.
  static constexpr long kSlackKb = 1024;
  void sample(Report& report, pid_t pid);
  void reset() { baseline_.reset(); }
  const std::optional<ProcessLook>& baseline() const { return baseline_; }
  const std::optional<ProcessLook>& last() const { return last_; }

 private:
  std::optional<ProcessLook> baseline_;
  std::optional<ProcessLook> last_;
};

}  // namespace quorble::storm

#pragma once

// The real game on a pseudo-terminal, for measuring: every read of the pty master is kept with
// the time it returned, and the screen is followed through libvterm so the driver can wait for
// what a person would see. The child's exit is watched through a pidfd, so its moment is known
// to the poll, not to a later waitpid.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace quorble::bench {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// One read of the master: the output bytes up to `end` arrived at `at`.
struct ReadMark {
  Clock::time_point at;
  std::size_t end = 0;
};

class PtyRun {
 public:
  static constexpr int rows = 25;
  static constexpr int columns = 80;

  PtyRun();
  ~PtyRun();
  PtyRun(const PtyRun&) = delete;
  PtyRun& operator=(const PtyRun&) = delete;

  // Forks and runs the binary on a fresh 80x25 pty (TERM=xterm-256color, LC_ALL=C.UTF-8, no
  // COLORTERM). Returns the moment just before the fork. Throws std::runtime_error on failure.
  Clock::time_point start(const std::string& binary, const std::vector<std::string>& args = {});
  pid_t pid() const { return pid_; }

  // Writes bytes to the master as typed keys; returns the moment just before the write.
  Clock::time_point send(std::string_view bytes);

  // Reads until the predicate holds after a read; the time of that read, or nothing when the
  // deadline passed or the program ended first.
  std::optional<Clock::time_point> waitFor(const std::function<bool()>& predicate,
                                           milliseconds within);
  // Text anywhere on the screen, on an 80-column row or a doubled 40-column one.
  std::optional<Clock::time_point> waitForText(std::string_view text, milliseconds within);
  // Reads whatever arrives for that long.
  void pumpFor(milliseconds duration);
  // Reads on until the child has exited; the moment the exit was seen.
  std::optional<Clock::time_point> waitExit(milliseconds within);
  bool exited() const { return exited_; }
  int exitStatus() const { return status_; }

  // The screen: glyph (0 for an empty cell) and text of a row, 1-based.
  char32_t glyph(int row, int column) const;
  std::string rowText(int row) const;
  // The 40-column reading of a row: every other terminal cell.
  std::string rowText40(int row) const;
  bool contains(std::string_view text) const;
  bool canonicalMode() const;

  const std::string& output() const { return output_; }
  const std::vector<ReadMark>& reads() const { return reads_; }

 private:
  // One poll and read; false at the deadline or once both the child and the pty are done.
  bool pumpOnce(Clock::time_point deadline);
  void writeToMaster(std::string_view bytes);
  static void vtermOutput(const char* bytes, std::size_t len, void* user);
  void stop();

  int master_ = -1;
  int pidfd_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  bool closed_ = false;
  int status_ = -1;
  Clock::time_point exitSeen_{};
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::string output_;
  std::vector<ReadMark> reads_;
};

}  // namespace quorble::bench

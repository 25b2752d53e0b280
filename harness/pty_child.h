#pragma once

// A program run on a pseudo-terminal of its own: the fork and exec with a clean signal state and
// a chosen environment, the pty's mode and size, its hang-up, and the program's end seen through
// a pidfd. What the program writes is read by whoever holds the master side (PtyScreen); this
// part only starts, types into and ends. Also the run with no terminal at all.

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace quorble::harness {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Generous by default: the machines running the tests are shared.
inline constexpr milliseconds kAppearWithin{5000};

// How a child process ended.
struct ExitStatus {
  int code = -1;   // exit status when it exited
  int signal = 0;  // the signal when it was killed by one
  static ExitStatus exited(int code) { return {code, 0}; }
  static ExitStatus killedBy(int signal) { return {-1, signal}; }
  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};
std::ostream& operator<<(std::ostream& out, const ExitStatus& status);

// The terminal mode of the pty: the four flag words and the control characters, comparable like
// `stty -g` output. Equality looks at the flag words only.
struct TermMode {
  tcflag_t iflag = 0, oflag = 0, cflag = 0, lflag = 0;
  std::vector<cc_t> cc;
  static TermMode from(const termios& t);
  bool canonical() const { return (lflag & ICANON) != 0; }
  bool echoes() const { return (lflag & ECHO) != 0; }
  friend bool operator==(const TermMode& a, const TermMode& b) {
    return a.iflag == b.iflag && a.oflag == b.oflag && a.cflag == b.cflag && a.lflag == b.lflag;
  }
};
std::ostream& operator<<(std::ostream& out, const TermMode& mode);

// How the program is started on its pty.
struct ChildOptions {
  int rows = 25;
  int cols = 80;
  // Added to (or replacing) the environment; nullopt removes a variable. TERM=xterm-256color and
  // LC_ALL=C.UTF-8 are set unless overridden here.
  std::map<std::string, std::optional<std::string>> env;
  std::vector<std::string> args;  // command-line arguments after the program name
  bool stdinIsTty = true;         // false: stdin is /dev/null, stdout and stderr stay on the pty
  // false: the terminal starts with its signal keys off (stty -isig). A Ctrl+C typed just as the
  // program hands the terminal back is then a plain byte, where it would otherwise throw away
  // the program's last output before it is read.
  bool signalKeys = true;
};

class PtyChild {
 public:
  PtyChild() = default;
  ~PtyChild();  // kills a program that is still running
  PtyChild(const PtyChild&) = delete;
  PtyChild& operator=(const PtyChild&) = delete;

  // Opens a pty of rows x cols and starts the program on it, leading its own session; gives the
  // moment just before the pty was opened. Throws std::runtime_error if it cannot.
  Clock::time_point start(const std::string& binary, const ChildOptions& options);
  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // The master side, non-blocking, to read the output from (-1 after hangUp), and a pidfd that
  // becomes readable when the program ends.
  int master() const { return master_; }
  int endFd() const { return status_ ? -1 : pidfd_; }

  // Writes bytes to the program as typed on the terminal, waiting while the pty is full.
  void write(std::string_view bytes);

  // Changes the window size: the kernel sends the program SIGWINCH.
  void resize(int rows, int cols);
  // Closes the master side, as when a terminal window is closed: the kernel hangs up the
  // program's side.
  void hangUp();

  // Reaps the program once endFd() has become readable, noting when.
  void noteEnd();
  const std::optional<ExitStatus>& status() const { return status_; }
  Clock::time_point endedAt() const { return endedAt_; }
  // Kills the program's whole process group and reaps it.
  void kill();

  // The pty's mode before the program started and now (throws once the master is closed).
  const TermMode& modeAtStart() const { return modeAtStart_; }
  TermMode modeNow() const;

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  int pidfd_ = -1;
  std::optional<ExitStatus> status_;
  Clock::time_point endedAt_{};
  TermMode modeAtStart_;
};

// A run with no terminal at all: stdin from a file (or /dev/null), stdout and stderr to pipes.
struct PipedRun {
  std::optional<ExitStatus> status;  // empty if it did not end in time (it is then killed)
  std::string out;
  std::string err;
};
PipedRun runWithoutTerminal(const std::string& binary, const std::string& stdinPath = "/dev/null",
                            milliseconds within = kAppearWithin,
                            const std::vector<std::string>& args = {});

// A poll timeout that does not wake before the deadline (rounded up, so the last fraction of a
// millisecond is slept rather than spun).
int remainingMs(Clock::time_point deadline);

}  // namespace quorble::harness

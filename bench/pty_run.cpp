/*
 * Runs a program on a pseudo-terminal and plays the terminal for it. start() forks the child; from
 * then on pumpOnce() is the one place that reads output and notices the exit, and the wait methods
 * loop over it. Each read goes to the raw output, to a list of time marks and to libvterm, whose
 * screen the text methods search. Nothing is read between calls, so a caller has to keep pumping
 * or a busy child will block on a full pty.
 */
#include "pty_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "frame_bytes.h"

extern char** environ;

namespace quorble::bench {

namespace {

// Rounds up so that poll does not wake just before the deadline and spin: 2.7 ms left becomes 2 +
// 1 = 3. The lower bound matters because poll takes a negative timeout as forever.
int msUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count() + 1;
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

}  // namespace

PtyRun::PtyRun() {
  vt_ = vterm_new(rows, columns);
  vterm_set_utf8(vt_, 1);
  // A terminal answers queries; a program waiting for the answer must get one.
  vterm_output_set_callback(vt_, &PtyRun::vtermOutput, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

PtyRun::~PtyRun() {
  stop();
  if (vt_) vterm_free(vt_);
}

// Can be called more than once: the descriptors go back to -1. A child already waited for is not
// signalled, since its pid may belong to another process by then.
void PtyRun::stop() {
  if (pid_ > 0 && !exited_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    exited_ = true;
  }
  if (pidfd_ >= 0) ::close(pidfd_);
  if (master_ >= 0) ::close(master_);
  pidfd_ = master_ = -1;
}

// Called by libvterm from inside vterm_input_write, so answers to the child's queries go out while
// its output is being read.
void PtyRun::vtermOutput(const char* bytes, std::size_t len, void* user) {
  static_cast<PtyRun*>(user)->writeToMaster(std::string_view(bytes, len));
}

void PtyRun::writeToMaster(std::string_view bytes) {
  while (!bytes.empty() && master_ >= 0) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // The master is non-blocking. When the pty's input is full this waits up to 100 ms for room
    // and tries again; other errors drop the rest of the bytes.
    if (n < 0 && errno == EAGAIN) {
      pollfd p{master_, POLLOUT, 0};
      ::poll(&p, 1, 100);
      continue;
    }
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

Clock::time_point PtyRun::start(const std::string& binary, const std::vector<std::string>& args) {
  // Everything the child needs is made before the fork.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    // TERM and LC_ALL are replaced below; COLORTERM is left out altogether, so the child sees the
    // same terminal whatever the bench was started from.
    if (entry.starts_with("TERM=") || entry.starts_with("LC_ALL=") ||
        entry.starts_with("COLORTERM=")) {
      continue;
    }
    env.emplace_back(entry);
  }
  env.emplace_back("TERM=xterm-256color");
  env.emplace_back("LC_ALL=C.UTF-8");
  // These pointers lead into the strings of env, which must not grow or change from here until the
  // exec.
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> words{binary};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  winsize size{};
  size.ws_row = rows;
  size.ws_col = columns;
  // Taken before the fork, so a start-up time measured from it includes the fork and the exec.
  const Clock::time_point before = Clock::now();
  const pid_t pid = ::forkpty(&master_, nullptr, nullptr, &size);
  if (pid < 0) throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
  if (pid == 0) {
    // A blocked signal stays blocked across exec, so the child starts with an empty mask.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Closes each descriptor from 3 up, leaving the child only its terminal on 0, 1 and 2.
    syscall(SYS_close_range, 3U, ~0U, 0U);
    ::execve(binary.c_str(), argv.data(), envp.data());
    // _exit skips the parent's exit handlers and unwritten stdio buffers, which the child has
    // copies of.
    _exit(127);
  }
  pid_ = pid;
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  // A pidfd becomes readable when the process ends, so one poll can wait for both output and exit.
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd_ < 0) throw std::runtime_error(std::string("pidfd_open: ") + std::strerror(errno));
  return before;
}

Clock::time_point PtyRun::send(std::string_view bytes) {
  const Clock::time_point at = Clock::now();
  writeToMaster(bytes);
  return at;
}

// One poll and at most one read. True means something happened or a signal interrupted the wait;
// false means the time ran out, poll failed, or both the output and the process have ended.
bool PtyRun::pumpOnce(Clock::time_point deadline) {
  if (closed_ && exited_) return false;
  // poll skips an entry whose descriptor is -1, so a side that has finished no longer wakes it.
  pollfd fds[2] = {{closed_ ? -1 : master_, POLLIN, 0}, {exited_ ? -1 : pidfd_, POLLIN, 0}};
  const int ready = ::poll(fds, 2, msUntil(deadline));
  if (ready < 0 && errno == EINTR) return true;
  if (ready <= 0) return false;
  if (fds[1].revents & POLLIN) {
    exitSeen_ = Clock::now();
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    exited_ = true;
    // Follows the shell's convention: a child killed by SIGKILL (9) gives 137.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    char buffer[65536];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    const Clock::time_point at = Clock::now();
    if (n > 0) {
      output_.append(buffer, static_cast<std::size_t>(n));
      // Pairs the time with the output's length after this read, so a byte offset can later be
      // traced to the moment it arrived.
      reads_.push_back(ReadMark{at, output_.size()});
      vterm_input_write(vt_, buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      closed_ = true;  // EIO: the child's side is gone and everything it wrote was read
    }
  }
  return true;
}

std::optional<Clock::time_point> PtyRun::waitFor(const std::function<bool()>& predicate,
                                                 milliseconds within) {
  const Clock::time_point deadline = Clock::now() + within;
  if (predicate()) return Clock::now();
  while (Clock::now() < deadline) {
    const std::size_t before = reads_.size();
    if (!pumpOnce(deadline)) break;
    // The predicate is costly when it searches the screen, so it runs again only after new output.
    // The time returned is that of the read that made it true, without the cost of the check.
    if (reads_.size() != before && predicate()) return reads_.back().at;
  }
  return std::nullopt;
}

std::optional<Clock::time_point> PtyRun::waitForText(std::string_view text, milliseconds within) {
  return waitFor([&] { return contains(text); }, within);
}

void PtyRun::pumpFor(milliseconds duration) {
  const Clock::time_point deadline = Clock::now() + duration;
  while (Clock::now() < deadline) {
    // False alone may just be the deadline, which the loop tests itself; leaving early needs both
    // sides finished.
    if (!pumpOnce(deadline) && closed_ && exited_) break;
  }
}

std::optional<Clock::time_point> PtyRun::waitExit(milliseconds within) {
  const Clock::time_point deadline = Clock::now() + within;
  while (!exited_ && Clock::now() < deadline) {
    if (!pumpOnce(deadline) && !exited_) break;
  }
  if (!exited_) return std::nullopt;
  // The last output is still on its way to the master; read it for the screen.
  while (!closed_ && pumpOnce(Clock::now() + milliseconds(200))) {
  }
  return exitSeen_;
}

// Rows and columns count from 1 here and from 0 in libvterm. An empty cell gives 0, which the row
// methods turn into a space.
char32_t PtyRun::glyph(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  return cell.chars[0];
}

std::string PtyRun::rowText(int row) const {
  std::string text;
  for (int c = 1; c <= columns; ++c) {
    const char32_t g = glyph(row, c);
    appendUtf8(text, g == 0 ? U' ' : g);
  }
  return text;
}

// Reads the odd columns only, for text drawn at double width: "S Q U A S H" on the screen comes
// back as "SQUASH".
std::string PtyRun::rowText40(int row) const {
  std::string text;
  for (int c = 1; c <= columns; c += 2) {
    const char32_t g = glyph(row, c);
    appendUtf8(text, g == 0 ? U' ' : g);
  }
  return text;
}

// Looks at one row at a time, at both widths, so text that wraps onto the next row is not found.
bool PtyRun::contains(std::string_view text) const {
  for (int r = 1; r <= rows; ++r) {
    if (rowText(r).find(text) != std::string::npos) return true;
    if (rowText40(r).find(text) != std::string::npos) return true;
  }
  return false;
}

// On Linux the master answers for the terminal settings the child changes. True needs line input
// and echo both on, the state a program should leave behind; with the master closed it is false.
bool PtyRun::canonicalMode() const {
  termios mode{};
  if (master_ < 0 || ::tcgetattr(master_, &mode) != 0) return false;
  return (mode.c_lflag & ICANON) != 0 && (mode.c_lflag & ECHO) != 0;
}

}  // namespace quorble::bench

/*
 * Starts programs on a pty or on plain pipes and follows them to their end. Arguments and
 * environment are prepared before the fork, and the child then only sets up its descriptors and
 * signals and calls exec. In PtyChild, status_ marks a program that has been reaped: once it is
 * set, the pid is neither waited for nor signalled again. runWithoutTerminal does the whole run in
 * one call, under one deadline for both the output and the end.
 */
#include "harness/pty_child.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace quorble::harness {

namespace {

// Call it straight after the failed call, before anything else can change errno.
std::runtime_error systemError(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

ExitStatus decodeWaitStatus(int status) {
  if (WIFSIGNALED(status)) return ExitStatus::killedBy(WTERMSIG(status));
  return ExitStatus::exited(WEXITSTATUS(status));
}

// Waits until the process has ended (or the deadline passes) and reaps it.
std::optional<ExitStatus> reap(pid_t pid, Clock::time_point deadline) {
  // waitpid has no timeout, so the pidfd does the waiting and waitpid only collects. Without a
  // pidfd the status is asked for once, at once.
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    while (poll(&p, 1, remainingMs(deadline)) < 0 && errno == EINTR) {
    }
    close(pidfd);
  }
  int status = 0;
  pid_t got;
  // WNOHANG gives 0 for a program still running after the deadline; the caller then gets nothing
  // and has to kill it.
  while ((got = waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (got == pid) return decodeWaitStatus(status);
  return std::nullopt;
}

// The second kill reaches a child that has not yet become a group leader. The wait may block,
// since SIGKILL can be neither caught nor ignored.
void killAndReap(pid_t pid) {
  ::kill(-pid, SIGKILL);  // the child leads its own process group
  ::kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// The child's environment, built before fork so the child only calls async-signal-safe code.
std::vector<std::string> childEnvironment(const ChildOptions& options) {
  std::map<std::string, std::optional<std::string>> overrides{{"TERM", "xterm-256color"},
                                                              {"LC_ALL", "C.UTF-8"}};
  // The caller's values go over the two defaults, so env can also change or remove TERM and
  // LC_ALL.
  for (const auto& [name, value] : options.env) overrides[name] = value;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string_view entry(*e);
    std::string name(entry.substr(0, entry.find('=')));
    // Inherited entries with an overridden name are left out, so no name appears twice, and a name
    // set to nullopt is simply never added back.
    if (!overrides.contains(name)) env.emplace_back(entry);
  }
  for (const auto& [name, value] : overrides) {
    if (value) env.push_back(name + "=" + *value);
  }
  return env;
}

// The result points into texts, which must stay alive and unchanged until the exec. execve needs
// the null at the end to find where the list stops.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (auto& t : texts) result.push_back(t.data());
  result.push_back(nullptr);
  return result;
}

// In the child after fork: a clean signal state and no descriptors but 0, 1 and 2.
void resetChildSignals() {
  sigset_t all;
  sigemptyset(&all);
  // A blocked or ignored signal stays so across exec, so both the mask and the dispositions are
  // put back before it.
  sigprocmask(SIG_SETMASK, &all, nullptr);
  for (int sig :
       {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGTTOU, SIGTTIN, SIGCHLD}) {
    signal(sig, SIG_DFL);
  }
  syscall(SYS_close_range, 3U, ~0U, 0U);
}

// Comes back from execve only on failure. _exit skips the exit handlers and stdio buffers copied
// from the parent, which would otherwise run or be written twice.
[[noreturn]] void execOrDie(const char* binary, char** argv, char** envp) {
  execve(binary, argv, envp);
  const char* msg = "pty_child: cannot run the program\n";
  ssize_t ignored = ::write(2, msg, std::strlen(msg));
  (void)ignored;
  _exit(127);
}

void setNonBlocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  fcntl(fd, F_SETFD, FD_CLOEXEC);
}

}  // namespace

int remainingMs(Clock::time_point deadline) {
  // With 0.4 ms left the count is cut to 0 and becomes 1; 5 ms past the deadline gives -4, raised
  // to 0, because poll takes a negative timeout as no limit. One poll lasts a minute at most.
  auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count() + 1;
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

std::ostream& operator<<(std::ostream& out, const ExitStatus& status) {
  if (status.signal != 0) return out << "killed by signal " << status.signal;
  return out << "exit status " << status.code;
}

TermMode TermMode::from(const termios& t) {
  TermMode mode{t.c_iflag, t.c_oflag, t.c_cflag, t.c_lflag, {}};
  mode.cc.assign(std::begin(t.c_cc), std::end(t.c_cc));
  return mode;
}

std::ostream& operator<<(std::ostream& out, const TermMode& mode) {
  // The stream's own number format is put back afterwards, so hex does not leak into what the
  // caller prints next.
  std::ios_base::fmtflags saved = out.flags();
  out << std::hex << mode.iflag << ':' << mode.oflag << ':' << mode.cflag << ':' << mode.lflag;
  for (cc_t c : mode.cc) out << ':' << static_cast<int>(c);
  out.flags(saved);
  out << (mode.canonical() ? " (canonical" : " (raw") << (mode.echoes() ? ", echo)" : ")");
  return out;
}

PtyChild::~PtyChild() {
  kill();
  if (master_ >= 0) close(master_);
  if (pidfd_ >= 0) close(pidfd_);
}

Clock::time_point PtyChild::start(const std::string& binary, const ChildOptions& options) {
  // pid_ keeps its value after the program ends, so an object runs one program in its life.
  if (pid_ > 0) throw std::logic_error("PtyChild::start: a program is already running");
  std::vector<std::string> argTexts{binary};
  argTexts.insert(argTexts.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv = pointers(argTexts);
  std::vector<std::string> envTexts = childEnvironment(options);
  std::vector<char*> envp = pointers(envTexts);

  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.cols);
  int slave = -1;
  // The start-up figures count from here: the pty, the fork and the exec.
  const Clock::time_point started = Clock::now();
  if (openpty(&master_, &slave, nullptr, nullptr, &size) < 0) throw systemError("openpty");
  termios mode{};
  tcgetattr(slave, &mode);
  // Changed before the fork, so the program never sees the earlier mode, and modeAtStart_ holds
  // the mode it really starts with.
  if (!options.signalKeys) {
    mode.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    tcsetattr(slave, TCSANOW, &mode);
  }
  modeAtStart_ = TermMode::from(mode);

  pid_ = fork();
  if (pid_ < 0) throw systemError("fork");
  if (pid_ == 0) {
    close(master_);
    // Makes a new session with the pty as its controlling terminal and as descriptors 0, 1 and 2.
    // The change of stdin to /dev/null therefore has to come after it.
    if (login_tty(slave) < 0) _exit(126);
    if (!options.stdinIsTty) {
      int null = open("/dev/null", O_RDONLY);
      dup2(null, 0);
    }
    resetChildSignals();
    execOrDie(binary.c_str(), argv.data(), envp.data());
  }
  // While the parent held this side open, reading the master would never report that the program
  // had closed its own.
  close(slave);
  setNonBlocking(master_);
  // Even a program that has already ended keeps its pid until it is reaped, so this cannot open
  // some other process.
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  if (pidfd_ < 0) throw systemError("pidfd_open");
  return started;
}

void PtyChild::write(std::string_view bytes) {
  while (!bytes.empty() && master_ >= 0) {
    ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{master_, POLLOUT, 0};
      // When no room comes within a second the rest of the bytes is dropped, so a program that
      // reads nothing cannot block the caller forever.
      if (poll(&p, 1, 1000) <= 0) return;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

void PtyChild::resize(int rows, int cols) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  if (ioctl(master_, TIOCSWINSZ, &size) < 0) throw systemError("TIOCSWINSZ");
}

void PtyChild::hangUp() {
  if (master_ >= 0) close(master_);
  // With -1 here write does nothing, modeNow throws and a second hangUp has no effect.
  master_ = -1;
}

void PtyChild::noteEnd() {
  if (pid_ <= 0 || status_) return;
  // Taken before the wait. The wait blocks if the program is still running, so come here only when
  // endFd() is readable.
  endedAt_ = Clock::now();
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  status_ = decodeWaitStatus(status);
}

void PtyChild::kill() {
  // A reaped pid may already belong to another process, so it must not be signalled.
  if (pid_ > 0 && !status_) {
    killAndReap(pid_);
    status_ = ExitStatus::killedBy(SIGKILL);
  }
}

TermMode PtyChild::modeNow() const {
  termios mode{};
  if (master_ < 0 || tcgetattr(master_, &mode) < 0) throw systemError("tcgetattr");
  return TermMode::from(mode);
}

PipedRun runWithoutTerminal(const std::string& binary, const std::string& stdinPath,
                            milliseconds within, const std::vector<std::string>& args) {
  auto deadline = Clock::now() + within;
  int out[2], err[2];
  // Closed on exec, but the copies dup2 makes as 1 and 2 do not inherit that flag and stay open
  // for the program.
  if (pipe2(out, O_CLOEXEC) < 0 || pipe2(err, O_CLOEXEC) < 0) throw systemError("pipe");
  std::vector<std::string> argTexts{binary};
  argTexts.insert(argTexts.end(), args.begin(), args.end());
  std::vector<char*> argv = pointers(argTexts);
  std::vector<std::string> envTexts = childEnvironment({});
  std::vector<char*> envp = pointers(envTexts);

  pid_t pid = fork();
  if (pid < 0) throw systemError("fork");
  if (pid == 0) {
    setsid();  // no controlling terminal either
    int in = open(stdinPath.c_str(), O_RDONLY);
    if (in < 0) _exit(126);
    dup2(in, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    resetChildSignals();
    execOrDie(binary.c_str(), argv.data(), envp.data());
  }
  // The write ends must be closed here, or the reads below would never come to an end of file.
  close(out[1]);
  close(err[1]);

  PipedRun run;
  // Both pipes are watched together: a program blocked on a full stderr would never finish its
  // stdout, nor the other way round.
  std::array<pollfd, 2> fds{pollfd{out[0], POLLIN, 0}, pollfd{err[0], POLLIN, 0}};
  std::array<std::string*, 2> sinks{&run.out, &run.err};
  int open = 2;
  while (open > 0 && Clock::now() < deadline) {
    if (poll(fds.data(), fds.size(), remainingMs(deadline)) <= 0) continue;
    for (size_t i = 0; i < fds.size(); ++i) {
      // A closed pipe is marked -1, which poll passes over. Any event leads to a read, as a
      // hang-up may come without POLLIN.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (auto& p : fds) {
    if (p.fd >= 0) close(p.fd);
  }
  // Closed pipes do not mean that the program has ended, so the time left is spent waiting for
  // that.
  run.status = reap(pid, deadline);
  if (!run.status) killAndReap(pid);
  return run;
}

}  // namespace quorble::harness

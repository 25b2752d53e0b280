// A fault on one of the sound threads, which run with a file table of their own (their
// descriptors 0 to 2 are /dev/null): the terminal is handed back all the same and the
// process ends by the fault's signal.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/audio/sdl_audio_output.h"
#include "console/keyboard_input.h"
#include "console/terminal/terminal_platform.h"
#include "support/pty_check.h"

namespace quorble {
namespace {

using namespace std::chrono_literals;

struct ThreadInfo {
  pid_t tid = 0;
  std::string name;
  unsigned long long blocked = 0;  // SigBlk
};

std::vector<ThreadInfo> threadsOfThisProcess() {
  std::vector<ThreadInfo> threads;
  DIR* dir = ::opendir("/proc/self/task");
  if (dir == nullptr) return threads;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    ThreadInfo info;
    info.tid = static_cast<pid_t>(std::stol(entry->d_name));
    const std::string base = std::string("/proc/self/task/") + entry->d_name;
    std::ifstream(base + "/comm") >> info.name;
    std::ifstream status(base + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("SigBlk:")) info.blocked = std::stoull(line.substr(7), nullptr, 16);
    }
    threads.push_back(info);
  }
  ::closedir(dir);
  return threads;
}

bool blocks(const ThreadInfo& thread, int sig) {
  return (thread.blocked >> (sig - 1)) & 1;
}

bool isSoundThread(const ThreadInfo& thread) {
  return thread.name == "quorble-sound" || thread.name.starts_with("SDLAudio");
}

// A device open, and with it SDL's audio thread: a long tone on SDL's silent driver (a device
// is open only while tones play, and this machine may have no other).
bool soundPlaying(SdlAudioOutput& audio) {
  if (audio.waitUntilSettled(10s) != SdlAudioOutput::State::ready) return false;
  audio.queueTone(50, 65535);
  return audio.waitUntilOpen(true, 10s);
}

// Signals from outside held back, faults let through, by every sound thread once they have
// settled (a thread being created is briefly all blocked and named as its creator).
::testing::AssertionResult soundThreadMasks() {
  int seen = 0;
  for (const ThreadInfo& thread : threadsOfThisProcess()) {
    if (!isSoundThread(thread)) continue;
    ++seen;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT}) {
      if (!blocks(thread, sig)) {
        return ::testing::AssertionFailure() << thread.name << " takes " << strsignal(sig);
      }
    }
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
      if (blocks(thread, sig)) {
        return ::testing::AssertionFailure() << thread.name << " blocks " << strsignal(sig);
      }
    }
  }
  if (seen == 0) return ::testing::AssertionFailure() << "no sound thread";
  return ::testing::AssertionSuccess();
}

TEST(SoundThreads, HoldBackSignalsFromOutsideButNotFaults) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  SdlAudioOutput audio;
  if (!soundPlaying(audio)) GTEST_SKIP() << audio.describe();
  ::testing::AssertionResult masks = soundThreadMasks();
  for (int look = 0; look < 50 && !masks; ++look) {
    ::poll(nullptr, 0, 20);
    masks = soundThreadMasks();
  }
  EXPECT_TRUE(masks);
}

// The game's terminal platform and sound in a child on a pseudo-terminal; the fault hits the
// first thread whose name starts with threadName. The parent keeps the terminal's other end
// and a descriptor of it, to read the mode once the child has gone.
struct FaultRun {
  int status = 0;
  std::string shown;
  termios before{};
  termios after{};
};

constexpr int kNoSound = 77;
constexpr int kNoThread = 78;

FaultRun faultOnThread(const std::string& threadName, int sig) {
  FaultRun run;
  int master = -1;
  int tty = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  EXPECT_EQ(::openpty(&master, &tty, nullptr, nullptr, &size), 0);
  ::tcgetattr(tty, &run.before);

  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(master);
    ::dup2(tty, STDIN_FILENO);
    ::dup2(tty, STDOUT_FILENO);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::setenv("TERM", "xterm-256color", 1);  // a terminal with an alternate screen, whatever ran us
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    SdlAudioOutput audio;
    if (!soundPlaying(audio)) ::_exit(kNoSound);
    TerminalPlatform platform(audio);
    KeyboardInput keys;
    if (!platform.open(keys)) ::_exit(90);
    // Looked for a while: on a busy machine a thread just started may not carry its name yet.
    for (int look = 0; look < 500; ++look) {
      for (const ThreadInfo& thread : threadsOfThisProcess()) {
        if (thread.name.starts_with(threadName)) {
          ::syscall(SYS_tgkill, ::getpid(), thread.tid, sig);
          ::poll(nullptr, 0, 5000);
          ::_exit(91);  // the signal did not end the process
        }
      }
      ::poll(nullptr, 0, 10);
    }
    ::_exit(kNoThread);
  }

  ::fcntl(master, F_SETFL, O_NONBLOCK);
  const auto until = std::chrono::steady_clock::now() + 20s;
  char buffer[4096];
  for (;;) {
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) run.shown.append(buffer, n);
    if (::waitpid(pid, &run.status, WNOHANG) == pid) break;
    if (std::chrono::steady_clock::now() > until) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &run.status, 0);
      break;
    }
    pollfd out{master, POLLIN, 0};
    ::poll(&out, 1, 20);
  }
  for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) run.shown.append(buffer, n);
  ::tcgetattr(tty, &run.after);
  ::close(tty);
  ::close(master);
  return run;
}

TEST(SoundThreads, AFaultThereHandsTheTerminalBackAndEndsByItsSignal) {
  SKIP_WITHOUT_A_PTY();
  // The game's own sound thread and SDL's audio thread started from it.
  for (const std::string thread : {"quorble-sound", "SDLAudio"}) {
    for (int sig : {SIGSEGV, SIGBUS}) {
      SCOPED_TRACE(thread + ", " + strsignal(sig));
      const FaultRun run = faultOnThread(thread, sig);
      if (WIFEXITED(run.status) && WEXITSTATUS(run.status) == kNoSound) {
        GTEST_SKIP() << "no sound output here";
      }
      ASSERT_FALSE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == kNoThread);
      ASSERT_TRUE(WIFSIGNALED(run.status)) << "status " << run.status;
      EXPECT_EQ(WTERMSIG(run.status), sig);
      // Taken, then handed back: alternate screen left, cursor shown, auto-wrap on.
      const std::size_t taken = run.shown.find("\x1b[?1049h");
      const std::size_t back = run.shown.rfind("\x18\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l");
      ASSERT_NE(taken, std::string::npos);
      EXPECT_NE(back, std::string::npos);
      EXPECT_GT(back, taken);
      EXPECT_EQ(run.after.c_lflag, run.before.c_lflag);
      EXPECT_EQ(run.after.c_iflag, run.before.c_iflag);
      EXPECT_EQ(run.after.c_oflag, run.before.c_oflag);
      EXPECT_EQ(run.after.c_cflag, run.before.c_cflag);
    }
  }
}

}  // namespace
}  // namespace quorble

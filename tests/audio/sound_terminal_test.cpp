// The game on a pseudo-terminal of this machine, which has no sound card: the sound side
// starts (and falls back to a dummy device) without a word on the screen.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class Child {
 public:
  Child() {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      setenv("TERM", "xterm-256color", 1);
      setenv("LC_ALL", "C.UTF-8", 1);
      unsetenv("SDL_AUDIODRIVER");
      execl(QUORBLE_BINARY, QUORBLE_BINARY, static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Child() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Everything the terminal shows until the deadline or the child's end; false at the end.
  bool readUntil(Clock::time_point deadline) {
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return true;
      pollfd fd{master_, POLLIN, 0};
      const int ready = poll(&fd, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return true;
      char buffer[4096];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) {
        shown_.append(buffer, static_cast<std::size_t>(n));
      } else if (!(n < 0 && errno == EINTR)) {
        return false;  // EIO: the child has gone
      }
    }
  }

  bool inRawMode() const {
    termios mode{};
    return tcgetattr(master_, &mode) == 0 && (mode.c_lflag & ICANON) == 0;
  }

  void type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  int exitStatus() {
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return -1;
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  const std::string& shown() const { return shown_; }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::string shown_;
};

bool sdlInstalled() {
  void* library = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_LOCAL);
  if (library != nullptr) dlclose(library);
  return library != nullptr;
}

std::string mapsOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(SoundOnTheTerminal, NothingFromTheSoundLibrariesReachesTheScreenAndCQuits) {
  Child game;
  ASSERT_TRUE(game.started());

  // The title and its speed measurement, while the sound side starts.
  const auto start = Clock::now();
  ASSERT_TRUE(game.readUntil(start + 2s)) << "ended early:\n" << game.shown();
  if (QUORBLE_HAVE_SDL2 && sdlInstalled()) {
    EXPECT_NE(mapsOf(game.pid()).find("libSDL2-2.0.so"), std::string::npos)
        << "the sound side never loaded SDL2, so this run proves nothing";
  }
  ASSERT_TRUE(game.readUntil(start + 2500ms)) << "ended early:\n" << game.shown();
  ASSERT_TRUE(game.inRawMode());
  EXPECT_FALSE(game.shown().empty());

  game.type("c");
  EXPECT_FALSE(game.readUntil(Clock::now() + 10s)) << "still running 10 s after c";
  EXPECT_EQ(game.exitStatus(), 0);

  for (const char* word : {"ALSA", "SDL", "snd_", "Cannot", "cannot"}) {
    EXPECT_EQ(game.shown().find(word), std::string::npos)
        << "\"" << word << "\" reached the terminal:\n"
        << game.shown();
  }
}

}  // namespace

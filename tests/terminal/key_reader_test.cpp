#include "console/terminal/key_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

#include "console/keyboard_input.h"
#include "console/terminal/terminal_signals.h"

namespace quorble {
namespace {

using namespace std::chrono_literals;

// Pipes stand in for the terminal and for the handlers' wake-up notes.
struct ReaderRig {
  int tty[2] = {-1, -1};
  int wake[2] = {-1, -1};
  KeyboardInput keys;
  ReaderAlerts alerts;
  std::unique_ptr<KeyReader> reader;

  explicit ReaderRig(bool cursorReportAwaited = false) {
    EXPECT_EQ(::pipe(tty), 0);
    EXPECT_EQ(::pipe2(wake, O_NONBLOCK), 0);
    reader = std::make_unique<KeyReader>(tty[0], wake[0], wake[1], keys, alerts);
    if (cursorReportAwaited) reader->awaitCursorReport();
    reader->start();
  }
  ~ReaderRig() {
    reader->stop();
    for (int fd : {tty[0], tty[1], wake[0], wake[1]}) ::close(fd);
  }
  void type(const std::string& bytes) {
    EXPECT_EQ(::write(tty[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void note(char n) { EXPECT_EQ(::write(wake[1], &n, 1), 1); }
  // The bound only matters when the reader is broken.
  bool waitFor(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      keys.waitForActivity(50ms);
    }
    return true;
  }
};

TEST(KeyReader, DeliversKeysF8AndTheBreakKey) {
  ReaderRig rig;
  rig.type("c\x1b[19~");
  ASSERT_TRUE(rig.waitFor([&] { return rig.keys.queuedKeys() == 2; }));
  EXPECT_EQ(rig.keys.readKey(), "c");
  EXPECT_EQ(rig.keys.readKey(), keys::f8);  // the trap is off: an ordinary key

  rig.type("\x03");  // Ctrl+C with ISIG off
  ASSERT_TRUE(rig.waitFor([&] { return rig.keys.breakFlag(); }));
  EXPECT_TRUE(rig.keys.takeBreak());

  rig.note(wakeup::interrupt);  // SIGINT from outside
  ASSERT_TRUE(rig.waitFor([&] { return rig.keys.breakFlag(); }));
  EXPECT_EQ(rig.keys.queuedKeys(), 0u);
}

TEST(KeyReader, CtrlLAsksForARepaintAndStillReachesTheQueue) {
  ReaderRig rig;
  rig.type("\x0c");
  ASSERT_TRUE(rig.waitFor([&] { return rig.keys.queuedKeys() == 1; }));
  EXPECT_TRUE(rig.alerts.repaint.load());
  EXPECT_EQ(rig.keys.readKey(), "\x0c");
}

TEST(KeyReader, TheAwaitedCursorReportIsToldAndIsNoKey) {
  ReaderRig rig(true);
  rig.type("a\x1b[1;3Rb\x1b[1;2R");
  ASSERT_TRUE(rig.waitFor([&] { return rig.alerts.cursorReportColumn.load() != 0; }));
  EXPECT_EQ(rig.alerts.cursorReportColumn.load(), 3);
  rig.type("c");
  ASSERT_TRUE(rig.waitFor([&] { return rig.keys.queuedKeys() == 3; }));
  // The second report came when none was awaited: dropped, like the first, from the keys.
  EXPECT_EQ(rig.keys.readKey(), "a");
  EXPECT_EQ(rig.keys.readKey(), "b");
  EXPECT_EQ(rig.keys.readKey(), "c");
  EXPECT_EQ(rig.alerts.cursorReportColumn.load(), 3);
}

std::atomic<int> stopsAsked{0};
void countStop(int) {
  stopsAsked.fetch_add(1);
}

// In a process group of its own, so that the stop reaches no one else; the handler stands in
// for the terminal platform's, which hands the terminal back and stops.
TEST(KeyReader, CtrlZInEitherFormStopsTheProcessGroupAndIsNoKey) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    struct sigaction count {};
    count.sa_handler = countStop;
    sigemptyset(&count.sa_mask);
    ::sigaction(SIGTSTP, &count, nullptr);
    ReaderRig rig;
    // One at a time: two stops pending at once are one signal.
    rig.type("\x1a");
    if (!rig.waitFor([&] { return stopsAsked.load() == 1; })) ::_exit(1);
    rig.type("\x1b[?0u");  // the keyboard protocol's answer, then its Ctrl+z
    rig.type("\x1b[122;5ux");
    if (!rig.waitFor([&] { return rig.keys.queuedKeys() == 1 && stopsAsked.load() == 2; })) {
      ::_exit(1);
    }
    ::_exit(rig.keys.readKey() == "x" && rig.keys.queuedKeys() == 0 ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not two stops and one key; 2: another key";
}

TEST(KeyReader, ALostTerminalEndsTheProgramIfTheProgramDoesNot) {
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    int tty[2];
    int wake[2];
    if (::pipe(tty) != 0 || ::pipe2(wake, O_NONBLOCK) != 0) ::_exit(90);
    RestorePlan plan;
    plan.outFd = out[1];
    plan.restore = "<restore>";
    terminalSignals::publish(plan);
    KeyboardInput keys;
    ReaderAlerts alerts;
    KeyReader reader(tty[0], wake[0], wake[1], keys, alerts);
    reader.start();
    ::close(tty[1]);  // end of file, as when the terminal hangs up
    while (!alerts.lost.load()) keys.waitForActivity(50ms);
    [[maybe_unused]] const ssize_t n = ::write(out[1], "<lost>", 6);
    // A program stuck somewhere that never looks: the reader ends it.
    for (;;) ::pause();
  }
  ::close(out[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  std::string output;
  char buffer[64];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) output.append(buffer, n);
  ::close(out[0]);
  EXPECT_EQ(output, "<lost><restore>");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), KeyReader::lostStatus);
}

}  // namespace
}  // namespace quorble

#include "console/terminal/key_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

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

  // The keys read so far, oldest first: the queue is emptied into it as they come.
  std::vector<KeyValue> got;
  void collect() {
    for (KeyValue key = keys.readKey(); !key.empty(); key = keys.readKey()) got.push_back(key);
  }
  std::size_t count(const KeyValue& key) const { return std::count(got.begin(), got.end(), key); }
  // Collects until done, or for the whole time when done is not given.
  bool collectUntil(const std::function<bool()>& done) {
    return waitFor([&] {
      collect();
      return done();
    });
  }
  void collectFor(std::chrono::milliseconds time) {
    const auto until = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < until) {
      keys.waitForActivity(10ms);
      collect();
    }
  }
  // What came after the last marker key.
  std::vector<KeyValue> after(const KeyValue& marker) const {
    const auto at = std::find(got.rbegin(), got.rend(), marker);
    return std::vector<KeyValue>(at.base(), got.end());
  }
  // As a terminal that granted key repeat and release events answers the game's question.
  void grantEventTypes() {
    type("\x1b[?3u");
    ASSERT_TRUE(waitFor([&] { return alerts.eventTypesGranted.load(); }));
  }
};

const std::string releaseQ = "\x1b[113;1:3u";

// What a child process wrote to the pipe it was given, and how it ended: for readers whose
// lost terminal may end the process they run in.
struct ChildRun {
  std::string output;
  int status = 0;
};
ChildRun runInChild(const std::function<void(int out)>& child) {
  int out[2];
  EXPECT_EQ(::pipe(out), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    child(out[1]);
    ::_exit(0);
  }
  ::close(out[1]);
  ChildRun run;
  EXPECT_EQ(::waitpid(pid, &run.status, 0), pid);
  char buffer[64];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) run.output.append(buffer, n);
  ::close(out[0]);
  return run;
}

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

// The pointer's place goes to the keyboard in the frame's cells (the frame centred on the
// terminal), never to the key queue; the keys around the reports pass as they are.
TEST(KeyReader, ThePointerIsKeptInTheFramesCellsAndIsNoKey) {
  struct Case {
    const char* name;
    int rows, columns;  // the terminal's size
    std::string report;
    PointerPlace place;
  };
  const std::vector<Case> cases = {
      {"80x25, SGR", 25, 80, "\x1b[<35;10;5M", {5, 10}},
      {"80x25, a click in the legacy form", 25, 80, "\x1b[M *%", {5, 10}},
      {"100x31: the frame from row 4, column 11", 31, 100, "\x1b[<35;11;4M", {1, 1}},
      {"100x31, the frame's last cell", 31, 100, "\x1b[<0;90;28m", {25, 80}},
      {"100x31, left of the frame and above it", 31, 100, "\x1b[<35;3;1M", {1, 1}},
      {"100x31, below and right of it", 31, 100, "\x1b[<35;99;31M", {25, 80}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReaderRig rig;
    EXPECT_FALSE(rig.keys.pointer().has_value());
    rig.alerts.noteTerminalSize(c.rows, c.columns);
    rig.type("a" + c.report + "b");
    ASSERT_TRUE(rig.waitFor([&] { return rig.keys.queuedKeys() == 2; }));
    EXPECT_EQ(rig.keys.readKey(), "a");
    EXPECT_EQ(rig.keys.readKey(), "b");
    ASSERT_TRUE(rig.keys.pointer().has_value());
    EXPECT_EQ(*rig.keys.pointer(), c.place);
  }
}

// The answer to a status question reaches whoever waits for it (the hand-back of the terminal),
// and is no key.
TEST(KeyReader, TheStatusAnswerIsToldToTheHandlersAndIsNoKey) {
  ReaderRig rig;
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  std::thread terminal([&] {
    char question[8] = {};
    EXPECT_EQ(::read(out[0], question, 4), 4);
    EXPECT_EQ(std::string(question), "\x1b[5n");
    rig.type("x\x1b[0n");
  });
  EXPECT_TRUE(terminalSignals::awaitTerminalAnswer(out[1]));
  terminal.join();
  ASSERT_TRUE(rig.waitFor([&] { return rig.keys.queuedKeys() == 1; }));
  EXPECT_EQ(rig.keys.readKey(), "x");
  EXPECT_EQ(rig.keys.queuedKeys(), 0u);
  // A terminal that never answers is waited for a while, not for ever.
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_FALSE(terminalSignals::awaitTerminalAnswer(out[1]));
  EXPECT_GE(std::chrono::steady_clock::now() - asked,
            std::chrono::nanoseconds(terminalSignals::answerWaitNanos));
  ::close(out[0]);
  ::close(out[1]);
}

TEST(KeyReader, KeysHeldTogetherRepeatOnTheirOwnUntilTheirRelease) {
  ReaderRig rig;
  rig.grantEventTypes();
  rig.type("q");
  rig.type("l");
  // The terminal repeats only the key pressed last, as text: dropped, the reader repeats both.
  for (int i = 0; i < 5; ++i) rig.type("l");
  ASSERT_TRUE(rig.collectUntil([&] { return rig.count("q") >= 3 && rig.count("l") >= 3; }));
  EXPECT_EQ(rig.got[0], "q");

  // q comes up; a key that is never held marks when the reader has seen it.
  rig.type(releaseQ + "1");
  ASSERT_TRUE(rig.collectUntil([&] { return rig.count("1") == 1; }));
  rig.collectFor(600ms);  // six repeats of l are due
  const std::vector<KeyValue> since = rig.after("1");
  EXPECT_EQ(std::count(since.begin(), since.end(), "q"), 0);
  EXPECT_GE(std::count(since.begin(), since.end(), "l"), 3);
}

TEST(KeyReader, WithoutEventTypesKeysComeAsTheTerminalSendsThem) {
  // No answer, or only disambiguation granted: no repeats but the terminal's, which come as
  // presses, and releases are dropped.
  for (const std::string answer : {"", "\x1b[?1u"}) {
    SCOPED_TRACE(answer.empty() ? "no protocol" : "flags 1");
    ReaderRig rig;
    rig.type(answer + "q\x1b[113;1:2u" + releaseQ + "z");
    ASSERT_TRUE(rig.collectUntil([&] { return rig.count("z") == 1; }));
    rig.collectFor(700ms);
    EXPECT_EQ(rig.got, (std::vector<KeyValue>{"q", "q", "z"}));
    EXPECT_FALSE(rig.alerts.eventTypesGranted.load());
  }
}

TEST(KeyReader, AStopAContinueAndTheNoticeReleaseEveryHeldKey) {
  struct Case {
    const char* name;
    std::function<void(ReaderRig&)> release;
  };
  const std::vector<Case> cases = {
      {"stopped", [](ReaderRig& rig) { rig.note(wakeup::stopped); }},
      {"continued", [](ReaderRig& rig) { rig.note(wakeup::continued); }},
      {"the notice", [](ReaderRig& rig) { rig.reader->releaseHeldKeys(); }},
      {"a focus change", [](ReaderRig& rig) { rig.type("\x1b[O"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReaderRig rig;
    rig.grantEventTypes();
    rig.type("q\x1b[A");
    ASSERT_TRUE(
        rig.collectUntil([&] { return rig.count("q") >= 2 && rig.count(keys::cursorUp) >= 2; }));
    c.release(rig);
    rig.type("1");
    ASSERT_TRUE(rig.collectUntil([&] { return rig.count("1") == 1; }));
    rig.collectFor(300ms);
    EXPECT_TRUE(rig.after("1").empty()) << rig.after("1").size() << " keys after the release";
  }
}

TEST(KeyReader, AfterAStopKeysAreHeldOnlyOnceTheTerminalAnswersAgain) {
  ReaderRig rig;
  rig.grantEventTypes();
  // Handed back: what the terminal said before no longer holds. Its keys come as it sends
  // them until it answers the retake's question.
  rig.note(wakeup::stopped);
  ASSERT_TRUE(rig.waitFor([&] { return !rig.alerts.eventTypesGranted.load(); }));
  rig.type("q");
  rig.collectFor(700ms);
  EXPECT_EQ(rig.got, (std::vector<KeyValue>{"q"}));
  // Granted again: held again.
  rig.type(releaseQ);
  rig.grantEventTypes();
  rig.type("q");
  ASSERT_TRUE(rig.collectUntil([&] { return rig.count("q") >= 3; }));
}

TEST(KeyReader, ALostTerminalStopsTheRepeats) {
  const ChildRun run = runInChild([](int out) {
    ReaderRig rig;
    rig.grantEventTypes();
    rig.type("q");
    if (!rig.collectUntil([&] { return rig.count("q") >= 2; })) ::_exit(91);
    ::close(rig.tty[1]);  // end of file, as when the terminal hangs up
    rig.tty[1] = -1;
    if (!rig.waitFor([&] { return rig.alerts.lost.load(); })) ::_exit(92);
    // The reader ends this process unless stopped within its grace (half a second): the look
    // takes less.
    rig.collectFor(150ms);
    const std::size_t before = rig.got.size();
    rig.collectFor(150ms);
    const char* verdict = rig.got.size() == before ? "stopped" : "repeating";
    [[maybe_unused]] const ssize_t n = ::write(out, verdict, std::strlen(verdict));
    rig.reader->stop();
  });
  EXPECT_EQ(run.output, "stopped");
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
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
  const ChildRun run = runInChild([](int out) {
    int tty[2];
    int wake[2];
    if (::pipe(tty) != 0 || ::pipe2(wake, O_NONBLOCK) != 0) ::_exit(90);
    RestorePlan plan;
    plan.modes.outFd = out;
    plan.restore = "<restore>";
    terminalSignals::publish(plan);
    KeyboardInput keys;
    ReaderAlerts alerts;
    KeyReader reader(tty[0], wake[0], wake[1], keys, alerts);
    reader.start();
    ::close(tty[1]);  // end of file, as when the terminal hangs up
    while (!alerts.lost.load()) keys.waitForActivity(50ms);
    [[maybe_unused]] const ssize_t n = ::write(out, "<lost>", 6);
    // A program stuck somewhere that never looks: the reader ends it.
    for (;;) ::pause();
  });
  EXPECT_EQ(run.output, "<lost><restore>");
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), KeyReader::lostStatus);
}

}  // namespace
}  // namespace quorble

#include "console/terminal/terminal_signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace quorble {
namespace {

struct ChildEnd {
  int status = 0;
  std::string output;
};

// Runs body in a child process with the handlers installed and a plan whose restore bytes
// go to a pipe; gives back how the child ended and everything it wrote. A stopped child is
// continued, after stoppedFor.
ChildEnd inChild(const std::function<void(int out, int wakeRead)>& body,
                 std::chrono::milliseconds stoppedFor = {}) {
  int out[2];
  EXPECT_EQ(::pipe(out), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    int wake[2];
    if (::pipe2(wake, O_NONBLOCK) != 0) ::_exit(90);
    terminalSignals::install(wake[1]);
    RestorePlan plan;
    plan.modes.outFd = out[1];
    plan.restore = "<restore>";
    plan.retake = "<retake>";
    terminalSignals::publish(plan);
    body(out[1], wake[0]);
    ::_exit(0);
  }
  ::close(out[1]);
  ChildEnd end;
  char buffer[256];
  int status = 0;
  while (::waitpid(pid, &status, WUNTRACED) == pid && WIFSTOPPED(status)) {
    ::fcntl(out[0], F_SETFL, O_NONBLOCK);  // what it wrote before it stopped
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) end.output.append(buffer, n);
    ::fcntl(out[0], F_SETFL, 0);
    end.output += "<stopped>";
    std::this_thread::sleep_for(stoppedFor);
    ::kill(pid, SIGCONT);
  }
  end.status = status;
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) end.output.append(buffer, n);
  ::close(out[0]);
  return end;
}

void say(int out, const std::string& text) {
  [[maybe_unused]] const ssize_t n = ::write(out, text.data(), text.size());
}

TEST(TerminalSignals, FatalAndEndingSignalsRestoreThenEndAsThemselves) {
  for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTERM, SIGHUP, SIGQUIT}) {
    const ChildEnd end = inChild([sig](int, int) { ::raise(sig); });
    EXPECT_EQ(end.output, "<restore>") << strsignal(sig);
    ASSERT_TRUE(WIFSIGNALED(end.status)) << strsignal(sig);
    EXPECT_EQ(WTERMSIG(end.status), sig);
  }
}

TEST(TerminalSignals, AFaultOnAnotherThreadRestoresFromWhereverTheTerminalIsReachable) {
  for (const bool ownFileTable : {false, true}) {
    SCOPED_TRACE(ownFileTable ? "thread with its own file table" : "thread sharing the table");
    const ChildEnd end = inChild([ownFileTable](int out, int) {
      std::thread faulting([&] {
        if (ownFileTable) {
          // As the sound threads: the terminal's descriptor number is /dev/null here.
          ::unshare(CLONE_FILES);
          ::dup2(::open("/dev/null", O_WRONLY), out);
        }
        ::raise(SIGSEGV);
      });
      faulting.join();
    });
    EXPECT_EQ(end.output, "<restore>");
    EXPECT_TRUE(WIFSIGNALED(end.status) && WTERMSIG(end.status) == SIGSEGV) << end.status;
  }
}

TEST(TerminalSignals, AnUncaughtExceptionRestoresOnceThenReportsAndAborts) {
  const ChildEnd end = inChild([](int out, int) {
    ::dup2(out, STDERR_FILENO);  // the report follows the restore on the same terminal
    try {
      throw std::runtime_error("lost");
    } catch (...) {
      std::terminate();
    }
  });
  EXPECT_EQ(end.output,
            "<restore>terminate called after throwing an instance of 'std::runtime_error'\n"
            "  what():  lost\n");
  EXPECT_TRUE(WIFSIGNALED(end.status) && WTERMSIG(end.status) == SIGABRT);
}

// A plan longer than the handlers can hold is refused whole, never cut: the plan before stays.
TEST(TerminalSignals, APlanTextLongerThanTheSlotIsRefusedAndThePlanBeforeStays) {
  struct Case {
    std::size_t restore;
    std::size_t retake;
    bool taken;
  };
  const std::size_t most = planTextCapacity;
  for (const Case& c : {Case{most, most, true}, Case{most + 1, 4, false}, Case{4, most + 1, false},
                        Case{4096, 0, false}}) {
    SCOPED_TRACE(::testing::Message() << c.restore << " / " << c.retake << " bytes");
    int out[2];
    ASSERT_EQ(::pipe2(out, O_NONBLOCK), 0);
    RestorePlan before;
    before.modes.outFd = out[1];
    before.restore = "<before>";
    terminalSignals::publish(before);

    const std::string restore(c.restore, 'r');
    const std::string retake(c.retake, 't');
    RestorePlan plan = before;
    plan.restore = restore;
    plan.retake = retake;
    if (c.taken) {
      EXPECT_NO_THROW(terminalSignals::publish(plan));
    } else {
      EXPECT_THROW(terminalSignals::publish(plan), std::length_error);
    }
    terminalSignals::restoreNow();
    terminalSignals::withdraw();
    std::string written(8192, '\0');
    const ssize_t n = ::read(out[0], written.data(), written.size());
    written.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    EXPECT_EQ(written, c.taken ? restore : "<before>");
    ::close(out[0]);
    ::close(out[1]);
  }
}

TEST(TerminalSignals, NothingToRestoreOnceWithdrawn) {
  const ChildEnd end = inChild([](int, int) {
    terminalSignals::withdraw();
    ::raise(SIGTERM);
  });
  EXPECT_EQ(end.output, "");
  EXPECT_TRUE(WIFSIGNALED(end.status) && WTERMSIG(end.status) == SIGTERM);
}

TEST(TerminalSignals, InterruptAndResizeOnlyLeaveNotes) {
  const ChildEnd end = inChild([](int out, int wakeRead) {
    ::raise(SIGINT);
    ::raise(SIGWINCH);
    char notes[8] = {};
    const ssize_t n = ::read(wakeRead, notes, sizeof notes);
    say(out, std::string(notes, n > 0 ? n : 0));
    say(out, terminalSignals::takeResize() ? "+resize" : "-resize");
    say(out, terminalSignals::takeResize() ? "+again" : "-again");
  });
  EXPECT_EQ(end.output, "IW+resize-again");
  EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0);
}

// The terminal here is a pipe, with no foreground to lose: a continue finds it the game's.
TEST(TerminalSignals, StopHandsTheTerminalBackAndContinueTakesItBack) {
  const ChildEnd end = inChild([](int out, int) {
    ::raise(SIGTSTP);
    say(out, terminalSignals::takeRetaken() ? "+retaken" : "-retaken");
    say(out, terminalSignals::takeRetaken() ? "+again" : "-again");
  });
  // Stopped by the parent's wait, or not at all in an orphaned process group.
  EXPECT_TRUE(end.output == "<restore><stopped><retake>+retaken-again" ||
              end.output == "<restore><retake>+retaken-again")
      << end.output;
  EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0);
}

// The game leaves the time it stood stopped out of the squash score, and comes back paused.
TEST(TerminalSignals, AStopIsTimedUntilTheContinueAndTakenOnce) {
  const ChildEnd end = inChild(
      [](int out, int) {
        say(out, terminalSignals::takeSuspension() ? "+before" : "-before");
        ::raise(SIGTSTP);
        const std::optional<std::int64_t> nanos = terminalSignals::takeSuspension();
        say(out, !nanos ? "-stop" : *nanos >= 300'000'000 ? "+long" : "+short");
        say(out, terminalSignals::takeSuspension() ? "+again" : "-again");
      },
      std::chrono::milliseconds(300));
  // Not stopped at all in an orphaned process group: a stop of no length.
  EXPECT_TRUE(end.output == "-before<restore><stopped><retake>+long-again" ||
              end.output == "-before<restore><retake>+short-again")
      << end.output;
  EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0);
}

// SIGSTOP cannot be caught: only the continue tells of it. The terminal was left as the game
// had it, so it is handed back and taken again, each change made once; the time away counts
// from the last moment the game was known to run.
TEST(TerminalSignals, AStopNotSeenIsTimedFromTheLastMomentTheGameRan) {
  const ChildEnd end = inChild(
      [](int out, int) {
        {
          terminalSignals::Blocked blocked;
          say(out, terminalSignals::terminalOurs() ? "+ours" : "-ours");
        }
        ::raise(SIGSTOP);
        const std::optional<std::int64_t> nanos = terminalSignals::takeSuspension();
        say(out, !nanos ? "-stop" : *nanos >= 300'000'000 ? "+long" : "+short");
        say(out, terminalSignals::takeRetaken() ? "+retaken" : "-retaken");
      },
      std::chrono::milliseconds(300));
  EXPECT_EQ(end.output, "+ours<stopped><restore><retake>+long+retaken");
  EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0);
}

TEST(TerminalSignals, BlockedSignalsWaitForTheFrameToBeWritten) {
  const ChildEnd end = inChild([](int out, int) {
    {
      terminalSignals::Blocked blocked;
      ::raise(SIGTERM);
      say(out, "<frame>");
    }
    say(out, "<not reached>");
  });
  EXPECT_EQ(end.output, "<frame><restore>");
  EXPECT_TRUE(WIFSIGNALED(end.status) && WTERMSIG(end.status) == SIGTERM);
}

}  // namespace
}  // namespace quorble

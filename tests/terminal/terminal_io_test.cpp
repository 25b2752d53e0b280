#include "console/terminal/terminal_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace quorble {
namespace {

using namespace std::chrono_literals;

std::atomic<int> interruptions{0};

void countInterruption(int) {
  interruptions.fetch_add(1);
}

// A frame far larger than the socket's tiny buffers, written while another thread keeps
// interrupting the writer with a signal whose handler does not restart calls, and a slow
// reader takes it in small bites: writes come back short or with EINTR (EAGAIN when
// non-blocking), and every byte must still arrive once, in order.
TEST(WriteAll, SurvivesInterruptionsAndShortWrites) {
  struct sigaction interrupting {};
  interrupting.sa_handler = countInterruption;
  sigemptyset(&interrupting.sa_mask);
  interrupting.sa_flags = 0;  // no SA_RESTART
  struct sigaction previous {};
  ASSERT_EQ(::sigaction(SIGUSR1, &interrupting, &previous), 0);

  std::string frame(256 * 1024, '\0');
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<char>('a' + i * 7 % 26);

  for (const bool nonBlocking : {false, true}) {
    SCOPED_TRACE(nonBlocking ? "non-blocking" : "blocking");
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    const int small = 4096;
    ::setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    ::setsockopt(ends[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    if (nonBlocking) ::fcntl(ends[0], F_SETFL, O_NONBLOCK);

    std::string received;
    std::thread reader([&] {
      char bite[1000];
      for (ssize_t n; (n = ::read(ends[1], bite, sizeof bite)) > 0;) {
        received.append(bite, static_cast<std::size_t>(n));
        std::this_thread::sleep_for(20us);
      }
    });
    interruptions = 0;
    std::atomic<bool> writing{true};
    const pthread_t writer = ::pthread_self();
    std::thread interrupter([&] {
      while (writing.load()) {
        ::pthread_kill(writer, SIGUSR1);
        std::this_thread::sleep_for(50us);
      }
    });

    EXPECT_TRUE(writeAll(ends[0], frame));
    writing = false;
    interrupter.join();
    ::close(ends[0]);
    reader.join();
    ::close(ends[1]);
    EXPECT_GT(interruptions.load(), 10);
    EXPECT_EQ(received.size(), frame.size());
    EXPECT_TRUE(received == frame);
  }
  ::sigaction(SIGUSR1, &previous, nullptr);
}

TEST(WriteAll, FalseOnceTheOtherEndIsGone) {
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  ::close(ends[1]);
  // MSG_NOSIGNAL is not available to a plain write: keep SIGPIPE from ending the test.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous {};
  ::sigaction(SIGPIPE, &ignore, &previous);
  EXPECT_FALSE(writeAll(ends[0], "lost"));
  ::sigaction(SIGPIPE, &previous, nullptr);
  ::close(ends[0]);
}

}  // namespace
}  // namespace quorble

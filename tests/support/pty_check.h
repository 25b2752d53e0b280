#pragma once
// Whether this machine can give a test a pseudo-terminal. A package build may run in a chroot
// without /dev/pts mounted, or as a user with no terminal: the tests that need one then say so
// and are skipped, rather than failing for want of a terminal.
#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace quorble::testing {

// Empty when a pseudo-terminal opens here; otherwise why not, for the skip message.
inline std::string whyNoPty() {
  int master = -1;
  int tty = -1;
  if (::openpty(&master, &tty, nullptr, nullptr, nullptr) != 0) {
    return std::string("no pseudo-terminal can be opened here (openpty: ") + std::strerror(errno) +
           "; /dev/ptmx and a mounted /dev/pts are needed)";
  }
  ::close(tty);
  ::close(master);
  return {};
}

}  // namespace quorble::testing

// At the top of a test that needs a pseudo-terminal.
#define SKIP_WITHOUT_A_PTY()                                                                       \
  do {                                                                                             \
    if (const std::string why = ::quorble::testing::whyNoPty(); !why.empty()) GTEST_SKIP() << why; \
  } while (false)

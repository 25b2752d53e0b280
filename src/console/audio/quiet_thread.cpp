#include "console/audio/quiet_thread.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace quorble {

std::thread startSoundThread(std::function<void()> body) {
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigdelset(&all, fault);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  std::thread thread(std::move(body));
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return thread;
}

bool quietFileTable(int keep) {
  if (unshare(CLONE_FILES) != 0) return false;
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  for (int fd = 0; null >= 0 && fd <= 2; ++fd) {
    if (fd != null) dup2(null, fd);
  }
  // The copies of the program's own files would keep them open here (a pipe's write end
  // would never report its end to its reader).
  const auto closeFrom = [](unsigned first, unsigned last) {
    if (first > last) return;
    if (close_range(first, last, 0) != 0) {
      const long limit = std::min<long>(sysconf(_SC_OPEN_MAX), std::min<long>(last, 65535L) + 1);
      for (long fd = first; fd < limit; ++fd) close(static_cast<int>(fd));
    }
  };
  if (keep >= 3) {
    closeFrom(3, static_cast<unsigned>(keep) - 1);
    closeFrom(static_cast<unsigned>(keep) + 1, ~0U);
  } else {
    closeFrom(3, ~0U);
  }
  return null >= 0;
}

}  // namespace quorble

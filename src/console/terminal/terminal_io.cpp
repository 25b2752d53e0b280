/*
 * Stateless wrappers over POSIX calls: one pushes bytes out until none are left, the other
 * compares process groups.
 */
#include "console/terminal/terminal_io.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace quorble {

bool writeAll(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, bytes, length);
    if (n > 0) {
      bytes += n;
      length -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd out{fd, POLLOUT, 0};
      // A timeout is no failure: the loop just tries the write again.
      if (::poll(&out, 1, 1000) < 0 && errno != EINTR) return false;
    } else {
      return false;
    }
  }
  return true;
}

bool inForeground(int fd) {
  const pid_t owner = ::tcgetpgrp(fd);
  // A failed tcgetpgrp returns -1 and so counts as foreground.
  return owner <= 0 || owner == ::getpgrp();
}

}  // namespace quorble

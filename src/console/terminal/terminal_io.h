#pragma once

#include <cstddef>
#include <string_view>

namespace quorble {

// Writes all of bytes to fd, through interrupted and partial writes (and a descriptor some
// other process made non-blocking). False when the terminal is gone. Async-signal-safe.
bool writeAll(int fd, const char* bytes, std::size_t length);
inline bool writeAll(int fd, std::string_view bytes) {
  return writeAll(fd, bytes.data(), bytes.size());
}

// Whether the calling process's group is the foreground of the terminal fd, the one that may
// read it, write it and set its mode. A terminal that is not the controlling terminal of the
// caller's session, or one without a foreground group, has none to lose: true.
// Async-signal-safe.
bool inForeground(int fd);

}  // namespace quorble

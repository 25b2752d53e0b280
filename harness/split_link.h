#pragma once

// What lies between the terminal and the program: at once, as on a local pty, or a slow link
// that splits everything the terminal sends (keys and its answers alike) into single bytes,
// each delivered a while after the one before, as a serial line, a slow radio link or a relay
// that delays and splits the bytes of each key would. Bytes are delivered while the screen's
// waits run (PtyScreen pumps the link), so the program reads each byte on its own.

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string_view>

namespace quorble::harness {

struct LinkOptions {
  // The time between two bytes, from least to most (a fixed sequence between them, the same
  // every run); both zero: everything passes at once.
  std::chrono::milliseconds byteGapLeast{0};
  std::chrono::milliseconds byteGapMost{0};
};

class SplitLink {
 public:
  using Clock = std::chrono::steady_clock;
  using Deliver = std::function<void(std::string_view)>;

  explicit SplitLink(Deliver deliver) : deliver_(std::move(deliver)) {}

  void useOptions(const LinkOptions& options);
  bool splits() const { return options_.byteGapMost.count() > 0; }

  // Bytes the terminal sends: delivered at once, or queued byte by byte.
  void send(std::string_view bytes);
  // When the next queued byte is due, if any is queued.
  std::optional<Clock::time_point> nextDue() const;
  // Delivers the bytes due by now, each in a write of its own.
  void deliverDue(Clock::time_point now);
  bool empty() const { return queue_.empty(); }

 private:
  Clock::duration nextGap();

  Deliver deliver_;
  LinkOptions options_;
  std::deque<char> queue_;
  Clock::time_point nextAt_{};  // when the byte at the front of the queue goes
  Clock::time_point lastSentAt_{};
  std::size_t gapsTaken_ = 0;
};

}  // namespace quorble::harness

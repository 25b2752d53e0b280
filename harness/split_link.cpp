/*
 * Passes bytes straight on, or queues them and hands them over singly, each gap counted from the
 * real delivery of the byte before, so a late pump delays later bytes instead of bunching them.
 */
#include "harness/split_link.h"

#include <algorithm>

namespace quorble::harness {

void SplitLink::useOptions(const LinkOptions& options) {
  options_ = options;
  queue_.clear();
  gapsTaken_ = 0;
  lastSentAt_ = Clock::time_point{};
}

SplitLink::Clock::duration SplitLink::nextGap() {
  const auto least = options_.byteGapLeast;
  // With gaps of 10 to 30 ms the span is 20, and the steps 0, 16 and 11 give 10, 26 and 21 ms.
  const auto span = std::max(options_.byteGapMost - least, std::chrono::milliseconds(0));
  // Spread over the span by a fixed step, so neighbouring gaps differ.
  const auto step = static_cast<long>((gapsTaken_++ * 37) % (span.count() + 1));
  return least + std::chrono::milliseconds(step);
}

void SplitLink::send(std::string_view bytes) {
  if (!splits()) {
    deliver_(bytes);
    return;
  }
  if (bytes.empty()) return;
  // A queue with bytes in it already has a due time for its front.
  if (queue_.empty()) nextAt_ = std::max(Clock::now(), lastSentAt_ + nextGap());
  queue_.insert(queue_.end(), bytes.begin(), bytes.end());
}

std::optional<SplitLink::Clock::time_point> SplitLink::nextDue() const {
  if (queue_.empty()) return std::nullopt;
  return nextAt_;
}

void SplitLink::deliverDue(Clock::time_point now) {
  while (!queue_.empty() && nextAt_ <= now) {
    const char byte = queue_.front();
    queue_.pop_front();
    deliver_(std::string_view(&byte, 1));
    lastSentAt_ = Clock::now();
    if (!queue_.empty()) nextAt_ = lastSentAt_ + nextGap();
  }
}

}  // namespace quorble::harness

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/key_value.h"

namespace quorble {

// One thing the keyboard did, as the console model takes it.
struct KeyEvent {
  enum class Kind { key, f8, breakKey };
  Kind kind = Kind::key;
  KeyValue value;  // for Kind::key

  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// Turns the bytes a terminal sends into key events. A pure function of the bytes and the
// times they arrived: no terminal, no clock of its own, so it is tested with tables.
class KeyDecoder {
 public:
  // How long a lone Esc waits for the rest of a sequence.
  static constexpr std::int64_t escTimeoutNanos = 25'000'000;

  // Bytes that arrived at time now (monotonic nanoseconds); decoded events are appended.
  void feed(std::string_view bytes, std::int64_t now, std::vector<KeyEvent>& out);
  // No bytes came until now: a lone Esc that has waited long enough becomes Esc.
  void tick(std::int64_t now, std::vector<KeyEvent>& out);
  // When tick should next be called (a lone Esc pending), or -1 when nothing is pending.
  std::int64_t deadline() const;
  // The terminal answered the keyboard protocol query: Esc will come unambiguously.
  bool protocolOffered() const { return protocolOffered_; }

 private:
  std::string pending_;
  std::int64_t lastByteAt_ = 0;
  bool protocolOffered_ = false;
};

}  // namespace quorble

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/key_event.h"

namespace quorble {

// Turns the bytes a terminal sends into key events. A pure function of the bytes and the
// times they arrived: no terminal, no clock of its own, so it is tested with tables.
//
// What comes out:
// - printable ASCII as itself; CR and LF as Enter 13; DEL and BS as 8; Ctrl+C (byte 3 or the
//   keyboard protocol's Ctrl+c) as the break key; Ctrl+Z (byte 26 or the protocol's Ctrl+z) as
//   Kind::suspend; NUL dropped; other control bytes as themselves; a UTF-8 character as its
//   code page 437 code (128-255), or dropped;
// - cursor keys, Home, End, PgUp, PgDn, Insert, Delete, Shift+Tab and F1-F12 in the xterm,
//   VTE, rxvt, Linux console and keyboard protocol forms, with any modifier, as 0 and the scan
//   code; F8 in every form as Kind::f8;
// - replies to queries (keyboard protocol flags, device attributes, mode reports, cursor
//   reports) and every sequence not understood: nothing; but an awaited cursor report (see
//   awaitCursorReport) as Kind::cursorReport; the focus reports CSI I and CSI O as
//   Kind::focusChange;
// - the keyboard protocol's repeat and release events (CSI code ; modifiers:2 u, :3 u, and the
//   same in its CSI 1 ; m:e A and CSI n ; m:e ~ forms) as the key they repeat or release, with
//   that action. A release says which key came up as its press would have: CSI 113 ; 1:3 u is
//   the release of q, CSI 1 ; 1:3 A of cursor up, CSI 19 ; 1:3 ~ of F8.
//
// Esc. A raw ESC may start a sequence, so it waits escTimeoutNanos after the last byte
// received; if nothing completes a sequence by then it is Esc, and the rest of a sequence cut
// short is dropped. ESC followed by an ordinary key is Esc and then that key while the terminal
// has not offered the keyboard protocol: Esc abandons a game and must never be lost to an
// Alt+letter reading. Once the protocol is offered, Esc comes as its own sequence and ESC
// followed by a key can only be Alt+key, which gives the key. ESC ESC followed by a sequence is
// that key with Alt (rxvt's Alt+F8 is ESC ESC [ 1 9 ~).
class KeyDecoder {
 public:
  // How long a lone Esc waits for the rest of a sequence.
  static constexpr std::int64_t escTimeoutNanos = 25'000'000;
  // How long after a question a cursor report is still taken for its answer.
  static constexpr std::int64_t cursorReportWaitNanos = 3'000'000'000;
  // The longest incomplete sequence kept; a longer one is dropped up to its final byte.
  static constexpr std::size_t maxPending = 32;

  // Bytes that arrived at time now (monotonic nanoseconds); decoded events are appended.
  // Bytes left pending past their deadline are settled first, as tick would have.
  void feed(std::string_view bytes, std::int64_t now, std::vector<KeyEvent>& out);
  // No bytes came until now: a lone Esc that has waited long enough becomes Esc.
  void tick(std::int64_t now, std::vector<KeyEvent>& out);
  // When tick should next be called (a lone Esc pending), or -1 when nothing is pending.
  std::int64_t deadline() const;
  // The first cursor report (CSI row ; column R) that arrives by the time until (monotonic
  // nanoseconds) is the answer to a question: it comes out as Kind::cursorReport, and the
  // wait is over. Any other is dropped as before: the same bytes are Shift+F3 in xterm's
  // forms, and a key must never be taken for the answer, nor the answer for a key.
  void awaitCursorReport(std::int64_t until) {
    reportAwaited_ = true;
    reportAwaitedUntil_ = until;
  }
  // The terminal answered the keyboard protocol query: Esc will come unambiguously.
  bool protocolOffered() const { return protocolFlags_ >= 0; }
  // The flags of the terminal's latest answer to that query (CSI ? flags u), or -1 before any.
  int protocolFlags() const { return protocolFlags_; }
  // Bytes held back waiting for the rest of a sequence (never more than maxPending).
  std::size_t pendingBytes() const { return pending_.size(); }

 private:
  void take(unsigned char byte, std::vector<KeyEvent>& out);
  // Decodes the token at the start of pending_: bytes used, or 0 when it is incomplete.
  std::size_t scan(std::vector<KeyEvent>& out);
  // The CSI or SS3 sequence whose ESC is at start: the end of it in pending_, or 0.
  std::size_t scanSequence(std::size_t start, std::vector<KeyEvent>& out);
  std::size_t scanUtf8(std::vector<KeyEvent>& out) const;
  void escapeBeforeKey(std::vector<KeyEvent>& out) const;
  void settle(std::vector<KeyEvent>& out);
  // The awaited cursor report in params, if it is one: emitted and the wait ended.
  bool takeCursorReport(std::string_view params, std::vector<KeyEvent>& out);

  std::string pending_;
  std::int64_t lastByteAt_ = 0;
  bool discarding_ = false;  // inside an over-long sequence, dropping up to its final byte
  int protocolFlags_ = -1;
  std::int64_t now_ = 0;  // when the bytes being decoded arrived
  bool reportAwaited_ = false;
  std::int64_t reportAwaitedUntil_ = 0;
};

}  // namespace quorble

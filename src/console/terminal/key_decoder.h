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
//   Kind::focusChange; the answer to a status question (CSI 0 n) as Kind::statusReport;
// - pointer reports, in the SGR form (CSI < code ; column ; row M, or m for a button let go) and
//   in the legacy one (CSI M and three bytes, each a number plus 32: code, column, row), as
//   Kind::pointer with the terminal's row and column and what the pointer did. A report is
//   read whole, in any number of pieces, and never gives a key or Esc: one cut short is dropped
//   (the legacy form's three bytes are taken as they come, whatever they are, but for a control
//   byte, which cuts the report short);
// - the keyboard protocol's repeat and release events (CSI code ; modifiers:2 u, :3 u, and the
//   same in its CSI 1 ; m:e A and CSI n ; m:e ~ forms) as the key they repeat or release, with
//   that action. A release says which key came up as its press would have: CSI 113 ; 1:3 u is
//   the release of q, CSI 1 ; 1:3 A of cursor up, CSI 19 ; 1:3 ~ of F8.
//
// Esc. A raw ESC may start a sequence. Where the terminal's keyboard protocol is in force (the
// flags of its latest answer ask for unambiguous keys), Esc comes as CSI 27 u and a raw ESC is
// never the Esc key: it waits for the rest of its sequence however long that takes, and ESC
// followed by an ordinary key is Alt+key, which gives the key. Elsewhere a lone ESC waits the
// Esc timeout after the last byte received (ESCDELAY, as curses programs read it); if nothing
// follows by then it is Esc (while an answer to the question about the keyboard flags is
// awaited, it waits for that: see awaitProtocolAnswer), and ESC followed by an ordinary key is
// Esc and then that key: Esc
// abandons a game and must never be lost to an Alt+letter reading. Only the gap right after
// ESC is decided so: once ESC [ or ESC O has come, a slow link may deliver the rest of the
// sequence in pieces, and it is waited for up to sequenceWaitNanos after the last byte; a
// sequence cut short by then is dropped (Esc, where Esc could have come as a raw ESC). ESC ESC
// followed by a sequence is that key with Alt (rxvt's Alt+F8 is ESC ESC [ 1 9 ~).
class KeyDecoder {
 public:
  // How long a lone Esc waits for the rest of a sequence unless the environment says.
  static constexpr std::int64_t defaultEscTimeoutNanos = 25'000'000;
  // The bounds of the Esc timeout taken from ESCDELAY (milliseconds): 0 makes an ESC that ends
  // a read Esc at once; above a second Esc would feel broken, and sequences get their own wait.
  static constexpr std::int64_t maxEscTimeoutNanos = 1'000'000'000;
  // How long the rest of a sequence is waited for once ESC [ or ESC O has come: far longer
  // than any Esc timeout, short enough that a stray ESC [ typed by hand still ends.
  static constexpr std::int64_t sequenceWaitNanos = 3'000'000'000;
  // The Esc timeout ESCDELAY asks for (null when unset): a decimal number of milliseconds,
  // capped at maxEscTimeoutNanos; anything else (empty, negative, not a number) is ignored.
  static std::int64_t escTimeoutFor(const char* escDelay);

  explicit KeyDecoder(std::int64_t escTimeoutNanos = defaultEscTimeoutNanos)
      : escTimeout_(escTimeoutNanos) {}
  std::int64_t escTimeout() const { return escTimeout_; }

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
  // The terminal has just been asked for its keyboard flags (CSI ? u): until its answer comes,
  // or until (monotonic nanoseconds) for a terminal that never answers, a lone ESC waits for
  // the rest of a sequence as long as the answer may take, so an answer a slow link splits is
  // never taken for Esc and keys. (Esc keeps its timeout once the wait is over.)
  void awaitProtocolAnswer(std::int64_t until) { answerAwaitedUntil_ = until; }
  // How long an answer to that question is waited for so.
  static constexpr std::int64_t protocolAnswerWaitNanos = 1'000'000'000;
  // The terminal answered the keyboard protocol query at least once: it knows the protocol.
  bool protocolOffered() const { return protocolOffered_; }
  // The flags of the terminal's latest answer to that query (CSI ? flags u), or -1 before any
  // or since they were forgotten.
  int protocolFlags() const { return protocolFlags_; }
  // The terminal was handed back (a stop): the flags it answered no longer hold until it
  // answers again.
  void forgetProtocolFlags() { protocolFlags_ = -1; }
  // Bytes held back waiting for the rest of a sequence (never more than maxPending).
  std::size_t pendingBytes() const { return pending_.size(); }

 private:
  void take(unsigned char byte, std::vector<KeyEvent>& out);
  // Decodes the token at the start of pending_: bytes used, or 0 when it is incomplete.
  std::size_t scan(std::vector<KeyEvent>& out);
  // The CSI or SS3 sequence whose ESC is at start: the end of it in pending_, or 0.
  std::size_t scanSequence(std::size_t start, std::vector<KeyEvent>& out);
  std::size_t scanUtf8(std::vector<KeyEvent>& out) const;
  // The three bytes of a legacy pointer report from payload on: the end of it, or 0.
  std::size_t scanLegacyPointer(std::size_t payload, std::vector<KeyEvent>& out);
  void escapeBeforeKey(std::vector<KeyEvent>& out) const;
  // The protocol's unambiguous keys are in force: Esc comes as CSI 27 u, never as a raw ESC.
  bool escUnambiguous() const { return protocolFlags_ > 0 && (protocolFlags_ & 1) != 0; }
  void settle(std::vector<KeyEvent>& out);
  // The awaited cursor report in params, if it is one: emitted and the wait ended.
  bool takeCursorReport(std::string_view params, std::vector<KeyEvent>& out);

  std::string pending_;
  std::int64_t lastByteAt_ = 0;
  bool discarding_ = false;  // inside an over-long sequence, dropping up to its final byte
  std::int64_t escTimeout_;
  bool protocolOffered_ = false;
  std::int64_t answerAwaitedUntil_ = 0;
  int protocolFlags_ = -1;
  std::int64_t now_ = 0;  // when the bytes being decoded arrived
  bool reportAwaited_ = false;
  std::int64_t reportAwaitedUntil_ = 0;
};

}  // namespace quorble

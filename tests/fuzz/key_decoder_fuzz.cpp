// libFuzzer target for the key decoder. Besides no crash, no hang and no undefined behaviour
// (the sanitizers), it checks on every input:
// - the pending buffer never exceeds KeyDecoder::maxPending, and nothing stays pending for good
//   but a lone ESC (or ESC ESC) where the keyboard protocol's flags in force make a raw ESC
//   never the Esc key;
// - the Esc timeout (the default, or an ESCDELAY of 200 ms) decides only a gap right after ESC;
//   anything else pending waits KeyDecoder::sequenceWaitNanos, and a lone ESC at most that long
//   while the answer to the protocol query is awaited;
// - every event is a well-formed key value, and there are never more events than bytes;
// - one read or byte-by-byte reads at the same moment give the same events;
// - an F8 event only ever comes from a complete F8 sequence ending at the byte just fed, which
//   alone decodes to exactly that F8; every plain F8 sequence in the input gives one;
// - the timeout only ever gives Esc, and nothing at all under the protocol's flags;
// - Ctrl+Z comes out only as the suspend event, and only from byte 26 or a keyboard protocol key;
// - reply and unknown sequences built from the input vanish without a trace between two keys;
// - input without ESC and without non-ASCII bytes decodes byte for byte;
// - a cursor report comes out only while one is awaited, and only once;
// - a repeat or a release comes only from a sequence with an event type (after a colon), and
//   a focus change only from CSI I or CSI O;
// - a pointer event only ever comes from a complete pointer report (CSI < ... M or m, or CSI M
//   and three bytes) ending at the byte just fed, which alone decodes to exactly that event; every
//   plain report in the input gives one; a report between two keys leaves them alone, and one
//   cut short gives nothing at all, never Esc;
// - a status answer comes only from CSI 0 n or CSI 3 n.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal/key_decoder.h"

namespace {

using quorble::KeyDecoder;
using quorble::KeyEvent;
using Events = std::vector<KeyEvent>;

constexpr std::int64_t ms = 1'000'000;
constexpr std::string_view protocolReply = "\x1b[?1u";

// Whether the decoder runs with an ESCDELAY of 200 ms, and whether it awaits an answer to the
// protocol query (until a moment inside the timed reads), by the input.
bool slowEscape = false;
bool answerAwaited = false;
constexpr std::int64_t answerAwaitedUntil = 150 * ms;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "key decoder property broken: %s\n", what);
  std::abort();
}

void check(bool ok, const char* what) {
  if (!ok) fail(what);
}

void checkWellFormed(const KeyEvent& e) {
  if (e.kind == KeyEvent::Kind::cursorReport) {
    check(e.value.empty() && e.row >= 1 && e.column >= 1, "cursor report without a position");
    return;
  }
  if (e.kind == KeyEvent::Kind::pointer) {
    check(e.value.empty() && e.row >= 1 && e.column >= 1, "pointer event without a place");
    return;
  }
  if (e.kind != KeyEvent::Kind::key) {
    check(e.value.empty(), "F8, break, suspend or status event with a value");
    return;
  }
  const auto& v = e.value;
  if (v.size() == 1) {
    const auto c = static_cast<unsigned char>(v[0]);
    check(c != 0 && c != 3 && c != 26 && c != '\n' && c != 0x7f,
          "one-character key that cannot be typed");
    return;
  }
  check(v.size() == 2 && v[0] == '\0', "key value neither one character nor 0 and a scan code");
  const int scan = static_cast<unsigned char>(v[1]);
  const bool arrow = scan == 72 || scan == 80 || scan == 75 || scan == 77;
  const bool editing = scan == 71 || scan == 79 || scan == 73 || scan == 81 || scan == 82 ||
                       scan == 83 || scan == 15;  // Home End PgUp PgDn Ins Del Shift+Tab
  const bool functionKey =
      (scan >= 59 && scan <= 68 && scan != 66) || scan == 133 || scan == 134;  // never F8
  check(arrow || editing || functionKey, "scan code outside the key table");
}

// Lenient, independent reading of an F8 form: [ESC] ESC [ n [; params] final, n 19 or 32.
bool looksLikeF8(std::string_view s) {
  if (s.size() >= 3 && s[0] == '\x1b' && s[1] == '\x1b') s.remove_prefix(1);
  if (s.size() < 4 || s[0] != '\x1b' || s[1] != '[') return false;
  const char final = s.back();
  if (final != '~' && final != '^' && final != '@' && final != '$') return false;
  std::string_view body = s.substr(2, s.size() - 3);
  const std::size_t digits = std::min(body.find_first_not_of("0123456789"), body.size());
  if (digits == 0) return false;
  std::string_view number = body.substr(0, digits);
  while (number.size() > 1 && number[0] == '0') number.remove_prefix(1);
  if (number != "19" && number != "32") return false;
  const std::string_view rest = body.substr(digits);
  if (rest.empty()) return true;
  return final != '$' && rest[0] == ';' &&
         rest.find_first_not_of("0123456789;:") == std::string_view::npos;
}

// The plain forms every terminal sends: ESC [ 19|32 [; m] ~|^|@ with m of one or two digits.
std::size_t countPlainF8Forms(std::string_view s) {
  std::size_t count = 0;
  for (std::size_t at = s.find("\x1b["); at != std::string_view::npos;
       at = s.find("\x1b[", at + 1)) {
    std::string_view t = s.substr(at + 2);
    if (t.substr(0, 2) != "19" && t.substr(0, 2) != "32") continue;
    t.remove_prefix(2);
    if (!t.empty() && t[0] == ';') {
      std::size_t n = 1;
      while (n < t.size() && n < 3 && t[n] >= '0' && t[n] <= '9') ++n;
      if (n == 1 || (t[1] == '0')) continue;
      t.remove_prefix(n);
    }
    if (!t.empty() && (t[0] == '~' || t[0] == '^' || t[0] == '@')) ++count;
  }
  return count;
}

// The event of this kind after byte end must come from a complete form ending there, one that
// the lenient reading given takes for such a form and that alone decodes to exactly that event.
void checkSource(std::string_view input, std::size_t end, KeyEvent::Kind kind,
                 bool (*looksRight)(std::string_view), const char* broken) {
  const std::size_t reach = KeyDecoder::maxPending + 1;
  for (std::size_t k = end + 1; k-- > 0 && end - k <= reach;) {
    if (input[k] != '\x1b') continue;
    const std::string_view form = input.substr(k, end - k + 1);
    if (!looksRight(form)) continue;
    KeyDecoder fresh;
    Events out;
    fresh.feed(form, 0, out);
    if (out.size() == 1 && out[0].kind == kind && fresh.pendingBytes() == 0 &&
        fresh.deadline() == -1) {
      return;
    }
  }
  fail(broken);
}

void checkF8Source(std::string_view input, std::size_t end) {
  checkSource(input, end, KeyEvent::Kind::f8, looksLikeF8,
              "F8 event without a complete F8 sequence before it");
}

// The length of a plain pointer report at the start of s ([ESC] ESC [ < n ; n ; n M|m with
// numbers of one to three digits, the last two not 0, or [ESC] ESC [ M and three bytes none of
// them a control byte but NUL), or 0.
std::size_t pointerReportLength(std::string_view s) {
  std::size_t at = s.size() >= 2 && s[0] == '\x1b' && s[1] == '\x1b' ? 1 : 0;
  if (s.substr(at, 3) == "\x1b[M") {
    if (s.size() < at + 6) return 0;
    for (std::size_t k = at + 3; k < at + 6; ++k) {
      const auto b = static_cast<unsigned char>(s[k]);
      if (b != 0 && b < 0x20) return 0;
    }
    return at + 6;
  }
  if (s.substr(at, 3) != "\x1b[<") return 0;
  at += 3;
  for (int n = 0; n < 3; ++n) {
    std::size_t digits = 0;
    int value = 0;
    while (at < s.size() && digits < 4 && s[at] >= '0' && s[at] <= '9') {
      value = value * 10 + (s[at++] - '0');
      ++digits;
    }
    if (digits == 0 || digits > 3 || (n > 0 && value == 0) || at == s.size()) return 0;
    const char after = s[at++];
    if (n < 2 ? after != ';' : (after != 'M' && after != 'm')) return 0;
  }
  return at;
}

// Every plain pointer report in the input, counted where each starts.
std::size_t countPointerReports(std::string_view s) {
  std::size_t count = 0;
  for (std::size_t at = s.find("\x1b["); at != std::string_view::npos;
       at = s.find("\x1b[", at + 1)) {
    if (pointerReportLength(s.substr(at)) > 0) ++count;
  }
  return count;
}

// [ESC] ESC [ < or [ESC] ESC [ M and more: what may be a pointer report.
bool looksLikePointerReport(std::string_view s) {
  if (s.size() >= 2 && s[0] == '\x1b' && s[1] == '\x1b') s.remove_prefix(1);
  return s.size() >= 4 && (s.starts_with("\x1b[<") || s.starts_with("\x1b[M"));
}

void checkPointerSource(std::string_view input, std::size_t end) {
  checkSource(input, end, KeyEvent::Kind::pointer, looksLikePointerReport,
              "pointer event without a complete report before it");
}

// The protocol's flags in force ask for unambiguous keys: Esc never comes as a raw ESC.
bool escUnambiguous(const KeyDecoder& d) {
  return d.protocolFlags() > 0 && (d.protocolFlags() & 1) != 0;
}

// Only a lone ESC or ESC ESC waits without a deadline, and only under the protocol; the Esc
// timeout is only for them.
void checkPending(const KeyDecoder& d, std::int64_t lastByteAt) {
  check(d.pendingBytes() <= KeyDecoder::maxPending, "pending buffer over its cap");
  if (d.pendingBytes() == 0) return;
  const std::int64_t due = d.deadline();
  if (due == -1) {
    check(escUnambiguous(d) && d.pendingBytes() <= 2, "pending without deadline");
  } else if (due == lastByteAt + d.escTimeout()) {
    check(d.pendingBytes() <= 2 && !escUnambiguous(d), "the Esc timeout for more than ESC");
  } else if (answerAwaited && d.pendingBytes() <= 2 && !escUnambiguous(d) &&
             due == std::min(answerAwaitedUntil, lastByteAt + KeyDecoder::sequenceWaitNanos)) {
    // a lone ESC that may start the awaited answer
  } else {
    check(due == lastByteAt + KeyDecoder::sequenceWaitNanos, "a deadline of no known length");
  }
}

void checkTimeoutOnlyGivesEsc(const KeyDecoder& d, const Events& events, std::size_t from) {
  for (std::size_t i = from; i < events.size(); ++i) {
    check(events[i] == KeyEvent{KeyEvent::Kind::key, quorble::keys::escape},
          "the timeout gave something other than Esc");
    check(!escUnambiguous(d), "the timeout gave Esc under the protocol");
  }
}

void settle(KeyDecoder& d, std::int64_t now, Events& out) {
  const std::size_t before = out.size();
  d.tick(now + KeyDecoder::sequenceWaitNanos, out);
  checkTimeoutOnlyGivesEsc(d, out, before);
  const bool loneEscAwaitingTheRest =
      escUnambiguous(d) && d.pendingBytes() <= 2 && d.deadline() == -1;
  check((d.pendingBytes() == 0 && d.deadline() == -1) || loneEscAwaitingTheRest,
        "still pending after the deadline");
}

// Whether a cursor report is awaited (until a moment inside the timed reads), by the input.
bool reportAwaited = false;
constexpr std::int64_t reportAwaitedUntil = 100 * ms;

void checkReports(const Events& events) {
  const auto reports = std::count_if(events.begin(), events.end(), [](const KeyEvent& e) {
    return e.kind == KeyEvent::Kind::cursorReport;
  });
  check(reports <= (reportAwaited ? 1 : 0), "a cursor report nobody awaited, or two");
}

KeyDecoder startDecoder(bool offered) {
  KeyDecoder d(slowEscape ? 200 * ms : KeyDecoder::defaultEscTimeoutNanos);
  if (reportAwaited) d.awaitCursorReport(reportAwaitedUntil);
  if (answerAwaited) d.awaitProtocolAnswer(answerAwaitedUntil);
  Events out;
  if (offered) d.feed(protocolReply, 0, out);
  check(out.empty() && d.protocolOffered() == offered, "protocol reply not taken silently");
  return d;
}

// Every event that is not a press needs its own colon (the event type); a focus change its own
// CSI I or CSI O.
void checkActions(std::string_view input, const Events& events) {
  const auto notPress = std::count_if(events.begin(), events.end(), [](const KeyEvent& e) {
    return e.action != KeyEvent::Action::press;
  });
  check(notPress <= std::count(input.begin(), input.end(), ':'),
        "a repeat or release without an event type");
  const auto focus = std::count_if(events.begin(), events.end(), [](const KeyEvent& e) {
    return e.kind == KeyEvent::Kind::focusChange;
  });
  std::size_t focusForms = 0;
  for (std::size_t at = input.find("\x1b["); at != std::string_view::npos;
       at = input.find("\x1b[", at + 1)) {
    if (at + 2 < input.size() && (input[at + 2] == 'I' || input[at + 2] == 'O')) ++focusForms;
  }
  check(static_cast<std::size_t>(focus) <= focusForms, "a focus change from nowhere");
  const auto statuses = std::count_if(events.begin(), events.end(), [](const KeyEvent& e) {
    return e.kind == KeyEvent::Kind::statusReport;
  });
  std::size_t statusForms = 0;
  for (std::size_t at = input.find("\x1b["); at != std::string_view::npos;
       at = input.find("\x1b[", at + 1)) {
    std::string_view t = input.substr(at + 2);
    while (t.size() > 1 && t[0] == '0' && t[1] >= '0' && t[1] <= '9') t.remove_prefix(1);
    if (t.starts_with("0n") || t.starts_with("3n")) ++statusForms;
  }
  check(static_cast<std::size_t>(statuses) <= statusForms, "a status answer from nowhere");
}

// All bytes at one moment: one read against byte-by-byte reads; F8 sources; F8 count.
void checkOneMoment(std::string_view input, bool offered) {
  KeyDecoder whole = startDecoder(offered);
  Events wholeEvents;
  whole.feed(input, 0, wholeEvents);
  checkPending(whole, 0);
  settle(whole, 0, wholeEvents);

  KeyDecoder bytewise = startDecoder(offered);
  Events events;
  std::size_t f8Count = 0;
  std::size_t pointerCount = 0;
  for (std::size_t i = 0; i < input.size(); ++i) {
    const std::size_t before = events.size();
    bytewise.feed(input.substr(i, 1), 0, events);
    checkPending(bytewise, 0);
    for (std::size_t e = before; e < events.size(); ++e) {
      checkWellFormed(events[e]);
      if (events[e].kind == KeyEvent::Kind::f8) {
        ++f8Count;
        checkF8Source(input, i);
      }
      if (events[e].kind == KeyEvent::Kind::pointer) {
        ++pointerCount;
        checkPointerSource(input, i);
      }
    }
  }
  settle(bytewise, 0, events);
  check(events == wholeEvents, "split reads at one moment decode differently");
  checkReports(events);
  check(bytewise.protocolOffered() == whole.protocolOffered(), "split reads differ on protocol");
  check(events.size() <= input.size(), "more events than bytes");
  check(f8Count >= countPlainF8Forms(input), "a plain F8 sequence was missed");
  check(pointerCount >= countPointerReports(input), "a plain pointer report was missed");
  checkActions(input, events);
  const bool suspended = std::any_of(events.begin(), events.end(), [](const KeyEvent& e) {
    return e.kind == KeyEvent::Kind::suspend;
  });
  check(!suspended || input.find_first_of("\x1au") != std::string_view::npos,
        "a suspend event from neither Ctrl+Z nor a keyboard protocol key");
}

// Reads in chunks with gaps around the timeout (from a generator seeded by the input), and
// ticks in between now and then.
void checkTimed(std::string_view input, bool offered, std::uint32_t seed) {
  std::uint32_t state = seed * 2654435761u + 1;
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  constexpr std::int64_t wait = KeyDecoder::sequenceWaitNanos;
  constexpr std::int64_t gaps[] = {0,       1 * ms,  24 * ms,  25 * ms - 1, 25 * ms,
                                   26 * ms, 67 * ms, 200 * ms, wait - 1,    wait};
  constexpr std::uint32_t gapCount = sizeof gaps / sizeof gaps[0];
  KeyDecoder d = startDecoder(offered);
  Events events;
  std::int64_t now = 0;
  std::int64_t lastByteAt = 0;
  for (std::size_t i = 0; i < input.size();) {
    const std::uint32_t r = next();
    now += gaps[r % gapCount];
    if ((r >> 3) % 4 == 0) {
      const std::size_t before = events.size();
      d.tick(now, events);
      checkTimeoutOnlyGivesEsc(d, events, before);
      checkPending(d, lastByteAt);
    }
    now += gaps[(r >> 5) % gapCount];
    const std::size_t chunk = 1 + (r >> 8) % 8;
    // Byte by byte at the chunk's moment is the same as the chunk (checked above).
    for (std::size_t end = std::min(input.size(), i + chunk); i < end; ++i) {
      const std::size_t before = events.size();
      d.feed(input.substr(i, 1), now, events);
      lastByteAt = now;
      checkPending(d, lastByteAt);
      for (std::size_t e = before; e < events.size(); ++e) {
        checkWellFormed(events[e]);
        if (events[e].kind == KeyEvent::Kind::f8) checkF8Source(input, i);
        if (events[e].kind == KeyEvent::Kind::pointer) checkPointerSource(input, i);
      }
    }
  }
  settle(d, now, events);
  check(events.size() <= input.size(), "more events than bytes");
  checkReports(events);
}

// Replies and unknown sequences made from the input leave the keys around them alone.
void checkSwallowed(std::string_view input) {
  if (input.empty()) return;
  static constexpr std::string_view markers = "?><=";
  static constexpr std::string_view paramBytes = "0123456789;:";
  static constexpr std::string_view intermediates = " !\"#%&'()*+,-./";  // $ is rxvt's final
  const auto pick = [](std::string_view from, unsigned char c) { return from[c % from.size()]; };
  const auto finalByte = [](unsigned char c) { return static_cast<char>(0x40 + c % 0x3f); };

  std::string params;
  for (std::size_t i = 1; i < input.size(); ++i) {
    params += pick(paramBytes, static_cast<unsigned char>(input[i]));
  }
  const auto c0 = static_cast<unsigned char>(input[0]);
  const auto cl = static_cast<unsigned char>(input.back());
  const std::string sequences[] = {
      // a reply: private marker, any parameters, any final
      "\x1b[" + std::string(1, pick(markers, c0)) + params + finalByte(cl),
      // an intermediate byte makes any sequence unknown
      "\x1b[" + params + pick(intermediates, c0) + finalByte(cl),
      // cursor report
      "\x1b[" + params.substr(0, params.find_first_not_of("0123456789")) + ";1R",
  };
  for (const std::string& s : sequences) {
    for (bool offered : {false, true}) {
      KeyDecoder d = startDecoder(offered);
      Events events;
      d.feed("a" + s + "b", 0, events);
      settle(d, 0, events);
      checkReports(events);
      std::erase_if(events, [](const KeyEvent& e) {
        return e.kind == KeyEvent::Kind::cursorReport || e.kind == KeyEvent::Kind::pointer ||
               e.kind == KeyEvent::Kind::statusReport;
      });
      const Events expected = {KeyEvent{KeyEvent::Kind::key, "a"},
                               KeyEvent{KeyEvent::Kind::key, "b"}};
      check(events == expected, "a reply or unknown sequence reached the keys");
    }
  }

  // Pointer reports made from the input, whole between two keys and cut short.
  const auto number = [&](std::size_t i) {
    return std::to_string(1 + static_cast<unsigned char>(input[i % input.size()]) % 300);
  };
  const auto legacyByte = [](unsigned char c) {
    return static_cast<char>(c < 0x20 ? (c == 0 ? 0 : c + 0x20) : c);
  };
  const std::string reports[] = {
      "\x1b[<" + std::to_string(c0 % 256) + ";" + number(1) + ";" + number(2) +
          (cl & 1 ? "M" : "m"),
      std::string("\x1b[M") + legacyByte(c0) +
          legacyByte(static_cast<unsigned char>(input[input.size() / 2])) + legacyByte(cl),
  };
  for (const std::string& report : reports) {
    for (bool offered : {false, true}) {
      KeyDecoder d = startDecoder(offered);
      Events events;
      d.feed("a" + report + "b", 0, events);
      settle(d, 0, events);
      check(events.size() == 3 && events[0] == KeyEvent{KeyEvent::Kind::key, "a"} &&
                events[1].kind == KeyEvent::Kind::pointer &&
                events[2] == KeyEvent{KeyEvent::Kind::key, "b"},
            "a pointer report between two keys is not one pointer event");
      for (std::size_t cut = 3; cut < report.size(); ++cut) {
        KeyDecoder cutShort = startDecoder(offered);
        Events rest;
        cutShort.feed(std::string_view(report).substr(0, cut), 0, rest);
        settle(cutShort, 0, rest);
        cutShort.feed("b", 2 * KeyDecoder::sequenceWaitNanos, rest);
        check(rest == Events{KeyEvent{KeyEvent::Kind::key, "b"}},
              "a pointer report cut short gave something");
      }
    }
  }
}

// Without ESC and non-ASCII bytes, each byte is one key (or none) on its own.
void checkPlainBytes(std::string_view input) {
  for (char c : input) {
    if (c == '\x1b' || static_cast<unsigned char>(c) >= 0x80) return;
  }
  Events expected;
  for (char c : input) {
    if (c == 0) continue;
    if (c == 3) {
      expected.push_back(KeyEvent{KeyEvent::Kind::breakKey, {}});
      continue;
    }
    if (c == 26) {
      expected.push_back(KeyEvent{KeyEvent::Kind::suspend, {}});
      continue;
    }
    const char value = c == '\n' ? '\r' : c == 0x7f ? '\b' : c;
    expected.push_back(KeyEvent{KeyEvent::Kind::key, std::string(1, value)});
  }
  KeyDecoder d;
  Events events;
  d.feed(input, 0, events);
  check(events == expected && d.pendingBytes() == 0, "plain bytes decoded wrongly");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t control = data[0];
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  const bool offered = (control & 1) != 0;
  reportAwaited = (control & 2) != 0;
  slowEscape = (control & 4) != 0;
  answerAwaited = (control & 8) != 0;
  checkOneMoment(input, offered);
  checkTimed(input, offered, control);
  checkSwallowed(input);
  checkPlainBytes(input);
  return 0;
}

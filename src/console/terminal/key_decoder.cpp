#include "console/terminal/key_decoder.h"

#include <algorithm>
#include <array>

#include "console/cp437.h"

namespace quorble {

namespace {

constexpr unsigned char escByte = 0x1b;

KeyEvent keyEvent(KeyValue value) {
  return KeyEvent{KeyEvent::Kind::key, std::move(value)};
}

// A byte, or a code of the keyboard protocol below 128, as the key it stands for.
void emitAscii(int code, std::vector<KeyEvent>& out) {
  switch (code) {
    case 0:  // Ctrl+Space
      return;
    case 3:
      out.push_back(KeyEvent{KeyEvent::Kind::breakKey, {}});
      return;
    case 26:  // Ctrl+Z: the terminal's suspend key, never a key of the game
      out.push_back(KeyEvent{KeyEvent::Kind::suspend, {}});
      return;
    case '\n':  // Enter where the terminal still maps CR to LF
      code = '\r';
      break;
    case 0x7f:
      code = 8;
      break;
    default:
      break;
  }
  out.push_back(keyEvent(KeyValue(1, static_cast<char>(code))));
}

// F1 to F12; F8 is not a key value but the trap's business.
void emitFunctionKey(int n, std::vector<KeyEvent>& out) {
  if (n == 8) {
    out.push_back(KeyEvent{KeyEvent::Kind::f8, {}});
  } else {
    out.push_back(keyEvent(keys::functionKey(n)));
  }
}

// Arrow by its final byte: A up, B down, C right, D left (rxvt sends small letters shifted).
void emitArrow(unsigned char final, std::vector<KeyEvent>& out) {
  switch (final | 0x20) {
    case 'a':
      out.push_back(keyEvent(keys::cursorUp));
      break;
    case 'b':
      out.push_back(keyEvent(keys::cursorDown));
      break;
    case 'c':
      out.push_back(keyEvent(keys::cursorRight));
      break;
    default:
      out.push_back(keyEvent(keys::cursorLeft));
      break;
  }
}

// The number in CSI n ~ (also ^ @ $ on rxvt) as F1-F12, or 0. rxvt and the Linux console
// send Shift+F3..F10 as the codes of F13..F20 (25-34): those give F3..F10. Their Shift+F1
// and Shift+F2 are 23 and 24, F11 and F12 everywhere else: those give F11 and F12.
int functionKeyNumber(int code) {
  constexpr int first = 11;
  constexpr std::array<int, 24> numbers = {1,  2,  3, 4, 5, 0, 6, 7, 8, 9, 10, 0,    // 11-22
                                           11, 12, 3, 4, 0, 5, 6, 0, 7, 8, 9,  10};  // 23-34
  if (code < first || code >= first + static_cast<int>(numbers.size())) return 0;
  return numbers[code - first];
}

// CSI n ~: the editing keys by the VT220 numbers (xterm, VTE, the Linux console; 7 and 8
// are rxvt's Home and End), then the function keys.
void emitTildeKey(int code, std::vector<KeyEvent>& out) {
  switch (code) {
    case 1:
    case 7:
      out.push_back(keyEvent(keys::home));
      return;
    case 2:
      out.push_back(keyEvent(keys::insert));
      return;
    case 3:
      out.push_back(keyEvent(keys::del));
      return;
    case 4:
    case 8:
      out.push_back(keyEvent(keys::end));
      return;
    case 5:
      out.push_back(keyEvent(keys::pageUp));
      return;
    case 6:
      out.push_back(keyEvent(keys::pageDown));
      return;
    default:
      if (int n = functionKeyNumber(code); n != 0) emitFunctionKey(n, out);
      return;
  }
}

// A pointer report's button code, numbered as xterm numbers it (0 to 2 a button, 3 none or a
// release, +4 Shift, +8 Meta, +16 Ctrl, +32 moved, +64 the wheel, +128 the buttons beyond it):
// what the pointer did. Turning the wheel is no click.
KeyEvent::PointerChange pointerChange(int code, bool released) {
  constexpr int motion = 32;
  constexpr int wheel = 64;
  constexpr int moreButtons = 128;
  if ((code & motion) != 0 || (code & (wheel | moreButtons)) == wheel) {
    return KeyEvent::PointerChange::moved;
  }
  if (released || (code & 3) == 3) return KeyEvent::PointerChange::released;
  return KeyEvent::PointerChange::pressed;
}

void emitPointer(int code, bool released, int column, int row, std::vector<KeyEvent>& out) {
  KeyEvent report{KeyEvent::Kind::pointer, {}};
  report.row = row;
  report.column = column;
  report.pointer = pointerChange(code, released);
  out.push_back(report);
}

// The answer to a question about the terminal's status (CSI 5 n): CSI 0 n, or CSI 3 n from a
// terminal that finds itself at fault. Everything it sent before it has been read.
bool isStatusAnswer(int code) {
  return code == 0 || code == 3;
}

// A non-ASCII character as its code page 437 code, or 0 when the code page lacks it.
int cp437Code(char32_t codePoint) {
  static const std::array<char32_t, 128> upper = [] {
    std::array<char32_t, 128> table{};
    for (int code = 128; code < 256; ++code) {
      table[code - 128] = cp437ToUnicode(static_cast<std::uint8_t>(code));
    }
    return table;
  }();
  for (int i = 0; i < 128; ++i) {
    if (upper[i] == codePoint) return 128 + i;
  }
  return 0;
}

// The parameters of a CSI sequence: up to four, each with up to three colon-separated parts.
struct Parameters {
  static constexpr int maxCount = 4;
  static constexpr int maxParts = 3;
  static constexpr int absent = -1;

  char marker = 0;  // '<', '=', '>' or '?' for replies and private forms
  int count = 0;
  std::array<std::array<int, maxParts>, maxCount> values{};
  std::array<int, maxCount> parts{};  // how many parts each parameter has
  bool valid = true;

  explicit Parameters(std::string_view text) {
    for (auto& param : values) param.fill(absent);
    if (!text.empty() && text[0] >= '<') {
      marker = text[0];
      text.remove_prefix(1);
    }
    if (text.empty()) return;
    count = 1;
    parts[0] = 1;
    int part = 0;
    for (char c : text) {
      if (c >= '0' && c <= '9') {
        int& v = values[count - 1][part];
        v = v == absent ? c - '0' : (v >= 100'000 ? v : v * 10 + (c - '0'));
      } else if (c == ';' && count < maxCount) {
        ++count;
        parts[count - 1] = 1;
        part = 0;
      } else if (c == ':' && part + 1 < maxParts) {
        ++part;
        ++parts[count - 1];
      } else {
        valid = false;  // a marker in the middle, or more than we read
        return;
      }
    }
  }

  int at(int index, int part = 0) const { return index < count ? values[index][part] : absent; }
  // The protocol's event type, after the modifiers: 2 a repeat, 3 a release, anything else
  // (1, or none as from every other terminal) a press.
  KeyEvent::Action action() const {
    switch (at(1, 1)) {
      case 2:
        return KeyEvent::Action::repeat;
      case 3:
        return KeyEvent::Action::release;
      default:
        return KeyEvent::Action::press;
    }
  }
  // Cursor and F1-F4 keys carry their modifiers as CSI 1 ; m, or nothing.
  bool plainOrModified() const { return count == 0 || at(0) == absent || at(0) == 1; }
};

// The keypad's cursor and editing keys under the keyboard protocol (Num Lock off), or nothing.
const KeyValue* keypadMove(int code) {
  static const std::array<const KeyValue*, 10> moves = {
      &keys::cursorLeft, &keys::cursorRight, &keys::cursorUp, &keys::cursorDown, &keys::pageUp,
      &keys::pageDown,   &keys::home,        &keys::end,      &keys::insert,     &keys::del};
  constexpr int keypadLeft = 57417;
  if (code < keypadLeft || code >= keypadLeft + static_cast<int>(moves.size())) return nullptr;
  return moves[code - keypadLeft];
}

// Keypad keys of the keyboard protocol (it reports them apart from the main keys).
int keypadCode(int code) {
  constexpr int keypadZero = 57399;
  if (code >= keypadZero && code <= keypadZero + 9) return '0' + (code - keypadZero);
  switch (code) {
    case 57409:
      return '.';
    case 57410:
      return '/';
    case 57411:
      return '*';
    case 57412:
      return '-';
    case 57413:
      return '+';
    case 57414:
      return '\r';
    case 57415:
      return '=';
    default:
      return -1;
  }
}

// CSI code ; modifiers u: the keyboard protocol's keys. A release is of the key itself,
// whatever modifiers are down as it comes up: q let go with Ctrl held (CSI 113 ; 5:3 u) is the
// release of q, never of Ctrl+q, which was never pressed.
void emitProtocolKey(const Parameters& p, std::vector<KeyEvent>& out) {
  constexpr int shiftBit = 1;
  constexpr int ctrlBit = 4;
  constexpr int capsLockBit = 64;
  int code = p.at(0);
  if (code < 0) return;
  const int modifiers = p.at(1) > 1 ? p.at(1) - 1 : 0;
  const bool shift = (modifiers & shiftBit) != 0;
  const bool ctrl = (modifiers & ctrlBit) != 0 && p.action() != KeyEvent::Action::release;
  if (shift && p.at(0, 1) > 0) code = p.at(0, 1);  // the shifted key, when reported

  switch (code) {
    case 9:
      if (shift) {
        out.push_back(keyEvent(keys::shiftTab));
      } else {
        emitAscii(code, out);
      }
      return;
    case 27:
    case 13:
      emitAscii(code, out);
      return;
    case 127:
    case 8:
      emitAscii(8, out);
      return;
    default:
      break;
  }
  if (const KeyValue* move = keypadMove(code)) {
    out.push_back(keyEvent(*move));
    return;
  }
  const int keypad = keypadCode(code);
  if (keypad >= 0) {
    emitAscii(keypad, out);
    return;
  }
  // The protocol reports the unshifted letter; Shift and Caps Lock choose the case.
  if (code >= 'a' && code <= 'z' && !ctrl && shift != ((modifiers & capsLockBit) != 0)) {
    code -= 'a' - 'A';
  }
  if (ctrl && ((code >= '@' && code <= '_') || (code >= 'a' && code <= 'z'))) {
    // Ctrl+c is the break key, Ctrl+z suspends, Ctrl+[ is Esc, Ctrl+@ nothing
    const std::size_t first = out.size();
    emitAscii(code & 0x1f, out);
    const int lower = code | 0x20;  // the shifted key may have been reported
    if (lower >= 'a' && lower <= 'z' && out.size() > first &&
        out.back().kind == KeyEvent::Kind::key) {
      out.back().base = KeyValue(1, static_cast<char>(lower));
    }
  } else if (code >= ' ' && code < 0x7f) {
    emitAscii(code, out);  // Alt and the other modifiers leave the key as it is
  } else if (code >= 0x80 && code <= 0x10ffff) {
    if (int cp = cp437Code(static_cast<char32_t>(code)); cp != 0) {
      out.push_back(keyEvent(KeyValue(1, static_cast<char>(cp))));
    }
  }
}

// The key of a complete CSI sequence without a marker or intermediates, if it is one.
void interpretKey(const Parameters& p, unsigned char final, std::vector<KeyEvent>& out) {
  switch (final) {
    case '~':
    case '^':
    case '$':
    case '@':
      if (p.parts[0] != 1) return;  // CSI 1 9 : ... is no function key
      emitTildeKey(p.at(0), out);
      return;
    case 'A':
    case 'B':
    case 'C':
    case 'D':
      if (p.plainOrModified()) emitArrow(final, out);
      return;
    case 'a':
    case 'b':
    case 'c':
    case 'd':
      if (p.count == 0) emitArrow(final, out);
      return;
    case 'H':
    case 'F':
      if (p.plainOrModified()) out.push_back(keyEvent(final == 'H' ? keys::home : keys::end));
      return;
    case 'P':
    case 'Q':
    case 'S':
      if (p.plainOrModified()) emitFunctionKey(final == 'S' ? 4 : final - 'P' + 1, out);
      return;
    case 'Z':
      if (p.count == 0) out.push_back(keyEvent(keys::shiftTab));
      return;
    case 'I':
    case 'O':
      // Focus in and out, where the terminal was asked to report them.
      if (p.count == 0) out.push_back(KeyEvent{KeyEvent::Kind::focusChange, {}});
      return;
    case 'u':
      emitProtocolKey(p, out);
      return;
    case 'n':
      if (p.count == 1 && p.parts[0] == 1 && isStatusAnswer(p.at(0))) {
        out.push_back(KeyEvent{KeyEvent::Kind::statusReport, {}});
      }
      return;
    default:
      // R included: CSI row ; col R is a cursor report nobody awaits (the awaited one never
      // comes here), or xterm's Shift+F3, which says the same.
      return;
  }
}

// A complete CSI sequence. Replies set the protocol flags or vanish; unknown sequences vanish.
// True for the answer to the keyboard protocol query.
bool interpretCsi(std::string_view params, std::string_view intermediates, unsigned char final,
                  int& protocolFlags, std::vector<KeyEvent>& out) {
  const Parameters p(params);
  if (p.marker != 0) {
    // The answer to the keyboard protocol query is CSI ? flags u; a pointer report in the SGR
    // form is CSI < code ; column ; row M, and m for a button that came up; device attributes
    // (CSI ? ... c), mode reports (CSI ? ... $ y) and the rest are dropped.
    if (p.marker == '?' && final == 'u' && intermediates.empty() && p.valid) {
      protocolFlags = p.at(0) >= 0 ? p.at(0) : 0;
      return true;
    }
    if (p.marker == '<' && (final == 'M' || final == 'm') && intermediates.empty() && p.valid &&
        p.count == 3 && p.parts[0] == 1 && p.parts[1] == 1 && p.parts[2] == 1 && p.at(0) >= 0 &&
        p.at(1) >= 1 && p.at(2) >= 1) {
      emitPointer(p.at(0), final == 'm', p.at(1), p.at(2), out);
    }
    return false;
  }
  if (!p.valid || !intermediates.empty()) return false;
  const std::size_t first = out.size();
  interpretKey(p, final, out);
  // A repeat or a release is the key it repeats or releases, marked as such.
  const KeyEvent::Action action = p.action();
  for (std::size_t i = first; i < out.size(); ++i) out[i].action = action;
  return false;
}

// ESC O final: F1-F4, application cursor keys, application keypad.
void interpretSs3(unsigned char final, std::vector<KeyEvent>& out) {
  if ((final >= 'A' && final <= 'D') || (final >= 'a' && final <= 'd')) {
    emitArrow(final, out);
  } else if (final >= 'P' && final <= 'S') {
    emitFunctionKey(final - 'P' + 1, out);
  } else if (final == 'H' || final == 'F') {
    out.push_back(keyEvent(final == 'H' ? keys::home : keys::end));
  } else if (final == 'M') {
    emitAscii('\r', out);
  } else if (final == 'X') {
    emitAscii('=', out);
  } else if (final >= 'j' && final <= 'y') {
    emitAscii("*+,-./0123456789"[final - 'j'], out);
  }
}

// ESC [ < or ESC [ M: the start of a pointer report in the SGR or the legacy form.
bool startsPointerReport(std::string_view bytes) {
  return bytes.size() >= 3 && bytes[0] == '\x1b' && bytes[1] == '[' &&
         (bytes[2] == '<' || bytes[2] == 'M');
}

bool isFinalByte(unsigned char c) {
  return c >= 0x40 && c <= 0x7e;
}
bool isSequenceBodyByte(unsigned char c) {
  return c >= 0x20 && c <= 0x3f;
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, std::int64_t now, std::vector<KeyEvent>& out) {
  if (bytes.empty()) return;
  tick(now, out);
  now_ = now;
  for (char c : bytes) take(static_cast<unsigned char>(c), out);
  lastByteAt_ = now;
}

void KeyDecoder::tick(std::int64_t now, std::vector<KeyEvent>& out) {
  const std::int64_t due = deadline();
  if (due >= 0 && now >= due) settle(out);
}

std::int64_t KeyDecoder::deadline() const {
  if (pending_.empty() && !discarding_) return -1;
  // Only ESC or ESC ESC so far: whether a sequence follows is what the Esc timeout decides,
  // where a raw ESC can be the Esc key at all.
  if (!pending_.empty() &&
      pending_.find_first_not_of(static_cast<char>(escByte)) == std::string::npos) {
    if (escUnambiguous()) return -1;
    const std::int64_t due = lastByteAt_ + escTimeout_;
    // It may be the start of the awaited answer, which a slow link splits like any sequence.
    if (answerAwaitedUntil_ > due) {
      return std::min(answerAwaitedUntil_, lastByteAt_ + sequenceWaitNanos);
    }
    return due;
  }
  return lastByteAt_ + sequenceWaitNanos;
}

std::int64_t KeyDecoder::escTimeoutFor(const char* escDelay) {
  if (escDelay == nullptr || *escDelay == '\0') return defaultEscTimeoutNanos;
  std::int64_t millis = 0;
  for (const char* c = escDelay; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return defaultEscTimeoutNanos;
    millis = std::min<std::int64_t>(millis * 10 + (*c - '0'), maxEscTimeoutNanos / 1'000'000);
  }
  return millis * 1'000'000;
}

void KeyDecoder::take(unsigned char byte, std::vector<KeyEvent>& out) {
  if (discarding_) {
    if (isSequenceBodyByte(byte)) return;
    discarding_ = false;
    if (isFinalByte(byte)) return;
  }
  pending_ += static_cast<char>(byte);
  while (!pending_.empty()) {
    const std::size_t used = scan(out);
    if (used == 0) break;
    pending_.erase(0, used);
  }
  if (pending_.size() >= maxPending) {
    // Too long for anything we know: drop it and the rest of it up to its final byte.
    pending_.clear();
    discarding_ = true;
  }
}

std::size_t KeyDecoder::scan(std::vector<KeyEvent>& out) {
  const auto at = [this](std::size_t i) { return static_cast<unsigned char>(pending_[i]); };
  if (at(0) >= 0x80) return scanUtf8(out);
  if (at(0) != escByte) {
    emitAscii(at(0), out);
    return 1;
  }
  if (pending_.size() < 2) return 0;
  if (at(1) == '[' || at(1) == 'O') return scanSequence(0, out);
  if (at(1) == escByte) {
    if (pending_.size() < 3) return 0;
    if (at(2) == '[' || at(2) == 'O') return scanSequence(1, out);  // the key with Alt
  }
  escapeBeforeKey(out);
  return 1;
}

void KeyDecoder::escapeBeforeKey(std::vector<KeyEvent>& out) const {
  // ESC then a key: Alt+key under the keyboard protocol, otherwise Esc and the key.
  if (!escUnambiguous()) emitAscii(escByte, out);
}

std::size_t KeyDecoder::scanSequence(std::size_t start, std::vector<KeyEvent>& out) {
  const auto at = [this](std::size_t i) { return static_cast<unsigned char>(pending_[i]); };
  const std::size_t size = pending_.size();
  const bool csi = at(start + 1) == '[';
  const std::size_t bodyStart = start + 2;
  std::size_t i = bodyStart;
  std::size_t intermediatesAt = std::string::npos;
  for (; i < size && isSequenceBodyByte(at(i)); ++i) {
    if (at(i) < 0x30) {
      if (intermediatesAt == std::string::npos) intermediatesAt = i;
      // rxvt ends Shift forms with $ after a plain number (CSI 2 3 $).
      if (csi && at(i) == '$' && i > bodyStart && intermediatesAt == i &&
          pending_.find_first_not_of("0123456789", bodyStart) == i) {
        break;
      }
    }
  }
  if (i == size) return 0;
  const unsigned char final = at(i);
  if (final != '$' && !isFinalByte(final)) return i;  // cut by a key: drop what came before it

  const std::string_view all(pending_);
  const std::size_t paramsEnd = intermediatesAt == std::string::npos ? i : intermediatesAt;
  const std::string_view params = all.substr(bodyStart, paramsEnd - bodyStart);
  const std::string_view intermediates = all.substr(paramsEnd, i - paramsEnd);
  if (csi && final == 'M' && i == bodyStart) return scanLegacyPointer(i + 1, out);
  if (!csi) {
    if (intermediates.empty()) interpretSs3(final, out);
    return i + 1;
  }
  if (final == '[' && i == bodyStart) {
    // The Linux console's F1-F5: ESC [ [ A..E.
    if (i + 1 == size) return 0;
    const unsigned char key = at(i + 1);
    if (key >= 'A' && key <= 'E') {
      emitFunctionKey(key - 'A' + 1, out);
    } else if (!isFinalByte(key)) {
      return i + 1;
    }
    return i + 2;
  }
  if (final == 'R' && intermediates.empty() && takeCursorReport(params, out)) return i + 1;
  if (interpretCsi(params, intermediates, final, protocolFlags_, out)) {
    protocolOffered_ = true;
    answerAwaitedUntil_ = 0;
  }
  return i + 1;
}

std::size_t KeyDecoder::scanLegacyPointer(std::size_t payload, std::vector<KeyEvent>& out) {
  // CSI M and three bytes, each a number plus 32: the button code, the column, the row. A
  // position beyond 223 is the byte 0 in xterm (past the end) and 255 in tmux.
  constexpr std::size_t length = 3;
  constexpr int beyondTheLast = 224;
  int values[length] = {};
  for (std::size_t k = 0; k < length; ++k) {
    if (payload + k == pending_.size()) return 0;
    const auto byte = static_cast<unsigned char>(pending_[payload + k]);
    // A control byte is no part of a report: the report was cut short, and the byte starts
    // afresh.
    if (byte != 0 && byte < 0x20) return payload + k;
    values[k] = byte == 0 ? beyondTheLast : byte - 32;
  }
  emitPointer(values[0] & 0xff, false, std::max(values[1], 1), std::max(values[2], 1), out);
  return payload + length;
}

bool KeyDecoder::takeCursorReport(std::string_view params, std::vector<KeyEvent>& out) {
  if (!reportAwaited_) return false;
  if (now_ > reportAwaitedUntil_) {
    reportAwaited_ = false;
    return false;
  }
  const Parameters p(params);
  if (p.marker != 0 || !p.valid || p.count != 2 || p.parts[0] != 1 || p.parts[1] != 1 ||
      p.at(0) < 1 || p.at(1) < 1) {
    return false;
  }
  reportAwaited_ = false;
  KeyEvent report{KeyEvent::Kind::cursorReport, {}};
  report.row = p.at(0);
  report.column = p.at(1);
  out.push_back(report);
  return true;
}

std::size_t KeyDecoder::scanUtf8(std::vector<KeyEvent>& out) const {
  const auto at = [this](std::size_t i) { return static_cast<unsigned char>(pending_[i]); };
  const unsigned char lead = at(0);
  std::size_t length = 0;
  char32_t codePoint = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xbf;
  if (lead < 0xc2) {
    return 1;  // a stray continuation byte or an overlong lead
  } else if (lead < 0xe0) {
    length = 2;
    codePoint = lead & 0x1f;
  } else if (lead < 0xf0) {
    length = 3;
    codePoint = lead & 0x0f;
    if (lead == 0xe0) low = 0xa0;   // overlong
    if (lead == 0xed) high = 0x9f;  // surrogates
  } else if (lead < 0xf5) {
    length = 4;
    codePoint = lead & 0x07;
    if (lead == 0xf0) low = 0x90;   // overlong
    if (lead == 0xf4) high = 0x8f;  // beyond U+10FFFF
  } else {
    return 1;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i == pending_.size()) return 0;
    const unsigned char c = at(i);
    if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xbf)) return i;  // c starts afresh
    codePoint = (codePoint << 6) | (c & 0x3f);
  }
  if (int code = cp437Code(codePoint); code != 0) {
    out.push_back(keyEvent(KeyValue(1, static_cast<char>(code))));
  }
  return length;
}

void KeyDecoder::settle(std::vector<KeyEvent>& out) {
  discarding_ = false;
  while (!pending_.empty()) {
    if (static_cast<unsigned char>(pending_[0]) != escByte) {
      pending_.clear();  // half a UTF-8 character
    } else if (pending_.size() >= 2 && static_cast<unsigned char>(pending_[1]) == escByte) {
      escapeBeforeKey(out);
      pending_.erase(0, 1);
    } else {
      // A lone Esc, or the Esc of a sequence cut short; under the protocol neither is a key. A
      // pointer report cut short is dropped whole: nobody types ESC [ < or ESC [ M.
      if (!escUnambiguous() && !startsPointerReport(pending_)) emitAscii(escByte, out);
      pending_.clear();
    }
  }
}

}  // namespace quorble

#pragma once

#include <string>

namespace quorble {

// What one readKey gives: empty (no key), one character code, or 0 and a PC scan code.
using KeyValue = std::string;

namespace keys {
inline const KeyValue none;
inline const KeyValue escape(1, '\x1b');
inline const KeyValue enter(1, '\r');
inline const KeyValue space(1, ' ');
inline const KeyValue breakKey(1, '\x03');
inline const KeyValue repaint(1, '\x0c');  // Ctrl+L
inline const KeyValue cursorUp{'\0', '\x48'};
inline const KeyValue cursorDown{'\0', '\x50'};
inline const KeyValue cursorLeft{'\0', '\x4b'};
inline const KeyValue cursorRight{'\0', '\x4d'};
// The other keys without a character code, by their PC scan codes.
inline const KeyValue home{'\0', '\x47'};
inline const KeyValue end{'\0', '\x4f'};
inline const KeyValue pageUp{'\0', '\x49'};
inline const KeyValue pageDown{'\0', '\x51'};
inline const KeyValue insert{'\0', '\x52'};
inline const KeyValue del{'\0', '\x53'};
inline const KeyValue shiftTab{'\0', '\x0f'};
// F1 to F10 are 0 and 59 to 68; F11 and F12 are 0 and 133, 134.
inline KeyValue functionKey(int n) {
  return KeyValue{'\0', static_cast<char>(n <= 10 ? 58 + n : 122 + n)};
}
inline const KeyValue f8 = functionKey(8);
}  // namespace keys

// A letter key as the game reads it: in either case.
struct LetterKey {
  char upper;  // 'A' to 'Z'
  bool matches(const KeyValue& key) const {
    return key.size() == 1 && (key[0] == upper || key[0] == upper - 'A' + 'a');
  }
  // The key as typed: its small letter, or with Shift its capital.
  KeyValue typed() const { return KeyValue(1, static_cast<char>(upper - 'A' + 'a')); }
  KeyValue withShift() const { return KeyValue(1, upper); }
};

}  // namespace quorble

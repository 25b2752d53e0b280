#pragma once

#include <string>

namespace quorble {

// What one readKey gives: empty (no key), one character code, or 0 and a PC scan code.
using KeyValue = std::string;

namespace keys {
inline const KeyValue none;
inline const KeyValue escape(1, '\x1b');
inline const KeyValue enter(1, '\r');
inline const KeyValue breakKey(1, '\x03');
inline const KeyValue cursorUp{'\0', '\x48'};
inline const KeyValue cursorDown{'\0', '\x50'};
inline const KeyValue cursorLeft{'\0', '\x4b'};
inline const KeyValue cursorRight{'\0', '\x4d'};
// F1 to F10 are 0 and 59 to 68.
inline KeyValue functionKey(int n) {
  return KeyValue{'\0', static_cast<char>(58 + n)};
}
inline const KeyValue f8 = functionKey(8);
}  // namespace keys

}  // namespace quorble

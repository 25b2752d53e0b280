#include "harness/terminal_keys.h"

#include <stdexcept>

namespace quorble::harness {

namespace {

constexpr int kDisambiguate = 1;
constexpr int kEventTypes = 2;
constexpr int kAllAsEscapes = 8;

// The modifiers and event type after the key's number, as the protocol writes them: nothing for
// a plain press.
std::string modifiersAndEvent(const Key& key, KeyAction action, int flags) {
  const bool withEvent = (flags & kEventTypes) != 0 && action != KeyAction::press;
  if (key.modifiers == 0 && !withEvent) return "";
  std::string part(1, ';');
  part += std::to_string(1 + key.modifiers);
  if (withEvent) part += action == KeyAction::repeat ? ":2" : ":3";
  return part;
}

// CSI code ; mods:event u, the protocol's own form.
std::string protocolForm(const Key& key, KeyAction action, int flags) {
  std::string bytes = "\x1b[";
  bytes += std::to_string(key.code);
  bytes += modifiersAndEvent(key, action, flags);
  bytes += 'u';
  return bytes;
}

// What a terminal without the protocol sends: the character, a control byte, ESC before it
// for Alt.
std::string legacyText(const Key& key) {
  char c = static_cast<char>(key.code);
  if (key.code == 13) c = '\r';
  if ((key.modifiers & kShift) != 0 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if ((key.modifiers & kCtrl) != 0) c = static_cast<char>(c & 0x1f);
  std::string bytes;
  if ((key.modifiers & kAlt) != 0) bytes += '\x1b';
  bytes += c;
  return bytes;
}

}  // namespace

Key keyOf(LetterKey key) {
  return textKey(key.typed()[0]);
}

Key keyOf(const KeyValue& value) {
  if (value == keys::escape) return kEscKey;
  if (value == keys::enter) return kEnterKey;
  if (value.size() == 1 && value[0] >= 1 && value[0] <= 26) return ctrlKey(value[0] - 1 + 'a');
  if (value.size() == 1 && value[0] >= ' ' && value[0] < 0x7f) return textKey(value[0]);
  if (value == keys::cursorUp) return kUpKey;
  if (value == keys::cursorDown) return kDownKey;
  if (value == keys::cursorRight) return kRightKey;
  if (value == keys::cursorLeft) return kLeftKey;
  if (value == keys::f8) return kF8Key;
  throw std::invalid_argument("no key of the game's reads as that value");
}

std::string bytesOf(const Key& key) {
  return keyBytes(key, KeyAction::press, 0);
}
std::string bytesOf(LetterKey key) {
  return bytesOf(keyOf(key));
}
std::string bytesOf(const KeyValue& value) {
  return bytesOf(keyOf(value));
}

Key textKey(char c) {
  if (c >= 'A' && c <= 'Z') return Key{c - 'A' + 'a', 'u', kShift};
  return Key{c};
}

Key ctrlKey(char letter) {
  return Key{letter | 0x20, 'u', kCtrl};
}

std::string keyBytes(const Key& key, KeyAction action, int flags) {
  const bool release = action == KeyAction::release;
  if (release && (flags & kEventTypes) == 0) return "";
  if (key.final != 'u') {
    // F8 and the cursor keys: CSI 19 ~ and CSI A, or with modifiers and event type
    // CSI 19 ; m:e ~ and CSI 1 ; m:e A.
    const std::string more = modifiersAndEvent(key, action, flags);
    const std::string number = key.final == '~' || !more.empty() ? std::to_string(key.code) : "";
    std::string bytes = "\x1b[";
    bytes += number;
    bytes += more;
    bytes += key.final;
    return bytes;
  }
  if ((flags & kAllAsEscapes) != 0) return protocolForm(key, action, flags);
  const bool enterTabOrBackspace = key.code == 13 || key.code == 9 || key.code == 127;
  if (enterTabOrBackspace && key.modifiers == 0) return release ? "" : legacyText(key);
  const bool text = key.code >= ' ' && key.code < 0x7f && (key.modifiers & ~kShift) == 0;
  if (text) return release ? protocolForm(key, action, flags) : legacyText(key);
  // Esc, and keys with Ctrl or Alt: in the protocol's form once keys are disambiguated.
  if ((flags & kDisambiguate) != 0) return protocolForm(key, action, flags);
  return release ? "" : legacyText(key);
}

}  // namespace quorble::harness

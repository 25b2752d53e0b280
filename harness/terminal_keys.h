#pragma once

// The bytes a terminal sends for a key, as kitty does: in the forms every terminal sends, and
// under the keyboard protocol in the forms the flags the program set call for. With event types
// (flag 2) a text key's press and repeats are still the text itself, only its release is a
// sequence (CSI code ; mods:3 u); Enter, Tab and Backspace report no release; F8 and the cursor
// keys keep their legacy forms, with the event type after the modifiers (CSI 19 ; 1:3 ~); Esc is
// CSI 27 u once keys are disambiguated (flag 1). Measured from a real kitty window: the shared
// notes on terminals.

#include <string>

#include "console/key_value.h"

namespace quorble::harness {

// A key as the keyboard protocol numbers it.
struct Key {
  int code = 0;       // the unshifted character of a text key; 13 Enter, 9 Tab, 127 Backspace,
                      // 27 Esc; n of CSI n ~ (19 for F8); 1 for the cursor keys
  char final = 'u';   // 'u', or the final byte of a legacy form: '~', 'A' to 'D'
  int modifiers = 0;  // Shift 1, Alt 2, Ctrl 4, added up as the protocol counts them
};

inline constexpr int kShift = 1;
inline constexpr int kAlt = 2;
inline constexpr int kCtrl = 4;

// A letter, digit, punctuation or Space: the key that types it (a capital letter with Shift).
Key textKey(char c);
// Ctrl and a letter.
Key ctrlKey(char letter);
inline constexpr Key kEnterKey{13};
inline constexpr Key kEscKey{27};
inline constexpr Key kF8Key{19, '~'};
inline constexpr Key kUpKey{1, 'A'};
inline constexpr Key kDownKey{1, 'B'};
inline constexpr Key kRightKey{1, 'C'};
inline constexpr Key kLeftKey{1, 'D'};

// Ctrl+Z, the terminal's suspend key.
inline constexpr Key kSuspendKey{'z', 'u', kCtrl};

enum class KeyAction { press, repeat, release };

// What the terminal sends when the key goes down, repeats (the window system's repeat) or comes
// up, with the keyboard protocol flags in force (0 where the program set none or the terminal
// knows no protocol): nothing for a release the flags do not report.
std::string keyBytes(const Key& key, KeyAction action, int flags);

// The key a player presses for a key of the game: a letter key without Shift; for a key value
// as the game reads it (key_value.h) its character (a control character as Ctrl and its
// letter), Esc, Enter, a cursor key or F8. Any other value is a mistake in the test
// (std::invalid_argument).
Key keyOf(LetterKey key);
Key keyOf(const KeyValue& value);

// What a terminal without the keyboard protocol sends when the key is pressed.
std::string bytesOf(const Key& key);
std::string bytesOf(LetterKey key);
std::string bytesOf(const KeyValue& value);

}  // namespace quorble::harness

#pragma once

#include "console/key_value.h"

namespace quorble {

// One thing the keyboard did, as a platform hands it on: an ordinary key, F8, the break key,
// Ctrl+Z; and from a terminal also its answer to a question about the cursor's position, or its
// window gaining or losing the focus. The keyboard takes the first three
// (KeyboardInput::press); the platform acts on the others itself.
struct KeyEvent {
  enum class Kind { key, f8, breakKey, suspend, cursorReport, focusChange };
  // Where the terminal reports event types, a key going down, repeating on its own, or coming
  // up; everywhere else every key event is a press.
  enum class Action { press, repeat, release };
  Kind kind = Kind::key;
  KeyValue value;  // for Kind::key
  int row = 0;     // for Kind::cursorReport, 1-based
  int column = 0;
  Action action = Action::press;
  // The key itself where a modifier made value another key (the keyboard protocol's Ctrl+q is
  // value 17 and base "q"): a key held is known by it, whatever modifiers its press, repeats
  // and release carry. Empty where value is the key itself.
  KeyValue base = {};

  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

}  // namespace quorble

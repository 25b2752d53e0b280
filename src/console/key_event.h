#pragma once

#include "console/key_value.h"

namespace quorble {

// One thing the keyboard did, as a platform hands it on: an ordinary key, F8, the break key,
// Ctrl+Z; and from a terminal also its answer to a question about the cursor's position or its
// status, its window gaining or losing the focus, or the pointer (the mouse) over it. The
// keyboard takes the keys, F8, the break key and the pointer (KeyboardInput::press); the
// platform acts on the others itself.
struct KeyEvent {
  enum class Kind { key, f8, breakKey, suspend, cursorReport, focusChange, pointer, statusReport };
  // Where the terminal reports event types, a key going down, repeating on its own, or coming
  // up; everywhere else every key event is a press.
  enum class Action { press, repeat, release };
  // What the pointer did where it is: only moved (a button held or not, or the wheel turned), or
  // a button went down or came up there.
  enum class PointerChange { moved, pressed, released };
  Kind kind = Kind::key;
  KeyValue value;  // for Kind::key
  int row = 0;     // for Kind::cursorReport and Kind::pointer, 1-based
  int column = 0;
  PointerChange pointer = PointerChange::moved;  // for Kind::pointer
  Action action = Action::press;
  // The key itself where a modifier made value another key (the keyboard protocol's Ctrl+q is
  // value 17 and base "q"): a key held is known by it, whatever modifiers its press, repeats
  // and release carry. Empty where value is the key itself.
  KeyValue base = {};

  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

}  // namespace quorble

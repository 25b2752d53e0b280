#pragma once

#include "console/key_event.h"

namespace quorble {

// A key event as the keyboard protocol reports it when the key repeats or is let go.
inline KeyEvent repeated(KeyEvent e) {
  e.action = KeyEvent::Action::repeat;
  return e;
}

inline KeyEvent released(KeyEvent e) {
  e.action = KeyEvent::Action::release;
  return e;
}

}  // namespace quorble

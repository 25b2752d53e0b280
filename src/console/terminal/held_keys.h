#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "console/key_value.h"
#include "console/terminal/key_decoder.h"

namespace quorble {

// The keys held down, each repeating on its own as on the PC keyboard, where the terminal
// reports key releases. A window system repeats only the key pressed last, at its own pace: two
// players each holding a key would see one of them stop. Pure: fed events and times (monotonic
// nanoseconds), so it is tested on a virtual clock.
//
// A press reaches the keyboard at once and holds its key; from 500 ms after it the key repeats
// every 1/10.9 s until its release. The terminal's own repeats of a held key are dropped (a
// key that gives text repeats as that text again). F8, Esc, the break key and any other event
// the console acts on itself rather than queue act on the press only. A key is held only where its
// release is sure to name it: the letters, whatever case Shift or Caps Lock gave them and with
// Ctrl or without (known by the letter, KeyEvent::base: q pressed, Ctrl pressed, q let go stops
// q), and the cursor, editing and function keys, which the terminal sends as sequences. Other
// keys (Enter, Tab and Backspace, which never report a release; punctuation, whose release names
// the unshifted key of a layout we do not know) pass through as they come, the terminal's
// repeats included.
class HeldKeys {
 public:
  static constexpr std::int64_t firstRepeatNanos = 500'000'000;
  // The n-th repeat after the first comes n × 10/109 s later: 10.9 repeats a second.
  static constexpr std::int64_t repeatOffsetNanos(std::int64_t n) {
    return n * 10'000'000'000LL / 109;
  }

  // One event from the terminal at time now: what reaches the keyboard is appended to out,
  // as presses. A focus change releases every key (the release may go to another window).
  void take(const KeyEvent& event, std::int64_t now, std::vector<KeyEvent>& out);
  // The repeats due by now, appended to out in the order they fell due. A key whose repeats
  // were missed (the reader was held up) repeats once and keeps its pace from there.
  void tick(std::int64_t now, std::vector<KeyEvent>& out);
  // When the next repeat falls due, or -1 when no key is held.
  std::int64_t deadline() const;
  // Every key counts as released: the terminal was lost, handed back or taken again, and a
  // release may have gone unseen.
  void releaseAll() { held_.clear(); }
  std::size_t heldCount() const { return held_.size(); }

 private:
  struct Held {
    KeyValue identity;  // the key, whatever its case
    KeyValue value;     // what its press gave, given again by each repeat
    std::int64_t pressedAt;
    std::int64_t nextRepeat;  // which repeat falls due next, counted from 0
    std::int64_t due() const {
      return pressedAt + firstRepeatNanos + repeatOffsetNanos(nextRepeat);
    }
  };
  std::vector<Held>::iterator find(const KeyValue& identity);
  std::vector<Held>::const_iterator firstDue() const;

  std::vector<Held> held_;
};

}  // namespace quorble

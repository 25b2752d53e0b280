#include "console/terminal/held_keys.h"

#include <algorithm>
#include <optional>

namespace quorble {

namespace {

// The key an event is about, the same for its press, its repeats and its release whatever
// modifiers each carries; nothing for a key that is never held.
std::optional<KeyValue> holdIdentity(const KeyEvent& event) {
  const KeyValue& value = event.base.empty() ? event.value : event.base;
  if (value.size() == 1) {
    const char c = value[0];
    if (c >= 'a' && c <= 'z') return value;
    if (c >= 'A' && c <= 'Z') return KeyValue(1, static_cast<char>(c - 'A' + 'a'));
    return std::nullopt;
  }
  // Shift+Tab released after its Shift comes up as Tab: not held.
  if (value.size() == 2 && value[0] == '\0' && value != keys::shiftTab) return value;
  return std::nullopt;
}

// F8, the break key and every other key that is no key value, and Esc: one action a press.
bool actsOnPressOnly(const KeyEvent& event) {
  return event.kind != KeyEvent::Kind::key || event.value == keys::escape;
}

KeyEvent pressOf(KeyEvent event) {
  event.action = KeyEvent::Action::press;
  return event;
}

}  // namespace

std::vector<HeldKeys::Held>::iterator HeldKeys::find(const KeyValue& identity) {
  return std::find_if(held_.begin(), held_.end(),
                      [&](const Held& h) { return h.identity == identity; });
}

void HeldKeys::take(const KeyEvent& event, std::int64_t now, std::vector<KeyEvent>& out) {
  using Action = KeyEvent::Action;
  if (event.kind == KeyEvent::Kind::focusChange) {
    releaseAll();
    return;
  }
  if (event.kind == KeyEvent::Kind::cursorReport) {
    out.push_back(event);
    return;
  }
  if (actsOnPressOnly(event)) {
    if (event.action == Action::press) out.push_back(event);
    return;
  }
  const std::optional<KeyValue> identity = holdIdentity(event);
  if (!identity) {
    // Not held by us: the terminal's own repeats are all the repeats it gets.
    if (event.action != Action::release) out.push_back(pressOf(event));
    return;
  }
  const auto held = find(*identity);
  if (event.action == Action::release) {
    if (held != held_.end()) held_.erase(held);
    return;
  }
  // A press of a key held already is the terminal repeating it. A repeat of a key not held is
  // a key still down whose press came before everything was released: it is held again.
  if (held != held_.end()) return;
  out.push_back(pressOf(event));
  held_.push_back(Held{*identity, event.value, now, 0});
}

std::vector<HeldKeys::Held>::const_iterator HeldKeys::firstDue() const {
  // Ties go to the key pressed first, which comes first in the list.
  return std::min_element(held_.begin(), held_.end(),
                          [](const Held& a, const Held& b) { return a.due() < b.due(); });
}

void HeldKeys::tick(std::int64_t now, std::vector<KeyEvent>& out) {
  for (auto next = firstDue(); next != held_.end() && next->due() <= now; next = firstDue()) {
    out.push_back(KeyEvent{KeyEvent::Kind::key, next->value});
    Held& key = held_[static_cast<std::size_t>(next - held_.cbegin())];
    do {
      ++key.nextRepeat;
    } while (key.due() <= now);
  }
}

std::int64_t HeldKeys::deadline() const {
  const auto next = firstDue();
  return next == held_.end() ? -1 : next->due();
}

}  // namespace quorble

#include "console/terminal/held_keys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "console/terminal/key_decoder.h"
#include "key_event_actions.h"

namespace quorble {
namespace {

constexpr std::int64_t ms = 1'000'000;
// The PC keyboard's pace: the first repeat half a second after the press, then 10.9 a second.
constexpr double firstRepeat = 500.0 * ms;
constexpr double interval = 1e9 / 10.9;

KeyEvent press(const KeyValue& value) {
  return KeyEvent{KeyEvent::Kind::key, value};
}
const KeyEvent q = press("q");
const KeyEvent l = press("l");
const KeyEvent f8{KeyEvent::Kind::f8, {}};
const KeyEvent brk{KeyEvent::Kind::breakKey, {}};
const KeyEvent esc = press(keys::escape);
const KeyEvent focus{KeyEvent::Kind::focusChange, {}};

struct Arrival {
  std::int64_t at;
  KeyValue value;
};

// The keys on a virtual clock: events go in at their times, and every repeat is taken at the
// moment it falls due, as the reader's poll would wake for it.
struct Timeline {
  HeldKeys held;
  std::vector<Arrival> arrived;
  std::vector<KeyEvent> other;  // what reached the keyboard besides plain keys

  void runUntil(std::int64_t t) {
    for (std::int64_t due = held.deadline(); due >= 0 && due <= t; due = held.deadline()) {
      std::vector<KeyEvent> out;
      held.tick(due, out);
      ASSERT_FALSE(out.empty()) << "a deadline without a repeat";
      record(due, out);
    }
  }
  void at(std::int64_t t, const KeyEvent& event) {
    runUntil(t);
    std::vector<KeyEvent> out;
    held.take(event, t, out);
    record(t, out);
  }
  void record(std::int64_t t, const std::vector<KeyEvent>& out) {
    for (const KeyEvent& e : out) {
      EXPECT_EQ(e.action, KeyEvent::Action::press);
      if (e.kind == KeyEvent::Kind::key) {
        arrived.push_back({t, e.value});
      } else {
        other.push_back(e);
      }
    }
  }
  // When the key reached the keyboard, from the moment since on.
  std::vector<std::int64_t> timesOf(const KeyValue& value, std::int64_t since = 0) const {
    std::vector<std::int64_t> times;
    for (const Arrival& a : arrived) {
      if (a.value == value && a.at >= since) times.push_back(a.at);
    }
    return times;
  }
};

// The press, then repeats at 500 ms and every 1/10.9 s after it (to within a nanosecond of
// rounding), for as many as there are.
void expectPcPace(const std::vector<std::int64_t>& times, std::int64_t pressedAt,
                  std::size_t atLeast) {
  ASSERT_GE(times.size(), atLeast);
  EXPECT_EQ(times[0], pressedAt);
  for (std::size_t k = 1; k < times.size(); ++k) {
    const double want = static_cast<double>(pressedAt) + firstRepeat + (k - 1) * interval;
    EXPECT_LE(std::abs(static_cast<double>(times[k]) - want), 1.0) << "repeat " << k;
  }
}

TEST(HeldKeys, TwoKeysHeldTogetherEachRepeatAtThePcPace) {
  Timeline t;
  t.at(0, q);
  t.at(230 * ms, l);
  // The window system repeats the key pressed last, at its own pace: as text again, or as the
  // protocol's repeat event. Both are the terminal's and are dropped.
  bool asText = true;
  for (std::int64_t at = 500 * ms; at < 2000 * ms; at += 33 * ms) {
    t.at(at, asText ? l : repeated(l));
    asText = !asText;
  }
  t.runUntil(2000 * ms);
  // q: repeats from 500 ms to 2 s; l: from 730 ms to 2 s.
  expectPcPace(t.timesOf("q"), 0, 1 + 17);
  expectPcPace(t.timesOf("l"), 230 * ms, 1 + 14);
  EXPECT_EQ(t.arrived.size(), t.timesOf("q").size() + t.timesOf("l").size());
  // The keyboard gets them in the order they fell due.
  for (std::size_t i = 1; i < t.arrived.size(); ++i) {
    EXPECT_LE(t.arrived[i - 1].at, t.arrived[i].at);
  }
  EXPECT_EQ(t.held.heldCount(), 2u);
}

TEST(HeldKeys, AReleaseStopsItsKeyOnly) {
  struct Case {
    const char* name;
    KeyEvent pressed;
    KeyEvent release;
  };
  const std::vector<Case> cases = {
      {"q", q, released(q)},
      {"Shift+Q, Shift up first", press("Q"), released(q)},
      {"q, Shift down before it comes up", q, released(press("Q"))},
      {"cursor up", press(keys::cursorUp), released(press(keys::cursorUp))},
      {"F5", press(keys::functionKey(5)), released(press(keys::functionKey(5)))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Timeline t;
    t.at(0, c.pressed);
    t.at(100 * ms, l);
    t.at(1000 * ms, c.release);
    t.at(1000 * ms, released(press("p")));  // a key not held: nothing happens
    t.runUntil(3000 * ms);
    const std::vector<std::int64_t> released = t.timesOf(c.pressed.value);
    ASSERT_FALSE(released.empty());
    EXPECT_LT(released.back(), 1000 * ms);
    EXPECT_EQ(released.size(), 1 + 6u);  // 500 ms to 1 s: 6 repeats
    // l goes on to the end.
    expectPcPace(t.timesOf("l"), 100 * ms, 1 + 27);
    EXPECT_GT(t.timesOf("l").back(), 2900 * ms);
  }
}

// The one event a terminal's bytes decode to.
KeyEvent decoded(const std::string& bytes) {
  KeyDecoder decoder;
  std::vector<KeyEvent> out;
  decoder.feed(bytes, 0, out);
  EXPECT_EQ(out.size(), 1u) << bytes.substr(1);
  return out.empty() ? KeyEvent{} : out[0];
}

TEST(HeldKeys, AKeyIsKnownByItsLetterWhateverModifiersItsEventsCarry) {
  // As kitty sends them with flags 1|2: a text key's press as the text, the rest in CSI u form.
  struct Case {
    const char* name;
    std::string press;
    std::string repeat;  // the window system's, while the key is down
    std::string release;
  };
  const std::vector<Case> cases = {
      {"q, Ctrl down, q up", "q", "\x1b[113;5:2u", "\x1b[113;5:3u"},
      {"q, Alt down, q up", "q", "\x1b[113;3:2u", "\x1b[113;3:3u"},
      {"Ctrl+q, Ctrl up, q up", "\x1b[113;5u", "q", "\x1b[113;1:3u"},
      {"Ctrl+q up together", "\x1b[113;5u", "\x1b[113;5:2u", "\x1b[113;5:3u"},
      {"Ctrl+Shift+q, Shift and Ctrl up, q up", "\x1b[113;6u", "\x1b[113;6:2u", "\x1b[113;1:3u"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Timeline t;
    const KeyEvent pressed = decoded(c.press);
    t.at(0, pressed);
    for (std::int64_t at = 600 * ms; at < 1000 * ms; at += 40 * ms) t.at(at, decoded(c.repeat));
    t.at(1000 * ms, decoded(c.release));
    t.runUntil(3000 * ms);
    EXPECT_EQ(t.held.heldCount(), 0u);
    const std::vector<std::int64_t> times = t.timesOf(pressed.value);
    EXPECT_EQ(t.arrived.size(), times.size()) << "the terminal's repeats got through";
    expectPcPace(times, 0, 1 + 6);  // 500 ms to 1 s: 6 repeats, then nothing
    EXPECT_LT(times.back(), 1000 * ms);
  }
}

TEST(HeldKeys, ReleasingAllStopsEveryKeyAndAPressHoldsAgain) {
  for (const bool byFocusChange : {false, true}) {
    SCOPED_TRACE(byFocusChange ? "a focus change" : "released by the reader");
    Timeline t;
    t.at(0, q);
    t.at(10 * ms, press(keys::cursorDown));
    t.runUntil(800 * ms);
    if (byFocusChange) {
      t.at(800 * ms, focus);
    } else {
      t.held.releaseAll();
    }
    EXPECT_EQ(t.held.heldCount(), 0u);
    EXPECT_EQ(t.held.deadline(), -1);
    const std::size_t before = t.arrived.size();
    t.runUntil(5000 * ms);
    EXPECT_EQ(t.arrived.size(), before);
    EXPECT_TRUE(t.other.empty());  // the focus change itself reaches nobody

    // Still down when all was released: the terminal's next repeat holds it again, whether
    // it comes as the protocol's repeat or as text.
    t.at(5000 * ms, repeated(press(keys::cursorDown)));
    t.at(5100 * ms, q);
    t.runUntil(6000 * ms);
    expectPcPace(t.timesOf(keys::cursorDown, 5000 * ms), 5000 * ms, 1 + 6);
    expectPcPace(t.timesOf("q", 5000 * ms), 5100 * ms, 1 + 5);
  }
}

TEST(HeldKeys, F8EscAndTheBreakKeyActOnThePressOnly) {
  for (const KeyEvent& key : {f8, brk, esc}) {
    SCOPED_TRACE(static_cast<int>(key.kind));
    Timeline t;
    t.at(0, key);
    t.at(600 * ms, repeated(key));
    t.at(700 * ms, key);  // pressed again
    t.at(800 * ms, released(key));
    t.runUntil(3000 * ms);
    const std::size_t presses =
        key.kind == KeyEvent::Kind::key ? t.timesOf(keys::escape).size() : t.other.size();
    EXPECT_EQ(presses, 2u);
    EXPECT_EQ(t.held.heldCount(), 0u);
  }
}

TEST(HeldKeys, KeysWhoseReleaseIsNotSureKeepTheTerminalsRepeats) {
  // Enter, Tab and Backspace report no release; punctuation and digits come up as the
  // unshifted key of a layout not known here; a control byte that no letter is known for (as
  // terminals without the protocol send Ctrl+L) cannot be told from Enter or Tab; Shift+Tab
  // comes up as Tab when its Shift is let go first.
  for (const KeyValue& value :
       {keys::enter, KeyValue("\t"), KeyValue("\x08"), KeyValue("!"), KeyValue("1"),
        KeyValue("\x0c"), KeyValue("\xe9"), keys::shiftTab}) {
    SCOPED_TRACE(testing::PrintToString(value));
    Timeline t;
    t.at(0, press(value));
    EXPECT_EQ(t.held.deadline(), -1);
    t.at(600 * ms, press(value));            // the terminal's repeat as text
    t.at(700 * ms, repeated(press(value)));  // or as the protocol's repeat
    t.at(800 * ms, released(press(value)));
    t.runUntil(3000 * ms);
    const std::vector<std::int64_t> times = t.timesOf(value);
    EXPECT_EQ(times, (std::vector<std::int64_t>{0, 600 * ms, 700 * ms}));
  }
}

TEST(HeldKeys, MissedRepeatsComeOnceAndThePaceHolds) {
  Timeline t;
  t.at(0, q);
  // The reader was held up for a second and a half.
  std::vector<KeyEvent> out;
  t.held.tick(2000 * ms, out);
  t.record(2000 * ms, out);
  t.runUntil(2500 * ms);
  const std::vector<std::int64_t> times = t.timesOf("q");
  ASSERT_GE(times.size(), 3u);
  EXPECT_EQ(times[1], 2000 * ms);
  // The next ones keep to the pace the press set.
  for (std::size_t k = 2; k < times.size(); ++k) {
    const double sincePress = static_cast<double>(times[k]) - firstRepeat;
    const double steps = sincePress / interval;
    EXPECT_LE(std::abs(steps - std::round(steps)) * interval, 1.0) << k;
    EXPECT_GT(times[k], 2000 * ms);
    EXPECT_LT(times[k] - times[k - 1], 92 * ms);
  }
}

TEST(HeldKeys, CursorReportsPassAndNothingHeldNeedsNoWake) {
  HeldKeys held;
  EXPECT_EQ(held.deadline(), -1);
  KeyEvent report{KeyEvent::Kind::cursorReport, {}};
  report.row = 1;
  report.column = 3;
  std::vector<KeyEvent> out;
  held.take(report, 0, out);
  EXPECT_EQ(out, std::vector<KeyEvent>{report});
  EXPECT_EQ(held.deadline(), -1);
  held.take(q, 5 * ms, out);
  EXPECT_EQ(held.deadline(), 505 * ms);
}

}  // namespace
}  // namespace quorble

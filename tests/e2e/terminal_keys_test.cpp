// The keys as the test terminal types them: what kitty sends for each, by the keyboard
// protocol flags the program set (measured from a real kitty window, see the notes on
// terminals), so the game's tests press and release keys as a real terminal does.
#include "harness/terminal_keys.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace quorble::harness {
namespace {

struct Sent {
  std::string press;
  std::string repeat;
  std::string release;
  friend bool operator==(const Sent&, const Sent&) = default;
};

void PrintTo(const Sent& s, std::ostream* out) {
  const auto shown = [](const std::string& bytes) {
    std::string text;
    for (char c : bytes) text += c == '\x1b' ? std::string("ESC") : std::string(1, c);
    return "\"" + text + "\"";
  };
  *out << shown(s.press) << " / " << shown(s.repeat) << " / " << shown(s.release);
}

Sent sent(const Key& key, int flags) {
  return {keyBytes(key, KeyAction::press, flags), keyBytes(key, KeyAction::repeat, flags),
          keyBytes(key, KeyAction::release, flags)};
}

TEST(TerminalKeys, AsKittySendsThemForTheFlagsInForce) {
  struct Case {
    const char* name;
    Key key;
    int flags;
    Sent expected;
  };
  const std::vector<Case> cases = {
      // No protocol: what every terminal sends, and no releases.
      {"q", textKey('q'), 0, {"q", "q", ""}},
      {"Q", textKey('Q'), 0, {"Q", "Q", ""}},
      {"Esc", kEscKey, 0, {"\x1b", "\x1b", ""}},
      {"F8", kF8Key, 0, {"\x1b[19~", "\x1b[19~", ""}},
      {"up", kUpKey, 0, {"\x1b[A", "\x1b[A", ""}},
      {"Ctrl+C", ctrlKey('c'), 0, {"\x03", "\x03", ""}},
      // Disambiguation (1): Esc and Ctrl combinations as CSI u, still no releases.
      {"q, flags 1", textKey('q'), 1, {"q", "q", ""}},
      {"Esc, flags 1", kEscKey, 1, {"\x1b[27u", "\x1b[27u", ""}},
      {"Ctrl+C, flags 1", ctrlKey('c'), 1, {"\x1b[99;5u", "\x1b[99;5u", ""}},
      {"F8, flags 1", kF8Key, 1, {"\x1b[19~", "\x1b[19~", ""}},
      // Event types too (1|2), as the game asks: a text key's press and repeats are the text.
      {"q, flags 3", textKey('q'), 3, {"q", "q", "\x1b[113;1:3u"}},
      {"Q, flags 3", textKey('Q'), 3, {"Q", "Q", "\x1b[113;2:3u"}},
      {"Space, flags 3", textKey(' '), 3, {" ", " ", "\x1b[32;1:3u"}},
      {"Enter, flags 3", kEnterKey, 3, {"\r", "\r", ""}},
      {"Esc, flags 3", kEscKey, 3, {"\x1b[27u", "\x1b[27;1:2u", "\x1b[27;1:3u"}},
      {"F8, flags 3", kF8Key, 3, {"\x1b[19~", "\x1b[19;1:2~", "\x1b[19;1:3~"}},
      {"up, flags 3", kUpKey, 3, {"\x1b[A", "\x1b[1;1:2A", "\x1b[1;1:3A"}},
      {"Ctrl+Q, flags 3", ctrlKey('q'), 3, {"\x1b[113;5u", "\x1b[113;5:2u", "\x1b[113;5:3u"}},
      // All keys as escape codes (8), which the game never asks for.
      {"q, flags 11", textKey('q'), 11, {"\x1b[113u", "\x1b[113;1:2u", "\x1b[113;1:3u"}},
      {"Enter, flags 11", kEnterKey, 11, {"\x1b[13u", "\x1b[13;1:2u", "\x1b[13;1:3u"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sent(c.key, c.flags), c.expected);
  }
}

// The tests press the game's keys by their names: each name to the key pressed, and the bytes
// a terminal without the protocol sends for it.
TEST(TerminalKeys, TheGamesKeysByTheirNames) {
  struct Case {
    const char* name;
    Key key;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"a letter key, unshifted", keyOf(LetterKey{'U'}), "u"},
      {"a capital", keyOf(KeyValue("P")), "P"},
      {"Space", keyOf(keys::space), " "},
      {"a digit", keyOf(KeyValue("3")), "3"},
      {"Esc", keyOf(keys::escape), "\x1b"},
      {"Enter", keyOf(keys::enter), "\r"},
      {"cursor down", keyOf(keys::cursorDown), "\x1b[B"},
      {"cursor left", keyOf(keys::cursorLeft), "\x1b[D"},
      {"F8", keyOf(keys::f8), "\x1b[19~"},
      {"Ctrl+C, the break key", keyOf(keys::breakKey), "\x03"},
      {"Ctrl+L", keyOf(keys::repaint), "\x0c"},
      {"Ctrl+Z", kSuspendKey, "\x1a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bytesOf(c.key), c.bytes);
  }
  // Under the protocol the names give the protocol's forms.
  EXPECT_EQ(keyBytes(keyOf(keys::escape), KeyAction::press, 1), "\x1b[27u");
  EXPECT_EQ(keyBytes(kSuspendKey, KeyAction::press, 1), "\x1b[122;5u");
  // A value no key of the game's reads as is a mistake in the test.
  EXPECT_THROW(keyOf(keys::home), std::invalid_argument);
  EXPECT_THROW(keyOf(KeyValue("ab")), std::invalid_argument);
}

}  // namespace
}  // namespace quorble::harness

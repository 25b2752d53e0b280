#include "games/rally_pause.h"

#include <optional>
#include <string>

namespace quorble {

namespace {

constexpr int pauseRow = 25;
constexpr int pauseColumn = 1 + (80 - static_cast<int>(pauseLine.size())) / 2;

// Keys typed before the pause line stood answer nothing; Esc among them still leaves the game.
void dropTypedKeys(Program& program) {
  for (KeyValue key = program.console.readKey(); !key.empty(); key = program.console.readKey()) {
    if (key == abandonKey) abandonGame(program);
  }
}

// Behind the notice of a terminal too small for the court, asleep until it is large enough.
void waitBehindNotice(Program& program) {
  Console& c = program.console;
  for (;;) {
    dropTypedKeys(program);  // reading presents: the notice, or the court again
    if (c.displayFits()) return;
    c.idle();
  }
}

// The pause line on row 25, and what stood there and in the colours and cursor before it.
class PauseLine {
 public:
  explicit PauseLine(Console& c)
      : c_(c),
        foreground_(c.screen().foreground()),
        background_(c.screen().background()),
        row_(c.screen().cursorRow()),
        column_(c.screen().cursorColumn()) {}

  void show() {
    c_.setColours(14, 0);
    c_.moveCursor(pauseRow, pauseColumn);
    c_.printText(pauseLine, noLineEnd);
  }
  // Row 25 blank again, colours and cursor as the frame left them.
  void clear() {
    c_.setColours(foreground_, 0);
    c_.moveCursor(pauseRow, pauseColumn);
    c_.printText(std::string(pauseLine.size(), ' '), noLineEnd);
    c_.setColours(foreground_, background_);
    c_.moveCursor(row_, column_);
    // Gone at once, not with the next frame.
    c_.present();
  }

 private:
  Console& c_;
  int foreground_;
  int background_;
  int row_;
  int column_;
};

// Until a key goes on; Esc and F8 leave the game. A terminal shrunk meanwhile freezes the pause
// behind the notice, and the line is shown afresh when it is large enough again.
void pauseRally(Program& program) {
  Console& c = program.console;
  PauseLine line(c);
  for (;;) {
    waitBehindNotice(program);
    line.show();
    for (;;) {
      const KeyValue key = c.readKey();
      if (key == abandonKey) abandonGame(program);
      if (!c.displayFits()) break;
      if (!key.empty()) {
        line.clear();
        return;
      }
      c.idle();
    }
  }
}

}  // namespace

std::int64_t pauseIfWanted(Program& program) {
  Console& c = program.console;
  const GameState& s = program.state;
  const std::optional<std::int64_t> suspended = c.takeSuspension();
  const bool asked = s.firstKey == pauseKey || s.secondKey == pauseKey;
  if (!asked && !suspended && c.displayFits()) return 0;
  const std::int64_t start = c.monotonicNanos();
  pauseRally(program);
  // A suspension during the pause is part of it.
  c.takeSuspension();
  return suspended.value_or(0) + (c.monotonicNanos() - start);
}

}  // namespace quorble

#include "games/rally_parts.h"

#include <cmath>

namespace quorble {

void setPacing(Program& program) {
  GameState& s = program.state;
  if (s.speedCount > 50) {
    selectLevel(program);
  } else {
    s.delayBase = s.speedCount;
  }
}

void promptToStart(Program& program) {
  Console& c = program.console;
  c.setColours(14);
  c.moveCursor(18, 4);
  c.printText("Press any key to start the game.", withLineEnd);
  // Any key starts the game; its value is not examined.
  program.state.promptKey = c.waitForKey();
}

void clearCourt(Console& c) {
  c.clearScreen();
  c.setTextMode(80);
}

void drawCourtStrips(Console& c, int foreground) {
  const std::string strip(79, static_cast<char>(205));
  c.setColours(foreground, 0);
  c.moveCursor(1, 1);
  c.printText(strip, noLineEnd);
  c.moveCursor(22, 1);
  c.printText(strip, noLineEnd);
}

float serveRow(Console& c) {
  return std::floor(c.nextUnit() * 16.0f) + 3.0f;
}

void eraseCell(Console& c, float row, int column, std::optional<bool> cursorVisible) {
  c.moveCursor(at(row), column, cursorVisible);
  c.printText(code0, withLineEnd);
}

void moveBall(GameState& s) {
  s.ballCol += s.ballStepCol;
  s.ballRow += s.ballStepRow;
  // Fast zone: the middle of the court is crossed four columns a frame.
  if (s.frameCount > 2 && s.ballCol > 9 && s.ballCol < 70) s.ballCol += s.ballStepCol;
}

bool inFreeZone(const GameState& s) {
  return s.ballCol > 4 && s.ballCol < 76;
}

void drawPaddle(Console& c, float row, int column, int glyph, int foreground) {
  c.setColours(foreground, 0);
  c.moveCursor(at(row), column);
  c.printText(character(glyph), withLineEnd);
  c.moveCursor(at(row - 1), column);
  c.printText(character(glyph), withLineEnd);
}

void readFrameKeys(Program& program) {
  program.state.firstKey = program.console.readKey();
  program.state.secondKey = program.console.readKey();
}

void printMissCount(Console& c, float count) {
  c.setColours(11, 0);
  c.printNumber(count, noLineEnd);
}

void missPause(Program& program) {
  Console& c = program.console;
  c.playTone(50, 5);
  c.busyDelay(program.state.speedCount * 8.0f);
}

namespace {

constexpr int pauseRow = 25;
constexpr int pauseColumn = 1 + (80 - static_cast<int>(pauseLine.size())) / 2;

// Keys typed before the pause line stood answer nothing; Esc among them still leaves the game.
void dropTypedKeys(Program& program) {
  for (KeyValue key = program.console.readKey(); !key.empty(); key = program.console.readKey()) {
    if (key == keys::escape) abandonGame(program);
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
      if (key == keys::escape) abandonGame(program);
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

void forgetSuspensions(Console& c) {
  c.takeSuspension();
}

std::int64_t pauseIfWanted(Program& program) {
  Console& c = program.console;
  const GameState& s = program.state;
  const std::optional<std::int64_t> suspended = c.takeSuspension();
  const bool asked = s.firstKey == keys::space || s.secondKey == keys::space;
  if (!asked && !suspended && c.displayFits()) return 0;
  const std::int64_t start = c.monotonicNanos();
  pauseRally(program);
  // A suspension during the pause is part of it.
  c.takeSuspension();
  return suspended.value_or(0) + (c.monotonicNanos() - start);
}

void promptToContinue(Program& program, int foreground, std::string_view text) {
  Console& c = program.console;
  c.setColours(foreground, 0);
  c.moveCursor(24, 27);
  c.printText(text, noLineEnd);
  c.waitForKey();
}

}  // namespace quorble

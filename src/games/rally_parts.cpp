#include "games/rally_parts.h"

#include <cmath>

namespace quorble {

std::string character(int code) {
  return std::string(1, static_cast<char>(code));
}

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

void promptToContinue(Program& program, int foreground, std::string_view text) {
  Console& c = program.console;
  c.setColours(foreground, 0);
  c.moveCursor(24, 27);
  c.printText(text, noLineEnd);
  c.waitForKey();
}

}  // namespace quorble

/*
 * Drives a program to its end and turns its code page 437 screen into UTF-8 for the tests to
 * compare.
 */
#include "support/headless_run.h"

#include "console/cp437.h"

namespace quorble::testing {

void HeadlessRun::run() {
  try {
    status = runProgram(program);
  } catch (const ScriptEnded& end) {
    scriptEnd = end.why;
  }
}

std::string HeadlessRun::text(int row, int column, int length) const {
  // Cut while the row is still one byte a cell: once converted, a glyph can take several bytes and
  // column would no longer index it.
  std::string codes = screen().rowText(row).substr(column - 1);
  if (length >= 0) codes = codes.substr(0, length);
  std::string out;
  for (unsigned char code : codes) appendUtf8(out, code == 0 ? U' ' : cp437ToUnicode(code));
  return out;
}

std::string cp(int code) {
  return std::string(1, static_cast<char>(code));
}

SeenScreen seen(const TextScreen& screen) {
  SeenScreen cells(TextScreen::rows);
  for (int row = 1; row <= TextScreen::rows; ++row) {
    for (int column = 1; column <= screen.width(); ++column) {
      const Cell& cell = screen.cell(row, column);
      SeenCell& into = cells[row - 1].emplace_back();
      // appendUtf8 adds to the string, so the glyph must start out empty.
      into.glyph.clear();
      appendUtf8(into.glyph, cell.code == 0 ? U' ' : cp437ToUnicode(cell.code));
      into.fg = cell.foreground;
      into.bg = cell.background;
    }
  }
  return cells;
}

}  // namespace quorble::testing

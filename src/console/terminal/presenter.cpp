/*
 * Turns a text screen into the bytes that bring a terminal from what it shows to what it should
 * show. An update yields nothing when nothing changed, a centred notice when the terminal is too
 * small, and otherwise the cells of the laid-out frame that differ from those last written. The
 * cursor's place and the colours last sent are remembered, so that moves and colour changes
 * already in effect are left out. This holds only while each returned string reaches the terminal
 * whole and in order.
 */
#include "console/terminal/presenter.h"

#include <string>
#include <utility>

#include "console/cp437.h"

namespace quorble {

namespace {

// Lies above the last Unicode code point, 0x10FFFF, so no real character equals it: it marks a
// cell whose contents on the terminal are unknown.
constexpr char32_t unknownGlyph = 0xFFFFFFFF;

// A count of 1 is the terminal's default and is left out: a distance of 1 takes three bytes, 3
// takes four (ESC [ 3 C).
std::string relativeMove(int distance, char forward, char backward) {
  if (distance == 0) return {};
  const int n = distance > 0 ? distance : -distance;
  std::string move = "\x1b[";
  if (n > 1) move += std::to_string(n);
  move += distance > 0 ? forward : backward;
  return move;
}

std::size_t utf8Length(char32_t glyph) {
  return glyph < 0x80 ? 1 : glyph < 0x800 ? 2 : glyph < 0x10000 ? 3 : 4;
}

}  // namespace

// While the notice stands, the size alone decides, as it shows nothing of the screen. Otherwise
// the address counts too, since two screens may have equal revision numbers.
bool Presenter::current(const TextScreen& screen, TerminalSize size) const {
  if (size != frontSize_) return false;
  if (noticeShown_) return tooSmall(size);
  return valid_ && &screen == screen_ && screen.revision() == revision_;
}

std::string Presenter::update(const TextScreen& screen, TerminalSize size) {
  if (current(screen, size)) return {};
  out_.clear();
  if (tooSmall(size)) {
    showNotice(size);
  } else {
    screen_ = &screen;
    revision_ = screen.revision();
    render(layoutScreen(screen, width_), size);
  }
  return std::move(out_);
}

void Presenter::showNotice(TerminalSize size) {
  // Default colours, so the notice reads on any terminal theme.
  out_ += "\x1b[0m\x1b[2J\x1b[?25l";
  const int lines = size.rows >= 2 ? 2 : 1;
  const int top = 1 + (size.rows - lines) / 2;
  for (int i = 0; i < lines; ++i) {
    std::string text = noticeLines[i];
    if (static_cast<int>(text.size()) > size.columns) text.resize(size.columns);
    const int left = 1 + (size.columns - static_cast<int>(text.size())) / 2;
    out_ += "\x1b[" + std::to_string(top + i) + ';' + std::to_string(left) + 'H' + text;
  }
  // The notice overwrote the frame, so the next frame that fits is painted whole.
  valid_ = false;
  noticeShown_ = true;
  frontSize_ = size;
  cursorRow_ = cursorColumn_ = 0;
  cursorShown_ = 0;
  foreground_ = background_ = -1;
}

void Presenter::beginFullRepaint() {
  hideCursor();
  // The surround is the PC's border, black like every screen's background; every cell of
  // the screen is then written, also where the terminal cleared in these colours already.
  TerminalCell blank;
  // Forgetting the colours makes setColours send the background again, and before the clear,
  // because many terminals erase in the current background.
  foreground_ = background_ = -1;
  setColours(blank);
  out_ += "\x1b[2J";
  for (auto& row : front_.cells) {
    for (auto& cell : row) cell.glyph = unknownGlyph;
  }
  cursorRow_ = cursorColumn_ = 0;
}

void Presenter::hideCursor() {
  if (cursorShown_ == 0) return;
  out_ += "\x1b[?25l";
  cursorShown_ = 0;
}

void Presenter::render(const TerminalFrame& frame, TerminalSize size) {
  if (!valid_ || noticeShown_ || size != frontSize_) {
    // Neither 0 nor 1, so hideCursor sends its sequence whatever state the cursor was in.
    cursorShown_ = -1;
    beginFullRepaint();
    valid_ = true;
    noticeShown_ = false;
    frontSize_ = size;
  }
  const FrameOrigin origin = frameOrigin(size.rows, size.columns);
  const int top = origin.row;
  const int left = origin.column;
  rightEdge_ = size.columns;

  for (int r = 0; r < TerminalFrame::rows; ++r) {
    const auto& want = frame.cells[r];
    auto& shown = front_.cells[r];
    for (int c = 0; c < TerminalFrame::columns; ++c) {
      if (looksAlike(shown[c], want[c])) continue;
      hideCursor();  // no flicker of a cursor running over the cells being written
      const int row = top + r;
      const int column = left + c;
      // Writing the unchanged cells in between costs less than a move over them when they
      // are few and take the current colours.
      if (cursorRow_ == row && cursorColumn_ > 0 && cursorColumn_ < column) {
        std::size_t cost = 0;
        bool fits = true;
        for (int k = cursorColumn_ - left; k < c && fits; ++k) {
          fits = shown[k].glyph != unknownGlyph && coloursFit(shown[k]);
          cost += utf8Length(shown[k].glyph);
        }
        // With one-byte glyphs a gap of three cells costs 3 against 4 for the move and is
        // rewritten; a gap of four costs 4 against 4 and is jumped.
        if (fits && cost < relativeMove(column - cursorColumn_, 'C', 'D').size()) {
          for (int k = cursorColumn_ - left; k < c; ++k) writeCell(row, left + k, shown[k]);
        }
      }
      writeCell(row, column, want[c]);
      shown[c] = want[c];
    }
  }

  if (frame.cursorVisible) {
    moveTo(top + frame.cursorRow - 1, left + frame.cursorColumn - 1);
    if (cursorShown_ != 1) out_ += "\x1b[?25h";
    cursorShown_ = 1;
  } else {
    hideCursor();
  }
}

// A cursorRow_ of 0 means the place is unknown, which leaves only the absolute move. From row 11,
// column 40 to row 12, column 1, ESC [ B and a carriage return take 4 bytes against 5 for ESC [ 12
// H.
void Presenter::moveTo(int row, int column) {
  if (row == cursorRow_ && column == cursorColumn_) return;
  std::string best = "\x1b[" + std::to_string(row);
  if (column > 1) best += ';' + std::to_string(column);
  best += 'H';
  if (cursorRow_ > 0) {
    std::string relative = relativeMove(row - cursorRow_, 'B', 'A');
    relative += column == 1 && cursorColumn_ != 1 ? std::string("\r")
                                                  : relativeMove(column - cursorColumn_, 'C', 'D');
    if (relative.size() < best.size()) best = std::move(relative);
  }
  out_ += best;
  cursorRow_ = row;
  cursorColumn_ = column;
}

bool Presenter::coloursFit(const TerminalCell& cell) const {
  return cell.background == background_ && (cell.glyph == U' ' || cell.foreground == foreground_);
}

// A space shows no foreground, so its own is neither sent nor remembered; coloursFit relies on the
// same rule.
void Presenter::setColours(const TerminalCell& cell) {
  std::string parameters;
  if (cell.glyph != U' ' && cell.foreground != foreground_) {
    parameters = foregroundParameters(cell.foreground, mode_);
    foreground_ = cell.foreground;
  }
  if (cell.background != background_) {
    if (!parameters.empty()) parameters += ';';
    parameters += backgroundParameters(cell.background, mode_);
    background_ = cell.background;
  }
  if (!parameters.empty()) out_ += "\x1b[" + parameters + 'm';
}

void Presenter::writeCell(int row, int column, const TerminalCell& cell) {
  moveTo(row, column);
  setColours(cell);
  appendUtf8(out_, cell.glyph);
  // At the last column the place is forgotten, so the next moveTo is absolute.
  if (column < rightEdge_) {
    ++cursorColumn_;
  } else {
    // With auto-wrap off the cursor stays put at the edge on most terminals, not on all.
    cursorRow_ = cursorColumn_ = 0;
  }
}

}  // namespace quorble

#pragma once

#include <cstdint>
#include <string>

#include "console/terminal/colour_map.h"
#include "console/terminal/screen_layout.h"
#include "console/text_screen.h"

namespace quorble {

struct TerminalSize {
  int rows = 25;
  int columns = 80;

  friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

// Keeps what the terminal shows (the front buffer) and turns the screen model into the bytes
// that bring the terminal up to date: only the cells that differ, with the fewest cursor
// moves and colour changes, the cursor left as the model has it. Pure: it never writes.
class Presenter {
 public:
  // The two lines shown instead of the screen on a terminal too small for it.
  static constexpr const char* noticeLines[2] = {"Please enlarge the terminal",
                                                 "to at least 80x25"};

  explicit Presenter(ColourMode mode) : mode_(mode) {}

  // A terminal of this size shows the screen; a smaller one gets the notice.
  static bool fits(TerminalSize size) { return !tooSmall(size); }

  // The bytes for one flush; the presenter then takes the terminal to show the screen. The
  // terminal is assumed to have auto-wrap off.
  std::string update(const TextScreen& screen, TerminalSize size);
  // True when update would write nothing: the screen and the size are as last shown.
  bool current(const TextScreen& screen, TerminalSize size) const;
  // The terminal's contents are unknown (cleared, continued, Ctrl+L): repaint it all.
  void invalidate() { valid_ = false; }
  // How the terminal draws the ambiguous-width glyphs; a change repaints it all.
  void setAmbiguousWidth(AmbiguousWidth width) {
    if (width == width_) return;
    width_ = width;
    invalidate();
  }
  AmbiguousWidth ambiguousWidth() const { return width_; }
  // The terminal shows the notice of a terminal too small instead of the screen.
  bool noticeShown() const { return noticeShown_; }

  ColourMode mode() const { return mode_; }

 private:
  static bool tooSmall(TerminalSize size) {
    return size.rows < TerminalFrame::rows || size.columns < TerminalFrame::columns;
  }
  void showNotice(TerminalSize size);
  void render(const TerminalFrame& frame, TerminalSize size);
  void beginFullRepaint();
  void hideCursor();
  void moveTo(int row, int column);
  void setColours(const TerminalCell& cell);
  bool coloursFit(const TerminalCell& cell) const;
  void writeCell(int row, int column, const TerminalCell& cell);

  ColourMode mode_;
  AmbiguousWidth width_ = AmbiguousWidth::narrow;
  std::string out_;

  // What the terminal shows.
  TerminalFrame front_;
  bool valid_ = false;
  bool noticeShown_ = false;
  TerminalSize frontSize_{0, 0};
  const TextScreen* screen_ = nullptr;
  std::uint64_t revision_ = 0;
  // The terminal's cursor and colours; 0 or -1 when unknown.
  int cursorRow_ = 0;
  int cursorColumn_ = 0;
  int cursorShown_ = -1;
  int foreground_ = -1;
  int background_ = -1;
  int rightEdge_ = 0;  // the terminal's last column
};

}  // namespace quorble

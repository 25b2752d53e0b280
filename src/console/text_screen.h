#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorble {

inline constexpr bool withLineEnd = true;
inline constexpr bool noLineEnd = false;

struct Cell {
  std::uint8_t code = 32;  // code page 437; 0 and 32 both show as a blank
  std::uint8_t foreground = 7;
  std::uint8_t background = 0;
  bool blink = false;

  friend bool operator==(const Cell&, const Cell&) = default;
};

// The program's 25-row text screen of 40 or 80 columns, with the printing rules of the
// PC colour text modes: fit, wrap, line end, scroll of rows 1 to 24, control codes.
class TextScreen {
 public:
  static constexpr int rows = 25;
  static constexpr int maxColumns = 80;

  TextScreen();

  // The state after the console is opened: 80 columns, blanks, 7 on 0, cursor at 1,1.
  void reset();

  void selectTextScreen();
  void setTextMode(int columns);
  void clearScreen();
  void setColours(int foreground, std::optional<int> background = {},
                  std::optional<int> border = {});
  void moveCursor(std::optional<int> row, std::optional<int> column = {},
                  std::optional<bool> cursorVisible = {});
  void printText(std::string_view text, bool lineEnd);
  void printNumber(float value, bool lineEnd);
  void setKeyLine(bool visible);

  // Code 7 asks for the 800 Hz beep; the console wires this to its tone generator.
  std::function<void()> onBell;

  int width() const { return width_; }
  int cursorRow() const { return cursorRow_; }
  int cursorColumn() const { return cursorColumn_; }
  bool cursorVisible() const { return cursorVisible_; }
  int foreground() const { return foreground_; }
  int background() const { return background_; }
  int border() const { return border_; }
  bool keyLineVisible() const { return keyLineVisible_; }
  // 1-based, row first, column up to width().
  const Cell& cell(int row, int column) const { return cells_[row - 1][column - 1]; }
  // The codes of a row, columns 1 to width(), as a code page 437 text.
  std::string rowText(int row) const;
  // Goes up with every change a viewer could see; the presenter skips unchanged screens.
  std::uint64_t revision() const { return revision_; }

 private:
  void fillRow(int row, Cell blank);
  Cell blankCell() const;
  void writeCode(std::uint8_t code);
  void lineEnd();
  void cursorRight();
  void changed() { ++revision_; }

  std::array<std::array<Cell, maxColumns>, rows> cells_{};
  int width_ = 80;
  int foreground_ = 7;
  int background_ = 0;
  int border_ = 0;
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  bool cursorVisible_ = true;
  bool keyLineVisible_ = false;
  bool textScreenSelected_ = false;
  std::uint64_t revision_ = 0;
};

}  // namespace quorble

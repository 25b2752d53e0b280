/*
 * Feeds terminal output through a small parser and keeps the resulting screen, so a test can
 * compare cells, cursor and colours instead of raw bytes. Bytes passed to play() are either
 * handled directly or handed to a helper, which returns the index just past what it consumed. The
 * helpers share the cursor and the current colours: sequences change them, and each glyph is
 * stamped with them. Input outside the accepted set throws.
 */
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/cp437.h"

namespace quorble::testing {

// A small terminal that plays back the presenter's bytes: cursor moves, erase, SGR colours,
// cursor visibility and UTF-8 glyphs, with auto-wrap off. Anything else is an error, so
// the presenter is held to the sequences it means to send.
class TerminalReplay {
 public:
  struct Cell {
    char32_t glyph = U'?';  // never written since the start
    std::string foreground = "default";
    std::string background = "default";
  };

  TerminalReplay(int rows, int columns) : rows_(rows), columns_(columns), cells_(rows * columns) {}

  // State carries over between calls, so output may be played in pieces, but a cut must not fall
  // inside a glyph or sequence: the checked at() then throws std::out_of_range.
  void play(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      const unsigned char b = bytes[i];
      if (b == 0x1b) {
        i = sequence(bytes, i);
      } else if (b == '\r') {
        column_ = 1;
        ++i;
      } else if (b < 0x20) {
        throw std::runtime_error("unexpected control byte " + std::to_string(b));
      } else {
        i = glyph(bytes, i);
      }
    }
  }

  // Rows and columns count from 1, as in cursor sequences: on 80 columns, row 2, column 3 is index
  // 82. The index is not checked, so callers must stay within the size given at construction.
  const Cell& at(int row, int column) const { return cells_[(row - 1) * columns_ + (column - 1)]; }
  // The glyphs of a row from column, for length cells, as UTF-8.
  std::string text(int row, int column, int length) const {
    std::string out;
    for (int c = column; c < column + length; ++c) appendUtf8(out, at(row, c).glyph);
    return out;
  }
  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }
  bool cursorVisible() const { return cursorVisible_; }

 private:
  Cell& cell(int row, int column) { return cells_[(row - 1) * columns_ + (column - 1)]; }

  std::size_t glyph(std::string_view bytes, std::size_t i) {
    const unsigned char lead = bytes[i];
    int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The mask keeps the lead byte's payload bits, and each following byte adds six. For C3 A9,
    // 0xC3 & 0x1F is 3, and 3 << 6 | 0x29 gives U+00E9.
    char32_t cp = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (int k = 1; k < length; ++k) cp = (cp << 6) | (bytes.at(i + k) & 0x3F);
    if (row_ < 1 || row_ > rows_ || column_ < 1 || column_ > columns_) {
      throw std::runtime_error("glyph written outside the terminal");
    }
    Cell& target = cell(row_, column_);
    target.glyph = cp;
    target.foreground = foreground_;
    target.background = background_;
    if (column_ < columns_) ++column_;  // auto-wrap off: the last column is written over
    return i + length;
  }

  std::size_t sequence(std::string_view bytes, std::size_t i) {
    if (bytes.at(i + 1) != '[') throw std::runtime_error("not a CSI sequence");
    std::size_t j = i + 2;
    std::string parameters;
    while (j < bytes.size() && (bytes[j] < 0x40 || bytes[j] > 0x7e)) parameters += bytes[j++];
    const char final = bytes.at(j);
    std::vector<int> numbers;
    std::string number;
    // The added ';' flushes the last number. Empty parameters therefore yield a single -1, which
    // lets a bare CSI m reset the colours.
    for (char ch : parameters + ';') {
      if (ch == ';') {
        numbers.push_back(number.empty() ? -1 : std::stoi(number));
        number.clear();
      } else if (ch != '?') {
        number += ch;
      }
    }
    // Missing, empty and zero parameters all take the fallback, so CSI H goes to 1,1 and CSI 0 A
    // moves up one row.
    auto n = [&](std::size_t k, int fallback) {
      return k < numbers.size() && numbers[k] > 0 ? numbers[k] : fallback;
    };
    if (parameters == "?25" && (final == 'h' || final == 'l')) {
      cursorVisible_ = final == 'h';
    } else if (final == 'H') {
      row_ = n(0, 1);
      column_ = n(1, 1);
    } else if (final == 'A' || final == 'B' || final == 'C' || final == 'D') {
      const int d = n(0, 1);
      if (final == 'A') row_ -= d;
      if (final == 'B') row_ += d;
      if (final == 'C') column_ += d;
      if (final == 'D') column_ -= d;
    } else if (final == 'J' && parameters == "2") {
      // Erasing paints with the current colours and leaves the cursor where it was.
      for (auto& c : cells_) c = Cell{U' ', foreground_, background_};
    } else if (final == 'm') {
      colours(numbers);
    } else {
      throw std::runtime_error("unexpected sequence CSI " + parameters + final);
    }
    // A real terminal would clamp the cursor at the edge; throwing here exposes a wrong move.
    if (row_ < 1 || row_ > rows_ || column_ < 1 || column_ > columns_) {
      throw std::runtime_error("cursor moved outside the terminal");
    }
    return j + 1;
  }

  void colours(const std::vector<int>& numbers) {
    for (std::size_t k = 0; k < numbers.size(); ++k) {
      const int p = numbers[k] < 0 ? 0 : numbers[k];
      if (p == 0) {
        foreground_ = background_ = "default";
      } else if ((p == 38 || p == 48) && k + 4 < numbers.size() && numbers[k + 1] == 2) {
        std::string rgb = std::to_string(numbers[k + 2]) + ',' + std::to_string(numbers[k + 3]) +
                          ',' + std::to_string(numbers[k + 4]);
        (p == 38 ? foreground_ : background_) = rgb;
        // Skips the mode and the three components: 38;2;10;20;30 stores "10,20,30", and the loop
        // goes on after the 30.
        k += 4;
      } else if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97)) {
        foreground_ = std::to_string(p);
      } else if (p >= 40 && p <= 47) {
        background_ = std::to_string(p);
      } else {
        throw std::runtime_error("unexpected SGR " + std::to_string(p));
      }
    }
  }

  int rows_;
  int columns_;
  std::vector<Cell> cells_;
  int row_ = 1;
  int column_ = 1;
  bool cursorVisible_ = true;
  std::string foreground_ = "default";
  std::string background_ = "default";
};

}  // namespace quorble::testing

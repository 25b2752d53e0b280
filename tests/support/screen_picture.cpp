/*
 * Turns drawn screens into lists of coloured texts and compares a seen screen with them. picture()
 * parses a drawing into runs of one colour, and showsOnly() checks those runs cell by cell, then
 * looks for glyphs that no run accounts for. Rows and columns count from 1 in the texts and from 0
 * in the vectors, hence the shifts by one throughout. Malformed drawings throw
 * std::invalid_argument, whereas a differing screen gives a failed assertion result with a dump.
 */
#include "support/screen_picture.h"

#include <iomanip>
#include <sstream>
#include <stdexcept>

namespace quorble::testing {

namespace {

// A UTF-8 text cut into its glyphs, one a cell.
std::vector<std::string> glyphsOf(const std::string& utf8) {
  std::vector<std::string> glyphs;
  for (unsigned char byte : utf8) {
    // Bytes of the form 10xxxxxx continue a glyph and other bytes start one, so the four bytes E2
    // 96 84 61 give two glyphs. The empty() test keeps back() valid when a text begins with a
    // continuation byte.
    if ((byte & 0xC0) != 0x80 || glyphs.empty()) glyphs.emplace_back();
    glyphs.back() += static_cast<char>(byte);
  }
  return glyphs;
}

int colourOfDigit(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  throw std::invalid_argument(std::string("not a colour digit: ") + digit);
}

std::string describe(const SeenCell& cell) {
  return "\"" + cell.glyph + "\" in " + std::to_string(cell.fg) + " on " + std::to_string(cell.bg);
}

}  // namespace

std::string repeated(const std::string& glyph, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += glyph;
  return text;
}

ScreenTexts picture(std::string_view drawing) {
  // "NN|text" lines, each followed by a " |colours" line.
  std::vector<std::pair<std::string, std::string>> lines;
  for (std::size_t at = 0; at < drawing.size();) {
    std::size_t end = drawing.find('\n', at);
    if (end == std::string_view::npos) end = drawing.size();
    const std::string_view line = drawing.substr(at, end - at);
    at = end + 1;
    const std::size_t bar = line.find('|');
    if (bar == std::string_view::npos) {
      // Blank lines are skipped because a raw string usually opens with a line break and closes
      // with an indented, otherwise empty line.
      if (line.find_first_not_of(' ') == std::string_view::npos) continue;
      throw std::invalid_argument("a picture line without its bar: " + std::string(line));
    }
    lines.emplace_back(line.substr(0, bar), line.substr(bar + 1));
  }
  ScreenTexts texts;
  for (std::size_t i = 0; i < lines.size(); i += 2) {
    const int row = std::stoi(lines[i].first);
    // Lines go in pairs: the second must exist and have nothing but spaces before its bar, so a
    // row number there means the colours were left out.
    if (i + 1 >= lines.size() || lines[i + 1].first.find_first_not_of(' ') != std::string::npos) {
      throw std::invalid_argument("no colours under row " + std::to_string(row));
    }
    // Glyphs are split but colours are not: a colour digit is one byte, so the same index means
    // the same column in both.
    const std::vector<std::string> glyphs = glyphsOf(lines[i].second);
    const std::string& colours = lines[i + 1].second;
    // Runs of cells of one colour digit make one text each.
    for (std::size_t at = 0; at < std::max(glyphs.size(), colours.size());) {
      const char digit = at < colours.size() ? colours[at] : ' ';
      const std::string glyph = at < glyphs.size() ? glyphs[at] : " ";
      // A space in the colour line leaves the cell out of the texts, which is allowed only where
      // nothing is drawn.
      if (digit == ' ') {
        if (glyph != " ") {
          throw std::invalid_argument("no colour under \"" + glyph + "\" in row " +
                                      std::to_string(row));
        }
        ++at;
        continue;
      }
      // With "  Left    Q-up" over "  2222    B222" the runs are "Left" at column 3 in colour 2,
      // "Q" at column 11 in colour 11 and "-up" at column 12 in colour 2.
      ShownText run{row, static_cast<int>(at) + 1, "", colourOfDigit(digit)};
      for (; at < colours.size() && colours[at] == digit; ++at) {
        // Colours may reach past the drawn text; the cells there become blanks that belong to the
        // run.
        run.text += at < glyphs.size() ? glyphs[at] : " ";
      }
      texts.push_back(run);
    }
  }
  return texts;
}

::testing::AssertionResult showsOnly(const SeenScreen& screen, const ScreenTexts& texts,
                                     Blanks blanks) {
  std::vector<std::vector<bool>> covered(screen.size());
  for (std::size_t row = 0; row < screen.size(); ++row)
    covered[row].assign(screen[row].size(), false);
  std::ostringstream wrong;
  int mistakes = 0;
  const auto note = [&](int row, int col, const std::string& what) {
    // Only the first 12 differences are spelled out, but the count goes on for the total in the
    // message.
    if (++mistakes <= 12) wrong << "row " << row << ", column " << col << ": " << what << "\n";
  };
  for (const ShownText& text : texts) {
    const std::vector<std::string> glyphs = glyphsOf(text.text);
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      const int row = text.row;
      const int col = text.col + static_cast<int>(i);
      // The row is tested before screen[row - 1] is read, so a text placed off the screen is
      // reported rather than indexed.
      if (row < 1 || row > static_cast<int>(screen.size()) || col < 1 ||
          col > static_cast<int>(screen[row - 1].size())) {
        note(row, col, "outside the screen");
        continue;
      }
      // Marked even if the cell turns out wrong, so that the sweep below doesn't report it a
      // second time.
      covered[row - 1][col - 1] = true;
      const SeenCell& cell = screen[row - 1][col - 1];
      // A blank shows no foreground, so its colour counts only if the caller asks for it; the
      // background must be 0 either way.
      const bool colourShows = glyphs[i] != " " || blanks == Blanks::inTheirColours;
      if (cell.glyph != glyphs[i] || (colourShows && cell.fg != text.fg) || cell.bg != 0) {
        note(row, col, describe(cell) + " instead of " + describe(SeenCell{glyphs[i], text.fg, 0}));
      }
    }
  }
  for (std::size_t row = 0; row < screen.size(); ++row) {
    for (std::size_t col = 0; col < screen[row].size(); ++col) {
      if (!covered[row][col] && screen[row][col].glyph != " ") {
        note(static_cast<int>(row) + 1, static_cast<int>(col) + 1,
             describe(screen[row][col]) + " where nothing should be");
      }
    }
  }
  if (mistakes == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << mistakes << " cells differ:\n"
                                       << wrong.str() << dumpOf(screen);
}

std::string rowOf(const ScreenTexts& texts, int row) {
  std::vector<std::string> cells;
  for (const ShownText& text : texts) {
    if (text.row != row) continue;
    const std::vector<std::string> glyphs = glyphsOf(text.text);
    const std::size_t end = static_cast<std::size_t>(text.col - 1) + glyphs.size();
    // Grows only, filling gaps with blanks: a two-glyph text at column 5 makes the row 6 cells
    // long. Where texts overlap, the later one wins.
    if (cells.size() < end) cells.resize(end, " ");
    for (std::size_t i = 0; i < glyphs.size(); ++i) cells[text.col - 1 + i] = glyphs[i];
  }
  while (!cells.empty() && cells.back() == " ") cells.pop_back();
  std::string line;
  for (const std::string& cell : cells) line += cell;
  return line;
}

std::string dumpOf(const SeenScreen& screen) {
  std::ostringstream out;
  for (std::size_t row = 0; row < screen.size(); ++row) {
    std::string line;
    for (const SeenCell& cell : screen[row]) line += cell.glyph;
    // For a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole line
    // is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    out << std::setw(2) << row + 1 << "|" << line << "\n";
  }
  return out.str();
}

}  // namespace quorble::testing

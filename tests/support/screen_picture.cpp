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

int cellsOf(const std::string& utf8) {
  return static_cast<int>(glyphsOf(utf8).size());
}

std::string repeated(const std::string& glyph, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += glyph;
  return text;
}

ScreenTexts picture(int top, const std::vector<std::string>& rowsAndColours) {
  if (rowsAndColours.size() % 2 != 0) {
    throw std::invalid_argument("a picture needs a colour row under every row");
  }
  ScreenTexts texts;
  for (std::size_t i = 0; i < rowsAndColours.size(); i += 2) {
    const int row = top + static_cast<int>(i / 2);
    const std::vector<std::string> glyphs = glyphsOf(rowsAndColours[i]);
    const std::string& colours = rowsAndColours[i + 1];
    // Runs of cells of one colour digit make one text each.
    for (std::size_t at = 0; at < std::max(glyphs.size(), colours.size());) {
      const char digit = at < colours.size() ? colours[at] : ' ';
      const std::string glyph = at < glyphs.size() ? glyphs[at] : " ";
      if (digit == ' ') {
        if (glyph != " ") {
          throw std::invalid_argument("no colour under \"" + glyph + "\" in row " +
                                      std::to_string(row));
        }
        ++at;
        continue;
      }
      ShownText text{row, static_cast<int>(at) + 1, "", colourOfDigit(digit)};
      for (; at < colours.size() && colours[at] == digit; ++at) {
        text.text += at < glyphs.size() ? glyphs[at] : " ";
      }
      texts.push_back(text);
    }
  }
  return texts;
}

::testing::AssertionResult showsOnly(const SeenScreen& screen, const ScreenTexts& texts) {
  std::vector<std::vector<bool>> covered(screen.size());
  for (std::size_t row = 0; row < screen.size(); ++row)
    covered[row].assign(screen[row].size(), false);
  std::ostringstream wrong;
  int mistakes = 0;
  const auto note = [&](int row, int col, const std::string& what) {
    if (++mistakes <= 12) wrong << "row " << row << ", column " << col << ": " << what << "\n";
  };
  for (const ShownText& text : texts) {
    const std::vector<std::string> glyphs = glyphsOf(text.text);
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      const int row = text.row;
      const int col = text.col + static_cast<int>(i);
      if (row < 1 || row > static_cast<int>(screen.size()) || col < 1 ||
          col > static_cast<int>(screen[row - 1].size())) {
        note(row, col, "outside the screen");
        continue;
      }
      covered[row - 1][col - 1] = true;
      const SeenCell& cell = screen[row - 1][col - 1];
      if (cell.glyph != glyphs[i] || cell.fg != text.fg || cell.bg != 0) {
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

std::string dumpOf(const SeenScreen& screen) {
  std::ostringstream out;
  for (std::size_t row = 0; row < screen.size(); ++row) {
    std::string line;
    for (const SeenCell& cell : screen[row]) line += cell.glyph;
    line.erase(line.find_last_not_of(' ') + 1);
    out << std::setw(2) << row + 1 << "|" << line << "\n";
  }
  return out.str();
}

}  // namespace quorble::testing

// Recognising the game's screens on the terminal, and getting from the title to a game.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "pty_screen.h"

namespace quorble::e2e {

// The speed measurement takes 1 to 2 seconds; leave room for a loaded machine.
inline constexpr milliseconds kTitleWithin{10000};

// A terminal that does not announce true colour: the 16 ANSI colours.
inline StartOptions plainTerminal() {
  StartOptions options;
  options.env["COLORTERM"] = std::nullopt;
  return options;
}

// F8 as terminals send it.
inline constexpr std::string_view kF8 = "\x1b[19~";

inline constexpr std::string_view kTennisLine = "A -- TENNIS for TWO PLAYERS";
inline constexpr std::string_view kSquashLine = "B -- SQUASH for ONE PLAYER";
inline constexpr std::string_view kExitLine = "Select game or press F8 to exit.";

// The block-letter banner: rows 7 to 10 from column 14, of these widths.
inline constexpr int kBannerRow = 7;
inline constexpr int kBannerCol = 14;
inline constexpr std::array<int, 4> kBannerWidths{54, 52, 54, 53};

// The menu lines: row, column, text, colour.
struct MenuLine {
  int row;
  int col;
  std::string_view text;
  int fg;
};
inline constexpr std::array<MenuLine, 3> kMenuLines{{
    {13, 27, kTennisLine, 14},
    {15, 27, kSquashLine, 14},
    {20, 24, kExitLine, 7},
}};

inline bool bannerShown(const PtyScreen& term) {
  if (term.rows() < 25 || term.cols() < 80) return false;
  for (int i = 0; i < 4; ++i) {
    if (term.cell(kBannerRow + i, kBannerCol + kBannerWidths[i] - 1).code == U' ') return false;
  }
  return true;
}

inline bool menuShown(const PtyScreen& term) {
  if (term.rows() < 25 || term.cols() < 80) return false;
  for (const MenuLine& line : kMenuLines) {
    if (!term.text(line.row, line.col).starts_with(line.text)) return false;
  }
  return true;
}

inline bool titleShown(const PtyScreen& term) {
  return bannerShown(term) && menuShown(term);
}

// The whole title screen, cell by cell: the banner in block glyphs of colour 13, the menu lines
// in their colours and nothing else, on black, cursor hidden, on the alternate screen.
inline ::testing::AssertionResult fullTitleScreen(const PtyScreen& term) {
  auto fail = [&](const std::string& why) {
    return ::testing::AssertionFailure() << why << "\n" << term.dump();
  };
  if (term.rows() != 25 || term.cols() != 80) return fail("not an 80x25 screen");
  const std::set<std::string> blockGlyphs{"▀", "█", "▄"};

  for (int i = 0; i < 4; ++i) {
    const int row = kBannerRow + i;
    const int last = kBannerCol + kBannerWidths[i] - 1;
    std::set<std::string> used;
    for (int col = 1; col <= 80; ++col) {
      ScreenCell cell = term.cell(row, col);
      const std::string where = "banner row " + std::to_string(row) + ", column " +
                                std::to_string(col) + " (" + cell.glyph + ")";
      if (col < kBannerCol || col > last) {
        if (cell.code != U' ') return fail(where + ": outside the banner but not blank");
        continue;
      }
      if (col == last && cell.code == U' ') return fail(where + ": the row ends in a blank");
      if (cell.code == U' ') continue;
      if (!blockGlyphs.contains(cell.glyph)) return fail(where + ": not a block glyph");
      if (cell.fg != 13) return fail(where + ": colour " + std::to_string(cell.fg));
      if (cell.bg != 0) return fail(where + ": background " + std::to_string(cell.bg));
      used.insert(cell.glyph);
    }
    const std::set<std::string> expected = i < 3 ? blockGlyphs : std::set<std::string>{"▀"};
    if (used != expected) return fail("banner row " + std::to_string(row) + ": wrong glyph mix");
  }

  for (const MenuLine& line : kMenuLines) {
    const std::string expected = std::string(line.col - 1, ' ') + std::string(line.text);
    if (term.rowText(line.row) != expected) {
      return fail("row " + std::to_string(line.row) + " is not \"" + std::string(line.text) + "\"");
    }
    for (int i = 0; i < static_cast<int>(line.text.size()); ++i) {
      ScreenCell cell = term.cell(line.row, line.col + i);
      if (cell.code == U' ') continue;
      if (cell.fg != line.fg || cell.bg != 0) {
        return fail("row " + std::to_string(line.row) + ", column " + std::to_string(line.col + i) +
                    ": colour " + std::to_string(cell.fg) + " on " + std::to_string(cell.bg));
      }
    }
  }

  for (int row = 1; row <= 25; ++row) {
    const bool drawn =
        (row >= kBannerRow && row < kBannerRow + 4) || row == 13 || row == 15 || row == 20;
    if (!drawn && !term.rowText(row).empty()) {
      return fail("row " + std::to_string(row) + " should be empty");
    }
  }
  // The screen is black where nothing is drawn, whatever the terminal's own background.
  for (auto [row, col] : {std::pair{1, 1}, std::pair{12, 40}, std::pair{25, 80}}) {
    if (term.cell(row, col).bg != 0) {
      return fail("blank cell " + std::to_string(row) + "," + std::to_string(col) +
                  " has background " + std::to_string(term.cell(row, col).bg));
    }
  }
  if (term.cursorVisible()) return fail("the cursor is shown");
  if (!term.altScreen()) return fail("not on the alternate screen");
  return ::testing::AssertionSuccess();
}

inline bool levelScreenShown(const PtyScreen& term) {
  return term.text40(10, 13, 13) == "Select level:" && term.text40(14, 13, 6) == "3. Pro";
}

inline bool introShown(const PtyScreen& term) {
  return term.text40(18, 4, 32) == "Press any key to start the game.";
}

// A court strip: 79 glyphs ═.
inline std::string courtStrip() {
  std::string strip;
  for (int i = 0; i < 79; ++i) strip += "═";
  return strip;
}

struct CourtPlace {
  int row;
  int col;
};

// Where the ball (a square of the given colour) is on the court, if it is drawn.
inline std::optional<CourtPlace> ballOnCourt(const PtyScreen& term, int colour) {
  for (int row = 2; row <= 21; ++row) {
    for (int col = 2; col <= 78; ++col) {
      const ScreenCell cell = term.cell(row, col);
      if (cell.glyph == "■" && cell.fg == colour) return CourtPlace{row, col};
    }
  }
  return std::nullopt;
}

// From the start to a game's intro screen: the menu key, then the level when it is offered.
inline void openIntro(PtyScreen& term, const std::string& menuKey, const std::string& level) {
  term.start(QUORBLE_BINARY, plainTerminal());
  ASSERT_TRUE(term.waitFor([&] { return menuShown(term); }, kTitleWithin)) << term.dump();
  ASSERT_TRUE(term.sendKeys(menuKey));
  ASSERT_TRUE(term.waitFor([&] { return levelScreenShown(term) || introShown(term); }))
      << term.dump();
  if (levelScreenShown(term)) {
    ASSERT_TRUE(term.sendKeys(level));
    ASSERT_TRUE(term.waitFor([&] { return introShown(term); })) << term.dump();
  }
}

}  // namespace quorble::e2e

// Recognising the game's screens on the terminal, and getting from the title to a game.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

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

inline bool menuShown(const PtyScreen& term) {
  return term.rows() >= 25 && term.cols() >= 80 &&
         term.text(13, 27).starts_with("A -- TENNIS for TWO PLAYERS") &&
         term.text(15, 27).starts_with("B -- SQUASH for ONE PLAYER") &&
         term.text(20, 24).starts_with("Select game or press F8 to exit.");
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

#pragma once

// The game's screens as a person at the terminal sees them, recognised on a PtyScreen, and the
// ways from the menu into a game. Shared by the end-to-end tests, the benchmarks and the
// README's pictures, so each screen is recognised the same way everywhere.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "harness/pty_screen.h"

namespace quorble::harness {

// The speed measurement takes 1 to 2 seconds; leave room for a loaded machine.
inline constexpr milliseconds kTitleWithin{10000};

// A terminal that does not announce true colour: the 16 ANSI colours.
StartOptions plainTerminal();

// Keys as terminals send them.
inline constexpr std::string_view kF8 = "\x1b[19~";
// The answer of a terminal that knows the keyboard protocol to the game's query, what the game
// then sends to switch it on, and Esc as such a terminal sends it.
inline constexpr std::string_view kProtocolAnswer = "\x1b[?0u";
inline constexpr std::string_view kProtocolOn = "\x1b[>1u";
inline constexpr std::string_view kProtocolEsc = "\x1b[27u";

// --- The title screen ------------------------------------------------------------------------

// The block-letter banner: rows 7 to 10 from column 14, of these widths.
inline constexpr int kBannerRow = 7;
inline constexpr int kBannerCol = 14;
inline constexpr std::array<int, 4> kBannerWidths{54, 52, 54, 53};

// The menu: a line for each game of the game's table (games/game_entries.h), every other row
// from row 13 in column 27, and the way out on row 20 from column 24.
inline constexpr int kFirstGameRow = 13;
inline constexpr int kGameCol = 27;
inline constexpr std::string_view kExitLine = "Select game or press F8 to exit.";

// The last cell of each banner row drawn, and no court left on row 1 (the title replaces a
// court in one frame, which may come in more than one read). A game's line may be any of its
// lines, as the players are called.
bool bannerShown(const PtyScreen& term);
bool menuShown(const PtyScreen& term);
bool titleShown(const PtyScreen& term);

// --- The level and intro screens (40 columns) -----------------------------------------------

inline constexpr std::string_view kStartPrompt = "Press any key to start the game.";

bool levelScreenShown(const PtyScreen& term);
bool introShown(const PtyScreen& term);

// --- The courts ------------------------------------------------------------------------------

inline constexpr int kSquashBall = 15;  // the ball's colour in each game
inline constexpr int kTennisBall = 14;
inline constexpr std::string_view kTennisStatus = "Press F8 to quit.";

// The court of either game, by its status line and its left edge or net; and the court of any
// game.
bool squashCourtShown(const PtyScreen& term);
bool tennisCourtShown(const PtyScreen& term);
bool courtShown(const PtyScreen& term);

// A court strip: 79 glyphs ═.
std::string courtStrip();

struct CourtPlace {
  int row;
  int col;
};

// Where the ball (a square of the given colour) is on the court, if it is drawn.
std::optional<CourtPlace> ballOnCourt(const PtyScreen& term, int colour);

// A paddle: its column and glyph.
struct PaddleColumn {
  int col;
  std::string_view glyph;
};
inline constexpr PaddleColumn kLeftPaddle{3, "▐"};  // tennis only
inline constexpr PaddleColumn kRightPaddle{77, "▌"};

// The upper row of a paddle, or 0 when its column shows none.
int paddleTop(const PtyScreen& term, PaddleColumn paddle);

// The row at which the ball, seen at col and row and moving by stepCol and stepRow (their
// signs) a frame, next stands in the column next to the paddle it comes to (76 moving right,
// tennis's 4 moving left), by the court's rules: it turns at rows 2 and 21 (and in squash at
// the wall) before it moves, and crosses the middle of the court four columns a frame.
int arrivalRow(bool squash, int col, int row, int stepCol, int stepRow);

// --- From the menu into a game ---------------------------------------------------------------

// The game's key, then the level's key on the level screen (a machine too slow for levels
// shows none), to the intro screen. Keys are bytes as typed. False when a screen did not come.
bool menuToIntro(PtyScreen& term, std::string_view gameKey, std::string_view levelKey);
// The start key on the intro screen, to the court of the game.
bool introToCourt(PtyScreen& term, std::string_view startKey);

}  // namespace quorble::harness

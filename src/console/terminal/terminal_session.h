#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/terminal/terminal_modes.h"

namespace quorble {

// One change to the terminal: the bytes that make it and the bytes that undo it.
struct TerminalChange {
  std::string_view doBytes;
  std::string_view undoBytes;
};

namespace terminalChanges {
inline constexpr TerminalChange alternateScreen{"\x1b[?1049h", "\x1b[?1049l"};
// Where there is no alternate screen the game draws over the shell's screen: the way out
// clears it and puts the cursor at the top left (after the colours are reset).
inline constexpr TerminalChange clearedOnLeaving{"", "\x1b[H\x1b[2J"};
// Writing the last cell of the last row must not scroll.
inline constexpr TerminalChange autowrapOff{"\x1b[?7l", "\x1b[?7h"};
// Shown again by the presenter where the screen has a visible cursor.
inline constexpr TerminalChange cursorHidden{"\x1b[?25l", "\x1b[?25h"};
// The presenter sets colours as it draws; the way out resets them.
inline constexpr TerminalChange colours{"", "\x1b[0m"};
// Keys without ambiguity (a lone Esc, Ctrl+letters), once the terminal has said it can; with
// key repeat and release events asked for on top, and the question of which flags the terminal
// then has: only its answer says whether the event types were granted. Made again as it stands
// after every stop, so the answer that follows always describes the flags in force.
inline constexpr TerminalChange keyboardProtocol{"\x1b[>1u\x1b[=3u\x1b[?u", "\x1b[<u"};
// The window gaining and losing the focus reported (CSI I, CSI O): a key released in another
// window never reports its release here.
inline constexpr TerminalChange focusReports{"\x1b[?1004h", "\x1b[?1004l"};
// Every move of the pointer reported (any-event tracking), in the SGR form, whose numbers have no
// limit. The form is set before the tracking and the tracking undone first, so that a terminal
// that knows the SGR form never sends a report in the legacy one.
inline constexpr TerminalChange pointerReports{"\x1b[?1006h\x1b[?1003h", "\x1b[?1003l\x1b[?1006l"};
// The changes made when the game takes the terminal, in order.
inline constexpr std::array<TerminalChange, 4> opening = {alternateScreen, autowrapOff,
                                                          cursorHidden, colours};
inline constexpr std::array<TerminalChange, 4> openingWithoutAlternateScreen = {
    clearedOnLeaving, autowrapOff, cursorHidden, colours};
// Asks whether the terminal knows the keyboard protocol; only those that do answer.
inline constexpr std::string_view keyboardProtocolQuery = "\x1b[?u";
// Prints one glyph of ambiguous width (the ═ of the courts) at the top left, asks where the
// cursor went, and rubs the glyph out before anything shows it. The answer's column is 2 where
// the terminal draws the glyph one cell wide, and widthProbeWideColumn where two.
inline constexpr std::string_view ambiguousWidthProbe = "\x1b[H\u2550\x1b[6n\r\x1b[K";
inline constexpr int widthProbeWideColumn = 3;
}  // namespace terminalChanges

// Every change made to the terminal, kept as a stack of undo steps so that the way out
// undoes them all, most recent first. The mode is the first change and the last undone.
class TerminalSession {
 public:
  // The cancel byte that ends a sequence a signal may have cut in half.
  static constexpr char cancel = '\x18';

  TerminalSession(int inFd, int outFd) : modes_{inFd, outFd} {}
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Saves the terminal's mode; false when inFd is no terminal.
  bool saveMode();
  // Raw mode: no echo, no line editing, no signals from keys (Ctrl+C arrives as a byte),
  // no flow control, no output processing. Needs saveMode first.
  bool enterRawMode();
  // Writes doBytes now and keeps undoBytes for the way out. False when the write failed
  // (the step is kept all the same: part of it may have reached the terminal).
  bool change(TerminalChange step);
  // Undoes one change now and forgets it, wherever it stands among the others: for a change
  // that comes and goes while the game runs and that no other change depends on. False when it
  // was not in force, or the write failed.
  bool revert(TerminalChange step);
  // Whether a change is in force.
  bool holds(TerminalChange step) const;
  // Undoes every change, most recent first. lastWords is written once the screen is back,
  // before the mode is restored.
  void undoAll(std::string_view lastWords = {});

  // What a signal handler writes to hand the terminal back: the cancel byte, then every undo
  // step, most recent first.
  std::string restoreBytes() const;
  // What takes the terminal again after a stop: every change again, in order.
  std::string retakeBytes() const;

  bool modeChanged() const { return modes_.modeChanged; }
  const TerminalModes& modes() const { return modes_; }

 private:
  TerminalModes modes_;
  bool modeSaved_ = false;
  std::vector<std::pair<std::string, std::string>> steps_;  // do, undo
};

}  // namespace quorble

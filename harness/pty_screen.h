#pragma once

// Runs a real program under a pseudo-terminal and reads its screen back through libvterm, the
// way a person at a terminal would see it: glyphs, PC colours, cursor, alternate screen. The
// end-to-end tests, the benchmarks and the README's pictures all drive the game through it.
//
//   PtyScreen term;
//   term.start(QUORBLE_BINARY);
//   ASSERT_TRUE(term.waitForText(20, 24, "Select game or press F8 to exit."));
//   term.sendKeys("c");
//   EXPECT_EQ(term.waitExit(), ExitStatus::exited(0));
//
// Rows and columns are 1-based, row first, as the game counts them. Every wait has a deadline and
// returns false (or nothing) when it passes; the destructor kills a child that is still running.
// Output is read only inside the waits (and sendKeys), so a program that writes a lot stalls
// between them, as it would on a terminal that is not being read. Every read is kept with the
// moment it returned, and the program's end is watched through a pidfd in the same poll, so
// the benchmarks can time what they see.
//
// The program itself runs in a PtyChild (pty_child.h); what the terminal answers it, and every
// byte typed, goes through TerminalAnswers (terminal_answers.h). This part is the screen: it
// reads the output, draws it in libvterm, and waits for and watches what it shows.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harness/pty_child.h"
#include "harness/split_link.h"
#include "harness/terminal_answers.h"
#include "harness/terminal_keys.h"
#include "harness/terminal_pointer.h"

struct VTerm;
struct VTermScreen;

namespace quorble::harness {

// Colour values of a cell besides the PC colours 0 to 15.
inline constexpr int kDefaultColour = -1;  // the terminal's own default (SGR 39 / 49)
inline constexpr int kOtherColour = -2;    // some colour outside the PC palette

// One cell as a person sees it.
struct ScreenCell {
  std::string glyph;  // UTF-8; a blank for an empty cell
  char32_t code = U' ';
  int fg = kDefaultColour;  // PC colour 0-15, kDefaultColour or kOtherColour
  int bg = kDefaultColour;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
};

// The program and the terminal it runs on: how it is started (its pty's size, environment,
// arguments), how the terminal answers it, what lies between them (a link that splits bytes),
// and whether the terminal has an alternate screen.
struct StartOptions : ChildOptions, AnswerOptions, LinkOptions {
  // false: a terminal without an alternate screen, which ignores ?1049 and all it does (the
  // Linux console; libvterm would still save and restore the cursor)
  bool alternateScreen = true;
};

// One read of the pty master: the output up to offset `end` had arrived at `at`.
struct ReadMark {
  Clock::time_point at;
  std::size_t end = 0;
};

// A moment the screen was seen in some state; filled in by PtyScreen while it reads output.
class Sighting {
 public:
  bool seen() const { return at_.has_value(); }
  // When the output that showed it arrived.
  Clock::time_point at() const { return at_.value(); }

 private:
  friend class PtyScreen;
  std::function<bool()> predicate_;
  std::optional<Clock::time_point> at_;
};

class PtyScreen {
 public:
  PtyScreen();
  ~PtyScreen();
  PtyScreen(const PtyScreen&) = delete;
  PtyScreen& operator=(const PtyScreen&) = delete;

  // Starts the program on a fresh pty of rows x cols; gives the moment just before the pty was
  // opened. Throws std::runtime_error if it cannot.
  Clock::time_point start(const std::string& binary, const StartOptions& options = {});
  pid_t pid() const { return child_.pid(); }

  // Types bytes as keys ("c", "\x1b[19~" for F8). Waits first (up to the deadline) for the
  // program to leave canonical mode, so early keys are not swallowed by the line discipline;
  // returns false if it never did. Pass waitForRaw=false to type regardless.
  bool sendKeys(std::string_view bytes, milliseconds rawWithin = kAppearWithin,
                bool waitForRaw = true);
  // Waits until the program has left canonical mode.
  bool waitForRawMode(milliseconds within = kAppearWithin);

  // A key as this terminal sends it for the keyboard flags the program has set (terminal_keys.h):
  // its press, a repeat, or its release (nothing where the flags report none).
  std::string keyBytes(const Key& key, KeyAction action) const {
    return harness::keyBytes(key, action, keyboardFlags());
  }
  // A tap: the key's press and then its release, as sent.
  std::string tapBytes(const Key& key) const {
    return keyBytes(key, KeyAction::press) + keyBytes(key, KeyAction::release);
  }
  bool typeKey(const Key& key, KeyAction action) { return sendKeys(keyBytes(key, action)); }
  bool tapKey(const Key& key) { return sendKeys(tapBytes(key)); }
  // The pointer over a terminal cell (1-based): what this terminal sends for it, by the modes the
  // program set and the form it knows (nothing where they report no such thing), and that sent.
  std::string pointerReport(PointerAction action, int row, int col) const {
    return pointerBytes(action, row, col, answers_.pointerTracking(), answers_.pointerInSgrForm());
  }
  // Sent whatever the terminal's mode, as a terminal does.
  bool sendPointer(PointerAction action, int row, int col) {
    const std::string bytes = pointerReport(action, row, col);
    return !bytes.empty() && sendKeys(bytes, kAppearWithin, false);
  }
  // The private modes the program set and reset, as the terminal keeps them.
  bool modeSet(int mode) const { return answers_.modeSet(mode); }
  const std::vector<ModeChange>& modeChanges() const { return answers_.modeChanges(); }
  int pointerTracking() const { return answers_.pointerTracking(); }
  // Over a link that splits bytes: reads on until every byte sent has been delivered.
  bool waitForLinkIdle(milliseconds within = kAppearWithin);
  bool linkIdle() const { return link_.empty(); }
  // What lies between terminal and program from now on (a link that splits bytes, or none);
  // bytes still on their way are delivered first.
  bool changeLink(const LinkOptions& options, milliseconds within = kAppearWithin);

  // Reads output until the predicate holds (true) or the deadline passes or the program closed
  // the terminal without it holding (false). The predicate sees the screen after each read.
  bool waitFor(const std::function<bool()>& predicate, milliseconds within = kAppearWithin);
  bool waitForText(int row, int col, std::string_view text, milliseconds within = kAppearWithin);
  bool waitForTextAnywhere(std::string_view text, milliseconds within = kAppearWithin);
  // Reads whatever output arrives within the given time (for "nothing more happens" checks).
  void pumpFor(milliseconds duration);

  // Watches for the predicate to hold at any moment from now on, even one that is drawn over in
  // the same read (the screen is checked before every escape sequence while a watch is open).
  // The reference stays valid as long as this object.
  const Sighting& watchFor(std::function<bool()> predicate);

  // The screen.
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  ScreenCell cell(int row, int col) const;
  // Cells from col on, len of them (to the row's end by default), as UTF-8.
  std::string text(int row, int col = 1, int len = -1) const;
  // The whole row without trailing blanks.
  std::string rowText(int row) const;
  bool contains(std::string_view text) const;
  // Every row, numbered, for failure messages.
  std::string dump() const;
  bool cursorVisible() const { return cursorVisible_; }
  bool altScreen() const { return altScreen_; }
  // Cursor position, 1-based.
  int cursorRow() const;
  int cursorCol() const;

  // A 40-column screen drawn with doubled cells: cell c stands at terminal columns 2c-1 and 2c.
  ScreenCell cell40(int row, int c) const { return cell(row, 2 * c - 1); }
  std::string text40(int row, int c = 1, int len = -1) const;

  // The keyboard protocol flags the program has set, as such a terminal keeps them (0 when
  // none, or when the terminal does not know the protocol).
  int keyboardFlags() const { return answers_.keyboardFlags(); }

  // Changes the window size: the kernel sends the program SIGWINCH.
  void resize(int rows, int cols);

  // Closes the terminal's master side, as when a terminal window is closed: the kernel hangs
  // up the program's side. Nothing is read or typed afterwards, and the mode is gone.
  void hangUp();

  // Reads the rest of the output and waits for the program to end.
  std::optional<ExitStatus> waitExit(milliseconds within = kAppearWithin);
  bool running() const { return child_.started() && !child_.status(); }
  // When the end of the program was seen (valid once it has ended).
  Clock::time_point endedAt() const { return child_.endedAt(); }
  // True once the program closed its side of the terminal (normally: it ended), and when.
  bool closed() const { return closed_; }
  Clock::time_point closedAt() const { return closedAt_; }

  // Everything the program wrote, as raw bytes, and the reads that brought it.
  const std::string& output() const { return output_; }
  const std::vector<ReadMark>& reads() const { return reads_; }
  // When the output up to offset `end` had arrived (the last read's moment if not yet).
  Clock::time_point arrivalOf(std::size_t end) const;

  // The pty's mode before the program started and now (also valid after it ended).
  const TermMode& modeAtStart() const { return child_.modeAtStart(); }
  TermMode modeNow() const { return child_.modeNow(); }

 private:
  // Reads one chunk of output or notes the program's end, waiting at most until the deadline;
  // false at the deadline or once there is nothing left to wait for.
  bool pumpOnce(Clock::time_point deadline);
  // The glyphs of a cell as UTF-8: a blank for an empty cell, nothing for the right half of a
  // wide glyph.
  std::string glyphAt(int row, int col) const;
  void feed(const char* bytes, size_t len, Clock::time_point arrived);
  void checkWatches(Clock::time_point arrived);

  friend struct PtyScreenCallbacks;

  PtyChild child_;
  SplitLink link_;
  TerminalAnswers answers_;
  bool closed_ = false;
  Clock::time_point closedAt_{};
  std::vector<std::unique_ptr<Sighting>> watches_;
  size_t openWatches_ = 0;
  int rows_ = 25;
  int cols_ = 80;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool cursorVisible_ = true;
  bool altScreen_ = false;
  bool ignoreAlternateScreen_ = false;
  std::string output_;
  std::vector<ReadMark> reads_;
};

// PC colour index (0-15) to the ANSI index of SGR 30-37 / 90-97, and back (the map is its own
// inverse on the low three bits).
int ansiIndexOfPcColour(int pc);
// The PC colour of a libvterm RGB value in the CGA palette, or kOtherColour.
int pcColourOfRgb(int red, int green, int blue);

}  // namespace quorble::harness

#pragma once

// The terminal's side of what a program asks it: where the cursor stands (CSI 6 n), answered as
// the options say a terminal would, the keyboard protocol's flags, kept as a terminal that
// knows the protocol keeps them (pushes, pops, settings) and reported when asked (CSI ? u), and
// the private modes the program sets and resets (CSI ? n h, CSI ? n l), each change recorded:
// among them the pointer's, which say what the terminal reports of the pointer and how.
// Everything the terminal sends the program passes through here: the keys typed, its own
// replies, and those of the screen's emulator, so this part decides what reaches the program
// and in which pieces.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorble::harness {

// How the terminal answers a program's question about the cursor's position (CSI 6 n).
enum class CursorReports {
  asDrawn,          // libvterm's answer: it draws every glyph of ambiguous width narrow
  asAWideTerminal,  // as a terminal that draws them two cells wide would answer
  never,            // no answer at all
};

// True for the glyphs of ambiguous East Asian width among the box drawing, block and
// geometric shapes: those a terminal set up for Chinese, Japanese or Korean draws two cells
// wide.
bool ambiguousWidth(char32_t glyph);

struct AnswerOptions {
  CursorReports cursorReports = CursorReports::asDrawn;
  // The keyboard protocol flags the terminal knows (3: disambiguation and event types), or -1
  // for none. A terminal that knows some follows the program's pushes, pops and settings of
  // flags and answers its queries (CSI ? u) with the flags it then has.
  int keyboardProtocol = -1;
  // The terminal knows the SGR form of pointer reports (?1006); one that does not sends the
  // legacy form whatever the program asks.
  bool sgrPointer = true;
};

// A private mode set (CSI ? n h) or reset (CSI ? n l) by the program.
struct ModeChange {
  int mode = 0;
  bool set = false;
  friend bool operator==(const ModeChange&, const ModeChange&) = default;
};

class TerminalAnswers {
 public:
  // Sends bytes to the program (the pty's master side).
  using ToProgram = std::function<void(std::string_view)>;
  // The glyph the screen shows at a 1-based row and column, nothing outside the screen.
  using GlyphAt = std::function<std::optional<char32_t>(int row, int col)>;

  TerminalAnswers(ToProgram toProgram, GlyphAt glyphAt);

  // The terminal this one plays, from the start of a program on.
  void useOptions(const AnswerOptions& options);

  // What the program wrote, in the pieces it was read in, before the screen draws it.
  void programWrote(std::string_view bytes);
  // What the screen's emulator says back to the program (it answers each question at once,
  // while what stood before the cursor still stands): passed on as this terminal would say it.
  void screenAnswered(std::string_view bytes);
  // Keys typed on the terminal.
  void typed(std::string_view bytes);

  // The keyboard protocol flags the program has set, as such a terminal keeps them (0 when
  // none, or when the terminal does not know the protocol).
  int keyboardFlags() const { return keyboardFlags_; }

  // Whether a private mode is set now, and every change the program made, in order.
  bool modeSet(int mode) const;
  const std::vector<ModeChange>& modeChanges() const { return modeChanges_; }
  // The pointer's tracking mode in force (the last one set, 0 for none: a reset of any ends
  // it), and whether the terminal reports it in the SGR form.
  int pointerTracking() const;
  bool pointerInSgrForm() const;

 private:
  // A cursor report as a terminal that draws ambiguous glyphs wide would give it.
  std::string widened(int row, int column) const;
  // One keyboard protocol sequence (CSI marker numbers u) the program sent.
  void followKeyboardProtocol(char marker, const std::vector<int>& numbers);

  ToProgram toProgram_;
  GlyphAt glyphAt_;
  AnswerOptions options_;
  int keyboardFlags_ = 0;
  std::vector<int> keyboardStack_;
  std::string carry_;  // a sequence cut by the end of a read
  std::vector<ModeChange> modeChanges_;
};

}  // namespace quorble::harness

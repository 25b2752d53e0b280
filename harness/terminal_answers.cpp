/*
 * Follows what the program writes without changing it, and filters what goes back. The program's
 * sequences update two kinds of state: keyboard flags with their stack, and a growing list of mode
 * changes. Mode questions are answered by reading that list from its newest entry backwards, so no
 * separate table of current modes has to be kept in step. Replies from the emulator are rewritten
 * or dropped according to the options, while keyboard queries are answered here directly.
 */
#include "harness/terminal_answers.h"

#include <algorithm>
#include <utility>

#include "harness/terminal_pointer.h"

namespace quorble::harness {

bool ambiguousWidth(char32_t glyph) {
  constexpr std::pair<char32_t, char32_t> ranges[] = {
      {0x2500, 0x254B}, {0x2550, 0x2573}, {0x2580, 0x258F}, {0x2592, 0x2595}, {0x25A0, 0x25A1},
      {0x25A3, 0x25A9}, {0x25B2, 0x25B3}, {0x25B6, 0x25B7}, {0x25BC, 0x25BD}, {0x25C0, 0x25C1},
      {0x25C6, 0x25C8}, {0x25CB, 0x25CB}, {0x25CE, 0x25D1}, {0x25E2, 0x25E5}, {0x25EF, 0x25EF}};
  for (auto [first, last] : ranges) {
    if (glyph >= first && glyph <= last) return true;
  }
  return false;
}

TerminalAnswers::TerminalAnswers(ToProgram toProgram, GlyphAt glyphAt)
    : toProgram_(std::move(toProgram)), glyphAt_(std::move(glyphAt)) {}

// Clears the half-read sequence too, so the end of one program's output cannot join the start of
// the next one's.
void TerminalAnswers::useOptions(const AnswerOptions& options) {
  options_ = options;
  keyboardFlags_ = 0;
  keyboardStack_.clear();
  carry_.clear();
  modeChanges_.clear();
}

bool TerminalAnswers::modeSet(int mode) const {
  for (auto change = modeChanges_.rbegin(); change != modeChanges_.rend(); ++change) {
    if (change->mode == mode) return change->set;
  }
  // A mode the program never touched counts as reset.
  return false;
}

int TerminalAnswers::pointerTracking() const {
  // As xterm and kitty keep them: one set replaces another, and resetting any of them ends
  // the tracking.
  for (auto change = modeChanges_.rbegin(); change != modeChanges_.rend(); ++change) {
    const int mode = change->mode;
    if (mode == kX10Clicks || mode == kClicks || mode == kButtonMoves || mode == kAnyMoves) {
      return change->set ? mode : 0;
    }
  }
  return 0;
}

bool TerminalAnswers::pointerInSgrForm() const {
  return options_.sgrPointer && modeSet(kSgrForm);
}

void TerminalAnswers::typed(std::string_view bytes) {
  toProgram_(bytes);
}

void TerminalAnswers::screenAnswered(std::string_view bytes) {
  if (options_.cursorReports == CursorReports::asDrawn) return toProgram_(bytes);
  // A cursor report: ESC [ row ; column R.
  const auto number = [&](size_t& at) {
    // Moves at past the digits; -1 means there were none, which differs from a written 0.
    int n = 0;
    const size_t first = at;
    while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9')
      n = n * 10 + (bytes[at++] - '0');
    return at > first ? n : -1;
  };
  std::string changed;
  for (size_t at = 0; at < bytes.size();) {
    size_t end = at + 2;
    const bool csi = bytes.substr(at, 2) == "\x1b[";
    const int row = csi ? number(end) : -1;
    const bool separated = row > 0 && end < bytes.size() && bytes[end] == ';';
    if (separated) ++end;
    const int column = separated ? number(end) : -1;
    if (column <= 0 || end >= bytes.size() || bytes[end] != 'R') {
      // Anything that is not a whole cursor report is copied a byte at a time, so other replies in
      // the same bytes keep their content and order.
      changed += bytes[at++];
      continue;
    }
    at = end + 1;
    if (options_.cursorReports == CursorReports::never) continue;
    changed += widened(row, column);
  }
  toProgram_(changed);
}

std::string TerminalAnswers::widened(int row, int column) const {
  int wide = 0;
  // Only glyphs left of the cursor shift it: a report of row 1, column 3 after two 0x2500 glyphs
  // becomes column 5.
  for (int c = 1; c < column; ++c) {
    const std::optional<char32_t> glyph = glyphAt_(row, c);
    if (!glyph) break;
    wide += ambiguousWidth(*glyph) ? 1 : 0;
  }
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column + wide) + "R";
}

void TerminalAnswers::programWrote(std::string_view bytes) {
  std::string text = carry_ + std::string(bytes);
  carry_.clear();
  for (size_t at = text.find("\x1b["); at != std::string::npos; at = text.find("\x1b[", at + 1)) {
    size_t end = at + 2;
    if (end == text.size()) {
      carry_ = text.substr(at);
      break;
    }
    const char marker = text[end];
    if (marker != '?' && marker != '>' && marker != '<' && marker != '=') continue;
    // -1 stands for a number left out, so CSI < u gives {-1} and CSI = 5 ; 2 u gives {5, 2}.
    std::vector<int> numbers{-1};
    for (++end; end < text.size(); ++end) {
      const char c = text[end];
      if (c >= '0' && c <= '9') {
        numbers.back() = std::max(numbers.back(), 0) * 10 + (c - '0');
      } else if (c == ';') {
        numbers.push_back(-1);
      } else {
        break;
      }
    }
    if (end == text.size()) {
      // Kept from its escape on and parsed afresh with the next read, so a cut sequence takes
      // effect once, when its final byte arrives.
      carry_ = text.substr(at);
      break;
    }
    if (text[end] == 'u' && options_.keyboardProtocol >= 0) followKeyboardProtocol(marker, numbers);
    if (marker == '?' && (text[end] == 'h' || text[end] == 'l')) {
      // One sequence may name several modes: CSI ? 25 ; 1006 h records two changes, in that order.
      for (int mode : numbers) modeChanges_.push_back(ModeChange{mode, text[end] == 'h'});
    }
  }
  // A read that ends on the escape itself.
  if (carry_.empty() && text.ends_with('\x1b')) carry_.push_back('\x1b');
}

void TerminalAnswers::followKeyboardProtocol(char marker, const std::vector<int>& numbers) {
  // Flags the terminal does not know are dropped: with 3 known, a request for 15 keeps 3. numbers
  // holds at least one entry, so the first is there to read.
  const int flags = std::max(numbers[0], 0) & options_.keyboardProtocol;
  switch (marker) {
    case '?':
      toProgram_("\x1b[?" + std::to_string(keyboardFlags_) + "u");
      break;
    case '>':
      keyboardStack_.push_back(keyboardFlags_);
      keyboardFlags_ = flags;
      break;
    case '<':
      // A missing or zero count pops once, and popping an empty stack leaves the flags at 0.
      for (int n = std::max(numbers[0], 1); n > 0; --n) {
        keyboardFlags_ = keyboardStack_.empty() ? 0 : keyboardStack_.back();
        if (!keyboardStack_.empty()) keyboardStack_.pop_back();
      }
      break;
    default: {  // =: set all (mode 1, the default), set these (2) or reset these (3)
      const int mode = numbers.size() > 1 && numbers[1] > 0 ? numbers[1] : 1;
      // From flags 1, CSI = 2 ; 2 u gives 3; CSI = 1 ; 3 u then leaves 2.
      keyboardFlags_ = mode == 1   ? flags
                       : mode == 2 ? keyboardFlags_ | flags
                                   : keyboardFlags_ & ~flags;
    }
  }
}

}  // namespace quorble::harness

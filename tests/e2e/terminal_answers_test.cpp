// The terminal's answers on their own, without a pty: what reaches the program for what it wrote.
#include "harness/terminal_answers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/terminal_pointer.h"

namespace quorble::harness {
namespace {

struct AnswersFixture {
  explicit AnswersFixture(AnswerOptions options) { answers.useOptions(options); }
  std::string sent;
  // Row 1 shows "═x═" (two glyphs of ambiguous width), the screen is 3 wide.
  TerminalAnswers answers{[this](std::string_view bytes) { sent += bytes; },
                          [](int row, int col) -> std::optional<char32_t> {
                            if (row != 1 || col < 1 || col > 3) return std::nullopt;
                            return col == 2 ? U'x' : U'\u2550';
                          }};
};

TEST(TerminalAnswers, FollowsTheKeyboardProtocolAcrossReadsThatCutItsSequences) {
  AnswersFixture t({CursorReports::asDrawn, 3});
  // A push of 1|2|4 (only 1|2 known), cut inside the sequence, then a query cut after ESC.
  for (std::string_view read : {"\x1b[>", "7u hello \x1b", "[?u"}) t.answers.programWrote(read);
  EXPECT_EQ(t.sent, "\x1b[?3u");
  EXPECT_EQ(t.answers.keyboardFlags(), 3);
  t.answers.programWrote("\x1b[=1;3u");  // reset 1
  EXPECT_EQ(t.answers.keyboardFlags(), 2);
  t.answers.programWrote("\x1b[<u\x1b[<5u");  // one pop, then more pops than pushes
  EXPECT_EQ(t.answers.keyboardFlags(), 0);

  AnswersFixture unknown({CursorReports::asDrawn, -1});
  unknown.answers.programWrote("\x1b[>1u\x1b[?u");
  EXPECT_EQ(unknown.sent, "");
  EXPECT_EQ(unknown.answers.keyboardFlags(), 0);
}

// Private modes are kept across reads that cut their sequences, several in one sequence, each
// change recorded; the pointer's tracking is the latest mode set, and a reset of any ends it.
TEST(TerminalAnswers, KeepsThePrivateModesAndThePointersTracking) {
  AnswersFixture t({CursorReports::asDrawn, -1});
  for (std::string_view read : {"\x1b[?1049h\x1b[?10", "06h\x1b[?1003h", "x\x1b[?25;7l\x1b"}) {
    t.answers.programWrote(read);
  }
  EXPECT_EQ(
      t.answers.modeChanges(),
      (std::vector<ModeChange>{{1049, true}, {1006, true}, {1003, true}, {25, false}, {7, false}}));
  EXPECT_TRUE(t.answers.modeSet(1006));
  EXPECT_FALSE(t.answers.modeSet(25));
  EXPECT_FALSE(t.answers.modeSet(1004));
  EXPECT_EQ(t.answers.pointerTracking(), kAnyMoves);
  EXPECT_TRUE(t.answers.pointerInSgrForm());
  t.answers.programWrote("[?1000h");  // the ESC came at the end of the read before
  EXPECT_EQ(t.answers.pointerTracking(), kClicks);
  t.answers.programWrote("\x1b[?1000l");
  EXPECT_EQ(t.answers.pointerTracking(), 0);
  t.answers.programWrote("\x1b[?1003h\x1b[?1003l\x1b[?1006l");
  EXPECT_EQ(t.answers.pointerTracking(), 0);
  EXPECT_FALSE(t.answers.pointerInSgrForm());
  EXPECT_EQ(t.sent, "");

  AnswersFixture legacy({CursorReports::asDrawn, -1, false});
  legacy.answers.programWrote("\x1b[?1006h\x1b[?1003h");
  EXPECT_EQ(legacy.answers.pointerTracking(), kAnyMoves);
  EXPECT_FALSE(legacy.answers.pointerInSgrForm());
}

TEST(TerminalAnswers, CursorReportsAsTheOptionsSay) {
  struct Case {
    CursorReports reports;
    std::string expected;
  };
  // The screen's emulator answers column 3 and column 9 after other bytes; the typed keys pass.
  for (const Case& c : {Case{CursorReports::asDrawn, "a\x1b[1;3R\x1b[1;9Rk"},
                        Case{CursorReports::asAWideTerminal, "a\x1b[1;4R\x1b[1;11Rk"},
                        Case{CursorReports::never, "ak"}}) {
    AnswersFixture t({c.reports, -1});
    t.answers.screenAnswered("a\x1b[1;3R\x1b[1;9R");
    t.answers.typed("k");
    EXPECT_EQ(t.sent, c.expected) << static_cast<int>(c.reports);
  }
}

}  // namespace
}  // namespace quorble::harness

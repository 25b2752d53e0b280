// The pointer reports as the test terminal sends them: as xterm 379 does (recorded, see the
// notes on terminals), for the tracking mode and form the program set.
#include "harness/terminal_pointer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorble::harness {
namespace {

using namespace std::string_literals;

TEST(TerminalPointer, AsXtermSendsThemForTheModeInForce) {
  struct Case {
    const char* name;
    PointerAction action;
    int row, column, tracking;
    bool sgr;
    std::string expected;
  };
  using enum PointerAction;
  const std::vector<Case> cases = {
      {"moved, SGR", move, 2, 2, kAnyMoves, true, "\x1b[<35;2;2M"},
      {"pressed, SGR", press, 4, 4, kAnyMoves, true, "\x1b[<0;4;4M"},
      {"let go, SGR", release, 4, 4, kAnyMoves, true, "\x1b[<0;4;4m"},
      {"beyond column 223, SGR", move, 4, 240, kAnyMoves, true, "\x1b[<35;240;4M"},
      {"moved, legacy", move, 2, 2, kAnyMoves, false, "\x1b[MC\"\""},
      {"pressed, legacy", press, 4, 4, kAnyMoves, false, "\x1b[M $$"},
      {"let go, legacy", release, 4, 4, kAnyMoves, false, "\x1b[M#$$"},
      {"beyond column 223, legacy", move, 4, 240, kAnyMoves, false, "\x1b[MC\0$"s},
      // Moves without a button only with any-event tracking; no release in X10's mode.
      {"moved, clicks only", move, 2, 2, kClicks, true, ""},
      {"moved, moves with a button", move, 2, 2, kButtonMoves, true, ""},
      {"pressed, clicks only", press, 4, 4, kClicks, true, "\x1b[<0;4;4M"},
      {"let go, X10 clicks", release, 4, 4, kX10Clicks, false, ""},
      {"nothing asked", press, 4, 4, 0, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pointerBytes(c.action, c.row, c.column, c.tracking, c.sgr), c.expected);
  }
}

}  // namespace
}  // namespace quorble::harness

/*
 * Checks how two environment values choose a colour mode, and which escape sequence parameters a
 * PC colour number gives in each mode: the sixteen-colour mode for all its colours, true colour
 * for a few.
 */
#include "console/terminal/colour_map.h"

#include <gtest/gtest.h>

namespace quorble {
namespace {

TEST(ColourMap, ModeFromTheEnvironment) {
  struct Case {
    const char* colorterm;
    const char* term;
    ColourMode mode;
  };
  // "truecolor" and "24bit" select true colour, except on "linux", which keeps sixteen colours
  // whatever the first value claims.
  for (const Case& c :
       {Case{"truecolor", "xterm-256color", ColourMode::truecolor},
        Case{"24bit", "tmux-256color", ColourMode::truecolor},
        Case{"", "xterm-256color", ColourMode::ansi16}, Case{"yes", "xterm", ColourMode::ansi16},
        Case{"truecolor", "linux", ColourMode::ansi16}, Case{"", "linux", ColourMode::ansi16}}) {
    EXPECT_EQ(colourModeFor(c.colorterm, c.term), c.mode) << c.colorterm << " " << c.term;
  }
}

TEST(ColourMap, SixteenColoursByName) {
  // black, blue, green, cyan, red, magenta, brown, light grey, then the bright ones.
  const char* foregrounds[16] = {"30", "34", "32", "36", "31", "35", "33", "37",
                                 "90", "94", "92", "96", "91", "95", "93", "97"};
  // In PC numbers blue is worth 1 and red 4, in ANSI the other way round: PC 1 gives 34, PC 4
  // gives 31.
  for (int pc = 0; pc < 16; ++pc) {
    EXPECT_EQ(foregroundParameters(pc, ColourMode::ansi16), foregrounds[pc]) << pc;
  }
  const char* backgrounds[8] = {"40", "44", "42", "46", "41", "45", "43", "47"};
  for (int pc = 0; pc < 8; ++pc) {
    EXPECT_EQ(backgroundParameters(pc, ColourMode::ansi16), backgrounds[pc]) << pc;
  }
}

TEST(ColourMap, TrueColourIsTheCgaPalette) {
  // Brown is the palette's exception: its green is 85, not the 170 its bits would give.
  EXPECT_EQ(foregroundParameters(6, ColourMode::truecolor), "38;2;170;85;0");     // brown
  EXPECT_EQ(foregroundParameters(8, ColourMode::truecolor), "38;2;85;85;85");     // dark grey
  EXPECT_EQ(foregroundParameters(14, ColourMode::truecolor), "38;2;255;255;85");  // yellow
  EXPECT_EQ(foregroundParameters(13, ColourMode::truecolor), "38;2;255;85;255");
  EXPECT_EQ(backgroundParameters(0, ColourMode::truecolor), "48;2;0;0;0");
  EXPECT_EQ(backgroundParameters(1, ColourMode::truecolor), "48;2;0;0;170");
}

}  // namespace
}  // namespace quorble

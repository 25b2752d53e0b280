#pragma once

#include "support/screen_picture.h"

namespace quorble::testing {

// The game's screens as they should look, for the headless tests and the end-to-end tests alike.

// The title screen once the menu lines are out: the title word QUORBLE in block letters on
// rows 7 to 10 from column 14, and the three menu lines.
ScreenTexts titleScreen();

// The intro screens, in 40 columns.
ScreenTexts squashIntroScreen();
ScreenTexts tennisIntroScreen();
// The tennis intro against the computer on the left, and with the computer on both sides.
ScreenTexts tennisAgainstComputerIntroScreen();
ScreenTexts tennisTwoComputersIntroScreen();

}  // namespace quorble::testing

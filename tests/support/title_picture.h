#pragma once

#include "support/screen_picture.h"

namespace quorble::testing {

// The title screen as it should look once the menu lines are out: the title word QUORBLE in
// block letters on rows 7 to 10 from column 14, and the three menu lines.
ScreenTexts titleScreen();

}  // namespace quorble::testing

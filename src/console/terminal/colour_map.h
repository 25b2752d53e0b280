#pragma once

#include <string>
#include <string_view>

namespace quorble {

// How the terminal is told colours: the exact CGA palette where it takes 24-bit colour,
// otherwise the 16 ANSI colours matched by name.
enum class ColourMode { ansi16, truecolor };

// From the COLORTERM and TERM variables (empty when unset). The Linux console reduces 24-bit
// colour to eight hues, so it always gets the 16 colours.
ColourMode colourModeFor(std::string_view colorterm, std::string_view term);

// The SGR parameters (without CSI and "m") for a PC foreground 0 to 15 or background 0 to 7.
std::string foregroundParameters(int pcColour, ColourMode mode);
std::string backgroundParameters(int pcColour, ColourMode mode);

}  // namespace quorble

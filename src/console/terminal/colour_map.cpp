#include "console/terminal/colour_map.h"

#include <array>
#include <cstdint>

namespace quorble {

namespace {

// The PC text palette as the CGA showed it.
constexpr std::array<std::uint32_t, 16> cgaPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// The PC orders blue, green, red by bit value; ANSI orders red, green, blue.
constexpr std::array<int, 8> ansiHue = {0, 4, 2, 6, 1, 5, 3, 7};

std::string rgbParameters(int lead, int pcColour) {
  const std::uint32_t rgb = cgaPalette[pcColour & 15];
  return std::to_string(lead) + ";2;" + std::to_string(rgb >> 16) + ';' +
         std::to_string((rgb >> 8) & 0xFF) + ';' + std::to_string(rgb & 0xFF);
}

}  // namespace

ColourMode colourModeFor(std::string_view colorterm, std::string_view term) {
  if (term == "linux") return ColourMode::ansi16;
  if (colorterm == "truecolor" || colorterm == "24bit") return ColourMode::truecolor;
  return ColourMode::ansi16;
}

std::string foregroundParameters(int pcColour, ColourMode mode) {
  if (mode == ColourMode::truecolor) return rgbParameters(38, pcColour);
  // Bright colours from 90-97, never from bold, which some terminals also draw thicker.
  const int base = (pcColour & 8) ? 90 : 30;
  return std::to_string(base + ansiHue[pcColour & 7]);
}

std::string backgroundParameters(int pcColour, ColourMode mode) {
  if (mode == ColourMode::truecolor) return rgbParameters(48, pcColour & 7);
  return std::to_string(40 + ansiHue[pcColour & 7]);
}

}  // namespace quorble

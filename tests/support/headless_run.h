#pragma once

#include <optional>
#include <string>

#include "console/console.h"
#include "console/headless/headless_platform.h"
#include "shell/entry.h"
#include "support/screen_picture.h"

namespace quorble::testing {

inline constexpr std::int64_t ms = HeadlessPlatform::millisecond;
inline constexpr std::int64_t seconds = HeadlessPlatform::second;

// A whole program on the headless platform: script the keys, run, then look at the screen
// and the state as the program left them.
struct HeadlessRun {
  HeadlessPlatform platform;
  Console console{platform};
  Program program{console};
  std::optional<int> status;  // set when the program ended by itself
  std::string scriptEnd;      // why the run stopped otherwise

  // Runs until the program ends or the script has nothing more for it.
  void run();

  GameState& state() { return program.state; }
  const TextScreen& screen() const { return console.screen(); }
  const Cell& cell(int row, int column) const { return screen().cell(row, column); }
  // Cells of a row as UTF-8, from column for length cells (to the row's end by default).
  std::string text(int row, int column = 1, int length = -1) const;
};

// A code page 437 character as a one-character text.
std::string cp(int code);

// What the headless screen shows, as the screen checks read it.
SeenScreen seen(const TextScreen& screen);

}  // namespace quorble::testing

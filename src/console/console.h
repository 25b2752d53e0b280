#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "console/console_platform.h"
#include "console/delay_pace.h"
#include "console/key_value.h"
#include "console/keyboard_input.h"
#include "console/random_source.h"
#include "console/text_screen.h"
#include "console/tone_generator.h"

namespace quorble {

// The console services the program runs on: text screen, keyboard and F8 trap, clock and
// random numbers, tones and the pacing delay. Every operation polls the trap first, so a
// pending F8 acts between any two steps of the program.
class Console {
 public:
  explicit Console(ConsolePlatform& platform);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // False when the platform cannot take the display.
  bool openConsole();
  void closeConsole(bool normalEnd);

  // Text screen.
  void selectTextScreen();
  void setTextMode(int columns);
  void clearScreen();
  void setColours(int foreground, std::optional<int> background = {},
                  std::optional<int> border = {});
  void moveCursor(std::optional<int> row, std::optional<int> column = {},
                  std::optional<bool> cursorVisible = {});
  void printText(std::string_view text, bool lineEnd);
  void printNumber(float value, bool lineEnd);
  void setKeyLine(bool visible);

  // Keyboard and F8 trap.
  KeyValue readKey();
  // readKey repeated until it gives a key; idles between reads instead of spinning.
  KeyValue waitForKey();
  // Sleeps a little, until a key, F8, a change of the display or 100 ms at most: a wait that
  // found nothing to do.
  void idle();
  void enableF8Trap();
  void armF8Trap(std::function<void()> action);
  void pollTraps() { keyboard_.pollTraps(); }

  // The pointer (a mouse): its place is watched while a game wants it (see PointerWatch), where
  // the platform can and the player has not turned it off. Where it was last seen over the
  // screen, if it has been; a pointer move is never a key.
  void watchPointer(bool wanted);
  std::optional<PointerPlace> pointer();

  // Clock and random numbers.
  int secondsOfDay();
  // The spin of one speed calibration step (its clock read is secondsOfDay).
  void calibrationSpin();
  void reseed(int n);
  float nextUnit();

  // Tones and pacing.
  void playTone(int frequencyHz, double durationTicks);
  void busyDelay(double count);
  // The speed measurement's result, which sets how long a delay pass lasts from now on.
  void paceDelays(float speedCount) { pace_.measured(speedCount); }
  const DelayPace& delayPace() const { return pace_; }

  // Shows the screen model on the display now.
  void present();
  // Whether the display can show the screen (see ConsolePlatform::displayFits).
  bool displayFits();
  // A suspension that has ended since the last take, and how long it lasted in nanoseconds.
  std::optional<std::int64_t> takeSuspension();
  // The monotonic clock, in nanoseconds: for measuring time away from a game.
  std::int64_t monotonicNanos() { return platform_.monotonicNanos(); }

  TextScreen& screen() { return screen_; }
  const TextScreen& screen() const { return screen_; }
  KeyboardInput& keyboard() { return keyboard_; }
  RandomSource& random() { return random_; }
  ToneGenerator& tones() { return tones_; }
  ConsolePlatform& platform() { return platform_; }

 private:
  ConsolePlatform& platform_;
  TextScreen screen_;
  KeyboardInput keyboard_;
  RandomSource random_;
  ToneGenerator tones_;
  DelayPace pace_;
  bool open_ = false;
};

// Wants the pointer watched while it lives, however the scope is left (a game abandoned unwinds
// through it).
class PointerWatch {
 public:
  explicit PointerWatch(Console& c) : c_(c) { c_.watchPointer(true); }
  ~PointerWatch() { c_.watchPointer(false); }
  PointerWatch(const PointerWatch&) = delete;
  PointerWatch& operator=(const PointerWatch&) = delete;

 private:
  Console& c_;
};

}  // namespace quorble

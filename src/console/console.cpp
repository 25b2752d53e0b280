/*
 * Ties the screen, keyboard, random numbers and tones to a platform that supplies display, input
 * and time. Printing and colour calls work on screen_, and present hands it to the platform. Key
 * reads, delays and a tone that has to wait present it first, so that earlier output is on view
 * meanwhile. A break found while starting a tone closes the console and leaves by throwing
 * ProgramEnd.
 */
#include "console/console.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "console/failures.h"
#include "console/game_clock.h"

namespace quorble {

Console::Console(ConsolePlatform& platform) : platform_(platform), tones_(platform.audio()) {
  // Both hooks capture this, so the console must stay at its address. A bell takes the whole
  // playTone path: it can wait behind a sounding tone or throw ProgramEnd.
  screen_.onBell = [this] { playTone(800, 4); };
  keyboard_.onBreak = [this] { tones_.stop(); };
}

bool Console::openConsole() {
  screen_.reset();
  random_ = RandomSource{};
  pace_ = DelayPace{};
  if (!platform_.open(keyboard_)) return false;
  open_ = true;
  return true;
}

void Console::closeConsole(bool normalEnd) {
  if (!open_) return;
  // Cleared before the work, so that a second call, such as one after playTone has closed the
  // console and thrown, does nothing.
  open_ = false;
  // The display was found in its 80-column mode; a quit hands it back in that mode.
  if (normalEnd && screen_.width() != 80) screen_.setTextMode(80);
  screen_.moveCursor({}, {}, true);
  tones_.stop();
  platform_.close(normalEnd, screen_);
}

void Console::selectTextScreen() {
  pollTraps();
  screen_.selectTextScreen();
}

void Console::setTextMode(int columns) {
  pollTraps();
  screen_.setTextMode(columns);
}

void Console::clearScreen() {
  pollTraps();
  screen_.clearScreen();
}

void Console::setColours(int foreground, std::optional<int> background, std::optional<int> border) {
  pollTraps();
  screen_.setColours(foreground, background, border);
}

void Console::moveCursor(std::optional<int> row, std::optional<int> column,
                         std::optional<bool> cursorVisible) {
  pollTraps();
  screen_.moveCursor(row, column, cursorVisible);
}

void Console::printText(std::string_view text, bool lineEnd) {
  pollTraps();
  screen_.printText(text, lineEnd);
}

void Console::printNumber(float value, bool lineEnd) {
  pollTraps();
  screen_.printNumber(value, lineEnd);
}

void Console::setKeyLine(bool visible) {
  pollTraps();
  screen_.setKeyLine(visible);
}

KeyValue Console::readKey() {
  pollTraps();
  present();
  return keyboard_.readKey();
}

KeyValue Console::waitForKey() {
  for (;;) {
    KeyValue key = readKey();
    if (!key.empty()) return key;
    idle();
  }
}

void Console::idle() {
  platform_.idle(keyboard_);
}

void Console::watchPointer(bool wanted) {
  platform_.watchPointer(wanted);
}

std::optional<PointerPlace> Console::pointer() {
  pollTraps();
  return keyboard_.pointer();
}

void Console::enableF8Trap() {
  keyboard_.enableF8Trap();
}

void Console::armF8Trap(std::function<void()> action) {
  pollTraps();
  keyboard_.armF8Trap(std::move(action));
}

int Console::secondsOfDay() {
  pollTraps();
  // Qualified, since the member of the same name hides the free function here.
  return quorble::secondsOfDay(platform_.localTimeOfDay());
}

void Console::calibrationSpin() {
  platform_.calibrationSpin();
}

void Console::reseed(int n) {
  pollTraps();
  random_.reseed(n);
}

float Console::nextUnit() {
  pollTraps();
  return random_.nextUnit();
}

void Console::playTone(int frequencyHz, double durationTicks) {
  pollTraps();
  // The negated comparison also turns away NaN, which a plain durationTicks < 0 would let through.
  if (frequencyHz < 37 || frequencyHz > 32767 || !(durationTicks >= 0) || durationTicks >= 65536) {
    throw ConsoleFailure("tone arguments");
  }
  const int length = ToneGenerator::lengthOf(durationTicks);
  if (length == 0) {
    tones_.stop();
    return;
  }

  // A tone still sounding: wait for exactly the rest of it, then follow without a gap.
  std::int64_t startAt = platform_.monotonicNanos();
  if (startAt < tones_.endsAt()) present();
  // The end is read again on each pass, since onBreak can stop the tones during the wait.
  for (std::int64_t end = tones_.endsAt(); startAt < end; end = tones_.endsAt()) {
    pollTraps();
    platform_.waitTowards(end, keyboard_);
    const std::int64_t now = platform_.monotonicNanos();
    // With an end of 1000, waking at 1040 still gives 1000, so lateness adds no gap; waking at 700
    // gives 700 and waits again, unless the end has moved to 700 or earlier.
    startAt = now >= end ? end : now;
  }

  if (keyboard_.takeBreak()) {
    screen_.printText("", withLineEnd);
    screen_.printText("*Break*", withLineEnd);
    closeConsole(false);
    throw ProgramEnd{0};
  }
  tones_.start(frequencyHz, length, startAt);
}

void Console::busyDelay(double count) {
  pollTraps();
  present();
  // Counts below 1 and NaN end here, after the screen has been presented.
  if (!(count >= 1)) return;
  // Counts far beyond any the program passes would take centuries anyway.
  const double whole = std::floor(std::min(count, 9.0e18));
  // whole lies between 1 and 9.0e18, within 64 unsigned bits, so the cast is defined; a count of
  // 2.7 passes 2.
  platform_.delay(static_cast<std::uint64_t>(whole), pace_, screen_, keyboard_);
}

void Console::present() {
  platform_.present(screen_);
}

bool Console::displayFits() {
  pollTraps();
  return platform_.displayFits();
}

std::optional<std::int64_t> Console::takeSuspension() {
  return platform_.takeSuspension();
}

}  // namespace quorble

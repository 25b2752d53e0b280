/*
 * Switches the terminal's mode through termios and records each escape sequence sent, so that both
 * can be reversed. saveMode has to succeed before enterRawMode; change appends a do/undo pair to
 * steps_, and undoAll walks that list backwards before it puts the saved mode back. restoreBytes
 * and retakeBytes build their text from the same list and leave it untouched.
 */
#include "console/terminal/terminal_session.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "console/terminal/terminal_io.h"

namespace quorble {

namespace {

// A call interrupted by a signal is tried again; other errors give false.
bool setMode(int fd, const termios& mode, int when) {
  while (::tcsetattr(fd, when, &mode) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace

bool TerminalSession::saveMode() {
  if (::tcgetattr(modes_.inFd, &modes_.normalMode) != 0) return false;
  modeSaved_ = true;
  return true;
}

bool TerminalSession::enterRawMode() {
  if (!modeSaved_) return false;
  // Starting from the saved mode carries over settings not named below, such as the line speed.
  termios raw = modes_.normalMode;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (!setMode(modes_.inFd, raw, TCSANOW)) return false;
  // Recorded only once the terminal took the mode, since undoAll restores it only if modeChanged
  // is set.
  modes_.rawMode = raw;
  modes_.modeChanged = true;
  return true;
}

bool TerminalSession::change(TerminalChange step) {
  steps_.emplace_back(step.doBytes, step.undoBytes);
  return writeAll(modes_.outFd, step.doBytes);
}

bool TerminalSession::revert(TerminalChange step) {
  // Finds the earliest pair with both texts equal, so a change made twice needs two reverts.
  const auto made = std::find_if(steps_.begin(), steps_.end(), [&](const auto& s) {
    return s.first == step.doBytes && s.second == step.undoBytes;
  });
  if (made == steps_.end()) return false;
  steps_.erase(made);
  return writeAll(modes_.outFd, step.undoBytes);
}

bool TerminalSession::holds(TerminalChange step) const {
  return std::any_of(steps_.begin(), steps_.end(), [&](const auto& s) {
    return s.first == step.doBytes && s.second == step.undoBytes;
  });
}

void TerminalSession::undoAll(std::string_view lastWords) {
  std::string bytes;
  for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) bytes += step->second;
  bytes += lastWords;
  // With the list empty and modeChanged cleared below, a second call writes only its lastWords.
  steps_.clear();
  writeAll(modes_.outFd, bytes);
  if (modes_.modeChanged) {
    modes_.modeChanged = false;
    // Keys typed into the game do not spill into the shell.
    setMode(modes_.inFd, modes_.normalMode, TCSAFLUSH);
  }
}

std::string TerminalSession::restoreBytes() const {
  std::string bytes(1, cancel);
  for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) bytes += step->second;
  return bytes;
}

std::string TerminalSession::retakeBytes() const {
  std::string bytes;
  for (const auto& step : steps_) bytes += step.first;
  return bytes;
}

}  // namespace quorble

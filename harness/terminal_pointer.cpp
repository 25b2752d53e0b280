/*
 * Drops actions the tracking mode does not report, then writes the rest as decimal SGR text or
 * offset legacy bytes.
 */
#include "harness/terminal_pointer.h"

namespace quorble::harness {

namespace {

constexpr int kNoButton = 3;
constexpr int kMoved = 32;

// The offset of 32 skips the control characters: column 5 becomes 37, and 223 becomes 255, the
// most a byte holds.
char legacyNumber(int n) {
  constexpr int kMost = 223;
  return n > kMost ? '\0' : static_cast<char>(32 + n);
}

}  // namespace

std::string pointerBytes(PointerAction action, int row, int column, int tracking, bool sgr) {
  const bool reported = action == PointerAction::move    ? tracking == kAnyMoves
                        : action == PointerAction::press ? tracking != 0
                                                         : tracking != 0 && tracking != kX10Clicks;
  if (!reported) return "";
  const int code = action == PointerAction::move ? kMoved + kNoButton : 0;
  if (sgr) {
    return "\x1b[<" + std::to_string(code) + ";" + std::to_string(column) + ";" +
           std::to_string(row) + (action == PointerAction::release ? "m" : "M");
  }
  std::string bytes = "\x1b[M";
  // The legacy form ends in no letter that marks a release, so button 3 does: 32 + 3 = 35.
  bytes += legacyNumber(action == PointerAction::release ? kNoButton : code);
  bytes += legacyNumber(column);
  bytes += legacyNumber(row);
  return bytes;
}

}  // namespace quorble::harness

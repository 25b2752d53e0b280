#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorble {

// What a compiled terminfo entry says about the two things the game depends on.
struct TerminfoFacts {
  bool cursorAddressing = false;  // cup
  bool alternateScreen = false;   // smcup
};

// Reads a compiled terminfo entry, in the legacy format (magic 0432) or the one with 32-bit
// numbers (magic 01036). Nothing when the bytes are no well-formed entry.
std::optional<TerminfoFacts> parseTerminfo(std::string_view bytes);

// Where compiled entries are looked for, from the environment (empty when unset).
struct TerminfoPlaces {
  std::string terminfo;      // TERMINFO
  std::string home;          // HOME
  std::string terminfoDirs;  // TERMINFO_DIRS, directories separated by ':'
  static TerminfoPlaces fromEnvironment();
};

// The directories searched, in order: TERMINFO, ~/.terminfo, those of TERMINFO_DIRS, then
// /etc/terminfo, /lib/terminfo and /usr/share/terminfo.
std::vector<std::string> terminfoDirectories(const TerminfoPlaces& places);

// The longest terminal name looked up, and the largest entry read.
inline constexpr std::size_t maxTerminalNameLength = 128;
inline constexpr std::size_t maxTerminfoEntryBytes = 32768;

// TERM comes from outside and becomes part of a path: only a name of printable characters
// without '/', not starting with '.', and of bounded length is looked up.
bool safeTerminalName(std::string_view name);

// The entry of a terminal name: the first well-formed one found, in each directory under the
// first letter of the name and then under its hexadecimal code (the two layouts in use).
// Nothing for an unsafe name or when none is found.
std::optional<TerminfoFacts> findTerminfo(std::string_view name, const TerminfoPlaces& places);

// What the game makes of the terminal named by TERM (nullptr when unset).
struct TerminalDescription {
  // Empty when the game can run there; otherwise the one line that says why not.
  std::string refusal;
  // False: the game draws on the screen the shell left and clears it on the way out.
  bool alternateScreen = true;
};

// TERM unset, empty or "dumb", or an entry without cursor addressing: refused. A name without
// an entry is taken at its word (an entry missing on a remote machine is common), except the
// few known to lack the alternate screen.
TerminalDescription describeTerminal(const char* term, const TerminfoPlaces& places);

}  // namespace quorble

/*
 * Decides from a terminal's name whether the game can run there and whether it may use an
 * alternate screen. describeTerminal turns down unusable names, then findTerminfo walks the
 * directories in order, reads each candidate file and hands its bytes to parseTerminfo; the first
 * entry that parses settles the matter. When none does, a short list of names decides about the
 * alternate screen. Failed reads and parses travel as empty optionals, so a bad file only moves
 * the search on.
 */
#include "console/terminal/terminal_description.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace quorble {

namespace {

constexpr int legacyMagic = 0432;
constexpr int wideNumbersMagic = 01036;  // numbers of 32 bits instead of 16
constexpr std::size_t headerBytes = 12;
// Positions in the table of string capabilities, as every compiled entry orders them.
constexpr int cursorAddressIndex = 10;  // cup
constexpr int enterCaModeIndex = 28;    // smcup

// Numbers are stored low byte first: bytes 1A 01 give 0x011A, which is 0432. The cast to 16 signed
// bits turns FF FF into -1, the mark of an absent capability. The caller makes sure that at + 1
// lies within bytes.
int readShort(std::string_view bytes, std::size_t at) {
  const auto low = static_cast<unsigned char>(bytes[at]);
  const auto high = static_cast<unsigned char>(bytes[at + 1]);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | high << 8));
}

// The whole of a regular file of at most maxTerminfoEntryBytes, or nothing.
std::optional<std::string> readEntryFile(const std::string& path) {
  // Non-blocking: a FIFO planted under the name must not hang the start.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> entry;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<std::size_t>(info.st_size) <= maxTerminfoEntryBytes) {
    // One byte more than the limit, so that a file which grew after fstat fills the buffer and is
    // rejected below instead of being silently cut.
    std::string bytes(maxTerminfoEntryBytes + 1, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n > 0) {
        got += static_cast<std::size_t>(n);
      } else if (n == 0 || errno != EINTR) {
        break;
      }
    }
    if (got <= maxTerminfoEntryBytes) {
      bytes.resize(got);
      entry = std::move(bytes);
    }
  }
  ::close(fd);
  return entry;
}

// Terminals known to have no alternate screen, for when their entry is not installed.
bool knownWithoutAlternateScreen(std::string_view name) {
  // These names must match in full, while the Linux console is matched by prefix, which takes in
  // names such as linux-16color.
  constexpr std::array<std::string_view, 4> names = {"vt100", "vt102", "vt220", "ansi"};
  for (std::string_view known : names) {
    if (name == known) return true;
  }
  return name.starts_with("linux");  // the Linux console and its variants
}

std::string cannotMoveTheCursor(std::string_view name) {
  return "this terminal (TERM=" + std::string(name) +
         ") cannot move the cursor, which the game needs";
}

}  // namespace

std::optional<TerminfoFacts> parseTerminfo(std::string_view bytes) {
  // The header reads below rely on these 12 bytes being there.
  if (bytes.size() < headerBytes) return std::nullopt;
  const int magic = readShort(bytes, 0);
  if (magic != legacyMagic && magic != wideNumbersMagic) return std::nullopt;
  const int namesBytes = readShort(bytes, 2);
  const int booleans = readShort(bytes, 4);
  const int numbers = readShort(bytes, 6);
  const int strings = readShort(bytes, 8);
  const int tableBytes = readShort(bytes, 10);
  if (namesBytes <= 0 || booleans < 0 || numbers < 0 || strings < 0 || tableBytes < 0) {
    return std::nullopt;
  }
  // For a legacy entry with 20 bytes of names, 37 booleans, 10 numbers and 30 strings: 12 + 57 is
  // 69, padded to 70; the offsets start at 90 and the string table at 150.
  std::size_t at = headerBytes + static_cast<std::size_t>(namesBytes + booleans);
  at += at % 2;  // the numbers start on an even byte
  at += static_cast<std::size_t>(numbers) * (magic == legacyMagic ? 2 : 4);
  const std::size_t offsets = at;
  const std::size_t table = offsets + 2 * static_cast<std::size_t>(strings);
  // Once this holds, the offset of an index below strings can be read without leaving bytes.
  if (table + static_cast<std::size_t>(tableBytes) > bytes.size()) return std::nullopt;

  // A capability is there when its offset points at a string of at least one character
  // (-1 is absent, -2 cancelled).
  const auto present = [&](int index) {
    // An entry may end its offset table early; capabilities past the end count as absent.
    if (index >= strings) return false;
    const int offset = readShort(bytes, offsets + 2 * static_cast<std::size_t>(index));
    if (offset < 0 || offset >= tableBytes) return false;
    const std::string_view text = bytes.substr(table + offset, tableBytes - offset);
    const std::size_t end = text.find('\0');
    // The terminator must lie inside the table, so a string that runs off its end counts as absent
    // too.
    return end != std::string_view::npos && end > 0;
  };
  return TerminfoFacts{present(cursorAddressIndex), present(enterCaModeIndex)};
}

TerminfoPlaces TerminfoPlaces::fromEnvironment() {
  const auto value = [](const char* name) {
    const char* text = std::getenv(name);
    return std::string(text ? text : "");
  };
  return TerminfoPlaces{value("TERMINFO"), value("HOME"), value("TERMINFO_DIRS")};
}

std::vector<std::string> terminfoDirectories(const TerminfoPlaces& places) {
  std::vector<std::string> directories;
  if (!places.terminfo.empty()) directories.push_back(places.terminfo);
  if (!places.home.empty()) directories.push_back(places.home + "/.terminfo");
  std::string_view dirs = places.terminfoDirs;
  while (!dirs.empty()) {
    const std::size_t colon = dirs.find(':');
    // Without a colon the count is npos and substr takes all that is left. Empty parts are
    // skipped: "/a::/b" gives /a and /b.
    const std::string_view dir = dirs.substr(0, colon);
    if (!dir.empty()) directories.emplace_back(dir);
    dirs.remove_prefix(colon == std::string_view::npos ? dirs.size() : colon + 1);
  }
  for (const char* system : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
    directories.emplace_back(system);
  }
  return directories;
}

bool safeTerminalName(std::string_view name) {
  // The empty test comes first because name[0] is read after it. Refusing a leading dot also rules
  // out "." and "..", which would climb out of the directory.
  if (name.empty() || name.size() > maxTerminalNameLength || name[0] == '.') return false;
  for (char c : name) {
    // Bytes of 128 and up fail whether char is signed (negative, so below the space) or unsigned
    // (above '~').
    if (c == '/' || c <= ' ' || c > '~') return false;
  }
  return true;
}

std::optional<TerminfoFacts> findTerminfo(std::string_view name, const TerminfoPlaces& places) {
  // This must precede the code below, which reads name[0] and puts the name into a path.
  if (!safeTerminalName(name)) return std::nullopt;
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(name[0]));
  // For "xterm" these are "x" and "78", tried in that order within one directory before the next
  // directory is looked at.
  const std::string subdirectories[] = {std::string(1, name[0]), hex};
  for (const std::string& directory : terminfoDirectories(places)) {
    for (const std::string& subdirectory : subdirectories) {
      const std::string path = directory + '/' + subdirectory + '/' + std::string(name);
      if (const std::optional<std::string> bytes = readEntryFile(path)) {
        // A file that does not parse does not end the search: a later directory may hold a good
        // entry.
        if (const std::optional<TerminfoFacts> facts = parseTerminfo(*bytes)) return facts;
      }
    }
  }
  return std::nullopt;
}

TerminalDescription describeTerminal(const char* term, const TerminfoPlaces& places) {
  if (term == nullptr || *term == '\0') {
    // With a refusal the alternateScreen value carries no meaning; callers look at refusal first.
    return {"TERM is not set; the game needs a terminal that can move the cursor", true};
  }
  const std::string_view name(term);
  if (name == "dumb") return {cannotMoveTheCursor(name), true};
  // An installed entry outranks the list of names: a "linux" entry that has smcup gets the
  // alternate screen.
  if (const std::optional<TerminfoFacts> facts = findTerminfo(name, places)) {
    if (!facts->cursorAddressing) return {cannotMoveTheCursor(name), true};
    return {"", facts->alternateScreen};
  }
  return {"", !knownWithoutAlternateScreen(name)};
}

}  // namespace quorble

#pragma once

// What the tests of the game's ways out and of hostile input share: the screens they wait
// for, the check that the terminal was handed back whole, and a look at the running process.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "game_screens.h"
#include "pty_screen.h"

namespace quorble::e2e::waysout {

using namespace std::chrono_literals;

// The answer of a terminal that knows the keyboard protocol to the game's query.
inline constexpr std::string_view kProtocolAnswer = "\x1b[?0u";

inline bool squashCourtShown(const PtyScreen& term) {
  return term.rows() >= 25 && term.cols() >= 80 && term.text(24, 62, 13) == "shots missed:" &&
         term.cell(21, 1).glyph == "▌";
}

// The squash court in full: both strips, the wall, the status line.
inline ::testing::AssertionResult fullSquashCourt(const PtyScreen& term) {
  auto fail = [&](const std::string& why) {
    return ::testing::AssertionFailure() << why << "\n" << term.dump();
  };
  std::string strip;
  for (int i = 0; i < 79; ++i) strip += "═";
  if (term.text(1, 1, 79) != strip || term.text(22, 1, 79) != strip) return fail("strips");
  for (int row = 2; row <= 21; ++row) {
    if (term.cell(row, 1).glyph != "▌") return fail("wall row " + std::to_string(row));
  }
  if (term.text(24, 2, 6) != "score:" || term.text(24, 30, 16) != "Press F8 to quit" ||
      term.text(24, 62, 13) != "shots missed:") {
    return fail("status line");
  }
  if (!term.altScreen()) return fail("not on the alternate screen");
  return ::testing::AssertionSuccess();
}

// Where the last of these sequences stands in what the program wrote, or -1.
inline long lastAt(const PtyScreen& term, std::string_view sequence) {
  const std::size_t at = term.output().rfind(sequence);
  return at == std::string::npos ? -1 : static_cast<long>(at);
}

// The last colour setting (SGR sequence) in bytes, or nothing.
inline std::string lastColours(const std::string& bytes) {
  std::string last;
  for (std::size_t at = bytes.find("\x1b["); at != std::string::npos;
       at = bytes.find("\x1b[", at + 1)) {
    std::size_t end = at + 2;
    while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) {
      ++end;
    }
    if (end < bytes.size() && bytes[end] == 'm') last = bytes.substr(at, end + 1 - at);
  }
  return last;
}

// The terminal is handed back whole: its mode as found, the main screen, the cursor shown,
// and every change the program made undone after it was last made (auto-wrap, the keyboard
// protocol, focus reports, the colours). With emptyScreen, nothing of the game is left on the main
// screen.
inline ::testing::AssertionResult handedBack(const PtyScreen& term, bool emptyScreen = true) {
  auto fail = [&](const std::string& why) {
    return ::testing::AssertionFailure() << why << "\n" << term.dump();
  };
  if (!(term.modeNow() == term.modeAtStart())) {
    std::ostringstream out;
    out << "mode not restored: " << term.modeNow() << " instead of " << term.modeAtStart();
    return fail(out.str());
  }
  if (term.altScreen()) return fail("still on the alternate screen");
  if (!term.cursorVisible()) return fail("cursor still hidden");
  for (auto [made, undone] :
       {std::pair{"\x1b[?7l", "\x1b[?7h"}, std::pair{"\x1b[>1u", "\x1b[<u"},
        std::pair{"\x1b[>3u", "\x1b[<u"}, std::pair{"\x1b[?1004h", "\x1b[?1004l"},
        std::pair{"\x1b[?1049h", "\x1b[?1049l"}}) {
    if (lastAt(term, made) >= 0 && lastAt(term, undone) < lastAt(term, made)) {
      return fail("not undone: " + std::string(made + 1));
    }
  }
  if (lastColours(term.output()) != "\x1b[0m") return fail("colours not reset");
  if (emptyScreen) {
    for (int row = 1; row <= term.rows(); ++row) {
      if (!term.rowText(row).empty()) return fail("stray text on the main screen");
    }
  }
  return ::testing::AssertionSuccess();
}

// Starts the program and answers the keyboard protocol query, as a terminal that knows the
// protocol would; the game then switches it on (and must switch it off on the way out).
inline void startWithProtocol(PtyScreen& term, const std::string& binary,
                              const StartOptions& options = plainTerminal()) {
  term.start(binary, options);
  ASSERT_TRUE(term.sendKeys(kProtocolAnswer));
}

inline void toMenu(PtyScreen& term) {
  ASSERT_TRUE(term.waitFor([&] { return menuShown(term); }, kTitleWithin)) << term.dump();
}

// From the menu to the squash court at the slowest level.
inline void menuToSquashCourt(PtyScreen& term) {
  ASSERT_TRUE(term.sendKeys("b"));
  ASSERT_TRUE(term.waitFor([&] { return levelScreenShown(term); })) << term.dump();
  ASSERT_TRUE(term.sendKeys("1"));
  ASSERT_TRUE(term.waitFor([&] { return introShown(term); })) << term.dump();
  ASSERT_TRUE(term.sendKeys("s"));
  ASSERT_TRUE(term.waitFor([&] { return squashCourtShown(term); })) << term.dump();
}

// The probe's fault comes at SIGUSR1. Under ThreadSanitizer, on a loaded machine, such a
// signal now and then never reaches the program's handler: the request is repeated.
inline std::optional<ExitStatus> askForTheFault(PtyScreen& term) {
  for (int ask = 0; ask < 10; ++ask) {
    if (::kill(term.pid(), SIGUSR1) != 0) break;
    if (const std::optional<ExitStatus> status = term.waitExit(1s)) return status;
  }
  return term.waitExit();
}

// A field of /proc/<pid>/status (in kB for the memory figures), or nothing.
inline std::optional<long> procStatus(pid_t pid, std::string_view field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
      return std::stol(line.substr(field.size() + 1));
    }
  }
  return std::nullopt;
}

// Bytes the process has read so far, from /proc/<pid>/io.
inline std::optional<long long> bytesRead(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  for (std::string line; std::getline(io, line);) {
    if (line.starts_with("rchar:")) return std::stoll(line.substr(6));
  }
  return std::nullopt;
}

// The state letter of /proc/<pid>/stat ('T' when stopped), or 0.
inline char processState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() ? 0 : text[close + 2];
}

// The one child process of pid, or 0.
inline pid_t childOf(pid_t pid) {
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                         "/children");
  pid_t child = 0;
  children >> child;
  return child;
}

}  // namespace quorble::e2e::waysout

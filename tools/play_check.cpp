// Starts the game as a player would, on an 80x25 pseudo-terminal, and checks it reaches its title
// and menu, leaves on F8 with status 0 and hands the terminal back: its mode as found, the main
// screen, the cursor shown. `make deb-check` runs the installed game inside a fresh root this way,
// the command being `chroot ROOT /usr/games/quorble`; the root needs no terminal of its own.
//
//   quorble_play_check PROGRAM [ARGUMENT...]
//
// Prints one line and ends with status 0 when every check holds; otherwise says which failed,
// shows the screen, and ends with 1.
#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "harness/game_screens.h"
#include "harness/pty_screen.h"

namespace {

using namespace quorble::harness;
using namespace std::chrono_literals;

// Generous: the title waits for the speed measurement, and the machine may be busy.
constexpr milliseconds kMenuWithin = 30s;

int fail(const PtyScreen& term, const std::string& why) {
  std::cerr << "quorble_play_check: " << why << "\n" << term.dump() << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: quorble_play_check PROGRAM [ARGUMENT...]\n";
    return 2;
  }
  StartOptions options;
  options.args.assign(argv + 2, argv + argc);
  PtyScreen term;
  try {
    term.start(argv[1], options);
    if (!term.waitFor([&] { return bannerShown(term); }, kMenuWithin)) {
      return fail(term, "the title never showed");
    }
    if (!term.waitFor([&] { return menuShown(term); }, kMenuWithin)) {
      return fail(term, "the menu never showed");
    }
    if (!term.sendKeys(kF8)) return fail(term, "the game never took the terminal into raw mode");
    const auto status = term.waitExit(10s);
    if (!status) return fail(term, "the game did not end on F8");
    if (!(*status == ExitStatus::exited(0))) {
      std::ostringstream out;
      out << "the game ended on F8 with " << *status << ", not status 0";
      return fail(term, out.str());
    }
    if (!(term.modeNow() == term.modeAtStart())) {
      std::ostringstream out;
      out << "terminal mode not restored: " << term.modeNow() << " instead of "
          << term.modeAtStart();
      return fail(term, out.str());
    }
    if (term.altScreen()) return fail(term, "left on the alternate screen");
    if (!term.cursorVisible()) return fail(term, "the cursor left hidden");
  } catch (const std::exception& e) {
    return fail(term, e.what());
  }
  std::cout << "title and menu shown, F8 ended it with status 0, terminal mode restored\n";
  return 0;
}

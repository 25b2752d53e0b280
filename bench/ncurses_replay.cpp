// ncurses drawing the same frames as the game: the cells of a replay script (see
// frame_bytes.h) put on an ncurses screen on a pty of 80x25, one refresh a frame, and the bytes
// ncurses sends to the terminal for each refresh counted at the pty master. Those bytes are
// also run through libvterm, and every frame must show exactly the cells of the script. Prints
// "frames N bytes B" for the frames after the first screen.
//
// Usage: ncurses_replay SCRIPT
#include <curses.h>
#include <fcntl.h>
#include <locale.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>
#include <vterm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "frame_bytes.h"

namespace {

// Written straight to the pty after each refresh, to tell where its bytes end; ncurses never
// sends these control characters.
constexpr char kMarker[] = "\x01\x02\x03\x04";

int masterFd = -1;
int slaveFd = -1;
VTerm* terminal = nullptr;
quorble::bench::SeenScreen expected;
std::size_t wrongFrames = 0;

// Reads the master up to the next marker; the bytes before it.
std::size_t drainToMarker() {
  std::string seen;
  const std::size_t markerLength = std::strlen(kMarker);
  for (;;) {
    pollfd p{masterFd, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) {
      std::fprintf(stderr, "ncurses_replay: no output from the pty\n");
      std::exit(1);
    }
    char buffer[65536];
    const ssize_t n = read(masterFd, buffer, sizeof buffer);
    if (n <= 0) continue;
    seen.append(buffer, static_cast<std::size_t>(n));
    const std::size_t at = seen.find(kMarker);
    if (at != std::string::npos) {
      if (at + markerLength != seen.size()) {
        std::fprintf(stderr, "ncurses_replay: output after the marker\n");
        std::exit(1);
      }
      vterm_input_write(terminal, seen.data(), at);
      return at;
    }
  }
}

std::size_t refreshAndCount() {
  refresh();
  if (write(slaveFd, kMarker, std::strlen(kMarker)) < 0) std::exit(1);
  const std::size_t bytes = drainToMarker();
  quorble::bench::SeenScreen shown;
  quorble::bench::readScreen(vterm_obtain_screen(terminal), shown);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (!quorble::bench::looksAlike(shown[i], expected[i])) {
      ++wrongFrames;
      break;
    }
  }
  return bytes;
}

short pairFor(int fg, int bg) {
  static std::map<std::pair<int, int>, short> pairs;
  const auto found = pairs.find({fg, bg});
  if (found != pairs.end()) return found->second;
  const short pair = static_cast<short>(pairs.size() + 1);
  init_pair(pair, static_cast<short>(fg), static_cast<short>(bg));
  pairs[{fg, bg}] = pair;
  return pair;
}

void putCell(int row, int column, unsigned long glyph, int fg, int bg) {
  expected[(row - 1) * 80 + (column - 1)] =
      quorble::bench::SeenCell{static_cast<char32_t>(glyph == 0 ? U' ' : glyph), fg, bg};
  wchar_t text[2] = {static_cast<wchar_t>(glyph == 0 ? U' ' : glyph), 0};
  cchar_t cell;
  setcchar(&cell, text, A_NORMAL, pairFor(fg, bg), nullptr);
  // The bottom right cell cannot be added without a scroll; insert it instead.
  if (row == LINES && column == COLS) {
    mvins_wch(row - 1, column - 1, &cell);
  } else {
    mvadd_wch(row - 1, column - 1, &cell);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ncurses_replay SCRIPT\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "ncurses_replay: cannot read %s\n", argv[1]);
    return 2;
  }

  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  if (openpty(&masterFd, &slaveFd, nullptr, nullptr, &size) != 0) {
    std::perror("ncurses_replay: openpty");
    return 1;
  }
  terminal = vterm_new(25, 80);
  vterm_set_utf8(terminal, 1);
  vterm_screen_enable_altscreen(vterm_obtain_screen(terminal), 1);
  vterm_screen_reset(vterm_obtain_screen(terminal), 1);
  setlocale(LC_ALL, "C.UTF-8");
  FILE* out = fdopen(dup(slaveFd), "w");
  FILE* keys = fdopen(dup(slaveFd), "r");
  SCREEN* screen = newterm("xterm-256color", out, keys);
  if (!screen) {
    std::fprintf(stderr, "ncurses_replay: no terminal description for xterm-256color\n");
    return 1;
  }
  // Set up as a full-screen game would: raw keys, no echo, no cursor, no line-feed mapping,
  // the cursor left wherever the last change put it, no checks for typed keys mid-refresh.
  raw();
  noecho();
  nonl();
  typeahead(-1);
  leaveok(stdscr, TRUE);
  start_color();
  use_default_colors();
  curs_set(0);
  refreshAndCount();  // the set-up sequences are not part of any frame

  std::size_t frames = 0;
  std::size_t bytes = 0;
  bool inFrames = false;
  std::string line;
  auto endSection = [&] {
    const std::size_t b = refreshAndCount();
    if (inFrames) {
      ++frames;
      bytes += b;
    }
  };
  bool started = false;
  while (std::getline(in, line)) {
    if (line == "S") {
      started = true;
      continue;
    }
    if (line == "F") {
      endSection();
      inFrames = true;
      continue;
    }
    if (!started) continue;
    std::istringstream fields(line);
    int row = 0;
    int column = 0;
    unsigned long glyph = 0;
    int fg = -1;
    int bg = -1;
    if (!(fields >> row >> column >> glyph >> fg >> bg)) {
      std::fprintf(stderr, "ncurses_replay: bad line: %s\n", line.c_str());
      return 1;
    }
    putCell(row, column, glyph, fg, bg);
  }
  if (inFrames) endSection();

  endwin();
  delscreen(screen);
  vterm_free(terminal);
  if (wrongFrames > 0) {
    std::fprintf(stderr, "ncurses_replay: %zu refreshes did not show the script's screen\n",
                 wrongFrames);
    return 1;
  }
  std::printf("frames %zu bytes %zu\n", frames, bytes);
  return 0;
}

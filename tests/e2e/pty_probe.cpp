// A small full-screen program for testing the pty harness itself: raw mode, alternate screen,
// hidden cursor, colours in the ways a terminal program may write them, window size reports.
//
// Keys: "x" restores the terminal and exits with status 7; "e" exits with status 3 without
// restoring anything; "k" kills itself with SIGTERM; "m" shows "flash" on row 13 and replaces it
// in the same write; "u" pushes keyboard protocol flags 1, sets 1|2 and asks for the flags; "o"
// pops them and asks; any other key (an answer too) is shown on row 12 in hex, read by read,
// with the number of such reads on row 14.
// Refuses with status 4 when stdin is not a terminal.
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int wakePipe[2];

void onWinch(int) {
  char c = 'w';
  ssize_t ignored = write(wakePipe[1], &c, 1);
  (void)ignored;
}

void put(const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = write(1, s.data() + done, s.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

std::string at(int row, int col) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

void showSize() {
  winsize size{};
  ioctl(1, TIOCGWINSZ, &size);
  put(at(1, 1) + "\x1b[0m\x1b[2Ksize " + std::to_string(size.ws_row) + "x" +
      std::to_string(size.ws_col));
}

void drawScreen() {
  put("\x1b[2J");
  showSize();
  put(at(3, 5) + "\x1b[0mplain");
  put(at(4, 5) + "\x1b[95mbright magenta 95");                                // PC 13
  put(at(5, 5) + "\x1b[33mbrown 33");                                         // PC 6
  put(at(6, 5) + "\x1b[38;2;255;255;85myellow rgb");                          // PC 14
  put(at(7, 5) + "\x1b[38;2;1;2;3moff palette");                              // not a PC colour
  put(at(8, 5) + "\x1b[34;46mblue on cyan");                                  // PC 1 on PC 3
  put(at(9, 5) + "\x1b[0m\xe2\x96\x80\xe2\x96\x88\xe2\x96\x84\xe2\x94\x80");  // ▀█▄─
  put(at(10, 5) + "\x1b[1;31mbold red");                                      // PC 4, bold
  put(at(11, 1) + "\x1b[0mW\xe6\x97\xa5X");  // a wide glyph between two letters
  put("\x1b[0m");
}

}  // namespace

int main() {
  if (!isatty(0)) {
    std::fputs("probe: stdin is not a terminal\n", stderr);
    return 4;
  }
  termios saved{};
  tcgetattr(0, &saved);
  termios raw = saved;
  cfmakeraw(&raw);
  tcsetattr(0, TCSAFLUSH, &raw);

  if (pipe(wakePipe) < 0) return 5;
  struct sigaction action {};
  action.sa_handler = onWinch;
  sigaction(SIGWINCH, &action, nullptr);

  put("\x1b[?1049h\x1b[?25l");
  drawScreen();

  int keyReads = 0;
  for (;;) {
    pollfd fds[2] = {{0, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) {
      char c;
      ssize_t ignored = read(wakePipe[0], &c, 1);
      (void)ignored;
      showSize();
    }
    if (fds[0].revents) {
      char keys[64];
      ssize_t n = read(0, keys, sizeof keys);
      if (n <= 0) return 6;
      if (keys[0] == 'x') {
        put("\x1b[0m\x1b[?25h\x1b[?1049l");
        tcsetattr(0, TCSAFLUSH, &saved);
        return 7;
      }
      if (keys[0] == 'e') return 3;
      if (keys[0] == 'k') raise(SIGTERM);
      if (keys[0] == 'u' || keys[0] == 'o') {
        put(keys[0] == 'u' ? "\x1b[>1u\x1b[=3u\x1b[?u" : "\x1b[<u\x1b[?u");
        continue;
      }
      if (keys[0] == 'm') {
        put(at(13, 1) + "flash" + at(13, 1) + "\x1b[2Kgone");
        continue;
      }
      std::string hex;
      for (ssize_t i = 0; i < n; ++i) {
        char part[4];
        std::snprintf(part, sizeof part, "%02x ", static_cast<unsigned char>(keys[i]));
        hex += part;
      }
      put(at(12, 1) + "\x1b[2Kkey " + hex);
      put(at(14, 1) + "\x1b[2Kreads " + std::to_string(++keyReads));
    }
  }
}

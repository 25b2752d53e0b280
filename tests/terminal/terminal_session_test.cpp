#include "console/terminal/terminal_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "support/pty_check.h"

namespace quorble {
namespace {

// A pipe standing in for the terminal's output.
struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() { EXPECT_EQ(::pipe2(fds, O_NONBLOCK), 0); }
  ~Pipe() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  std::string drain() {
    std::string bytes;
    char buffer[256];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
    return bytes;
  }
};

TEST(TerminalSession, ChangesAreWrittenAndUndoneInReverse) {
  Pipe out;
  TerminalSession session(out.fds[0], out.fds[1]);
  for (const TerminalChange& step : terminalChanges::opening) session.change(step);
  session.change(terminalChanges::keyboardProtocol);
  EXPECT_EQ(out.drain(), "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[>1u\x1b[=3u\x1b[?u");

  // The handlers' string: cancel a cut sequence, pop the keyboard protocol, reset the
  // colours, show the cursor, auto-wrap on, leave the alternate screen.
  EXPECT_EQ(session.restoreBytes(), "\x18\x1b[<u\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l");
  EXPECT_EQ(session.retakeBytes(), "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[>1u\x1b[=3u\x1b[?u");

  // A failure end: the last screen is written once the normal screen is back.
  session.undoAll("STOP in line 50000\r\n");
  EXPECT_EQ(out.drain(), "\x1b[<u\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049lSTOP in line 50000\r\n");
  EXPECT_EQ(session.restoreBytes(), "\x18");
  session.undoAll();
  EXPECT_EQ(out.drain(), "");
}

TEST(TerminalSession, TheKeyboardProtocolIsAskedForAndQueriedAgainAfterAStop) {
  // Whatever the terminal answered before the stop, the retake asks for the same flags and
  // asks which it has: the answer that follows describes the flags in force.
  Pipe out;
  TerminalSession session(out.fds[0], out.fds[1]);
  for (const TerminalChange& step : terminalChanges::opening) session.change(step);
  session.change(terminalChanges::keyboardProtocol);
  session.change(terminalChanges::focusReports);
  EXPECT_EQ(session.retakeBytes(),
            "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[>1u\x1b[=3u\x1b[?u\x1b[?1004h");
  EXPECT_EQ(session.restoreBytes(), "\x18\x1b[?1004l\x1b[<u\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l");
}

// Pointer reports come and go while the game runs: each time undone at once and gone from the
// restore and the retake, wherever they stood among the changes; asked for again, they are the
// latest change.
TEST(TerminalSession, PointerReportsComeAndGoAmongTheOtherChanges) {
  Pipe out;
  TerminalSession session(out.fds[0], out.fds[1]);
  for (const TerminalChange& step : terminalChanges::opening) session.change(step);
  session.change(terminalChanges::pointerReports);
  session.change(terminalChanges::keyboardProtocol);
  EXPECT_TRUE(session.holds(terminalChanges::pointerReports));
  EXPECT_EQ(session.restoreBytes(),
            "\x18\x1b[<u\x1b[?1003l\x1b[?1006l\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l");
  out.drain();

  EXPECT_TRUE(session.revert(terminalChanges::pointerReports));
  EXPECT_EQ(out.drain(), "\x1b[?1003l\x1b[?1006l");
  EXPECT_FALSE(session.holds(terminalChanges::pointerReports));
  EXPECT_EQ(session.restoreBytes(), "\x18\x1b[<u\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l");
  EXPECT_EQ(session.retakeBytes(), "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[>1u\x1b[=3u\x1b[?u");
  EXPECT_FALSE(session.revert(terminalChanges::pointerReports));
  EXPECT_EQ(out.drain(), "");

  session.change(terminalChanges::pointerReports);
  EXPECT_EQ(out.drain(), "\x1b[?1006h\x1b[?1003h");
  EXPECT_EQ(session.retakeBytes(),
            "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[>1u\x1b[=3u\x1b[?u\x1b[?1006h\x1b[?1003h");
  session.undoAll();
  EXPECT_EQ(out.drain(), "\x1b[?1003l\x1b[?1006l\x1b[<u\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l");
}

TEST(TerminalSession, WithoutTheProtocolNothingPopsIt) {
  Pipe out;
  TerminalSession session(out.fds[0], out.fds[1]);
  for (const TerminalChange& step : terminalChanges::opening) session.change(step);
  EXPECT_EQ(session.restoreBytes(), "\x18\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l");
}

TEST(TerminalSession, WithoutAnAlternateScreenTheWayOutClearsTheScreen) {
  Pipe out;
  TerminalSession session(out.fds[0], out.fds[1]);
  for (const TerminalChange& step : terminalChanges::openingWithoutAlternateScreen) {
    session.change(step);
  }
  EXPECT_EQ(out.drain(), "\x1b[?7l\x1b[?25l");
  // Cleared in the terminal's own colours, the cursor at the top left.
  EXPECT_EQ(session.restoreBytes(), "\x18\x1b[0m\x1b[?25h\x1b[?7h\x1b[H\x1b[2J");
  // A failure end: the last screen from the top, the message below it.
  session.undoAll("court\r\nSTOP in line 50000\r\n");
  EXPECT_EQ(out.drain(), "\x1b[0m\x1b[?25h\x1b[?7h\x1b[H\x1b[2Jcourt\r\nSTOP in line 50000\r\n");
}

TEST(TerminalSession, NoModeOnAPipe) {
  Pipe out;
  TerminalSession session(out.fds[0], out.fds[1]);
  EXPECT_FALSE(session.saveMode());
  EXPECT_FALSE(session.enterRawMode());
  EXPECT_FALSE(session.modeChanged());
}

TEST(TerminalSession, RawModeOnAPseudoTerminalAndBackExactly) {
  SKIP_WITHOUT_A_PTY();
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int tty = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(tty, 0);
  termios before{};
  ASSERT_EQ(::tcgetattr(tty, &before), 0);

  TerminalSession session(tty, tty);
  ASSERT_TRUE(session.saveMode());
  ASSERT_TRUE(session.enterRawMode());
  termios raw{};
  ASSERT_EQ(::tcgetattr(tty, &raw), 0);
  EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);  // Ctrl+C arrives as a byte
  EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0u);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  EXPECT_EQ(raw.c_cc[VMIN], 1);
  EXPECT_EQ(raw.c_cc[VTIME], 0);

  session.undoAll();
  termios after{};
  ASSERT_EQ(::tcgetattr(tty, &after), 0);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  ::close(tty);
  ::close(master);
}

}  // namespace
}  // namespace quorble

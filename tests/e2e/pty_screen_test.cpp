// The pty harness against a small program of known behaviour (pty_probe.cpp).
#include "harness/pty_screen.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>

namespace quorble::harness {
namespace {

// Each test starts a fresh program on a pseudo-terminal, mostly the probe, types single keys that
// make it draw, answer or end, and compares the screen, modes, reads and exit status the harness
// recorded with what the probe is known to do. Expected text comes straight from the probe's
// drawing code, so a change there must be matched here. Checks on the screen follow a wait for
// some text or for the exit, because the program draws in its own time.
class PtyScreenTest : public ::testing::Test {
 protected:
  // Row 11 is the last text the probe draws, so once it shows, the rows above it are complete and
  // can be read without further waits.
  void startProbe(const StartOptions& options = {}) {
    term.start(E2E_PROBE_BINARY, options);
    ASSERT_TRUE(term.waitForText(11, 1, "W日X")) << term.dump();
  }
  // GoogleTest builds a new fixture for each test, so no screen or process carries over. A probe
  // still running at the end of a test is ended by this member's destructor.
  PtyScreen term;
};

TEST_F(PtyScreenTest, ReadsGlyphsAndPcColoursAsShown) {
  startProbe();
  EXPECT_TRUE(term.altScreen());
  EXPECT_FALSE(term.cursorVisible());
  EXPECT_EQ(term.text(1, 1, 10), "size 25x80");
  EXPECT_EQ(term.text(9, 5, 4), "▀█▄─");
  EXPECT_EQ(term.rowText(9), "    ▀█▄─");

  struct Case {
    int row;
    int fg;
    int bg;
    bool bold;
  };
  // Colours are PC numbers, where blue is 1 and red is 4, while SGR counts red as 1 and blue as 4.
  // So SGR 33 (3 = red + green) becomes 6, and SGR 95 (5, bright) becomes 5 + 8 = 13.
  const Case cases[] = {
      {3, kDefaultColour, kDefaultColour, false},  // plain
      {4, 13, kDefaultColour, false},              // SGR 95
      {5, 6, kDefaultColour, false},               // SGR 33
      {6, 14, kDefaultColour, false},              // 24-bit FFFF55
      {7, kOtherColour, kDefaultColour, false},    // 24-bit outside the palette
      {8, 1, 3, false},                            // SGR 34;46
      {10, 4, kDefaultColour, true},               // SGR 1;31: bold does not brighten
  };
  for (const Case& c : cases) {
    ScreenCell cell = term.cell(c.row, 5);
    EXPECT_EQ(cell.fg, c.fg) << "row " << c.row;
    EXPECT_EQ(cell.bg, c.bg) << "row " << c.row;
    EXPECT_EQ(cell.bold, c.bold) << "row " << c.row;
  }
  EXPECT_EQ(term.cell(9, 6).glyph, "█");
  EXPECT_EQ(term.cell(9, 6).code, U'\u2588');
  EXPECT_EQ(term.cell(20, 40).glyph, " ");
  // Rows count from 1, so 26 is the first one outside a screen of 25.
  EXPECT_THROW(term.cell(26, 1), std::out_of_range);
}

TEST_F(PtyScreenTest, ReadsADoubledFortyColumnScreen) {
  startProbe();
  // "size 25x80" from column 1: every other character lands in a doubled cell.
  EXPECT_EQ(term.text40(1, 1, 5), "sz 58");
  // Doubled column 3 begins at terminal column 2 * 3 - 1 = 5, where row 4 starts with "bright".
  EXPECT_EQ(term.cell40(4, 3).glyph, "b");  // terminal column 5
}

TEST_F(PtyScreenTest, KeysReachTheProgramOnceItIsRaw) {
  term.start(E2E_PROBE_BINARY);
  // Nothing waits for the drawing here. The probe goes raw with TCSAFLUSH, which discards unread
  // input, so bytes that arrived before that would be lost and row 12 would stay empty.
  ASSERT_TRUE(term.sendKeys("\x1b[19~"));
  EXPECT_TRUE(term.waitForText(12, 1, "key 1b 5b 31 39 7e")) << term.dump();
}

TEST_F(PtyScreenTest, ASplittingLinkDeliversEachByteInAReadOfItsOwn) {
  StartOptions options;
  options.byteGapLeast = std::chrono::milliseconds(30);
  options.byteGapMost = std::chrono::milliseconds(80);
  term.start(E2E_PROBE_BINARY, options);
  const auto sent = Clock::now();
  ASSERT_TRUE(term.sendKeys("\x1b[A"));
  ASSERT_TRUE(term.waitForLinkIdle()) << term.dump();
  EXPECT_GE(Clock::now() - sent, std::chrono::milliseconds(60));  // two gaps at least
  EXPECT_TRUE(term.waitForText(14, 1, "reads 3")) << term.dump();
  // The probe redraws row 12 for each read and updates the count on row 14 after it. With three
  // reads counted, only the last byte, 41 for "A", is left here.
  EXPECT_EQ(term.rowText(12), "key 41");
}

TEST_F(PtyScreenTest, TypesKeysAsTheFlagsTheProgramSetAskFor) {
  StartOptions options;
  options.keyboardProtocol = 3;
  term.start(E2E_PROBE_BINARY, options);
  // No flags yet: a tap is the press alone.
  ASSERT_TRUE(term.tapKey(textKey('q')));
  EXPECT_TRUE(term.waitForText(12, 1, "key 71 ")) << term.dump();
  // The wait is met by a row that merely begins this way; comparing the whole row shows that no
  // release followed the press.
  EXPECT_EQ(term.rowText(12), "key 71");
  ASSERT_TRUE(term.sendKeys("u"));                                            // pushes 1, sets 1|2
  ASSERT_TRUE(term.waitForText(12, 1, "key 1b 5b 3f 33 75")) << term.dump();  // its answer
  ASSERT_EQ(term.keyboardFlags(), 3);
  ASSERT_TRUE(term.tapKey(textKey('q')));
  // The press is still the plain byte 71. The release follows in the same read as ESC [ 113;1:3u:
  // key code 113 is "q", 1 means no modifiers and 3 is a release.
  EXPECT_TRUE(term.waitForText(12, 1, "key 71 1b 5b 31 31 33 3b 31 3a 33 75")) << term.dump();
}

TEST_F(PtyScreenTest, FollowsTheKeyboardProtocolAsATerminalThatKnowsIt) {
  struct Case {
    int known;
    int granted;  // after a push of 1 and a setting of 1|2
    std::string answer;
  };
  // The terminal grants only the flags it knows: asked for 1|2 = 3, one that knows just 1 answers
  // ESC [ ? 1 u.
  for (const Case& c : {Case{3, 3, "key 1b 5b 3f 33 75"}, Case{1, 1, "key 1b 5b 3f 31 75"}}) {
    SCOPED_TRACE(c.known);
    PtyScreen probe;
    StartOptions options;
    options.keyboardProtocol = c.known;
    probe.start(E2E_PROBE_BINARY, options);
    ASSERT_TRUE(probe.sendKeys("u"));
    EXPECT_TRUE(probe.waitForText(12, 1, c.answer)) << probe.dump();
    EXPECT_EQ(probe.keyboardFlags(), c.granted);
    ASSERT_TRUE(probe.sendKeys("o"));
    // The pop takes away the one pushed entry, and with it the flags set on top of it, so the
    // answer is ESC [ ? 0 u.
    EXPECT_TRUE(probe.waitForText(12, 1, "key 1b 5b 3f 30 75")) << probe.dump();
    EXPECT_EQ(probe.keyboardFlags(), 0);
  }
  // A terminal that does not know the protocol keeps quiet.
  startProbe();
  ASSERT_TRUE(term.sendKeys("u"));
  term.pumpFor(std::chrono::milliseconds(300));
  // The probe does not show "u" itself, so only an answer from the terminal could have put text on
  // this row.
  EXPECT_EQ(term.rowText(12), "");
}

TEST_F(PtyScreenTest, WatchesSeeAStateDrawnOverInTheSameWrite) {
  startProbe();
  // The probe writes "flash" and its erasure in one go, so a look at the screen after the read
  // would find only "gone". The watch has to be set before the key is sent.
  const Sighting& flash = term.watchFor([&] { return term.text(13, 1, 5) == "flash"; });
  // One letter off and never drawn, this shows that a watch does not report a sighting merely
  // because the screen changed.
  const Sighting& never = term.watchFor([&] { return term.text(13, 1, 5) == "flask"; });
  auto sent = Clock::now();
  ASSERT_TRUE(term.sendKeys("m"));
  ASSERT_TRUE(term.waitForText(13, 1, "gone")) << term.dump();
  EXPECT_TRUE(flash.seen());
  EXPECT_GE(flash.at(), sent);
  EXPECT_FALSE(never.seen());
  EXPECT_EQ(term.rowText(13), "gone");
}

// The benchmarks time what they see by these: each read with its moment, and the end.
TEST_F(PtyScreenTest, KeepsEveryReadWithItsMomentAndSeesTheEnd) {
  const Clock::time_point started = term.start(E2E_PROBE_BINARY);
  ASSERT_TRUE(term.waitForText(11, 1, "W日X")) << term.dump();
  ASSERT_FALSE(term.reads().empty());
  EXPECT_GE(term.reads().front().at, started);
  for (std::size_t i = 1; i < term.reads().size(); ++i) {
    EXPECT_GE(term.reads()[i].at, term.reads()[i - 1].at);
    // Each end is an offset into the whole output. It must grow strictly, since a recorded read
    // brought at least one byte, while two reads may share a moment.
    EXPECT_GT(term.reads()[i].end, term.reads()[i - 1].end);
  }
  EXPECT_EQ(term.reads().back().end, term.output().size());

  const Clock::time_point typed = Clock::now();
  ASSERT_TRUE(term.sendKeys("x"));
  EXPECT_EQ(term.waitExit(), ExitStatus::exited(7));
  EXPECT_GE(term.endedAt(), typed);
  EXPECT_LE(term.endedAt(), Clock::now());
  EXPECT_FALSE(term.running());
}

TEST_F(PtyScreenTest, ACleanExitRestoresTheTerminal) {
  startProbe();
  ASSERT_TRUE(term.sendKeys("x"));
  EXPECT_EQ(term.waitExit(), ExitStatus::exited(7));
  EXPECT_TRUE(term.closed());
  EXPECT_FALSE(term.altScreen());
  EXPECT_TRUE(term.cursorVisible());
  EXPECT_EQ(term.modeNow(), term.modeAtStart());
  EXPECT_TRUE(term.modeAtStart().canonical());
  // Proves that the alternate screen was really entered, so that finding it off above means it was
  // left.
  EXPECT_NE(term.output().find("\x1b[?1049h"), std::string::npos);
}

TEST_F(PtyScreenTest, WithoutAnAlternateScreenWhatWasDrawnStaysWithTheCursorWhereItWas) {
  StartOptions options;
  options.alternateScreen = false;
  startProbe(options);
  EXPECT_FALSE(term.altScreen());
  ASSERT_TRUE(term.sendKeys("x"));
  EXPECT_EQ(term.waitExit(), ExitStatus::exited(7));
  EXPECT_FALSE(term.altScreen());
  // Leaving the alternate screen restored nothing: not the screen, not the cursor.
  EXPECT_EQ(term.text(1, 1, 10), "size 25x80");
  // Four columns for three glyphs, as the middle one is two columns wide.
  EXPECT_EQ(term.text(11, 1, 4), "W日X");
  // The drawing ended on row 11; a restored cursor would be back on row 1, where it stood before
  // the probe drew.
  EXPECT_NE(term.cursorRow(), 1);
}

TEST_F(PtyScreenTest, SeesAModeLeftRawAndAScreenLeftAlternate) {
  startProbe();
  ASSERT_TRUE(term.sendKeys("e"));
  EXPECT_EQ(term.waitExit(), ExitStatus::exited(3));
  // The mode can still be read after the program has gone, which is what lets a test notice a
  // terminal left raw.
  EXPECT_NE(term.modeNow(), term.modeAtStart());
  EXPECT_FALSE(term.modeNow().canonical());
  EXPECT_TRUE(term.altScreen());
  EXPECT_FALSE(term.cursorVisible());
}

TEST_F(PtyScreenTest, ReportsDeathBySignal) {
  startProbe();
  ASSERT_TRUE(term.sendKeys("k"));
  EXPECT_EQ(term.waitExit(), ExitStatus::killedBy(SIGTERM));
}

TEST_F(PtyScreenTest, ResizeReachesTheProgram) {
  startProbe();
  term.resize(20, 70);
  EXPECT_EQ(term.rows(), 20);
  EXPECT_EQ(term.cols(), 70);
  // The new size shows only if SIGWINCH arrived: its handler writes to a pipe that wakes the
  // probe's poll, and the probe then asks for the size again.
  EXPECT_TRUE(term.waitForText(1, 1, "size 20x70")) << term.dump();
}

TEST_F(PtyScreenTest, StartsAtAnotherSize) {
  StartOptions options;
  options.rows = 30;
  options.cols = 100;
  term.start(E2E_PROBE_BINARY, options);
  EXPECT_TRUE(term.waitForText(1, 1, "size 30x100")) << term.dump();
  // The bottom right corner of the larger screen, which would be out of range at 25x80.
  EXPECT_NO_THROW(term.cell(30, 100));
}

TEST_F(PtyScreenTest, WaitsGiveUpAtTheirDeadline) {
  startProbe();
  auto begun = Clock::now();
  EXPECT_FALSE(term.waitForText(2, 1, "never shown", milliseconds(300)));
  EXPECT_GE(Clock::now() - begun, milliseconds(300));
  // An empty result means still running. The probe sits in poll without a timeout, so it does not
  // end by itself.
  EXPECT_FALSE(term.waitExit(milliseconds(100)).has_value());
  EXPECT_TRUE(term.running());
}

TEST_F(PtyScreenTest, EnvironmentReachesTheProgram) {
  StartOptions options;
  options.env["QUORBLE_E2E_WORD"] = "hello";
  // Only the first variable is set by this test; the values expected for LC_ALL and TERM come from
  // the harness.
  options.args = {"-c", "printf '%s/%s/%s' \"$QUORBLE_E2E_WORD\" \"$LC_ALL\" \"${TERM:-none}\""};
  term.start("/bin/sh", options);
  EXPECT_TRUE(term.waitForText(1, 1, "hello/C.UTF-8/xterm-256color")) << term.dump();
  EXPECT_EQ(term.waitExit(), ExitStatus::exited(0));

  PtyScreen other;
  // A null value takes the variable out of the environment, so the shell falls back to "none".
  options.env["TERM"] = std::nullopt;
  other.start("/bin/sh", options);
  EXPECT_TRUE(other.waitForText(1, 1, "hello/C.UTF-8/none")) << other.dump();
}

TEST_F(PtyScreenTest, StdinNotATerminal) {
  StartOptions options;
  options.stdinIsTty = false;
  term.start(E2E_PROBE_BINARY, options);
  EXPECT_EQ(term.waitExit(), ExitStatus::exited(4));
  // The message goes to stderr and is still found in the terminal's output, so only stdin was
  // taken off the terminal.
  EXPECT_NE(term.output().find("probe: stdin is not a terminal"), std::string::npos);

  PipedRun run = runWithoutTerminal(E2E_PROBE_BINARY);
  EXPECT_EQ(run.status, ExitStatus::exited(4));
  EXPECT_EQ(run.err, "probe: stdin is not a terminal\n");
  EXPECT_EQ(run.out, "");
}

TEST(PtyScreenLifetime, TheDestructorEndsARunningProgram) {
  pid_t pid = 0;
  {
    PtyScreen term;
    term.start(E2E_PROBE_BINARY);
    // Raw mode shows that the probe itself is running, so the destructor meets a live program and
    // not one still starting.
    ASSERT_TRUE(term.waitForRawMode());
    pid = term.pid();
    ASSERT_EQ(kill(pid, 0), 0);
  }
  // Signal 0 sends nothing and only asks whether the process exists. A dead child not yet waited
  // for would still count, so ESRCH shows that the destructor also reaped it.
  EXPECT_EQ(kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

}  // namespace
}  // namespace quorble::harness

// Odd and hostile input on a real terminal: a megabyte pasted at the menu and during a
// rally, storms of window size changes, and Ctrl+Z where the game cannot be stopped. Memory stays
// bounded, F8 still acts at once, and the screen ends up whole.
#include <cstdlib>

#include "terminal_checks.h"

namespace quorble::e2e {
namespace {

constexpr std::size_t kPaste = 1 << 20;

// Types bytes in pieces, reading the program's output between them so that neither side
// stalls; gives the time the last piece went in.
Clock::time_point paste(PtyScreen& term, const std::string& bytes) {
  constexpr std::size_t piece = 16 * 1024;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    EXPECT_TRUE(term.sendKeys(std::string_view(bytes).substr(at, piece)));
    term.pumpFor(0ms);
  }
  return Clock::now();
}

struct Paste {
  const char* name;
  bool inRally;
  char key;  // neither a menu key nor a paddle key (nor Esc or the break key)
};
void PrintTo(const Paste& p, std::ostream* out) {
  *out << p.name;
}

class PasteAMegabyte : public ::testing::TestWithParam<Paste> {};

TEST_P(PasteAMegabyte, MemoryStaysBoundedAndF8StillActsAtOnce) {
  const Paste& p = GetParam();
  StartOptions options = plainTerminal();
  // Under AddressSanitizer freed memory is held back to catch its use; here it is not the
  // game's to account for.
  const char* asan = std::getenv("ASAN_OPTIONS");
  options.env["ASAN_OPTIONS"] =
      std::string(asan ? asan : "") + ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
  // Muted: the sound side starts SDL's audio at a rally's first tone, which may fall into the
  // paste, and that memory is not the keys'.
  options.args = {"-m"};
  PtyScreen term;
  startAtTheMenu(term, options);
  if (p.inRally) menuToSquashCourt(term);
  term.pumpFor(200ms);
  const std::optional<long> peakBefore = procStatus(term.pid(), "VmHWM");
  const std::optional<long long> readBefore = bytesRead(term.pid());
  ASSERT_TRUE(peakBefore && readBefore);

  paste(term, std::string(kPaste, p.key));
  // The program has taken in all of it.
  const auto until = Clock::now() + 10s;
  while (bytesRead(term.pid()).value_or(0) - *readBefore < static_cast<long long>(kPaste) &&
         Clock::now() < until) {
    term.pumpFor(10ms);
  }
  ASSERT_GE(bytesRead(term.pid()).value_or(0) - *readBefore, static_cast<long long>(kPaste));
  const std::optional<long> peakAfter = procStatus(term.pid(), "VmHWM");
  ASSERT_TRUE(peakAfter);
  // The key queue holds 15 keys; nothing else may keep what was typed. (Under
  // ThreadSanitizer, built like this test, the process also holds the tool's records of every
  // address touched: not the game's memory.)
#if !defined(__SANITIZE_THREAD__)
  EXPECT_LT(*peakAfter - *peakBefore, 512) << "kB more at the peak after the paste";
#endif
  RecordProperty("peakGrowthKb", static_cast<int>(*peakAfter - *peakBefore));

  // Still running and still drawing what it drew.
  EXPECT_FALSE(term.closed());
  if (p.inRally) {
    EXPECT_TRUE(fullSquashCourt(term));
  } else {
    EXPECT_TRUE(fullTitleScreen(term));
  }

  const auto pressed = Clock::now();
  ASSERT_TRUE(term.sendKeys(kF8));
  if (p.inRally) {
    // The game is abandoned: the title comes back (after a new speed measurement).
    const Sighting& courtGone = term.watchFor([&] { return !squashCourtShown(term); });
    toMenu(term);
    ASSERT_TRUE(courtGone.seen());
    EXPECT_LT(courtGone.at() - pressed, 1s);
    // Up to 15 of the pasted keys may still wait in the queue, and the menu takes them
    // first: a letter typed now could find the queue full and be lost, as on the PC. F8
    // never queues.
    ASSERT_TRUE(term.sendKeys(kF8));
    EXPECT_EQ(term.waitExit(), ExitStatus::exited(0)) << term.dump();
  } else {
    EXPECT_EQ(term.waitExit(), ExitStatus::exited(0)) << term.dump();
    EXPECT_LT(term.closedAt() - pressed, 1s);
  }
  EXPECT_TRUE(handedBack(term));
}

INSTANTIATE_TEST_SUITE_P(Where, PasteAMegabyte,
                         ::testing::Values(Paste{"AtTheMenu", false, 'x'},
                                           Paste{"InRally", true, 'z'},
                                           // Pauses and goes on, again and again.
                                           Paste{"SpacesInRally", true, ' '}),
                         [](const auto& info) { return std::string(info.param.name); });

// Hundreds of size changes, some too small for the game and some larger, ending at 80x25:
// the screen is drawn whole again.
void resizeStorm(PtyScreen& term) {
  constexpr std::pair<int, int> sizes[] = {{20, 70}, {30, 100}, {25, 80}, {24, 80},
                                           {25, 79}, {40, 132}, {10, 40}};
  for (int i = 0; i < 300; ++i) {
    const auto [rows, cols] = sizes[i % std::size(sizes)];
    term.resize(rows, cols);
    if (i % 10 == 0) term.pumpFor(1ms);
  }
  term.resize(25, 80);
}

TEST(ResizeStorm, EndsWithTheWholeTitleScreen) {
  PtyScreen term;
  startAtTheMenu(term);
  resizeStorm(term);
  EXPECT_TRUE(term.waitFor([&] { return static_cast<bool>(fullTitleScreen(term)); }, 5s));
  EXPECT_TRUE(fullTitleScreen(term));
  quitAtTheMenu(term);
}

// While the speed is measured nothing is drawn: the terminal shrinks (cutting the banner) and
// grows back to the very size the game last saw before it looks again.
TEST(ResizeStorm, BackToTheSameSizeStillRedrawsWhatTheTerminalCut) {
  PtyScreen term;
  term.start(QUORBLE_BINARY, plainTerminal());
  const Sighting& menu = term.watchFor([&] { return menuShown(term); });
  ASSERT_TRUE(term.waitFor([&] { return bannerShown(term); }, kTitleWithin)) << term.dump();
  ASSERT_FALSE(menu.seen()) << "too late: the measurement is over";
  term.resize(10, 40);
  term.resize(25, 80);
  toMenu(term);
  EXPECT_TRUE(term.waitFor([&] { return static_cast<bool>(fullTitleScreen(term)); }, 2s));
  EXPECT_TRUE(fullTitleScreen(term));
  ASSERT_TRUE(term.sendKeys(bytesOf(quitKey)));
  EXPECT_EQ(term.waitExit(), ExitStatus::exited(0)) << term.dump();
}

TEST(ResizeStorm, DuringARallyEndsWithTheWholeCourt) {
  PtyScreen term;
  startAtTheMenu(term);
  menuToSquashCourt(term);
  resizeStorm(term);
  EXPECT_TRUE(term.waitFor([&] { return static_cast<bool>(fullSquashCourt(term)); }, 5s));
  EXPECT_TRUE(fullSquashCourt(term));
  ASSERT_TRUE(term.sendKeys(kF8));
  toMenu(term);
  EXPECT_TRUE(fullTitleScreen(term));
  quitAtTheMenu(term);
}

// Ctrl+Z hammered where no shell's job control can stop the game (its process group is
// orphaned: the kernel ignores stops there): each one hands the terminal back and takes it
// again at once. The court ends up whole and paused, and F8 still acts.
TEST(SuspendStorm, WithoutJobControlEndsWithTheWholeCourtPaused) {
  PtyScreen term;
  startAtTheMenu(term);
  menuToSquashCourt(term);
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(term.sendKeys(bytesOf(kSuspendKey)));
    term.pumpFor(2ms);
  }
  EXPECT_TRUE(term.waitFor(
      [&] {
        return fullSquashCourt(term) && term.rowText(25).find("Paused") != std::string::npos &&
               !term.modeNow().canonical();
      },
      5s))
      << term.dump();
  EXPECT_TRUE(term.running());
  // Handed back and taken again many times (stops that come together are one signal).
  std::size_t handedBackTimes = 0;
  for (std::size_t at = 0; (at = term.output().find("\x1b[?1049l", at)) != std::string::npos;
       ++at) {
    ++handedBackTimes;
  }
  EXPECT_GE(handedBackTimes, 5u);

  const auto pressed = Clock::now();
  ASSERT_TRUE(term.sendKeys(kF8));
  const Sighting& courtGone = term.watchFor([&] { return !squashCourtShown(term); });
  toMenu(term);
  ASSERT_TRUE(courtGone.seen());
  EXPECT_LT(courtGone.at() - pressed, 1s);
  quitAtTheMenu(term);
}

}  // namespace
}  // namespace quorble::e2e

// The game over a link that splits every key's bytes, 30 to 80 ms apart (a serial line, a slow
// radio link, a relay): with the keyboard protocol on, or with ESCDELAY set longer than the
// gaps, every key of a rally is the key it was, in every form the terminal sends it; no arrow
// or F8 is taken for Esc and stray keys.
#include <gtest/gtest.h>

#include <string>

#include "terminal_checks.h"

namespace quorble::e2e {
namespace {

struct Link {
  const char* name;
  bool protocol;         // a terminal that knows the keyboard protocol, as kitty does
  const char* escDelay;  // ESCDELAY, or none
  Key leave;             // how the rally is left at the end
};
void PrintTo(const Link& l, std::ostream* out) {
  *out << l.name;
}

class OverASlowLink : public ::testing::TestWithParam<Link> {};

TEST_P(OverASlowLink, EveryKeyOfARallyIsTheKeyItWas) {
  const Link& link = GetParam();
  StartOptions options = plainTerminal();
  options.byteGapLeast = 30ms;
  options.byteGapMost = 80ms;
  if (link.protocol) options.keyboardProtocol = 3;
  if (link.escDelay != nullptr) options.env["ESCDELAY"] = link.escDelay;
  PtyScreen term;
  startAtTheMenu(term, options);
  if (link.protocol) {
    ASSERT_TRUE(term.waitFor([&] { return term.keyboardFlags() == 3; })) << term.keyboardFlags();
  }
  // Each key typed as the terminal sends it for the flags in force: a tap.
  ASSERT_TRUE(menuToIntroTapping(term, squashGame, Level::novice)) << term.dump();
  ASSERT_TRUE(introToCourt(term, term.tapBytes(textKey('s')))) << term.dump();
  ASSERT_TRUE(term.waitFor([&] { return paddleOn(term, 11); })) << term.dump();

  // Never back at the title until the rally is left.
  const Sighting& title = term.watchFor([&] { return bannerShown(term); });
  // Up and down by cursor keys and by letters, each tapped: a key moves the paddle two rows,
  // and nothing else does but a serve after a miss, which puts it back in the middle. Over such
  // a link a tap's release comes hundreds of milliseconds after its press (a letter's is ten
  // bytes): long enough for the game's own repeat of a key held, so a move is seen, not counted.
  const auto misses = [&] { return term.text(24, 62); };
  struct Move {
    Key key;
    int rows;
  };
  constexpr int kServeRow = 11;  // where a serve puts it
  const Move moves[] = {{kUpKey, -2},
                        {kDownKey, 2},
                        {kUpKey, -2},
                        {kUpKey, -2},
                        {kDownKey, 2},
                        {kDownKey, 2},
                        {kUpKey, -2},
                        {keyOf(squashDownKey), 2},
                        {keyOf(squashUpKey), -2}};
  int step = 0;
  int checked = 0;
  for (const Move& move : moves) {
    SCOPED_TRACE("key " + std::to_string(++step));
    const int before = paddleTop(term, kRightPaddle);
    const std::string missedBefore = misses();
    const Sighting& reached =
        term.watchFor([&] { return paddleTop(term, kRightPaddle) == before + move.rows; });
    ASSERT_TRUE(term.tapKey(move.key));
    ASSERT_TRUE(term.waitForLinkIdle()) << term.dump();
    term.waitFor([&] { return reached.seen() || title.seen(); }, 3s);
    ASSERT_FALSE(title.seen()) << "the rally was abandoned\n" << term.dump();
    if (!reached.seen() && misses() != missedBefore) continue;  // served again meanwhile
    EXPECT_TRUE(reached.seen()) << "from row " << before << "\n" << term.dump();
    ++checked;
  }
  EXPECT_GE(checked, 5);
  // Every key released: nothing more moves the paddle, no stray key is left over (a serve
  // after a miss may still put it in the middle).
  term.pumpFor(200ms);
  const int last = paddleTop(term, kRightPaddle);
  term.pumpFor(500ms);
  const int now = paddleTop(term, kRightPaddle);
  EXPECT_TRUE(now == last || now == kServeRow) << "from row " << last << "\n" << term.dump();
  EXPECT_FALSE(title.seen()) << term.dump();

  // Left at once, by one key: the menu, and nothing typed after it (a stray A would start
  // tennis, a stray 1 or 9 nothing, a C quit).
  ASSERT_TRUE(term.tapKey(link.leave));
  ASSERT_TRUE(term.waitForLinkIdle()) << term.dump();
  toMenu(term);
  term.pumpFor(1500ms);
  EXPECT_TRUE(menuShown(term)) << term.dump();
  EXPECT_TRUE(term.running());
  ASSERT_TRUE(term.tapKey(keyOf(quitKey)));
  EXPECT_EQ(term.waitExit(10s), ExitStatus::exited(0)) << term.dump();
  EXPECT_TRUE(handedBack(term));
}

INSTANTIATE_TEST_SUITE_P(Links, OverASlowLink,
                         ::testing::Values(Link{"ProtocolLeftByF8", true, nullptr, kF8Key},
                                           Link{"ProtocolLeftByEsc", true, nullptr, kEscKey},
                                           Link{"EscDelayLeftByF8", false, "200", kF8Key},
                                           Link{"EscDelayLeftByEsc", false, "200", kEscKey}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorble::e2e

// The best squash scores on a real terminal: whole games at the Pro level to their end, the
// line on row 25, the file the game keeps them in, `--scores`, a state folder the game may
// not write in, and one on a disk that is full.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "terminal_checks.h"

namespace quorble::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kEndPrompt = "Press any key to continue";
// Fifteen misses at the Pro level take about 35 s, and the message flying in 5 s more; the
// suite gives each test 300 s.
constexpr milliseconds kWholeGame{120000};

// Plays the squash game on the court to its end: the paddle meets the first `returns` balls
// that come to it and keeps away from every other. Done when the game over's prompt and row
// 25 stand.
bool playToTheEnd(PtyScreen& term, int returns) {
  std::optional<CourtPlace> last;
  int returned = 0;
  return term.waitFor(
      [&] {
        if (term.text(24, 27, static_cast<int>(kEndPrompt.size())) == kEndPrompt &&
            !term.rowText(25).empty()) {
          return true;
        }
        const std::optional<CourtPlace> ball = ballOnCourt(term, kSquashBall);
        const int top = paddleTop(term, kRightPaddle);
        if (!ball || top == 0) return false;
        const std::optional<CourtPlace> before = last;
        if (before && before->row == ball->row && before->col == ball->col) return false;
        last = ball;
        // Two frames in a row: the row changes by one, the column by two or four.
        if (!before || std::abs(ball->row - before->row) != 1) return false;
        const int stepCol = ball->col - before->col;
        if (std::abs(stepCol) != 2 && std::abs(stepCol) != 4) return false;
        if (before->col == 76 && stepCol < 0) ++returned;
        // Keys only while the ball comes and is still short of column 72: a key typed later
        // could reach the frame of a miss, which reads none, and would then end the wait at
        // the game over.
        if (stepCol < 0 || ball->col > 70) return false;
        const int arrival = arrivalRow(true, ball->col, ball->row, stepCol / std::abs(stepCol),
                                       ball->row - before->row);
        // The paddle (its lower row) meets a ball on the rows from its own - 2 to + 1.
        const int paddle = top + 1;
        int wanted = arrival >= 12 ? 4 : 20;
        if (returned < returns) wanted = std::clamp(arrival, 4, 20);
        // Typed from inside the wait: the game reads its keys raw all along.
        if (wanted < paddle) term.sendKeys(bytesOf(squashUpKey), kAppearWithin, false);
        if (wanted > paddle) term.sendKeys(bytesOf(squashDownKey), kAppearWithin, false);
        return false;
      },
      kWholeGame);
}

// The score a finished game shows on its status line.
int finalScore(const PtyScreen& term) {
  return std::stoi(term.text(24, 9, 8));
}

// Row 25's line, centred, within 79 columns, and the column it starts in.
int firstColumn(const std::string& line) {
  return 1 + static_cast<int>(80 - line.size()) / 2;
}
std::string centred(const std::string& line) {
  return std::string(firstColumn(line) - 1, ' ') + line;
}

std::string contents(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

class ScoresOnATerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quorble-e2e-scores-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root = pattern;
    // Open to the unprivileged user the read-only case plays as.
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
  }
  void TearDown() override { fs::remove_all(root); }

  StartOptions options() const {
    StartOptions o = plainTerminal();
    o.env["XDG_STATE_HOME"] = (root / "state").string();
    o.args = {"--mute"};
    return o;
  }

  fs::path root;
};

TEST_F(ScoresOnATerminal, AWholeGameKeepsItsScoreAndTheNextShowsTheBest) {
  const std::string name = ::getpwuid(::geteuid())->pw_name;
  const fs::path table = root / "state" / "quorble" / "scores";
  auto listScores = [&] {
    return runWithoutTerminal(
        "/usr/bin/env", "/dev/null", kAppearWithin,
        {"XDG_STATE_HOME=" + (root / "state").string(), QUORBLE_BINARY, "--scores"});
  };
  // Nothing kept yet: --scores says so, and makes nothing.
  const PipedRun empty = listScores();
  EXPECT_EQ(empty.status, ExitStatus::exited(0)) << empty.err;
  EXPECT_EQ(empty.out,
            "Best squash scores, kept in " + table.string() + "\n\nNo squash scores kept yet.\n");
  EXPECT_FALSE(fs::exists(root / "state"));

  PtyScreen term;
  startAtTheMenu(term, options());

  // The first game returns two balls, so that it outlasts the second.
  ASSERT_TRUE(menuToIntroOf(term, squashGame, Level::pro)) << term.dump();
  ASSERT_TRUE(introToCourt(term, "s")) << term.dump();
  ASSERT_TRUE(playToTheEnd(term, 2)) << term.dump();
  const int first = finalScore(term);
  const std::string firstLine = "New best at Pro: " + std::to_string(first) + ", 1st of five.";
  EXPECT_EQ(term.rowText(25), centred(firstLine)) << term.dump();
  EXPECT_EQ(term.cell(25, firstColumn(firstLine)).fg, 14);
  EXPECT_EQ(term.text(12, 31, 17), "G A M E   O V E R");
  EXPECT_EQ(contents(table), "quorble squash scores 1\npro " + std::to_string(first) + " " + name +
                                 " " + today() + "\n");

  // The key that continues, then a second game that keeps away from every ball.
  ASSERT_TRUE(term.sendKeys("k"));
  toMenu(term);
  ASSERT_TRUE(menuToIntroOf(term, squashGame, Level::pro)) << term.dump();
  ASSERT_TRUE(introToCourt(term, "s")) << term.dump();
  ASSERT_TRUE(playToTheEnd(term, 0)) << term.dump();
  const int second = finalScore(term);
  ASSERT_LT(second, first);
  EXPECT_EQ(term.rowText(25), centred("New best at Pro: " + std::to_string(second) +
                                      ", 2nd of five; the best: " + std::to_string(first) + " by " +
                                      name.substr(0, 12) + "."))
      << term.dump();
  ASSERT_TRUE(term.sendKeys("k"));
  toMenu(term);
  quitAtTheMenu(term);

  // --scores lists both, best first, and leaves the table as it was.
  const std::string before = contents(table);
  const PipedRun listed = listScores();
  EXPECT_EQ(listed.status, ExitStatus::exited(0)) << listed.err;
  auto entry = [&](int place, int score) {
    std::string s = std::to_string(score);
    std::string n = name;
    n.resize(std::max<std::size_t>(n.size(), 16), ' ');
    return "  " + std::to_string(place) + ". " + std::string(6 - s.size(), ' ') + s + "  " + n +
           "  " + today() + "\n";
  };
  EXPECT_EQ(listed.out, "Best squash scores, kept in " + table.string() + "\n\nPro\n" +
                            entry(1, first) + entry(2, second));
  EXPECT_EQ(listed.err, "");
  EXPECT_EQ(contents(table), before);
}

// A state folder the game may not write in: the game plays to its end all the same, and once
// the terminal is handed back one line on stderr says why the score was not kept. Root may
// write anywhere, so as root the game plays as the unprivileged user "nobody".
TEST_F(ScoresOnATerminal, AReadOnlyStateFolderKeepsNothingAndTheGamePlaysOn) {
  const fs::path state = root / "state";
  fs::create_directory(state);
  fs::permissions(state, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec);
  StartOptions o = options();
  std::string binary = QUORBLE_BINARY;
  if (::geteuid() == 0) {
    o.args = {"--reuid=65534", "--regid=65534", "--clear-groups", QUORBLE_BINARY, "--mute"};
    binary = "/usr/bin/setpriv";
  }
  PtyScreen term;
  term.start(binary, o);
  toMenu(term);
  ASSERT_TRUE(menuToIntroOf(term, squashGame, Level::pro)) << term.dump();
  ASSERT_TRUE(introToCourt(term, "s")) << term.dump();
  ASSERT_TRUE(playToTheEnd(term, 0)) << term.dump();
  const std::string why = "cannot make " + (state / "quorble").string() + ": Permission denied";
  const std::string notKept = why.size() > 54 ? "This score was not kept: Permission denied"
                                              : "This score was not kept: " + why;
  EXPECT_EQ(term.rowText(25), centred(notKept)) << term.dump();
  EXPECT_EQ(term.cell(25, firstColumn(notKept)).fg, 12);

  // The game goes on as before: the key, the title, the menu.
  ASSERT_TRUE(term.sendKeys("k"));
  toMenu(term);
  ASSERT_TRUE(term.sendKeys(bytesOf(quitKey)));
  EXPECT_EQ(term.waitExit(), ExitStatus::exited(0)) << term.dump();
  EXPECT_TRUE(handedBack(term, false));
  // The line comes after the terminal is handed back, and stands on the shell's screen.
  const std::string line = "quorble: your squash score was not kept: " + why;
  const std::size_t at = term.output().find(line + "\r\n");
  ASSERT_NE(at, std::string::npos) << term.output().substr(term.output().size() - 300);
  EXPECT_GT(static_cast<long>(at), lastAt(term, "\x1b[?1049l"));
  EXPECT_TRUE(term.contains("quorble: your squash score was not kept")) << term.dump();
  EXPECT_TRUE(fs::is_empty(state));
}

// The score folder on a file system of a few KiB, filled to the last block: the game over's
// new table finds no room. The old table stays whole, row 25 and then stderr say why, and the
// game goes on. The mount is made in a mount namespace of this test's own, so nothing of it
// reaches the machine; where mounting is not allowed (not root, or a build chroot without the
// right), the test is skipped.
TEST_F(ScoresOnATerminal, AFullDiskKeepsTheOldTableWholeAndTheGamePlaysOn) {
  if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr)) {
    GTEST_SKIP() << "no mount namespace of the test's own: " << std::strerror(errno);
  }
  const fs::path folder = root / "state" / "quorble";
  fs::create_directories(folder);
  if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=16k,mode=0700") != 0) {
    GTEST_SKIP() << "cannot mount a small file system: " << std::strerror(errno);
  }
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{folder};

  const std::string old = "quorble squash scores 1\npro 9990 ann 2026-12-17\n";
  std::ofstream(folder / "scores") << old;
  // Filled to the last block: one byte more does not fit.
  {
    const int filler = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(filler, 0);
    const std::string block(4096, 'x');
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    while (::write(filler, "x", 1) > 0) {
    }
    EXPECT_EQ(errno, ENOSPC);
    ::close(filler);
  }

  PtyScreen term;
  startAtTheMenu(term, options());
  ASSERT_TRUE(menuToIntroOf(term, squashGame, Level::pro)) << term.dump();
  ASSERT_TRUE(introToCourt(term, "s")) << term.dump();
  ASSERT_TRUE(playToTheEnd(term, 0)) << term.dump();
  const std::string notKept = "This score was not kept: No space left on device";
  EXPECT_EQ(term.rowText(25), centred(notKept)) << term.dump();
  EXPECT_EQ(term.cell(25, firstColumn(notKept)).fg, 12);
  EXPECT_EQ(contents(folder / "scores"), old);
  EXPECT_FALSE(fs::exists(folder / "scores.new")) << "the new table was left behind";

  // The game goes on: the key, the title, the menu, a quit.
  ASSERT_TRUE(term.sendKeys("k"));
  toMenu(term);
  ASSERT_TRUE(term.sendKeys(bytesOf(quitKey)));
  EXPECT_EQ(term.waitExit(), ExitStatus::exited(0)) << term.dump();
  EXPECT_TRUE(handedBack(term, false));
  const std::string line = "quorble: your squash score was not kept: cannot write " +
                           (folder / "scores.new").string() + ": No space left on device";
  const std::size_t at = term.output().find(line + "\r\n");
  ASSERT_NE(at, std::string::npos) << term.output().substr(term.output().size() - 300);
  EXPECT_GT(static_cast<long>(at), lastAt(term, "\x1b[?1049l"));
  EXPECT_EQ(contents(folder / "scores"), old);
}

}  // namespace
}  // namespace quorble::e2e

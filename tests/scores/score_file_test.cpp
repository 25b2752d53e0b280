// The best squash scores on real files in a folder of their own: the order of the table, what
// happens to a file that is not a table, a symbolic link in the table's place, two games saving
// at once and a save cut short.
#include "shell/score_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quorble {
namespace {

namespace fs = std::filesystem;

// Bytes are read unconverted, so tables compare exactly. A path that cannot be opened gives an
// empty string, just as an empty file does.
std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces whatever the file held, and the temporary stream closes it before the next statement
// runs. It makes no folders, so tests that plant a file create folder() first.
void write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The first line of a good table, newline included; entries are appended to it to spell out a
// whole file.
const std::string v = std::string(scoreTableVersionLine) + "\n";

// The date is fixed, so expected table lines can be written out literally whatever day the tests
// run.
ScoreEntry at(Level level, int score, std::string name) {
  return {level, score, std::move(name), "2026-12-17"};
}

// A fresh folder under /tmp for each test; the scores go to its "quorble" folder, made by the
// first save.
class ScoreFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the unique ending over the X's in place, so this has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/quorble-scores-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root = pattern;
    // Only the path is handed over here: the folder itself is not there until a save or the test
    // makes it.
    file = std::make_unique<ScoreFile>((root / "quorble").string());
  }
  // Takes tables, lock files and anything planted along with it; symbolic links are removed as
  // links, without touching their targets.
  void TearDown() override { fs::remove_all(root); }

  fs::path folder() const { return root / "quorble"; }
  fs::path table() const { return folder() / "scores"; }
  // The name a rejected table is expected to get on the day the test runs; a second one that day
  // gets a suffix after it.
  fs::path aside() const { return folder() / ("scores.bad-" + todaysDate()); }
  // Sorted because a directory is listed in no particular order. Comparing the full list also
  // catches temporary files left behind by a save.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder())) out.push_back(e.path().filename());
    std::ranges::sort(out);
    return out;
  }

  // Link targets and other decoys are put directly in here, outside folder(), so that they do not
  // show up in names().
  fs::path root;
  std::unique_ptr<ScoreFile> file;
};

TEST(ScoreFolder, FollowsTheXdgRules) {
  // A null pointer stands for a variable that is not set. In each row just one of path and whyNone
  // is filled.
  struct Case {
    const char* xdg;
    const char* home;
    std::string path;
    std::string whyNone;
  };
  for (const Case& c : std::vector<Case>{
           {"/x/state", "/home/ann", "/x/state/quorble", ""},
           {nullptr, "/home/ann", "/home/ann/.local/state/quorble", ""},
           {"", "/home/ann", "/home/ann/.local/state/quorble", ""},
           {"state", "/home/ann", "/home/ann/.local/state/quorble", ""},  // relative: ignored
           {nullptr, nullptr, "", "HOME is not set"},
           {"relative", "", "", "HOME is not set"},
           {nullptr, "home/ann", "", "HOME is not an absolute path"},
       }) {
    const ScoreFolder folder = scoreFolder(c.xdg, c.home);
    // Streaming a null char pointer is undefined behaviour, so unset variables are replaced by
    // text before they reach the failure message.
    EXPECT_EQ(folder.path, c.path) << (c.xdg ? c.xdg : "unset") << " " << (c.home ? c.home : "");
    EXPECT_EQ(folder.whyNone, c.whyNone);
  }
}

TEST_F(ScoreFileTest, MadeOnTheFirstSaveForThePlayerAlone) {
  // A table that does not exist yet is a kind of its own, apart from one that is rejected or
  // cannot be read.
  EXPECT_EQ(file->read().kind, ScoresRead::Kind::none);
  EXPECT_FALSE(fs::exists(folder()));  // reading makes nothing

  const ScoresSaved saved = file->save(at(Level::pro, 350, "ann"));
  ASSERT_TRUE(saved.kept) << saved.whyNot;
  EXPECT_EQ(saved.place, 1);
  EXPECT_EQ(contents(table()), v + "pro 350 ann 2026-12-17\n");
  // Mode 0700 for the folder and 0600 for the table: group and others get nothing.
  EXPECT_EQ(fs::status(folder()).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(table()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  // The lock file stays after the save, while the temporary file the new table was written to is
  // gone.
  EXPECT_EQ(names(), (std::vector<std::string>{"scores", "scores.lock"}));
  const ScoresRead read = file->read();
  EXPECT_EQ(read.kind, ScoresRead::Kind::table);
  EXPECT_EQ(read.table.atLevel(Level::pro), std::vector{at(Level::pro, 350, "ann")});
}

TEST_F(ScoreFileTest, BestFirstTiesBelowTheEarlierFivePerLevel) {
  struct Save {
    ScoreEntry entry;
    // Counted from 1 within the entry's own level; 0 means the score did not make the five.
    int place;
  };
  for (const Save& s : std::vector<Save>{
           {at(Level::pro, 300, "a"), 1},
           {at(Level::pro, 500, "b"), 1},
           {at(Level::pro, 300, "c"), 3},  // equal to a: below it
           {at(Level::novice, 100, "d"), 1},
           {at(Level::pro, 400, "e"), 2},
           {at(Level::pro, 200, "f"), 5},
           {at(Level::pro, 300, "g"), 5},  // below a and c; f drops out
           {at(Level::pro, 200, "h"), 0},  // below the five: not among them
           {at(Level::oneSpeed, 0, "i"), 1},
       }) {
    const ScoresSaved saved = file->save(s.entry);
    // This holds for h too, although its place is 0: missing the five is not a failed save.
    ASSERT_TRUE(saved.kept) << saved.whyNot;
    EXPECT_EQ(saved.place, s.place) << s.entry.name;
  }
  // Levels come in a fixed order, not in the order of saving: novice leads although three pro
  // scores were saved before it.
  EXPECT_EQ(contents(table()), v + "novice 100 d 2026-12-17\n"
                                   "pro 500 b 2026-12-17\n"
                                   "pro 400 e 2026-12-17\n"
                                   "pro 300 a 2026-12-17\n"
                                   "pro 300 c 2026-12-17\n"
                                   "pro 300 g 2026-12-17\n"
                                   "one-speed 0 i 2026-12-17\n");
  // A new best pushes the fifth out; other levels keep theirs.
  const ScoresSaved best = file->save(at(Level::pro, 900, "j"));
  // Before this save pro held 500, 400 and three times 300 (a, c, g). With 900 on top there would
  // be six, so g, the latest of the equals, drops out and c becomes the last.
  EXPECT_EQ(best.place, 1);
  EXPECT_EQ(best.table.atLevel(Level::pro).size(), 5u);
  EXPECT_EQ(best.table.atLevel(Level::pro).back().name, "c");
  EXPECT_EQ(best.table.atLevel(Level::novice).size(), 1u);
}

TEST_F(ScoreFileTest, AHandEditedTableInAnyOrderIsTakenBestFirst) {
  fs::create_directory(folder());
  // The two scores of 100 stand in the file as a, then d, and must keep that order once sorted.
  // The leap day of 2024 is a valid date, unlike the 29 February 2026 among the bad tables.
  write(table(), v + "pro 100 a 2026-01-02\nnovice 50 b 2026-01-03\npro 200 c 2024-02-29\n" +
                     "pro 100 d 2026-01-04\n");
  const ScoresSaved saved = file->save(at(Level::pro, 100, "e"));
  // Behind 200 and the two earlier 100s, so fourth; the save then rewrites the whole file in
  // sorted order.
  EXPECT_EQ(saved.place, 4);
  EXPECT_EQ(contents(table()), v + "novice 50 b 2026-01-03\n"
                                   "pro 200 c 2024-02-29\n"
                                   "pro 100 a 2026-01-02\n"
                                   "pro 100 d 2026-01-04\n"
                                   "pro 100 e 2026-12-17\n");
}

struct BadTable {
  // Becomes the last part of the test's name, so it may hold only letters and digits here and must
  // be unique in the list.
  std::string name;
  std::string text;
  std::string fault;  // what read() says of it, in part
};
// GoogleTest finds this through the namespace of BadTable and prints the short name for a
// parameter instead of the whole struct, whose text may be binary or thousands of characters long.
void PrintTo(const BadTable& bad, std::ostream* out) {
  *out << bad.name;
}

// Each bad table runs as a separate test with its own fresh folder, so a file kept aside by one
// never affects the name the next one gets.
class BadTableTest : public ScoreFileTest, public ::testing::WithParamInterface<BadTable> {};

// Not trusted and not lost: kept aside under today's name, byte for byte, and a new table
// starts with the new score.
TEST_P(BadTableTest, IsKeptAsideAndANewTableStarts) {
  const BadTable& bad = GetParam();
  fs::create_directory(folder());
  write(table(), bad.text);

  const ScoresRead read = file->read();
  EXPECT_EQ(read.kind, ScoresRead::Kind::notTrusted);
  EXPECT_NE(read.why.find(bad.fault), std::string::npos) << read.why;
  EXPECT_EQ(contents(table()), bad.text);  // reading leaves it be

  const ScoresSaved saved = file->save(at(Level::pro, 350, "ann"));
  ASSERT_TRUE(saved.kept) << saved.whyNot;
  EXPECT_EQ(saved.place, 1);
  // keptAside is the bare file name without the folder, so it has to be joined to folder() before
  // the file can be opened.
  EXPECT_EQ(saved.keptAside, aside().filename());
  EXPECT_EQ(contents(aside()), bad.text);
  EXPECT_EQ(contents(table()), v + "pro 350 ann 2026-12-17\n");
}

// One valid entry without the version line, and exactly what saving the usual pro 350 entry
// writes. In the bad tables it fills the rest, so that the fault comes from elsewhere.
const std::string good = "pro 350 ann 2026-12-17\n";
// Several rows sit right at a limit: 33 letters where 32 are allowed, six entries where five are,
// and over 4100 bytes against 4096. BinaryJunk passes its length, 11, because the zeros inside
// would otherwise end the string, and its literal is split after \x7f because the E that follows
// would be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    ScoreFile, BadTableTest,
    ::testing::Values(
        BadTable{"Empty", "", "empty"},
        BadTable{"NotThisFormat", "best scores\nann 350\n", "not a squash score table"},
        BadTable{"AnotherVersion", "quorble squash scores 2\n" + good, "not a squash score table"},
        BadTable{"CutShort", v + "pro 350 ann 2026-12", "cut short"},
        BadTable{"BinaryJunk",
                 std::string("\x7f"
                             "ELF\x02\x01\x01\0\0\0\n",
                             11),
                 "not text"},
        BadTable{"CarriageReturns", "quorble squash scores 1\r\n" + good, "not text"},
        BadTable{"AbsurdScore", v + "pro 9999990 ann 2026-12-17\n", "not a squash score"},
        BadTable{"ScoreAboveADay", v + "pro 864010 ann 2026-12-17\n", "not a squash score"},
        BadTable{"ScoreNotTens", v + "pro 355 ann 2026-12-17\n", "not a squash score"},
        BadTable{"NegativeScore", v + "pro -10 ann 2026-12-17\n", "not a squash score"},
        BadTable{"PaddedScore", v + "pro 0350 ann 2026-12-17\n", "not a squash score"},
        BadTable{"NoSuchLevel", v + "expert 350 ann 2026-12-17\n", "no such level"},
        BadTable{"NoSuchDay", v + "pro 350 ann 2026-02-29\n", "not a date"},
        BadTable{"NotADate", v + "pro 350 ann yesterday\n", "not a date"},
        BadTable{"NameTooLong", v + "pro 350 " + std::string(33, 'a') + " 2026-12-17\n",
                 "not a name"},
        BadTable{"FieldMissing", v + "pro 350 2026-12-17\n", "not four fields"},
        BadTable{"BlankLine", v + good + "\n", "not four fields"},
        BadTable{"TwoBlanks", v + "pro  350 ann 2026-12-17\n", "not four fields"},
        BadTable{"SixAtALevel", v + good + good + good + good + good + good, "more than five"},
        BadTable{"LargerThanAFewKiB", v + std::string(4100, 'x') + "\n", "larger than 4096"}),
    [](const ::testing::TestParamInfo<BadTable>& info) { return info.param.name; });

TEST_F(ScoreFileTest, ASecondBadTableTheSameDayDoesNotReplaceTheFirstOneKeptAside) {
  fs::create_directory(folder());
  write(table(), "first\n");
  ASSERT_TRUE(file->save(at(Level::pro, 10, "a")).kept);
  // Overwrites the good table that the first save has just started, so the second save again meets
  // a bad one while today's aside name is already taken.
  write(table(), "second\n");
  const ScoresSaved saved = file->save(at(Level::pro, 20, "b"));
  ASSERT_TRUE(saved.kept) << saved.whyNot;
  EXPECT_EQ(contents(aside()), "first\n");
  EXPECT_EQ(saved.keptAside, aside().filename().string() + ".2");
  EXPECT_EQ(contents(folder() / saved.keptAside), "second\n");
}

TEST_F(ScoreFileTest, SomethingElseInPlaceOfTheTableIsMovedAsideWithoutWaitingOnIt) {
  // A pipe would hold a reader forever; a folder cannot be renamed over.
  for (const bool pipe : {true, false}) {
    SCOPED_TRACE(pipe ? "pipe" : "folder");
    // Both turns share one test folder. Without this the first turn's aside file would still hold
    // today's name, and the second turn's would get a suffix.
    fs::remove_all(folder());
    fs::create_directory(folder());
    if (pipe) {
      ASSERT_EQ(::mkfifo(table().c_str(), 0600), 0);
    } else {
      fs::create_directory(table());
    }
    EXPECT_EQ(file->read().kind, ScoresRead::Kind::notTrusted);
    const ScoresSaved saved = file->save(at(Level::pro, 350, "ann"));
    ASSERT_TRUE(saved.kept) << saved.whyNot;
    // Only the type is checked, which shows that the thing itself was moved. Reading it with
    // contents() would block on the pipe, as nothing ever writes to it.
    EXPECT_EQ(fs::status(aside()).type(), pipe ? fs::file_type::fifo : fs::file_type::directory);
    EXPECT_EQ(contents(table()), v + good);
  }
}

TEST_F(ScoreFileTest, ASymbolicLinkInPlaceOfTheTableIsReplacedNeverFollowed) {
  fs::create_directory(folder());
  // What it points to is even a good table: it is neither read nor written.
  const std::string elsewhere = v + "pro 990 bob 2026-12-01\n";
  // The target lies outside folder() and would pass as a table, so only the link itself can be the
  // reason for the rejection.
  write(root / "elsewhere", elsewhere);
  fs::create_symlink(root / "elsewhere", table());

  const ScoresRead read = file->read();
  EXPECT_EQ(read.kind, ScoresRead::Kind::notTrusted);
  EXPECT_EQ(read.why, "a symbolic link");

  const ScoresSaved saved = file->save(at(Level::pro, 350, "ann"));
  ASSERT_TRUE(saved.kept) << saved.whyNot;
  // Had the 990 behind the link been counted, 350 would have come second.
  EXPECT_EQ(saved.place, 1);
  EXPECT_EQ(contents(root / "elsewhere"), elsewhere);
  EXPECT_FALSE(fs::is_symlink(table()));
  EXPECT_EQ(contents(table()), v + good);
  // Unlike a bad table, a pipe or a folder, the link is not kept aside: no scores.bad file
  // appears.
  EXPECT_EQ(names(), (std::vector<std::string>{"scores", "scores.lock"}));
}

TEST_F(ScoreFileTest, ASymbolicLinkInPlaceOfTheLockFileIsNotFollowed) {
  fs::create_directory(folder());
  // The link dangles: an open that followed it and created the file would make "planted", so its
  // absence below is the proof. Without the lock the save writes no table either.
  fs::create_symlink(root / "planted", folder() / "scores.lock");
  const ScoresSaved saved = file->save(at(Level::pro, 350, "ann"));
  EXPECT_FALSE(saved.kept);
  EXPECT_FALSE(fs::exists(root / "planted"));
  EXPECT_FALSE(fs::exists(table()));
}

// A name from the environment is the player's to choose: whatever it holds stays on its own
// line and in its own field.
TEST_F(ScoreFileTest, ANameCannotBreakTheTableOrAddEntriesToIt) {
  // Written out unchanged, the newline would end the entry early and start a second, well-formed
  // looking one.
  const std::string forged = "ann\npro 99990 eve 2026-12-17\tx y";
  // The newline, the blanks and the tab each become one question mark. The result is 32 characters
  // long, just the longest name allowed, so nothing is cut.
  EXPECT_EQ(tableName(forged), "ann?pro?99990?eve?2026-12-17?x?y");
  EXPECT_EQ(tableName(std::string(40, 'n')), std::string(32, 'n'));
  // An empty name would leave the line without its four fields, and the next read would reject the
  // whole table.
  EXPECT_EQ(tableName(""), "unknown");
  ASSERT_TRUE(file->save(at(Level::pro, 350, tableName(forged))).kept);
  EXPECT_EQ(contents(table()), v + "pro 350 ann?pro?99990?eve?2026-12-17?x?y 2026-12-17\n");
  EXPECT_EQ(file->read().kind, ScoresRead::Kind::table);
}

TEST_F(ScoreFileTest, AFolderThatCannotBeMadeKeepsNothingAndSaysWhy) {
  // A plain file where a parent folder should be makes the save fail for root as well, which
  // missing write permission would not.
  write(root / "file", "");
  ScoreFile underAFile((root / "file" / "quorble").string());
  const ScoresSaved saved = underAFile.save(at(Level::pro, 350, "ann"));
  EXPECT_FALSE(saved.kept);
  EXPECT_EQ(saved.whyNot,
            "cannot open " + (root / "file" / "quorble").string() + ": Not a directory");
  // Not the same as none: the path fails because of the file in its way, not because no score was
  // saved yet.
  EXPECT_EQ(underAFile.read().kind, ScoresRead::Kind::unreadable);

  FileScoreKeeper keeper({(root / "file" / "quorble").string(), {}});
  // Empty as long as nothing was lost, so there is nothing to report.
  EXPECT_EQ(keeper.notKeptLine(), "");
  EXPECT_FALSE(keeper.keep(Level::pro, 350).kept);
  EXPECT_EQ(keeper.notKeptLine(),
            "quorble: your squash score was not kept: " + saved.whyNot + "\n");
  keeper.keep(Level::pro, 360);
  // From the second loss on, the line gives a count instead of "your squash score"; the reason is
  // still the system's message.
  EXPECT_EQ(keeper.notKeptLine(), "quorble: 2 squash scores were not kept: " + saved.whyNot + "\n");

  // With no folder at all, the keeper passes on the reason that scoreFolder() gave.
  FileScoreKeeper homeless(scoreFolder(nullptr, nullptr));
  EXPECT_EQ(homeless.keep(Level::pro, 350).whyNot, "HOME is not set");
}

TEST_F(ScoreFileTest, AGameThatHoldsTheLockTooLongMakesTheSaveGiveUpSoon) {
  // This save also creates the lock file, which the open below needs because it does not pass
  // O_CREAT.
  ASSERT_TRUE(file->save(at(Level::pro, 350, "ann")).kept);
  // flock ties a lock to the open file description, so a lock held through this descriptor keeps
  // out another open of the same file even within one process.
  const int held = ::open((folder() / "scores.lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  // Shortens the wait so that the test does not sit through the default one.
  file->lockWait = std::chrono::milliseconds(50);
  const ScoresSaved saved = file->save(at(Level::pro, 400, "bob"));
  ::close(held);
  EXPECT_FALSE(saved.kept);
  EXPECT_NE(saved.whyNot.find("busy with another game"), std::string::npos);
  EXPECT_EQ(contents(table()), v + good);
}

// Two games that end together, over and over: each saves ten scores at once with the other,
// all twenty fit in the table (five for each of the four levels), and none may be lost.
TEST_F(ScoreFileTest, TwoGamesSavingAtTheSameMomentLoseNothing) {
  // Row g belongs to game g, and no level is shared, so the final table is the same however the
  // saves interleave. In each game even i save 10, 30, 50, 70, 90 to the first level and odd i
  // save 20 to 100 to the second: five each, and none is pushed out.
  const Level levels[2][2] = {{Level::novice, Level::advanced}, {Level::pro, Level::oneSpeed}};
  for (int round = 0; round < 25; ++round) {
    // Removing a missing file is no error, so the first round passes here too. In that round the
    // two games also have to make the folder at the same time.
    fs::remove(table());
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    pid_t games[2];
    for (int g = 0; g < 2; ++g) {
      games[g] = ::fork();
      ASSERT_GE(games[g], 0);
      // Each child first closes its own copy of the write end: the read below returns only when
      // every copy is closed, so a child that kept one would wait forever.
      if (games[g] == 0) {
        ::close(go[1]);
        char byte;
        (void)!::read(go[0], &byte, 1);  // both start when the pipe closes
        ScoreFile mine(folder().string());
        // Far longer than the other game's saves should take, so that giving up on a busy lock
        // does not count as a loss.
        mine.lockWait = std::chrono::seconds(10);
        // A failed expectation in a child would not reach the parent's results, so the outcome
        // travels as the exit code. Leaving by _exit also skips TearDown, which would delete the
        // folder under the other game.
        bool all = true;
        for (int i = 0; i < 10; ++i) {
          // save() stands left of && so that it still runs after an earlier failure.
          all =
              mine.save(at(levels[g][i % 2], 10 * (i + 1), "game" + std::to_string(g))).kept && all;
        }
        ::_exit(all ? 0 : 1);
      }
    }
    ::close(go[0]);
    ::close(go[1]);
    for (pid_t game : games) {
      int status = 0;
      ASSERT_EQ(::waitpid(game, &status, 0), game);
      // The exit code means something only if the child exited by itself, so that is tested first.
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
    }
    const ScoresRead read = file->read();
    ASSERT_EQ(read.kind, ScoresRead::Kind::table) << read.why;
    for (Level level : tableLevels) {
      // If one game wrote back a table read before the other's save, that save's entry would be
      // gone and its level would have fewer than five.
      ASSERT_EQ(read.table.atLevel(level).size(), 5u)
          << "round " << round << ", " << levelWord(level) << "\n"
          << contents(table());
    }
  }
}

// A game killed between writing the new table and putting it in the old one's place: the old
// table is there whole, and the next save clears away what was left.
TEST_F(ScoreFileTest, ASaveKilledBeforeTheRenameLeavesTheOldTableWhole) {
  ASSERT_TRUE(file->save(at(Level::pro, 350, "ann")).kept);
  ASSERT_TRUE(file->save(at(Level::novice, 120, "bob")).kept);
  const std::string old = contents(table());

  // Carries one byte from the child to say that its save has reached the hook, so the kill does
  // not depend on timing.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t game = ::fork();
  ASSERT_GE(game, 0);
  if (game == 0) {
    ScoreFile mine(folder().string());
    // Called once the new table is written but not yet renamed. It reports and then sleeps for
    // good, so the save can end only by the signal.
    mine.beforeRename = [&] {
      (void)!::write(ready[1], "x", 1);
      for (;;) ::pause();
    };
    mine.save(at(Level::pro, 990, "cut"));
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  // The new table stands written in full beside the old one at this moment.
  EXPECT_NE(contents(folder() / "scores.new").find("pro 990 cut"), std::string::npos);
  ::kill(game, SIGKILL);
  int status = 0;
  // Waits until the process is really gone; the kernel then drops any lock it held, and the save
  // below need not wait for it.
  ASSERT_EQ(::waitpid(game, &status, 0), game);
  ASSERT_TRUE(WIFSIGNALED(status));
  ::close(ready[0]);
  ::close(ready[1]);

  EXPECT_EQ(contents(table()), old);
  EXPECT_EQ(file->read().kind, ScoresRead::Kind::table);
  const ScoresSaved next = file->save(at(Level::pro, 400, "eve"));
  ASSERT_TRUE(next.kept) << next.whyNot;
  // The interrupted 990 was never in the table: had it counted, 400 would be second.
  EXPECT_EQ(next.place, 1);
  // scores.new, left by the killed game, has been cleared away.
  EXPECT_EQ(names(), (std::vector<std::string>{"scores", "scores.lock"}));
}

}  // namespace
}  // namespace quorble

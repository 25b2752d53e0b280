/*
 * Tests how the game learns from terminfo whether a terminal can move its cursor and has an
 * alternate screen. Entry builds compiled entries byte by byte, and parseTerminfo is tried on them
 * whole and damaged. TerminfoTree writes such entries into a temporary directory, where
 * findTerminfo searches by name and describeTerminal turns the outcome into a refusal or a choice
 * of screen. The system's own entries are read too where they exist, so the parser is not judged
 * by Entry's picture of the format alone.
 */
#include "console/terminal/terminal_description.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace quorble {
namespace {

namespace fs = std::filesystem;

// The two magic numbers of compiled entries, in octal as terminfo documents them; the second marks
// the format whose numbers take 32 bits instead of 16.
constexpr int legacy = 0432;
constexpr int wideNumbers = 01036;
// Positions in the string section, which has no names in it: a capability is known only by its
// index.
constexpr int cup = 10;
constexpr int smcup = 28;
// Negative offsets stand for strings that are not there: -1 was never given, -2 was cancelled
// explicitly.
constexpr std::int16_t absent = -1;
constexpr std::int16_t cancelled = -2;

// Low byte first, whatever the machine. Negative values work as well: -1 becomes ff ff and -2
// becomes fe ff.
void putShort(std::string& out, int value) {
  out += static_cast<char>(value & 0xff);
  out += static_cast<char>((value >> 8) & 0xff);
}

// A compiled entry as the terminfo compiler writes one: header, names, booleans, padding to
// an even byte, numbers, string offsets, string table. A string of the map is put in the
// table; an index missing from it gets the offset given by missingAs.
struct Entry {
  int magic = legacy;
  std::string names = "test|an entry made by the test";
  int booleans = 3;  // with the names' NUL an odd count: the padding byte is needed
  int numbers = 4;
  int strings = 40;
  // Keyed by string index. An index not below strings is never written.
  std::map<int, std::string> values;
  std::int16_t missingAs = absent;

  std::string bytes() const {
    std::string table;
    std::string offsets;
    for (int i = 0; i < strings; ++i) {
      const auto it = values.find(i);
      if (it == values.end()) {
        putShort(offsets, missingAs);
        continue;
      }
      // The offset is the table's size before the text is added, counted from the start of the
      // table. With both capabilities set, cup is at 0 and smcup at 17, after the 16 characters of
      // cupText and their NUL.
      putShort(offsets, static_cast<int>(table.size()));
      table += it->second;
      table += '\0';
    }
    std::string out;
    // Six shorts make a header of 12 bytes. The size of the names includes their NUL, and the
    // table's size is known only now, which is why the table is built first.
    for (int v : {magic, static_cast<int>(names.size()) + 1, booleans, numbers, strings,
                  static_cast<int>(table.size())}) {
      putShort(out, v);
    }
    out += names;
    out += '\0';
    out.append(booleans, '\1');
    // Numbers must start at an even offset. With the name "t" and 3 booleans, 12 + 2 + 3 = 17
    // bytes need one more; with 2 booleans the 16 need none.
    if (out.size() % 2) out += '\0';
    for (int i = 0; i < numbers; ++i) {
      putShort(out, 80);
      // The upper half of a 32-bit number; without it the string offsets would begin too early for
      // the reader.
      if (magic == wideNumbers) putShort(out, 0);
    }
    return out + offsets + table;
  }
};

const std::string cupText = "\x1b[%i%p1%d;%p2%dH";

TEST(Terminfo, ReadsCursorAddressingAndTheAlternateScreenFromBothFormats) {
  struct Case {
    const char* name;
    Entry entry;
    bool cursorAddressing, alternateScreen;
  };
  // The fields of Entry in order: magic, names, booleans, numbers, strings, values, missingAs.
  // With 20 strings the indexes end at 19, so cup at 10 fits and smcup at 28 does not, which has
  // to count as absent and not as an error.
  const Case cases[] = {
      {"legacy, both",
       {legacy, "t", 3, 4, 40, {{cup, cupText}, {smcup, "\x1b[?1049h"}}},
       true,
       true},
      {"32-bit numbers, both",
       {wideNumbers, "t", 2, 5, 40, {{cup, cupText}, {smcup, "x"}}},
       true,
       true},
      {"no smcup (as linux)", {legacy, "linux", 1, 3, 400, {{cup, cupText}}}, true, false},
      {"no cup (as dumb)", {legacy, "dumb", 4, 2, 20, {{1, "\a"}}}, false, false},
      {"cancelled", {legacy, "t", 3, 4, 40, {}, cancelled}, false, false},
      {"empty strings", {legacy, "t", 3, 4, 40, {{cup, ""}, {smcup, ""}}}, false, false},
      {"too few strings for smcup", {wideNumbers, "t", 3, 4, 20, {{cup, cupText}}}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<TerminfoFacts> facts = parseTerminfo(c.entry.bytes());
    ASSERT_TRUE(facts.has_value());
    EXPECT_EQ(facts->cursorAddressing, c.cursorAddressing);
    EXPECT_EQ(facts->alternateScreen, c.alternateScreen);
  }
}

TEST(Terminfo, MalformedEntriesAreNoEntries) {
  Entry good;
  good.values = {{cup, cupText}};
  const std::string bytes = good.bytes();
  std::string badMagic = bytes;
  badMagic[0] = 0x1b;
  std::string negativeCount = bytes;
  // Bytes 8 and 9 of the header hold the number of strings; ff ff makes it -1.
  negativeCount[8] = '\xff';
  negativeCount[9] = '\xff';
  std::string wrongFormat = bytes;  // legacy sizes read as 32-bit numbers run past the end
  wrongFormat[0] = static_cast<char>(wideNumbers & 0xff);
  wrongFormat[1] = static_cast<char>(wideNumbers >> 8);
  // The first cut, at 11 bytes, is one short of a header, and the second loses the last byte of
  // the string table. Both must fail without reading past the end.
  for (const std::string& malformed :
       {std::string(), bytes.substr(0, 11), bytes.substr(0, bytes.size() - 1), badMagic,
        negativeCount, wrongFormat}) {
    EXPECT_FALSE(parseTerminfo(malformed).has_value()) << malformed.size() << " bytes";
  }
  // An offset out of the table, or a string that runs off its end, is no capability.
  std::string outside = bytes;
  // Counted back from the end: the table holds only cupText and its NUL, 17 bytes, and the 40
  // offsets before it take 80.
  const std::size_t offsets = bytes.size() - (cupText.size() + 1) - 2 * good.strings;
  // Changes the low byte of cup's offset from 0 to 127, past the 17 bytes of the table. The entry
  // as a whole stays readable.
  outside[offsets + 2 * cup] = '\x7f';
  EXPECT_FALSE(parseTerminfo(outside).value().cursorAddressing);
  std::string unended = bytes;
  // Overwrites the only NUL in the table, so cup's text has no end inside it although all sizes
  // still agree.
  unended.back() = 'H';
  EXPECT_FALSE(parseTerminfo(unended).value().cursorAddressing);
}

// The system's own entries, where the base terminal definitions are installed.
TEST(Terminfo, TheSystemsLinuxAndXtermEntries) {
  struct Case {
    const char* path;
    bool alternateScreen;
  };
  int read = 0;
  for (const Case& c :
       {Case{"/lib/terminfo/l/linux", false}, Case{"/usr/share/terminfo/l/linux", false},
        Case{"/lib/terminfo/x/xterm-256color", true},
        Case{"/usr/share/terminfo/x/xterm-256color", true}}) {
    std::ifstream file(c.path, std::ios::binary);
    // Systems keep these entries in different directories, so a missing file is no failure; the
    // test is skipped only when none of the four could be opened.
    if (!file) continue;
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    const std::optional<TerminfoFacts> facts = parseTerminfo(bytes);
    ASSERT_TRUE(facts.has_value()) << c.path;
    EXPECT_TRUE(facts->cursorAddressing) << c.path;
    EXPECT_EQ(facts->alternateScreen, c.alternateScreen) << c.path;
    ++read;
  }
  if (read == 0) GTEST_SKIP() << "no terminfo entries installed here";
}

TEST(Terminfo, DirectoriesInTheirOrder) {
  // The empty parts of the list add no directory, and the system's three come once, at the end.
  EXPECT_EQ(terminfoDirectories({"/t", "/home/p", "/a::/b:"}),
            (std::vector<std::string>{"/t", "/home/p/.terminfo", "/a", "/b", "/etc/terminfo",
                                      "/lib/terminfo", "/usr/share/terminfo"}));
  EXPECT_EQ(terminfoDirectories({}),
            (std::vector<std::string>{"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}));
}

TEST(Terminfo, OnlySafeNamesAreLookedUp) {
  for (const char* safe : {"xterm-256color", "linux", "screen.xterm-256color", "vt100+fnkeys"}) {
    EXPECT_TRUE(safeTerminalName(safe)) << safe;
  }
  // The limit itself is still allowed, as the last check shows; one character more is not.
  const std::string overlong(maxTerminalNameLength + 1, 'x');
  for (const std::string& unsafe :
       {std::string(), std::string("../x/xterm"), std::string(".hidden"), std::string("x/evil"),
        std::string("/etc/passwd"), std::string("a b"), std::string("tab\tname"),
        std::string("esc\x1bname"), std::string("caf\xc3\xa9"), overlong}) {
    EXPECT_FALSE(safeTerminalName(unsafe)) << unsafe;
  }
  EXPECT_TRUE(safeTerminalName(std::string(maxTerminalNameLength, 'x')));
}

// A directory tree of entries for one test, removed afterwards.
class TerminfoTree : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the name it chose over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/quorble-terminfo-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string dir(const std::string& name) const { return (root_ / name).string(); }
  void put(const std::string& path, const std::string& bytes) const {
    // An ofstream does not create directories. As a temporary it is closed at the end of its
    // statement, so the file is complete when put returns.
    fs::create_directories((root_ / path).parent_path());
    std::ofstream(root_ / path, std::ios::binary) << bytes;
  }
  // The tests use the alternate screen flag as a marker too: where two files share a name, it
  // tells which of them was read.
  static std::string entry(bool alternateScreen, bool cursorAddressing = true) {
    Entry e;
    if (cursorAddressing) e.values[cup] = cupText;
    if (alternateScreen) e.values[smcup] = "\x1b[?1049h";
    return e.bytes();
  }

  fs::path root_;
};

TEST_F(TerminfoTree, FirstLetterAndHexadecimalLayoutsInTheSearchOrder) {
  put("terminfo/q/qa", entry(false));
  put("home/.terminfo/q/qa", entry(true));  // hidden by TERMINFO
  // 71 is the hexadecimal code of q, the layout used where directory names do not rely on letter
  // case.
  put("home/.terminfo/71/qb", entry(true));
  put("dirs2/q/qc", entry(false));
  put("dirs1/q/qc", entry(true));
  const TerminfoPlaces places{dir("terminfo"), dir("home"), dir("dirs1") + ":" + dir("dirs2")};
  EXPECT_FALSE(findTerminfo("qa", places).value().alternateScreen);
  EXPECT_TRUE(findTerminfo("qb", places).value().alternateScreen);
  // Both listed directories hold qc; true means that the first one won.
  EXPECT_TRUE(findTerminfo("qc", places).value().alternateScreen);
  EXPECT_FALSE(findTerminfo("qd", places).has_value());
  // Without TERMINFO, ~/.terminfo comes first.
  EXPECT_TRUE(findTerminfo("qa", {"", dir("home"), ""}).value().alternateScreen);
}

TEST_F(TerminfoTree, WhatIsNoEntryIsPassedOver) {
  std::string big = entry(false);  // well-formed, and one byte too large to be read
  // The added NULs do not spoil the entry: the same padding up to exactly the limit is accepted at
  // the end of this test, so it is the size that counts.
  big.resize(maxTerminfoEntryBytes + 1, '\0');
  put("a/q/qbig", big);
  put("b/q/qbig", entry(true));
  put("a/q/qbroken", "not an entry");
  put("b/q/qbroken", entry(true));
  fs::create_directories(root_ / "a/q/qdirectory");
  put("b/q/qdirectory", entry(true));
  fs::create_directories(root_ / "a/q");
  ASSERT_EQ(::mkfifo((root_ / "a/q/qfifo").c_str(), 0600), 0);  // must not hang the start
  put("b/q/qfifo", entry(true));
  const TerminfoPlaces places{dir("a"), "", dir("b")};
  // Directory a is searched before b and holds something unusable under each name. Only b's
  // entries have the alternate screen, so a true flag proves that the search went on.
  for (const char* name : {"qbig", "qbroken", "qdirectory", "qfifo"}) {
    const std::optional<TerminfoFacts> facts = findTerminfo(name, places);
    ASSERT_TRUE(facts.has_value()) << name;
    EXPECT_TRUE(facts->alternateScreen) << name;
  }
  // The largest entry read is read whole.
  std::string largest = entry(false);
  largest.resize(maxTerminfoEntryBytes, '\0');
  put("a/q/qlargest", largest);
  EXPECT_TRUE(findTerminfo("qlargest", places).has_value());
}

TEST_F(TerminfoTree, AnUnsafeNameReachesNoFile) {
  // Files where a name with a slash or a leading dot would lead.
  put("t/x/x/evil", entry(false));
  // Where "../t/x/evil" would lead: from t/. up one level and down again through t/x.
  put("t/x/evil", entry(false));
  put("t/./.hidden", entry(false));
  // 2e is the hexadecimal code of the leading dot, so both directory layouts are covered.
  put("t/2e/.hidden", entry(false));
  const TerminfoPlaces places{dir("t"), "", ""};
  // The files are well-formed entries, so only the refusal of the name can leave these results
  // empty.
  EXPECT_FALSE(findTerminfo("x/evil", places).has_value());
  EXPECT_FALSE(findTerminfo(".hidden", places).has_value());
  EXPECT_FALSE(findTerminfo("../t/x/evil", places).has_value());
}

TEST_F(TerminfoTree, WhatTheGameMakesOfTheTerminal) {
  put("t/q/q-plain", entry(false));
  put("t/q/q-alternate", entry(true));
  put("t/q/q-nocursor", entry(true, false));
  const TerminfoPlaces places{dir("t"), "", ""};
  struct Case {
    const char* term;  // nullptr: unset
    bool refused;
    bool alternateScreen;
  };
  const Case cases[] = {
      {nullptr, true, true},
      {"", true, true},
      {"dumb", true, true},
      {"q-nocursor", true, true},
      {"q-plain", false, false},
      {"q-alternate", false, true},
      // No entry: taken at its word, save the few known to lack the alternate screen.
      {"q-nowhere", false, true},
      {"linux-nowhere", false, false},
      {"x/nowhere", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term ? c.term : "unset");
    const TerminalDescription d = describeTerminal(c.term, places);
    EXPECT_EQ(!d.refusal.empty(), c.refused) << d.refusal;
    // In a refused case the alternate screen flag is not compared; the value in the table is a
    // filler.
    if (!c.refused) {
      EXPECT_EQ(d.alternateScreen, c.alternateScreen);
    }
    // The refusal has to fit on a single line, with no line end of its own.
    EXPECT_EQ(d.refusal.find('\n'), std::string::npos);
  }
  EXPECT_EQ(describeTerminal("q-nocursor", places).refusal,
            "this terminal (TERM=q-nocursor) cannot move the cursor, which the game needs");
  EXPECT_EQ(describeTerminal(nullptr, places).refusal,
            "TERM is not set; the game needs a terminal that can move the cursor");
}

}  // namespace
}  // namespace quorble

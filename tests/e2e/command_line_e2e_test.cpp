// The command line: help, version and refusals are plain text on stdout or stderr and leave the
// terminal alone; --mute plays without ever loading the sound library.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "shell/command_line.h"
#include "terminal_checks.h"

namespace quorble::e2e {
namespace {

struct Asked {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string out;
  std::string err;
};

void PrintTo(const Asked& asked, std::ostream* out) {
  *out << asked.name;
}

class PlainAnswer : public ::testing::TestWithParam<Asked> {};

TEST_P(PlainAnswer, OnItsStreamWithItsStatus) {
  const Asked& asked = GetParam();
  const PipedRun run = runWithoutTerminal(QUORBLE_BINARY, "/dev/null", kAppearWithin, asked.args);
  EXPECT_EQ(run.status, ExitStatus::exited(asked.status));
  EXPECT_EQ(run.out, asked.out);
  EXPECT_EQ(run.err, asked.err);
}

// On a terminal the same text, and nothing else: no escape sequence, the mode untouched.
TEST_P(PlainAnswer, LeavesTheTerminalAlone) {
  const Asked& asked = GetParam();
  StartOptions options = plainTerminal();
  options.args = asked.args;
  PtyScreen term;
  term.start(QUORBLE_BINARY, options);
  EXPECT_EQ(term.waitExit(), ExitStatus::exited(asked.status)) << term.dump();
  std::string expected = asked.out + asked.err;
  for (std::size_t at = 0; (at = expected.find('\n', at)) != std::string::npos; at += 2) {
    expected.replace(at, 1, "\r\n");
  }
  EXPECT_EQ(term.output(), expected);
  EXPECT_EQ(term.modeNow(), term.modeAtStart());
  EXPECT_FALSE(term.altScreen());
  EXPECT_TRUE(term.cursorVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Options, PlainAnswer,
    ::testing::Values(Asked{"Help", {"--help"}, 0, usageText(), ""},
                      Asked{"Version", {"--version"}, 0, "quorble " QUORBLE_VERSION "\n", ""},
                      Asked{"HelpEvenMuted", {"-m", "--help"}, 0, usageText(), ""},
                      Asked{"UnknownOption",
                            {"--bogus"},
                            2,
                            "",
                            "quorble: unrecognized option '--bogus'\n" + usageText()},
                      Asked{"StrayArgument",
                            {"-m", "squash"},
                            2,
                            "",
                            "quorble: extra operand 'squash'\n" + usageText()}),
    [](const auto& info) { return std::string(info.param.name); });

// Help and version that cannot be written: a write error on stderr and status 1, as GNU
// programs give, never a silent success. The shell sets up the broken stdout.
struct Unwritable {
  const char* name;
  const char* option;
  const char* redirect;
  const char* error;
};
void PrintTo(const Unwritable& u, std::ostream* out) {
  *out << u.name;
}

class WriteError : public ::testing::TestWithParam<Unwritable> {};

TEST_P(WriteError, IsReportedWithStatus1) {
  const Unwritable& u = GetParam();
  // No score table where --scores looks: it answers with the empty one.
  const std::string script =
      std::string("XDG_STATE_HOME=/nonexistent/state exec \"$0\" ") + u.option + " " + u.redirect;
  const PipedRun run =
      runWithoutTerminal("/bin/sh", "/dev/null", kAppearWithin, {"-c", script, QUORBLE_BINARY});
  EXPECT_EQ(run.status, ExitStatus::exited(1));
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, std::string("quorble: write error: ") + u.error + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, WriteError,
    ::testing::Values(
        Unwritable{"HelpToAFullDisk", "--help", ">/dev/full", "No space left on device"},
        Unwritable{"VersionToAFullDisk", "--version", ">/dev/full", "No space left on device"},
        Unwritable{"HelpToAClosedStdout", "--help", ">&-", "Bad file descriptor"},
        Unwritable{"VersionToAClosedStdout", "--version", ">&-", "Bad file descriptor"},
        Unwritable{"ScoresToAFullDisk", "--scores", ">/dev/full", "No space left on device"},
        Unwritable{"ScoresToAClosedStdout", "--scores", ">&-", "Bad file descriptor"}),
    [](const auto& info) { return std::string(info.param.name); });

// The libraries mapped into a process, by file name.
std::set<std::string> librariesOf(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::set<std::string> names;
  for (std::string line; std::getline(maps, line);) {
    const std::size_t slash = line.rfind('/');
    if (slash != std::string::npos) names.insert(line.substr(slash + 1));
  }
  return names;
}

// The names of a process's threads.
std::set<std::string> threadsOf(pid_t pid) {
  std::set<std::string> names;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks)) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    names.insert(name);
  }
  return names;
}

TEST(Mute, PlaysARallyWithoutLoadingTheSoundLibrary) {
  StartOptions options = plainTerminal();
  options.args = {"--mute"};
  PtyScreen term;
  term.start(QUORBLE_BINARY, options);
  ASSERT_TRUE(term.waitFor([&] { return titleShown(term); }, kTitleWithin)) << term.dump();
  menuToSquashCourt(term);

  // The ball travels: seen at several places.
  std::set<std::pair<int, int>> places;
  EXPECT_TRUE(term.waitFor([&] {
    if (const auto ball = ballOnCourt(term, kSquashBall)) places.insert({ball->row, ball->col});
    return places.size() >= 5;
  })) << term.dump();

  for (const std::string& library : librariesOf(term.pid())) {
    EXPECT_FALSE(library.starts_with("libSDL2")) << library;
    EXPECT_FALSE(library.starts_with("libasound")) << library;
  }
  EXPECT_FALSE(threadsOf(term.pid()).contains("quorble-sound"));

  leaveAndQuit(term);
}

}  // namespace
}  // namespace quorble::e2e

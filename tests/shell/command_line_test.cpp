#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorble {
namespace {

using Action = CommandLine::Action;

// The command line as a trace shows it: every argument in brackets.
std::string commandOf(const std::vector<std::string_view>& args) {
  std::string shown = "quorble";
  for (std::string_view arg : args) shown += " [" + std::string(arg) + "]";
  return shown;
}

TEST(CommandLine, ArgumentListsAndWhatTheyAskFor) {
  struct Case {
    std::vector<std::string_view> args;
    Action action;
    bool mute;
    const char* reason;
    bool mouse = true;
  };
  const Case cases[] = {
      {{}, Action::play, false, ""},
      {{"--mute"}, Action::play, true, ""},
      {{"-m"}, Action::play, true, ""},
      {{"-mm"}, Action::play, true, ""},
      {{"-m", "--mute"}, Action::play, true, ""},
      // A long option may be shortened, as getopt_long allows.
      {{"--mu"}, Action::play, true, ""},
      {{"--h"}, Action::help, false, ""},
      {{"--vers"}, Action::version, false, ""},
      {{"--help"}, Action::help, false, ""},
      {{"--version"}, Action::version, false, ""},
      {{"--scores"}, Action::scores, false, ""},
      {{"--s"}, Action::scores, false, ""},
      {{"--scores", "--help"}, Action::scores, false, ""},
      {{"--scores=pro"}, Action::refuse, false, "option '--scores' doesn't allow an argument"},
      // The first of --help, --version and a bad option decides.
      {{"--mute", "--help"}, Action::help, false, ""},
      {{"--version", "--help"}, Action::version, false, ""},
      {{"--help", "--bogus"}, Action::help, false, ""},
      {{"--bogus", "--help"}, Action::refuse, false, "unrecognized option '--bogus'"},
      {{"-x", "--version"}, Action::refuse, false, "invalid option -- 'x'"},
      // Operands are looked at once the options are read.
      {{"tennis", "--help"}, Action::help, false, ""},
      {{"tennis"}, Action::refuse, false, "extra operand 'tennis'"},
      {{"-m", "one", "two"}, Action::refuse, false, "extra operand 'one'"},
      {{"-"}, Action::refuse, false, "extra operand '-'"},
      {{""}, Action::refuse, false, "extra operand ''"},
      // "--" ends the options: what follows is an operand, whatever it looks like.
      {{"--mute", "--"}, Action::play, true, ""},
      {{"--", "--help"}, Action::refuse, false, "extra operand '--help'"},
      // Bad options.
      {{"-h"}, Action::refuse, false, "invalid option -- 'h'"},
      {{"-mv"}, Action::refuse, false, "invalid option -- 'v'"},
      {{"--helpme"}, Action::refuse, false, "unrecognized option '--helpme'"},
      {{"--mute=yes"}, Action::refuse, false, "option '--mute' doesn't allow an argument"},
      {{"--he=1"}, Action::refuse, false, "option '--help' doesn't allow an argument"},
      {{"--=mute"}, Action::refuse, false, "unrecognized option '--=mute'"},
      {{"---"}, Action::refuse, false, "unrecognized option '---'"},
      // The mouse left to the terminal.
      {{"--no-mouse"}, Action::play, false, "", false},
      {{"--no"}, Action::play, false, "", false},
      {{"-m", "--no-mouse", "--mute"}, Action::play, true, "", false},
      {{"--no-mouse=yes"}, Action::refuse, false, "option '--no-mouse' doesn't allow an argument"},
      {{"--mouse"}, Action::refuse, false, "unrecognized option '--mouse'"},
      {{"--no-mouse", "tennis"}, Action::refuse, false, "extra operand 'tennis'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(commandOf(c.args));
    const CommandLine line = parseCommandLine(c.args);
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.mute, c.mute);
    EXPECT_EQ(line.mouse, c.mouse);
    EXPECT_EQ(line.reason, c.reason);
  }
}

// --computer takes an argument that may be left out, as GNU options do: the computer plays
// the left side, or both.
TEST(CommandLine, TheComputerOnTheLeftOrOnBothSides) {
  struct Case {
    std::vector<std::string_view> args;
    Action action;
    ComputerSides computer;
    bool mute;
    const char* reason;
  };
  const Case cases[] = {
      {{}, Action::play, ComputerSides::none, false, ""},
      {{"--computer"}, Action::play, ComputerSides::left, false, ""},
      {{"--c"}, Action::play, ComputerSides::left, false, ""},
      {{"--computer=left"}, Action::play, ComputerSides::left, false, ""},
      {{"--computer=both"}, Action::play, ComputerSides::both, false, ""},
      // The argument may be shortened too.
      {{"--comp=b", "-m"}, Action::play, ComputerSides::both, true, ""},
      {{"--computer=l"}, Action::play, ComputerSides::left, false, ""},
      // The last one counts.
      {{"--computer=both", "--computer"}, Action::play, ComputerSides::left, false, ""},
      {{"--computer", "--help"}, Action::help, ComputerSides::none, false, ""},
      {{"--computer=right"},
       Action::refuse,
       ComputerSides::none,
       false,
       "invalid argument 'right' for '--computer'; valid arguments are 'left' and 'both'"},
      {{"--computer="},
       Action::refuse,
       ComputerSides::none,
       false,
       "invalid argument '' for '--computer'; valid arguments are 'left' and 'both'"},
      {{"--computer=bother"},
       Action::refuse,
       ComputerSides::none,
       false,
       "invalid argument 'bother' for '--computer'; valid arguments are 'left' and 'both'"},
      // An argument that may be left out is never the next word.
      {{"--computer", "both"}, Action::refuse, ComputerSides::none, false, "extra operand 'both'"},
      {{"-c"}, Action::refuse, ComputerSides::none, false, "invalid option -- 'c'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(commandOf(c.args));
    const CommandLine line = parseCommandLine(c.args);
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.reason, c.reason);
    if (line.action == Action::play) {
      EXPECT_EQ(line.computer, c.computer);
      EXPECT_EQ(line.mute, c.mute);
    }
  }
}

TEST(CommandLine, UsageNamesEveryOptionInAFewShortLines) {
  const std::string usage = usageText();
  EXPECT_TRUE(usage.starts_with("Usage: quorble [OPTION]...\n"));
  for (const char* option :
       {"-m, --mute", "--computer[=both]", "--no-mouse", "--scores", "--help", "--version"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
  // The keys, the score file, and how to clear it.
  for (const char* key : {"at the menu A tennis, B squash, C or F8 quits", "Space pauses",
                          "Ctrl+Z suspends", "Esc or F8", "quorble/scores", "delete that"}) {
    EXPECT_NE(usage.find(key), std::string::npos) << key;
  }
  EXPECT_TRUE(usage.ends_with("\n"));
  // A short usage: it fits on the 25 rows the game itself needs, 80 columns wide.
  int lines = 0;
  for (std::size_t at = 0, end; (end = usage.find('\n', at)) != std::string::npos; at = end + 1) {
    EXPECT_LE(end - at, 80u) << usage.substr(at, end - at);
    ++lines;
  }
  EXPECT_LE(lines, 24);
}

}  // namespace
}  // namespace quorble

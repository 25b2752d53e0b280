#pragma once

// A real interactive bash with job control on a pty of its own, used as a person at the
// terminal uses it: started without startup files and with a known prompt, commands typed as
// keys, answers read from the screen. The game started from it is one of its jobs, so Ctrl+Z,
// bg, fg and stops from outside reach it exactly as they reach a player's game.
//
//   BashSession bash;
//   bash.start(plainTerminal());
//   const std::optional<std::string> mode = bash.valueOf("stty -g");
//   bash.type(QUORBLE_BINARY);           // the game, in the foreground
//   ...                                  // bash.term() is its screen; bash.job() its process
//   bash.type("fg");
//   ...
//   EXPECT_EQ(bash.valueOf("stty -g"), mode);
//   EXPECT_EQ(bash.exit(), ExitStatus::exited(0));

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "harness/pty_screen.h"

namespace quorble::harness {

class BashSession {
 public:
  // The prompt (PS1), and the whole row that shows it while the shell waits for a command.
  static constexpr std::string_view kPrompt = "bash$ ";

  // Starts `bash --norc --noprofile -i` on a fresh pty with the options' size and environment
  // (PS1 set, no history file, no startup or readline files) and waits for its prompt. Throws
  // std::runtime_error if it does not come.
  void start(StartOptions options = {});
  PtyScreen& term() { return term_; }
  const PtyScreen& term() const { return term_; }
  pid_t pid() const { return term_.pid(); }

  // Types a command line and Enter, as keys, whatever the terminal's mode; waits for nothing.
  void type(std::string_view line);
  // The shell waits for a command: its prompt and nothing else on the cursor's row of the main
  // screen, the cursor right after it.
  bool atPrompt() const;
  // Waits for a prompt printed since the last line typed, and the shell waiting at it.
  bool waitForPrompt(milliseconds within = kAppearWithin);
  // Runs command and gives the first line it prints, as the screen shows it (without trailing
  // blanks; a line longer than the screen read across the rows it fills); nothing if the
  // prompt does not come back in time.
  std::optional<std::string> valueOf(std::string_view command, milliseconds within = kAppearWithin);
  // The last row of the screen whose text begins with start, or 0.
  int rowBeginning(std::string_view start) const;

  // The shell's one child: the job it runs or holds stopped, or 0.
  pid_t job() const;

  // Types exit and waits for the shell to end.
  std::optional<ExitStatus> exit(milliseconds within = kAppearWithin);

 private:
  PtyScreen term_;
  int answers_ = 0;          // valueOf calls, to tell their lines apart
  std::size_t typedAt_ = 0;  // the output's length when the last line was typed
};

}  // namespace quorble::harness

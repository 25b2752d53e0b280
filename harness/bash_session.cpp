#include "harness/bash_session.h"

#include <stdexcept>

#include "harness/process_look.h"

namespace quorble::harness {

void BashSession::start(StartOptions options) {
  options.args = {"--norc", "--noprofile", "-i"};
  options.env["PS1"] = std::string(kPrompt);
  options.env["PS2"] = "> ";
  options.env["HISTFILE"] = "";  // empty: history is kept nowhere
  options.env["INPUTRC"] = "/dev/null";
  for (const char* name : {"PROMPT_COMMAND", "ENV", "BASH_ENV", "CDPATH"}) {
    options.env[name] = std::nullopt;
  }
  term_.start("/bin/bash", options);
  if (!waitForPrompt()) throw std::runtime_error("bash showed no prompt:\n" + term_.dump());
}

void BashSession::type(std::string_view line) {
  typedAt_ = term_.output().size();
  term_.sendKeys(std::string(line) + "\r", kAppearWithin, false);
}

bool BashSession::atPrompt() const {
  if (term_.altScreen()) return false;
  const int row = term_.cursorRow();
  const std::string prompt(kPrompt);
  return term_.text(row, 1, static_cast<int>(prompt.size())) == prompt &&
         term_.rowText(row).size() <= prompt.size() &&
         term_.cursorCol() == static_cast<int>(prompt.size()) + 1;
}

bool BashSession::waitForPrompt(milliseconds within) {
  return term_.waitFor(
      [this] { return term_.output().find(kPrompt, typedAt_) != std::string::npos && atPrompt(); },
      within);
}

std::optional<std::string> BashSession::valueOf(std::string_view command, milliseconds within) {
  // The answer's line begins with a mark the typed line does not show: quotes split it there.
  const std::string number = std::to_string(++answers_);
  const std::string mark = "@" + number + "@";
  std::string line = "echo \"@";
  line += number;
  line += "\"\"@$(";
  line += command;
  line += ")\"";
  type(line);
  int row = 0;
  if (!term_.waitFor([&] { return (row = rowBeginning(mark)) > 0 && atPrompt(); }, within)) {
    return std::nullopt;
  }
  std::string value = term_.rowText(row).substr(mark.size());
  // A line longer than the screen goes on in the rows below: a row filled to its last column
  // is continued by the next.
  while (row < term_.rows() && static_cast<int>(term_.rowText(row).size()) == term_.cols()) {
    value += term_.rowText(++row);
  }
  return value;
}

int BashSession::rowBeginning(std::string_view start) const {
  for (int row = term_.rows(); row >= 1; --row) {
    if (term_.rowText(row).starts_with(start)) return row;
  }
  return 0;
}

pid_t BashSession::job() const {
  return childOf(term_.pid());
}

std::optional<ExitStatus> BashSession::exit(milliseconds within) {
  type("exit");
  return term_.waitExit(within);
}

}  // namespace quorble::harness

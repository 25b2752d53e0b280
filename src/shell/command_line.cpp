#include "shell/command_line.h"

#include <array>
#include <optional>

namespace quorble {

namespace {

enum class Option { help, version, scores, mute, computer, noMouse };

struct LongOption {
  std::string_view name;
  Option option;
};
// Each begins with a letter of its own, so any prefix names one option at most.
constexpr std::array<LongOption, 6> kLongOptions{{
    {"help", Option::help},
    {"version", Option::version},
    {"scores", Option::scores},
    {"mute", Option::mute},
    {"computer", Option::computer},
    {"no-mouse", Option::noMouse},
}};

// The one option that takes an argument, which may be left out: --computer[=left|both].
// Like the option, an argument may be shortened to any prefix of it.
struct ComputerArgument {
  std::string_view name;
  ComputerSides sides;
};
constexpr std::array<ComputerArgument, 2> kComputerArguments{{
    {"left", ComputerSides::left},
    {"both", ComputerSides::both},
}};

std::optional<ComputerSides> computerSides(std::string_view argument) {
  if (argument.empty()) return std::nullopt;
  for (const ComputerArgument& a : kComputerArguments) {
    if (a.name.starts_with(argument)) return a.sides;
  }
  return std::nullopt;
}

CommandLine asked(CommandLine::Action action, std::string reason = {}) {
  CommandLine line;
  line.action = action;
  line.reason = std::move(reason);
  return line;
}

CommandLine refused(std::string reason) {
  return asked(CommandLine::Action::refuse, std::move(reason));
}

std::optional<LongOption> longOption(std::string_view prefix) {
  for (const LongOption& o : kLongOptions) {
    if (o.name.starts_with(prefix)) return o;
  }
  return std::nullopt;
}

}  // namespace

CommandLine parseCommandLine(std::span<const std::string_view> args) {
  CommandLine line;
  std::optional<std::string_view> stray;
  bool optionsEnded = false;
  for (std::string_view arg : args) {
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    // "-" alone is an operand, as it is for every GNU program.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      if (!stray) stray = arg;
      continue;
    }

    std::optional<Option> option;
    if (arg[1] == '-') {
      const std::string_view body = arg.substr(2);
      const std::size_t equals = body.find('=');
      const std::optional<LongOption> named = longOption(body.substr(0, equals));
      if (!named || equals == 0) return refused("unrecognized option '" + std::string(arg) + "'");
      if (named->option == Option::computer) {
        line.computer = ComputerSides::left;
        if (equals == std::string_view::npos) continue;
        const std::string_view argument = body.substr(equals + 1);
        const std::optional<ComputerSides> sides = computerSides(argument);
        if (!sides) {
          return refused("invalid argument '" + std::string(argument) +
                         "' for '--computer'; valid arguments are 'left' and 'both'");
        }
        line.computer = *sides;
        continue;
      }
      if (equals != std::string_view::npos) {
        return refused("option '--" + std::string(named->name) + "' doesn't allow an argument");
      }
      option = named->option;
    } else {
      // Short options may be run together; -m is the only one.
      for (char letter : arg.substr(1)) {
        if (letter != 'm') return refused(std::string("invalid option -- '") + letter + "'");
      }
      option = Option::mute;
    }

    switch (*option) {
      case Option::help:
        return asked(CommandLine::Action::help);
      case Option::version:
        return asked(CommandLine::Action::version);
      case Option::scores:
        return asked(CommandLine::Action::scores);
      case Option::mute:
        line.mute = true;
        break;
      case Option::computer:
        break;  // read with its argument above
      case Option::noMouse:
        line.mouse = false;
        break;
    }
  }
  if (stray) return refused("extra operand '" + std::string(*stray) + "'");
  return line;
}

std::string usageText() {
  return "Usage: quorble [OPTION]...\n"
         "A full-screen paddle-and-ball game for a text terminal of at least 80x25:\n"
         "squash for one player, tennis for two at one keyboard or against the computer.\n"
         "\n"
         "  -m, --mute             play without sound, at the same pace\n"
         "      --computer[=both]  tennis against the computer, which plays the left\n"
         "                         paddle; with =both it plays both, a game to watch\n"
         "      --no-mouse         leave the mouse to the terminal, not to a paddle\n"
         "      --scores           show the best squash scores kept for you and exit\n"
         "      --help             show this help and exit\n"
         "      --version          show the version and exit\n"
         "\n"
         "Keys: at the menu A tennis, B squash, C or F8 quits; squash: U and J or the\n"
         "cursor keys; tennis: Q and A left paddle, P and L right paddle (against the\n"
         "computer the cursor keys too); Space pauses a game, any key goes on; Esc or F8\n"
         "leaves a game; Ctrl+Z suspends (fg comes back paused); Ctrl+C is the break key,\n"
         "Ctrl+L repaints. Mouse (where the terminal reports it): in a rally the pointer\n"
         "takes a paddle to its row until a key moves it (tennis: the paddle on its half\n"
         "of the screen, against the computer yours).\n"
         "\n"
         "The five best squash scores of each level are kept in\n"
         "$XDG_STATE_HOME/quorble/scores (~/.local/state/quorble/scores); delete that\n"
         "file to clear them. More in quorble(6).\n";
}

std::string versionText() {
  return "quorble " QUORBLE_VERSION "\n";
}

}  // namespace quorble

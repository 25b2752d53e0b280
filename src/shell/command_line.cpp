/*
 * Turns the program's arguments into a CommandLine and builds the help and version texts.
 * parseCommandLine walks the arguments once, looks long names up in kLongOptions, and either adds
 * a setting to the line it will return or leaves at once with a fresh line from asked or refused.
 * Nothing here prints or exits: the caller acts on the action and the reason. The help text takes
 * its menu keys from the games' own table.
 */
#include "shell/command_line.h"

#include <algorithm>
#include <array>
#include <optional>

#include "games/game_entries.h"
#include "shell/entry.h"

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

// An empty argument is turned away first: an empty string is a prefix of every name, so
// `--computer=` would otherwise mean left.
std::optional<ComputerSides> computerSides(std::string_view argument) {
  if (argument.empty()) return std::nullopt;
  for (const ComputerArgument& a : kComputerArguments) {
    if (a.name.starts_with(argument)) return a.sides;
  }
  return std::nullopt;
}

// Starts from a default line, so settings read earlier are dropped: after `--mute --help` only the
// action counts.
CommandLine asked(CommandLine::Action action, std::string reason = {}) {
  CommandLine line;
  line.action = action;
  line.reason = std::move(reason);
  return line;
}

CommandLine refused(std::string reason) {
  return asked(CommandLine::Action::refuse, std::move(reason));
}

// An empty prefix would match the first entry, help, so the caller has to keep empty names out.
std::optional<LongOption> longOption(std::string_view prefix) {
  for (const LongOption& o : kLongOptions) {
    if (o.name.starts_with(prefix)) return o;
  }
  return std::nullopt;
}

// Words run on into lines of at most 79 columns, each ending in a line end.
std::string wrapped(std::string_view text) {
  constexpr std::size_t width = 79;
  std::string lines;
  std::size_t lineStart = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    const std::string_view word = text.substr(at, end - at);
    // True once the current line holds a word; the first word of a line gets neither a space nor a
    // break before it.
    if (lines.size() > lineStart) {
      // The 1 is the space before the word: after 70 columns a word of 8 still fits, making 79,
      // while one of 9 starts a new line.
      if (lines.size() - lineStart + 1 + word.size() > width) {
        lines += '\n';
        lineStart = lines.size();
      } else {
        lines += ' ';
      }
    }
    lines += word;
    at = end + 1;
  }
  return lines + '\n';
}

// The menu's keys: each game's, then the way out.
std::string menuKeys() {
  std::string text;
  for (const GameEntry& game : games) {
    // The letter is made a string first, because a char plus a literal would be pointer
    // arithmetic.
    text += std::string(1, game.menuKey.upper) + " " + std::string(game.name) + ", ";
  }
  return text + quitKey.upper + " or F8 quits";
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
      // The first operand is kept for the message but not refused yet, so `quorble x --help` still
      // prints the help.
      if (!stray) stray = arg;
      continue;
    }

    std::optional<Option> option;
    if (arg[1] == '-') {
      const std::string_view body = arg.substr(2);
      const std::size_t equals = body.find('=');
      // Without an '=' equals is npos, and substr then takes the whole body as the name.
      const std::optional<LongOption> named = longOption(body.substr(0, equals));
      // equals is 0 for an argument such as `--=x`, whose empty name longOption would take for
      // help.
      if (!named || equals == 0) return refused("unrecognized option '" + std::string(arg) + "'");
      if (named->option == Option::computer) {
        // Plain `--computer` means the left side, even after an earlier `--computer=both`; a valid
        // argument overwrites this below.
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
        // `-mm` passes like `-m`, while `-mx` is refused naming x. The size test above has made
        // sure of at least one letter.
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
         "\n" +
         wrapped("Keys: at the menu " + menuKeys() +
                 "; squash: U and J or the cursor keys; tennis: Q and A left paddle, P and L "
                 "right paddle (against the computer the cursor keys too); Space pauses a game, "
                 "any key goes on; Esc or F8 leaves a game; Ctrl+Z suspends (fg comes back "
                 "paused); Ctrl+C is the break key, Ctrl+L repaints. Mouse (where the terminal "
                 "reports it): in a rally the pointer takes a paddle to its row until a key "
                 "moves it (tennis: the paddle on its half of the screen, against the computer "
                 "yours).") +
         "\n"
         "The five best squash scores of each level are kept in\n"
         "$XDG_STATE_HOME/quorble/scores (~/.local/state/quorble/scores); delete that\n"
         "file to clear them. More in quorble(6).\n";
}

std::string versionText() {
  // QUORBLE_VERSION has to be a string literal, as it is joined to its neighbours at compile time.
  return "quorble " QUORBLE_VERSION "\n";
}

}  // namespace quorble

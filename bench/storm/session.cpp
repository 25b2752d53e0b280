/*
 * Plays one planned session: a shell is started on its own pty, the game is started from it, the
 * planned games are played and the game is ended as the plan says. The opening step records the
 * stty mode, the game's pid and the title, which later steps compare against or signal. When a
 * step cannot go on, the exception from Stage::fatal lands in runSession, so the byte check, the
 * folder's undo and the sound verdicts still follow.
 */
#include "session.h"

#include <signal.h>

#include <algorithm>
#include <cstdio>

#include "game.h"
#include "games/game_entries.h"
#include "games/levels.h"
#include "harness/game_screens.h"
#include "harness/process_look.h"
#include "shell/entry.h"

namespace quorble::storm {

namespace {

// Where the last of these sequences stands in what was written, or -1.
long lastAt(const std::string& bytes, std::string_view sequence) {
  // A sequence never sent gives -1, below every real position, so callers can compare two results
  // without a special case.
  const std::size_t at = bytes.rfind(sequence);
  return at == std::string::npos ? -1 : static_cast<long>(at);
}

// Every change the game made to the terminal undone after it was last made.
std::string changesLeft(const std::string& bytes) {
  std::string left;
  // Only the last positions count, so switching on and off repeatedly is fine. With "?25l" at 10
  // and 200 and "?25h" at 150, 150 < 200 and the hidden cursor is named. The two keyboard pushes
  // share one pop sequence, so a pop after the later push clears both.
  for (auto [made, undone] :
       {std::pair{"\x1b[?7l", "\x1b[?7h"}, std::pair{"\x1b[>1u", "\x1b[<u"},
        std::pair{"\x1b[>3u", "\x1b[<u"}, std::pair{"\x1b[?1004h", "\x1b[?1004l"},
        std::pair{"\x1b[?1049h", "\x1b[?1049l"}, std::pair{"\x1b[?25l", "\x1b[?25h"}}) {
    if (lastAt(bytes, made) >= 0 && lastAt(bytes, undone) < lastAt(bytes, made)) {
      // Skipping the first byte drops the escape character, so the report shows plain text such as
      // "[?25l" instead of acting on the reader's terminal.
      left += std::string(made + 1) + " ";
    }
  }
  return left;
}

// Where what the terminal was sent first breaks UTF-8 (a character cut short, or bytes that
// start none), or npos: a glyph cut in half shows as a wrong glyph however the screen is drawn.
std::size_t brokenUtf8(const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    // The lead byte alone gives the length. 0xc0 and 0xc1 could only start overlong forms and 0xf5
    // upwards lies beyond Unicode, so these get 0, as does a continuation byte standing where a
    // character should begin.
    const std::size_t length = lead < 0x80                   ? 1
                               : lead >= 0xc2 && lead < 0xe0 ? 2
                               : lead >= 0xe0 && lead < 0xf0 ? 3
                               : lead >= 0xf0 && lead < 0xf5 ? 4
                                                             : 0;
    // A character cut off by the end of the output counts as broken: e2 96 as the last two bytes
    // needs three, so its own start is returned.
    if (length == 0 || i + length > bytes.size()) return i;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xc0) != 0x80) return i;
    }
    i += length;
  }
  return std::string::npos;
}

void checkBytes(Stage& stage) {
  const std::string& bytes = stage.term.output();
  const std::size_t at = brokenUtf8(bytes);
  std::string around;
  if (at != std::string::npos) {
    // The positions are unsigned, so with a break at byte 10 the window has to start at 0: 10 - 40
    // would wrap to a huge index and show nothing.
    for (std::size_t i = at >= 40 ? at - 40 : 0; i < std::min(bytes.size(), at + 40); ++i) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02x ", static_cast<unsigned char>(bytes[i]));
      around += hex;
    }
  }
  stage.storm.report.check("terminal: every glyph sent whole (UTF-8 never cut)",
                           at == std::string::npos,
                           "at byte " + std::to_string(at) + ": " + around);
}

void open(Stage& stage) {
  Storm& storm = stage.storm;
  harness::StartOptions options = harness::plainTerminal();
  // The environment has to be complete before bash starts, since the game gets the sound server
  // and the score folder by inheriting it from the shell.
  for (const auto& [name, value] : storm.server.clientEnv()) options.env[name] = value;
  options.env["XDG_STATE_HOME"] = storm.folder.stateHome();
  if (stage.plan.keyboardProtocol) options.keyboardProtocol = 3;
  stage.bash.start(options);
  // Asked before the game is typed, while the mode is still the shell's own; quit compares its
  // second answer with this one.
  stage.modeBefore = stage.bash.valueOf("stty -g").value_or("");
  stage.bash.type(storm.options.binary);
  if (!stage.term.waitFor([&] { return harness::menuShown(stage.term); }, harness::kTitleWithin)) {
    stage.fatal("no menu at the start\n" + stage.term.dump());
  }
  // Looked up only once the menu shows, when the shell's child is there to be found. The pid is
  // what later signals and state checks go to, so zero or less ends the session here.
  stage.game = stage.bash.job();
  if (stage.game <= 0) stage.fatal("the game is not the shell's job");
  storm.games.push_back(stage.game);
  // The answers to the game's questions may draw it again: the title as it then stands.
  stage.term.pumpFor(700ms);
  stage.title.take(stage.term);
}

// C or F8 at the menu: the game ends, the shell's terminal is as it was before it.
void quit(Stage& stage, bool withF8) {
  Report& report = stage.storm.report;
  PtyScreen& term = stage.term;
  // Marks the output before the quit key, so the search for the stderr line cannot match anything
  // written earlier in the session.
  const std::size_t from = term.output().size();
  term.sendKeys(withF8 ? term.tapBytes(harness::kF8Key) : stage.tap(quitKey),
                harness::kAppearWithin, false);
  // The prompt is searched for from where the game's command was typed, and counts only off the
  // alternate screen, so the prompt from before the game cannot satisfy this.
  if (!stage.bash.waitForPrompt()) stage.fatal("no prompt after the game ended");
  report.check("session: the game ends when asked", stage.bash.job() == 0);
  const std::string& bytes = term.output();
  report.check(
      "terminal: handed back whole at the end (every change undone, main screen, "
      "cursor shown, colours reset)",
      changesLeft(bytes).empty() && !term.altScreen() && term.cursorVisible() &&
          term.keyboardFlags() == 0,
      changesLeft(bytes) + "\n" + term.dump());
  // A score not kept is told on stderr once the terminal is handed back.
  if (stage.notKept > 0) {
    const std::string told = stage.notKept == 1 ? "quorble: your squash score was not kept: "
                                                : "quorble: " + std::to_string(stage.notKept) +
                                                      " squash scores were not kept: ";
    const std::size_t at = bytes.find(told, from);
    const std::size_t end = at == std::string::npos ? at : bytes.find("\r\n", at);
    // The message must come after the last switch back to the main screen. If there was none,
    // lastAt's -1 becomes the largest size_t and the check fails. The test of end comes first
    // because substr would throw on a position not found.
    report.check("scores: once the game ends, stderr says why a score was not kept",
                 end != std::string::npos &&
                     at > static_cast<std::size_t>(lastAt(bytes, "\x1b[?1049l")) &&
                     bytes.substr(at, end - at).ends_with(stage.lastReason),
                 bytes.substr(from));
  }
  // An answer that never came is an empty optional, which equals no string, so it fails the check
  // even if the first answer was missing too.
  const std::optional<std::string> mode = stage.bash.valueOf("stty -g");
  report.check("terminal: the mode after the game exactly as before it", mode == stage.modeBefore,
               mode.value_or("no answer") + " against " + stage.modeBefore);
  report.check("session: the shell ends", stage.bash.exit() == harness::ExitStatus::exited(0));
}

// The terminal's window closed: the game ends with the shell, its stream with it.
void hangUp(Stage& stage) {
  Report& report = stage.storm.report;
  stage.term.hangUp();
  const pid_t game = stage.game;
  const auto until = Clock::now() + 5s;
  // State 0 stands for a process that is gone. The wait is bounded, so a game that survives the
  // hang-up becomes a failed check rather than a storm that hangs.
  while (harness::processState(game) != 0 && Clock::now() < until) {
    std::this_thread::sleep_for(10ms);
  }
  report.check("session: a hang-up ends the game", harness::processState(game) == 0);
  const Clock::time_point goneAt = Clock::now();
  std::this_thread::sleep_for(2000ms);
  // The stretch runs from 500 ms to about 2000 ms after the exit was noticed. A stream still being
  // dropped in the first half second is not held against the game, and the rest leaves room for
  // several looks.
  stage.storm.sound->expect(SoundWatch::Rule::noneAtAll, goneAt + 500ms, Clock::now(),
                            "the game hung up");
}

void end(Stage& stage) {
  Storm& storm = stage.storm;
  storm.report.injected("session end", nameOf(stage.plan.ending));
  switch (stage.plan.ending) {
    case Ending::quitAtMenu:
      return quit(stage, false);
    case Ending::f8AtMenu:
      return quit(stage, true);
    case Ending::hangUpAtMenu:
      return hangUp(stage);
    case Ending::hangUpInRally: {
      // A short squash game, left to play a moment before the window closes.
      stage.term.sendKeys(stage.tap(squashGame.menuKey), harness::kAppearWithin, false);
      // Either screen may come first, so the level is chosen only if it is asked for.
      stage.term.waitFor(
          [&] { return harness::levelScreenShown(stage.term) || harness::introShown(stage.term); });
      if (harness::levelScreenShown(stage.term)) {
        stage.term.sendKeys(stage.tap(KeyValue(levelKey(Level::novice))), harness::kAppearWithin,
                            false);
        stage.term.waitFor([&] { return harness::introShown(stage.term); });
      }
      harness::introToCourt(stage.term, stage.harmlessKey());
      stage.term.pumpFor(2000ms);
      return hangUp(stage);
    }
  }
}

}  // namespace

void runSession(Storm& storm, int index) {
  const SessionPlan plan = storm.plan.session(index);
  storm.report.at("session " + std::to_string(index));
  storm.report.note("session " + std::to_string(index) + ": " + std::to_string(plan.games) +
                    " games, " + (plan.keyboardProtocol ? "keyboard protocol" : "plain terminal") +
                    ", ending by " + std::string(nameOf(plan.ending)));
  storm.report.sessionPlayed();
  Stage stage(storm, index, plan);
  // The report counts failures over the whole run; the difference tells whether this session added
  // one, and only then is its output kept.
  const std::size_t failuresBefore = storm.report.failures();
  try {
    open(stage);
    restAtTheMenu(stage);
    // Time is asked for before each game, so a game once begun is not cut short here, and the
    // session still gets its planned end when time runs out.
    for (int game = 0; game < plan.games && storm.timeLeft(); ++game) {
      playGame(stage, game, storm.plan.game(index, game, plan.keyboardProtocol));
    }
    storm.report.at("session " + std::to_string(index) + ", its end");
    end(stage);
  } catch (const SessionLost& lost) {
    storm.report.note("session " + std::to_string(index) + " given up: " + lost.what());
    // The pid must be positive: kill with 0 would signal the storm's own process group.
    if (stage.game > 0) ::kill(stage.game, SIGKILL);
  }
  checkBytes(stage);
  if (storm.report.failures() > failuresBefore) {
    storm.report.keep("session-" + std::to_string(index), stage.term.output());
  }
  // The order matters: a restart still under way is joined first, then settle waits for looks past
  // the last stretch, so that judgeSound can name this session's stretches now rather than in a
  // later session.
  storm.folder.undo();
  storm.awaitServer();
  storm.sound->settle();
  storm.judgeSound();
}

}  // namespace quorble::storm

// The faults that stop the game: Ctrl+Z, a stop signal from outside the game is told of (TSTP,
// TTOU, TTIN), Ctrl+Z then bg, and SIGSTOP (which no program sees) then SIGCONT from outside;
// each time the game is brought back with fg, as a player would.
#include <signal.h>

#include <array>

#include "faults.h"
#include "harness/game_screens.h"

namespace quorble::storm {

namespace {

// While the game stands stopped the terminal is the shell's again, as the game found it.
void shellHasTheTerminal(Stage& stage, const std::string& how) {
  Report& report = stage.storm.report;
  PtyScreen& term = stage.term;
  report.check("terminal: handed back at a stop whole (main screen, cursor, keyboard protocol off)",
               !term.altScreen() && term.cursorVisible() && term.keyboardFlags() == 0,
               how + "\n" + term.dump());
  const std::optional<std::string> mode = stage.bash.valueOf("stty -g");
  report.check("terminal: the mode at a stop exactly as before the game", mode == stage.modeBefore,
               how + ": " + mode.value_or("no answer") + " against " + stage.modeBefore);
}

// The game stopped in the background writes nothing to the terminal.
void drawsNothing(Stage& stage, const std::string& how) {
  const std::size_t written = stage.term.output().size();
  stage.term.pumpFor(500ms);
  stage.storm.report.check("terminal: nothing drawn from the background",
                           stage.term.output().size() == written, how);
}

void stopTheGame(Stage& stage, const std::string& how) {
  if (!stage.waitUntilStopped()) stage.fatal(how + ": the game did not stop");
}

}  // namespace

void bringBack(Stage& stage, const char* after, bool smallWindow) {
  stage.bash.type("fg");
  if (smallWindow) {
    const bool notice = stage.term.waitFor([&] { return noticeShown(stage.term); }, 5000ms);
    stage.storm.report.check("screen: a notice while the terminal is too small", notice,
                             stage.term.dump());
    stage.term.resize(25, 80);
  }
  stage.expectWhole(after);
}

void whileStopped(Stage& stage, const std::string& how, int variant, bool toldOfIt) {
  stopTheGame(stage, how);
  const Clock::time_point stoppedAt = Clock::now();
  if (!stage.bash.waitForPrompt()) stage.fatal(how + ": the shell showed no prompt");
  if (toldOfIt) shellHasTheTerminal(stage, how);
  bool smallWindow = false;
  switch (variant % 4) {
    case 0:
      stage.term.pumpFor(milliseconds(300 + (variant >> 2) % 1500));
      break;
    case 1:
      // The window resized while the game is away, and back before fg.
      stage.storm.report.injected("window resized while stopped");
      stage.term.resize(30, 100);
      stage.term.pumpFor(300ms);
      stage.term.resize(25, 80);
      stage.term.pumpFor(300ms);
      break;
    case 2:
      // Made too small while the game is away: fg brings back its notice first.
      stage.storm.report.injected("window too small while stopped");
      stage.term.resize(20, 70);
      stage.term.pumpFor(300ms);
      smallWindow = true;
      break;
    case 3:
      stage.storm.report.injected("sound server restarted while stopped");
      stage.storm.restartServer(milliseconds(100 + (variant >> 2) % 1000));
      stage.storm.awaitServer();
      break;
  }
  if (toldOfIt) {
    stage.storm.sound->lookAfter(stoppedAt, 2000ms);
    stage.storm.sound->expect(SoundWatch::Rule::noneRunning, stoppedAt, Clock::now(),
                              how + ", stopped");
  }
  bringBack(stage, (how + " and fg").c_str(), smallWindow);
}

// Ctrl+Z as the terminal sends it. Under the keyboard protocol its release comes when the key
// goes up, after the game has handed the terminal back and popped the protocol: nothing then.
void typeCtrlZ(Stage& stage) {
  stage.term.sendKeys(stage.plan.keyboardProtocol
                          ? stage.term.keyBytes(harness::kSuspendKey, harness::KeyAction::press)
                          : harness::bytesOf(harness::kSuspendKey),
                      harness::kAppearWithin, false);
}

void ctrlZ(Stage& stage, int variant) {
  stage.storm.report.injected("Ctrl+Z then fg");
  typeCtrlZ(stage);
  whileStopped(stage, "Ctrl+Z", variant, true);
}

void toldStop(Stage& stage, int variant) {
  constexpr std::array<std::pair<int, const char*>, 3> kStops{
      {{SIGTSTP, "TSTP"}, {SIGTTOU, "TTOU"}, {SIGTTIN, "TTIN"}}};
  const auto [sig, name] = kStops[static_cast<std::size_t>(variant) % kStops.size()];
  stage.storm.report.injected("TSTP/TTOU/TTIN from outside then fg", name);
  ::kill(stage.game, sig);
  whileStopped(stage, std::string("SIG") + name + " from outside", variant / 3, true);
}

void bgThenFg(Stage& stage, int variant) {
  stage.storm.report.injected("Ctrl+Z, bg then fg");
  typeCtrlZ(stage);
  stopTheGame(stage, "Ctrl+Z");
  const Clock::time_point stoppedAt = Clock::now();
  if (!stage.bash.waitForPrompt()) stage.fatal("Ctrl+Z: the shell showed no prompt");
  shellHasTheTerminal(stage, "Ctrl+Z before bg");
  stage.storm.sound->lookAfter(stoppedAt, 2000ms);
  stage.bash.type("bg");
  stage.storm.sound->expect(SoundWatch::Rule::noneRunning, stoppedAt, Clock::now(),
                            "Ctrl+Z, stopped");
  if (!stage.bash.waitForPrompt()) stage.fatal("bg: the shell showed no prompt");
  // Continued in the background, the game stops itself again at once.
  stage.term.pumpFor(200ms);
  stopTheGame(stage, "bg");
  const Clock::time_point againAt = Clock::now();
  drawsNothing(stage, "after bg");
  stage.term.pumpFor(milliseconds(variant % 1000));
  stage.storm.sound->lookAfter(againAt, 2000ms);
  stage.storm.sound->expect(SoundWatch::Rule::noneRunning, againAt, Clock::now(),
                            "bg, stopped again in the background");
  bringBack(stage, "Ctrl+Z, bg and fg", false);
}

// SIGSTOP cannot be seen: the terminal stays as the game had it and a tone may go on
// sounding (the exception the game cannot help). The continue from outside finds the game in
// the background, where it stops itself, this time knowing it.
void stopFromOutside(Stage& stage, int variant) {
  stage.storm.report.injected("SIGSTOP/SIGCONT from outside then fg");
  ::kill(stage.game, SIGSTOP);
  stopTheGame(stage, "SIGSTOP");
  if (!stage.term.waitForTextAnywhere("Stopped")) stage.fatal("SIGSTOP: the shell did not see it");
  stage.term.pumpFor(milliseconds(300 + variant % 1700));
  ::kill(stage.game, SIGCONT);
  stage.term.pumpFor(300ms);
  stopTheGame(stage, "SIGCONT in the background");
  const Clock::time_point againAt = Clock::now();
  drawsNothing(stage, "after SIGCONT");
  stage.storm.sound->lookAfter(againAt, 2000ms);
  stage.storm.sound->expect(SoundWatch::Rule::noneRunning, againAt, Clock::now(),
                            "SIGCONT, stopped again in the background");
  bringBack(stage, "SIGSTOP, SIGCONT and fg", false);
}

}  // namespace quorble::storm

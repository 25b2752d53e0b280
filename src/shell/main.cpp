// quorble: a paddle-and-ball game for one or two players at one keyboard.
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/audio/audio_output.h"
#include "console/console.h"
#include "console/terminal/terminal_platform.h"
#include "shell/command_line.h"
#include "shell/entry.h"
#include "shell/score_file.h"

namespace {

// Help, version and the scores on stdout, checked as GNU programs check theirs: what could not be
// written (a full disk, a closed stdout) is a write error, on stderr, with status 1.
int answer(const std::string& text) {
  errno = 0;
  std::fputs(text.c_str(), stdout);
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  const int error = errno;
  if (error != 0) {
    std::fprintf(stderr, "quorble: write error: %s\n", std::strerror(error));
  } else {
    std::fputs("quorble: write error\n", stderr);
  }
  return 1;
}

// `quorble --scores`: the table level by level, read without waiting for any game's save.
int showScores() {
  const quorble::ScoreFolder folder = quorble::scoreFolderOfThisUser();
  if (folder.path.empty()) {
    std::fprintf(stderr, "quorble: no squash scores are kept: %s\n", folder.whyNone.c_str());
    return 1;
  }
  const quorble::ScoreFile file(folder.path);
  const quorble::ScoresRead read = file.read();
  switch (read.kind) {
    case quorble::ScoresRead::Kind::none:
    case quorble::ScoresRead::Kind::table:
      return answer("Best squash scores, kept in " + file.path() + "\n\n" +
                    quorble::scoreListing(read.table));
    case quorble::ScoresRead::Kind::notTrusted:
      std::fprintf(stderr,
                   "quorble: %s is not a score table (%s); the next squash game to end keeps it "
                   "aside and starts a new one\n",
                   file.path().c_str(), read.why.c_str());
      return 1;
    case quorble::ScoresRead::Kind::unreadable:
      break;
  }
  std::fprintf(stderr, "quorble: %s\n", read.why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // A program can be started with no arguments at all, not even its name.
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const quorble::CommandLine line = quorble::parseCommandLine(args);
  // Help, version and a refusal are plain text: the terminal is not touched.
  switch (line.action) {
    case quorble::CommandLine::Action::help:
      return answer(quorble::usageText());
    case quorble::CommandLine::Action::version:
      return answer(quorble::versionText());
    case quorble::CommandLine::Action::scores:
      return showScores();
    case quorble::CommandLine::Action::refuse:
      std::fprintf(stderr, "quorble: %s\n%s", line.reason.c_str(), quorble::usageText().c_str());
      return 2;
    case quorble::CommandLine::Action::play:
      break;
  }

  // Muted, the sound library is never loaded; the tone timeline is the console's either way.
  std::unique_ptr<quorble::AudioSink> audio;
  if (line.mute) {
    audio = std::make_unique<quorble::SilentAudio>();
  } else {
    audio = quorble::openAudioOutput();
  }
  quorble::TerminalPlatform platform(*audio);
  if (!line.mouse) platform.refusePointer();
  quorble::Console console(platform);
  // The score file is touched only when a squash game ends.
  quorble::FileScoreKeeper scores(quorble::scoreFolderOfThisUser());
  quorble::Program program(console, &scores);
  // The computer's own chance starts from the clock, so no two runs play alike.
  program.computerSides = line.computer;
  program.computerChance = quorble::Chance(
      static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  const int status = quorble::runProgram(program);
  // The console is closed and the terminal handed back: now a score that could not be kept
  // can be told. Shutting the sound device down takes tens of milliseconds that a player who
  // quit should not wait for. Nothing is buffered: the game writes the terminal directly, and
  // stderr is unbuffered.
  if (const std::string notKept = scores.notKeptLine(); !notKept.empty()) {
    std::fputs(notKept.c_str(), stderr);
  }
  std::_Exit(status);
}

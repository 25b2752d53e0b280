// The fault storm: the real game played for a given time on a pseudo-terminal, as the job of a
// real interactive bash and with a sound server of its own, through whole games of both kinds
// with a scripted player, while faults are injected at moments a seed decides; after every
// game and at the end it checks what a player would notice. Any failure prints the seed, and
// the same seed replays the same plan.
//
//   quorble_storm [--seconds N] [--seed S] [--quorble PATH]      (make storm SECONDS=N SEED=S)
//
// Exit status 0 when every check held, 1 when one failed, 2 when the storm could not start.
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <string_view>

#include "harness/process_look.h"
#include "score_check.h"
#include "session.h"

namespace {

using namespace quorble::storm;

bool parse(int argc, char** argv, Options& options) {
  options.binary = QUORBLE_BINARY;
  options.seed = std::random_device{}();
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) return false;
    const std::string value = argv[++i];
    if (arg == "--seconds") {
      options.length = std::chrono::seconds(std::stoll(value));
    } else if (arg == "--seed") {
      options.seed = std::stoull(value);
    } else if (arg == "--quorble") {
      options.binary = value;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    if (!parse(argc, argv, options)) throw std::invalid_argument("usage");
  } catch (const std::exception&) {
    std::cerr << "usage: quorble_storm [--seconds N] [--seed S] [--quorble PATH]\n";
    return 2;
  }
  Report report(options.seed, options.length, std::cout);
  report.note("load average " + Report::load() + " at the start");
  report.note("seed " + std::to_string(options.seed) + ", " +
              std::to_string(options.length.count()) + " s, the game " + options.binary +
              " (make storm SECONDS=" + std::to_string(options.length.count()) +
              " SEED=" + std::to_string(options.seed) + " replays this plan)");
  Storm storm(options, report);
  if (!storm.folder.privateMounts(storm.whyNoMounts)) {
    report.note("no mounts of the storm's own (" + storm.whyNoMounts +
                "): the full disk is left out, and the read-only folder unless not root");
  }
  if (!storm.server.start()) {
    std::cerr << "storm: no sound server of its own: " << storm.server.why() << "\n";
    return 2;
  }
  storm.sound = std::make_unique<SoundWatch>(storm.server);

  for (int session = 0; storm.timeLeft(); ++session) runSession(storm, session);

  // At the end: the table whole with every score shown kept, and no game left running.
  report.at("the end");
  checkTable(report, storm.folder.tableText(), storm.scores);
  std::string running;
  for (const pid_t game : storm.games) {
    if (quorble::harness::processState(game) != 0) running += ' ' + std::to_string(game);
  }
  report.check("session: no game left running", running.empty(), "still running:" + running);
  report.summary(Clock::now() - storm.startedAt);
  return report.failed() ? 1 : 0;
}

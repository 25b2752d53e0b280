// The faults that come from what the game talks through: its sound server killed and started
// again, and a slow link between terminal and game that splits every byte.
#include "faults.h"

namespace quorble::storm {

void serverRestart(Stage& stage, int variant) {
  const milliseconds down(200 + variant % 2800);
  stage.storm.report.injected("sound server killed and restarted");
  // On a thread of its own: the game plays on meanwhile, its tones going nowhere.
  stage.storm.restartServer(down);
  if (stage.phase == Phase::menu) stage.storm.awaitServer();
}

void slowLink(Stage& stage, int variant) {
  const int least = 20 + variant % 30;
  const int most = least + 20 + (variant >> 5) % 50;
  const milliseconds length(3000 + (variant >> 11) % 9000);
  stage.storm.report.injected("slow link splitting bytes",
                              std::to_string(least) + "-" + std::to_string(most) + " ms a byte");
  stage.term.changeLink({milliseconds(least), milliseconds(most)});
  if (stage.player) stage.player->slowLink(true);
  if (stage.phase == Phase::rally) {
    stage.play(length);
  } else {
    stage.term.pumpFor(length);
  }
  stage.storm.report.check("link: every byte typed went through",
                           stage.term.changeLink({}, 10000ms));
  if (stage.player) stage.player->slowLink(false);
}

}  // namespace quorble::storm

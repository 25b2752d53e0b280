// The game on a pseudo-terminal of this machine, which may have no sound card or server: the
// sound side loads its library at the first tone and tries the devices without a word on the
// screen.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "console/audio/runtime_library.h"
#include "games/game_entries.h"
#include "games/levels.h"
#include "harness/game_screens.h"
#include "harness/pty_screen.h"
#include "harness/terminal_keys.h"
#include "shell/entry.h"

namespace {

using namespace std::chrono_literals;
using quorble::harness::bytesOf;
using quorble::harness::ExitStatus;
using quorble::harness::PtyScreen;
using quorble::harness::StartOptions;

bool sdlInstalled() {
  return quorble::RuntimeLibrary::installed("libSDL2-2.0.so.0");
}

std::string mapsOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(SoundOnTheTerminal, NothingFromTheSoundLibrariesReachesTheScreenAndCQuits) {
  StartOptions options;
  options.env["SDL_AUDIODRIVER"] = std::nullopt;  // the sound side finds its own way
  PtyScreen game;
  game.start(QUORBLE_BINARY, options);

  // The title and its speed measurement: no tone yet, so no sound library either.
  ASSERT_TRUE(game.waitFor([&] { return quorble::harness::menuShown(game); },
                           quorble::harness::kTitleWithin))
      << game.dump();
  for (const char* library : {"libSDL2-2.0.so", "libpulse.so"}) {
    EXPECT_EQ(mapsOf(game.pid()).find(library), std::string::npos)
        << library << " was loaded before any tone";
  }

  // A squash rally: its bounces load the library and try the sound devices.
  ASSERT_TRUE(quorble::harness::menuToIntro(game, bytesOf(quorble::squashGame.menuKey),
                                            quorble::levelKey(quorble::Level::novice)))
      << game.dump();
  ASSERT_TRUE(quorble::harness::introToCourt(game, bytesOf(quorble::keys::space))) << game.dump();
  game.pumpFor(4s);
  ASSERT_FALSE(game.closed()) << "ended early:\n" << game.output();
  if (QUORBLE_HAVE_SDL2 && sdlInstalled()) {
    // SDL2 where no sound server answers, else the server's own library.
    const std::string maps = mapsOf(game.pid());
    EXPECT_TRUE(maps.find("libSDL2-2.0.so") != std::string::npos ||
                maps.find("libpulse.so") != std::string::npos)
        << "the sound side never loaded a sound library, so this run proves nothing";
  }
  ASSERT_FALSE(game.modeNow().canonical());

  ASSERT_TRUE(game.sendKeys(quorble::harness::kF8));
  ASSERT_TRUE(game.waitFor([&] { return quorble::harness::menuShown(game); },
                           quorble::harness::kTitleWithin))
      << game.dump();
  ASSERT_TRUE(game.sendKeys(bytesOf(quorble::quitKey)));
  EXPECT_EQ(game.waitExit(10s), ExitStatus::exited(0)) << "still running 10 s after c";

  for (const char* word : {"ALSA", "SDL", "snd_", "pa_", "Cannot", "cannot"}) {
    EXPECT_EQ(game.output().find(word), std::string::npos)
        << "\"" << word << "\" reached the terminal:\n"
        << game.output();
  }
}

}  // namespace

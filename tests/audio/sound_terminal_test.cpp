// The game on a pseudo-terminal of this machine, which has no sound card: the sound side
// starts (and falls back to a dummy device) without a word on the screen.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "harness/pty_screen.h"

namespace {

using namespace std::chrono_literals;
using quorble::harness::ExitStatus;
using quorble::harness::PtyScreen;
using quorble::harness::StartOptions;

bool sdlInstalled() {
  void* library = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_LOCAL);
  if (library != nullptr) dlclose(library);
  return library != nullptr;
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

  // The title and its speed measurement, while the sound side starts.
  game.pumpFor(2s);
  ASSERT_FALSE(game.closed()) << "ended early:\n" << game.output();
  if (QUORBLE_HAVE_SDL2 && sdlInstalled()) {
    EXPECT_NE(mapsOf(game.pid()).find("libSDL2-2.0.so"), std::string::npos)
        << "the sound side never loaded SDL2, so this run proves nothing";
  }
  game.pumpFor(500ms);
  ASSERT_FALSE(game.closed()) << "ended early:\n" << game.output();
  ASSERT_FALSE(game.modeNow().canonical());
  EXPECT_FALSE(game.output().empty());

  ASSERT_TRUE(game.sendKeys("c"));
  EXPECT_EQ(game.waitExit(10s), ExitStatus::exited(0)) << "still running 10 s after c";

  for (const char* word : {"ALSA", "SDL", "snd_", "Cannot", "cannot"}) {
    EXPECT_EQ(game.output().find(word), std::string::npos)
        << "\"" << word << "\" reached the terminal:\n"
        << game.output();
  }
}

}  // namespace

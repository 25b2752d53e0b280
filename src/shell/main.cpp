// quorble: a paddle-and-ball game for one or two players at one keyboard.
#include <cstdlib>
#include <memory>

#include "console/audio/audio_output.h"
#include "console/console.h"
#include "console/terminal/terminal_platform.h"
#include "shell/program.h"

int main() {
  std::unique_ptr<quorble::AudioSink> audio = quorble::openAudioOutput();
  quorble::TerminalPlatform platform(*audio);
  quorble::Console console(platform);
  quorble::Program program(console);
  const int status = quorble::runProgram(program);
  // The console is closed and the terminal handed back; shutting the sound device down takes
  // tens of milliseconds that a player who quit should not wait for. Nothing is buffered: the
  // game writes the terminal directly.
  std::_Exit(status);
}

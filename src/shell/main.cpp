// quorble: a paddle-and-ball game for one or two players at one keyboard.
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
  return quorble::runProgram(program);
}

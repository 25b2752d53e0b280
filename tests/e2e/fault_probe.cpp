// The game as it ships, on the real terminal and sound, with one addition for the tests of
// its ways out: when SIGUSR1 arrives, the fault named by the first argument happens at the
// program's next step that reaches the platform (a key wait, a delay pass, a drawing).
//
//   failure      the console layer reports a failure: the game's failure stop
//   exception    an exception that nothing catches
//   segv         a write to a read-only page on the main thread
//   sound-segv   SIGSEGV on the game's sound thread, which has a file table of its own
//   sdl-segv     SIGSEGV on SDL's audio thread, started from the sound thread
//
// Exits with status 3, before taking the terminal, when a sound fault is asked for and no
// sound output opens here.
#include <dirent.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "console/audio/sdl_audio_output.h"
#include "console/console.h"
#include "console/failures.h"
#include "console/terminal/terminal_platform.h"
#include "shell/entry.h"

namespace {

using namespace quorble;

std::atomic<bool> faultWanted{false};

void wantFault(int) {
  faultWanted.store(true);
}

// The first thread of this process whose name starts with prefix, or 0.
pid_t threadNamed(const std::string& prefix) {
  pid_t found = 0;
  DIR* dir = ::opendir("/proc/self/task");
  if (dir == nullptr) return 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::string name;
    std::ifstream(std::string("/proc/self/task/") + entry->d_name + "/comm") >> name;
    if (name.starts_with(prefix)) {
      found = static_cast<pid_t>(std::stol(entry->d_name));
      break;
    }
  }
  ::closedir(dir);
  return found;
}

class FaultingPlatform : public ConsolePlatform {
 public:
  FaultingPlatform(ConsolePlatform& inner, std::string fault)
      : inner_(inner), fault_(std::move(fault)) {}

  bool open(KeyboardInput& keys) override { return inner_.open(keys); }
  void close(bool normalEnd, const TextScreen& screen) override { inner_.close(normalEnd, screen); }
  void present(const TextScreen& screen) override {
    step();
    inner_.present(screen);
  }
  TimeOfDay localTimeOfDay() override { return inner_.localTimeOfDay(); }
  std::int64_t monotonicNanos() override { return inner_.monotonicNanos(); }
  void delay(std::uint64_t passes, const DelayPace& pace, const TextScreen& screen,
             KeyboardInput& keys) override {
    step();
    inner_.delay(passes, pace, screen, keys);
  }
  void calibrationSpin() override {
    step();
    inner_.calibrationSpin();
  }
  void idle(KeyboardInput& keys) override {
    step();
    inner_.idle(keys);
  }
  void waitTowards(std::int64_t deadline, KeyboardInput& keys) override {
    step();
    inner_.waitTowards(deadline, keys);
  }
  AudioSink& audio() override { return inner_.audio(); }
  bool displayFits() override { return inner_.displayFits(); }
  std::optional<std::int64_t> takeSuspension() override { return inner_.takeSuspension(); }
  void watchPointer(bool wanted) override { inner_.watchPointer(wanted); }

 private:
  void step() {
    if (!faultWanted.load(std::memory_order_relaxed) || !faultWanted.exchange(false)) return;
    if (fault_ == "failure") throw ConsoleFailure("a fault asked for by the test");
    if (fault_ == "exception") throw std::logic_error("a fault asked for by the test");
    if (fault_ == "segv") {
      void* page = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      *static_cast<volatile char*>(page) = 1;
    }
    const std::string thread = fault_ == "sound-segv" ? "quorble-sound"
                               : fault_ == "sdl-segv" ? "SDLAudio"
                                                      : "";
    if (!thread.empty()) {
      if (const pid_t tid = threadNamed(thread)) ::syscall(SYS_tgkill, ::getpid(), tid, SIGSEGV);
    }
  }

  ConsolePlatform& inner_;
  std::string fault_;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string fault = argc > 1 ? argv[1] : "";
  struct sigaction want {};
  want.sa_handler = wantFault;
  sigemptyset(&want.sa_mask);
  want.sa_flags = SA_RESTART;
  ::sigaction(SIGUSR1, &want, nullptr);

#if QUORBLE_HAVE_SDL2
  const bool soundFault = fault.ends_with("-segv") && fault != "segv";
  // A device is open only while tones play: a long one on SDL's silent driver holds it, and
  // SDL's audio thread, open.
  if (soundFault) ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  SdlAudioOutput sound;
  if (soundFault &&
      sound.waitUntilSettled(std::chrono::seconds(10)) == SdlAudioOutput::State::ready) {
    sound.queueTone(50, 65535);
  }
  if (soundFault && !sound.waitUntilOpen(true, std::chrono::seconds(10))) {
    std::fprintf(stderr, "fault_probe: no sound output: %s\n", sound.describe().c_str());
    return 3;
  }
  AudioSink& audio = sound;
#else
  SilentAudio audio;
  if (fault.ends_with("-segv") && fault != "segv") return 3;
#endif
  TerminalPlatform terminal(audio);
  FaultingPlatform platform(terminal, fault);
  Console console(platform);
  Program program(console);
  return runProgram(program);
}

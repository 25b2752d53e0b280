#include "console/audio/sdl_audio_output.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>

#if QUORBLE_HAVE_SDL2
#include <SDL.h>
#endif

#include "console/monotonic_clock.h"

namespace quorble {

#if QUORBLE_HAVE_SDL2

// The few SDL functions the output uses, looked up in the library loaded at run time.
struct SdlLibrary {
  decltype(&SDL_Init) init;
  decltype(&SDL_InitSubSystem) initSubSystem;
  decltype(&SDL_QuitSubSystem) quitSubSystem;
  decltype(&SDL_Quit) quit;
  decltype(&SDL_SetHint) setHint;
  decltype(&SDL_SetHintWithPriority) setHintWithPriority;
  decltype(&SDL_LogSetOutputFunction) logSetOutputFunction;
  decltype(&SDL_OpenAudioDevice) openAudioDevice;
  decltype(&SDL_PauseAudioDevice) pauseAudioDevice;
  decltype(&SDL_LockAudioDevice) lockAudioDevice;
  decltype(&SDL_UnlockAudioDevice) unlockAudioDevice;
  decltype(&SDL_CloseAudioDevice) closeAudioDevice;
  decltype(&SDL_GetCurrentAudioDriver) getCurrentAudioDriver;
};

namespace {

template <class Function>
bool bind(void* library, const char* name, Function& function) {
  void* symbol = dlsym(library, name);
  function = reinterpret_cast<Function>(symbol);
  return symbol != nullptr;
}

// Loaded once and kept for the rest of the run; null when the library is not installed.
const SdlLibrary* loadSdl() {
  static const SdlLibrary* const loaded = []() -> const SdlLibrary* {
    void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    static SdlLibrary sdl{};
    const bool complete = bind(library, "SDL_Init", sdl.init) &&
                          bind(library, "SDL_InitSubSystem", sdl.initSubSystem) &&
                          bind(library, "SDL_QuitSubSystem", sdl.quitSubSystem) &&
                          bind(library, "SDL_Quit", sdl.quit) &&
                          bind(library, "SDL_SetHint", sdl.setHint) &&
                          bind(library, "SDL_SetHintWithPriority", sdl.setHintWithPriority) &&
                          bind(library, "SDL_LogSetOutputFunction", sdl.logSetOutputFunction) &&
                          bind(library, "SDL_OpenAudioDevice", sdl.openAudioDevice) &&
                          bind(library, "SDL_PauseAudioDevice", sdl.pauseAudioDevice) &&
                          bind(library, "SDL_LockAudioDevice", sdl.lockAudioDevice) &&
                          bind(library, "SDL_UnlockAudioDevice", sdl.unlockAudioDevice) &&
                          bind(library, "SDL_CloseAudioDevice", sdl.closeAudioDevice) &&
                          bind(library, "SDL_GetCurrentAudioDriver", sdl.getCurrentAudioDriver);
    if (!complete) {
      dlclose(library);
      return nullptr;
    }
    return &sdl;
  }();
  return loaded;
}

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}
void ignoreSdlLog(void*, int, SDL_LogPriority, const char*) {}

// ALSA reports a missing card on stderr through its own error handler. The library stays
// loaded, so SDL's later dlopen of it finds the same instance with the handler set.
void silenceAlsa() {
  static const bool done = [] {
    void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return false;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    int (*setHandler)(Handler) = nullptr;
    if (bind(library, "snd_lib_error_set_handler", setHandler)) setHandler(&ignoreAlsaError);
    return true;
  }();
  (void)done;
}

// Gives the calling thread a file table of its own whose standard input, output and error
// are /dev/null. Whatever the sound libraries print, on this thread or the ones SDL starts
// from it, goes nowhere, while the rest of the program keeps the terminal untouched.
bool quietFileTable() {
  if (unshare(CLONE_FILES) != 0) return false;
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  for (int fd = 0; null >= 0 && fd <= 2; ++fd) {
    if (fd != null) dup2(null, fd);
  }
  // The copies of the program's own files would keep them open here (a pipe's write end
  // would never report its end to its reader).
  if (close_range(3, ~0U, 0) != 0) {
    const long limit = std::min(sysconf(_SC_OPEN_MAX), 65536L);
    for (int fd = 3; fd < limit; ++fd) close(fd);
  }
  return null >= 0;
}

}  // namespace

#endif  // QUORBLE_HAVE_SDL2

SdlAudioOutput::SdlAudioOutput() {
  // The signals from outside are handled on the program's own threads, never on the sound
  // threads (SDL's included, which inherit this mask): those have a file table of their own.
  // A fault is the exception: blocked, it would end the process at once, past the handler
  // that hands the terminal back (that handler passes it to the main thread, whose table
  // holds the terminal).
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    sigdelset(&all, fault);
  }
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  thread_ = std::thread([this] { run(); });
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  // A moment, until the thread has its file table: every descriptor the program opens from
  // here on is the program's alone, and tools that follow descriptors (ThreadSanitizer) see
  // the sound thread's changes to its own table come first.
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return ownTable_; });
}

SdlAudioOutput::~SdlAudioOutput() {
  {
    std::lock_guard lock(mutex_);
    quitting_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void SdlAudioOutput::queueTone(int hz, int length32) {
#if QUORBLE_HAVE_SDL2
  const std::int64_t now = monotonicNow();
  std::lock_guard lock(mutex_);
  if (device_ == 0) return;
  sdl_->lockAudioDevice(device_);
  renderer_.add(hz, length32, now);
  sdl_->unlockAudioDevice(device_);
#else
  (void)hz;
  (void)length32;
#endif
}

void SdlAudioOutput::stopTone() {
#if QUORBLE_HAVE_SDL2
  std::lock_guard lock(mutex_);
  if (device_ == 0) return;
  sdl_->lockAudioDevice(device_);
  renderer_.stop();
  sdl_->unlockAudioDevice(device_);
#endif
}

SdlAudioOutput::State SdlAudioOutput::waitUntilSettled(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, timeout, [this] { return state_ != State::opening; });
  return state_;
}

std::string SdlAudioOutput::describe() const {
  std::lock_guard lock(mutex_);
  return description_;
}

void SdlAudioOutput::renderCallback(void* self, std::uint8_t* stream, int bytes) {
  auto* output = static_cast<SdlAudioOutput*>(self);
  output->renderer_.render(reinterpret_cast<std::int16_t*>(stream),
                           static_cast<std::size_t>(bytes) / sizeof(std::int16_t));
}

void SdlAudioOutput::run() {
  pthread_setname_np(pthread_self(), "quorble-sound");
  const auto settle = [this](State state, const char* description) {
    {
      std::lock_guard lock(mutex_);
      state_ = state;
      description_ = description;
    }
    changed_.notify_all();
  };
#if QUORBLE_HAVE_SDL2
  const auto ending = [this] {
    std::lock_guard lock(mutex_);
    return quitting_;
  };
  // Should the thread not get a file table of its own, ALSA's handler and SDL's log still
  // cover what is known to be printed.
  quietFileTable();
#endif
  {
    std::lock_guard lock(mutex_);
    ownTable_ = true;
  }
  changed_.notify_all();
#if QUORBLE_HAVE_SDL2
  const SdlLibrary* sdl = loadSdl();
  if (sdl == nullptr) {
    settle(State::silentNoLibrary, "libSDL2-2.0.so.0 could not be loaded");
    return;
  }
  if (ending()) {  // a program that ends at once (no terminal) does not wait for sound
    settle(State::silentNoDevice, "closed before the device was opened");
    return;
  }
  silenceAlsa();
  sdl->logSetOutputFunction(&ignoreSdlLog, nullptr);
  // SDL's event subsystem would otherwise swallow SIGINT and SIGTERM.
  sdl->setHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");

  SDL_AudioSpec want{};
  want.freq = sampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = bufferSamples;
  want.callback = &SdlAudioOutput::renderCallback;
  want.userdata = this;
  const auto openDevice = [&]() -> SDL_AudioDeviceID {
    SDL_AudioSpec have{};
    return sdl->openAudioDevice(nullptr, 0, &want, &have, 0);
  };

  SDL_AudioDeviceID device = 0;
  if (sdl->init(SDL_INIT_AUDIO) == 0) device = openDevice();
  if (device == 0) {
    // A driver whose device cannot be opened does not hand over to the next one by itself.
    sdl->quitSubSystem(SDL_INIT_AUDIO);
    sdl->setHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    if (sdl->initSubSystem(SDL_INIT_AUDIO) == 0) device = openDevice();
  }
  if (device == 0) {
    sdl->quit();
    settle(State::silentNoDevice, "no SDL audio driver could open a device");
    return;
  }
  {
    std::lock_guard lock(mutex_);
    sdl_ = sdl;
    device_ = device;
  }
  sdl->pauseAudioDevice(device, 0);
  settle(State::playing, sdl->getCurrentAudioDriver());

  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return quitting_; });
    device_ = 0;
  }
  sdl->closeAudioDevice(device);
  sdl->quit();
#else
  settle(State::silentNoLibrary, "built without SDL2");
#endif
}

}  // namespace quorble

#include "console/audio/sdl_audio_output.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if QUORBLE_HAVE_SDL2
#include <SDL.h>
#endif

#include "console/audio/quiet_thread.h"
#include "console/audio/runtime_library.h"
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
  decltype(&SDL_GetAudioDeviceStatus) getAudioDeviceStatus;
  decltype(&SDL_CloseAudioDevice) closeAudioDevice;
  decltype(&SDL_GetCurrentAudioDriver) getCurrentAudioDriver;
};

namespace {

// Loaded once and kept for the rest of the run; null when the library is not installed.
const SdlLibrary* loadSdl() {
  static const SdlLibrary* const loaded = []() -> const SdlLibrary* {
    RuntimeLibrary library("libSDL2-2.0.so.0");
    if (!library.loaded()) return nullptr;
    static SdlLibrary sdl{};
    const bool complete = library.bind("SDL_Init", sdl.init) &&
                          library.bind("SDL_InitSubSystem", sdl.initSubSystem) &&
                          library.bind("SDL_QuitSubSystem", sdl.quitSubSystem) &&
                          library.bind("SDL_Quit", sdl.quit) &&
                          library.bind("SDL_SetHint", sdl.setHint) &&
                          library.bind("SDL_SetHintWithPriority", sdl.setHintWithPriority) &&
                          library.bind("SDL_LogSetOutputFunction", sdl.logSetOutputFunction) &&
                          library.bind("SDL_OpenAudioDevice", sdl.openAudioDevice) &&
                          library.bind("SDL_PauseAudioDevice", sdl.pauseAudioDevice) &&
                          library.bind("SDL_GetAudioDeviceStatus", sdl.getAudioDeviceStatus) &&
                          library.bind("SDL_CloseAudioDevice", sdl.closeAudioDevice) &&
                          library.bind("SDL_GetCurrentAudioDriver", sdl.getCurrentAudioDriver);
    if (!complete) {
      library.close();
      return nullptr;
    }
    return &sdl;
  }();
  return loaded;
}

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}
void ignoreSdlLog(void*, int, SDL_LogPriority, const char*) {}

// ALSA reports a missing card on stderr through its own error handler. The library stays
// loaded, so SDL, loading it later, finds the same instance with the handler set.
void silenceAlsa() {
  static const bool done = [] {
    const RuntimeLibrary library("libasound.so.2");
    if (!library.loaded()) return false;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    int (*setHandler)(Handler) = nullptr;
    if (library.bind("snd_lib_error_set_handler", setHandler)) setHandler(&ignoreAlsaError);
    return true;
  }();
  (void)done;
}

}  // namespace

#endif  // QUORBLE_HAVE_SDL2

SdlAudioOutput::SdlAudioOutput(std::chrono::milliseconds quietSpell)
    : quietSamples_(std::max<std::int64_t>(bufferSamples, quietSpell.count() * sampleRate / 1000)) {
  thread_ = startSoundThread([this] { run(); });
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
  const std::int64_t now = monotonicNow();
  std::lock_guard lock(mutex_);
  if (state_ == State::silentNoLibrary) return;
  {
    std::lock_guard render(renderMutex_);
    renderer_.add(hz, length32, now);
  }
  quietNoted_.store(false);
  if (!open_ && !wanted_) {
    wanted_ = true;
    changed_.notify_all();
  }
}

void SdlAudioOutput::stopTone() {
  std::lock_guard render(renderMutex_);
  renderer_.stop();
}

SdlAudioOutput::State SdlAudioOutput::waitUntilSettled(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, timeout, [this] { return state_ != State::loading; });
  return state_;
}

bool SdlAudioOutput::waitUntilOpen(bool open, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, timeout, [&] { return open_ == open && (open || !wanted_); });
  return open_;
}

std::string SdlAudioOutput::describe() const {
  std::lock_guard lock(mutex_);
  return description_;
}

int SdlAudioOutput::opens() const {
  std::lock_guard lock(mutex_);
  return opens_;
}

void SdlAudioOutput::renderCallback(void* self, std::uint8_t* stream, int bytes) {
  auto* output = static_cast<SdlAudioOutput*>(self);
  auto* samples = reinterpret_cast<std::int16_t*>(stream);
  const auto count = static_cast<std::size_t>(bytes) / sizeof(std::int16_t);
  const std::int64_t now = monotonicNow();
  output->lastCallback_.store(now);
  bool quiet = false;
  {
    std::lock_guard render(output->renderMutex_);
    if (output->closing_) {
      std::memset(stream, 0, static_cast<std::size_t>(bytes));
      return;
    }
    output->renderer_.render(samples, count, now);
    quiet = !output->renderer_.busy() && output->renderer_.quietSamples() >= output->quietSamples_;
  }
  if (quiet && !output->quietNoted_.exchange(true)) output->changed_.notify_all();
}

void SdlAudioOutput::run() {
  pthread_setname_np(pthread_self(), "quorble-sound");
#if QUORBLE_HAVE_SDL2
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
  {
    std::lock_guard lock(mutex_);
    state_ = State::ready;
    description_ = "no tone yet";
  }
  changed_.notify_all();

  std::unique_lock lock(mutex_);
  for (;;) {
    if (open_) {
      // The callback says when the tones have been played; the device is also looked at now
      // and then, for a sound server that has gone.
      changed_.wait_for(lock, std::chrono::milliseconds(100),
                        [this] { return quitting_ || quietNoted_.load(); });
    } else if (!changed_.wait_for(lock, idleLimit, [this] { return quitting_ || wanted_; })) {
      lock.unlock();
      stopSdlAudio();
      lock.lock();
      changed_.wait(lock, [this] { return quitting_ || wanted_; });
    }
    if (quitting_) break;

    if (sdl_ == nullptr) {
      // The library is loaded for the first tone: a program that never sounds one (quit at
      // the menu) neither loads it nor pays for unmapping it at its end.
      lock.unlock();
      const SdlLibrary* sdl = startSdl();
      lock.lock();
      if (sdl == nullptr) {
        state_ = State::silentNoLibrary;
        description_ = "libSDL2-2.0.so.0 could not be loaded";
        wanted_ = false;
        changed_.notify_all();
        break;
      }
      sdl_ = sdl;
    }

    if (!open_) {
      lock.unlock();
      std::string driver;
      const bool opened = openDevice(driver);
      lock.lock();
      open_ = opened;
      wanted_ = false;
      opens_ += opened ? 1 : 0;
      description_ = driver;
      if (!opened) {
        // Not heard; the next tone tries again.
        std::lock_guard render(renderMutex_);
        renderer_.stop();
      }
      changed_.notify_all();
      continue;
    }

    const std::int64_t stalled = monotonicNow() - lastCallback_.load();
    const bool lost = sdl_->getAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED ||
                      stalled > std::chrono::nanoseconds(stallLimit).count();
    bool played = false;
    if (quietNoted_.exchange(false) || lost) {
      std::lock_guard render(renderMutex_);
      played = !renderer_.busy() && renderer_.quietSamples() >= quietSamples_;
      if (played || lost) closing_ = true;
    }
    if (!played && !lost) continue;

    lock.unlock();
    closeDevice(lost);
    lock.lock();
    open_ = false;
    if (lost) description_ += ": the device stopped (the sound server went away)";
    {
      std::lock_guard render(renderMutex_);
      closing_ = false;
      renderer_.restart(monotonicNow());
      // Tones that came while it closed open the next device at once.
      wanted_ = renderer_.busy();
    }
    changed_.notify_all();
  }
  lock.unlock();
  if (open_) closeDevice(false);
  stopSdlAudio();
  lock.lock();
  open_ = false;
#else
  {
    std::lock_guard lock(mutex_);
    state_ = State::silentNoLibrary;
    description_ = "built without SDL2";
  }
  changed_.notify_all();
#endif
}

#if QUORBLE_HAVE_SDL2

const SdlLibrary* SdlAudioOutput::startSdl() {
  const SdlLibrary* sdl = loadSdl();
  if (sdl == nullptr) return nullptr;
  silenceAlsa();
  sdl->logSetOutputFunction(&ignoreSdlLog, nullptr);
  // SDL's event subsystem would otherwise swallow SIGINT and SIGTERM.
  sdl->setHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The name the sound server shows for the stream, on every driver.
  sdl->setHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "quorble");
  sdl->setHint(SDL_HINT_APP_NAME, "quorble");
  return sdl;
}

bool SdlAudioOutput::openDevice(std::string& driver) {
  SDL_AudioSpec want{};
  want.freq = sampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = bufferSamples;
  want.callback = &SdlAudioOutput::renderCallback;
  want.userdata = this;
  {
    std::lock_guard render(renderMutex_);
    renderer_.restart(monotonicNow());
  }
  // SDL's audio stays started with the driver that opened the last device; when that one
  // cannot open another (its server went away, or another took over), SDL's audio starts
  // afresh. A hint names the driver to try; none: SDL's own order.
  SDL_AudioDeviceID device = 0;
  if (started_) {
    SDL_AudioSpec have{};
    device = sdl_->openAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) stopSdlAudio();
  }
  const auto tryDriver = [&](const char* name) -> SDL_AudioDeviceID {
    sdl_->setHint(SDL_HINT_AUDIODRIVER, name);
    if (sdl_->initSubSystem(SDL_INIT_AUDIO) != 0) return 0;
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID opened = sdl_->openAudioDevice(nullptr, 0, &want, &have, 0);
    if (opened == 0) sdl_->quitSubSystem(SDL_INIT_AUDIO);
    started_ = opened != 0;
    return opened;
  };
  // SDL tries PulseAudio before PipeWire; where PipeWire runs, its own driver is the shorter
  // way. A driver chosen in the environment is the user's.
  const char* chosen = std::getenv("SDL_AUDIODRIVER");
  if (device == 0 && (chosen == nullptr || *chosen == '\0')) device = tryDriver("pipewire");
  if (device == 0) device = tryDriver(nullptr);
  if (device == 0) {
    driver = "no SDL audio driver could open a device";
    return false;
  }
  device_ = device;
  lastCallback_.store(monotonicNow());
  driver = sdl_->getCurrentAudioDriver();
  sdl_->pauseAudioDevice(device, 0);
  return true;
}

void SdlAudioOutput::closeDevice(bool lost) {
  sdl_->closeAudioDevice(device_);
  device_ = 0;
  if (lost) stopSdlAudio();
}

void SdlAudioOutput::stopSdlAudio() {
  if (started_) sdl_->quitSubSystem(SDL_INIT_AUDIO);
  started_ = false;
}

#else

bool SdlAudioOutput::openDevice(std::string& driver) {
  driver = "built without SDL2";
  return false;
}

const SdlLibrary* SdlAudioOutput::startSdl() {
  return nullptr;
}

void SdlAudioOutput::closeDevice(bool) {}

void SdlAudioOutput::stopSdlAudio() {}

#endif  // QUORBLE_HAVE_SDL2

}  // namespace quorble

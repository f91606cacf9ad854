// The real output: an SDL2 audio device, opened for a play and closed when nothing sounds (an
// open device wakes the process once per buffer, even when silent). SDL's audio is started
// afresh for every open, so a sound server that comes up after the clock is found by the next
// play. A housekeeping thread closes the device and lets the synthesizer go; it lives only
// while there is something to do, so an idle clock has no sound thread at all.
#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "mmsystem/mixer.h"
#include "mmsystem/sound_files.h"
#include "mmsystem/sound_libraries.h"
#include "mmsystem/sound_presence.h"

namespace platform::sound {

namespace {

void SilentAlsa(const char*, int, const char*, int, const char*, ...) {}

// libasound, loaded here first and kept, so that what is set on it is what SDL's copy uses;
// null where there is none.
void* Alsa() {
  static void* const lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
  return lib;
}

// Without a sound card ALSA prints its own complaints ("ALSA lib ...") on the terminal before
// SDL reports the failure we pass on.
void QuietAlsa() {
  static const bool done = [] {
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (void* lib = Alsa())
      if (auto set = reinterpret_cast<SetHandler>(dlsym(lib, "snd_lib_error_set_handler")))
        set(SilentAlsa);
    return true;
  }();
  (void)done;
}

// ALSA keeps the configuration it parsed for the device (about 80 kB) for the life of the
// process unless told; the next open reads it again.
void ForgetAlsaConfig() {
  using FreeGlobal = int (*)();
  if (void* lib = Alsa())
    if (auto free = reinterpret_cast<FreeGlobal>(dlsym(lib, "snd_config_update_free_global")))
      free();
}

void QuitAudio(const SdlLibrary& sdl) {
  sdl.SDL_QuitSubSystem(SDL_INIT_AUDIO);
  ForgetAlsaConfig();
}

class SdlAudio : public Output {
 public:
  bool MayOpen(std::string& reason) override { return SoundOutputMayExist(reason); }

  bool Open(std::string& reason, int bufferFrames) override {
    if (!MayOpen(reason)) return false;
    const SdlLibrary* sdl = Sdl();
    if (!sdl) {
      reason = LibraryError();
      return false;
    }
    QuietAlsa();
    // The clock handles its own signals; SDL must not take SIGINT and SIGTERM.
    sdl->SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    sdl->SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Quorvel");
    if (sdl->SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      reason = sdl->SDL_GetError();
      ForgetAlsaConfig();
      return false;
    }
    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(bufferFrames);
    want.callback = [](void*, Uint8* stream, int bytes) {
      RenderMix(reinterpret_cast<float*>(stream), bytes / static_cast<int>(2 * sizeof(float)));
    };
    SDL_AudioSpec have{};
    device_ = sdl->SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device_) {
      reason = sdl->SDL_GetError();
      QuitAudio(*sdl);
      return false;
    }
    sdl->SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  void Close() override {
    if (!device_) return;
    const SdlLibrary& sdl = *Sdl();
    sdl.SDL_CloseAudioDevice(device_);
    device_ = 0;
    QuitAudio(sdl);
  }

  int64_t NowMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  void Wake() override {
    std::lock_guard lock(mutex_);
    poked_ = true;
    if (running_) {
      cv_.notify_one();
      return;
    }
    running_ = true;
    std::thread([this] { Housekeeping(); }).detach();
  }

 private:
  // Runs until nothing is left to do: the output closed and no release pending, or a sound
  // still playing, whose end (or stop) wakes it again.
  void Housekeeping() {
    std::unique_lock lock(mutex_);
    for (;;) {
      poked_ = false;
      lock.unlock();
      std::optional<int64_t> next = Housekeep();
      lock.lock();
      if (poked_) continue;
      if (!next) break;
      const auto at = std::chrono::steady_clock::time_point(std::chrono::milliseconds(*next));
      cv_.wait_until(lock, at, [this] { return poked_; });
    }
    running_ = false;
  }

  SDL_AudioDeviceID device_ = 0;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool poked_ = false;
  bool running_ = false;
};

}  // namespace

Output& SdlOutput() {
  static SdlAudio* output = new SdlAudio;  // the housekeeping thread outlives every exit path
  return *output;
}

}  // namespace platform::sound

#include "mmsystem/sound_presence.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace platform::sound {

namespace {

// Settings that name an output or a server outright: whatever they say, the open decides.
constexpr const char* kChosenOutput[] = {"SDL_AUDIODRIVER", "PULSE_SERVER", "PIPEWIRE_REMOTE",
                                         "JACK_DEFAULT_SERVER", "ALSA_CONFIG_PATH"};

struct Look {
  const SoundPlaces& places;

  std::string Env(const char* name) const {
    const char* v = places.environment(name);
    return v ? v : "";
  }
  bool Exists(const std::string& path) const {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0;
  }
  // Whether an entry of a folder passes `test` (given its name).
  template <class Test>
  bool AnyEntry(const std::string& folder, Test test) const {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    bool found = false;
    while (dirent* e = found ? nullptr : readdir(dir)) found = test(std::string_view(e->d_name));
    closedir(dir);
    return found;
  }
  bool HasEntry(const std::string& folder, std::string_view prefix, std::string_view suffix) const {
    return AnyEntry(folder, [&](std::string_view name) {
      return name.size() >= prefix.size() + suffix.size() && name.starts_with(prefix) &&
             name.ends_with(suffix);
    });
  }
  // A sound server's socket: PulseAudio's (PipeWire's pulse server too) or PipeWire's own,
  // where their client libraries look for it.
  bool ServerSocket() const {
    std::vector<std::string> runtime;
    for (const char* name : {"XDG_RUNTIME_DIR", "PIPEWIRE_RUNTIME_DIR"})
      if (!Env(name).empty()) runtime.push_back(Env(name));
    runtime.push_back(places.root + "/run/user/" + std::to_string(getuid()));
    for (const std::string& dir : runtime)
      if (Exists(dir + "/pulse/native") || Exists(dir + "/pipewire-0")) return true;
    if (!Env("PULSE_RUNTIME_PATH").empty() && Exists(Env("PULSE_RUNTIME_PATH") + "/native"))
      return true;
    if (Exists(places.root + "/run/pulse/native")) return true;  // a system-wide server
    // Without XDG_RUNTIME_DIR, libpulse keeps its socket under ~/.config/pulse/*-runtime.
    const std::string pulseConfig = Env("HOME") + "/.config/pulse";
    return AnyEntry(pulseConfig, [&](std::string_view name) {
      return name.size() > 8 && name.ends_with("-runtime") &&
             Exists(pulseConfig + "/" + std::string(name) + "/native");
    });
  }
  // A PulseAudio that its client library would start on demand.
  bool StartableServer() const {
    std::string path = Env("PATH");
    for (size_t at = 0; at <= path.size();) {
      const size_t end = std::min(path.find(':', at), path.size());
      const std::string dir = path.substr(at, end - at);
      if (!dir.empty() && access((dir + "/pulseaudio").c_str(), X_OK) == 0) return true;
      at = end + 1;
    }
    return false;
  }
  // ALSA's own way out: a playback device, or a configuration that may route elsewhere.
  bool AlsaOutput() const {
    if (HasEntry(places.root + "/dev/snd", "pcmC", "p")) return true;
    const std::string home = Env("HOME");
    const std::string config = Env("XDG_CONFIG_HOME").empty() ? home + "/.config"
                                                               : Env("XDG_CONFIG_HOME");
    return Exists(places.root + "/etc/asound.conf") || Exists(home + "/.asoundrc") ||
           Exists(config + "/alsa/asoundrc");
  }
  bool JackServer() const { return HasEntry(places.root + "/dev/shm", "jack", ""); }
};

}  // namespace

bool SoundOutputMayExist(const SoundPlaces& places, std::string& reason) {
  const Look look{places};
  for (const char* name : kChosenOutput)
    if (!look.Env(name).empty()) return true;
  if (look.ServerSocket() || look.StartableServer() || look.AlsaOutput() || look.JackServer())
    return true;
  reason = "no sound server is running and no sound card was found";
  return false;
}

bool SoundOutputMayExist(std::string& reason) {
  return SoundOutputMayExist(SoundPlaces{[](const char* name) -> const char* {
                                           return std::getenv(name);
                                         },
                                         ""},
                             reason);
}

}  // namespace platform::sound

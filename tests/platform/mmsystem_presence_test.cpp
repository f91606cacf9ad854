// Whether a sound output could be there, told from a few files before anything is opened.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "mmsystem/sound_presence.h"
#include "support/temp_dir.h"

namespace {

using namespace platform::sound;
using quorvel::test::TempDir;

// The variables of the case being run. FakeEnv is a plain function and can capture nothing, so it
// finds them here; the pointer must be set before SoundOutputMayExist is called.
std::map<std::string, std::string>* environment = nullptr;

// Answers like getenv: null for a name that is not in the map. The text belongs to the map and
// lives as long as the entry does.
const char* FakeEnv(const char* name) {
  auto it = environment->find(name);
  return it == environment->end() ? nullptr : it->second.c_str();
}

struct Case {
  const char* what;
  std::map<std::string, std::string> env;  // "@" stands for the root folder
  std::vector<std::string> files;          // under the root; "*" at the end: executable
  bool present;
};

const Case kCases[] = {
    {"nothing at all", {}, {}, false},
    {"SDL told which output to use", {{"SDL_AUDIODRIVER", "disk"}}, {}, true},
    {"a named PulseAudio server", {{"PULSE_SERVER", "tcp:speaker.lan"}}, {}, true},
    {"a named PipeWire server", {{"PIPEWIRE_REMOTE", "pipewire-1"}}, {}, true},
    {"PulseAudio's socket", {{"XDG_RUNTIME_DIR", "@/xdg"}}, {"xdg/pulse/native"}, true},
    {"PipeWire's socket", {{"XDG_RUNTIME_DIR", "@/xdg"}}, {"xdg/pipewire-0"}, true},
    {"a runtime folder without a server", {{"XDG_RUNTIME_DIR", "@/xdg"}}, {"xdg/bus"}, false},
    {"the user's runtime folder, unnamed", {}, {"run/user/UID/pipewire-0"}, true},
    {"a system-wide PulseAudio", {}, {"run/pulse/native"}, true},
    {"libpulse's socket without a runtime folder",
     {{"HOME", "@/home"}},
     {"home/.config/pulse/0123abcd-runtime/native"},
     true},
    {"a PulseAudio that starts on demand", {{"PATH", "@/bin"}}, {"bin/pulseaudio*"}, true},
    {"a pulseaudio that cannot run", {{"PATH", "@/bin"}}, {"bin/pulseaudio"}, false},
    {"a playback device", {}, {"dev/snd/pcmC0D0p", "dev/snd/controlC0"}, true},
    {"a capture device only", {}, {"dev/snd/pcmC0D0c", "dev/snd/controlC0"}, false},
    {"the user's ALSA setting", {{"HOME", "@/home"}}, {"home/.asoundrc"}, true},
    {"the system's ALSA setting", {}, {"etc/asound.conf"}, true},
    {"a JACK server", {}, {"dev/shm/jack_default_0_0"}, true},
};

// Replaces a leading "@" by the root, so "@/xdg" becomes root + "/xdg". Other values, the empty
// one included, come back unchanged.
std::string Rooted(const std::string& value, const std::string& root) {
  return value[0] == '@' ? root + value.substr(1) : value;
}

TEST(SoundPresence, AnOutputCountsAsThereWhenAServerADeviceOrASettingCouldAnswer) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir root;
    // HOME and PATH begin as folders that are not created, so a case finds something there only if
    // it sets them itself.
    std::map<std::string, std::string> env{{"HOME", root / "nohome"}, {"PATH", root / "nobin"}};
    for (const auto& [name, value] : c.env) env[name] = Rooted(value, root.path());
    for (std::string file : c.files) {
      const bool executable = file.back() == '*';
      if (executable) file.pop_back();
      // The per-user runtime folder carries the real user id: for user 1000 the file is
      // run/user/1000/pipewire-0.
      if (const size_t uid = file.find("UID"); uid != std::string::npos)
        file.replace(uid, 3, std::to_string(getuid()));
      const std::filesystem::path path = root / file;
      std::filesystem::create_directories(path.parent_path());
      // Ordinary one-byte files take the place of sockets and device nodes, so the answer here
      // rests on names and, for pulseaudio, on the execute permission.
      std::ofstream(path).put('\n');
      if (executable) chmod(path.c_str(), 0755);
    }
    environment = &env;
    std::string reason;
    EXPECT_EQ(SoundOutputMayExist(SoundPlaces{FakeEnv, root.path()}, reason), c.present);
    // The reason must be filled exactly when no output is expected.
    EXPECT_EQ(reason.empty(), c.present) << reason;
    environment = nullptr;
  }
}

}  // namespace

// The sound layer on SDL's disk output, which plays in real time into a file:
// - the time from MCI_OPEN and MCI_PLAY of a chime to its first audible sample, cold (the
//   SoundFont not loaded) and warm, beside FluidSynth's own load of the same SoundFont;
// - resident memory before a chime, while it plays and a minute after it, and the wake-ups of
//   the sound layer's threads while nothing plays.
// - resident memory a minute after the first chime of a process, against the same process
//   before it: the figure that counts, since a clock that chimes once carries it all day.
// Targets: first sound within 150 ms cold with TimGM6mb; memory back within 1 MB of what it
// was before the chime a minute after it; no wake-ups while nothing plays.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fluidsynth.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "chimes/chime_file.h"
#include "disk_output.h"
#include "internal/sound_output.h"
#include "platform/mmsystem.h"
#include "resources/resources.h"
#include "schedule/time_snapshot.h"
#include "settings/settings_file.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

struct Setup {
  quorvel::test::TempDir folder{"quorvel-bench-sound"};
  std::string dir = folder.path(), output, chime;
  Setup() {
    resources::InstallProgram();
    output = dir + "/output.raw";
    setenv("QUORVEL_WINDIR", dir.c_str(), 1);
    setenv("QUORVEL_SOUNDFONT", kSoundFont, 1);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    static char path[kChimePathSize];
    std::snprintf(path, sizeof path, "%s/chime.mid", dir.c_str());
    ChimeFilePath = path;
    WriteChimeFile(1);
    chime = path;
  }
};

Setup& Files() {
  static Setup setup;
  return setup;
}

// Whether anything of the sound layer or FluidSynth has run in this process yet.
bool soundUsed = false;
void SoundUsed() {
  Files();
  soundUsed = true;
}

MCIDEVICEID OpenChime() {
  MCI_OPEN_PARMS p;
  p.lpstrDeviceType = "sequencer";
  p.lpstrElementName = Files().chime.c_str();
  if (mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT | MCI_WAIT,
                     reinterpret_cast<DWORD_PTR>(&p)) != 0)
    return 0;
  return p.wDeviceID;
}

void Command(MCIDEVICEID id, UINT message, DWORD flags = MCI_WAIT) {
  MCI_GENERIC_PARMS p;
  mciSendCommand(id, message, flags, reinterpret_cast<DWORD_PTR>(&p));
}

// From the start of MCI_OPEN to the moment the first audible sample plays: the commands' own
// time, then the sample's place in the output, which plays in real time from the open.
void FirstSound(benchmark::State& state, bool cold) {
  SoundUsed();
  for (auto _ : state) {
    if (cold) platform::sound::ReleaseSynthesizer();
    const auto start = Clock::now();
    const MCIDEVICEID id = OpenChime();
    MCI_PLAY_PARMS play;
    const MCIERROR e = mciSendCommand(id, MCI_PLAY, 0, reinterpret_cast<DWORD_PTR>(&play));
    const double commandsMs =
        std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!id || e) {
      state.SkipWithError("the chime does not play");
      break;
    }
    std::this_thread::sleep_for(300ms);
    const long frame = FirstAudibleFrame(Files().output);
    Command(id, MCI_STOP);
    Command(id, MCI_CLOSE);
    WaitForOutputClosed();
    if (frame < 0) {
      state.SkipWithError("nothing audible in the first 300 ms");
      break;
    }
    state.SetIterationTime((commandsMs + frame * 1000.0 / 44100) / 1000);
  }
}

void FirstSoundCold(benchmark::State& state) {
  FirstSound(state, true);
}
void FirstSoundWarm(benchmark::State& state) {
  FirstSound(state, false);
}

// FluidSynth's own: a synthesizer made and the SoundFont loaded, nothing else.
void FluidSynthLoadsTheSoundFont(benchmark::State& state) {
  SoundUsed();
  for (auto _ : state) {
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setint(settings, "synth.lock-memory", 0);
    fluid_synth_t* synth = new_fluid_synth(settings);
    benchmark::DoNotOptimize(fluid_synth_sfload(synth, kSoundFont, 1));
    state.PauseTiming();
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    state.ResumeTiming();
  }
}

// A line of /proc/self/status in kB: "VmRSS", or its parts "RssAnon" (heap and stacks) and
// "RssFile" (pages of the program and its libraries).
long StatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(key) + ":";
  while (std::getline(in, line))
    if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
  return -1;
}

// Context switches of every thread but the main one: the sound layer's threads.
long SoundThreadSwitches() {
  long total = 0;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return -1;
  const std::string self = std::to_string(getpid());
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.' || self == e->d_name) continue;
    std::ifstream in(std::string("/proc/self/task/") + e->d_name + "/status");
    std::string line;
    while (std::getline(in, line))
      if (line.find("ctxt_switches:") != std::string::npos)
        total += std::atol(line.c_str() + line.find(':') + 1);
  }
  closedir(dir);
  return total;
}

struct Resident {
  long rss = StatusKb("VmRSS"), anon = StatusKb("RssAnon"), file = StatusKb("RssFile");
};

void PlayAChimeFor(std::chrono::milliseconds length) {
  MCI_PLAY_PARMS play;
  const MCIDEVICEID id = OpenChime();
  mciSendCommand(id, MCI_PLAY, 0, reinterpret_cast<DWORD_PTR>(&play));
  std::this_thread::sleep_for(length);
  Command(id, MCI_STOP);
  Command(id, MCI_CLOSE);
  WaitForOutputClosed();
}

// The first chime of a process brings in SDL's audio, FluidSynth's tables and the libraries'
// code; the housekeeping lets the synthesizer go on its own 30 s after the sound. RssFile is
// the libraries' pages, which the kernel may drop when memory is short; RssAnon is the heap,
// the stacks and the libraries' own data.
void FirstChimeOfAProcess(benchmark::State& state) {
  if (soundUsed) {
    state.SkipWithError("must run first in its process: --benchmark_filter=FirstChimeOfAProcess");
    return;
  }
  SoundUsed();
  for (auto _ : state) {
    const Resident fresh;
    const auto played = Clock::now();
    PlayAChimeFor(1s);
    std::this_thread::sleep_until(played + 60s);
    const Resident after;
    state.counters["rss_fresh_kB"] = static_cast<double>(fresh.rss);
    state.counters["rss_60s_after_minus_fresh_kB"] = static_cast<double>(after.rss - fresh.rss);
    state.counters["anon_60s_after_minus_fresh_kB"] = static_cast<double>(after.anon - fresh.anon);
    state.counters["file_60s_after_minus_fresh_kB"] = static_cast<double>(after.file - fresh.file);
  }
}

// A chime once the first has been played and let go.
void MemoryAndWakeUpsAroundAChime(benchmark::State& state) {
  SoundUsed();
  for (auto _ : state) {
    PlayAChimeFor(200ms);
    platform::sound::ReleaseSynthesizer();

    const long before = StatusKb("VmRSS"), anonBefore = StatusKb("RssAnon");
    const auto played = Clock::now();
    MCI_PLAY_PARMS play;
    const MCIDEVICEID id = OpenChime();
    mciSendCommand(id, MCI_PLAY, 0, reinterpret_cast<DWORD_PTR>(&play));
    std::this_thread::sleep_for(1s);
    const long during = StatusKb("VmRSS");
    Command(id, MCI_STOP);
    Command(id, MCI_CLOSE);
    WaitForOutputClosed();
    // The synthesizer goes 30 s after the last sound; count the wake-ups after that.
    std::this_thread::sleep_until(played + 35s);
    const long switchesFrom = SoundThreadSwitches();
    std::this_thread::sleep_until(played + 65s);
    const long switchesTo = SoundThreadSwitches();
    const long after = StatusKb("VmRSS"), anonAfter = StatusKb("RssAnon");
    state.counters["rss_before_kB"] = static_cast<double>(before);
    state.counters["rss_during_kB"] = static_cast<double>(during);
    state.counters["rss_60s_after_kB"] = static_cast<double>(after);
    state.counters["rss_after_minus_before_kB"] = static_cast<double>(after - before);
    state.counters["anon_after_minus_before_kB"] = static_cast<double>(anonAfter - anonBefore);
    state.counters["sound_wakeups_per_min"] = (switchesTo - switchesFrom) * 2.0;
  }
}

}  // namespace

// First, while the process is fresh.
BENCHMARK(FirstChimeOfAProcess)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(FluidSynthLoadsTheSoundFont)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(FirstSoundCold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(FirstSoundWarm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(MemoryAndWakeUpsAroundAChime)->Unit(benchmark::kSecond)->Iterations(1);

BENCHMARK_MAIN();

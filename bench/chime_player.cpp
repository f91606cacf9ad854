// The chime player's start on SDL's disk output, which plays in real time into a file:
// - from PlayChime (the file written, the sequencer opened and started, the port's channels
//   checked) to the first audible sample, cold (SoundFont not loaded) and warm. The tick that
//   posts the quarter's chime comes within 62 ms of the quarter's second by the tick rule, so
//   quarter to sound is at most that plus what is measured here;
// - resident memory of the idle player, while a chime plays and 60 s after it.
// Targets: at most 150 ms cold with TimGM6mb, 20 ms warm (both after the tick); memory 60 s after
// a chime within 1 MB of the idle player's once the first sound of the run is counted apart.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "chimes/chime_player.h"
#include "common/app_state.h"
#include "disk_output.h"
#include "internal/sound_output.h"
#include "platform/mmsystem.h"
#include "resources/resources.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Setup {
  std::string dir, output;
  Setup() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorvel-bench-chime-XXXXXX";
    dir = mkdtemp(pattern.data()) ? pattern : "";
    output = dir + "/output.raw";
    setenv("QUORVEL_WINDIR", dir.c_str(), 1);
    setenv("TMPDIR", dir.c_str(), 1);  // the player's temporary chimes
    setenv("QUORVEL_SOUNDFONT", "/usr/share/sounds/sf2/TimGM6mb.sf2", 1);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    resources::InstallProgram();
    // No window: the end-of-chime notice goes nowhere, and we are the active program, so the
    // player's yields return at once.
    AppState.appActive = 1;
    InitChimePlayer(HWND());
  }
  ~Setup() {
    StopChime();
    std::string command = "rm -rf '" + dir + "'";
    if (std::system(command.c_str()) != 0)
      std::fputs("could not remove the bench folder\n", stderr);
  }
};

Setup& Files() {
  static Setup setup;
  return setup;
}

void FirstSound(benchmark::State& state, bool cold) {
  Files();
  for (auto _ : state) {
    if (cold) platform::sound::ReleaseSynthesizer();
    const auto start = Clock::now();
    const int playing = PlayChime(1, 1);
    const double commandsMs =
        std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!playing) {
      state.SkipWithError("the chime does not play");
      break;
    }
    std::this_thread::sleep_for(300ms);
    const long frame = FirstAudibleFrame(Files().output);
    StopChime();
    WaitForOutputClosed();
    if (frame < 0) {
      state.SkipWithError("nothing audible in the first 300 ms");
      break;
    }
    state.SetIterationTime((commandsMs + frame * 1000.0 / 44100) / 1000);
  }
}

void PlayChimeToFirstSoundCold(benchmark::State& state) {
  FirstSound(state, true);
}
void PlayChimeToFirstSoundWarm(benchmark::State& state) {
  FirstSound(state, false);
}

long RssKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

void MemoryAroundAChime(benchmark::State& state) {
  Files();
  for (auto _ : state) {
    // The first sound of a run starts SDL's audio and brings the libraries in: counted apart.
    const long fresh = RssKb();
    PlayChime(1, 1);
    std::this_thread::sleep_for(200ms);
    StopChime();
    WaitForOutputClosed();
    platform::sound::ReleaseSynthesizer();

    const long idle = RssKb();
    const auto played = Clock::now();
    PlayChime(2, 1);
    std::this_thread::sleep_for(1s);
    const long during = RssKb();
    std::this_thread::sleep_for(8s);  // its end; the notice goes nowhere, so stop it here
    StopChime();
    WaitForOutputClosed();
    std::this_thread::sleep_until(played + 60s);
    const long after = RssKb();
    state.counters["rss_at_start_kB"] = static_cast<double>(fresh);
    state.counters["rss_idle_kB"] = static_cast<double>(idle);
    state.counters["rss_during_kB"] = static_cast<double>(during);
    state.counters["rss_60s_after_kB"] = static_cast<double>(after);
    state.counters["rss_after_minus_idle_kB"] = static_cast<double>(after - idle);
  }
}

}  // namespace

BENCHMARK(PlayChimeToFirstSoundCold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(PlayChimeToFirstSoundWarm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(MemoryAroundAChime)->Unit(benchmark::kSecond)->Iterations(1);

BENCHMARK_MAIN();

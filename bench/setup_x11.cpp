// How soon a change made in the SetupDialog is on the screen under X11: the real `quorvel`,
// its SetupDialog opened with a left click on the clock. Each sample sends one key through
// XTest and times from just before the key goes out to the moment the server holds the
// clock's new picture, read back with XGetImage after each round trip.
//
//   DISPLAY=:N build/bench_setup_x11     (an X server with a window manager, e.g. Xvfb and
//                                         openbox as scripts/run-x11-tests starts them)
//
// BM_PositionToScreen: Home and End in the Clock Position list, in turn ("Top, Left" and
// "Bottom, Right"); the new picture is the clock at its new corner with all of its text and
// nothing of it left at the old one. Target: within one frame, 16 ms.
// BM_FontToScreen: in the font chooser, Down or Up in the face list, then Apply (Alt+A), timed
// from the Apply; the new picture is the one the same face gave in the warm-up.
// Counters in milliseconds over the samples: *_mean_ms, *_median_ms, *_max_ms.
// clang-format off
#include <benchmark/benchmark.h>
#include "x11/real_clock.h"
// clang-format on

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

namespace {

using xtest::Area;
using xtest::Ms;
using xtest::WaitUntil;

constexpr uint32_t kWallpaper = 0x305070;
constexpr uint32_t kText = 0xFF0000;  // the test settings' red
constexpr int kSamples = 40;
constexpr int kGiveUpMs = 2000;

double NowMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A picture of part of the screen, compared byte for byte.
struct Picture {
  Area area;
  std::vector<uint32_t> pixels;
  bool operator==(const Picture& o) const {
    return area.x == o.area.x && area.y == o.area.y && area.width == o.area.width &&
           area.height == o.area.height && pixels == o.pixels;
  }
};

Picture Take(xtest::ClockScreen& screen, const Area& a) { return {a, screen.Pixels(a)}; }

int Count(const Picture& p, uint32_t rgb) {
  return static_cast<int>(std::count(p.pixels.begin(), p.pixels.end(), rgb));
}

// The clock shown where it stands now, or an empty area while it is hidden.
Area ClockArea(xtest::ClockScreen& screen, Window clock) {
  if (screen.Geometry(clock).map_state != IsViewable) return {};
  return screen.OnScreen(clock);
}

void Report(benchmark::State& state, const char* name, std::vector<double> ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  const double mean = std::accumulate(ms.begin(), ms.end(), 0.0) / static_cast<double>(ms.size());
  state.counters[std::string(name) + "_mean_ms"] = mean;
  state.counters[std::string(name) + "_median_ms"] = ms[ms.size() / 2];
  state.counters[std::string(name) + "_max_ms"] = ms.back();
  state.counters["samples"] = static_cast<double>(ms.size());
  state.SetIterationTime(mean / 1000.0);
}

// The real clock with its SetupDialog open, over a plain wallpaper.
struct OpenSetup {
  xtest::ClockScreen screen;
  std::unique_ptr<xtest::Quorvel> program;
  Window clock = 0;
  const char* error = nullptr;

  OpenSetup() {
    if (!screen.Open()) {
      error = "no X display: run it with DISPLAY set (Xvfb and a window manager)";
      return;
    }
    xtest::SetRootPixmap(kWallpaper);
    program = std::make_unique<xtest::Quorvel>();
    clock = screen.Clock();
    if (!clock) {
      error = "the clock did not start";
      return;
    }
    screen.Settled(clock);
    const Area at = screen.OnScreen(clock);
    screen.Click(1, at.x + 5, at.y + 5);
    if (!screen.Dialog("Quorvel Setup")) error = "the left click opened no SetupDialog";
  }
  ~OpenSetup() {
    if (program && program->pid > 0) {
      kill(program->pid, SIGTERM);
      program->EndsWithin(5000);
    }
  }
};

void BM_PositionToScreen(benchmark::State& state) {
  OpenSetup s;
  if (s.error) {
    state.SkipWithError(s.error);
    return;
  }
  xtest::ClockScreen& screen = s.screen;
  screen.Key("c", true);  // "&Clock Position:"
  for (auto _ : state) {
    std::vector<double> samples;
    int misses = 0;
    for (int k = 0; static_cast<int>(samples.size()) < kSamples && misses < 3; ++k) {
      const Area before = ClockArea(screen, s.clock);
      const int ink = Count(Take(screen, before), kText);
      const bool toTopLeft = k % 2 == 0;
      const double start = NowMs();
      screen.Key(toTopLeft ? "Home" : "End");
      double done = 0;
      while (NowMs() - start < kGiveUpMs) {
        const Area now = ClockArea(screen, s.clock);
        const bool placed = toTopLeft ? now.x <= 8 && now.y <= 8
                                      : now.x + now.width == screen.width &&
                                            now.y + now.height == screen.height;
        if (placed && now.width > 0 && !now.Overlaps(before) &&
            Count(Take(screen, now), kText) >= ink * 9 / 10 &&
            Count(Take(screen, before), kText) == 0) {
          done = NowMs();
          break;
        }
      }
      if (done == 0) {
        ++misses;  // a new minute can change the ink between two samples
        continue;
      }
      if (k >= 2) samples.push_back(done - start);  // the first two warm the caches
      usleep(50 * 1000);                            // the render tick ends
    }
    if (static_cast<int>(samples.size()) < kSamples) {
      state.SkipWithError("the clock did not reach its new place within 2 s, three times");
      break;
    }
    Report(state, "position", samples);
  }
}
BENCHMARK(BM_PositionToScreen)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FontToScreen(benchmark::State& state) {
  OpenSetup s;
  if (s.error) {
    state.SkipWithError(s.error);
    return;
  }
  xtest::ClockScreen& screen = s.screen;
  screen.Key("f", true);  // "Setup &Font && Color"
  if (!screen.Dialog("Font")) {
    state.SkipWithError("the font chooser did not open");
    return;
  }
  // The picture each of two faces gives, once the window has grown to fit both (it only grows
  // while the SetupDialog is open); taken again when a new minute changed it.
  Picture settled[2];
  auto settle = [&](int face) {
    screen.Key(face ? "Down" : "Up");
    screen.Key("a", true);
    Picture last;
    int64_t since = Ms();
    WaitUntil(
        [&] {
          Picture now = Take(screen, ClockArea(screen, s.clock));
          if (!(now == last)) {
            last = std::move(now);
            since = Ms();
          }
          return Ms() - since >= 300;
        },
        3000);
    settled[face] = last;
  };
  for (int round = 0; round < 2; ++round) {
    settle(1);
    settle(0);
  }
  if (settled[0] == settled[1] || Count(settled[1], kText) == 0) {
    state.SkipWithError("the next face gave no other picture");
    return;
  }
  for (auto _ : state) {
    std::vector<double> samples;
    int misses = 0;
    for (int k = 0; static_cast<int>(samples.size()) < kSamples && misses < 3; ++k) {
      const int face = k % 2 == 0 ? 1 : 0;
      screen.Key(face ? "Down" : "Up");
      usleep(30 * 1000);  // the chooser's sample has been drawn
      const double start = NowMs();
      screen.Key("a", true);
      double done = 0;
      while (NowMs() - start < kGiveUpMs) {
        if (Take(screen, ClockArea(screen, s.clock)) == settled[face]) {
          done = NowMs();
          break;
        }
      }
      if (done == 0) {
        ++misses;
        settle(face);
        continue;
      }
      samples.push_back(done - start);
      usleep(50 * 1000);
    }
    if (static_cast<int>(samples.size()) < kSamples) {
      state.SkipWithError("the clock did not show the applied face within 2 s, three times");
      break;
    }
    Report(state, "font", samples);
  }
}
BENCHMARK(BM_FontToScreen)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

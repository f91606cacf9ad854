// The cost of the clock's render tick on the headless screen: a tick that redraws the time line
// and composes, one that changes nothing, and beside them one full-window SRCCOPY.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "app/app_state.h"
#include "app/clock_window.h"
#include "display/backdrop.h"
#include "display/clock_layout.h"
#include "display/clock_render.h"
#include "display/drawing_state.h"
#include "platform/gdi.h"
#include "support/session.h"

namespace {

std::atomic<uint64_t> allocations{0};

quorvel::test::Session& TheSession() {
  static quorvel::test::Session session(WinMain);
  return session;
}

HWND Clock() {
  return TheSession().FindWindow("QuorvelClass", "Quorvel");
}

// Runs the benchmark's loop on the program thread, where the clock's state lives.
template <class Body>
void OnProgramLoop(benchmark::State& state, Body body) {
  TheSession().OnProgram([&] {
    uint64_t before = allocations.load();
    for (auto _ : state) body();
    state.counters["allocs/iter"] = benchmark::Counter(
        static_cast<double>(allocations.load() - before), benchmark::Counter::kAvgIterations);
  });
}

void RenderTickRedrawingTheTimeLine(benchmark::State& state) {
  HWND clock = Clock();
  OnProgramLoop(state, [&] {
    Layout.lastDrawn[kFieldMinute] = -1;  // as at a new minute
    RenderClock(clock);
  });
}

void RenderTickUnchanged(benchmark::State& state) {
  HWND clock = Clock();
  TheSession().OnProgram([&] { RenderClock(clock); });
  OnProgramLoop(state, [&] { RenderClock(clock); });
}

void FullWindowCopy(benchmark::State& state) {
  HWND clock = Clock();
  TheSession().OnProgram([&] {
    HDC dc = GetDC(clock);
    HGDIOBJ previous = SelectObject(Drawing.DrawDC, Placement.ComposeBitmap);
    uint64_t before = allocations.load();
    for (auto _ : state)
      BitBlt(dc, 0, 0, Placement.windowWidth, Placement.windowHeight, Drawing.DrawDC, 0, 0,
             SRCCOPY);
    state.counters["allocs/iter"] = benchmark::Counter(
        static_cast<double>(allocations.load() - before), benchmark::Counter::kAvgIterations);
    SelectObject(Drawing.DrawDC, previous);
    ReleaseDC(clock, dc);
    state.counters["window_px"] = Placement.windowWidth * Placement.windowHeight;
  });
}

// Peak resident memory of this process after the program started (kB).
void PeakMemoryAfterStart(benchmark::State& state) {
  Clock();
  long peak = 0;
  if (FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status))
      if (std::strncmp(line, "VmHWM:", 6) == 0) peak = std::atol(line + 6);
    std::fclose(status);
  }
  for (auto _ : state) benchmark::DoNotOptimize(peak);
  state.counters["peak_rss_kB"] = static_cast<double>(peak);
}

BENCHMARK(RenderTickRedrawingTheTimeLine)->UseRealTime();
BENCHMARK(RenderTickUnchanged)->UseRealTime();
BENCHMARK(FullWindowCopy)->UseRealTime();
BENCHMARK(PeakMemoryAfterStart)->Iterations(1);

}  // namespace

// Counts every heap allocation, so the benchmarks can show that a tick makes none.
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
#pragma GCC diagnostic pop

BENCHMARK_MAIN();

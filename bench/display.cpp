// The cost of the clock's render tick on the headless screen: a tick that redraws the time line
// and composes (warm, and with the caches flushed as after a minute asleep), one that changes
// nothing, and beside them one full-window SRCCOPY; and the peak memory after start.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "allocation_count.h"
#include "app/clock_window.h"
#include "common/app_state.h"
#include "display/backdrop.h"
#include "display/clock_layout.h"
#include "display/clock_render.h"
#include "display/drawing_state.h"
#include "platform/gdi.h"
#include "support/session.h"

namespace {

quorvel::test::Session& TheSession() {
  static quorvel::test::Session session(WinMain);
  return session;
}

HWND Clock() {
  return TheSession().FindWindow("QuorvelClass", "Quorvel");
}

// The virtual clock one minute on, so that the next tick draws a new time.
void NextMinute() {
  TheSession().Driver().Advance(60000);
}

// Runs the benchmark's loop on the program thread, where the clock's state lives.
template <class Body>
void OnProgramLoop(benchmark::State& state, Body body) {
  TheSession().OnProgram([&] {
    uint64_t before = gAllocations.load();
    for (auto _ : state) body();
    ReportAllocations(state, before);
  });
}

// Times each tick alone: moving the virtual clock wakes the harness, which is not the clock's cost.
void RenderTickRedrawingTheTimeLine(benchmark::State& state) {
  HWND clock = Clock();
  OnProgramLoop(state, [&] {
    NextMinute();
    auto start = std::chrono::steady_clock::now();
    RenderClock(clock);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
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
    uint64_t before = gAllocations.load();
    for (auto _ : state)
      BitBlt(dc, 0, 0, Placement.windowWidth, Placement.windowHeight, Drawing.DrawDC, 0, 0,
             SRCCOPY);
    ReportAllocations(state, before);
    SelectObject(Drawing.DrawDC, previous);
    ReleaseDC(clock, dc);
    state.counters["window_px"] = Placement.windowWidth * Placement.windowHeight;
  });
}

// One full-window SRCCOPY as it reaches the screen: every pixel differs from what the window
// shows (two pictures in turn), and the DC is released, which presents it.
void FullWindowCopyShown(benchmark::State& state) {
  HWND clock = Clock();
  TheSession().OnProgram([&] {
    HDC screen = GetDC(HWND());
    HBITMAP pictures[2];
    HDC memory = CreateCompatibleDC(screen);
    for (int i = 0; i < 2; ++i) {
      pictures[i] = CreateCompatibleBitmap(screen, Placement.windowWidth, Placement.windowHeight);
      HGDIOBJ old = SelectObject(memory, pictures[i]);
      PatBlt(memory, 0, 0, Placement.windowWidth, Placement.windowHeight,
             i ? WHITENESS : BLACKNESS);
      SelectObject(memory, old);
    }
    ReleaseDC(HWND(), screen);
    uint64_t before = gAllocations.load();
    int turn = 0;
    for (auto _ : state) {
      HGDIOBJ old = SelectObject(memory, pictures[turn ^= 1]);
      HDC dc = GetDC(clock);
      BitBlt(dc, 0, 0, Placement.windowWidth, Placement.windowHeight, memory, 0, 0, SRCCOPY);
      ReleaseDC(clock, dc);
      SelectObject(memory, old);
    }
    ReportAllocations(state, before);
    DeleteDC(memory);
    for (HBITMAP b : pictures) DeleteObject(b);
    Layout.imageShown = 0;  // the window no longer shows the clock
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

// The minute tick as it comes after a minute asleep, when other programs have pushed the
// clock's pixels and code out of the caches: 64 MB are read between ticks, outside the timing.
void RenderTickAfterIdle(benchmark::State& state) {
  HWND clock = Clock();
  static std::vector<uint64_t> other(8u << 20);
  TheSession().OnProgram([&] {
    uint64_t sink = 0;
    for (auto _ : state) {
      for (size_t i = 0; i < other.size(); i += 8) sink += other[i]++;
      NextMinute();
      auto start = std::chrono::steady_clock::now();
      RenderClock(clock);
      state.SetIterationTime(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    benchmark::DoNotOptimize(sink);
  });
}

// First: the idle bench's flushing buffer would raise the peak.
BENCHMARK(PeakMemoryAfterStart)->Iterations(1);
BENCHMARK(RenderTickRedrawingTheTimeLine)->UseManualTime();
BENCHMARK(RenderTickAfterIdle)->UseManualTime()->Iterations(300);
BENCHMARK(RenderTickUnchanged)->UseRealTime();
BENCHMARK(FullWindowCopy)->UseRealTime();
BENCHMARK(FullWindowCopyShown)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

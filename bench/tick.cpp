// The cost of the clock's idle tick and the number of ticks a day takes.
//
//   build/bench_tick
//
// BM_RenderFreeTick: one TickInterval with nothing due (snapshot, due scan, timer), with the
// heap allocations it makes per tick.
// BM_TicksPerDay/chimes:0|1: timer ticks in 24 virtual hours without alarms, with the
// counter "least" beside it: what the tick rule asks for with a perfectly punctual timer
// (one tick per minute, plus the approach to every quarter hour when chimes are on).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "alarms/alarm_table.h"
#include "allocation_count.h"
#include "common/app_state.h"
#include "platform/windows.h"
#include "schedule/tick_scheduler.h"
#include "settings/settings_file.h"
#include "support/session.h"

namespace {

using quorvel::test::Session;
using quorvel::test::SessionOptions;

constexpr int64_t kMidnightMs = 1767571200000;  // 2026-01-05 00:00:00 UTC
constexpr int64_t kDayMs = 24LL * 3600 * 1000;

AlarmSlot slots[kAlarmSlotCount];

LRESULT BenchWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER) {
    TickInterval();
    return 0;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

int BenchProgram(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  for (AlarmSlot& slot : slots) ClearSlot(&slot);
  AlarmTable = slots;
  WNDCLASS wc{};
  wc.lpfnWndProc = BenchWindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = "TickBench";
  RegisterClass(&wc);
  AppState.clockWindow =
      CreateWindow("TickBench", "Tick", WS_POPUP, 0, 0, 10, 10, HWND(), HMENU(), instance, nullptr);
  TickInterval();
  MSG msg;
  while (GetMessage(&msg, HWND(), 0, 0)) DispatchMessage(&msg);
  return 0;
}

Session& TheSession() {
  static std::unique_ptr<Session> session = [] {
    SessionOptions options;
    options.startMs = kMidnightMs;
    options.parkTimeout = std::chrono::minutes(2);
    return std::make_unique<Session>(BenchProgram, options);
  }();
  return *session;
}

// The rule alone, on an ideal timer: the period from a moment in ms of the day.
int64_t LeastTicks(bool chimes, int64_t fromMs, int64_t toMs) {
  int64_t ticks = 0;
  for (int64_t t = fromMs; t < toMs; ++ticks) {
    const int64_t second = (t / 1000) % 86400;
    const int sec = static_cast<int>(second % 60);
    const int minute = static_cast<int>(second / 60);
    int64_t period = (60 - sec) * 1000;
    if (chimes) {
      const int toQuarter = (15 - minute % 15) * 60 - sec;
      const int64_t scan = (toQuarter < 960 ? toQuarter : 960) * 1000 / 16;
      if (scan < period) period = scan;
    }
    if (period < 54) period = 54;
    t += period;
  }
  return ticks;
}

void BM_RenderFreeTick(benchmark::State& state) {
  Session& session = TheSession();
  uint64_t allocations = 0;
  session.OnProgram([&] {
    const uint64_t before = gAllocations.load();
    for (auto _ : state) TickInterval();
    allocations = gAllocations.load() - before;
  });
  state.counters["allocs_per_tick"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RenderFreeTick);

void BM_TicksPerDay(benchmark::State& state) {
  Session& session = TheSession();
  const bool chimes = state.range(0) != 0;
  int64_t ticks = 0;
  int64_t from = 0;
  for (auto _ : state) {
    session.OnProgram([&] {
      ChimeSettings.Enable = chimes ? 1 : 0;
      RescheduleSoon();
    });
    session.AdvanceBy(std::chrono::milliseconds(54));
    from = session.NowMs();
    const int64_t until = from + kDayMs;
    while (session.NowMs() < until) {
      const uint32_t period = *session.NextDeadline() - session.Tick();
      session.AdvanceBy(std::chrono::milliseconds(period));
      ++ticks;
    }
  }
  const int64_t least = LeastTicks(chimes, from, from + kDayMs);
  state.counters["ticks"] = static_cast<double>(ticks);
  state.counters["least"] = static_cast<double>(least);
  std::printf("chimes %s: %lld timer ticks in 24 h; the tick rule asks for at least %lld\n",
              chimes ? "on" : "off", static_cast<long long>(ticks), static_cast<long long>(least));
}
BENCHMARK(BM_TicksPerDay)
    ->ArgName("chimes")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// The cost of the message loop: posting and dispatching one message, and one idle timer tick
// (the clock's steady state). Allocations per iteration are counted too: the idle tick should
// make none.
#include <benchmark/benchmark.h>

#include "allocation_count.h"
#include "drivers/headless/headless_driver.h"
#include "platform/windows.h"
#include "resources/resources.h"

namespace {

platform::HeadlessDriver* gDriver = nullptr;
HWND gWindow;
long gHandled = 0;

LRESULT CountingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER || message == WM_TIMER) {
    ++gHandled;
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

void SetUpOnce() {
  if (gDriver) return;
  resources::InstallProgram();
  auto driver = std::make_unique<platform::HeadlessDriver>();
  gDriver = driver.get();
  platform::SetCurrentDriver(std::move(driver));
  WNDCLASS wc;
  wc.lpfnWndProc = CountingProc;
  wc.lpszClassName = "BenchWindow";
  RegisterClass(&wc);
  gWindow = CreateWindow("BenchWindow", "Bench", WS_POPUP, 0, 0, 100, 100, HWND(), HMENU(),
                         HINSTANCE(), nullptr);
  MSG msg;
  while (PeekMessage(&msg, HWND(), 0, 0, PM_REMOVE)) DispatchMessage(&msg);
}

void BM_PostAndDispatchOneMessage(benchmark::State& state) {
  SetUpOnce();
  MSG msg;
  const uint64_t before = gAllocations.load();
  for (auto _ : state) {
    PostMessage(gWindow, WM_USER, 1, 2);
    GetMessage(&msg, HWND(), 0, 0);
    DispatchMessage(&msg);
  }
  ReportAllocations(state, before);
}
BENCHMARK(BM_PostAndDispatchOneMessage);

void BM_IdleTimerTick(benchmark::State& state) {
  SetUpOnce();
  SetTimer(gWindow, 1, 60000, nullptr);
  MSG msg;
  const uint64_t before = gAllocations.load();
  for (auto _ : state) {
    // The minute passes on the virtual clock; the loop finds the timer due and dispatches it.
    gDriver->Advance(60000);
    GetMessage(&msg, HWND(), 0, 0);
    DispatchMessage(&msg);
  }
  ReportAllocations(state, before);
  KillTimer(gWindow, 1);
}
BENCHMARK(BM_IdleTimerTick);

// What the clock does on a tick when it checks the windows over it: walk the stacking order
// (ours and other programs' windows) and ask each for its visibility and rectangle.
BOOL CountVisibleArea(HWND hwnd, LPARAM lParam) {
  RECT r;
  if (IsWindowVisible(hwnd) && GetWindowRect(hwnd, &r))
    *reinterpret_cast<long*>(lParam) += static_cast<long>(r.right - r.left) * (r.bottom - r.top);
  return TRUE;
}

void BM_WalkTheWindowsOnATick(benchmark::State& state) {
  SetUpOnce();
  static bool once = false;
  if (!once) {
    once = true;
    for (int i = 0; i < 8; ++i)
      gDriver->AddForeign(platform::Rect{i * 10, i * 10, i * 10 + 300, i * 10 + 200}, 0x808080,
                          "SomeApplicationWindowClass",
                          "A document with a long title " + std::to_string(i));
  }
  long area = 0;
  EnumWindows(CountVisibleArea, reinterpret_cast<LPARAM>(&area));  // proxies made once
  const uint64_t before = gAllocations.load();
  for (auto _ : state) {
    area = 0;
    EnumWindows(CountVisibleArea, reinterpret_cast<LPARAM>(&area));
    benchmark::DoNotOptimize(area);
  }
  ReportAllocations(state, before);
}
BENCHMARK(BM_WalkTheWindowsOnATick);

}  // namespace

BENCHMARK_MAIN();

// The headless session: a program runs in lockstep with a test.
//
// A Session starts a WinMain-like function on a thread of its own, over a fresh headless
// driver (virtual screen, virtual clock, scripted foreign windows), with its own temporary
// Windows directory ($QUORVEL_WINDIR) and time zone ($TZ). The program thread *parks* whenever
// its queue is empty and nothing is due, that is whenever it waits in GetMessage (or
// WaitMessage). Every Session call that lets the program run (advancing the clock, input,
// RunOnProgramThread) returns only once the program has parked again or has ended, so the
// test always sees a settled program.
//
// Rules:
// - Program state (module-level records, windows) is touched only while the program is
//   parked, and the platform's calls are made on the program thread: use RunOnProgramThread
//   (or the helpers below, which do). Reading plain memory of the program from the test
//   thread while it is parked is race-free too.
// - A program that does not park within `parkTimeout` of real time fails the test with a
//   message naming what it was asked to do, and the test process ends (a running thread cannot
//   be stopped safely), so CI never hangs.
// - One Session per process. The platform's and the program's module-level records cannot all
//   be reset, so a second Session in the same process is refused (the test fails). ctest runs
//   every test in its own process (gtest_discover_tests); to run a test program by hand, pick
//   one test with --gtest_filter.
// - Time: the wall clock and the tick count advance together. AdvanceBy/AdvanceTo stop at
//   every timer deadline on the way and let the program run there, so timers fire in order,
//   each at its own due moment. SetWallClock jumps the wall clock alone (the program gets
//   WM_TIMECHANGE).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "drivers/driver.h"
#include "drivers/headless/headless_driver.h"
#include "platform/windows.h"

namespace quorvel::test {

using WinMainFunction = int (*)(HINSTANCE, HINSTANCE, LPSTR, int);

// 2026-01-05 09:00:00 UTC, a Monday.
constexpr int64_t kDefaultStartMs = 1767603600000;

struct SessionOptions {
  platform::ScreenInfo screen;        // 1024 x 768, 96 dpi, 32-bit
  int64_t startMs = kDefaultStartMs;  // wall clock at start, ms since 1970 (UTC)
  uint32_t startTick = 60000;         // tick count at start: a minute after boot
  std::string tz = "UTC";             // $TZ of the session, e.g. "Europe/Berlin"
  std::string commandLine;            // WinMain's command line
  int showCommand = SW_SHOWNORMAL;
  std::chrono::milliseconds parkTimeout{10000};  // real time allowed to reach a park
  // Sets up the world before the program starts (foreign windows, the active window,
  // wallpaper, desktop settings), on the test thread.
  std::function<void(platform::HeadlessDriver&)> prepare;
  // Files written into the Windows directory before the program starts (name, content).
  std::vector<std::pair<std::string, std::string>> windowsFiles;
};

// The handle WinMain receives as its instance.
extern const HINSTANCE kSessionInstance;

class Session {
 public:
  explicit Session(WinMainFunction winMain, SessionOptions options = {});
  // Ends a program that is still running: WM_CLOSE to its top-level windows, then WM_QUIT,
  // and waits for WinMain to return. Removes the Windows directory.
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // ---- The program ----
  bool Finished() const;  // WinMain has returned
  int ExitCode() const;   // its result, once finished
  // Lets the program run until it parks or ends (as every call below does already).
  void Settle();
  // Runs `fn` on the program thread (inside its wait), then waits for the next park.
  void RunOnProgramThread(const std::function<void()>& fn);
  template <class F>
  auto OnProgram(F fn) -> decltype(fn()) {
    if constexpr (std::is_void_v<decltype(fn())>) {
      RunOnProgramThread(fn);
    } else {
      std::optional<decltype(fn())> result;
      RunOnProgramThread([&] { result.emplace(fn()); });
      return std::move(*result);
    }
  }
  // PostMessage from the test thread (a thread other than the program's), then settle.
  void Post(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  // SendMessage on the program thread, then settle; its result.
  LRESULT Send(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

  // ---- Time ----
  int64_t NowMs() const;  // wall clock, ms since 1970
  uint32_t Tick() const;  // tick count
  void AdvanceBy(std::chrono::milliseconds d);
  void AdvanceTo(int64_t wallMs);     // a moment on the wall clock, not before now
  void SetWallClock(int64_t wallMs);  // a jump: the tick count stays, WM_TIMECHANGE follows
  // The next timer deadline the program waits for (a tick count), if any.
  std::optional<uint32_t> NextDeadline() const;

  // ---- Input (screen coordinates) ----
  void MouseDown(int x, int y, int button = 0);  // 0 left, 1 right, 2 middle
  void MouseUp(int x, int y, int button = 0);
  void MouseMove(int x, int y);
  void Click(int x, int y, int button = 0);
  void KeyDown(int vk);
  void KeyUp(int vk);
  void PressKey(int vk);                   // down and up
  void TypeChar(uint32_t ch);              // a character without a key
  void TypeText(const std::string& text);  // each character as its key when it has one

  // ---- Windows (read on the program thread) ----
  HWND FindWindow(const char* className, const char* title);  // either may be null
  HWND FindChild(HWND parent, int id);                        // by id, anywhere below parent
  std::string WindowText(HWND hwnd);
  RECT WindowRect(HWND hwnd);
  bool IsVisible(HWND hwnd);
  bool IsEnabled(HWND hwnd);
  HWND ActiveWindow();
  HWND Focus();
  // Top-level windows from the top, others' proxies included (as EnumWindows gives them).
  std::vector<HWND> ZOrder();
  // Our top-level windows, top first.
  std::vector<HWND> OurTopLevels();

  // ---- Screen ----
  uint32_t PixelAt(int x, int y);  // XRGB of the composed screen
  std::vector<uint32_t> ReadScreen(const RECT& rect);
  bool Screenshot(const std::string& pngPath);

  // ---- The world around the program ----
  platform::HeadlessDriver& Driver();  // wallpaper, foreign windows, desktop, beeps, cursor
  const std::string& WindowsDir() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
  void WaitForPark(const char* what);
};

}  // namespace quorvel::test

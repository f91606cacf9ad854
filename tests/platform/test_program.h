// Small programs for the platform's tests: a window class whose procedure logs what it gets,
// and a WinMain with the plain message loop.
#pragma once

#include <functional>
#include <vector>

#include "drivers/driver.h"
#include "platform/windows.h"

namespace quorvel::test {

struct Logged {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  uint32_t tick;
};

// Everything the logging procedure saw, in order (touched only while the program is parked).
inline std::vector<Logged> gLog;
// Called first for every message; a nonzero optional result ends the handling.
inline std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT&)> gHandler;
// Run by TestMain after registering the class, before the loop; returns nonzero to go on.
inline std::function<int(HINSTANCE)> gSetup;

inline uint32_t DriverTick() {
  return platform::CurrentDriver().TickCount();
}

inline LRESULT LoggingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  gLog.push_back(Logged{hwnd, message, wParam, lParam, DriverTick()});
  LRESULT result = 0;
  if (gHandler && gHandler(hwnd, message, wParam, lParam, result)) return result;
  if (message == WM_DESTROY && !GetParent(hwnd) && !(GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD))
    PostQuitMessage(0);
  return DefWindowProc(hwnd, message, wParam, lParam);
}

constexpr const char* kTestClass = "TestWindow";

inline ATOM RegisterTestClass(HINSTANCE instance) {
  WNDCLASS wc;
  wc.lpfnWndProc = LoggingProc;
  wc.hInstance = instance;
  wc.lpszClassName = kTestClass;
  return RegisterClass(&wc);
}

inline HWND MakePopup(const char* title, int x, int y, int w, int h, bool visible = true,
                      HWND owner = HWND()) {
  return CreateWindow(kTestClass, title, WS_POPUP | (visible ? WS_VISIBLE : 0), x, y, w, h, owner,
                      HMENU(), HINSTANCE(), nullptr);
}

inline HWND MakeChild(HWND parent, int id, int x, int y, int w, int h) {
  return CreateWindow(kTestClass, "", WS_CHILD | WS_VISIBLE, x, y, w, h, parent,
                      HMENU(static_cast<uint32_t>(id)), HINSTANCE(), nullptr);
}

inline int TestMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  RegisterTestClass(instance);
  if (gSetup && !gSetup(instance)) return 1;
  MSG msg;
  while (GetMessage(&msg, HWND(), 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return static_cast<int>(msg.wParam);
}

// The messages of one kind in the log, or to one window.
inline std::vector<Logged> LogOf(UINT message, HWND hwnd = HWND()) {
  std::vector<Logged> out;
  for (const Logged& l : gLog)
    if (l.message == message && (!hwnd || l.hwnd == hwnd)) out.push_back(l);
  return out;
}

}  // namespace quorvel::test

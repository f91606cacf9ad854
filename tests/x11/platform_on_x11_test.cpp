// The platform's own windows on the X11 driver: a modal message box is an ordinary window of
// the window manager, and closing it there is its Cancel.
// clang-format off
#include <gtest/gtest.h>  // before Xlib, whose macros clash with its names
#include "help/help_internal.h"
#include "platform/help.h"
#include "platform/windows.h"
#include "x11/x_session.h"
// clang-format on

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace {

// The platform on the tests' display (each test runs in a process of its own).
void UseTheDisplay() {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run through scripts/run-x11-tests";
  std::string error;
  std::unique_ptr<platform::Driver> driver = platform::OpenX11Driver(nullptr, xtest::kNames, error);
  ASSERT_TRUE(driver) << error;
  platform::SetCurrentDriver(std::move(driver));
}

TEST(PlatformOnX11, AMessageBoxClosedByTheWindowManagerAnswersCancel) {
  ASSERT_NO_FATAL_FAILURE(UseTheDisplay());

  std::atomic<bool> closed = false;
  std::thread closer([&] {
    Display* dpy = XOpenDisplay(nullptr);
    Window frame = 0, box = 0;
    xtest::WaitUntil(
        [&] { return (box = xtest::ManagedWindow(dpy, "Question", &frame)) != 0; }, 5000);
    if (box) {
      xtest::CloseFromFrame(dpy, box);
      closed = frame != DefaultRootWindow(dpy);
    }
    XCloseDisplay(dpy);
  });
  int answer = MessageBox(HWND(), "Close me from the frame", "Question", MB_OKCANCEL);
  closer.join();
  EXPECT_TRUE(closed) << "the message box was a framed window of the window manager";
  EXPECT_EQ(answer, IDCANCEL);
}

LRESULT MovedProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  static int moves = 0;
  if (msg == WM_MOVE) SetWindowLongPtr(hwnd, GWLP_USERDATA, ++moves);
  return DefWindowProc(hwnd, msg, wp, lp);
}

// Runs the platform's messages until `done` holds or `limitMs` passed.
bool PumpUntil(const std::function<bool()>& done, int limitMs = 3000) {
  return xtest::WaitUntil(
      [&] {
        MSG m;
        while (PeekMessage(&m, HWND(), 0, 0, PM_REMOVE)) DispatchMessage(&m);
        return done();
      },
      limitMs);
}

// A dialog window stays where the platform put it, and when the user drags it elsewhere the
// platform's rectangle follows, with WM_MOVE.
TEST(PlatformOnX11, ADialogMovedOnTheScreenReportsItsNewPlace) {
  ASSERT_NO_FATAL_FAILURE(UseTheDisplay());
  WNDCLASS wc;
  wc.lpfnWndProc = MovedProc;
  wc.lpszClassName = "MovedDialog";
  ASSERT_TRUE(RegisterClass(&wc));
  HWND dialog = CreateWindow("MovedDialog", "Drag me", WS_POPUP | WS_CAPTION, 100, 120, 200, 80,
                             HWND(), HMENU(), HINSTANCE(), nullptr);
  ASSERT_TRUE(dialog);
  ShowWindow(dialog, SW_SHOW);

  Display* dpy = XOpenDisplay(nullptr);
  Window frame = 0, client = 0;
  ASSERT_TRUE(xtest::WaitUntil(
      [&] { return (client = xtest::ManagedWindow(dpy, "Drag me", &frame)) != 0; }, 5000));
  PumpUntil([] { return false; }, 300);  // the window manager's own notices
  RECT r{};
  GetWindowRect(dialog, &r);
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.top, 120);
  const LONG_PTR movesAtCreation = GetWindowLongPtr(dialog, GWLP_USERDATA);

  XMoveWindow(dpy, client, 340, 260);  // as the window manager does when the frame is dragged
  XFlush(dpy);
  EXPECT_TRUE(PumpUntil([&] {
    GetWindowRect(dialog, &r);
    return r.left == 340 && r.top == 260;
  })) << r.left << "," << r.top;
  EXPECT_EQ(r.right - r.left, 200);
  EXPECT_EQ(r.bottom - r.top, 80);
  EXPECT_GT(GetWindowLongPtr(dialog, GWLP_USERDATA), movesAtCreation) << "WM_MOVE";
  XCloseDisplay(dpy);
  DestroyWindow(dialog);
}

// The help viewer is an ordinary window of the window manager, framed, and closing it there
// closes the viewer; help opened again makes a new one.
TEST(PlatformOnX11, TheHelpViewerIsAManagedWindowClosedFromItsFrame) {
  ASSERT_NO_FATAL_FAILURE(UseTheDisplay());
  ASSERT_TRUE(WinHelp(HWND(), "QUORVEL.HLP", HELP_CONTEXT, 314));
  Display* dpy = XOpenDisplay(nullptr);
  Window frame = 0, client = 0;
  EXPECT_TRUE(PumpUntil([&] {
    return (client = xtest::ManagedWindow(dpy, "Quorvel Help", &frame)) != 0;
  }, 5000));
  ASSERT_TRUE(client);
  EXPECT_NE(frame, DefaultRootWindow(dpy)) << "the window manager framed it";
  xtest::CloseFromFrame(dpy, client);
  EXPECT_TRUE(PumpUntil([] { return !platform::help::ViewerWindow(); }));
  EXPECT_TRUE(WinHelp(HWND(), "QUORVEL.HLP", HELP_QUIT, 0)) << "nothing left to close";
  ASSERT_TRUE(WinHelp(HWND(), "QUORVEL.HLP", HELP_CONTEXT, 263));
  EXPECT_TRUE(platform::help::ViewerWindow());
  WinHelp(HWND(), "QUORVEL.HLP", HELP_QUIT, 0);
  XCloseDisplay(dpy);
}

LRESULT ActivationProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_ACTIVATE && LOWORD(wp) != WA_INACTIVE)
    SetWindowLongPtr(hwnd, GWLP_USERDATA, GetWindowLongPtr(hwnd, GWLP_USERDATA) + 1);
  return DefWindowProc(hwnd, msg, wp, lp);
}

// The window that has the server's focus.
Window ServerFocus(Display* dpy) {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(dpy, &focus, &revert);
  return focus;
}

// A dialog shown over the clock and a second one over it at once, as a message box over a
// dialog is: with the window manager in between, the server's reports of both focus changes
// settle with the second one active, each activated once, and nothing goes back and forth.
TEST(PlatformOnX11, TwoActivationsInOneHandlerSettleOnTheSecond) {
  ASSERT_NO_FATAL_FAILURE(UseTheDisplay());
  WNDCLASS wc;
  wc.lpfnWndProc = ActivationProc;
  wc.lpszClassName = "ActivationRun";
  ASSERT_TRUE(RegisterClass(&wc));
  HWND clock = CreateWindow("ActivationRun", "Clock", WS_POPUP, 40, 40, 120, 60, HWND(), HMENU(),
                            HINSTANCE(), nullptr);
  ShowWindow(clock, SW_SHOW);
  PumpUntil([] { return false; }, 300);
  ASSERT_EQ(GetActiveWindow(), clock);

  HWND first = CreateWindow("ActivationRun", "First dialog", WS_POPUP | WS_CAPTION, 200, 150,
                            240, 120, clock, HMENU(), HINSTANCE(), nullptr);
  HWND second = CreateWindow("ActivationRun", "Second dialog", WS_POPUP | WS_CAPTION, 260, 200,
                             200, 100, first, HMENU(), HINSTANCE(), nullptr);
  ShowWindow(first, SW_SHOW);
  ShowWindow(second, SW_SHOW);

  Display* dpy = XOpenDisplay(nullptr);
  Window frame = 0, client = 0;
  ASSERT_TRUE(PumpUntil(
      [&] { return (client = xtest::ManagedWindow(dpy, "Second dialog", &frame)) != 0; }, 5000));
  EXPECT_TRUE(PumpUntil([&] { return ServerFocus(dpy) == client; }, 5000))
      << "the server's focus is on the second dialog";
  PumpUntil([] { return false; }, 500);  // the window manager's own late answers
  const LONG_PTR firstActivations = GetWindowLongPtr(first, GWLP_USERDATA);
  const LONG_PTR secondActivations = GetWindowLongPtr(second, GWLP_USERDATA);
  PumpUntil([] { return false; }, 1000);
  EXPECT_EQ(GetActiveWindow(), second);
  EXPECT_EQ(ServerFocus(dpy), client) << "the focus stays";
  EXPECT_EQ(GetWindowLongPtr(first, GWLP_USERDATA), firstActivations) << "nothing goes on";
  EXPECT_EQ(GetWindowLongPtr(second, GWLP_USERDATA), secondActivations);
  EXPECT_EQ(firstActivations, 1);
  EXPECT_EQ(secondActivations, 1);
  XCloseDisplay(dpy);
  DestroyWindow(clock);
}

}  // namespace

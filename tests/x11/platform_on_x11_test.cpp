// The platform's own windows on the X11 driver: a modal message box is an ordinary window of
// the window manager, and closing it there is its Cancel.
// clang-format off
#include <gtest/gtest.h>  // before Xlib, whose macros clash with its names
#include "platform/windows.h"
#include "x11/x_session.h"
// clang-format on

#include <atomic>
#include <string>
#include <thread>

namespace {

TEST(PlatformOnX11, AMessageBoxClosedByTheWindowManagerAnswersCancel) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run through scripts/run-x11-tests";
  std::string error;
  std::unique_ptr<platform::Driver> driver = platform::OpenX11Driver(nullptr, error);
  ASSERT_TRUE(driver) << error;
  platform::SetCurrentDriver(std::move(driver));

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

}  // namespace

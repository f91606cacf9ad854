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

// A client window of the window manager with this title (inside its frame), or 0.
Window ManagedWindow(Display* dpy, const std::string& title, Window* frame) {
  Window root = DefaultRootWindow(dpy), r = 0, parent = 0, *kids = nullptr;
  unsigned n = 0;
  Window found = 0;
  XQueryTree(dpy, root, &r, &parent, &kids, &n);
  for (unsigned i = 0; i < n && !found; ++i) {
    Window r2 = 0, p2 = 0, *inner = nullptr;
    unsigned m = 0;
    if (!XQueryTree(dpy, kids[i], &r2, &p2, &inner, &m)) continue;
    for (unsigned j = 0; j < m && !found; ++j) {
      char* name = nullptr;
      if (XFetchName(dpy, inner[j], &name) && name) {
        if (title == name) {
          found = inner[j];
          *frame = kids[i];
        }
        XFree(name);
      }
    }
    if (inner) XFree(inner);
  }
  if (kids) XFree(kids);
  return found;
}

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
    xtest::WaitUntil([&] { return (box = ManagedWindow(dpy, "Question", &frame)) != 0; }, 5000);
    if (box) {
      // What the close button of its frame does.
      XEvent ev{};
      ev.xclient.type = ClientMessage;
      ev.xclient.window = box;
      ev.xclient.message_type = XInternAtom(dpy, "_NET_CLOSE_WINDOW", False);
      ev.xclient.format = 32;
      ev.xclient.data.l[1] = 2;
      XSendEvent(dpy, DefaultRootWindow(dpy), False,
                 SubstructureRedirectMask | SubstructureNotifyMask, &ev);
      XFlush(dpy);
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

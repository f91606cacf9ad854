// The X11 driver against a real X server (Xvfb with openbox, from run-x11-tests).
// clang-format off
#include <gtest/gtest.h>  // before Xlib, whose macros clash with its names
#include "x11/x_session.h"
// clang-format on
#include <X11/Xatom.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace platform;
using xtest::ForeignWindow;
using xtest::Ms;
using xtest::RootPixel;
using xtest::WaitUntil;

namespace {

class X11Driver : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run through scripts/run-x11-tests";
    dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    // A solid background, and no wallpaper property left by an earlier test.
    xtest::Run("xprop -root -remove _XROOTPMAP_ID");
    xtest::Run("xprop -root -remove ESETROOT_PMAP_ID");
    xtest::Run("xsetroot -solid '#204060'");
    std::string error;
    driver = OpenX11Driver(nullptr, xtest::kNames, error);
    ASSERT_TRUE(driver) << error;
  }
  void TearDown() override {
    driver.reset();
    if (dpy) XCloseDisplay(dpy);
  }

  // A popup of ours at `r`, shown and filled with one colour.
  void ShowPopup(SurfaceId id, const Rect& r, uint32_t rgb, const char* title = "Test",
                 const char* className = "TestClass") {
    SurfaceDesc desc;
    desc.className = className;
    desc.title = title;
    driver->CreateSurface(id, desc);
    driver->RestackSurface(id, {StackPlace::Top});
    driver->ConfigureSurface(id, r, true);
    Fill(id, r, rgb);
  }
  void Fill(SurfaceId id, const Rect& r, uint32_t rgb) {
    std::vector<uint32_t> px(static_cast<size_t>(r.Width()) * r.Height(), rgb);
    driver->Present(id, px.data(), r.Width(), {0, 0, r.Width(), r.Height()});
  }
  bool RootShows(int x, int y, uint32_t rgb) {
    return WaitUntil([&] {
      xtest::Pump(*driver, 5);
      return RootPixel(dpy, x, y) == rgb;
    });
  }
  int IndexInRoot(Window w) {
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &kids, &n);
    int index = -1;
    for (unsigned i = 0; i < n; ++i)
      if (kids[i] == w) index = static_cast<int>(i);
    if (kids) XFree(kids);
    return index;
  }
  Window OurWindow(const char* title) {
    // Our surfaces are found by their title through the test's own connection.
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &kids, &n);
    Window found = 0;
    for (unsigned i = 0; i < n && !found; ++i) {
      char* name = nullptr;
      if (XFetchName(dpy, kids[i], &name) && name) {
        if (std::string(name) == title) found = kids[i];
        XFree(name);
      }
    }
    if (kids) XFree(kids);
    return found;
  }

  Display* dpy = nullptr;
  std::unique_ptr<Driver> driver;
};

TEST_F(X11Driver, ScreenIsTheDisplaysTrueColourScreen) {
  ScreenInfo s = driver->Screen();
  EXPECT_EQ(s.width, DisplayWidth(dpy, DefaultScreen(dpy)));
  EXPECT_EQ(s.height, DisplayHeight(dpy, DefaultScreen(dpy)));
  EXPECT_EQ(s.bitsPerPixel, 32);
  EXPECT_FALSE(s.palette);
  EXPECT_GE(s.dpiX, 48);
  EXPECT_LE(s.dpiX, 480);
}

TEST_F(X11Driver, ResolutionComesFromXftDpi) {
  ASSERT_EQ(xtest::Run("sh -c \"echo 'Xft.dpi: 144' | xrdb -merge\""), 0);
  std::string error;
  std::unique_ptr<Driver> d = OpenX11Driver(nullptr, xtest::kNames, error);
  xtest::Run("xprop -root -remove RESOURCE_MANAGER");
  ASSERT_TRUE(d) << error;
  EXPECT_EQ(d->Screen().dpiX, 144);
  EXPECT_EQ(d->Screen().dpiY, 144);
}

TEST_F(X11Driver, PresentShowsThePixelsOnTheScreen) {
  Rect r{100, 100, 300, 200};
  ShowPopup(1, r, 0xC03020);
  EXPECT_TRUE(RootShows(150, 150, 0xC03020));
  // Only the dirty rectangle goes out: pixels changed outside it stay as they were.
  std::vector<uint32_t> px(200 * 100, 0x10E010);
  driver->Present(1, px.data(), 200, {0, 0, 50, 50});
  EXPECT_TRUE(RootShows(110, 110, 0x10E010));
  EXPECT_EQ(RootPixel(dpy, 250, 180), 0xC03020u);
}

TEST_F(X11Driver, ThePopupIsLeftAloneByTheWindowManager) {
  ShowPopup(1, {50, 60, 150, 120}, 0x112233, "Lonely");
  Window w = OurWindow("Lonely");
  ASSERT_NE(w, 0u) << "an override-redirect window stays a child of the root";
  XWindowAttributes a{};
  XGetWindowAttributes(dpy, w, &a);
  EXPECT_TRUE(a.override_redirect);
  EXPECT_EQ(a.x, 50);
  EXPECT_EQ(a.y, 60);
  XClassHint hint{};
  ASSERT_TRUE(XGetClassHint(dpy, w, &hint));
  EXPECT_STREQ(hint.res_class, "TestClass");
  XFree(hint.res_name);
  XFree(hint.res_class);
}

TEST_F(X11Driver, DialogIsManagedTransientAndClosesOnRequest) {
  ShowPopup(1, {50, 60, 150, 120}, 0x112233, "Owner");
  SurfaceDesc desc;
  desc.kind = SurfaceKind::Dialog;
  desc.className = "#32770";
  desc.title = "Settings";
  desc.owner = 1;
  desc.iconPixels.assign(16 * 16, 0xFF00FF00u);
  desc.iconWidth = desc.iconHeight = 16;
  driver->CreateSurface(2, desc);
  driver->ConfigureSurface(2, {200, 150, 400, 300}, true);
  Fill(2, {200, 150, 400, 300}, 0xEEEEEE);

  Window owner = OurWindow("Owner");
  Window dialog = 0;
  ASSERT_TRUE(WaitUntil([&] {
    xtest::Pump(*driver, 5);
    std::optional<StackEntry> e = driver->FindTopLevel("#32770", "Settings");
    if (!e || !e->ours) return false;
    // Framed by openbox: the dialog is no longer a child of the root.
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    Window top = 0;
    Window rootRet = 0;
    XQueryTree(dpy, DefaultRootWindow(dpy), &rootRet, &parent, &kids, &n);
    for (unsigned i = 0; i < n && !top; ++i) {
      Window r2 = 0, p2 = 0, *k2 = nullptr;
      unsigned n2 = 0;
      XQueryTree(dpy, kids[i], &r2, &p2, &k2, &n2);
      for (unsigned j = 0; j < n2; ++j) {
        char* name = nullptr;
        if (XFetchName(dpy, k2[j], &name) && name) {
          if (std::string(name) == "Settings") {
            top = kids[i];
            dialog = k2[j];
          }
          XFree(name);
        }
      }
      if (k2) XFree(k2);
    }
    if (kids) XFree(kids);
    (void)root;
    return top != 0;
  }));
  Window transientFor = 0;
  ASSERT_TRUE(XGetTransientForHint(dpy, dialog, &transientFor));
  EXPECT_EQ(transientFor, owner);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(dpy, dialog, XInternAtom(dpy, "_NET_WM_ICON", False), 0, 2, False, XA_CARDINAL,
                     &type, &format, &count, &after, &data);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(reinterpret_cast<long*>(data)[0], 16);
  XFree(data);
  // Its client area is where the platform put it; the frame lies around it.
  EXPECT_TRUE(RootShows(210, 160, 0xEEEEEE));

  // The window manager's close button: _NET_CLOSE_WINDOW makes openbox send WM_DELETE_WINDOW.
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = dialog;
  ev.xclient.message_type = XInternAtom(dpy, "_NET_CLOSE_WINDOW", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[1] = 2;
  XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &ev);
  XFlush(dpy);
  Event got;
  ASSERT_TRUE(xtest::NextEvent(*driver, EventKind::CloseRequest, got));
  EXPECT_EQ(got.surface, 2u);
}

TEST_F(X11Driver, HiddenWindowIsAbsentFromTheScreenRead) {
  Rect r{400, 300, 520, 380};
  ShowPopup(1, r, 0xFF0000);
  ASSERT_TRUE(RootShows(450, 350, 0xFF0000));
  driver->ConfigureSurface(1, r, false);
  std::vector<uint32_t> out(120 * 80);
  ASSERT_TRUE(driver->ReadScreen(r, out.data(), 120));
  EXPECT_EQ(out[0], 0x204060u);
  EXPECT_EQ(out[40 * 120 + 60], 0x204060u);
  // Shown again, it shows what it had without being presented anew.
  driver->ConfigureSurface(1, r, true);
  EXPECT_TRUE(RootShows(450, 350, 0xFF0000));
}

TEST_F(X11Driver, TheScreenReadOutsideTheScreenIsBlack) {
  ScreenInfo screen = driver->Screen();
  Rect r{screen.width - 10, screen.height - 10, screen.width + 10, screen.height + 10};
  std::vector<uint32_t> out(20 * 20, 0x123456);
  ASSERT_TRUE(driver->ReadScreen(r, out.data(), 20));
  EXPECT_EQ(out[0], 0x204060u) << "on the screen: the root";
  EXPECT_EQ(out[19], 0u) << "right of the screen";
  EXPECT_EQ(out[19 * 20], 0u) << "below the screen";
}

// A window of another program that repaints only a while after it is uncovered, as real
// programs do; its background is None, so until then the screen keeps our old pixels.
struct SlowPainter {
  Display* dpy = XOpenDisplay(nullptr);
  Window win = 0;
  std::thread thread;
  bool stop = false;
  SlowPainter(int x, int y, int w, int h, uint32_t rgb, int delayMs) {
    XSetWindowAttributes a{};
    a.background_pixmap = None;
    a.override_redirect = True;
    a.event_mask = ExposureMask;
    win = XCreateWindow(dpy, DefaultRootWindow(dpy), x, y, static_cast<unsigned>(w),
                        static_cast<unsigned>(h), 0, CopyFromParent, InputOutput, CopyFromParent,
                        CWBackPixmap | CWOverrideRedirect | CWEventMask, &a);
    XMapRaised(dpy, win);
    XSync(dpy, False);
    thread = std::thread([this, rgb, delayMs, w, h] {
      GC gc = XCreateGC(dpy, win, 0, nullptr);
      XSetForeground(dpy, gc, rgb);
      while (!stop) {
        while (XPending(dpy)) {
          XEvent ev;
          XNextEvent(dpy, &ev);
          if (ev.type == kXExposeEvent) {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            XFillRectangle(dpy, win, gc, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
            XFlush(dpy);
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      XFreeGC(dpy, gc);
    });
  }
  ~SlowPainter() {
    stop = true;
    thread.join();
    XCloseDisplay(dpy);
  }
};

TEST_F(X11Driver, CaptureWaitsUntilTheUncoveredProgramsHaveRepainted) {
  SlowPainter painter(600, 400, 200, 150, 0x30A030, 12);
  xtest::WaitUntil([&] { return RootPixel(dpy, 650, 450) == 0x30A030; });
  Rect r{620, 420, 740, 500};
  ShowPopup(1, r, 0xFF0000);
  XRaiseWindow(dpy, OurWindow("Test"));  // above the other program's window
  XSync(dpy, False);
  ASSERT_TRUE(RootShows(650, 450, 0xFF0000));
  driver->ConfigureSurface(1, r, false);
  int64_t t0 = Ms();
  std::vector<uint32_t> out(120 * 80);
  driver->PrepareCapture(r);
  ASSERT_TRUE(driver->ReadScreen(r, out.data(), 120));
  int64_t took = Ms() - t0;
  EXPECT_EQ(out[40 * 120 + 60], 0x30A030u) << "read before the program repainted";
  EXPECT_LT(took, 1000) << "the settle wait is bounded";
  std::fprintf(stderr, "capture over a program repainting after 12 ms took %lld ms\n",
               static_cast<long long>(took));
}

TEST_F(X11Driver, UncoveringByAnotherWindowIsAPaintRequestAndOurOwnMapIsNot) {
  Rect r{300, 300, 400, 360};
  ShowPopup(1, r, 0x903030);
  ASSERT_TRUE(RootShows(350, 330, 0x903030));
  Event e;
  EXPECT_FALSE(xtest::NextEvent(*driver, EventKind::Expose, e, 200))
      << "showing it exposes only what we presented";
  {
    ForeignWindow over("Over", "OverClass", 320, 310, 50, 30, 0x00FFFF, true);
    ASSERT_TRUE(RootShows(330, 320, 0x00FFFF));
  }  // gone: the part it covered is uncovered
  ASSERT_TRUE(xtest::NextEvent(*driver, EventKind::Expose, e));
  EXPECT_EQ(e.surface, 1u);
  EXPECT_EQ(e.x, 20);
  EXPECT_EQ(e.y, 10);
  EXPECT_EQ(e.width, 50);
  EXPECT_EQ(e.height, 30);
  EXPECT_TRUE(RootShows(330, 320, 0x903030)) << "our last pixels are shown there at once";
}

TEST_F(X11Driver, CaptureOverTheBareRootDoesNotWait) {
  Rect r{100, 500, 220, 580};
  ShowPopup(1, r, 0xFF0000);
  ASSERT_TRUE(RootShows(150, 550, 0xFF0000));
  driver->ConfigureSurface(1, r, false);
  int64_t t0 = Ms();
  std::vector<uint32_t> out(120 * 80);
  driver->PrepareCapture(r);
  ASSERT_TRUE(driver->ReadScreen(r, out.data(), 120));
  EXPECT_EQ(out[0], 0x204060u);
  EXPECT_LT(Ms() - t0, 25) << "nothing but the root lies there; no settle wait is needed";
}

TEST_F(X11Driver, StackingListsFramesWithTheirClientsNamesTopFirst) {
  ShowPopup(1, {10, 10, 60, 60}, 0x111111, "Ours");
  ForeignWindow a("Alpha window", "AlphaClass", 300, 200, 200, 100, 0x0000FF);
  ForeignWindow b("Beta window", "BetaClass", 350, 250, 200, 100, 0x00FF00);
  std::vector<StackEntry> s;
  ASSERT_TRUE(WaitUntil([&] {
    s = driver->Stacking();
    int seen = 0;
    for (auto& e : s) seen += e.title == "Alpha window" || e.title == "Beta window";
    return seen == 2;
  }));
  int ia = -1, ib = -1, io = -1;
  for (int i = 0; i < static_cast<int>(s.size()); ++i) {
    if (s[i].title == "Alpha window") ia = i;
    if (s[i].title == "Beta window") ib = i;
    if (s[i].ours && s[i].surface == 1) io = i;
  }
  ASSERT_GE(io, 0);
  EXPECT_LT(ib, ia) << "Beta was mapped later, so it is above Alpha";
  EXPECT_EQ(s[ia].className, "AlphaClass");
  EXPECT_EQ(s[ia].foreign, a.Frame()) << "the foreign window is the window manager's frame";
  EXPECT_TRUE(s[ia].visible);
  // The frame holds the client: its rectangle contains the client's.
  EXPECT_LE(s[ia].rect.left, 300);
  EXPECT_GE(s[ia].rect.right, 500);
}

TEST_F(X11Driver, RestackGoesDirectlyBelowAFrame) {
  ForeignWindow a("Alpha window", "AlphaClass", 300, 200, 200, 100, 0x0000FF);
  ForeignWindow b("Beta window", "BetaClass", 350, 250, 200, 100, 0x00FF00);
  ShowPopup(1, {320, 220, 420, 320}, 0xFF0000, "Clock");
  Window ours = OurWindow("Clock");
  ASSERT_TRUE(WaitUntil([&] { return IndexInRoot(ours) > IndexInRoot(b.Frame()); }))
      << "on top first";
  driver->RestackSurface(1, {StackPlace::AfterForeign, 0, a.Frame()});
  ASSERT_TRUE(WaitUntil([&] { return IndexInRoot(ours) == IndexInRoot(a.Frame()) - 1; }));
  // The covered part shows Alpha, not the clock.
  EXPECT_TRUE(RootShows(330, 230, 0x0000FF));
  driver->RestackSurface(1, {StackPlace::Top});
  ASSERT_TRUE(WaitUntil([&] { return IndexInRoot(ours) > IndexInRoot(b.Frame()); }));
  EXPECT_TRUE(RootShows(330, 230, 0xFF0000));
  // On top of the managed windows, not above the manager: a window activated later goes over.
  xtest::Run("xdotool windowactivate --sync " + std::to_string(a.win));
  EXPECT_TRUE(WaitUntil([&] { return IndexInRoot(a.Frame()) > IndexInRoot(ours); }));
  driver->RestackSurface(1, {StackPlace::Bottom});
  EXPECT_TRUE(WaitUntil([&] { return IndexInRoot(ours) < IndexInRoot(b.Frame()); }));
}

TEST_F(X11Driver, AnotherProgramFindsTheWindowAndBringsItAndItsPopupForward) {
  ShowPopup(1, {700, 500, 800, 560}, 0x445566, "Quorvel", "QuorvelClass");
  SurfaceDesc desc;
  desc.kind = SurfaceKind::Dialog;
  desc.className = "#32770";
  desc.title = "Setup";
  desc.owner = 1;
  driver->CreateSurface(2, desc);
  driver->ConfigureSurface(2, {500, 300, 700, 400}, true);
  Fill(2, {500, 300, 700, 400}, 0xDDDDDD);
  xtest::Pump(*driver, 200);
  ForeignWindow other("Other", "OtherClass", 450, 250, 400, 300, 0x00AA00);
  xtest::Pump(*driver, 200);

  // A second program (here a second connection with its own driver) looks for it.
  std::string error;
  std::unique_ptr<Driver> second = OpenX11Driver(nullptr, xtest::kNames, error);
  ASSERT_TRUE(second) << error;
  std::optional<StackEntry> found = second->FindTopLevel("QUORVELCLASS", "quorvel");
  ASSERT_TRUE(found) << "class and title match without regard to case";
  EXPECT_FALSE(found->ours);
  EXPECT_FALSE(second->FindTopLevel("QuorvelClass", "Other title"));
  second->RaiseForeign(found->foreign);
  // Both come above the other program's window: the clock and its dialog.
  EXPECT_TRUE(RootShows(750, 530, 0x445566));
  EXPECT_TRUE(RootShows(600, 350, 0xDDDDDD));
  second.reset();
}

// Errors that other programs cause by going away, and BadMatch where a request meets the
// window manager's frames, are the driver's to expect; any other error is a fault that
// Xlib's own handler reports, ending the program.
TEST_F(X11Driver, ExpectedXErrorsPassAndOthersReachXlibsHandler) {
  Window goneFrame = 0;
  {
    ForeignWindow a("Alpha window", "AlphaClass", 300, 200, 200, 100, 0x0000FF);
    goneFrame = a.Frame();
    ShowPopup(1, {320, 220, 420, 320}, 0xFF0000, "Clock");
    // Below the client inside a frame: no sibling of ours, BadMatch.
    driver->RestackSurface(1, {StackPlace::AfterForeign, 0, a.win});
    xtest::Pump(*driver, 50);
  }
  // A window that went away: BadWindow on every request about it.
  driver->RestackSurface(1, {StackPlace::AfterForeign, 0, goneFrame});
  driver->RaiseForeign(goneFrame);
  xtest::Pump(*driver, 50);
  Fill(1, {320, 220, 420, 320}, 0x00FF00);
  EXPECT_TRUE(RootShows(350, 250, 0x00FF00)) << "the driver goes on";

  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Display* other = XOpenDisplay(nullptr);
        XFreePixmap(other, XAllocID(other));  // no such pixmap: a fault of ours
        XSync(other, False);
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "BadPixmap");
}

TEST_F(X11Driver, ANewRootPixmapIsADesktopChangeAndAnUnchangedOneIsNot) {
  xtest::Pump(*driver, 50);
  DesktopInfo before = driver->Desktop();
  EXPECT_EQ(before.wallpaper, "(none)");
  xtest::SetRootPixmap(0x805020);
  Event e;
  ASSERT_TRUE(xtest::NextEvent(*driver, EventKind::DesktopChanged, e));
  DesktopInfo now = driver->Desktop();
  EXPECT_EQ(now.wallpaper, kDesktopPicture) << "a picture that is no file";
  EXPECT_NE(now.generation, before.generation);
  // Unchanged: the same generation, no event.
  xtest::Pump(*driver, 100);
  EXPECT_EQ(driver->Desktop().generation, now.generation);
  EXPECT_FALSE(xtest::NextEvent(*driver, EventKind::DesktopChanged, e, 100));
  // Another one: the same name, a new generation.
  xtest::SetRootPixmap(0x205080);
  ASSERT_TRUE(xtest::NextEvent(*driver, EventKind::DesktopChanged, e));
  EXPECT_EQ(driver->Desktop().wallpaper, kDesktopPicture);
  EXPECT_NE(driver->Desktop().generation, now.generation);
}

TEST_F(X11Driver, TheWallpaperLeavesNoFileBehind) {
  // Wallpaper changes are followed without a file of the driver's anywhere.
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = tmp && *tmp ? tmp : "/tmp";
  auto ours = [&] {
    int count = 0;
    std::string mine = "quorvel-wallpaper-" + std::to_string(getpid()) + "-";
    for (const std::string& d : {dir, std::string(std::getenv("XDG_RUNTIME_DIR") ?: "")}) {
      if (d.empty()) continue;
      for (const auto& entry : std::filesystem::directory_iterator(d))
        count += entry.path().filename().string().rfind(mine, 0) == 0;
    }
    return count;
  };
  xtest::SetRootPixmap(0x805020);
  Event e;
  ASSERT_TRUE(xtest::NextEvent(*driver, EventKind::DesktopChanged, e));
  EXPECT_EQ(ours(), 0);
  xtest::SetRootPixmap(0x205080);
  ASSERT_TRUE(xtest::NextEvent(*driver, EventKind::DesktopChanged, e));
  EXPECT_EQ(ours(), 0);
}

TEST_F(X11Driver, WindowsCarryTheProgramsNames) {
  ShowPopup(1, {50, 60, 150, 120}, 0x112233, "Unnamed", "");
  Window w = OurWindow("Unnamed");
  ASSERT_NE(w, 0u);
  XClassHint hint{};
  ASSERT_TRUE(XGetClassHint(dpy, w, &hint));
  EXPECT_STREQ(hint.res_name, xtest::kNames.instance.c_str());
  EXPECT_STREQ(hint.res_class, xtest::kNames.windowClass.c_str())
      << "a window class without a name";
  XFree(hint.res_name);
  XFree(hint.res_class);
}

TEST_F(X11Driver, ASolidColourFromXsetrootIsSeenAtTheNextCoverageWalk) {
  driver->Stacking();
  DesktopInfo before = driver->Desktop();
  ASSERT_TRUE(before.hasColor);
  EXPECT_EQ(before.color, 0x604020u) << "COLORREF of #204060";
  ASSERT_EQ(xtest::Run("xsetroot -solid '#10C040'"), 0);
  // Walks that come often (windows overlap the clock) sample within 10 s.
  Event e;
  bool seen = false;
  for (int64_t end = Ms() + 14000; Ms() < end && !seen;) {
    driver->Stacking();
    seen = xtest::NextEvent(*driver, EventKind::SysColorChanged, e, 1500);
  }
  ASSERT_TRUE(seen);
  EXPECT_EQ(driver->Desktop().color, 0x40C010u);
  // Nothing changed since: no further event.
  for (int64_t end = Ms() + 11000; Ms() < end;) {
    driver->Stacking();
    ASSERT_FALSE(xtest::NextEvent(*driver, EventKind::SysColorChanged, e, 1500));
  }
}

// The wait reads the connection only when something may be unread: events that came in with
// the answer of a round trip are still handled at once, though the socket is quiet by then.
TEST_F(X11Driver, EventsThatCameWithARoundTripEndTheWaitAtOnce) {
  ShowPopup(1, {200, 200, 300, 260}, 0x202020, "Unread");
  ASSERT_TRUE(RootShows(250, 230, 0x202020));
  xtest::Pump(*driver, 100);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    xtest::Run("xdotool mousemove 210 215 click 1");
    XSync(dpy, False);
    usleep(50000);  // the click is on its way to the driver's connection
    std::vector<uint32_t> px(4);
    ASSERT_TRUE(driver->ReadScreen({0, 0, 2, 2}, px.data(), 2));  // a round trip
    bool clicked = false;
    const int64_t start = Ms();
    for (int waits = 0; waits < 5 && !clicked; ++waits) {
      driver->Wait(driver->TickCount() + 3000);
      Event e;
      while (driver->PollEvent(e))
        if (e.kind == EventKind::MouseDown) clicked = true;
    }
    EXPECT_TRUE(clicked);
    EXPECT_LT(Ms() - start, 1000) << "the wait slept over events already read";
    xtest::Pump(*driver, 50);  // the release
  }
}

// Nothing sent and nothing come: a wait that ends at its deadline is the one place the driver
// looked, and the next wait sleeps again until its own deadline.
TEST_F(X11Driver, QuietWaitsEndAtTheirDeadlines) {
  ShowPopup(1, {200, 200, 300, 260}, 0x202020, "Quiet");
  ASSERT_TRUE(RootShows(250, 230, 0x202020));
  xtest::Pump(*driver, 200);
  for (int i = 0; i < 3; ++i) {
    const int64_t start = Ms();
    driver->Wait(driver->TickCount() + 300);
    Event e;
    EXPECT_FALSE(driver->PollEvent(e));
    EXPECT_GE(Ms() - start, 250);
  }
}

TEST_F(X11Driver, ClicksAndKeysArriveAsEventsOfTheSurface) {
  ShowPopup(1, {200, 200, 300, 260}, 0x202020, "Keys");
  ASSERT_TRUE(RootShows(250, 230, 0x202020));
  xtest::Run("xdotool mousemove 210 215 click 1");
  Event e;
  ASSERT_TRUE(xtest::NextEvent(*driver, EventKind::MouseDown, e));
  EXPECT_EQ(e.surface, 1u);
  EXPECT_EQ(e.button, 0);
  EXPECT_EQ(e.x, 10);
  EXPECT_EQ(e.y, 15);
  xtest::Run("xdotool click 3");
  ASSERT_TRUE(xtest::NextEvent(*driver, EventKind::MouseDown, e));
  EXPECT_EQ(e.button, 1) << "the right button";
  xtest::Run("xdotool click 2");
  ASSERT_TRUE(xtest::NextEvent(*driver, EventKind::MouseDown, e));
  EXPECT_EQ(e.button, 2) << "the middle button";

  driver->FocusSurface(1);
  ASSERT_TRUE(xtest::NextEvent(*driver, EventKind::FocusIn, e));
  EXPECT_EQ(e.surface, 1u);
  struct Case {
    const char* keys;
    uint32_t vk;
    uint32_t ch;  // the character the key types, 0 for none
  } cases[] = {{"s", 0x53, 's'},     {"shift+a", 0x41, 'A'}, {"shift+1", 0x31, '!'},
               {"Return", 0x0D, 13}, {"Escape", 0x1B, 27},   {"F1", 0x70, 0},
               {"Delete", 0x2E, 0},  {"KP_Add", 0x6B, '+'}};
  for (const Case& c : cases) {
    xtest::Run(std::string("xdotool key ") + c.keys);
    ASSERT_TRUE(xtest::NextEvent(*driver, EventKind::KeyDown, e)) << c.keys;
    while (e.key == 0x10) ASSERT_TRUE(xtest::NextEvent(*driver, EventKind::KeyDown, e));
    EXPECT_EQ(e.key, c.vk) << c.keys;
    EXPECT_EQ(e.ch, c.ch) << c.keys;
  }
  // The character comes with its key only, never a second time on its own.
  EXPECT_FALSE(xtest::NextEvent(*driver, EventKind::Char, e, 100));
}

// While a window of ours has the focus, the platform hears that the screen saver is due at
// once and then inside the server's timeout (4 s here: asked every 2 s).
TEST_F(X11Driver, TheScreenSaverIsDueAtTheFocusAndThenInsideItsTimeout) {
  // The idle time starts again, so the saver itself never comes on for the other tests.
  ASSERT_EQ(xtest::Run("xset s reset s 4 4"), 0);
  struct Restore {
    ~Restore() { xtest::Run("xset s default s reset"); }
  } restore;
  ShowPopup(1, {200, 200, 300, 260}, 0x202020, "Saver");
  ASSERT_TRUE(RootShows(250, 230, 0x202020));
  driver->FocusSurface(1);
  Event e;
  ASSERT_TRUE(xtest::NextEvent(*driver, EventKind::FocusIn, e));
  const int64_t focused = Ms();
  EXPECT_TRUE(xtest::NextEvent(*driver, EventKind::ScreenSaverDue, e, 1000)) << "at once";
  EXPECT_LT(Ms() - focused, 1000);
  const int64_t first = Ms();
  EXPECT_TRUE(xtest::NextEvent(*driver, EventKind::ScreenSaverDue, e, 3500));
  EXPECT_GE(Ms() - first, 1500) << "not more often than the period";
  EXPECT_LT(Ms() - first, 3900) << "before the saver's 4 s";
  driver->ResetScreenSaver();  // nothing the server refuses
  xtest::Pump(*driver, 20);
}

TEST_F(X11Driver, TheActiveWindowOfAnotherProgramIsKnownByItsFrame) {
  ForeignWindow a("Active one", "ActiveClass", 300, 200, 200, 100, 0x0000FF);
  xtest::Run("xdotool windowactivate --sync " + std::to_string(a.win));
  std::optional<ForeignId> active;
  ASSERT_TRUE(WaitUntil([&] {
    active = driver->ActiveForeign();
    return active && *active == a.Frame();
  }));
  bool listed = false;
  for (const StackEntry& s : driver->Stacking()) listed |= s.foreign == *active;
  EXPECT_TRUE(listed) << "the same number as in the stacking order";
}

// The driver on a desktop of the test's own: under openbox, or on a bare server.
class X11DriverOnItsOwnDesktop : public X11Driver, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(desktop.Ready()) << "Xvfb did not start";
    X11Driver::SetUp();
  }
  xtest::PrivateDesktop desktop{"1024x768x24", GetParam()};
};

// Another program's window below our popup gets the focus without being raised: it comes
// above the popup, as activation brings a window forward on the system the program was
// written for. openbox names the window in _NET_ACTIVE_WINDOW; without a window manager
// only the focus tells.
TEST_P(X11DriverOnItsOwnDesktop, AWindowBelowOurPopupThatGetsTheFocusComesAboveIt) {
  ForeignWindow other("Other", "OtherClass", 100, 100, 300, 200, 0x0000FF);
  // Mapped later, away from the popup: the window manager's active one.
  ForeignWindow elsewhere("Elsewhere", "ElsewhereClass", 600, 400, 200, 100, 0x00FF00);
  xtest::Run("xdotool windowfocus --sync " + std::to_string(elsewhere.win));
  ShowPopup(1, {150, 150, 250, 250}, 0xFF0000, "Clock");
  Window ours = OurWindow("Clock");
  const Window frame = other.Frame();
  ASSERT_TRUE(WaitUntil([&] { return IndexInRoot(ours) > IndexInRoot(frame); }));
  ASSERT_TRUE(RootShows(200, 200, 0xFF0000));
  ASSERT_EQ(xtest::Run("xdotool windowfocus --sync " + std::to_string(other.win)), 0);
  EXPECT_TRUE(WaitUntil([&] {
    xtest::Pump(*driver, 5);
    return IndexInRoot(ours) == IndexInRoot(frame) - 1;
  })) << "directly below the focused window";
  EXPECT_TRUE(RootShows(200, 200, 0x0000FF));
}

INSTANTIATE_TEST_SUITE_P(WithOrWithoutAWindowManager, X11DriverOnItsOwnDesktop,
                         ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Openbox" : "BareServer"; });

// A 2560x800 screen of the test's own whose monitors the test sets.
class X11DriverOnAWideScreen : public X11Driver {
 protected:
  void SetUp() override {
    ASSERT_TRUE(desktop.Ready()) << "Xvfb did not start";
    X11Driver::SetUp();
  }
  xtest::PrivateDesktop desktop{"2560x800x24", false};
};

// The program's coordinates start at the primary monitor. When it changes, our windows stay
// where they are on the screen and the platform hears of their new places in those
// coordinates; the next placement counts from the new monitor.
TEST_F(X11DriverOnAWideScreen, ANewPrimaryMonitorIsADisplayChangeAndMovesOurPlacesNotOurPixels) {
  ShowPopup(1, {100, 100, 200, 150}, 0xFF0000, "Clock");
  Window ours = OurWindow("Clock");
  ASSERT_TRUE(RootShows(150, 120, 0xFF0000));
  EXPECT_EQ(driver->Screen().width, 2560);
  ASSERT_TRUE(xtest::SetMonitor(
      {.name = "RIGHT", .x = 1280, .width = 1280, .height = 800, .primary = true}));
  std::optional<Event> moved;
  bool changed = false;
  ASSERT_TRUE(WaitUntil([&] {
    Event e;
    while (driver->PollEvent(e)) {
      if (e.kind == EventKind::Moved && e.surface == 1) moved = e;
      changed |= e.kind == EventKind::DisplayChanged;
    }
    driver->Wait(driver->TickCount() + 10);
    return changed && moved;
  })) << "display change " << changed << ", moved " << moved.has_value();
  EXPECT_EQ(driver->Screen().width, 1280);
  EXPECT_EQ(moved->x, 100 - 1280);
  EXPECT_EQ(moved->y, 100);
  XWindowAttributes a{};
  XGetWindowAttributes(dpy, ours, &a);
  EXPECT_EQ(a.x, 100) << "the window stays where it is";
  EXPECT_TRUE(RootShows(150, 120, 0xFF0000));
  // Placed again at the same numbers, it goes onto the new monitor.
  driver->ConfigureSurface(1, {100, 100, 200, 150}, true);
  EXPECT_TRUE(RootShows(1280 + 150, 120, 0xFF0000));
}

TEST_F(X11Driver, AsyncKeyStateComesFromTheServer) {
  EXPECT_FALSE(driver->KeyIsDown(0x10));
  xtest::Run("xdotool keydown shift");
  EXPECT_TRUE(driver->KeyIsDown(0x10));
  xtest::Run("xdotool keyup shift");
  EXPECT_FALSE(driver->KeyIsDown(0x10));
  xtest::Run("xdotool mousedown 1");
  EXPECT_TRUE(driver->KeyIsDown(0x01));
  EXPECT_FALSE(driver->KeyIsDown(0x02));
  xtest::Run("xdotool mouseup 1");
  EXPECT_FALSE(driver->KeyIsDown(0x01));
}

TEST_F(X11Driver, WaitEndsAtTheDeadlineOrWhenWoken) {
  uint32_t deadline = driver->TickCount() + 40;
  Event e;
  while (driver->PollEvent(e)) {
  }
  driver->Wait(deadline);
  EXPECT_GE(static_cast<int32_t>(driver->TickCount() - deadline), 0);

  std::thread waker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    driver->Wake();
  });
  int64_t t0 = Ms();
  driver->Wait(std::nullopt);
  EXPECT_LT(Ms() - t0, 2000) << "woken, not stuck";
  waker.join();
}

// Milliseconds since the process started, from /proc, on the boot-time clock.
int64_t AgeMs(long pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
  FILE* f = std::fopen(path, "r");
  if (!f) return -1;
  char buf[1024] = {};
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = 0;
  const char* p = std::strrchr(buf, ')');
  unsigned long long start = 0;
  int field = 2;
  for (const char* q = p; q && *q; ++q)
    if (*q == ' ' && ++field == 22) {
      start = std::strtoull(q + 1, nullptr, 10);
      break;
    }
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000 -
         static_cast<int64_t>(start * 1000 / sysconf(_SC_CLK_TCK));
}

TEST_F(X11Driver, TickCountRunsFromTheStartOfTheSession) {
  // The session is the window manager's: openbox started before this test program.
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "_OPENBOX_PID", False), 0, 1,
                     False, XA_CARDINAL, &type, &format, &count, &after, &data);
  ASSERT_NE(data, nullptr);
  long wm = *reinterpret_cast<long*>(data);
  XFree(data);
  int64_t wmAge = AgeMs(wm);
  int64_t ownAge = AgeMs(getpid());
  ASSERT_GT(wmAge, ownAge);
  int64_t tick = driver->TickCount();
  EXPECT_NEAR(static_cast<double>(tick), static_cast<double>(wmAge), 50.0);
  EXPECT_GT(driver->NowMs(), 1700000000000LL);
}

TEST_F(X11Driver, TermAndIntEndTheSessionInOrder) {
  for (int sig : {SIGTERM, SIGINT}) {
    std::string error;
    driver.reset();
    driver = OpenX11Driver(nullptr, xtest::kNames, error);
    ASSERT_TRUE(driver);
    raise(sig);
    Event e;
    ASSERT_TRUE(xtest::NextEvent(*driver, EventKind::Quit, e, 1000)) << sig;
    EXPECT_EQ(e.exitCode, 0);
  }
}

TEST_F(X11Driver, HupEndsTheSessionInOrderAndAPipeDoesNot) {
  raise(SIGPIPE);  // ignored: the test program lives on
  raise(SIGHUP);
  Event e;
  ASSERT_TRUE(xtest::NextEvent(*driver, EventKind::Quit, e, 1000));
  EXPECT_EQ(e.exitCode, 0);
  // Once the driver is gone the signals are as they were before it.
  driver.reset();
  struct sigaction now {};
  sigaction(SIGHUP, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
  sigaction(SIGPIPE, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// Setting the system clock (to the time it shows, but still a step) touches the whole
// machine, so it runs only when asked for.
TEST_F(X11Driver, WallClockStepIsATimeChange) {
  const char* asked = std::getenv("QUORVEL_TEST_STEP_CLOCK");
  if (!asked || std::strcmp(asked, "1") != 0)
    GTEST_SKIP() << "steps the system clock: run with QUORVEL_TEST_STEP_CLOCK=1 to include it";
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  if (clock_settime(CLOCK_REALTIME, &now) != 0) GTEST_SKIP() << "not allowed to set the clock";
  Event e;
  EXPECT_TRUE(xtest::NextEvent(*driver, EventKind::TimeChanged, e, 1000));
}

// A server of our own for the tests that need another kind of screen or kill the server.
struct PrivateServer {
  pid_t pid = -1;
  std::string display;
  explicit PrivateServer(const char* screen) { display = xtest::StartXvfb(screen, pid); }
  void Kill() {
    if (pid > 0) {
      kill(pid, SIGTERM);  // so it removes its lock file
      waitpid(pid, nullptr, 0);
      pid = -1;
    }
  }
  ~PrivateServer() { Kill(); }
};

TEST(X11DriverOpen, ANonTrueColourScreenIsRefusedWithAReason) {
  PrivateServer server("640x480x8");
  ASSERT_FALSE(server.display.empty());
  std::string error;
  EXPECT_FALSE(OpenX11Driver(server.display.c_str(), xtest::kNames, error));
  EXPECT_NE(error.find("true-colour"), std::string::npos) << error;
}

// Under a compositing manager (a desktop of the test's own with picom) the clock's popup is
// see-through: the screen under it reads as kSeeThroughPixel at once, with the popup left on
// the screen, and the compositor shows the wallpaper wherever that value is presented.
TEST(X11DriverUnderACompositor, ThePopupWithoutAnOwnerIsSeeThroughAndOtherWindowsStayAsTheyAre) {
  xtest::PrivateDesktop desktop;
  ASSERT_TRUE(desktop.Ready());
  ASSERT_GT(desktop.Spawn({"picom", "--config", "/dev/null", "--backend", "xrender"}), 0);
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr);
  Atom cm = XInternAtom(dpy, "_NET_WM_CM_S0", False);
  ASSERT_TRUE(WaitUntil([&] { return XGetSelectionOwner(dpy, cm) != None; }, 5000));
  constexpr uint32_t kWallpaper = 0x305070, kInk = 0xC02020;
  xtest::SetRootPixmap(kWallpaper);
  std::string error;
  std::unique_ptr<Driver> driver = OpenX11Driver(nullptr, xtest::kNames, error);
  ASSERT_TRUE(driver) << error;
  auto windowOf = [&](const char* title) {
    Window root = 0, parent = 0, *kids = nullptr, found = 0;
    unsigned n = 0;
    XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &kids, &n);
    for (unsigned i = 0; i < n && !found; ++i) {
      char* name = nullptr;
      if (XFetchName(dpy, kids[i], &name) && name) {
        if (std::string(name) == title) found = kids[i];
        XFree(name);
      }
    }
    if (kids) XFree(kids);
    return found;
  };
  auto depthOf = [&](const char* title) {
    XWindowAttributes a{};
    Window w = windowOf(title);
    return w && XGetWindowAttributes(dpy, w, &a) ? a.depth : -1;
  };
  SurfaceDesc clock;
  clock.title = "Clock";
  driver->CreateSurface(1, clock);
  SurfaceDesc list;  // a drop-down list: a popup with an owner
  list.title = "List";
  list.owner = 1;
  driver->CreateSurface(2, list);
  const Rect r{600, 400, 700, 460};
  driver->ConfigureSurface(1, r, true);
  driver->ConfigureSurface(2, {100, 100, 150, 150}, true);
  xtest::Pump(*driver, 100);
  EXPECT_EQ(depthOf("Clock"), 32);
  EXPECT_EQ(depthOf("List"), DefaultDepth(dpy, DefaultScreen(dpy)));

  // Hidden for a capture: nothing to wait for, nothing read from the server, never unmapped.
  const Window win = windowOf("Clock");
  XSelectInput(dpy, win, StructureNotifyMask);
  XSync(dpy, False);
  driver->ConfigureSurface(1, r, false);
  const int64_t t0 = Ms();
  driver->PrepareCapture(r);
  std::vector<uint32_t> out(100 * 60);
  ASSERT_TRUE(driver->ReadScreen(r, out.data(), 100));
  const int64_t took = Ms() - t0;
  EXPECT_EQ(std::count(out.begin(), out.end(), kSeeThroughPixel), 100 * 60);
  EXPECT_LT(took, 25) << "no wait for a repaint";
  // The program draws a bar into what it read and shows the window again.
  for (int y = 20; y < 40; ++y) std::fill_n(out.begin() + y * 100, 100, kInk);
  driver->Present(1, out.data(), 100, {0, 0, 100, 60});
  driver->ConfigureSurface(1, r, true);
  auto shows = [&](int x, int y, uint32_t rgb) {
    return WaitUntil([&] {
      xtest::Pump(*driver, 5);
      return RootPixel(dpy, x, y) == rgb;
    });
  };
  EXPECT_TRUE(shows(650, 430, kInk)) << "what it drew is opaque";
  EXPECT_TRUE(shows(650, 410, kWallpaper)) << "the desktop shows through the rest";
  xtest::SetRootPixmap(0x207020);
  EXPECT_TRUE(shows(650, 410, 0x207020)) << "live, with no capture";
  EXPECT_TRUE(shows(650, 430, kInk));
  XEvent ev;
  EXPECT_FALSE(XCheckTypedWindowEvent(dpy, win, UnmapNotify, &ev)) << "it stayed on the screen";
  driver.reset();
  XCloseDisplay(dpy);
}

TEST(X11DriverOpen, NoDisplayIsAnErrorWithAReason) {
  std::string error;
  EXPECT_FALSE(OpenX11Driver(":999", xtest::kNames, error));
  EXPECT_NE(error.find(":999"), std::string::npos) << error;
}

TEST(X11DriverOpen, TheServerGoingAwayEndsTheSessionWithoutACrash) {
  PrivateServer server("640x480x24");
  ASSERT_FALSE(server.display.empty());
  std::string error;
  std::unique_ptr<Driver> d = OpenX11Driver(server.display.c_str(), xtest::kNames, error);
  ASSERT_TRUE(d) << error;
  SurfaceDesc desc;
  desc.title = "Gone";
  d->CreateSurface(1, desc);
  d->ConfigureSurface(1, {10, 10, 50, 50}, true);
  server.Kill();
  Event e;
  ASSERT_TRUE(xtest::NextEvent(*d, EventKind::Quit, e, 3000));
  EXPECT_EQ(e.exitCode, 1);
  // Everything after that is harmless.
  std::vector<uint32_t> px(40 * 40, 0);
  d->Present(1, px.data(), 40, {0, 0, 40, 40});
  d->ConfigureSurface(1, {10, 10, 50, 50}, false);
  EXPECT_FALSE(d->ReadScreen({0, 0, 10, 10}, px.data(), 10));
  EXPECT_TRUE(d->Stacking().empty());
  d->DestroySurface(1);
  d.reset();
}

// With no timerfd to be had (the descriptors used up), a wait still ends at its deadline.
TEST(X11DriverWithoutTimerfds, AWaitStillEndsAtItsDeadline) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run through scripts/run-x11-tests";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(10);  // a wait without end fails the test
    int lowest = dup(0);
    close(lowest);
    // Room for the X connection and the wake-up eventfd; none for the two timerfds.
    rlimit limit{static_cast<rlim_t>(lowest + 2), static_cast<rlim_t>(lowest + 2)};
    setrlimit(RLIMIT_NOFILE, &limit);
    std::string error;
    std::unique_ptr<Driver> d = OpenX11Driver(nullptr, xtest::kNames, error);
    if (!d) _exit(2);
    if (timerfd_create(CLOCK_BOOTTIME, 0) >= 0) _exit(3);  // the premise
    for (int i = 0; i < 3; ++i) {
      Event e;
      while (d->PollEvent(e)) {
      }
      uint32_t deadline = d->TickCount() + 300;
      while (static_cast<int32_t>(d->TickCount() - deadline) < 0) d->Wait(deadline);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace

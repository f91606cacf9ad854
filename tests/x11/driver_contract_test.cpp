// The driver contract on the X11 driver, on the tests' Xvfb with openbox.
// clang-format off
#include "support/driver_contract.h"  // before Xlib, whose macros clash with its names
#include "x11/x_session.h"
// clang-format on

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// The world the typed contract tests run in: the driver under test, other clients' windows, and
// dpy, a separate connection for reading pixels back.
struct X11World {
  Display* dpy = nullptr;
  std::unique_ptr<platform::Driver> x11;
  std::vector<std::unique_ptr<xtest::ForeignWindow>> foreign;

  X11World() {
    dpy = XOpenDisplay(nullptr);
    if (!dpy) {
      std::fprintf(stderr, "no X display: run through scripts/run-x11-tests\n");
      std::abort();
    }
    // A solid background, and no wallpaper property left by an earlier test.
    xtest::Run("xprop -root -remove _XROOTPMAP_ID");
    xtest::Run("xprop -root -remove ESETROOT_PMAP_ID");
    // Set before the driver opens, so it starts on the plain colour.
    xtest::Run("xsetroot -solid '#204060'");
    std::string error;
    x11 = platform::OpenX11Driver(nullptr, xtest::kNames, error);
    if (!x11) {
      std::fprintf(stderr, "the X11 driver does not open: %s\n", error.c_str());
      std::abort();
    }
  }
  ~X11World() {
    // The driver goes first, while the foreign windows still exist, so it never has to handle
    // their destruction.
    x11.reset();
    foreign.clear();
    XCloseDisplay(dpy);
  }
  platform::Driver& driver() { return *x11; }
  platform::ForeignId AddForeign(const platform::Rect& r, uint32_t rgb, const char* klass,
                                 const char* title) {
    foreign.push_back(std::make_unique<xtest::ForeignWindow>(title, klass, r.left, r.top,
                                                             r.Width(), r.Height(), rgb));
    // The id is the frame's; RemoveForeign finds the window again by the same value.
    return foreign.back()->Frame();
  }
  void RemoveForeign(platform::ForeignId id) {
    // Erasing the owner destroys the ForeignWindow; an id that matches none changes nothing.
    std::erase_if(foreign, [&](const auto& w) { return w->Frame() == id; });
  }
  bool Shows(int x, int y, uint32_t rgb) {
    return xtest::WaitUntil([&] {
      // Nothing else runs the driver during the wait, so each look pumps it first; the pixel must
      // then match exactly.
      xtest::Pump(*x11, 5);
      return xtest::RootPixel(dpy, x, y) == rgb;
    });
  }
  void Click(int x, int y) {
    // The click goes through the server, as a user's would, not straight into the driver.
    xtest::Run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
  }
  bool NextEvent(platform::EventKind kind, platform::Event& out) {
    return xtest::NextEvent(*x11, kind, out);
  }
};

}  // namespace

namespace contract {
// Stands in namespace contract because gtest needs the instantiation in the suite's own namespace.
INSTANTIATE_TYPED_TEST_SUITE_P(X11Contract, DriverContract, ::testing::Types<X11World>);
}  // namespace contract

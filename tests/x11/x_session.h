// Helpers of the X11 tests: a connection of the test's own to the display the tests run on
// (run-x11-tests starts Xvfb with openbox), bounded waits, root pixels, small X clients.
#pragma once

// clang-format off
#include "drivers/driver.h"
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// X names two event types as the driver names its focus events; the tests use the driver's.
inline constexpr int kXExposeEvent = Expose;
#undef FocusIn
#undef FocusOut
#undef Expose
// clang-format on

#include <sys/types.h>

#include "support/temp_dir.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace xtest {

// The names the tests' drivers show, their own so that they are told from the program's.
inline const platform::DriverNames kNames{.instance = "quorvel-test",
                                          .windowClass = "QuorvelTest",
                                          .lastPopupProperty = "_QUORVEL_TEST_LAST_POPUP",
                                          .messagePrefix = "quorvel-test",
                                          .captureRouteVariable = "QUORVEL_CAPTURE_ROUTE"};

inline int64_t Ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Polls `done` until it holds or `limitMs` passed; true when it held.
inline bool WaitUntil(const std::function<bool()>& done, int limitMs = 3000) {
  int64_t end = Ms() + limitMs;
  while (Ms() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// Runs a shell command (xdotool, xsetroot) on the tests' display; its exit status.
int Run(const std::string& command);

// The root's pixel at (x, y) as 0xRRGGBB, read through our own connection.
uint32_t RootPixel(Display* dpy, int x, int y);

// The driver's next event of `kind` within `limitMs`, pumping Wait and PollEvent.
bool NextEvent(platform::Driver& d, platform::EventKind kind, platform::Event& out,
               int limitMs = 3000);

// Drains events of the driver for `ms`.
void Pump(platform::Driver& d, int ms);

// A plain X window of another "program" (our own second connection), filled with a colour.
struct ForeignWindow {
  Display* dpy = nullptr;
  Window win = 0;
  ForeignWindow(const char* title, const char* klass, int x, int y, int w, int h, uint32_t rgb,
                bool overrideRedirect = false, const char* windowType = nullptr);
  ~ForeignWindow();
  void Fill(uint32_t rgb);
  // Its frame under the window manager (the root's child holding it).
  Window Frame() const;
};

// A client window of the window manager with this title (inside its frame), or 0.
Window ManagedWindow(Display* dpy, const std::string& title, Window* frame);
// Asks the window manager to close a client window, as the close button of its frame does.
void CloseFromFrame(Display* dpy, Window client);

// Sets the root's background to a pixmap of one colour and names it in _XROOTPMAP_ID and
// ESETROOT_PMAP_ID, as wallpaper setters do; the pixmap outlives the connection.
void SetRootPixmap(uint32_t rgb);
// The same with a PNG picture, tiled from the top left; false when it cannot be read or the
// screen is not 24 bits deep.
bool SetRootPicture(const std::string& pngPath);

// A server of the test's own (another kind of screen, or one to kill): its display name, or
// empty when none started; `pid` is set to stop it with SIGTERM (so it removes its lock).
std::string StartXvfb(const char* screen, pid_t& pid);

// The screen's RandR layout, changed as a user's xrandr changes it, on the environment's
// display. The server must outlive the change's client: Xvfb keeps it only with -noreset or
// another client connected (the window manager).
struct Monitor {
  std::string name;
  int x = 0, y = 0, width = 0, height = 0;
  bool primary = false;
};
// A monitor of the user's own over part of the screen (`xrandr --setmonitor`, 96 dpi, no
// output), listed by the server until the test's server ends.
bool SetMonitor(const Monitor& m);
// The screen's first output switched to a mode of `width` x `height`, declared first if the
// server lacks it; the screen takes the mode's size.
bool SetMode(int width, int height);

// A desktop of the test's own: Xvfb with openbox (and a compositor or other programs the test
// starts), the environment's DISPLAY pointing at it while it lives. Every program it started
// is stopped by its process id at the end.
class PrivateDesktop {
 public:
  // `screen` is Xvfb's WxHxD; its RandR layout can then be changed with SetMonitor/SetMode.
  // Without `windowManager` it is a bare server: no frames, nobody names the active window.
  explicit PrivateDesktop(const char* screen = "1280x800x24", bool windowManager = true);
  ~PrivateDesktop();
  bool Ready() const { return ready_; }
  const std::string& Name() const { return display_; }
  // Starts a program on this desktop (argv[0] looked up in PATH); its process id, or -1.
  pid_t Spawn(const std::vector<std::string>& argv);
  // Stops a program it started (SIGTERM) and waits for its end.
  void Stop(pid_t program);

 private:
  std::string display_, oldDisplay_;
  bool hadDisplay_ = false, ready_ = false;
  pid_t server_ = -1;
  std::vector<pid_t> programs_;
  quorvel::test::TempDir config_{"quorvel-desktop"};  // openbox's settings and cache
};

}  // namespace xtest

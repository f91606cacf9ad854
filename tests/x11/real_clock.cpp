/*
 * Runs the clock program as a child process and watches it from outside, as a user would. Quorvel
 * writes the settings file, forks the binary and later reaps it; ClockScreen holds an X connection
 * of its own, finds windows by walking the root's children, reads pixels back from the root and
 * injects input. The two share no state and meet only at the X server, so the screen side polls
 * with time limits instead of expecting an effect at once. Open must succeed before other
 * ClockScreen calls, since they use its connection and root.
 */
#include "x11/real_clock.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace xtest {

namespace {

// Windows of the program and the window manager come and go while the test walks the tree;
// reading one that has just gone is no fault of the test's.
int IgnoreVanishedWindows(Display* dpy, XErrorEvent* e) {
  // Xlib's default handler would end the whole test process on these errors. With this one, the
  // failed call just returns and its caller sees zeroed or empty results.
  if (e->error_code == BadWindow || e->error_code == BadDrawable || e->error_code == BadMatch)
    return 0;
  char text[256];
  XGetErrorText(dpy, e->error_code, text, sizeof text);
  std::fprintf(stderr, "the test's X connection: %s (request %d)\n", text, e->request_code);
  return 0;
}

// A file that cannot be opened reads as an empty string, so callers may poll before it exists.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

Quorvel::Quorvel(const std::string& ini, const char* display, std::vector<std::string> args) {
  // The stream is a temporary, so the file is flushed and closed before the fork below. The
  // defaults end inside [Display], so `ini` text without a section header of its own adds keys
  // there.
  std::ofstream(windir / "QUORVEL.INI")
      << "[Midi]\nEnable=0\n[Font]\nTextColor=255\n[Display]\nClockText=1\n" << ini;
  // Set before Start, whose child opens this path.
  log = windir / "output.txt";
  pid = Start(display, args);
}

// Returns the child's pid without storing it, so a test can start a second process beside `pid`
// and must then reap that one itself. The environment changes happen after the fork and leave the
// test's own untouched.
pid_t Quorvel::Start(const char* display, const std::vector<std::string>& args) const {
  pid_t child = fork();
  if (child == 0) {
    // A test that dies leaves no clock behind on the display for the next one to meet.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    setenv("QUORVEL_WINDIR", windir.path().c_str(), 1);
    if (display) setenv("DISPLAY", display, 1);
    // Appending lets several processes started from one object share the log without overwriting
    // each other.
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    dup2(fd, 1);
    dup2(fd, 2);
    std::vector<char*> argv{const_cast<char*>(QUORVEL_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(QUORVEL_BINARY, argv.data());
    // Reached only when execv fails; _exit skips the exit handlers and stdio buffers copied from
    // the test process.
    _exit(127);
  }
  return child;
}

// Polls every 5 ms without blocking. A status can be collected only once, and a limit of 0 returns
// nullopt without asking.
std::optional<int> Quorvel::Reap(pid_t p, int limitMs) {
  int64_t end = Ms() + limitMs;
  int st = 0;
  while (Ms() < end) {
    if (waitpid(p, &st, WNOHANG) == p) return st;
    usleep(5000);
  }
  return std::nullopt;
}

bool Quorvel::Signal(int sig) const {
  return pid > 0 && kill(pid, sig) == 0;
}

bool Quorvel::EndsWithin(int limitMs) {
  if (pid <= 0) return true;
  std::optional<int> st = Reap(pid, limitMs);
  if (!st) return false;
  status = *st;
  // The kernel may reuse a reaped pid, so it is forgotten here; Signal and the destructor then
  // leave it alone.
  pid = -1;
  return true;
}

std::string Quorvel::Output() const { return ReadAll(log); }

std::string Quorvel::Ini() const { return ReadAll(windir / "QUORVEL.INI"); }

Quorvel::~Quorvel() {
  if (pid > 0) {
    kill(pid, SIGKILL);
    // Collects the killed child so no zombie remains. Members are destroyed after this body, so
    // `windir` outlives the process.
    waitpid(pid, nullptr, 0);
  }
}

ClockScreen::~ClockScreen() { Close(); }

void ClockScreen::Close() {
  if (dpy) XCloseDisplay(dpy);
  // Makes a second Close, such as the destructor's, do nothing.
  dpy = nullptr;
}

bool ClockScreen::Open() {
  dpy = XOpenDisplay(nullptr);
  if (!dpy) return false;
  // The handler is process-wide: it also serves every other Xlib connection of the test.
  XSetErrorHandler(IgnoreVanishedWindows);
  root = DefaultRootWindow(dpy);
  width = DisplayWidth(dpy, DefaultScreen(dpy));
  height = DisplayHeight(dpy, DefaultScreen(dpy));
  return true;
}

Window ClockScreen::Clock(int limitMs) {
  Window found = 0;
  WaitUntil(
      [&] {
        found = 0;
        Window r = 0, parent = 0, *kids = nullptr;
        unsigned n = 0;
        XQueryTree(dpy, root, &r, &parent, &kids, &n);
        for (unsigned i = 0; i < n && !found; ++i) {
          XClassHint hint{};
          if (!XGetClassHint(dpy, kids[i], &hint)) continue;
          bool ours = hint.res_class && std::string(hint.res_class) == "QuorvelClass";
          XFree(hint.res_name);
          XFree(hint.res_class);
          XWindowAttributes a{};
          // If the window has just vanished, `a` stays zeroed, which reads as unmapped, so it is
          // not taken.
          XGetWindowAttributes(dpy, kids[i], &a);
          if (ours && a.map_state == IsViewable) found = kids[i];
        }
        if (kids) XFree(kids);
        return found != 0;
      },
      limitMs);
  return found;
}

void ClockScreen::Settled(Window clock) {
  // -2 matches neither a stacking index nor the -1 for hidden, so the first poll always starts the
  // 300 ms timer; any later restack or unmapping restarts it.
  int last = -2;
  int64_t since = Ms();
  WaitUntil([&] {
    XWindowAttributes a = Geometry(clock);
    int now = a.map_state == IsViewable ? IndexInRoot(clock) : -1;
    if (now != last) {
      last = now;
      since = Ms();
    }
    return now >= 0 && Ms() - since >= 300;
  });
}

XWindowAttributes ClockScreen::Geometry(Window w) {
  XWindowAttributes a{};
  XGetWindowAttributes(dpy, w, &a);
  return a;
}

// XQueryTree lists children bottom to top, so a higher index is nearer the viewer; -1 means not a
// direct child of the root, as for a client inside a frame.
int ClockScreen::IndexInRoot(Window w) {
  Window r = 0, parent = 0, *kids = nullptr;
  unsigned n = 0;
  XQueryTree(dpy, root, &r, &parent, &kids, &n);
  int index = -1;
  for (unsigned i = 0; i < n; ++i)
    if (kids[i] == w) index = static_cast<int>(i);
  if (kids) XFree(kids);
  return index;
}

Area ClockScreen::OnScreen(Window w) {
  const XWindowAttributes a = Geometry(w);
  Window child = 0;
  int x = 0, y = 0;
  // Geometry's x and y are relative to the parent, which may be a window manager's frame, so the
  // origin is translated to the root.
  XTranslateCoordinates(dpy, w, root, 0, 0, &x, &y, &child);
  return {x, y, a.width, a.height};
}

Window ClockScreen::Dialog(const std::string& title, int limitMs) {
  Window frame = 0, found = 0;
  Area last{};
  int64_t since = Ms();
  WaitUntil(
      [&] {
        found = ManagedWindow(dpy, title, &frame);
        if (!found || Geometry(found).map_state != IsViewable) {
          // Time spent missing or unviewable does not count towards the 200 ms of standing still.
          since = Ms();
          return false;
        }
        const Area now = OnScreen(found);
        if (now.x != last.x || now.y != last.y || now.width != last.width ||
            now.height != last.height) {
          last = now;
          since = Ms();
        }
        return Ms() - since >= 200;
      },
      limitMs);
  return found && Geometry(found).map_state == IsViewable ? found : 0;
}

bool ClockScreen::DialogGone(const std::string& title, int limitMs) {
  Window frame = 0;
  return WaitUntil([&] { return ManagedWindow(dpy, title, &frame) == 0; }, limitMs);
}

std::vector<uint32_t> ClockScreen::Pixels(const Area& a) {
  std::vector<uint32_t> out;
  if (a.width <= 0 || a.height <= 0) return out;
  XImage* img = XGetImage(dpy, root, a.x, a.y, static_cast<unsigned>(a.width),
                          static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
  // An area reaching off the screen raises BadMatch, which the handler swallows, and arrives here
  // as null.
  if (!img) return out;
  out.reserve(static_cast<size_t>(a.width) * a.height);
  for (int j = 0; j < a.height; ++j)
    for (int i = 0; i < a.width; ++i)
      out.push_back(static_cast<uint32_t>(XGetPixel(img, i, j)) & 0xFFFFFF);
  XDestroyImage(img);
  return out;
}

std::map<uint32_t, int> ClockScreen::Colours(const Area& a) {
  std::map<uint32_t, int> out;
  for (uint32_t p : Pixels(a)) ++out[p];
  return out;
}

double ClockScreen::Share(const Area& a, uint32_t rgb) {
  if (a.width <= 0 || a.height <= 0) return 0;
  auto c = Colours(a);
  // A colour that is absent counts as 0. For example, 50 matching pixels in a 10 x 20 area give
  // 0.25.
  return static_cast<double>(c[rgb]) / (a.width * a.height);
}

// Modifiers go down before the key and up after it, so the key is seen with them held. "s" equals
// its key's unshifted symbol and needs no Shift; "S" differs and gets it.
void ClockScreen::Key(const char* name, bool alt) {
  const KeySym sym = XStringToKeysym(name);
  const KeyCode code = XKeysymToKeycode(dpy, sym);
  // A capital sits on the shifted level of its key.
  const bool shift = XkbKeycodeToKeysym(dpy, code, 0, 0) != sym;
  const KeyCode altCode = XKeysymToKeycode(dpy, XK_Alt_L);
  const KeyCode shiftCode = XKeysymToKeycode(dpy, XK_Shift_L);
  if (alt) XTestFakeKeyEvent(dpy, altCode, True, 0);
  if (shift) XTestFakeKeyEvent(dpy, shiftCode, True, 0);
  XTestFakeKeyEvent(dpy, code, True, 0);
  XTestFakeKeyEvent(dpy, code, False, 0);
  if (shift) XTestFakeKeyEvent(dpy, shiftCode, False, 0);
  if (alt) XTestFakeKeyEvent(dpy, altCode, False, 0);
  XSync(dpy, False);
}

void ClockScreen::MoveTo(int x, int y) {
  XTestFakeMotionEvent(dpy, DefaultScreen(dpy), x, y, 0);
  XSync(dpy, False);
}

void ClockScreen::Click(int button, int x, int y) {
  // Fake button events carry no position; they land wherever the pointer is.
  MoveTo(x, y);
  XTestFakeButtonEvent(dpy, static_cast<unsigned>(button), True, 0);
  XTestFakeButtonEvent(dpy, static_cast<unsigned>(button), False, 0);
  XSync(dpy, False);
}

bool ClockScreen::Screenshot(const std::string& path) {
  return Run("import -window root '" + path + "'") == 0;
}

}  // namespace xtest

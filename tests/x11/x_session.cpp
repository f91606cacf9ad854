/*
 * Acts on an X server from outside the driver under test, so that tests can compare what the
 * driver does with what other clients see. The helpers open connections of their own, run xrandr
 * and similar tools through the shell, or fork servers and programs. PrivateDesktop ties these
 * together: it starts Xvfb, points DISPLAY at it and then starts openbox, after which helpers that
 * open the default display reach that server. Most waits are polls with a time limit. Children are
 * recorded by process id, since stopping them means signalling and then reaping them.
 */
#include "x11/x_session.h"

#include <X11/Xatom.h>
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace xtest {

// The command should be one simple command, because the timeout and the redirection are wrapped
// around its text. Output is discarded, so callers see just the exit status.
int Run(const std::string& command) {
  // Every tool gets a bound of its own, so a stuck one cannot hang the test.
  std::string line = "timeout 10 " + command + " >/dev/null 2>&1";
  int status = std::system(line.c_str());
  // A shell ended by a signal has no exit status and gives -1, which differs from any real status
  // of 0 to 255.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Without an image the result is 0xFFFFFFFF. A real pixel is masked to 24 bits, so the two cannot
// be confused.
uint32_t RootPixel(Display* dpy, int x, int y) {
  XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!img) return 0xFFFFFFFFu;
  uint32_t p = static_cast<uint32_t>(XGetPixel(img, 0, 0)) & 0xFFFFFF;
  XDestroyImage(img);
  return p;
}

// Events of other kinds that come first are taken off the queue and lost, so a test that needs
// several kinds must ask for them in the order they arrive. On a timeout `out` is left as it was.
bool NextEvent(platform::Driver& d, platform::EventKind kind, platform::Event& out, int limitMs) {
  int64_t end = Ms() + limitMs;
  for (;;) {
    platform::Event e;
    while (d.PollEvent(e))
      if (e.kind == kind) {
        out = e;
        return true;
      }
    int64_t left = end - Ms();
    if (left <= 0) return false;
    // Wait takes an absolute tick, not a duration. Slices of at most 50 ms bring the loop back to
    // check its own deadline.
    d.Wait(d.TickCount() + static_cast<uint32_t>(std::min<int64_t>(left, 50)));
  }
}

void Pump(platform::Driver& d, int ms) {
  int64_t end = Ms() + ms;
  platform::Event e;
  while (Ms() < end) {
    while (d.PollEvent(e)) {
    }
    d.Wait(d.TickCount() + 10);
  }
}

// If the display cannot be opened, dpy stays null and win stays 0; the other methods use the
// connection unchecked, so test dpy first.
ForeignWindow::ForeignWindow(const char* title, const char* klass, int x, int y, int w, int h,
                             uint32_t rgb, bool overrideRedirect, const char* windowType) {
  dpy = XOpenDisplay(nullptr);
  if (!dpy) return;
  XSetWindowAttributes a{};
  a.background_pixel = rgb;
  a.override_redirect = overrideRedirect;
  win = XCreateWindow(dpy, DefaultRootWindow(dpy), x, y, static_cast<unsigned>(w),
                      static_cast<unsigned>(h), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWBackPixel | CWOverrideRedirect, &a);
  XStoreName(dpy, win, title);
  XClassHint hint{const_cast<char*>("foreign"), const_cast<char*>(klass)};
  XSetClassHint(dpy, win, &hint);
  XSizeHints size{};
  // USPosition and USSize mark the geometry as the user's choice, which window managers respect
  // rather than placing the window themselves. StaticGravity keeps the client area at (x, y) when
  // a frame is put around it.
  size.flags = USPosition | USSize | PWinGravity;
  size.x = x;
  size.y = y;
  size.width = w;
  size.height = h;
  size.win_gravity = StaticGravity;
  XSetWMNormalHints(dpy, win, &size);
  if (windowType) {
    Atom type = XInternAtom(dpy, windowType, False);
    // Xlib reads format 32 data as an array of longs, whatever their size, and an Atom has that
    // type, so its address can be passed directly.
    XChangeProperty(dpy, win, XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&type), 1);
  }
  XMapRaised(dpy, win);
  XSync(dpy, False);
  // Mapped (under a window manager: framed) before the test goes on.
  WaitUntil([&] {
    XWindowAttributes at{};
    XGetWindowAttributes(dpy, win, &at);
    return at.map_state == IsViewable;
  });
}

ForeignWindow::~ForeignWindow() {
  // Closing the connection also destroys the window, as the server frees a client's resources with
  // it by default.
  if (dpy) XCloseDisplay(dpy);
}

void ForeignWindow::Fill(uint32_t rgb) {
  XSetWindowBackground(dpy, win, rgb);
  // A new background does not repaint what is already shown; clearing the window does. The sync
  // then makes sure the server has handled both before a test reads pixels.
  XClearWindow(dpy, win);
  XSync(dpy, False);
}

// Climbs from the client to the ancestor whose parent is the root. Without a window manager that
// is the window itself, and 0 means a query failed.
Window ForeignWindow::Frame() const {
  Window w = win;
  for (;;) {
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy, w, &root, &parent, &kids, &n)) return 0;
    if (kids) XFree(kids);
    if (parent == root) return w;
    w = parent;
  }
}

namespace {

// Set by ManagedWindow for the length of a walk, so that errors other than BadWindow still reach
// the handler that was installed before.
XErrorHandler handlerBeforeWalk = nullptr;

// A window listed a moment ago may be gone when its name is read.
int IgnoreGoneWindow(Display* dpy, XErrorEvent* error) {
  return error->error_code == BadWindow ? 0 : handlerBeforeWalk(dpy, error);
}

// Looks exactly two levels below the root, where a reparenting window manager keeps its clients;
// an unframed window is not found. The first match wins, and `frame` is written just in that case.
Window WalkForManagedWindow(Display* dpy, const std::string& title, Window* frame) {
  Window root = DefaultRootWindow(dpy), r = 0, parent = 0, *kids = nullptr;
  unsigned n = 0;
  Window found = 0;
  XQueryTree(dpy, root, &r, &parent, &kids, &n);
  for (unsigned i = 0; i < n && !found; ++i) {
    Window r2 = 0, p2 = 0, *inner = nullptr;
    unsigned m = 0;
    // A window that has vanished since the listing makes the query return 0, and the walk goes on
    // with the next one.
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

}  // namespace

Window ManagedWindow(Display* dpy, const std::string& title, Window* frame) {
  // Errors of earlier requests arrive here, while the previous handler is still in place. The
  // second sync likewise collects the walk's own errors before that handler returns.
  XSync(dpy, False);
  handlerBeforeWalk = XSetErrorHandler(IgnoreGoneWindow);
  const Window found = WalkForManagedWindow(dpy, title, frame);
  XSync(dpy, False);
  XSetErrorHandler(handlerBeforeWalk);
  return found;
}

void CloseFromFrame(Display* dpy, Window client) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = client;
  ev.xclient.message_type = XInternAtom(dpy, "_NET_CLOSE_WINDOW", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[1] = 2;  // from a pager or the frame: the user asked
  // Window managers listen for such requests on the root through these two event masks, so the
  // message goes there and names the client in its window field.
  XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &ev);
  // Flushing sends the request but does not wait for the window to close; the caller has to wait
  // for that.
  XFlush(dpy);
}

namespace {

// Makes `pm` the root's background and names it as wallpaper setters do; the pixmap outlives
// the connection, which this closes.
void InstallRootPixmap(Display* dpy, Pixmap pm) {
  Window root = DefaultRootWindow(dpy);
  XSetWindowBackgroundPixmap(dpy, root, pm);
  XClearWindow(dpy, root);
  for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"})
    XChangeProperty(dpy, root, XInternAtom(dpy, name, False), XA_PIXMAP, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pm), 1);
  // Must come before the close. With the default mode the server would free the pixmap along with
  // the connection, and the two properties would name a pixmap that no longer exists.
  XSetCloseDownMode(dpy, RetainPermanent);
  XCloseDisplay(dpy);
}

}  // namespace

void SetRootPixmap(uint32_t rgb) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return;
  int s = DefaultScreen(dpy);
  // The server repeats a background pixmap over the whole window, so a small tile is enough for
  // one colour. The colour is used as the pixel value itself, which suits a true-colour screen.
  Pixmap pm = XCreatePixmap(dpy, DefaultRootWindow(dpy), 8, 8,
                            static_cast<unsigned>(DefaultDepth(dpy, s)));
  GC gc = XCreateGC(dpy, pm, 0, nullptr);
  XSetForeground(dpy, gc, rgb);
  XFillRectangle(dpy, pm, gc, 0, 0, 8, 8);
  XFreeGC(dpy, gc);
  InstallRootPixmap(dpy, pm);
}

bool SetRootPicture(const std::string& pngPath) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, pngPath.c_str())) return false;
  image.format = PNG_FORMAT_BGRA;  // a 32-bit true-colour pixel in memory order
  // One 32-bit element per pixel matches the four bytes of BGRA, and the zero row stride below
  // means rows without gaps. On a little-endian machine the bytes B, G, R, A read as 0xAARRGGBB.
  std::vector<uint32_t> pixels(static_cast<size_t>(image.width) * image.height);
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return false;
  int s = DefaultScreen(dpy);
  // The pixels are laid out for a 24-bit screen and are not converted, so other depths are
  // refused.
  if (DefaultDepth(dpy, s) != 24) {
    XCloseDisplay(dpy);
    return false;
  }
  Pixmap pm = XCreatePixmap(dpy, DefaultRootWindow(dpy), image.width, image.height, 24);
  XImage* img = XCreateImage(dpy, DefaultVisual(dpy, s), 24, ZPixmap, 0,
                             reinterpret_cast<char*>(pixels.data()), image.width, image.height,
                             32, 0);
  GC gc = XCreateGC(dpy, pm, 0, nullptr);
  XPutImage(dpy, pm, gc, img, 0, 0, 0, 0, image.width, image.height);
  XFreeGC(dpy, gc);
  // XDestroyImage frees the data it points to, which would release memory that the vector still
  // owns.
  img->data = nullptr;  // the vector's
  XDestroyImage(img);
  InstallRootPixmap(dpy, pm);
  return true;
}

// Millimetres are pixels times 25.4 / 96, rounded, in whole numbers: 1280 gives (325120 + 480) /
// 960 = 339 and 800 gives 212. A 1280x800 monitor at the origin becomes "1280/339x800/212+0+0".
bool SetMonitor(const Monitor& m) {
  // WIDTH/MMxHEIGHT/MM+X+Y; a leading '*' makes it the primary one.
  auto mm = [](int px) { return std::to_string((px * 254 + 480) / 960); };
  std::string geometry = std::to_string(m.width) + "/" + mm(m.width) + "x" +
                         std::to_string(m.height) + "/" + mm(m.height) + "+" +
                         std::to_string(m.x) + "+" + std::to_string(m.y);
  return Run("xrandr --setmonitor '" + std::string(m.primary ? "*" : "") + m.name + "' " +
             geometry + " none") == 0;
}

bool SetMode(int width, int height) {
  std::string output;
  if (FILE* list = popen("timeout 10 xrandr 2>/dev/null", "r")) {
    char line[512];
    while (output.empty() && std::fgets(line, sizeof line, list)) {
      std::string text = line;
      size_t space = text.find(' ');
      // Comparing from the first space keeps "disconnected" from matching. A line such as "screen
      // connected 1280x800+0+0" gives the output name "screen".
      if (space != std::string::npos && text.compare(space, 11, " connected ") == 0)
        output = text.substr(0, space);
    }
    pclose(list);
  }
  if (output.empty()) return false;
  const std::string mode = std::to_string(width) + "x" + std::to_string(height);
  // A server without the mode (Xvfb has only its start size) takes it as declared; the
  // declaration fails harmlessly when the mode exists.
  Run("xrandr --newmode " + mode + " 0 " + std::to_string(width) + " 0 0 0 " +
      std::to_string(height) + " 0 0 0");
  Run("xrandr --addmode " + output + " " + mode);
  // The results of the two declarations above are ignored, as they may fail for a mode already
  // known. This last switch alone decides.
  return Run("xrandr --output " + output + " --mode " + mode) == 0;
}

std::string StartXvfb(const char* screen, pid_t& pid) {
  int fds[2];
  pid = -1;
  if (pipe(fds) != 0) return "";
  pid = fork();
  if (pid == 0) {
    // Xvfb names the display it found free on fd 3.
    close(fds[0]);
    // If the pipe already landed on 3, dup2 would change nothing and the close would shut the
    // descriptor Xvfb is to write to.
    if (fds[1] != 3) {
      dup2(fds[1], 3);
      close(fds[1]);
    }
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    // -noreset: a test's screen layout stays when its last client goes.
    execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp",
           "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  // With the parent's copy of the write end closed, a child that exits early gives end of file at
  // once instead of using up the five seconds.
  close(fds[1]);
  std::string number;
  int64_t end = Ms() + 5000;
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    int left = static_cast<int>(end - Ms());
    // The deadline covers the whole number, not each byte. For "99" and a newline the loop
    // collects two digits and the result is ":99".
    if (left <= 0 || poll(&p, 1, left) != 1) break;
    char c = 0;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  return number.empty() ? "" : ":" + number;
}

PrivateDesktop::PrivateDesktop(const char* screen, bool windowManager) {
  display_ = StartXvfb(screen, server_);
  if (display_.empty()) return;
  if (const char* old = std::getenv("DISPLAY")) {
    hadDisplay_ = true;
    oldDisplay_ = old;
  }
  setenv("DISPLAY", display_.c_str(), 1);
  Display* dpy = nullptr;
  // The lambda leaves the opened connection in dpy, so the attempt that succeeds is also the
  // connection used below.
  WaitUntil([&] { return (dpy = XOpenDisplay(nullptr)) != nullptr; });
  if (!dpy) return;
  if (!windowManager) {
    ready_ = true;
    XCloseDisplay(dpy);
    return;
  }
  // openbox with its stock settings, none of the user's.
  pid_t wm = fork();
  if (wm == 0) {
    setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
    setenv("XDG_CACHE_HOME", config_.path().c_str(), 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (wm > 0) programs_.push_back(wm);
  Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
  // Looks for one item in the root property by which a window manager announces itself; the type
  // and the window named there are not examined.
  ready_ = wm > 0 && WaitUntil([&] {
             Atom type = 0;
             int format = 0;
             unsigned long count = 0, after = 0;
             unsigned char* data = nullptr;
             XGetWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1, False, XA_WINDOW, &type,
                                &format, &count, &after, &data);
             if (data) XFree(data);
             return count == 1;
           }, 5000);
  usleep(500000);  // openbox names its check window before it takes new windows on
  XCloseDisplay(dpy);
}

// The process id comes back before the program is known to run. A failed exec shows up just as
// exit status 127 of the child, and argv must not be empty.
pid_t PrivateDesktop::Spawn(const std::vector<std::string>& argv) {
  pid_t child = fork();
  if (child == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  if (child > 0) programs_.push_back(child);
  return child;
}

void PrivateDesktop::Stop(pid_t program) {
  auto it = std::find(programs_.begin(), programs_.end(), program);
  if (it == programs_.end()) return;
  // Taken off the list so that the destructor does not signal the id again; once reaped, it may
  // belong to another process.
  programs_.erase(it);
  kill(program, SIGTERM);
  waitpid(program, nullptr, 0);
}

PrivateDesktop::~PrivateDesktop() {
  // Goes backwards, so programs started later end before the window manager they ran under, and
  // the server goes last, while its clients no longer need it.
  for (auto it = programs_.rbegin(); it != programs_.rend(); ++it) {
    kill(*it, SIGTERM);
    waitpid(*it, nullptr, 0);
  }
  if (server_ > 0) {
    kill(server_, SIGTERM);
    waitpid(server_, nullptr, 0);
  }
  if (hadDisplay_)
    setenv("DISPLAY", oldDisplay_.c_str(), 1);
  else
    unsetenv("DISPLAY");
}

}  // namespace xtest

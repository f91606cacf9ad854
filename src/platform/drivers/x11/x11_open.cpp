// Opening and closing the display: the screen's facts, the atoms, the error handlers, the
// signals that end the session in order, the session's start.
// clang-format off
#include "drivers/x11/x11_driver.h"  // first: it orders the driver interface before Xlib
// clang-format on
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xproto.h>

#include <sys/eventfd.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "drivers/x11/instance_selection.h"
#include "drivers/x11/session_clock.h"

namespace platform::x11 {

volatile sig_atomic_t gSignal = 0;
int gSignalFd = -1;
bool gServerGone = false;
bool gShmRefused = false;

namespace {

XErrorHandler gXlibOnError = nullptr;
int gShmOpcode = -1;

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

void OnSignal(int sig) {
  int saved = errno;
  gSignal = sig;
  if (gSignalFd >= 0) {
    uint64_t one = 1;
    ssize_t r = write(gSignalFd, &one, sizeof one);
    (void)r;
  }
  errno = saved;
}

// The errors that other programs cause by going away while we look at their windows, and
// the ones a request may meet by design (restacking below a window that is no sibling,
// focusing a window the manager has not mapped yet, reading a root that cannot be read,
// shared memory on a server of another machine), are no fault of ours. Anything else is a
// fault: Xlib's own handler reports it and ends the program.
int OnXError(Display* dpy, XErrorEvent* e) {
  switch (e->error_code) {
    case BadWindow:
    case BadDrawable:
      return 0;
    case BadMatch:
      if (e->request_code == X_ConfigureWindow || e->request_code == X_SetInputFocus ||
          e->request_code == X_GetImage)
        return 0;
      break;
    default:
      break;
  }
  if (gShmOpcode >= 0 && e->request_code == gShmOpcode) {
    gShmRefused = true;
    return 0;
  }
  return gXlibOnError ? gXlibOnError(dpy, e) : 0;
}

int OnIOError(Display*) {
  gServerGone = true;
  return 0;
}

void OnIOErrorExit(Display*, void*) {
  // Returning (instead of exiting) lets the program end in order without the server.
  gServerGone = true;
}

}  // namespace

bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool X11Driver::Open(std::string& error) {
  screenNo_ = DefaultScreen(dpy_);
  root_ = RootWindow(dpy_, screenNo_);
  visual_ = DefaultVisual(dpy_, screenNo_);
  depth_ = DefaultDepth(dpy_, screenNo_);
  int bpp = 0;
  int formats = 0;
  if (XPixmapFormatValues* f = XListPixmapFormats(dpy_, &formats)) {
    for (int i = 0; i < formats; ++i)
      if (f[i].depth == depth_) bpp = f[i].bits_per_pixel;
    XFree(f);
  }
  XVisualInfo tmpl{};
  tmpl.visualid = XVisualIDFromVisual(visual_);
  int n = 0;
  XVisualInfo* vi = XGetVisualInfo(dpy_, VisualIDMask, &tmpl, &n);
  int cls = vi && n > 0 ? vi->c_class : -1;
  if (vi) {
    format_.SetMasks(vi->red_mask, vi->green_mask, vi->blue_mask);
    XFree(vi);
  }
  if (cls != TrueColor || (depth_ != 24 && depth_ != 32) || bpp != 32) {
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "the display %s has a %d-bit %s screen; a true-colour screen of 24 or 32 "
                  "bits is needed",
                  DisplayString(dpy_), depth_, cls == TrueColor ? "true-colour" : "palette");
    error = buf;
    return false;
  }
  format_.nativeOrder = ImageByteOrder(dpy_) == LSBFirst;  // our pixels are little-endian words

  XErrorHandler previous = XSetErrorHandler(OnXError);
  if (previous != OnXError) gXlibOnError = previous;
  XSetIOErrorHandler(OnIOError);
  XSetIOErrorExitHandler(dpy_, OnIOErrorExit, nullptr);
  Bool detectable = False;
  XkbSetDetectableAutoRepeat(dpy_, True, &detectable);
  InternAtoms();

  int major = 0, minor = 0;
  Bool pixmaps = False;
  shmAvailable_ = XShmQueryVersion(dpy_, &major, &minor, &pixmaps) == True && format_.nativeOrder;
  int firstEvent = 0, firstError = 0;
  if (shmAvailable_ && XQueryExtension(dpy_, "MIT-SHM", &shmOpcode_, &firstEvent, &firstError))
    gShmOpcode = shmOpcode_;
#ifdef QUORVEL_HAVE_XDAMAGE
  int damageError = 0;
  if (!XDamageQueryExtension(dpy_, &settle_.damageEvent, &damageError)) settle_.damageEvent = -1;
#endif

  gc_ = XCreateGC(dpy_, root_, 0, nullptr);
  // The root's own ConfigureNotify is how RandR reports a new monitor layout.
  XSelectInput(dpy_, root_, PropertyChangeMask | SubstructureNotifyMask | StructureNotifyMask);
  ChooseArgbVisual();
#ifdef QUORVEL_HAVE_XFIXES
  // A compositing manager that starts or stops changes the route: its selection says when.
  int fixesError = 0;
  if (XFixesQueryExtension(dpy_, &fixesEvent_, &fixesError))
    XFixesSelectSelectionInput(dpy_, root_, atoms_.compositor,
                               XFixesSetSelectionOwnerNotifyMask |
                                   XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
  else
    fixesEvent_ = -1;
#endif

  fds_.wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  fds_.time = OpenTimeChangeFd();
  fds_.deadline = OpenDeadlineFd();
  InstallSignals();

  WatchScreen();
  ReadScreenFacts();
  seeThrough_ = SeeThroughRoute();
  SessionStart();
  RebuildRoot();
  ReadRootProperties(false);
  ProbeBackground();
  TakeProbe(true);
  if (!desktop_.rootPixmapSet) {
    desktop_.info.hasColor = desktop_.probed;
    desktop_.info.color = desktop_.probeColor;
  }
  return true;
}

// A depth-32 TrueColor visual whose colours lie as ours do, the top byte being alpha: the
// see-through popups' visual. A server without one, a default visual of another layout, or
// the capture route asked for in the environment leaves the popups on the capture route.
void X11Driver::ChooseArgbVisual() {
  const char* asked = names_.captureRouteVariable.empty()
                          ? nullptr
                          : std::getenv(names_.captureRouteVariable.c_str());
  if ((asked && std::string(asked) == "1") || !format_.direct || !format_.nativeOrder) return;
  XVisualInfo vi{};
  if (!XMatchVisualInfo(dpy_, screenNo_, 32, TrueColor, &vi) || vi.red_mask != 0xFF0000 ||
      vi.green_mask != 0xFF00 || vi.blue_mask != 0xFF)
    return;
  argbVisual_ = vi.visual;
  argbColormap_ = XCreateColormap(dpy_, root_, argbVisual_, AllocNone);
}

void X11Driver::InternAtoms() {
  Atoms& a = atoms_;
  a.wmProtocols = A("WM_PROTOCOLS");
  a.wmDelete = A("WM_DELETE_WINDOW");
  a.netWmPing = A("_NET_WM_PING");
  a.netWmName = A("_NET_WM_NAME");
  a.utf8 = A("UTF8_STRING");
  a.netActive = A("_NET_ACTIVE_WINDOW");
  a.netWmIcon = A("_NET_WM_ICON");
  a.netWmPid = A("_NET_WM_PID");
  a.netWmType = A("_NET_WM_WINDOW_TYPE");
  a.netTypeDialog = A("_NET_WM_WINDOW_TYPE_DIALOG");
  a.netTypeDesktop = A("_NET_WM_WINDOW_TYPE_DESKTOP");
  a.wmState = A("WM_STATE");
  a.rootPmap = A("_XROOTPMAP_ID");
  a.esetroot = A("ESETROOT_PMAP_ID");
  a.xsetroot = A("_XSETROOT_ID");
  // Without a name of its own the program publishes no popup.
  a.lastPopup = names_.lastPopupProperty.empty() ? 0 : A(names_.lastPopupProperty.c_str());
  a.netWmCheck = A("_NET_SUPPORTING_WM_CHECK");
  a.obPid = A("_OPENBOX_PID");
  a.compositor = A(("_NET_WM_CM_S" + std::to_string(screenNo_)).c_str());
}

// SIGTERM, SIGINT and SIGHUP (the terminal closed) end the session in order; a write to a
// closed pipe is an error where it happens, never the end of the program.
void X11Driver::InstallSignals() {
  gSignalFd = fds_.wake;
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  for (size_t i = 0; i < oldSignals_.size(); ++i)
    sigaction(kEndingSignals[i], &sa, &oldSignals_[i]);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &oldPipe_);
}

void X11Driver::RestoreSignals() {
  for (size_t i = 0; i < oldSignals_.size(); ++i)
    sigaction(kEndingSignals[i], &oldSignals_[i], nullptr);
  sigaction(SIGPIPE, &oldPipe_, nullptr);
  gSignalFd = -1;
}

std::optional<unsigned long> X11Driver::ReadOneItem(Window w, Atom prop, Atom type) {
  if (!prop) return std::nullopt;
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<unsigned long> item;
  if (XGetWindowProperty(dpy_, w, prop, 0, 1, False, type, &actual, &format, &count, &after,
                         &data) == Success &&
      data) {
    // Xlib hands 32-bit items over as longs.
    if (format == 32 && count == 1) item = *reinterpret_cast<unsigned long*>(data);
    XFree(data);
  }
  return item;
}

// The session began when the window manager started, else when the X server did; a server
// we cannot see into counts from our own start.
void X11Driver::SessionStart() {
  int64_t start = -1;
  auto pidProperty = [&](Window w, Atom prop) {
    return static_cast<pid_t>(ReadOneItem(w, prop, XA_CARDINAL).value_or(0));
  };
  int fd = ConnectionNumber(dpy_);
  ucred cred{};
  socklen_t len = sizeof cred;
  bool local = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.pid > 0;
  if (local) {
    Window check = ReadOneItem(root_, atoms_.netWmCheck, XA_WINDOW).value_or(0);
    pid_t wm = check ? pidProperty(check, atoms_.netWmPid) : 0;
    if (!wm) wm = pidProperty(root_, atoms_.obPid);
    if (wm > 0) start = ProcessStartMs(wm);
    if (start < 0) start = ProcessStartMs(cred.pid);
  }
  if (start < 0) start = ProcessStartMs(getpid());
  if (start < 0 || start > BoottimeMs()) start = BoottimeMs();
  sessionStart_ = start;
}

void X11Driver::StartWallClockAt(int64_t wallMs) {
  wallOffset_ = wallMs - RealtimeMs();
}

int64_t X11Driver::NowMs() {
  return RealtimeMs() + wallOffset_;
}

uint32_t X11Driver::TickCount() {
  return static_cast<uint32_t>(BoottimeMs() - sessionStart_);
}

X11Driver::~X11Driver() {
  if (fds_.wake >= 0) RestoreSignals();
  if (Alive()) {
    EndSettle();
    for (auto& [id, s] : surfaces_) {
      FreeImage(s);
      XDestroyWindow(dpy_, s.win);
    }
  } else {
    // The server is gone: free our side only; Xlib's requests on the dead connection go
    // nowhere.
    for (auto& [id, s] : surfaces_) ForgetImage(s);
  }
  if (gc_) XFreeGC(dpy_, gc_);
  if (argbGc_) XFreeGC(dpy_, argbGc_);
  if (argbColormap_ && Alive()) XFreeColormap(dpy_, argbColormap_);
  XCloseDisplay(dpy_);
  for (int fd : {fds_.wake, fds_.time, fds_.deadline})
    if (fd >= 0) close(fd);
}

bool X11Driver::Alive() {
  if (gServerGone && !dead_) {
    dead_ = true;
    std::fprintf(stderr, "%s%sthe X server went away; ending\n", names_.messagePrefix.c_str(),
                 names_.messagePrefix.empty() ? "" : ": ");
    QueueQuit(kExitServerGone);
  }
  return !dead_;
}

bool X11Driver::ClaimInstance(const std::string& name) {
  return ClaimInstanceSelection(dpy_, name);
}

}  // namespace platform::x11

namespace platform {

std::unique_ptr<Driver> OpenX11Driver(const char* displayName, const DriverNames& names,
                                      std::string& error, int64_t startWallMs) {
  const char* name = displayName && *displayName ? displayName : std::getenv("DISPLAY");
  if (!name || !*name) {
    error = "DISPLAY is not set";
    return nullptr;
  }
  Display* dpy = XOpenDisplay(name);
  if (!dpy) {
    error = std::string("no X server answers on ") + name;
    return nullptr;
  }
  auto driver = std::make_unique<x11::X11Driver>(dpy, names);
  if (!driver->Open(error)) return nullptr;  // closes the display
  if (startWallMs >= 0) driver->StartWallClockAt(startWallMs);
  return driver;
}

}  // namespace platform

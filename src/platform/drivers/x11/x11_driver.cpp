// The X11 display driver: our top-level windows as X windows, the screen read from the root,
// the stacking order from the root's children, input, desktop changes and the clocks.
// clang-format off
#include "drivers/driver.h"  // before Xlib, whose macros clash with its names
// clang-format on
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XShm.h>

#ifdef QUORVEL_HAVE_XDAMAGE
#include <X11/extensions/Xdamage.h>
#endif
#ifdef QUORVEL_HAVE_XRANDR
#include <X11/extensions/Xrandr.h>
#endif

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>

#include "drivers/x11/instance_selection.h"  // single instance
#include "drivers/x11/session_clock.h"
#include "drivers/x11/x11_keys.h"
#include "kernel/zone_watch.h"  // the zone watch wakes the wait

// X names two event types as the platform names its focus events.
constexpr int kXFocusIn = FocusIn;
constexpr int kXFocusOut = FocusOut;
constexpr int kXExpose = Expose;
#undef FocusIn
#undef FocusOut
#undef Expose

namespace platform {

namespace {

using namespace x11;

// How long a capture waits for other programs to repaint what an unmap uncovered: until no
// drawing has touched the area for kSettleQuietMs, and never longer than kSettleLimitMs.
constexpr int64_t kSettleQuietMs = 30;
constexpr int64_t kSettleLimitMs = 300;
constexpr int64_t kSettleArmedMs = 2000;
// The background's colour is sampled with a coverage walk: at most every 10 s while the
// walks come often (windows overlap the clock), every 5 minutes while the clock is idle, as
// each sample is a round trip to the server and so a wake-up.
constexpr uint32_t kProbeBusyMs = 10000;
constexpr uint32_t kProbeIdleMs = 300000;
constexpr uint32_t kWalksOftenMs = 5000;
// Smaller areas go out with XPutImage: MIT-SHM would need a round trip before the segment
// is written again, a wake-up at every idle tick.
constexpr int kShmMinPixels = 256 * 256;
constexpr uint32_t kRecheckSocketMs = 10;
// The exit status after the X server went away.
constexpr int kExitServerGone = 1;

volatile sig_atomic_t gSignal = 0;
int gSignalFd = -1;
bool gServerGone = false;

void OnSignal(int sig) {
  gSignal = sig;
  if (gSignalFd >= 0) {
    uint64_t one = 1;
    ssize_t r = write(gSignalFd, &one, sizeof one);
    (void)r;
  }
}

int OnXError(Display*, XErrorEvent*) {
  // Windows of other programs come and go while we look at them; a failed request on one of
  // them is no fault of ours.
  return 0;
}
int OnIOError(Display*) {
  gServerGone = true;
  return 0;
}
void OnIOErrorExit(Display*, void*) {
  // Returning (instead of exiting) lets the program end in order without the server.
  gServerGone = true;
}

bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool Intersects(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
bool Contains(const Rect& r, int x, int y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

struct Surface {
  Window win = 0;
  SurfaceDesc desc;
  Rect rect;
  bool visible = false;
  bool configured = false;
  // The surface's pixels in the server's format; what Expose repaints from.
  XImage* image = nullptr;
  XShmSegmentInfo shm{};
  bool shmUsed = false;
  bool shmBusy = false;           // the server may still be reading the segment
  bool mapExposePending = false;  // the exposures of our own map are still to come
  unsigned long mapSerial = 0;
  std::vector<uint32_t> heap;
};

// A window directly under the root, as the last walk saw it.
struct RootChild {
  Window win = 0;
  Rect rect;  // in the platform's screen coordinates
  bool viewable = false;
  bool overrideRedirect = false;
  bool desktop = false;  // a desktop window (icons, wallpaper): part of the background
  SurfaceId ours = 0;
  std::string className, title;
};

class X11Driver final : public Driver {
 public:
  X11Driver(Display* dpy) : dpy_(dpy) {}
  ~X11Driver() override;
  bool Open(std::string& error);

  ScreenInfo Screen() override { return screen_; }
  void CreateSurface(SurfaceId id, const SurfaceDesc& desc) override;
  void SetSurfaceTitle(SurfaceId id, const std::string& title) override;
  void ConfigureSurface(SurfaceId id, const Rect& rect, bool visible) override;
  void RestackSurface(SurfaceId id, const StackPlace& place) override;
  void Present(SurfaceId id, const uint32_t* pixels, int stride, const Rect& dirty) override;
  void DestroySurface(SurfaceId id) override;
  void FocusSurface(SurfaceId id) override;
  bool ReadScreen(const Rect& rect, uint32_t* out, int stride) override;
  std::vector<StackEntry> Stacking() override;
  void StackingInto(std::vector<StackEntry>& out) override;
  std::optional<StackEntry> FindTopLevel(const std::string& className,
                                         const std::string& title) override;
  void RaiseForeign(ForeignId id) override;
  bool ClaimInstance(const std::string& name) override {  // single instance: its own file
    return ClaimInstanceSelection(dpy_, name);
  }
  DesktopInfo Desktop() override;
  bool KeyIsDown(int virtualKey) override;
  void Beep(unsigned type) override;
  void SetCursorShape(uint32_t cursorId) override;
  std::optional<ForeignId> ActiveForeign() override;
  int64_t NowMs() override { return RealtimeMs(); }
  uint32_t TickCount() override { return static_cast<uint32_t>(BoottimeMs() - sessionStart_); }
  bool PollEvent(Event& out) override;
  void Wait(std::optional<uint32_t> deadlineTick) override;
  void Wake() override;

 private:
  bool Alive();
  Atom A(const char* name) { return XInternAtom(dpy_, name, False); }
  Surface* Find(SurfaceId id);
  SurfaceId OursOf(Window w);
  Window RootChildOf(Window w);
  Window ClientOf(Window frame);
  void ReadNames(Window w, std::string& className, std::string& title);
  bool IsDesktopWindow(Window w);
  void SetNames(Surface& s);
  void SetIcon(Surface& s);
  void EnsureImage(Surface& s, int w, int h);
  void FreeImage(Surface& s);
  void PutRect(Surface& s, int x, int y, int w, int h);
  Rect CopyIn(Surface& s, const uint32_t* pixels, int stride, const Rect& r);
  void ReportMove(SurfaceId id, const XConfigureEvent& ce);
  void StackAbove(Window w, bool managed, Window sibling, int mode);
  RootChild* Cached(Window w);
  void PlaceCached(Window w, Window sibling, int mode);
  void RootStructure(XEvent& ev);
  void LowerAboveDesktop(Window w);
  bool TopPlace(Window except, Window& sibling, int& mode);
  void PublishPopup(SurfaceId dialog, bool shown);
  void SendActivate(Window client);
  void ReadXEvents();
  void ReadXEventsIfStale();
  void Translate(XEvent& ev);
  void QueueQuit(int code);
  void RebuildRoot();
  void ProbeBackground();
  void ReadRootProperties(bool announce);
  std::string WallpaperFile();
  void ArmSettle();
  void EndSettle();
  void Settle(const Rect& rect);
  void SessionStart();
  // A property holding one 32-bit item (a window, pixmap or number), if it is there.
  std::optional<unsigned long> ReadOneItem(Window w, Atom prop, Atom type);
  void ReadScreenFacts();

  Display* dpy_;
  int screenNo_ = 0;
  Window root_ = 0;
  Visual* visual_ = nullptr;
  int depth_ = 24;
  GC gc_ = nullptr;
  bool shmAvailable_ = false;
  bool directPixels_ = true;  // the server's 32-bit pixels are XRGB as ours
  bool nativeOrder_ = true;
  unsigned long redMask_ = 0, greenMask_ = 0, blueMask_ = 0;
  int rootWidth_ = 0, rootHeight_ = 0;
  int originX_ = 0, originY_ = 0;  // the primary monitor's place on the root
  ScreenInfo screen_;
  int64_t sessionStart_ = 0;

  std::map<SurfaceId, Surface> surfaces_;
  std::deque<Event> queue_;
  bool quitQueued_ = false;
  bool dead_ = false;
  // The socket was found empty since the last wait ended: looking again costs a system call
  // each time the message loop runs dry, and anything new wakes the wait at once. A loop that
  // never waits still looks every few milliseconds.
  bool socketDrained_ = false;
  uint32_t drainedAt_ = 0;

  int wakeFd_ = -1, timeFd_ = -1, deadlineFd_ = -1;
  struct sigaction oldTerm_ {
  }, oldInt_{};

  // The root's children as last walked, bottom first; rebuilt when the structure changed.
  std::vector<RootChild> children_;
  bool childrenDirty_ = true;

  // The desktop background.
  DesktopInfo desktop_;
  unsigned long rootPixmap_ = 0;
  bool rootPixmapSet_ = false;
  unsigned generation_ = 0;
  std::string wallpaperPath_;
  int probeX_ = -1, probeY_ = -1;
  uint32_t probeColor_ = 0;
  bool probed_ = false;
  uint32_t lastProbe_ = 0;
  uint32_t lastWalk_ = 0;
  bool walksOften_ = false;

  std::map<uint32_t, Cursor> cursors_;
  Cursor cursor_ = 0;

  // Last active popup of each of our popups (the owners), most recent last.
  std::map<SurfaceId, std::vector<SurfaceId>> popups_;

  // Capture settling.
  int damageEvent_ = -1;
#ifdef QUORVEL_HAVE_XDAMAGE
  Damage damage_ = 0;
#endif
  bool settling_ = false;
  int64_t lastSettleMs_ = 0;
  int64_t settleSince_ = 0;
  std::vector<Rect> damaged_;  // root drawing seen while settling, with its time
  std::vector<int64_t> damagedAt_;

  Atom wmProtocols_ = 0, wmDelete_ = 0, netWmPing_ = 0, netWmName_ = 0, utf8_ = 0;
  Atom netActive_ = 0, netWmIcon_ = 0, netWmPid_ = 0, netWmType_ = 0, netTypeDialog_ = 0;
  Atom netTypeDesktop_ = 0, wmState_ = 0, rootPmap_ = 0, esetroot_ = 0, xsetroot_ = 0;
  Atom lastPopup_ = 0, netWmCheck_ = 0, obPid_ = 0;
};

// ---------------------------------------------------------------------------------------
// Opening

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
    redMask_ = vi->red_mask;
    greenMask_ = vi->green_mask;
    blueMask_ = vi->blue_mask;
    XFree(vi);
  }
  if (cls != TrueColor || (depth_ != 24 && depth_ != 32) || bpp != 32) {
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "the display %s has a %d-bit %s screen; Quorvel needs a true-colour screen "
                  "of 24 or 32 bits",
                  DisplayString(dpy_), depth_, cls == TrueColor ? "true-colour" : "palette");
    error = buf;
    return false;
  }
  directPixels_ = redMask_ == 0xFF0000 && greenMask_ == 0xFF00 && blueMask_ == 0xFF;
  nativeOrder_ = ImageByteOrder(dpy_) == LSBFirst;  // our pixels are little-endian words

  XSetErrorHandler(OnXError);
  XSetIOErrorHandler(OnIOError);
  XSetIOErrorExitHandler(dpy_, OnIOErrorExit, nullptr);
  Bool detectable = False;
  XkbSetDetectableAutoRepeat(dpy_, True, &detectable);

  wmProtocols_ = A("WM_PROTOCOLS");
  wmDelete_ = A("WM_DELETE_WINDOW");
  netWmPing_ = A("_NET_WM_PING");
  netWmName_ = A("_NET_WM_NAME");
  utf8_ = A("UTF8_STRING");
  netActive_ = A("_NET_ACTIVE_WINDOW");
  netWmIcon_ = A("_NET_WM_ICON");
  netWmPid_ = A("_NET_WM_PID");
  netWmType_ = A("_NET_WM_WINDOW_TYPE");
  netTypeDialog_ = A("_NET_WM_WINDOW_TYPE_DIALOG");
  netTypeDesktop_ = A("_NET_WM_WINDOW_TYPE_DESKTOP");
  wmState_ = A("WM_STATE");
  rootPmap_ = A("_XROOTPMAP_ID");
  esetroot_ = A("ESETROOT_PMAP_ID");
  xsetroot_ = A("_XSETROOT_ID");
  lastPopup_ = A("_QUORVEL_LAST_ACTIVE_POPUP");
  netWmCheck_ = A("_NET_SUPPORTING_WM_CHECK");
  obPid_ = A("_OPENBOX_PID");

  int major = 0, minor = 0;
  Bool pixmaps = False;
  shmAvailable_ = XShmQueryVersion(dpy_, &major, &minor, &pixmaps) == True && nativeOrder_;
#ifdef QUORVEL_HAVE_XDAMAGE
  int damageError = 0;
  if (!XDamageQueryExtension(dpy_, &damageEvent_, &damageError)) damageEvent_ = -1;
#endif

  gc_ = XCreateGC(dpy_, root_, 0, nullptr);
  XSelectInput(dpy_, root_, PropertyChangeMask | SubstructureNotifyMask);

  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  timeFd_ = OpenTimeChangeFd();
  deadlineFd_ = OpenDeadlineFd();
  gSignalFd = wakeFd_;
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, &oldTerm_);
  sigaction(SIGINT, &sa, &oldInt_);

  ReadScreenFacts();
  SessionStart();
  RebuildRoot();
  ReadRootProperties(false);
  ProbeBackground();
  if (!rootPixmapSet_) {
    desktop_.hasColor = probed_;
    desktop_.color = probeColor_;
  }
  return true;
}

void X11Driver::ReadScreenFacts() {
  rootWidth_ = DisplayWidth(dpy_, screenNo_);
  rootHeight_ = DisplayHeight(dpy_, screenNo_);
  screen_.width = rootWidth_;
  screen_.height = rootHeight_;
  int widthMm = DisplayWidthMM(dpy_, screenNo_);
#ifdef QUORVEL_HAVE_XRANDR
  int ev = 0, err = 0;
  if (XRRQueryExtension(dpy_, &ev, &err)) {
    // The clock's positions are relative to the primary monitor.
    if (XRRScreenResources* res = XRRGetScreenResourcesCurrent(dpy_, root_)) {
      RROutput primary = XRRGetOutputPrimary(dpy_, root_);
      RRCrtc crtc = 0;
      if (primary) {
        if (XRROutputInfo* out = XRRGetOutputInfo(dpy_, res, primary)) {
          crtc = out->crtc;
          if (out->mm_width > 0) widthMm = static_cast<int>(out->mm_width);
          XRRFreeOutputInfo(out);
        }
      }
      if (!crtc && res->ncrtc > 0) crtc = res->crtcs[0];
      if (crtc) {
        if (XRRCrtcInfo* info = XRRGetCrtcInfo(dpy_, res, crtc)) {
          if (info->width > 0 && info->height > 0) {
            originX_ = info->x;
            originY_ = info->y;
            screen_.width = static_cast<int>(info->width);
            screen_.height = static_cast<int>(info->height);
          }
          XRRFreeCrtcInfo(info);
        }
      }
      XRRFreeScreenResources(res);
    }
  }
#endif
  int dpi = 0;
  if (const char* rms = XResourceManagerString(dpy_)) {
    XrmDatabase db = XrmGetStringDatabase(rms);
    char* type = nullptr;
    XrmValue value{};
    if (db && XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr)
      dpi = static_cast<int>(std::strtod(value.addr, nullptr) + 0.5);
    if (db) XrmDestroyDatabase(db);
  }
  if (dpi <= 0 && widthMm > 0) dpi = static_cast<int>(screen_.width * 25.4 / widthMm + 0.5);
  if (dpi < 48 || dpi > 480) dpi = 96;
  screen_.dpiX = screen_.dpiY = dpi;
  screen_.bitsPerPixel = 32;
  screen_.palette = false;
}

std::optional<unsigned long> X11Driver::ReadOneItem(Window w, Atom prop, Atom type) {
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
    Window check = ReadOneItem(root_, netWmCheck_, XA_WINDOW).value_or(0);
    pid_t wm = check ? pidProperty(check, netWmPid_) : 0;
    if (!wm) wm = pidProperty(root_, obPid_);
    if (wm > 0) start = ProcessStartMs(wm);
    if (start < 0) start = ProcessStartMs(cred.pid);
  }
  if (start < 0) start = ProcessStartMs(getpid());
  if (start < 0 || start > BoottimeMs()) start = BoottimeMs();
  sessionStart_ = start;
}

X11Driver::~X11Driver() {
  if (wakeFd_ >= 0) {
    sigaction(SIGTERM, &oldTerm_, nullptr);
    sigaction(SIGINT, &oldInt_, nullptr);
    gSignalFd = -1;
  }
  if (!wallpaperPath_.empty()) unlink(wallpaperPath_.c_str());
  if (Alive()) {
    EndSettle();
    for (auto& [id, s] : surfaces_) {
      FreeImage(s);
      XDestroyWindow(dpy_, s.win);
    }
    if (gc_) XFreeGC(dpy_, gc_);
    XCloseDisplay(dpy_);
  } else {
    // The server is gone: free our side only; Xlib's requests on the dead connection go
    // nowhere.
    for (auto& [id, s] : surfaces_) {
      if (s.shmUsed) shmdt(s.shm.shmaddr);
      if (s.image) {
        s.image->data = nullptr;
        XDestroyImage(s.image);
      }
    }
    if (gc_) XFreeGC(dpy_, gc_);
    XCloseDisplay(dpy_);
  }
  for (int fd : {wakeFd_, timeFd_, deadlineFd_})
    if (fd >= 0) close(fd);
}

bool X11Driver::Alive() {
  if (gServerGone && !dead_) {
    dead_ = true;
    std::fprintf(stderr, "quorvel: the X server went away; ending\n");
    QueueQuit(kExitServerGone);
  }
  return !dead_;
}

// ---------------------------------------------------------------------------------------
// Surfaces

Surface* X11Driver::Find(SurfaceId id) {
  auto it = surfaces_.find(id);
  return it == surfaces_.end() ? nullptr : &it->second;
}

SurfaceId X11Driver::OursOf(Window w) {
  for (auto& [id, s] : surfaces_)
    if (s.win == w) return id;
  return 0;
}

void X11Driver::CreateSurface(SurfaceId id, const SurfaceDesc& desc) {
  if (!Alive() || Find(id)) return;
  Surface& s = surfaces_[id];
  s.desc = desc;
  bool managed = desc.kind == SurfaceKind::Dialog;
  XSetWindowAttributes attrs{};
  attrs.background_pixmap = None;  // the screen keeps its pixels until we present ours
  attrs.border_pixel = 0;
  attrs.bit_gravity = NorthWestGravity;
  attrs.override_redirect = managed ? False : True;
  attrs.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                     KeyPressMask | KeyReleaseMask | FocusChangeMask | StructureNotifyMask;
  s.win = XCreateWindow(
      dpy_, root_, 0, 0, 1, 1, 0, depth_, InputOutput, visual_,
      CWBackPixmap | CWBorderPixel | CWBitGravity | CWOverrideRedirect | CWEventMask, &attrs);
  SetNames(s);
  if (cursor_) XDefineCursor(dpy_, s.win, cursor_);
  long pid = getpid();
  XChangeProperty(dpy_, s.win, netWmPid_, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pid), 1);
  if (managed) {
    Atom protocols[] = {wmDelete_, netWmPing_};
    XSetWMProtocols(dpy_, s.win, protocols, 2);
    XWMHints hints{};
    hints.flags = InputHint | StateHint;
    hints.input = True;
    hints.initial_state = NormalState;
    XSetWMHints(dpy_, s.win, &hints);
    XChangeProperty(dpy_, s.win, netWmType_, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&netTypeDialog_), 1);
    if (Surface* owner = Find(desc.owner)) XSetTransientForHint(dpy_, s.win, owner->win);
  }
  SetIcon(s);
  XFlush(dpy_);
}

void X11Driver::SetNames(Surface& s) {
  const std::string& title = s.desc.title;
  XChangeProperty(dpy_, s.win, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()),
                  static_cast<int>(title.size()));
  // The platform's texts are Latin-1, as WM_NAME is; _NET_WM_NAME wants UTF-8.
  std::string utf8;
  for (unsigned char c : title) {
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else {
      utf8 += static_cast<char>(0xC0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  XChangeProperty(dpy_, s.win, netWmName_, utf8_, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf8.data()),
                  static_cast<int>(utf8.size()));
  // WM_CLASS: the instance name, then the class name (the window class's name).
  std::string klass = s.desc.className.empty() ? "Quorvel" : s.desc.className;
  std::string value = std::string("quorvel") + '\0' + klass + '\0';
  XChangeProperty(dpy_, s.win, XA_WM_CLASS, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(value.data()),
                  static_cast<int>(value.size()));
}

void X11Driver::SetIcon(Surface& s) {
  const SurfaceDesc& d = s.desc;
  if (d.iconPixels.empty() || d.iconWidth <= 0 || d.iconHeight <= 0 ||
      d.iconPixels.size() < static_cast<size_t>(d.iconWidth) * d.iconHeight)
    return;
  // _NET_WM_ICON is width, height, then ARGB pixels, each as a long.
  std::vector<long> data;
  data.reserve(2 + d.iconPixels.size());
  data.push_back(d.iconWidth);
  data.push_back(d.iconHeight);
  for (int i = 0; i < d.iconWidth * d.iconHeight; ++i) data.push_back(d.iconPixels[i]);
  XChangeProperty(dpy_, s.win, netWmIcon_, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(data.data()), static_cast<int>(data.size()));
}

void X11Driver::SetSurfaceTitle(SurfaceId id, const std::string& title) {
  Surface* s = Find(id);
  if (!s || !Alive()) return;
  s->desc.title = title;
  SetNames(*s);
  XFlush(dpy_);
}

void X11Driver::ConfigureSurface(SurfaceId id, const Rect& rect, bool visible) {
  Surface* s = Find(id);
  if (!s || !Alive()) return;
  bool managed = s->desc.kind == SurfaceKind::Dialog;
  int w = std::max(1, rect.Width()), h = std::max(1, rect.Height());
  bool moved = !s->configured || rect.left != s->rect.left || rect.top != s->rect.top ||
               rect.Width() != s->rect.Width() || rect.Height() != s->rect.Height();
  if (moved) {
    if (managed) {
      // A dialog is placed where the platform says, its frame around it, and keeps its size.
      XSizeHints hints{};
      hints.flags = USPosition | PPosition | PMinSize | PMaxSize | PWinGravity;
      hints.x = rect.left + originX_;
      hints.y = rect.top + originY_;
      hints.min_width = hints.max_width = w;
      hints.min_height = hints.max_height = h;
      hints.win_gravity = StaticGravity;
      XSetWMNormalHints(dpy_, s->win, &hints);
    }
    XMoveResizeWindow(dpy_, s->win, rect.left + originX_, rect.top + originY_,
                      static_cast<unsigned>(w), static_cast<unsigned>(h));
    EnsureImage(*s, w, h);
    s->rect = rect;
    s->configured = true;
    if (RootChild* c = managed ? nullptr : Cached(s->win))
      c->rect = {rect.left, rect.top, rect.left + w, rect.top + h};
    else
      childrenDirty_ = true;
  }
  if (visible != s->visible) {
    s->visible = visible;
    if (RootChild* c = managed ? nullptr : Cached(s->win))
      c->viewable = visible;
    else
      childrenDirty_ = true;
    if (visible) {
      EndSettle();
      s->mapExposePending = true;
      s->mapSerial = NextRequest(dpy_);
      XMapWindow(dpy_, s->win);
      if (managed) PublishPopup(id, true);
    } else if (managed) {
      XWithdrawWindow(dpy_, s->win, screenNo_);
      PublishPopup(id, false);
    } else {
      ArmSettle();  // a popup (the clock) hides to read what lies under it
      XUnmapWindow(dpy_, s->win);
    }
  }
  XFlush(dpy_);
}

void X11Driver::EnsureImage(Surface& s, int w, int h) {
  if (s.image && s.image->width == w && s.image->height == h) return;
  XImage* old = s.image;
  std::vector<uint32_t> oldHeap;
  XShmSegmentInfo oldShm = s.shm;
  bool oldShmUsed = s.shmUsed;
  if (old && oldShmUsed && s.shmBusy) XSync(dpy_, False);
  oldHeap.swap(s.heap);
  s.image = nullptr;
  s.shmUsed = false;
  s.shmBusy = false;

  if (shmAvailable_) {
    XImage* img = XShmCreateImage(dpy_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr,
                                  &s.shm, static_cast<unsigned>(w), static_cast<unsigned>(h));
    if (img) {
      s.shm.shmid =
          shmget(IPC_PRIVATE, static_cast<size_t>(img->bytes_per_line) * h, IPC_CREAT | 0600);
      void* addr = s.shm.shmid >= 0 ? shmat(s.shm.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
      if (addr != reinterpret_cast<void*>(-1)) {
        s.shm.shmaddr = img->data = static_cast<char*>(addr);
        s.shm.readOnly = False;
        bool attached = XShmAttach(dpy_, &s.shm) == True;
        XSync(dpy_, False);
        shmctl(s.shm.shmid, IPC_RMID, nullptr);  // freed once both sides let go
        if (attached && !gServerGone) {
          s.image = img;
          s.shmUsed = true;
          std::memset(img->data, 0, static_cast<size_t>(img->bytes_per_line) * h);
        } else {
          shmdt(addr);
          img->data = nullptr;
          XDestroyImage(img);
          shmAvailable_ = false;  // a remote server: plain images from now on
        }
      } else {
        if (s.shm.shmid >= 0) shmctl(s.shm.shmid, IPC_RMID, nullptr);
        img->data = nullptr;
        XDestroyImage(img);
      }
    }
  }
  if (!s.image) {
    s.heap.assign(static_cast<size_t>(w) * h, 0);
    s.image = XCreateImage(dpy_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0,
                           reinterpret_cast<char*>(s.heap.data()), static_cast<unsigned>(w),
                           static_cast<unsigned>(h), 32, w * 4);
    s.image->byte_order = LSBFirst;  // Xlib swaps for a server of the other order
  }
  if (old) {
    // Keep what was shown where the old and new sizes overlap.
    int cw = std::min(w, old->width), ch = std::min(h, old->height);
    for (int y = 0; y < ch; ++y)
      std::memcpy(s.image->data + static_cast<size_t>(y) * s.image->bytes_per_line,
                  old->data + static_cast<size_t>(y) * old->bytes_per_line,
                  static_cast<size_t>(cw) * 4);
    if (oldShmUsed) {
      XShmDetach(dpy_, &oldShm);
      shmdt(oldShm.shmaddr);
    }
    old->data = nullptr;
    XDestroyImage(old);
  }
}

void X11Driver::FreeImage(Surface& s) {
  if (!s.image) return;
  if (s.shmUsed) {
    XShmDetach(dpy_, &s.shm);
    XSync(dpy_, False);
    shmdt(s.shm.shmaddr);
  }
  s.image->data = nullptr;
  XDestroyImage(s.image);
  s.image = nullptr;
  s.heap.clear();
  s.shmUsed = s.shmBusy = false;
}

// Copies the area into our image and returns the part that changed: the program redraws its
// whole window every minute when only the time line differs, and every pixel sent is a cost
// to both sides. What the server shows is always our image (Expose repaints from it).
Rect X11Driver::CopyIn(Surface& s, const uint32_t* pixels, int stride, const Rect& r) {
  XImage* img = s.image;
  int rs = 0, gs = 0, bs = 0;
  if (!directPixels_) {
    rs = __builtin_ctzl(redMask_);
    gs = __builtin_ctzl(greenMask_);
    bs = __builtin_ctzl(blueMask_);
  }
  Rect changed{r.right, r.bottom, r.left, r.top};
  const int width = r.Width();
  for (int y = r.top; y < r.bottom; ++y) {
    const uint32_t* src = pixels + static_cast<size_t>(y) * stride + r.left;
    auto* dst =
        reinterpret_cast<uint32_t*>(img->data + static_cast<size_t>(y) * img->bytes_per_line) +
        r.left;
    int first = width, last = -1;
    if (directPixels_) {
      if (std::memcmp(dst, src, static_cast<size_t>(width) * 4) == 0) continue;
      first = 0;
      while (dst[first] == src[first]) ++first;
      last = width - 1;
      while (dst[last] == src[last]) --last;
      std::memcpy(dst + first, src + first, static_cast<size_t>(last - first + 1) * 4);
    } else {
      for (int x = 0; x < width; ++x) {
        uint32_t p = src[x];
        uint32_t v = (((p >> 16) & 0xFF) << rs) | (((p >> 8) & 0xFF) << gs) | ((p & 0xFF) << bs);
        if (dst[x] == v) continue;
        dst[x] = v;
        first = std::min(first, x);
        last = x;
      }
      if (last < 0) continue;
    }
    changed.left = std::min(changed.left, r.left + first);
    changed.right = std::max(changed.right, r.left + last + 1);
    changed.top = std::min(changed.top, y);
    changed.bottom = y + 1;
  }
  return changed;
}

void X11Driver::PutRect(Surface& s, int x, int y, int w, int h) {
  if (!s.image || w <= 0 || h <= 0) return;
  if (s.shmUsed && w * h >= kShmMinPixels) {
    XShmPutImage(dpy_, s.win, gc_, s.image, x, y, x, y, static_cast<unsigned>(w),
                 static_cast<unsigned>(h), False);
    s.shmBusy = true;
  } else {
    XPutImage(dpy_, s.win, gc_, s.image, x, y, x, y, static_cast<unsigned>(w),
              static_cast<unsigned>(h));
  }
}

void X11Driver::Present(SurfaceId id, const uint32_t* pixels, int stride, const Rect& dirty) {
  Surface* s = Find(id);
  if (!s || !Alive() || !pixels) return;
  if (!s->image) EnsureImage(*s, std::max(1, s->rect.Width()), std::max(1, s->rect.Height()));
  Rect r = dirty;
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, s->image->width);
  r.bottom = std::min(r.bottom, s->image->height);
  if (r.right <= r.left || r.bottom <= r.top) return;
  // The segment is written only once the server has finished reading the last put.
  if (s->shmBusy) {
    XSync(dpy_, False);
    s->shmBusy = false;
  }
  Rect changed = CopyIn(*s, pixels, stride, r);
  if (s->visible && changed.right > changed.left)
    PutRect(*s, changed.left, changed.top, changed.Width(), changed.Height());
  XFlush(dpy_);
}

void X11Driver::DestroySurface(SurfaceId id) {
  Surface* s = Find(id);
  if (!s) return;
  if (Alive()) {
    if (s->visible && s->desc.kind == SurfaceKind::Dialog) PublishPopup(id, false);
    FreeImage(*s);
    XDestroyWindow(dpy_, s->win);
    XFlush(dpy_);
  } else {
    if (s->shmUsed) shmdt(s->shm.shmaddr);
    if (s->image) {
      s->image->data = nullptr;
      XDestroyImage(s->image);
    }
  }
  popups_.erase(id);
  surfaces_.erase(id);
  childrenDirty_ = true;
}

void X11Driver::FocusSurface(SurfaceId id) {
  Surface* s = Find(id);
  if (!s || !Alive() || !s->visible) return;
  if (s->desc.kind == SurfaceKind::Dialog) SendActivate(s->win);
  XSetInputFocus(dpy_, s->win, RevertToParent, CurrentTime);
  XFlush(dpy_);
}

// The popup a second instance brings forward with the window: published on the top owner.
void X11Driver::PublishPopup(SurfaceId dialog, bool shown) {
  SurfaceId top = dialog;
  for (int guard = 0; guard < 32; ++guard) {
    Surface* s = Find(top);
    if (!s || !s->desc.owner || !Find(s->desc.owner)) break;
    top = s->desc.owner;
  }
  if (top == dialog) return;
  std::vector<SurfaceId>& list = popups_[top];
  list.erase(std::remove(list.begin(), list.end(), dialog), list.end());
  if (shown) list.push_back(dialog);
  Surface* owner = Find(top);
  if (!list.empty()) {
    long xid = static_cast<long>(Find(list.back())->win);
    XChangeProperty(dpy_, owner->win, lastPopup_, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&xid), 1);
  } else {
    XDeleteProperty(dpy_, owner->win, lastPopup_);
  }
}

void X11Driver::SendActivate(Window client) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = client;
  ev.xclient.message_type = netActive_;
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = 2;  // from a pager: the user asked for it
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
}

// ---------------------------------------------------------------------------------------
// Stacking

Window X11Driver::RootChildOf(Window w) {
  for (int guard = 0; guard < 16 && w; ++guard) {
    Window rootRet = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy_, w, &rootRet, &parent, &kids, &n)) return 0;
    if (kids) XFree(kids);
    if (parent == root_ || parent == 0) return w;
    w = parent;
  }
  return w;
}

// The client window inside a window manager's frame: the one with WM_STATE, breadth first.
Window X11Driver::ClientOf(Window frame) {
  std::vector<Window> level{frame};
  for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
    std::vector<Window> next;
    for (Window w : level) {
      Atom type = 0;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(dpy_, w, wmState_, 0, 0, False, AnyPropertyType, &type, &format,
                             &count, &after, &data) == Success) {
        if (data) XFree(data);
        if (type != None) return w;
      }
      Window rootRet = 0, parent = 0, *kids = nullptr;
      unsigned n = 0;
      if (XQueryTree(dpy_, w, &rootRet, &parent, &kids, &n) && kids) {
        next.insert(next.end(), kids, kids + n);
        XFree(kids);
      }
    }
    level.swap(next);
  }
  return frame;
}

void X11Driver::ReadNames(Window w, std::string& className, std::string& title) {
  className.clear();
  title.clear();
  XClassHint hint{};
  if (XGetClassHint(dpy_, w, &hint)) {
    if (hint.res_class) className = hint.res_class;
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
  }
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy_, w, netWmName_, 0, 256, False, utf8_, &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    if (format == 8) title.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  if (title.empty()) {
    char* name = nullptr;
    if (XFetchName(dpy_, w, &name) && name) {
      title = name;
      XFree(name);
    }
  }
}

bool X11Driver::IsDesktopWindow(Window w) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool desktop = false;
  if (XGetWindowProperty(dpy_, w, netWmType_, 0, 8, False, XA_ATOM, &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    if (format == 32)
      for (unsigned long i = 0; i < count; ++i)
        if (reinterpret_cast<Atom*>(data)[i] == netTypeDesktop_) desktop = true;
    XFree(data);
  }
  return desktop;
}

void X11Driver::RebuildRoot() {
  childrenDirty_ = false;
  children_.clear();
  Window rootRet = 0, parent = 0, *kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy_, root_, &rootRet, &parent, &kids, &n)) return;
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(dpy_, kids[i], &a) || a.c_class == InputOnly) continue;
    RootChild c;
    c.win = kids[i];
    c.viewable = a.map_state == IsViewable;
    c.overrideRedirect = a.override_redirect;
    c.rect = {a.x - originX_, a.y - originY_, a.x + a.width + 2 * a.border_width - originX_,
              a.y + a.height + 2 * a.border_width - originY_};
    c.ours = OursOf(kids[i]);
    if (!c.ours && c.viewable) {
      Window client = ClientOf(kids[i]);
      c.ours = OursOf(client);
      if (!c.ours) {
        ReadNames(client, c.className, c.title);
        c.desktop = IsDesktopWindow(client);
      }
    }
    children_.push_back(c);
  }
  if (kids) XFree(kids);
}

std::vector<StackEntry> X11Driver::Stacking() {
  std::vector<StackEntry> out;
  StackingInto(out);
  return out;
}

// Fills the caller's list in place: the coverage walk asks at every tick, several times over,
// and reused entries keep their strings' storage.
void X11Driver::StackingInto(std::vector<StackEntry>& out) {
  size_t n = 0;
  if (!Alive()) {
    out.clear();
    return;
  }
  ReadXEventsIfStale();
  if (childrenDirty_) RebuildRoot();
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    if (it->desktop || (!it->viewable && !it->ours)) continue;
    if (n == out.size()) out.emplace_back();
    StackEntry& e = out[n++];
    e.ours = it->ours != 0;
    e.surface = it->ours;
    e.foreign = e.ours ? 0 : it->win;
    e.rect = it->rect;
    e.visible = it->viewable;
    const Surface* s = e.ours ? Find(it->ours) : nullptr;
    e.className = s ? s->desc.className : it->className;
    e.title = s ? s->desc.title : it->title;
  }
  out.resize(n);
  // Walks of one tick count as one.
  uint32_t now = TickCount();
  if (now - lastWalk_ >= 1000) {
    walksOften_ = now - lastWalk_ <= kWalksOftenMs;
    lastWalk_ = now;
  }
  if (now - lastProbe_ >= (walksOften_ ? kProbeBusyMs : kProbeIdleMs)) ProbeBackground();
}

// Where "on top" is under a window manager: directly above the highest frame, or with no
// frame, directly below the manager's own windows (openbox keeps them above every frame and
// stacks each frame it raises directly below them, so a window activated later still goes
// above the clock; raised above those windows the clock would stay on top for good).
// The manager's windows are the root's children created by the same client as its
// _NET_SUPPORTING_WM_CHECK window (the same XID base). Returns the sibling and the mode.
bool X11Driver::TopPlace(Window except, Window& sibling, int& mode) {
  if (childrenDirty_) RebuildRoot();
  for (auto it = children_.rbegin(); it != children_.rend(); ++it)
    if (it->viewable && !it->overrideRedirect && !it->desktop && it->win != except) {
      sibling = it->win;
      mode = Above;
      return true;
    }
  Window check = ReadOneItem(root_, netWmCheck_, XA_WINDOW).value_or(0);
  if (!check) return false;
  constexpr Window kClientMask = ~static_cast<Window>(0x1FFFFF);  // the server's usual split
  Window lowest = 0;
  Window rootRet = 0, parent = 0, *kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy_, root_, &rootRet, &parent, &kids, &n)) return false;
  for (unsigned i = 0; i < n && !lowest; ++i)
    if ((kids[i] & kClientMask) == (check & kClientMask) && kids[i] != except) lowest = kids[i];
  if (kids) XFree(kids);
  if (!lowest) return false;
  sibling = lowest;
  mode = Below;
  return true;
}

// The bottom of the stacking order, but above a desktop window (icons on the wallpaper).
void X11Driver::LowerAboveDesktop(Window w) {
  if (childrenDirty_) RebuildRoot();
  Window desktop = 0;
  for (auto it = children_.rbegin(); it != children_.rend(); ++it)
    if (it->viewable && it->desktop) {
      desktop = it->win;
      break;
    }
  if (desktop) {
    StackAbove(w, false, desktop, Above);
  } else {
    XLowerWindow(dpy_, w);
    PlaceCached(w, 0, Below);
  }
}

void X11Driver::StackAbove(Window w, bool managed, Window sibling, int mode) {
  XWindowChanges ch{};
  ch.sibling = sibling;
  ch.stack_mode = mode;
  if (managed) {
    XReconfigureWMWindow(dpy_, w, screenNo_, CWSibling | CWStackMode, &ch);
  } else {
    XConfigureWindow(dpy_, w, CWSibling | CWStackMode, &ch);
    PlaceCached(w, sibling, mode);
  }
}

RootChild* X11Driver::Cached(Window w) {
  if (childrenDirty_) return nullptr;
  for (RootChild& c : children_)
    if (c.win == w) return &c;
  return nullptr;
}

// Our own restacking, known before the server tells: moved in the cache directly, so the
// next walk needs no round trips. `sibling` 0 means the top (Above) or the bottom (Below).
void X11Driver::PlaceCached(Window w, Window sibling, int mode) {
  if (childrenDirty_) return;
  auto self = std::find_if(children_.begin(), children_.end(),
                           [&](const RootChild& c) { return c.win == w; });
  if (self == children_.end()) {
    childrenDirty_ = true;
    return;
  }
  RootChild moved = *self;
  children_.erase(self);
  if (!sibling) {
    if (mode == Above)
      children_.push_back(moved);
    else
      children_.insert(children_.begin(), moved);
    return;
  }
  auto at = std::find_if(children_.begin(), children_.end(),
                         [&](const RootChild& c) { return c.win == sibling; });
  if (at == children_.end()) {
    children_.push_back(moved);
    childrenDirty_ = true;
    return;
  }
  children_.insert(mode == Above ? at + 1 : at, moved);
}

// A change under the root that the server reports: our own popups are followed in the
// cache, anything else makes it stale.
void X11Driver::RootStructure(XEvent& ev) {
  switch (ev.type) {
    case CreateNotify:
      // Ours: a new window is created above its siblings, unmapped.
      if (SurfaceId id = OursOf(ev.xcreatewindow.window); id && !childrenDirty_) {
        if (!Cached(ev.xcreatewindow.window)) {
          RootChild c;
          c.win = ev.xcreatewindow.window;
          c.ours = id;
          c.overrideRedirect = ev.xcreatewindow.override_redirect;
          children_.push_back(c);
        }
        return;
      }
      break;
    case DestroyNotify:
      if (!childrenDirty_) {
        auto it = std::find_if(children_.begin(), children_.end(), [&](const RootChild& c) {
          return c.win == ev.xdestroywindow.window;
        });
        if (it == children_.end()) return;  // not ours to know, or gone already
        if (it->ours || !it->viewable) {
          children_.erase(it);
          return;
        }
      }
      break;
    case MapNotify:
      if (RootChild* c = Cached(ev.xmap.window); c && c->ours) {
        c->viewable = true;
        return;
      }
      break;
    case UnmapNotify:
      if (RootChild* c = Cached(ev.xunmap.window); c && c->ours) {
        c->viewable = false;
        return;
      }
      break;
    case ConfigureNotify:
      if (RootChild* c = Cached(ev.xconfigure.window); c && c->ours) {
        const XConfigureEvent& e = ev.xconfigure;
        c->rect = {e.x - originX_, e.y - originY_, e.x + e.width + 2 * e.border_width - originX_,
                   e.y + e.height + 2 * e.border_width - originY_};
        PlaceCached(e.window, e.above, e.above ? Above : Below);
        return;
      }
      break;
    default:
      break;
  }
  childrenDirty_ = true;
}

void X11Driver::RestackSurface(SurfaceId id, const StackPlace& place) {
  Surface* s = Find(id);
  if (!s || !Alive()) return;
  bool managed = s->desc.kind == SurfaceKind::Dialog;
  ReadXEvents();
  Window self = managed ? RootChildOf(s->win) : s->win;
  switch (place.kind) {
    case StackPlace::Top: {
      if (managed) {
        XRaiseWindow(dpy_, s->win);
        break;
      }
      Window sibling = 0;
      int mode = Above;
      if (TopPlace(self, sibling, mode)) {
        StackAbove(s->win, false, sibling, mode);
      } else {
        XRaiseWindow(dpy_, s->win);
        PlaceCached(s->win, 0, Above);
      }
      break;
    }
    case StackPlace::Bottom:
      if (managed)
        XLowerWindow(dpy_, s->win);
      else
        LowerAboveDesktop(s->win);
      break;
    case StackPlace::AfterOurs: {
      Surface* o = Find(place.ours);
      if (!o) break;
      Window sibling = o->desc.kind == SurfaceKind::Dialog ? RootChildOf(o->win) : o->win;
      if (sibling && sibling != self) StackAbove(s->win, managed, sibling, Below);
      break;
    }
    case StackPlace::AfterForeign:
      if (place.foreign && static_cast<Window>(place.foreign) != self)
        StackAbove(s->win, managed, static_cast<Window>(place.foreign), Below);
      break;
  }
  if (managed) childrenDirty_ = true;  // the window manager decides where the frame goes
  XFlush(dpy_);
}

std::optional<StackEntry> X11Driver::FindTopLevel(const std::string& className,
                                                  const std::string& title) {
  if (!Alive()) return std::nullopt;
  // Every child of the root, hidden ones too: another instance may be capturing just now.
  Window rootRet = 0, parent = 0, *kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy_, root_, &rootRet, &parent, &kids, &n)) return std::nullopt;
  std::optional<StackEntry> found;
  for (unsigned i = n; i-- > 0 && !found;) {
    StackEntry e;
    // Ours directly (the clock) or inside a frame (a dialog).
    SurfaceId ours = OursOf(kids[i]);
    Window client = kids[i];
    if (!ours) {
      client = ClientOf(kids[i]);
      ours = OursOf(client);
    }
    if (ours) {
      Surface* s = Find(ours);
      e.ours = true;
      e.surface = ours;
      e.className = s->desc.className;
      e.title = s->desc.title;
    } else {
      ReadNames(client, e.className, e.title);
      e.foreign = kids[i];
    }
    if ((className.empty() || SameText(className, e.className)) &&
        (title.empty() || SameText(title, e.title))) {
      XWindowAttributes a{};
      if (XGetWindowAttributes(dpy_, kids[i], &a)) {
        e.visible = a.map_state == IsViewable;
        e.rect = {a.x - originX_, a.y - originY_, a.x + a.width - originX_,
                  a.y + a.height - originY_};
      }
      found = e;
    }
  }
  if (kids) XFree(kids);
  return found;
}

void X11Driver::RaiseForeign(ForeignId id) {
  if (!Alive() || !id) return;
  Window w = static_cast<Window>(id);
  XWindowAttributes a{};
  if (!XGetWindowAttributes(dpy_, w, &a)) return;
  Window client = ClientOf(w);
  if (a.override_redirect) {
    Window sibling = 0;
    int mode = Above;
    if (TopPlace(w, sibling, mode))
      StackAbove(w, false, sibling, mode);
    else
      XRaiseWindow(dpy_, w);
  } else {
    SendActivate(client);
    XRaiseWindow(dpy_, w);
  }
  // And the popup that program named as its last active one, above it.
  Window popup = ReadOneItem(client, lastPopup_, XA_WINDOW).value_or(0);
  if (popup) SendActivate(popup);
  childrenDirty_ = true;
  XFlush(dpy_);
}

// ---------------------------------------------------------------------------------------
// The screen and the desktop

void X11Driver::ArmSettle() {
#ifdef QUORVEL_HAVE_XDAMAGE
  if (damageEvent_ < 0) return;
  if (!damage_) {
    damage_ = XDamageCreate(dpy_, root_, XDamageReportRawRectangles);
    XSync(dpy_, False);
    ReadXEvents();  // the report of the damage object's creation is no drawing
  }
#endif
  damaged_.clear();
  damagedAt_.clear();
  settling_ = true;
  settleSince_ = BoottimeMs();
}

void X11Driver::EndSettle() {
#ifdef QUORVEL_HAVE_XDAMAGE
  if (damage_) {
    XDamageDestroy(dpy_, damage_);
    damage_ = 0;
  }
#endif
  settling_ = false;
  damaged_.clear();
  damagedAt_.clear();
}

// Waits until the programs whose windows the unmap uncovered have repainted `rect`.
void X11Driver::Settle(const Rect& rect) {
  XSync(dpy_, False);  // the unmap is done and the server has painted the root background
  ReadXEvents();
  if (childrenDirty_) RebuildRoot();
  bool foreign = false;
  for (const RootChild& c : children_)
    if (c.viewable && !c.ours && Intersects(c.rect, rect)) foreign = true;
  if (!foreign) return;  // only the root lies there, and the server paints it at once
  int64_t start = BoottimeMs();
  if (damageEvent_ < 0) {
    // Without DAMAGE nothing tells when they are done: a fixed grace.
    for (int64_t now = start; now - start < 50 && Alive(); now = BoottimeMs()) {
      pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
      poll(&p, 1, static_cast<int>(50 - (now - start)));
      ReadXEvents();
    }
    return;
  }
  for (;;) {
    int64_t last = settleSince_;
    for (size_t i = 0; i < damaged_.size(); ++i)
      if (Intersects(damaged_[i], rect)) last = std::max(last, damagedAt_[i]);
    int64_t now = BoottimeMs();
    int64_t quietLeft = kSettleQuietMs - (now - last);
    int64_t limitLeft = kSettleLimitMs - (now - start);
    if (quietLeft <= 0 || limitLeft <= 0 || !Alive()) break;
    pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
    poll(&p, 1, static_cast<int>(std::min(quietLeft, limitLeft)));
    ReadXEvents();
  }
  lastSettleMs_ = BoottimeMs() - start;
}

bool X11Driver::ReadScreen(const Rect& rect, uint32_t* out, int stride) {
  if (!out || rect.Width() <= 0 || rect.Height() <= 0) return false;
  for (int y = 0; y < rect.Height(); ++y)
    std::fill_n(out + static_cast<size_t>(y) * stride, rect.Width(), 0u);
  if (!Alive()) return false;
  if (settling_) Settle(rect);
  // Only the part on the root can be read; the rest stays black.
  int x0 = std::max(rect.left + originX_, 0), y0 = std::max(rect.top + originY_, 0);
  int x1 = std::min(rect.right + originX_, rootWidth_);
  int y1 = std::min(rect.bottom + originY_, rootHeight_);
  if (x1 <= x0 || y1 <= y0) {
    EndSettle();
    return true;
  }
  XImage* img = XGetImage(dpy_, root_, x0, y0, static_cast<unsigned>(x1 - x0),
                          static_cast<unsigned>(y1 - y0), AllPlanes, ZPixmap);
  EndSettle();
  if (!img) return false;
  int rs = __builtin_ctzl(redMask_), gs = __builtin_ctzl(greenMask_),
      bs = __builtin_ctzl(blueMask_);
  bool native = img->bits_per_pixel == 32 && img->byte_order == LSBFirst;
  for (int y = 0; y < y1 - y0; ++y) {
    uint32_t* dst = out + static_cast<size_t>(y + y0 - originY_ - rect.top) * stride +
                    (x0 - originX_ - rect.left);
    const auto* row =
        reinterpret_cast<const uint32_t*>(img->data + static_cast<size_t>(y) * img->bytes_per_line);
    for (int x = 0; x < x1 - x0; ++x) {
      unsigned long p = native ? row[x] : XGetPixel(img, x, y);
      if (directPixels_) {
        dst[x] = static_cast<uint32_t>(p) & 0xFFFFFFu;
      } else {
        dst[x] = static_cast<uint32_t>((((p & redMask_) >> rs) << 16) |
                                       (((p & greenMask_) >> gs) << 8) | ((p & blueMask_) >> bs));
      }
    }
  }
  XDestroyImage(img);
  return true;
}

// The name under which the program sees the root's wallpaper: a file of ours whose name
// changes with the wallpaper, so the program's date check on it holds while it does not.
std::string X11Driver::WallpaperFile() {
  char name[128];
  std::snprintf(name, sizeof name, "quorvel-wallpaper-%d-%u", static_cast<int>(getpid()),
                generation_);
  std::string dir;
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run && access(run, W_OK) == 0)
    dir = run;
  else if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp)
    dir = tmp;
  else
    dir = "/tmp";
  std::string path = dir + "/" + name;
  if (path != wallpaperPath_) {
    if (!wallpaperPath_.empty()) unlink(wallpaperPath_.c_str());
    int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) close(fd);
    wallpaperPath_ = path;
  }
  return path;
}

void X11Driver::ReadRootProperties(bool announce) {
  unsigned long pixmap = 0;
  bool set = false;
  for (Atom prop : {rootPmap_, esetroot_, xsetroot_}) {
    if (std::optional<unsigned long> item = ReadOneItem(root_, prop, AnyPropertyType)) {
      pixmap = *item;
      set = true;
      break;
    }
  }
  bool changed = set != rootPixmapSet_ || pixmap != rootPixmap_;
  rootPixmapSet_ = set;
  rootPixmap_ = pixmap;
  if (!changed && announce) return;
  if (changed) ++generation_;
  DesktopInfo before = desktop_;
  if (set) {
    desktop_.wallpaper = WallpaperFile();
    desktop_.tile = true;
    desktop_.hasColor = false;
  } else {
    if (!wallpaperPath_.empty()) unlink(wallpaperPath_.c_str());
    wallpaperPath_.clear();
    desktop_.wallpaper = "(none)";
    desktop_.tile = false;
    desktop_.hasColor = probed_;
    desktop_.color = probeColor_;
  }
  probed_ = false;  // the background is new: sample it afresh
  if (announce && before.wallpaper != desktop_.wallpaper) {
    Event e;
    e.kind = EventKind::DesktopChanged;
    queue_.push_back(e);
  }
}

// Samples one pixel of the root where no window lies. A solid colour set with xsetroot sets
// no property and sends no event; its change is seen here, at the next coverage walk.
void X11Driver::ProbeBackground() {
  lastProbe_ = TickCount();
  auto free = [&](int x, int y) {
    for (const RootChild& c : children_)
      if (c.viewable && !c.desktop && Contains(c.rect, x - originX_, y - originY_)) return false;
    return true;
  };
  int x = probeX_, y = probeY_;
  if (x < 0 || !free(x, y)) {
    x = -1;
    // Corners first, then a coarse grid: places a window seldom covers.
    const int w = rootWidth_, h = rootHeight_;
    std::vector<std::pair<int, int>> spots = {{1, 1}, {w - 2, 1}, {1, h - 2}, {w - 2, h - 2}};
    for (int gy = 1; gy < 8; ++gy)
      for (int gx = 1; gx < 8; ++gx) spots.push_back({w * gx / 8, h * gy / 8});
    for (auto [sx, sy] : spots)
      if (free(sx, sy)) {
        x = sx;
        y = sy;
        break;
      }
    if (x < 0) return;  // the whole root is covered: nothing there can be seen to change
    if (x != probeX_ || y != probeY_) probed_ = false;
    probeX_ = x;
    probeY_ = y;
  }
  XImage* img = XGetImage(dpy_, root_, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!img) return;
  unsigned long p = XGetPixel(img, 0, 0);
  XDestroyImage(img);
  int rs = __builtin_ctzl(redMask_), gs = __builtin_ctzl(greenMask_),
      bs = __builtin_ctzl(blueMask_);
  uint32_t r = static_cast<uint32_t>((p & redMask_) >> rs),
           g = static_cast<uint32_t>((p & greenMask_) >> gs),
           b = static_cast<uint32_t>((p & blueMask_) >> bs);
  uint32_t color = r | (g << 8) | (b << 16);  // COLORREF
  bool changed = probed_ && color != probeColor_;
  probeColor_ = color;
  probed_ = true;
  if (!rootPixmapSet_) {
    desktop_.hasColor = true;
    desktop_.color = color;
  }
  if (!changed) return;
  if (rootPixmapSet_) {
    // Drawn over without a new property: the same wallpaper name would hide it.
    ++generation_;
    desktop_.wallpaper = WallpaperFile();
    Event e;
    e.kind = EventKind::DesktopChanged;
    queue_.push_back(e);
  } else {
    Event e;
    e.kind = EventKind::SysColorChanged;
    queue_.push_back(e);
  }
}

DesktopInfo X11Driver::Desktop() {
  if (Alive()) ReadXEvents();
  return desktop_;
}

// ---------------------------------------------------------------------------------------
// Input

bool X11Driver::KeyIsDown(int virtualKey) {
  if (!Alive()) return false;
  if (virtualKey == 0x01 || virtualKey == 0x02 || virtualKey == 0x04) {
    Window r = 0, c = 0;
    int rx, ry, wx, wy;
    unsigned mask = 0;
    XQueryPointer(dpy_, root_, &r, &c, &rx, &ry, &wx, &wy, &mask);
    unsigned bit = virtualKey == 0x01   ? Button1Mask
                   : virtualKey == 0x02 ? Button3Mask
                                        : Button2Mask;
    return (mask & bit) != 0;
  }
  char keys[32];
  XQueryKeymap(dpy_, keys);
  for (unsigned long sym : KeysymsOf(static_cast<uint32_t>(virtualKey))) {
    KeyCode code = XKeysymToKeycode(dpy_, sym);
    if (code && (keys[code / 8] & (1 << (code % 8)))) return true;
  }
  return false;
}

void X11Driver::Beep(unsigned) {
  if (!Alive()) return;
  XBell(dpy_, 0);
  XFlush(dpy_);
}

// The system cursors by their IDC_ numbers, as the X cursor font has them.
void X11Driver::SetCursorShape(uint32_t cursorId) {
  if (!Alive()) return;
  static constexpr struct {
    uint32_t idc;
    unsigned shape;
  } kCursors[] = {
      {32512, XC_left_ptr},
      {32513, XC_xterm},
      {32514, XC_watch},
      {32515, XC_crosshair},
      {32516, XC_sb_up_arrow},
      {32640, XC_fleur},
      {32641, XC_icon},
      {32642, XC_bottom_right_corner},
      {32643, XC_bottom_left_corner},
      {32644, XC_sb_h_double_arrow},
      {32645, XC_sb_v_double_arrow},
      {32646, XC_fleur},
      {32648, XC_X_cursor},
      {32650, XC_watch},
  };
  unsigned shape = XC_left_ptr;
  for (const auto& c : kCursors)
    if (c.idc == cursorId) shape = c.shape;
  Cursor& cursor = cursors_[shape];
  if (!cursor) cursor = XCreateFontCursor(dpy_, shape);
  if (cursor == cursor_) return;
  cursor_ = cursor;
  for (auto& [id, s] : surfaces_) XDefineCursor(dpy_, s.win, cursor);
  XFlush(dpy_);
}

std::optional<ForeignId> X11Driver::ActiveForeign() {
  if (!Alive()) return std::nullopt;
  Window active = ReadOneItem(root_, netActive_, XA_WINDOW).value_or(0);
  if (!active || active == root_ || OursOf(active)) return std::nullopt;
  // Known by its frame, as in the stacking order.
  Window frame = RootChildOf(active);
  if (!frame || OursOf(frame)) return std::nullopt;
  return static_cast<ForeignId>(frame);
}

void X11Driver::QueueQuit(int code) {
  if (quitQueued_) return;
  quitQueued_ = true;
  Event e;
  e.kind = EventKind::Quit;
  e.exitCode = code;
  queue_.push_back(e);
}

void X11Driver::Translate(XEvent& ev) {
  auto mods = [](Event& e, unsigned state) {
    e.shift = state & ShiftMask;
    e.ctrl = state & ControlMask;
    e.alt = state & Mod1Mask;
  };
#ifdef QUORVEL_HAVE_XDAMAGE
  if (damageEvent_ >= 0 && ev.type == damageEvent_ + XDamageNotify) {
    auto& d = reinterpret_cast<XDamageNotifyEvent&>(ev);
    if (settling_) {
      int64_t now = BoottimeMs();
      // A hide that no read followed (a drop-down list closing): stop listening, else
      // every drawing on the screen would wake us.
      if (now - settleSince_ > kSettleArmedMs) {
        EndSettle();
        return;
      }
      damaged_.push_back({d.area.x - originX_, d.area.y - originY_,
                          d.area.x + d.area.width - originX_, d.area.y + d.area.height - originY_});
      damagedAt_.push_back(now);
    }
    return;
  }
#endif
  if (ev.xany.window == root_) {
    if (ev.type == PropertyNotify) {
      Atom a = ev.xproperty.atom;
      if (a == rootPmap_ || a == esetroot_ || a == xsetroot_) ReadRootProperties(true);
    } else {
      // The root's substructure: a window came, went, moved or changed its place.
      RootStructure(ev);
    }
    return;
  }
  if (ev.type == ConfigureNotify) {
    if (SurfaceId id = OursOf(ev.xconfigure.window)) ReportMove(id, ev.xconfigure);
    return;
  }
  switch (ev.type) {
    case CreateNotify:
    case DestroyNotify:
    case MapNotify:
    case UnmapNotify:
    case ReparentNotify:
    case CirculateNotify:
    case GravityNotify:
      // Our own windows' copies of what the root's substructure reports.
      return;
    case MappingNotify:
      XRefreshKeyboardMapping(&ev.xmapping);
      return;
    default:
      break;
  }
  SurfaceId id = OursOf(ev.xany.window);
  Surface* s = id ? Find(id) : nullptr;
  if (!s) return;
  Event e;
  e.surface = id;
  switch (ev.type) {
    case kXExpose:
      // Repainted from our copy at once. A popup (the clock) shows what lies under it, so
      // when another window uncovers it the platform hears of it and may paint anew; what
      // our own map exposes is only our copy, else every capture would cause another.
      PutRect(*s, ev.xexpose.x, ev.xexpose.y, ev.xexpose.width, ev.xexpose.height);
      if (s->mapExposePending && ev.xexpose.serial == s->mapSerial) {
        if (ev.xexpose.count == 0) s->mapExposePending = false;
        return;
      }
      s->mapExposePending = false;
      if (s->desc.kind != SurfaceKind::Popup) return;
      e.kind = EventKind::Expose;
      e.x = ev.xexpose.x;
      e.y = ev.xexpose.y;
      e.width = ev.xexpose.width;
      e.height = ev.xexpose.height;
      queue_.push_back(e);
      return;
    case ButtonPress:
    case ButtonRelease: {
      static constexpr int kButton[] = {-1, 0, 2, 1};  // X: 1 left, 2 middle, 3 right
      unsigned b = ev.xbutton.button;
      if (b < 1 || b > 3) return;
      e.kind = ev.type == ButtonPress ? EventKind::MouseDown : EventKind::MouseUp;
      e.button = kButton[b];
      e.x = ev.xbutton.x;
      e.y = ev.xbutton.y;
      mods(e, ev.xbutton.state);
      queue_.push_back(e);
      return;
    }
    case MotionNotify:
      e.kind = EventKind::MouseMove;
      e.x = ev.xmotion.x;
      e.y = ev.xmotion.y;
      mods(e, ev.xmotion.state);
      // Only the latest position of a burst matters.
      if (!queue_.empty() && queue_.back().kind == EventKind::MouseMove &&
          queue_.back().surface == id)
        queue_.back() = e;
      else
        queue_.push_back(e);
      return;
    case KeyPress:
    case KeyRelease: {
      char text[16];
      KeySym sym = 0;
      int n = XLookupString(&ev.xkey, text, sizeof text, &sym, nullptr);
      KeySym plain = XLookupKeysym(&ev.xkey, 0);
      uint32_t vk = VirtualKeyOf(sym, plain);
      mods(e, ev.xkey.state);
      // The character as the keyboard layout types it goes with the key; the platform makes
      // WM_CHAR of it. A character without a key of its own comes alone.
      int first = 0;
      if (vk) {
        e.kind = ev.type == KeyPress ? EventKind::KeyDown : EventKind::KeyUp;
        e.key = vk;
        if (ev.type == KeyPress && n > 0 && KeyGivesChar(sym)) {
          e.ch = static_cast<unsigned char>(text[0]);
          first = 1;
        }
        queue_.push_back(e);
      }
      if (ev.type == KeyPress && KeyGivesChar(sym)) {
        for (int i = first; i < n; ++i) {
          Event c = e;
          c.kind = EventKind::Char;
          c.key = 0;
          c.ch = static_cast<unsigned char>(text[i]);
          queue_.push_back(c);
        }
      }
      return;
    }
    case kXFocusIn:
    case kXFocusOut:
      if (ev.xfocus.mode == NotifyGrab || ev.xfocus.mode == NotifyUngrab) return;
      if (ev.xfocus.detail == NotifyPointer || ev.xfocus.detail == NotifyInferior) return;
      e.kind = ev.type == kXFocusIn ? EventKind::FocusIn : EventKind::FocusOut;
      if (ev.type == kXFocusIn && s->desc.kind == SurfaceKind::Dialog && s->visible)
        PublishPopup(id, true);
      queue_.push_back(e);
      return;
    case ClientMessage:
      if (ev.xclient.message_type == wmProtocols_) {
        Atom what = static_cast<Atom>(ev.xclient.data.l[0]);
        if (what == wmDelete_) {
          e.kind = EventKind::CloseRequest;
          queue_.push_back(e);
        } else if (what == netWmPing_) {
          XEvent reply = ev;
          reply.xclient.window = root_;
          XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &reply);
        }
      }
      return;
    default:
      return;
  }
}

// A dialog is where the window manager put it, or where the user dragged it: the platform
// hears of a new place, so that the window's rectangle stays true.
void X11Driver::ReportMove(SurfaceId id, const XConfigureEvent& ce) {
  Surface* s = Find(id);
  if (!s || s->desc.kind != SurfaceKind::Dialog || !s->visible) return;
  int x = ce.x, y = ce.y;
  if (!ce.send_event) {
    // A real event is relative to the frame; the window manager's own (sent) ones give the
    // place on the root.
    Window child = 0;
    if (!XTranslateCoordinates(dpy_, s->win, root_, 0, 0, &x, &y, &child)) return;
  }
  x -= originX_;
  y -= originY_;
  if (x == s->rect.left && y == s->rect.top) return;
  s->rect = Rect{x, y, x + s->rect.Width(), y + s->rect.Height()};
  Event e;
  e.kind = EventKind::Moved;
  e.surface = id;
  e.x = x;
  e.y = y;
  queue_.push_back(e);
}

void X11Driver::ReadXEvents() {
  if (!Alive()) return;
  while (XPending(dpy_) > 0 && Alive()) {
    XEvent ev;
    XNextEvent(dpy_, &ev);
    Translate(ev);
  }
  socketDrained_ = true;
  drainedAt_ = TickCount();
  Alive();
}

void X11Driver::ReadXEventsIfStale() {
  if (!socketDrained_ || TickCount() - drainedAt_ >= kRecheckSocketMs || !Alive() ||
      XEventsQueued(dpy_, QueuedAlready) > 0)
    ReadXEvents();
}

bool X11Driver::PollEvent(Event& out) {
  if (gSignal && !quitQueued_) {
    gSignal = 0;
    QueueQuit(0);
  }
  if (queue_.empty()) ReadXEventsIfStale();
  if (queue_.empty()) return false;
  out = queue_.front();
  queue_.pop_front();
  return true;
}

void X11Driver::Wait(std::optional<uint32_t> deadlineTick) {
  if (!queue_.empty() || (gSignal && !quitQueued_)) return;
  bool alive = Alive();
  if (alive) {
    XFlush(dpy_);
    if (XEventsQueued(dpy_, QueuedAlready) > 0) return;
    alive = Alive();
    if (!queue_.empty()) return;
  }
  int32_t left = -1;
  if (deadlineTick) {
    left = static_cast<int32_t>(*deadlineTick - TickCount());
    if (left <= 0) return;
    ArmDeadline(deadlineFd_, BoottimeMs() + left);
  } else {
    ArmDeadline(deadlineFd_, -1);
  }
  pollfd fds[5] = {{wakeFd_, POLLIN, 0},
                   {timeFd_, POLLIN, 0},
                   {deadlineFd_, POLLIN, 0},
                   {alive ? ConnectionNumber(dpy_) : -1, POLLIN, 0},
                   {kernel::SystemZoneWatch().Fd(), POLLIN, 0}};  // zone watch: the loop reads it
  int r = poll(fds, 5, WaitTimeoutMs(deadlineFd_, timeFd_, left));  // bounded without timerfds
  socketDrained_ = false;
  if (r < 0) return;  // a signal: the caller looks at the events again
  if (fds[0].revents & POLLIN) {
    uint64_t count = 0;
    ssize_t n = read(wakeFd_, &count, sizeof count);
    (void)n;
  }
  if (fds[1].revents & POLLIN && TimeChanged(timeFd_)) {
    Event e;
    e.kind = EventKind::TimeChanged;
    queue_.push_back(e);
  }
  if (fds[2].revents & POLLIN) {
    uint64_t count = 0;
    ssize_t n = read(deadlineFd_, &count, sizeof count);
    (void)n;
  }
  if (alive && (fds[3].revents & (POLLHUP | POLLERR))) {
    // The server is gone; Xlib would only find out on the next read.
    gServerGone = true;
    Alive();
  }
}

void X11Driver::Wake() {
  uint64_t one = 1;
  ssize_t r = write(wakeFd_, &one, sizeof one);
  (void)r;
}

}  // namespace

std::unique_ptr<Driver> OpenX11Driver(const char* displayName, std::string& error) {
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
  auto driver = std::make_unique<X11Driver>(dpy);
  if (!driver->Open(error)) return nullptr;  // closes the display
  return driver;
}

}  // namespace platform

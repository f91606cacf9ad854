// The X11 driver's own header, shared by its rooms: opening, the screen, surfaces and
// presenting, stacking, the desktop and capture, events and input, the poll loop. Xlib's names stay inside these files.
#pragma once

// clang-format off
#include "drivers/driver.h"  // before Xlib, whose macros clash with its names
// clang-format on
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <signal.h>

#ifdef QUORVEL_HAVE_XDAMAGE
#include <X11/extensions/Xdamage.h>
#endif
#ifdef QUORVEL_HAVE_XFIXES
#include <X11/extensions/Xfixes.h>
#endif

#include <array>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

// X names three event types as the platform names its events.
constexpr int kXFocusIn = FocusIn;
constexpr int kXFocusOut = FocusOut;
constexpr int kXExpose = Expose;
#undef FocusIn
#undef FocusOut
#undef Expose

namespace platform::x11 {

// How long a capture waits for other programs to repaint what a hide uncovered: until no
// drawing has touched the area for kSettleQuietMs, and never longer than kSettleLimitMs.
constexpr int64_t kSettleQuietMs = 30;
constexpr int64_t kSettleLimitMs = 300;
// A compositing manager repaints later, and one that fades paints for about half a second.
constexpr int64_t kSettleComposedLimitMs = 1000;
// The background's colour is sampled with a coverage walk: at most every 10 s while the
// walks come often (windows overlap the clock), else at each of the idle clock's walks (one
// a minute, at the minute's tick). The sample's request goes out at one walk and its answer is
// taken at a later one, so it costs no wait and no wake-up of its own.
constexpr uint32_t kProbeBusyMs = 10000;
constexpr uint32_t kProbeIdleMs = 1000;
constexpr uint32_t kWalksOftenMs = 5000;
// Smaller areas go out with XPutImage: MIT-SHM would need a round trip before the segment
// is written again, a wake-up at every idle tick.
constexpr int kShmMinPixels = 256 * 256;
constexpr uint32_t kRecheckSocketMs = 10;
// The exit status after the X server went away.
constexpr int kExitServerGone = 1;

bool SameText(const std::string& a, const std::string& b);
inline bool Intersects(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
inline bool Contains(const Rect& r, int x, int y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Set by the error handlers and the signal handler (process-wide, as the handlers are).
extern bool gServerGone;
extern bool gShmRefused;  // the server refused a shared-memory request
extern volatile sig_atomic_t gSignal;
extern int gSignalFd;

// How the server's pixels are laid out beside our 32-bit XRGB.
struct PixelFormat {
  bool direct = true;       // the server's 32-bit pixels are XRGB as ours
  bool nativeOrder = true;  // and in our byte order
  unsigned long red = 0, green = 0, blue = 0;
  int redShift = 0, greenShift = 0, blueShift = 0;
  void SetMasks(unsigned long r, unsigned long g, unsigned long b);
  uint32_t ToXrgb(unsigned long pixel) const;
  uint32_t FromXrgb(uint32_t xrgb) const;
};

struct Atoms {
  Atom wmProtocols = 0, wmDelete = 0, netWmPing = 0, netWmName = 0, utf8 = 0;
  Atom netActive = 0, netWmIcon = 0, netWmPid = 0, netWmType = 0, netTypeDialog = 0;
  Atom netTypeDesktop = 0, wmState = 0, rootPmap = 0, esetroot = 0, xsetroot = 0;
  Atom lastPopup = 0, netWmCheck = 0, obPid = 0;
  Atom compositor = 0;  // _NET_WM_CM_S<screen>, owned by a compositing manager
};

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
  int64_t hiddenAt = -1;  // when a popup was last unmapped (BoottimeMs)
  std::vector<uint32_t> heap;
  // A popup that shows the desktop under it (the clock: one without an owner, or one the
  // platform reads the screen under): on the see-through route it is a 32-bit ARGB window
  // through which the desktop shows where it presents kSeeThroughPixel.
  bool seesThrough = false;
  bool argb = false;
  // Hidden by the platform but still mapped: on the see-through route a hide for a capture
  // needs no unmap, and a show before the loop waits again sends no map.
  bool unmapPending = false;
  bool Managed() const { return desc.kind == SurfaceKind::Dialog; }
};

// A window directly under the root, as the last walk saw it.
struct RootChild {
  Window win = 0;
  Rect rect;  // in the platform's screen coordinates
  bool viewable = false;
  bool overrideRedirect = false;
  bool desktop = false;  // a desktop window (icons, wallpaper): part of the background
  // Not a window the user sees: the window manager's own (its check and helper windows) or
  // an override-redirect window of 1x1 or off the screen.
  bool helper = false;
  SurfaceId ours = 0;
  std::string className, title;
};

// The root's children as last walked, bottom first; rebuilt when the structure changed.
struct StackCache {
  std::vector<RootChild> children;
  std::vector<Window> desktops;  // the desktop windows among them
  bool dirty = true;
};

// The desktop background as the driver follows it.
struct DesktopWatch {
  DesktopInfo info;
  unsigned long rootPixmap = 0;
  bool rootPixmapSet = false;
  uint64_t pixmapDigest = 0;  // of the pixmap's pixels: setters draw anew into the same one
  int probeX = -1, probeY = -1;
  uint32_t probeColor = 0;
  bool probed = false;
  uint32_t lastProbe = 0;
  unsigned probeRequest = 0;  // XCB's sequence number of the sample on its way
  bool probePending = false;
  uint32_t lastWalk = 0;
  int shortGaps = 0;  // walks in a row that came soon after the one before
  bool walksOften = false;
};

// Drawing on the root seen while a capture waits (DAMAGE).
struct CaptureSettle {
  int damageEvent = -1;  // the extension's first event, -1 without it
#ifdef QUORVEL_HAVE_XDAMAGE
  Damage damage = 0;
#endif
  bool active = false;
  int64_t since = 0;
  unsigned long fromSerial = 0;  // reports of requests before this one (the creation's) are old
  // Whether a compositing manager runs, as last asked (a round trip, so at most every second).
  bool composited = false;
  uint32_t compositedAsked = 0;
  bool compositedKnown = false;
  std::vector<Rect> damaged;  // with the time each was seen
  std::vector<int64_t> damagedAt;
};

// While a window of ours has the focus, the platform is told that the screen saver is due at
// once and then every `periodMs`, inside the shortest of the server's saver and DPMS
// timeouts, so that a window that refuses the saver (an alarm) resets it in time.
struct ScreenSaverWatch {
  bool focused = false;
  uint32_t nextDueTick = 0;
  uint32_t periodMs = 0;  // 0: the server starts neither
};

// What the poll loop waits on.
struct WaitFds {
  int wake = -1, time = -1, deadline = -1;
  // The socket was found empty, by a read or by the last wait's poll: looking again costs a
  // system call each time the message loop runs dry, and anything new wakes the wait at once.
  // A loop that never waits still looks every few milliseconds.
  bool socketDrained = false;
  uint32_t drainedAt = 0;
  // The request after which Xlib last read the connection (XFlush, XPending). Sending a
  // request can make XCB read events that Xlib does not see yet, and a quiet socket would
  // not wake the poll for them; with no request since, a quiet socket means nothing is unread.
  unsigned long checkedRequest = 0;
};

class X11Driver final : public Driver {
 public:
  X11Driver(Display* dpy, DriverNames names) : dpy_(dpy), names_(std::move(names)) {}
  ~X11Driver() override;
  bool Open(std::string& error);
  // The wall clock from now on reads `wallMs` and runs on from there.
  void StartWallClockAt(int64_t wallMs);

  ScreenInfo Screen() override { return screen_; }
  void CreateSurface(SurfaceId id, const SurfaceDesc& desc) override;
  void SetSurfaceTitle(SurfaceId id, const std::string& title) override;
  void ConfigureSurface(SurfaceId id, const Rect& rect, bool visible) override;
  void RestackSurface(SurfaceId id, const StackPlace& place) override;
  void Present(SurfaceId id, const uint32_t* pixels, int stride, const Rect& dirty) override;
  void DestroySurface(SurfaceId id) override;
  void FocusSurface(SurfaceId id) override;
  void PrepareCapture(const Rect& rect) override;
  bool ReadScreen(const Rect& rect, uint32_t* out, int stride) override;
  std::vector<StackEntry> Stacking() override;
  void StackingInto(std::vector<StackEntry>& out) override;
  std::optional<StackEntry> FindTopLevel(const std::string& className,
                                         const std::string& title) override;
  void RaiseForeign(ForeignId id) override;
  bool ClaimInstance(const std::string& name) override;
  DesktopInfo Desktop() override;
  bool KeyIsDown(int virtualKey) override;
  void Beep(unsigned type) override;
  void ResetScreenSaver() override;
  void SetCursorShape(uint32_t cursorId) override;
  std::optional<ForeignId> ActiveForeign() override;
  int64_t NowMs() override;
  uint32_t TickCount() override;
  bool PollEvent(Event& out) override;
  void Wait(std::optional<uint32_t> deadlineTick) override;
  void Wake() override;

 private:
  using Handler = void (X11Driver::*)(XEvent&);
  static const std::array<Handler, LASTEvent>& Handlers();

  // Opening (x11_open.cpp)
  bool Alive();
  Atom A(const char* name) { return XInternAtom(dpy_, name, False); }
  void InternAtoms();
  void ChooseArgbVisual();
  void SessionStart();
  void InstallSignals();
  void RestoreSignals();
  // A property holding one 32-bit item (a window, pixmap or number), if it is there.
  std::optional<unsigned long> ReadOneItem(Window w, Atom prop, Atom type);

  // The screen (x11_screen.cpp)
  bool ReadScreenFacts();
  bool ReadMonitor(int& x, int& y, int& width, int& height, int& widthMm);
  int ResourceDpi();
  void ScreenChanged();
  void OnRandr(XEvent& ev);
  void FollowOrigin(int dx, int dy);
  void WatchScreen();
  bool IsRandrEvent(int type) const;

  // Surfaces and presenting (x11_surfaces.cpp)
  Surface* Find(SurfaceId id);
  SurfaceId OursOf(Window w);
  Surface* SurfaceOf(Window w, SurfaceId& id);
  void SetNames(Surface& s);
  void SetIcon(Surface& s);
  void DressWindow(Surface& s);
  void Rebuild(SurfaceId id, Surface& s, bool argb);
  void FinishHide(Surface& s);
  void FinishHides();
  void EnsureImage(Surface& s, int w, int h);
  bool AttachShm(Surface& s, int w, int h);
  void FreeImage(Surface& s);
  void ForgetImage(Surface& s);
  void PutRect(Surface& s, int x, int y, int w, int h);
  Rect CopyIn(Surface& s, const uint32_t* pixels, int stride, const Rect& r);
  void PublishPopup(SurfaceId dialog, bool shown);
  void WriteLastPopup(SurfaceId owner);
  void SendActivate(Window client);

  // Stacking (x11_stacking.cpp)
  Window RootChildOf(Window w);
  Window ClientOf(Window frame);
  void ReadNames(Window w, std::string& className, std::string& title);
  bool IsDesktopWindow(Window w);
  bool IsHelper(const RootChild& c, bool framed, Window wmCheck) const;
  void RebuildRoot();
  void StackAbove(Window w, bool managed, Window sibling, int mode);
  RootChild* Cached(Window w);
  void PlaceCached(Window w, Window sibling, int mode);
  void RootStructure(XEvent& ev);
  void LowerAboveDesktop(Window w);
  bool TopPlace(Window except, Window& sibling, int& mode);
  void FollowActivation(Window active);
  bool MovesDesktop(const XEvent& ev);
  void UncoverComposited(const XEvent& ev);
  void KeepAboveDesktop();

  // The desktop and capture (x11_desktop.cpp)
  void ArmSettle(bool keepReports);
  void EndSettle();
  void Settle(const Rect& rect);
  bool Composited();
  // The see-through route: a compositing manager blends our popups over the desktop (or the
  // root cannot be read at all, as under Xwayland), and the screen has an ARGB visual.
  bool SeeThroughRoute();
  void FollowRoute();
  void OnSelectionOwner(XEvent& ev);
  bool DamageCovers(const Rect& rect) const;
  void NewPicture();
  void ReadRootProperties(bool announce);
  uint64_t PixmapDigest(unsigned long pixmap);
  void ProbeBackground();
  // Takes the answer to the sample on its way: once it has come, or with `wait` at once.
  void TakeProbe(bool wait);

  // Events (x11_events.cpp) and input (x11_input.cpp)
  void Translate(XEvent& ev);
  void OnRoot(XEvent& ev);
  void OnDamage(XEvent& ev);
  void OnConfigure(XEvent& ev);
  void OnMapping(XEvent& ev);
  void OnExpose(XEvent& ev);
  void OnClientMessage(XEvent& ev);
  void OnButton(XEvent& ev);
  void OnMotion(XEvent& ev);
  void OnKey(XEvent& ev);
  void OnFocus(XEvent& ev);

  // The screen saver (x11_screensaver.cpp)
  uint32_t ScreenSaverPeriodMs();
  void WatchScreenSaver(bool focused);
  // Queues ScreenSaverDue when it is time; the tick the wait must keep for the next one.
  std::optional<uint32_t> ScreenSaverDeadline();

  // The loop (x11_loop.cpp)
  void QueueQuit(int code);
  void Push(const Event& e) { queue_.push_back(e); }
  void ReadXEvents();
  void ReadXEventsIfStale();
  // Sends what Xlib holds and takes in what has come: XFlush, remembered as a read.
  void Flush();

  Display* dpy_;
  DriverNames names_;
  int screenNo_ = 0;
  Window root_ = 0;
  Visual* visual_ = nullptr;
  int depth_ = 24;
  GC gc_ = nullptr;
  // The 32-bit ARGB visual of see-through popups, its colormap and a GC of its depth; none
  // without one (or with the capture route asked for).
  Visual* argbVisual_ = nullptr;
  Colormap argbColormap_ = 0;
  GC argbGc_ = nullptr;
  bool seeThrough_ = false;     // the route last followed
  bool rootUnreadable_ = false;  // reading the root failed (BadMatch under Xwayland)
  int fixesEvent_ = -1;          // XFixes' first event, -1 without it
  int randrEvent_ = -1;  // RandR's first event, -1 without it
  bool shmAvailable_ = false;
  int shmOpcode_ = -1;  // MIT-SHM's request number, to know its errors
  PixelFormat format_;
  int rootWidth_ = 0, rootHeight_ = 0;
  int originX_ = 0, originY_ = 0;  // the primary monitor's place on the root
  ScreenInfo screen_;
  int64_t sessionStart_ = 0;
  int64_t wallOffset_ = 0;  // added to the real wall clock (a start time given by the user)
  Atoms atoms_;

  std::map<SurfaceId, Surface> surfaces_;
  // Last active popup of each of our popups (the owners), most recent last.
  std::map<SurfaceId, std::vector<SurfaceId>> popups_;
  std::map<uint32_t, Cursor> cursors_;
  Cursor cursor_ = 0;

  StackCache stack_;
  DesktopWatch desktop_;
  CaptureSettle settle_;
  ScreenSaverWatch saver_;

  std::deque<Event> queue_;
  bool quitQueued_ = false;
  bool dead_ = false;
  WaitFds fds_;
  std::array<struct sigaction, 3> oldSignals_{};
  struct sigaction oldPipe_ {};
};

}  // namespace platform::x11

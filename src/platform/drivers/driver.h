// The seam between the platform and a screen. The platform owns windows, messages, timers and
// pixels; a driver only shows top-level surfaces, reports input and keeps the clocks.
// Two drivers: headless (virtual screen and clock, for tests and screenshots) and x11.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

struct ScreenInfo {
  int width = 1024;
  int height = 768;
  int dpiX = 96;
  int dpiY = 96;
  int bitsPerPixel = 32;    // 32 (true colour) or 8 (palette screen)
  bool palette = false;     // an 8-bit palette device
};

// What a screen read gives where only the desktop under a window of ours would show and the
// driver lets the desktop show through that window live (a compositing desktop): a window
// presenting this value there is see-through. No colour the platform draws with is ever this
// value, so nothing a program draws can be mistaken for it.
inline constexpr uint32_t kSeeThroughPixel = 0x00FE01FDu;

// A top-level window of ours is known to the driver by the value of its HWND.
using SurfaceId = uint32_t;
// A window of another program; the driver's own number for it.
using ForeignId = uint64_t;

enum class SurfaceKind { Popup, Dialog };

struct SurfaceDesc {
  SurfaceKind kind = SurfaceKind::Popup;
  std::string className;
  std::string title;
  SurfaceId owner = 0;   // transient for this surface, 0 for none
  // The program's icon for the window manager: ARGB pixels, row by row; empty for none.
  std::vector<uint32_t> iconPixels;
  int iconWidth = 0, iconHeight = 0;
};

// One entry of the stacking order, top first.
struct StackEntry {
  bool ours = false;
  SurfaceId surface = 0;   // when ours
  ForeignId foreign = 0;   // when not ours
  Rect rect;
  bool visible = true;
  std::string className;
  std::string title;
};

// Where a surface goes in the stacking order.
struct StackPlace {
  enum Kind { Top, Bottom, AfterOurs, AfterForeign } kind = Top;
  SurfaceId ours = 0;
  ForeignId foreign = 0;
};

enum class EventKind {
  MouseDown,      // button 0 left, 1 right, 2 middle; x, y relative to the surface
  MouseUp,
  MouseMove,
  MouseWheel,     // button: notches turned, positive away from the user; x, y as above
  KeyDown,        // key is a virtual-key code; ch the character it types (0: the platform
                  // derives it from the key and shift)
  KeyUp,
  Char,           // ch is the character (Latin-1)
  FocusIn,        // the surface got the keyboard focus (the program became active)
  FocusOut,
  CloseRequest,   // the window manager asks the surface to close
  Moved,          // the window manager or the user moved a dialog surface, or a new primary
                  // monitor moved the origin under any surface: x, y its new place
  Expose,         // another window uncovered the surface: x, y, width, height of the part;
                  // the driver has shown our last pixels there, the window may paint anew
  DesktopChanged, // the wallpaper or pattern changed
  SysColorChanged,
  TimeChanged,    // the wall clock jumped
  ScreenSaverDue, // the screen saver or power saving may start before the next of these
  DisplayChanged, // the screen's size, the monitor the program stands on or its resolution,
                  // or how the screen shows our windows (a compositing manager came or went)
  Quit,           // the session ends (signal, server gone)
};

struct Event {
  EventKind kind = EventKind::Expose;
  SurfaceId surface = 0;
  int x = 0, y = 0;
  int width = 0, height = 0;  // with Expose
  int button = 0;
  uint32_t key = 0;
  uint32_t ch = 0;
  bool shift = false, ctrl = false, alt = false;
  int exitCode = 0;   // with Quit
};

// What the driver sees as the desktop background; WIN.INI [Desktop] is answered from it.
struct DesktopInfo {
  std::string wallpaper = "(none)";  // file name, or "(none)"
  std::string pattern = "(None)";    // eight numbers, or "(None)"
  bool tile = false;
  // The root's solid colour (COLORREF) where the driver knows it; the desktop colour
  // (COLOR_BACKGROUND) follows it, so a new solid colour is a change.
  bool hasColor = false;
  uint32_t color = 0;
  // Counts the new pictures the driver has seen on the desktop. A wallpaper that is no file
  // (kDesktopPicture) has no modification time; this stands in for it.
  uint32_t generation = 0;
};

// The wallpaper name of a picture that is no file of the program's (the X root's pixmap).
// OpenFile opens it as an empty file stamped with the desktop's generation, so the reopen
// check (OF_VERIFY) sees each new picture under the same name.
inline constexpr char kDesktopPicture[] = "(desktop picture)";

// The names under which a driver shows the program to other programs and to the user; the
// program's entry fills them in.
struct DriverNames {
  std::string instance;           // WM_CLASS instance name of every window
  std::string windowClass;        // WM_CLASS class of a window whose class has no name
  std::string lastPopupProperty;  // the window property naming the last active popup
  std::string messagePrefix;      // before the driver's messages on stderr
  // The environment variable that, set to 1, keeps the capture route under a compositing
  // manager instead of the see-through one (to compare the two).
  std::string captureRouteVariable;
};

class Driver {
 public:
  virtual ~Driver() = default;

  virtual ScreenInfo Screen() = 0;

  virtual void CreateSurface(SurfaceId id, const SurfaceDesc& desc) = 0;
  virtual void SetSurfaceTitle(SurfaceId id, const std::string& title) = 0;
  virtual void ConfigureSurface(SurfaceId id, const Rect& rect, bool visible) = 0;
  virtual void RestackSurface(SurfaceId id, const StackPlace& place) = 0;
  // 32-bit XRGB pixels of the whole surface; only `dirty` changed since the last present.
  virtual void Present(SurfaceId id, const uint32_t* pixels, int stride, const Rect& dirty) = 0;
  virtual void DestroySurface(SurfaceId id) = 0;
  virtual void FocusSurface(SurfaceId id) = 0;

  // Called before the screen is read under `rect` where a surface of ours has just been
  // hidden: the driver gives the programs that the hide uncovered a bounded moment to
  // repaint, so that the read sees them and not what was there before.
  virtual void PrepareCapture(const Rect& rect) {}
  // The screen's pixels in `rect` (32-bit XRGB), with hidden surfaces absent.
  virtual bool ReadScreen(const Rect& rect, uint32_t* out, int stride) = 0;
  virtual std::vector<StackEntry> Stacking() = 0;
  // The same into `out`, reusing its storage, so that a walk of the windows on every timer tick
  // allocates nothing once the list has its size.
  virtual void StackingInto(std::vector<StackEntry>& out) { out = Stacking(); }
  // A top-level window of any program with this class and title (either may be empty).
  virtual std::optional<StackEntry> FindTopLevel(const std::string& className,
                                                 const std::string& title) = 0;
  // Bring another program's window (and the popup it names) forward.
  virtual void RaiseForeign(ForeignId id) = 0;
  // Claims the one instance of `name` on this display, before the program has a window: true
  // for the first to ask (at once atomic among programs starting together), false while
  // another holds it. Held until the display connection ends. A screen that cannot be
  // shared (a test's own) has nobody to lose to.
  virtual bool ClaimInstance(const std::string& name) { return true; }
  virtual DesktopInfo Desktop() = 0;

  virtual bool KeyIsDown(int virtualKey) = 0;
  virtual void Beep(unsigned type) = 0;
  // Someone is there: the display's idle time starts again, so neither the screen saver nor
  // the display's power saving starts yet, and one that is on goes off. The platform calls it
  // when its active window refuses SC_SCREENSAVE at a ScreenSaverDue.
  virtual void ResetScreenSaver() {}
  // The system cursor to show over our surfaces (its IDC_ number).
  virtual void SetCursorShape(uint32_t cursorId) {}
  // Another program's window that has the focus while none of ours has it.
  virtual std::optional<ForeignId> ActiveForeign() { return std::nullopt; }
  // Our active window went away and another program's window is next in line: it gets the
  // focus. A display with a window manager does this by itself.
  virtual void FocusForeign(ForeignId) {}

  // Milliseconds since 1970 on the wall clock, and since the session began.
  virtual int64_t NowMs() = 0;
  virtual uint32_t TickCount() = 0;

  // Takes the next input event, if one is waiting.
  virtual bool PollEvent(Event& out) = 0;
  // Blocks until an event may be waiting, Wake() is called, or the tick count reaches
  // `deadlineTick` (forever when none).
  virtual void Wait(std::optional<uint32_t> deadlineTick) = 0;
  // Ends a Wait from any thread.
  virtual void Wake() = 0;
};

// The driver in use; set once at start-up (or by a test session) before any window exists.
Driver& CurrentDriver();
void SetCurrentDriver(std::unique_ptr<Driver> driver);
// Whether a driver is set (tools and kernel tests run without one).
bool HaveCurrentDriver();

// Made by the x11 driver; null with a message in `error` when no display can be opened.
// With `startWallMs` (ms since 1970) not negative, the wall clock starts at that moment and runs
// on from there at the real pace; its jumps are still reported as time changes.
std::unique_ptr<Driver> OpenX11Driver(const char* displayName, const DriverNames& names,
                                      std::string& error, int64_t startWallMs = -1);

}  // namespace platform

// The headless driver: a virtual screen, a virtual clock and a scripted world around the
// program (wallpaper, other programs' windows, input). Tests drive it, usually through the
// session harness (tests/support/session.h); a program may also run on it for screenshots.
//
// Thread rules: the Driver operations run on the program thread; the scripting operations run
// on the test's thread while the program is parked (or before it starts). One mutex guards
// everything, so a Wake from any thread is safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "drivers/driver.h"
#include "drivers/headless/sound_sink.h"

namespace platform {

struct HeadlessOptions {
  ScreenInfo screen;
  int64_t startMs = 0;     // wall clock at start, ms since 1970
  uint32_t startTick = 0;  // tick count at start (a start 20 s after boot: 20000)
};

class HeadlessDriver : public Driver {
 public:
  explicit HeadlessDriver(HeadlessOptions options = {});

  // ---- Driver ----
  ScreenInfo Screen() override;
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
  // One instance of each name per virtual screen.
  bool ClaimInstance(const std::string& name) override;
  DesktopInfo Desktop() override;
  bool KeyIsDown(int virtualKey) override;
  void Beep(unsigned type) override;
  void ResetScreenSaver() override;
  void SetCursorShape(uint32_t cursorId) override;
  std::optional<ForeignId> ActiveForeign() override;
  void FocusForeign(ForeignId id) override;
  int64_t NowMs() override;
  uint32_t TickCount() override;
  bool PollEvent(Event& out) override;
  void Wait(std::optional<uint32_t> deadlineTick) override;
  void Wake() override;

  // ---- The screen ----
  void SetScreen(const ScreenInfo& screen);  // before any window exists
  void SetWallpaperColor(uint32_t xrgb);     // a solid desktop (the default is 0x008080)
  // A PNG image, tiled or centred over the solid colour; false when it cannot be read.
  bool SetWallpaperImage(const std::string& pngPath, bool tile);
  // What WIN.INI [Desktop] reports; with notify, the program gets a desktop change.
  void SetDesktop(const DesktopInfo& info, bool notify = true);
  // The composed screen: wallpaper, then every visible window from the bottom up.
  std::vector<uint32_t> Compose(const Rect& rect);
  uint32_t PixelAt(int x, int y);
  bool WriteScreenshot(const std::string& pngPath);

  // ---- Other programs' windows: rectangles of one colour ----
  ForeignId AddForeign(const Rect& rect, uint32_t xrgb, const std::string& className,
                       const std::string& title, bool visible = true);  // on top
  void MoveForeign(ForeignId id, const Rect& rect);
  void RaiseForeignWindow(ForeignId id);  // to the top
  void LowerForeign(ForeignId id);        // to the bottom
  void ShowForeign(ForeignId id, bool visible);
  void RemoveForeign(ForeignId id);
  // Gives the focus to another program's window (ours lose it), or back to none.
  void ActivateForeign(ForeignId id);

  // ---- Clock ----
  void Advance(uint32_t ms);      // wall clock and tick count together
  void SetTick(uint32_t tick);    // moves both clocks by the difference (never backwards)
  void SetWallClock(int64_t ms);  // a jump: queues TimeChanged

  // ---- Input in screen coordinates; mouse events go to our topmost surface at the point ----
  void InjectMouse(EventKind kind, int x, int y, int button);
  void InjectKey(EventKind kind, int vk, uint32_t ch = 0);
  void InjectChar(uint32_t ch);
  void InjectEvent(const Event& event);  // anything else (CloseRequest, SysColorChanged, Quit)

  // ---- Observations ----
  int BeepCount();
  // How often the program reset the screen saver's idle time (inject ScreenSaverDue to ask).
  int ScreenSaverResets();
  std::vector<unsigned> Beeps();
  uint32_t CursorShape();
  std::optional<SurfaceId> FocusedSurface();
  std::optional<Rect> SurfaceRect(SurfaceId id);
  // The captures the platform announced, in order.
  std::vector<Rect> Captures();

  // ---- Sound: the clocked sink the platform plays into ----
  ClockedSink& Sound() { return sound_; }

  // ---- Lockstep (used by the session harness) ----
  // True while the program waits with nothing to do. `deadline` is what it waits for.
  bool Parked();
  std::optional<uint32_t> ParkDeadline();
  // Waits (real time) until the program parks or `stop()` is true; false on timeout.
  bool WaitUntilParked(std::chrono::milliseconds timeout, const std::function<bool()>& stop);
  // Moves both clocks by up to `limit` ms, stopping at the deadline the program waits for, in
  // one step with the test that it is parked (another thread's post may wake it at any
  // moment). 0 with `parked` false when it is not parked.
  uint32_t AdvanceParked(uint32_t limit, bool& parked);
  // Runs `task` on the program thread inside its wait; the wait then returns.
  void RunInWait(std::function<void()> task);
  // Wakes the harness waiting in WaitUntilParked (the program ended).
  void NotifyAll();

 private:
  struct Surface {
    SurfaceDesc desc;
    Rect rect;
    bool visible = false;
    std::vector<uint32_t> pixels;  // rect.Width() x rect.Height()
  };
  struct Foreign {
    Rect rect;
    uint32_t color = 0;
    std::string className, title;
    bool visible = true;
  };
  struct Slot {  // one place in the stacking order, top first
    bool ours;
    uint64_t id;
  };

  void StackingLocked(std::vector<StackEntry>& out);
  void ComposeLocked(const Rect& rect, uint32_t* out, int stride);
  void RemoveSlotLocked(bool ours, uint64_t id);
  // The window in `slot` no longer covers `old`: our visible surfaces below it get Expose.
  void ExposeBelowLocked(bool ours, uint64_t id, const Rect& old);
  void PushEventLocked(const Event& event);
  bool DeadlineReachedLocked() const;

  std::mutex mutex_;
  std::condition_variable cv_;
  ScreenInfo screen_;
  int64_t wallMs_;
  uint32_t tick_;
  uint32_t wallpaperColor_ = 0x008080;
  std::vector<uint32_t> wallpaperImage_;
  int wallpaperW_ = 0, wallpaperH_ = 0;
  bool wallpaperTile_ = false;
  DesktopInfo desktop_;
  std::map<SurfaceId, Surface> surfaces_;
  std::map<ForeignId, Foreign> foreign_;
  ForeignId nextForeign_ = 1;
  std::vector<Slot> stack_;  // top first
  std::deque<Event> events_;
  std::deque<std::function<void()>> tasks_;
  std::set<int> keysDown_;
  std::set<std::string> claimed_;  // instance names taken
  std::vector<unsigned> beeps_;
  int screenSaverResets_ = 0;
  std::vector<Rect> captures_;
  uint32_t cursor_ = 32512;
  std::optional<SurfaceId> focused_;
  std::optional<ForeignId> activeForeign_;
  std::optional<SurfaceId> grab_;  // the surface that got the press while a button is held
  bool wake_ = false;
  bool parked_ = false;
  std::optional<uint32_t> deadline_;
  ClockedSink sound_{*this};
};

}  // namespace platform

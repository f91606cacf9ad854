// The screen saver and DPMS: while a window of ours has the focus the platform is asked, in
// time, whether the saver may start (it asks its active window with SC_SCREENSAVE); when
// that window refuses, the server's idle time is reset, which restarts the saver's and DPMS's
// timeouts and those of lockers that read the server's idle counter. None of the server's
// settings changes, so a crash leaves the screen saver as the user set it.
// clang-format off
#include "drivers/x11/x11_driver.h"  // Xlib first: the DPMS header needs its types
// clang-format on
#include <X11/extensions/dpms.h>

#include <algorithm>

namespace platform::x11 {

namespace {

constexpr uint32_t kLongestPeriodMs = 60000;
constexpr uint32_t kShortestPeriodMs = 1000;
constexpr uint32_t kMarginMs = 5000;  // asked this long before the shortest timeout at most

bool HaveDpms(Display* dpy) {
  int eventBase = 0, errorBase = 0;
  return DPMSQueryExtension(dpy, &eventBase, &errorBase) && DPMSCapable(dpy);
}

}  // namespace

uint32_t X11Driver::ScreenSaverPeriodMs() {
  int timeout = 0, interval = 0, blanking = 0, exposures = 0;
  XGetScreenSaver(dpy_, &timeout, &interval, &blanking, &exposures);
  uint32_t shortest = timeout > 0 ? static_cast<uint32_t>(timeout) * 1000u : 0;
  CARD16 level = DPMSModeOn;
  BOOL enabled = False;
  if (HaveDpms(dpy_) && DPMSInfo(dpy_, &level, &enabled) && enabled) {
    CARD16 standby = 0, suspend = 0, off = 0;
    if (DPMSGetTimeouts(dpy_, &standby, &suspend, &off)) {
      for (CARD16 t : {standby, suspend, off}) {
        const uint32_t ms = static_cast<uint32_t>(t) * 1000u;
        if (ms > 0 && (shortest == 0 || ms < shortest)) shortest = ms;
      }
    }
  }
  if (shortest == 0) return 0;
  const uint32_t margin = std::min(kMarginMs, shortest / 2);
  return std::clamp(shortest - margin, kShortestPeriodMs, kLongestPeriodMs);
}

void X11Driver::WatchScreenSaver(bool focused) {
  saver_.focused = focused;
  if (!focused || !Alive()) return;
  // The window that just got the focus is asked at once: the user may have been away for
  // most of the timeout already.
  saver_.periodMs = ScreenSaverPeriodMs();
  saver_.nextDueTick = TickCount();
}

std::optional<uint32_t> X11Driver::ScreenSaverDeadline() {
  if (!saver_.focused || saver_.periodMs == 0 || !Alive()) return std::nullopt;
  if (static_cast<int32_t>(TickCount() - saver_.nextDueTick) >= 0) {
    Push(Event{.kind = EventKind::ScreenSaverDue});
    saver_.nextDueTick = TickCount() + saver_.periodMs;
  }
  return saver_.nextDueTick;
}

void X11Driver::ResetScreenSaver() {
  if (!Alive()) return;
  XResetScreenSaver(dpy_);
  // A screen that has already gone dark comes back.
  CARD16 level = DPMSModeOn;
  BOOL enabled = False;
  if (HaveDpms(dpy_) && DPMSInfo(dpy_, &level, &enabled) && enabled && level != DPMSModeOn)
    DPMSForceLevel(dpy_, DPMSModeOn);
  XFlush(dpy_);
}

}  // namespace platform::x11

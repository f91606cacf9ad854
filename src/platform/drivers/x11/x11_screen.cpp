// The screen: its size, resolution and place on the root (the primary RandR output), and how
// the server's pixels are laid out beside ours.
// clang-format off
#include "drivers/x11/x11_driver.h"  // first: it orders the driver interface before Xlib
// clang-format on
#include <X11/Xatom.h>
#include <X11/Xresource.h>

#ifdef QUORVEL_HAVE_XRANDR
#include <X11/extensions/Xrandr.h>
#endif

#include <cstdlib>
#include <string>

namespace platform::x11 {

void PixelFormat::SetMasks(unsigned long r, unsigned long g, unsigned long b) {
  red = r;
  green = g;
  blue = b;
  direct = r == 0xFF0000 && g == 0xFF00 && b == 0xFF;
  redShift = r ? __builtin_ctzl(r) : 0;
  greenShift = g ? __builtin_ctzl(g) : 0;
  blueShift = b ? __builtin_ctzl(b) : 0;
}

uint32_t PixelFormat::ToXrgb(unsigned long p) const {
  if (direct) return static_cast<uint32_t>(p) & 0xFFFFFFu;
  return static_cast<uint32_t>((((p & red) >> redShift) << 16) |
                               (((p & green) >> greenShift) << 8) | ((p & blue) >> blueShift));
}

uint32_t PixelFormat::FromXrgb(uint32_t p) const {
  if (direct) return p;
  return (((p >> 16) & 0xFF) << redShift) | (((p >> 8) & 0xFF) << greenShift) |
         ((p & 0xFF) << blueShift);
}

// The Xft.dpi resource, read from the root's property: the copy Xlib took at the
// connection's opening does not follow a change.
int X11Driver::ResourceDpi() {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  int dpi = 0;
  if (XGetWindowProperty(dpy_, root_, XA_RESOURCE_MANAGER, 0, 1 << 16, False, XA_STRING, &type,
                         &format, &count, &after, &data) != Success || !data)
    return 0;
  if (format == 8) {
    std::string text(reinterpret_cast<char*>(data), count);
    XrmDatabase db = XrmGetStringDatabase(text.c_str());
    char* kind = nullptr;
    XrmValue value{};
    if (db && XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &kind, &value) && value.addr)
      dpi = static_cast<int>(std::strtod(value.addr, nullptr) + 0.5);
    if (db) XrmDestroyDatabase(db);
  }
  XFree(data);
  return dpi;
}

// The monitor the clock stands on: the primary RandR monitor, else the first; else the
// primary output's CRTC. Its place on the root, its size and its width in millimetres.
bool X11Driver::ReadMonitor(int& x, int& y, int& width, int& height, int& widthMm) {
#ifdef QUORVEL_HAVE_XRANDR
  int ev = 0, err = 0;
  if (!XRRQueryExtension(dpy_, &ev, &err)) return false;
  int major = 0, minor = 0;
  XRRQueryVersion(dpy_, &major, &minor);
  if (major > 1 || (major == 1 && minor >= 5)) {
    int count = 0;
    if (XRRMonitorInfo* monitors = XRRGetMonitors(dpy_, root_, True, &count)) {
      const XRRMonitorInfo* pick = count > 0 ? &monitors[0] : nullptr;
      for (int i = 0; i < count; ++i)
        if (monitors[i].primary) pick = &monitors[i];
      bool found = pick && pick->width > 0 && pick->height > 0;
      if (found) {
        x = pick->x;
        y = pick->y;
        width = pick->width;
        height = pick->height;
        if (pick->mwidth > 0) widthMm = pick->mwidth;
      }
      XRRFreeMonitors(monitors);
      if (found) return true;
    }
  }
  bool found = false;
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
          x = info->x;
          y = info->y;
          width = static_cast<int>(info->width);
          height = static_cast<int>(info->height);
          found = true;
        }
        XRRFreeCrtcInfo(info);
      }
    }
    XRRFreeScreenResources(res);
  }
  return found;
#else
  (void)x, (void)y, (void)width, (void)height, (void)widthMm;
  return false;
#endif
}

// Returns whether what the program sees of the screen changed.
bool X11Driver::ReadScreenFacts() {
  const ScreenInfo before = screen_;
  const int beforeX = originX_, beforeY = originY_;
  XWindowAttributes root{};
  if (XGetWindowAttributes(dpy_, root_, &root) && root.width > 0 && root.height > 0) {
    rootWidth_ = root.width;  // DisplayWidth keeps the size the connection opened with
    rootHeight_ = root.height;
  } else {
    rootWidth_ = DisplayWidth(dpy_, screenNo_);
    rootHeight_ = DisplayHeight(dpy_, screenNo_);
  }
  int widthMm = DisplayWidthMM(dpy_, screenNo_);
  int x = 0, y = 0, width = rootWidth_, height = rootHeight_;
  if (!ReadMonitor(x, y, width, height, widthMm)) {
    x = y = 0;
    width = rootWidth_;
    height = rootHeight_;
  }
  originX_ = x;
  originY_ = y;
  screen_.width = width;
  screen_.height = height;
  int dpi = ResourceDpi();
  if (dpi <= 0 && widthMm > 0) dpi = static_cast<int>(screen_.width * 25.4 / widthMm + 0.5);
  if (dpi < 48 || dpi > 480) dpi = 96;
  screen_.dpiX = screen_.dpiY = dpi;
  screen_.bitsPerPixel = 32;
  screen_.palette = false;
  return screen_.width != before.width || screen_.height != before.height ||
         screen_.dpiX != before.dpiX || originX_ != beforeX || originY_ != beforeY;
}

// RandR's report of a new screen size, CRTC, output or monitor, or a new Xft.dpi: the facts
// are read again, the cached places on the root are stale, and the program lays itself out anew.
void X11Driver::ScreenChanged() {
  stack_.dirty = true;
  const int beforeX = originX_, beforeY = originY_;
  if (!ReadScreenFacts()) return;
  if (originX_ != beforeX || originY_ != beforeY)
    FollowOrigin(beforeX - originX_, beforeY - originY_);
  Push(Event{.kind = EventKind::DisplayChanged});
}

// A new primary monitor moves the point the program's coordinates start from. Our windows
// stay where they are on the root, so each has a new place in those coordinates, which the
// platform hears of as a move; else a window placed again at the same numbers would stay put.
void X11Driver::FollowOrigin(int dx, int dy) {
  for (auto& [id, s] : surfaces_) {
    if (!s.configured) continue;
    s.rect = Rect{s.rect.left + dx, s.rect.top + dy, s.rect.right + dx, s.rect.bottom + dy};
    Push(Event{.kind = EventKind::Moved, .surface = id, .x = s.rect.left, .y = s.rect.top});
  }
}

void X11Driver::OnRandr(XEvent& ev) {
#ifdef QUORVEL_HAVE_XRANDR
  XRRUpdateConfiguration(&ev);
#else
  (void)ev;
#endif
  ScreenChanged();
}

// Asks for RandR's reports of the screen's size, its CRTCs and outputs.
void X11Driver::WatchScreen() {
#ifdef QUORVEL_HAVE_XRANDR
  int error = 0;
  if (!XRRQueryExtension(dpy_, &randrEvent_, &error)) {
    randrEvent_ = -1;
    return;
  }
  XRRSelectInput(dpy_, root_,
                 RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
#endif
}

bool X11Driver::IsRandrEvent(int type) const {
#ifdef QUORVEL_HAVE_XRANDR
  return randrEvent_ >= 0 &&
         (type == randrEvent_ + RRScreenChangeNotify || type == randrEvent_ + RRNotify);
#else
  (void)type;
  return false;
#endif
}

}  // namespace platform::x11

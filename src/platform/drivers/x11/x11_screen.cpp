// The screen: its size, resolution and place on the root (the primary RandR output), and how
// the server's pixels are laid out beside ours.
// clang-format off
#include "drivers/x11/x11_driver.h"  // first: it orders the driver interface before Xlib
// clang-format on
#include <X11/Xresource.h>

#ifdef QUORVEL_HAVE_XRANDR
#include <X11/extensions/Xrandr.h>
#endif

#include <cstdlib>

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

}  // namespace platform::x11

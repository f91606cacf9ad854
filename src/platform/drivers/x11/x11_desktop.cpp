// The desktop and capture: reading the screen under a hidden window once the programs it
// uncovered have repainted (DAMAGE on the root), and following the background (the root's
// pixmap properties, a sampled pixel for solid colours) as the desktop's generation.
#include "drivers/x11/x11_driver.h"

#include <X11/Xlib-xcb.h>
#include <poll.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "drivers/x11/session_clock.h"

namespace platform::x11 {

// Starts taking DAMAGE reports on the root, from the next request on: at a popup's hide,
// before the unmap, so that the repaint it causes is reported; at a capture, unless
// `keepReports` and the hide already started them.
void X11Driver::ArmSettle(bool keepReports) {
#ifdef QUORVEL_HAVE_XDAMAGE
  if (settle_.damageEvent < 0) return;
  if (!settle_.damage) {
    settle_.damage = XDamageCreate(dpy_, root_, XDamageReportRawRectangles);
    keepReports = false;
  }
#endif
  if (keepReports && settle_.active) return;
  settle_.damaged.clear();
  settle_.damagedAt.clear();
  settle_.active = true;
  settle_.since = BoottimeMs();
  // The damage object's creation reports the whole root: that report is no drawing.
  settle_.fromSerial = NextRequest(dpy_);
}

void X11Driver::EndSettle() {
#ifdef QUORVEL_HAVE_XDAMAGE
  if (settle_.damage) {
    XDamageDestroy(dpy_, settle_.damage);
    settle_.damage = 0;
  }
#endif
  settle_.active = false;
  settle_.damaged.clear();
  settle_.damagedAt.clear();
}

// The platform hid a surface of ours and reads what lies under it next: wait until the
// programs whose windows the hide uncovered have repainted `rect`. On the see-through route
// there is nothing to wait for: the screen under the popup reads as see-through, and the
// compositor shows what is below it live.
void X11Driver::PrepareCapture(const Rect& rect) {
  if (!Alive()) return;
  const bool seeThrough = SeeThroughRoute();
  for (auto& [id, s] : surfaces_) {
    if (s.Managed() || s.visible || !Intersects(s.rect, rect)) continue;
    s.seesThrough = true;  // it shows the desktop under it
    if (seeThrough && !s.argb) Rebuild(id, s, true);
  }
  if (seeThrough) {
    EndSettle();
    return;
  }
  // Without a compositor the reports since the hide count: they hold the root's repaint. A
  // compositor's repaint comes later, and is waited for from now on.
  ArmSettle(!Composited());
  Settle(rect);
  EndSettle();
}

bool X11Driver::SeeThroughRoute() {
  return argbVisual_ && (rootUnreadable_ || Composited());
}

// A compositing manager came or went, or the root turned out unreadable: the see-through
// popups change their visual. What the program read under them is of the other route, so it
// is told the display changed, and places its windows and reads the screen under them anew
// (a new picture would not do over a solid colour, which it does not read again).
void X11Driver::FollowRoute() {
  const bool on = SeeThroughRoute();
  if (on == seeThrough_) return;
  seeThrough_ = on;
  for (auto& [id, s] : surfaces_)
    if (s.seesThrough && s.argb != on) Rebuild(id, s, on);
  Push(Event{.kind = EventKind::DisplayChanged});
}

void X11Driver::OnSelectionOwner(XEvent& ev) {
#ifdef QUORVEL_HAVE_XFIXES
  const auto& e = reinterpret_cast<XFixesSelectionNotifyEvent&>(ev);
  if (e.selection != atoms_.compositor) return;
  settle_.composited = e.subtype == XFixesSetSelectionOwnerNotify && e.owner != None;
  settle_.compositedAsked = TickCount();
  settle_.compositedKnown = true;
  FollowRoute();
#endif
}

bool X11Driver::Composited() {
  const uint32_t now = TickCount();
  // With XFixes the selection's owner changes are reported; else it is asked again each second.
  if (!settle_.compositedKnown ||
      (fixesEvent_ < 0 && now - settle_.compositedAsked >= 1000)) {
    settle_.composited = XGetSelectionOwner(dpy_, atoms_.compositor) != None;
    settle_.compositedAsked = now;
    settle_.compositedKnown = true;
  }
  return settle_.composited;
}

// Whether the reports since the watch began cover all of `rect` that lies on the root.
bool X11Driver::DamageCovers(const Rect& rect) const {
  const int left = std::max(rect.left, -originX_), top = std::max(rect.top, -originY_);
  const int right = std::min(rect.right, rootWidth_ - originX_);
  const int bottom = std::min(rect.bottom, rootHeight_ - originY_);
  if (right <= left || bottom <= top) return true;
  Region seen = XCreateRegion();
  for (const Rect& d : settle_.damaged) {
    XRectangle r{static_cast<short>(d.left), static_cast<short>(d.top),
                 static_cast<unsigned short>(d.Width()), static_cast<unsigned short>(d.Height())};
    XUnionRectWithRegion(&r, seen, seen);
  }
  const bool all = XRectInRegion(seen, left, top, static_cast<unsigned>(right - left),
                                 static_cast<unsigned>(bottom - top)) == RectangleIn;
  XDestroyRegion(seen);
  return all;
}

void X11Driver::Settle(const Rect& rect) {
  XSync(dpy_, False);  // the unmap is done and the server has painted the root background
  ReadXEvents();
  // A compositing manager paints even the bare root late: the first read would return our
  // own pixels. Without one the server paints the root while it handles the unmap.
  const bool composited = Composited();
  int64_t start = BoottimeMs();
  const int64_t limit = composited ? kSettleComposedLimitMs : kSettleLimitMs;
  // Only a popup of ours just hidden there causes a repaint; with none (the first capture)
  // nothing will be reported of it.
  bool uncovered = false;
  for (const auto& [id, s] : surfaces_)
    if (!s.Managed() && s.hiddenAt >= 0 && start - s.hiddenAt < limit && Intersects(s.rect, rect))
      uncovered = true;
  bool foreign = false;
  if (!composited) {
    if (stack_.dirty) RebuildRoot();
    for (const RootChild& c : stack_.children)
      if (c.viewable && !c.ours && Intersects(c.rect, rect)) foreign = true;
  }
  if (!composited && !foreign) {
    // Only the root lies there. Its repaint was reported before the sync above ended, so the
    // wait ends at once when the reports cover the area, and a moment later at most.
    if (!uncovered || settle_.damageEvent < 0) return;
    for (;;) {
      const int64_t left = kSettleQuietMs - (BoottimeMs() - start);
      if (DamageCovers(rect) || left <= 0 || !Alive()) return;
      pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
      poll(&p, 1, static_cast<int>(left));
      ReadXEvents();
    }
  }
  if (settle_.damageEvent < 0) {
    // Without DAMAGE nothing tells when they are done: a fixed grace.
    const int64_t grace = composited ? kSettleComposedLimitMs : 50;
    for (int64_t now = start; now - start < grace && Alive(); now = BoottimeMs()) {
      pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
      poll(&p, 1, static_cast<int>(grace - (now - start)));
      ReadXEvents();
    }
    return;
  }
  // A compositing manager has not repainted until it reported so.
  const bool awaitReport = composited && uncovered;
  for (;;) {
    int64_t last = settle_.since;
    bool seen = false;
    for (size_t i = 0; i < settle_.damaged.size(); ++i)
      if (Intersects(settle_.damaged[i], rect)) {
        last = std::max(last, settle_.damagedAt[i]);
        seen = true;
      }
    int64_t now = BoottimeMs();
    int64_t quietLeft = awaitReport && !seen ? limit : kSettleQuietMs - (now - last);
    int64_t limitLeft = limit - (now - start);
    if (quietLeft <= 0 || limitLeft <= 0 || !Alive()) break;
    pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
    poll(&p, 1, static_cast<int>(std::min(quietLeft, limitLeft)));
    ReadXEvents();
  }
}

bool X11Driver::ReadScreen(const Rect& rect, uint32_t* out, int stride) {
  if (!out || rect.Width() <= 0 || rect.Height() <= 0) return false;
  for (int y = 0; y < rect.Height(); ++y)
    std::fill_n(out + static_cast<size_t>(y) * stride, rect.Width(), 0u);
  if (!Alive()) return false;
  // Under a hidden see-through popup the screen reads as see-through, and what lies there
  // need not be read from the server.
  auto seeThrough = [&](bool fill) {
    bool whole = false;
    if (!SeeThroughRoute()) return false;
    for (const auto& [id, s] : surfaces_) {
      if (!s.argb || s.visible || s.Managed() || !Intersects(s.rect, rect)) continue;
      const int l = std::max(s.rect.left, rect.left), r = std::min(s.rect.right, rect.right);
      const int t = std::max(s.rect.top, rect.top), b = std::min(s.rect.bottom, rect.bottom);
      whole |= l == rect.left && t == rect.top && r == rect.right && b == rect.bottom;
      if (fill)
        for (int y = t; y < b; ++y)
          std::fill_n(out + static_cast<size_t>(y - rect.top) * stride + (l - rect.left), r - l,
                      kSeeThroughPixel);
    }
    return whole;
  };
  if (seeThrough(false)) return seeThrough(true);
  // Only the part on the root can be read; the rest stays black.
  int x0 = std::max(rect.left + originX_, 0), y0 = std::max(rect.top + originY_, 0);
  int x1 = std::min(rect.right + originX_, rootWidth_);
  int y1 = std::min(rect.bottom + originY_, rootHeight_);
  if (x1 <= x0 || y1 <= y0) return true;
  XImage* img = XGetImage(dpy_, root_, x0, y0, static_cast<unsigned>(x1 - x0),
                          static_cast<unsigned>(y1 - y0), AllPlanes, ZPixmap);
  if (!img) {
    // A root that cannot be read (Xwayland's): the see-through route is the only one.
    if (!rootUnreadable_ && Alive()) {
      rootUnreadable_ = true;
      FollowRoute();
      if (seeThrough(true)) return true;
    }
    return false;
  }
  bool native = img->bits_per_pixel == 32 && img->byte_order == LSBFirst;
  for (int y = 0; y < y1 - y0; ++y) {
    uint32_t* dst = out + static_cast<size_t>(y + y0 - originY_ - rect.top) * stride +
                    (x0 - originX_ - rect.left);
    const auto* row =
        reinterpret_cast<const uint32_t*>(img->data + static_cast<size_t>(y) * img->bytes_per_line);
    for (int x = 0; x < x1 - x0; ++x)
      dst[x] = format_.ToXrgb(native ? row[x] : XGetPixel(img, x, y));
  }
  XDestroyImage(img);
  seeThrough(true);
  return true;
}

// A new picture on the desktop: the program sees it as a new generation of the same
// wallpaper name, through its reopen check.
void X11Driver::NewPicture() {
  ++desktop_.info.generation;
  Push(Event{.kind = EventKind::DesktopChanged});
}

void X11Driver::ReadRootProperties(bool announce) {
  unsigned long pixmap = 0;
  bool set = false;
  for (Atom prop : {atoms_.rootPmap, atoms_.esetroot, atoms_.xsetroot}) {
    if (std::optional<unsigned long> item = ReadOneItem(root_, prop, AnyPropertyType)) {
      pixmap = *item;
      set = true;
      break;
    }
  }
  // Read on every notification, the same id or not: some setters draw the new picture into
  // the pixmap they named before.
  uint64_t digest = set ? PixmapDigest(pixmap) : 0;
  bool changed = set != desktop_.rootPixmapSet || pixmap != desktop_.rootPixmap ||
                 digest != desktop_.pixmapDigest;
  desktop_.rootPixmapSet = set;
  desktop_.rootPixmap = pixmap;
  desktop_.pixmapDigest = digest;
  if (!changed) return;
  DesktopInfo& info = desktop_.info;
  if (set) {
    info.wallpaper = kDesktopPicture;
    info.tile = true;
    info.hasColor = false;
  } else {
    info.wallpaper = "(none)";
    info.tile = false;
    info.hasColor = desktop_.probed;
    info.color = desktop_.probeColor;
  }
  desktop_.probed = false;  // the background is new: sample it afresh
  if (announce)
    NewPicture();
  else
    ++info.generation;
}

// A digest (FNV-1a) of all of a pixmap's pixels; 0 when it cannot be read (gone already).
uint64_t X11Driver::PixmapDigest(unsigned long pixmap) {
  Window rootRet = 0;
  int x = 0, y = 0;
  unsigned w = 0, h = 0, border = 0, depth = 0;
  if (!pixmap || !XGetGeometry(dpy_, pixmap, &rootRet, &x, &y, &w, &h, &border, &depth))
    return 0;
  XImage* img = XGetImage(dpy_, pixmap, 0, 0, w, h, AllPlanes, ZPixmap);
  if (!img) return 0;
  uint64_t digest = 0xcbf29ce484222325ull;
  const size_t rowBytes = (static_cast<size_t>(w) * img->bits_per_pixel + 7) / 8;
  for (unsigned row = 0; row < h; ++row) {
    const auto* p = reinterpret_cast<const unsigned char*>(img->data) +
                    static_cast<size_t>(row) * img->bytes_per_line;
    for (size_t i = 0; i < rowBytes; ++i) digest = (digest ^ p[i]) * 0x100000001b3ull;
  }
  XDestroyImage(img);
  return digest;
}

// Samples one pixel of the root where no window lies. A solid colour set with xsetroot sets
// no property and sends no event; its change is seen here, at a later coverage walk. The
// request goes out through XCB at once, so the server answers while the tick goes on, and the
// answer is taken at a later walk: no wait for it, and no wake-up when it comes.
void X11Driver::ProbeBackground() {
  TakeProbe(false);
  if (desktop_.probePending) return;  // the last one is still on its way
  // Seen through, the desktop's colour shows by itself; the answer would only cost a wake-up.
  if (seeThrough_) return;
  desktop_.lastProbe = TickCount();
  auto free = [&](int x, int y) {
    for (const RootChild& c : stack_.children)
      if (c.viewable && !c.desktop && Contains(c.rect, x - originX_, y - originY_)) return false;
    return true;
  };
  int x = desktop_.probeX, y = desktop_.probeY;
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
    if (x != desktop_.probeX || y != desktop_.probeY) desktop_.probed = false;
    desktop_.probeX = x;
    desktop_.probeY = y;
  }
  xcb_connection_t* c = XGetXCBConnection(dpy_);
  desktop_.probeRequest =
      xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, static_cast<xcb_drawable_t>(root_),
                    static_cast<int16_t>(x), static_cast<int16_t>(y), 1, 1, ~0u)
          .sequence;
  desktop_.probePending = true;
  xcb_flush(c);
  // Writing may have let XCB read events that Xlib has not seen: the wait looks once more.
  fds_.checkedRequest = ~0ul;
}

void X11Driver::TakeProbe(bool wait) {
  if (!desktop_.probePending) return;
  xcb_connection_t* c = XGetXCBConnection(dpy_);
  xcb_get_image_reply_t* reply = nullptr;
  xcb_generic_error_t* error = nullptr;
  if (wait) {
    reply = xcb_get_image_reply(c, xcb_get_image_cookie_t{desktop_.probeRequest}, &error);
  } else {
    void* any = nullptr;
    if (!xcb_poll_for_reply(c, desktop_.probeRequest, &any, &error)) return;  // not yet
    reply = static_cast<xcb_get_image_reply_t*>(any);
  }
  desktop_.probePending = false;
  std::free(error);
  if (!reply) return;
  // The pixel in the server's format, read as XGetImage would give it.
  const int length = xcb_get_image_data_length(reply);
  char* bits = static_cast<char*>(std::calloc(8, 1));
  if (bits) std::memcpy(bits, xcb_get_image_data(reply), std::min(length, 8));
  const int depth = reply->depth;
  std::free(reply);
  if (!bits) return;
  XImage* img =
      XCreateImage(dpy_, visual_, static_cast<unsigned>(depth), ZPixmap, 0, bits, 1, 1, 32, 0);
  if (!img) {
    std::free(bits);
    return;
  }
  uint32_t xrgb = format_.ToXrgb(XGetPixel(img, 0, 0));
  XDestroyImage(img);  // frees the bits too
  uint32_t color = ((xrgb >> 16) & 0xFF) | (xrgb & 0xFF00) | ((xrgb & 0xFF) << 16);  // COLORREF
  bool changed = desktop_.probed && color != desktop_.probeColor;
  desktop_.probeColor = color;
  desktop_.probed = true;
  if (!desktop_.rootPixmapSet) {
    desktop_.info.hasColor = true;
    desktop_.info.color = color;
  }
  if (!changed) return;
  if (desktop_.rootPixmapSet) {
    NewPicture();  // drawn over without a new property
  } else {
    ++desktop_.info.generation;
    Push(Event{.kind = EventKind::SysColorChanged});
  }
}

DesktopInfo X11Driver::Desktop() {
  if (Alive()) ReadXEvents();
  return desktop_.info;
}

}  // namespace platform::x11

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

void X11Driver::ArmSettle() {
#ifdef QUORVEL_HAVE_XDAMAGE
  if (settle_.damageEvent < 0) return;
  if (!settle_.damage) {
    settle_.damage = XDamageCreate(dpy_, root_, XDamageReportRawRectangles);
    XSync(dpy_, False);
    ReadXEvents();  // the report of the damage object's creation is no drawing
  }
#endif
  settle_.damaged.clear();
  settle_.damagedAt.clear();
  settle_.active = true;
  settle_.since = BoottimeMs();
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
// programs whose windows the hide uncovered have repainted `rect`.
void X11Driver::PrepareCapture(const Rect& rect) {
  if (!Alive()) return;
  ArmSettle();
  Settle(rect);
  EndSettle();
}

bool X11Driver::Composited() {
  const uint32_t now = TickCount();
  if (!settle_.compositedKnown || now - settle_.compositedAsked >= 1000) {
    settle_.composited = XGetSelectionOwner(dpy_, atoms_.compositor) != None;
    settle_.compositedAsked = now;
    settle_.compositedKnown = true;
  }
  return settle_.composited;
}

void X11Driver::Settle(const Rect& rect) {
  XSync(dpy_, False);  // the unmap is done and the server has painted the root background
  ReadXEvents();
  // A compositing manager paints even the bare root late: the first read would return our
  // own pixels. Without one only other programs' windows need the wait.
  const bool composited = Composited();
  if (!composited) {
    if (stack_.dirty) RebuildRoot();
    bool foreign = false;
    for (const RootChild& c : stack_.children)
      if (c.viewable && !c.ours && Intersects(c.rect, rect)) foreign = true;
    if (!foreign) return;  // only the root lies there, and the server paints it at once
  }
  int64_t start = BoottimeMs();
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
  const int64_t limit = composited ? kSettleComposedLimitMs : kSettleLimitMs;
  // Only a popup of ours just hidden there makes the compositor repaint; with none (the first
  // capture) nothing will be reported.
  bool uncovered = false;
  if (composited)
    for (const auto& [id, s] : surfaces_)
      if (!s.Managed() && s.hiddenAt >= 0 && start - s.hiddenAt < limit && Intersects(s.rect, rect))
        uncovered = true;
  for (;;) {
    int64_t last = settle_.since;
    bool seen = false;
    for (size_t i = 0; i < settle_.damaged.size(); ++i)
      if (Intersects(settle_.damaged[i], rect)) {
        last = std::max(last, settle_.damagedAt[i]);
        seen = true;
      }
    int64_t now = BoottimeMs();
    // A compositing manager has not repainted until it reported so.
    int64_t quietLeft = uncovered && !seen ? limit : kSettleQuietMs - (now - last);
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
  // Only the part on the root can be read; the rest stays black.
  int x0 = std::max(rect.left + originX_, 0), y0 = std::max(rect.top + originY_, 0);
  int x1 = std::min(rect.right + originX_, rootWidth_);
  int y1 = std::min(rect.bottom + originY_, rootHeight_);
  if (x1 <= x0 || y1 <= y0) return true;
  XImage* img = XGetImage(dpy_, root_, x0, y0, static_cast<unsigned>(x1 - x0),
                          static_cast<unsigned>(y1 - y0), AllPlanes, ZPixmap);
  if (!img) return false;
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

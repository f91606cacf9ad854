// Surfaces and presenting: our top-level windows as X windows, their pixels in shared-memory
// (or plain) images, and only what changed sent to the server.
// clang-format off
#include "drivers/x11/x11_driver.h"  // first: it orders the driver interface before Xlib
// clang-format on
#include <X11/Xatom.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "drivers/x11/session_clock.h"

namespace platform::x11 {

Surface* X11Driver::Find(SurfaceId id) {
  auto it = surfaces_.find(id);
  return it == surfaces_.end() ? nullptr : &it->second;
}

SurfaceId X11Driver::OursOf(Window w) {
  for (auto& [id, s] : surfaces_)
    if (s.win == w) return id;
  return 0;
}

Surface* X11Driver::SurfaceOf(Window w, SurfaceId& id) {
  id = OursOf(w);
  return id ? Find(id) : nullptr;
}

void X11Driver::CreateSurface(SurfaceId id, const SurfaceDesc& desc) {
  if (!Alive() || Find(id)) return;
  Surface& s = surfaces_[id];
  s.desc = desc;
  // A popup without an owner stands on the desktop itself (the clock): it shows the desktop
  // through wherever it leaves it.
  s.seesThrough = desc.kind == SurfaceKind::Popup && !desc.owner;
  s.argb = s.seesThrough && SeeThroughRoute();
  DressWindow(s);
  Flush();
}

// A new X window for the surface, with the visual `s.argb` asks for, at the surface's place,
// carrying its names, icon, cursor and protocols.
void X11Driver::DressWindow(Surface& s) {
  bool managed = s.Managed();
  XSetWindowAttributes attrs{};
  attrs.background_pixmap = None;  // the screen keeps its pixels until we present ours
  attrs.border_pixel = 0;          // a window of another depth than the root's needs both a
  attrs.colormap = argbColormap_;  // border pixel and a colormap of its own
  attrs.bit_gravity = NorthWestGravity;
  attrs.override_redirect = managed ? False : True;
  attrs.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                     KeyPressMask | KeyReleaseMask | FocusChangeMask | StructureNotifyMask;
  const int w = s.configured ? std::max(1, s.rect.Width()) : 1;
  const int h = s.configured ? std::max(1, s.rect.Height()) : 1;
  const int x = s.configured ? s.rect.left + originX_ : 0;
  const int y = s.configured ? s.rect.top + originY_ : 0;
  s.win = XCreateWindow(
      dpy_, root_, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), 0,
      s.argb ? 32 : depth_, InputOutput, s.argb ? argbVisual_ : visual_,
      CWBackPixmap | CWBorderPixel | CWBitGravity | CWOverrideRedirect | CWEventMask |
          (s.argb ? CWColormap : 0),
      &attrs);
  SetNames(s);
  if (cursor_) XDefineCursor(dpy_, s.win, cursor_);
  long pid = getpid();
  XChangeProperty(dpy_, s.win, atoms_.netWmPid, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pid), 1);
  if (managed) {
    Atom protocols[] = {atoms_.wmDelete, atoms_.netWmPing};
    XSetWMProtocols(dpy_, s.win, protocols, 2);
    XWMHints hints{};
    hints.flags = InputHint | StateHint;
    hints.input = True;
    hints.initial_state = NormalState;
    XSetWMHints(dpy_, s.win, &hints);
    XChangeProperty(dpy_, s.win, atoms_.netWmType, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&atoms_.netTypeDialog), 1);
    if (Surface* owner = Find(s.desc.owner)) XSetTransientForHint(dpy_, s.win, owner->win);
  }
  SetIcon(s);
}

// The popup's window made anew with the other visual, in the old one's place in the stacking
// order, showing what the old one showed; the old window goes.
void X11Driver::Rebuild(SurfaceId id, Surface& s, bool argb) {
  FinishHide(s);
  const Window old = s.win;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(dpy_, &focus, &revert);
  s.argb = argb;
  DressWindow(s);
  XWindowChanges place{};
  place.sibling = old;
  place.stack_mode = Above;
  XConfigureWindow(dpy_, s.win, CWSibling | CWStackMode, &place);
  if (s.image) {
    // An image of the new depth with the old pixels, opaque: the program presents anew soon.
    const int w = s.image->width, h = s.image->height;
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    auto row = [](XImage* img, int y) {
      return reinterpret_cast<uint32_t*>(img->data + static_cast<size_t>(y) * img->bytes_per_line);
    };
    for (int y = 0; y < h; ++y) std::copy_n(row(s.image, y), w, pixels.data() + y * w);
    FreeImage(s);
    EnsureImage(s, w, h);
    const uint32_t alpha = argb ? 0xFF000000u : 0u;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) row(s.image, y)[x] = (pixels[y * w + x] & 0xFFFFFFu) | alpha;
  }
  if (s.visible) {
    s.mapExposePending = true;
    s.mapSerial = NextRequest(dpy_);
    XMapWindow(dpy_, s.win);
  }
  XDestroyWindow(dpy_, old);
  if (focus == old) XSetInputFocus(dpy_, s.win, RevertToParent, CurrentTime);
  // Dialogs it owns stay transient for it, and its last active popup stays named on it.
  for (auto& [other, d] : surfaces_)
    if (d.Managed() && d.desc.owner == id) XSetTransientForHint(dpy_, d.win, s.win);
  WriteLastPopup(id);
  stack_.dirty = true;
  Flush();
}

// A hide that was kept from the server (see Surface::unmapPending) is made real.
void X11Driver::FinishHide(Surface& s) {
  if (!s.unmapPending) return;
  s.unmapPending = false;
  XUnmapWindow(dpy_, s.win);
  s.hiddenAt = BoottimeMs();
}

void X11Driver::FinishHides() {
  for (auto& [id, s] : surfaces_) FinishHide(s);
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
  XChangeProperty(dpy_, s.win, atoms_.netWmName, atoms_.utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf8.data()),
                  static_cast<int>(utf8.size()));
  // WM_CLASS: the instance name, then the class name (the window class's name).
  const std::string& klass = s.desc.className.empty() ? names_.windowClass : s.desc.className;
  std::string value = names_.instance + '\0' + klass + '\0';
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
  XChangeProperty(dpy_, s.win, atoms_.netWmIcon, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(data.data()), static_cast<int>(data.size()));
}

void X11Driver::SetSurfaceTitle(SurfaceId id, const std::string& title) {
  Surface* s = Find(id);
  if (!s || !Alive()) return;
  s->desc.title = title;
  SetNames(*s);
  Flush();
}

void X11Driver::ConfigureSurface(SurfaceId id, const Rect& rect, bool visible) {
  Surface* s = Find(id);
  if (!s || !Alive()) return;
  bool managed = s->Managed();
  int w = std::max(1, rect.Width()), h = std::max(1, rect.Height());
  bool moved = !s->configured || rect.left != s->rect.left || rect.top != s->rect.top ||
               rect.Width() != s->rect.Width() || rect.Height() != s->rect.Height();
  // A popup that moves is really hidden first: the old picture must not show at the new place.
  if (moved) FinishHide(*s);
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
      stack_.dirty = true;
  }
  if (visible != s->visible) {
    s->visible = visible;
    if (RootChild* c = managed ? nullptr : Cached(s->win))
      c->viewable = visible;
    else
      stack_.dirty = true;
    if (visible && s->unmapPending) {
      // Shown again before the server heard of the hide. The whole picture goes, as a map
      // would send it: what changed meanwhile, and a compositor that repaints the desktop
      // lazily (xcompmgr after a new root pixmap) paints what lies under it anew.
      s->unmapPending = false;
      if (s->image) PutRect(*s, 0, 0, s->image->width, s->image->height);
    } else if (visible) {
      s->mapExposePending = true;
      s->mapSerial = NextRequest(dpy_);
      XMapWindow(dpy_, s->win);
      if (managed) PublishPopup(id, true);
    } else if (managed) {
      XWithdrawWindow(dpy_, s->win, screenNo_);
      PublishPopup(id, false);
    } else if (s->argb && !moved && SeeThroughRoute()) {
      // The screen under a see-through popup reads without hiding it: the compositor shows
      // what is below it live. It stays on the screen until the loop next waits.
      s->unmapPending = true;
    } else {
      if (s->seesThrough) ArmSettle(false);  // before the unmap, so its repaint is reported
      XUnmapWindow(dpy_, s->win);
      s->hiddenAt = BoottimeMs();
    }
  }
  Flush();
}

// A shared-memory image of w x h for the surface; false when the server cannot share (a
// server on another machine), and plain images are used from then on.
bool X11Driver::AttachShm(Surface& s, int w, int h) {
  XImage* img = XShmCreateImage(dpy_, s.argb ? argbVisual_ : visual_,
                                static_cast<unsigned>(s.argb ? 32 : depth_), ZPixmap, nullptr,
                                &s.shm, static_cast<unsigned>(w), static_cast<unsigned>(h));
  if (!img) return false;
  s.shm.shmid =
      shmget(IPC_PRIVATE, static_cast<size_t>(img->bytes_per_line) * h, IPC_CREAT | 0600);
  void* addr = s.shm.shmid >= 0 ? shmat(s.shm.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
  if (addr == reinterpret_cast<void*>(-1)) {
    if (s.shm.shmid >= 0) shmctl(s.shm.shmid, IPC_RMID, nullptr);
    img->data = nullptr;
    XDestroyImage(img);
    return false;
  }
  s.shm.shmaddr = img->data = static_cast<char*>(addr);
  s.shm.readOnly = False;
  gShmRefused = false;
  bool attached = XShmAttach(dpy_, &s.shm) == True;
  XSync(dpy_, False);
  shmctl(s.shm.shmid, IPC_RMID, nullptr);  // freed once both sides let go
  if (!attached || gShmRefused || gServerGone) {
    shmdt(addr);
    img->data = nullptr;
    XDestroyImage(img);
    shmAvailable_ = false;
    return false;
  }
  s.image = img;
  s.shmUsed = true;
  std::memset(img->data, 0, static_cast<size_t>(img->bytes_per_line) * h);
  return true;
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

  if (shmAvailable_) AttachShm(s, w, h);
  if (!s.image) {
    s.heap.assign(static_cast<size_t>(w) * h, 0);
    s.image = XCreateImage(dpy_, s.argb ? argbVisual_ : visual_,
                           static_cast<unsigned>(s.argb ? 32 : depth_), ZPixmap, 0,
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

// Our side of the image only, once the server is gone.
void X11Driver::ForgetImage(Surface& s) {
  if (s.shmUsed) shmdt(s.shm.shmaddr);
  if (s.image) {
    s.image->data = nullptr;
    XDestroyImage(s.image);
    s.image = nullptr;
  }
  s.shmUsed = s.shmBusy = false;
}

// Copies the area into our image and returns the part that changed: the program redraws its
// whole window every minute when only the time line differs, and every pixel sent is a cost
// to both sides. What the server shows is always our image (Expose repaints from it).
Rect X11Driver::CopyIn(Surface& s, const uint32_t* pixels, int stride, const Rect& r) {
  XImage* img = s.image;
  Rect changed{r.right, r.bottom, r.left, r.top};
  const int width = r.Width();
  for (int y = r.top; y < r.bottom; ++y) {
    const uint32_t* src = pixels + static_cast<size_t>(y) * stride + r.left;
    auto* dst =
        reinterpret_cast<uint32_t*>(img->data + static_cast<size_t>(y) * img->bytes_per_line) +
        r.left;
    int first = width, last = -1;
    if (s.argb) {
      // See-through where the program left the desktop's pixels, opaque where it drew: the
      // row is converted first (a loop the compiler vectorizes), then compared as below.
      thread_local std::vector<uint32_t> converted;
      if (converted.size() < static_cast<size_t>(width)) converted.resize(width);
      uint32_t* v = converted.data();
      for (int x = 0; x < width; ++x) {
        const uint32_t rgb = src[x] & 0xFFFFFFu;
        v[x] = rgb == kSeeThroughPixel ? 0u : rgb | 0xFF000000u;
      }
      if (std::memcmp(dst, v, static_cast<size_t>(width) * 4) == 0) continue;
      first = 0;
      while (dst[first] == v[first]) ++first;
      last = width - 1;
      while (dst[last] == v[last]) --last;
      std::memcpy(dst + first, v + first, static_cast<size_t>(last - first + 1) * 4);
    } else if (format_.direct) {
      if (std::memcmp(dst, src, static_cast<size_t>(width) * 4) == 0) continue;
      first = 0;
      while (dst[first] == src[first]) ++first;
      last = width - 1;
      while (dst[last] == src[last]) --last;
      std::memcpy(dst + first, src + first, static_cast<size_t>(last - first + 1) * 4);
    } else {
      for (int x = 0; x < width; ++x) {
        uint32_t v = format_.FromXrgb(src[x]);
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
  GC gc = gc_;
  if (s.argb) {
    if (!argbGc_) argbGc_ = XCreateGC(dpy_, s.win, 0, nullptr);  // a GC of the window's depth
    gc = argbGc_;
  }
  if (s.shmUsed && w * h >= kShmMinPixels) {
    XShmPutImage(dpy_, s.win, gc, s.image, x, y, x, y, static_cast<unsigned>(w),
                 static_cast<unsigned>(h), False);
    s.shmBusy = true;
  } else {
    XPutImage(dpy_, s.win, gc, s.image, x, y, x, y, static_cast<unsigned>(w),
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
  Flush();
}

void X11Driver::DestroySurface(SurfaceId id) {
  Surface* s = Find(id);
  if (!s) return;
  if (Alive()) {
    if (s->visible && s->Managed()) PublishPopup(id, false);
    FreeImage(*s);
    XDestroyWindow(dpy_, s->win);
    Flush();
  } else {
    ForgetImage(*s);
  }
  popups_.erase(id);
  surfaces_.erase(id);
  stack_.dirty = true;
}

void X11Driver::FocusSurface(SurfaceId id) {
  Surface* s = Find(id);
  if (!s || !Alive() || !s->visible) return;
  if (s->Managed()) SendActivate(s->win);
  XSetInputFocus(dpy_, s->win, RevertToParent, CurrentTime);
  Flush();
}

// The popup a second instance brings forward with the window: published on the top owner.
void X11Driver::PublishPopup(SurfaceId dialog, bool shown) {
  if (!atoms_.lastPopup) return;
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
  WriteLastPopup(top);
}

void X11Driver::WriteLastPopup(SurfaceId top) {
  Surface* owner = Find(top);
  auto it = popups_.find(top);
  if (!atoms_.lastPopup || !owner || it == popups_.end()) return;
  if (Surface* last = it->second.empty() ? nullptr : Find(it->second.back())) {
    long xid = static_cast<long>(last->win);
    XChangeProperty(dpy_, owner->win, atoms_.lastPopup, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&xid), 1);
  } else {
    XDeleteProperty(dpy_, owner->win, atoms_.lastPopup);
  }
}

void X11Driver::SendActivate(Window client) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = client;
  ev.xclient.message_type = atoms_.netActive;
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = 2;  // from a pager: the user asked for it
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
}

}  // namespace platform::x11

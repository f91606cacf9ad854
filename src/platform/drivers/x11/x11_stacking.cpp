// Stacking: the root's children as a cache that follows our own restacking and the server's
// reports, the order handed to the platform (top first, window manager frames standing for
// their clients), and restacking under the window manager.
// clang-format off
#include "drivers/x11/x11_driver.h"  // first: it orders the driver interface before Xlib
// clang-format on
#include <X11/Xatom.h>

#include <algorithm>

namespace platform::x11 {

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
      if (XGetWindowProperty(dpy_, w, atoms_.wmState, 0, 0, False, AnyPropertyType, &type, &format,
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
  if (XGetWindowProperty(dpy_, w, atoms_.netWmName, 0, 256, False, atoms_.utf8, &type, &format, &count, &after,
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
  if (XGetWindowProperty(dpy_, w, atoms_.netWmType, 0, 8, False, XA_ATOM, &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    if (format == 32)
      for (unsigned long i = 0; i < count; ++i)
        if (reinterpret_cast<Atom*>(data)[i] == atoms_.netTypeDesktop) desktop = true;
    XFree(data);
  }
  return desktop;
}

// The server's usual split of an XID into client and resource: windows with the check
// window's client part are the window manager's own.
constexpr Window kClientMask = ~static_cast<Window>(0x1FFFFF);

bool X11Driver::IsHelper(const RootChild& c, bool framed, Window wmCheck) const {
  if (c.ours || framed) return false;
  if (wmCheck && (c.win & kClientMask) == (wmCheck & kClientMask)) return true;
  if (!c.overrideRedirect) return false;
  Rect screen{-originX_, -originY_, rootWidth_ - originX_, rootHeight_ - originY_};
  return c.rect.Width() <= 1 || c.rect.Height() <= 1 || !Intersects(c.rect, screen);
}

void X11Driver::RebuildRoot() {
  stack_.dirty = false;
  stack_.children.clear();
  stack_.desktops.clear();
  Window wmCheck = ReadOneItem(root_, atoms_.netWmCheck, XA_WINDOW).value_or(0);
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
    // Told when another program's window takes the focus: activation, even where nobody
    // names the active window. Our own windows keep the mask they were made with.
    if (!c.ours) XSelectInput(dpy_, kids[i], FocusChangeMask);
    bool framed = false;
    if (!c.ours && c.viewable) {
      Window client = ClientOf(kids[i]);
      framed = client != kids[i];
      c.ours = OursOf(client);
      if (!c.ours) {
        ReadNames(client, c.className, c.title);
        c.desktop = IsDesktopWindow(client);
      }
    }
    c.helper = IsHelper(c, framed, wmCheck);
    if (c.desktop) stack_.desktops.push_back(c.win);
    stack_.children.push_back(c);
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
  if (stack_.dirty) RebuildRoot();
  for (auto it = stack_.children.rbegin(); it != stack_.children.rend(); ++it) {
    if (it->desktop || it->helper || (!it->viewable && !it->ours)) continue;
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
  if (now - desktop_.lastWalk >= 1000) {
    // Often: twice in a row close together (a window below the clock makes it walk every
    // 3 s). One short gap, as between the start's walks and the first minute's, is no
    // cadence, and skipping that minute's sample would see a new colour a minute late.
    const bool shortGap = now - desktop_.lastWalk <= kWalksOftenMs;
    desktop_.shortGaps = shortGap ? std::min(desktop_.shortGaps + 1, 2) : 0;
    desktop_.walksOften = desktop_.shortGaps >= 2;
    desktop_.lastWalk = now;
  }
  if (now - desktop_.lastProbe >= (desktop_.walksOften ? kProbeBusyMs : kProbeIdleMs))
    ProbeBackground();
  else if (desktop_.probePending)
    TakeProbe(false);
}

// Where "on top" is under a window manager: directly above the highest frame, or with no
// frame, directly below the manager's own windows (openbox keeps them above every frame and
// stacks each frame it raises directly below them, so a window activated later still goes
// above the clock; raised above those windows the clock would stay on top for good).
// The manager's windows are the root's children created by the same client as its
// _NET_SUPPORTING_WM_CHECK window (the same XID base). Returns the sibling and the mode.
bool X11Driver::TopPlace(Window except, Window& sibling, int& mode) {
  if (stack_.dirty) RebuildRoot();
  Window desktop = 0;
  for (auto it = stack_.children.rbegin(); it != stack_.children.rend(); ++it) {
    if (!it->viewable || it->win == except) continue;
    if (!it->overrideRedirect && !it->desktop && !it->helper) {
      sibling = it->win;
      mode = Above;
      return true;
    }
    if (it->desktop && !desktop) desktop = it->win;
  }
  // Below the manager's lowest own window, but never below a desktop window: the clock
  // would be hidden behind it.
  Window check = ReadOneItem(root_, atoms_.netWmCheck, XA_WINDOW).value_or(0);
  Window lowest = 0;
  bool desktopAbove = false;
  for (const RootChild& c : stack_.children) {
    if (!lowest && check && c.helper && c.win != except &&
        (c.win & kClientMask) == (check & kClientMask))
      lowest = c.win;
    else if (lowest && c.win == desktop)
      desktopAbove = true;
  }
  if (desktopAbove) lowest = 0;
  if (lowest) {
    sibling = lowest;
    mode = Below;
    return true;
  }
  if (!desktop) return false;
  sibling = desktop;
  mode = Above;
  return true;
}

// The user activated another program's window (the window manager named it in
// _NET_ACTIVE_WINDOW, or its frame got the focus): one lying below our popups comes above
// them, as activation does on the system the program was written for (a window manager
// that keeps its own list does not raise a window it takes for the topmost already).
void X11Driver::FollowActivation(Window active) {
  if (!active || OursOf(active)) return;
  if (stack_.dirty) RebuildRoot();
  Window frame = RootChildOf(active);
  auto at = std::find_if(stack_.children.begin(), stack_.children.end(),
                         [&](const RootChild& c) { return c.win == frame; });
  if (at == stack_.children.end() || at->ours || at->desktop || at->helper) return;
  std::vector<Window> above;
  for (auto it = at + 1; it != stack_.children.end(); ++it)
    if (it->ours && it->viewable && it->overrideRedirect) above.push_back(it->win);
  for (Window w : above) StackAbove(w, false, frame, Below);
  if (!above.empty()) XFlush(dpy_);
}

// The bottom of the stacking order, but above a desktop window (icons on the wallpaper).
void X11Driver::LowerAboveDesktop(Window w) {
  if (stack_.dirty) RebuildRoot();
  Window desktop = 0;
  for (auto it = stack_.children.rbegin(); it != stack_.children.rend(); ++it)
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
  if (stack_.dirty) return nullptr;
  for (RootChild& c : stack_.children)
    if (c.win == w) return &c;
  return nullptr;
}

// Our own restacking, known before the server tells: moved in the cache directly, so the
// next walk needs no round trips. `sibling` 0 means the top (Above) or the bottom (Below).
void X11Driver::PlaceCached(Window w, Window sibling, int mode) {
  if (stack_.dirty) return;
  auto self = std::find_if(stack_.children.begin(), stack_.children.end(),
                           [&](const RootChild& c) { return c.win == w; });
  if (self == stack_.children.end()) {
    stack_.dirty = true;
    return;
  }
  RootChild moved = *self;
  stack_.children.erase(self);
  if (!sibling) {
    if (mode == Above)
      stack_.children.push_back(moved);
    else
      stack_.children.insert(stack_.children.begin(), moved);
    return;
  }
  auto at = std::find_if(stack_.children.begin(), stack_.children.end(),
                         [&](const RootChild& c) { return c.win == sibling; });
  if (at == stack_.children.end()) {
    stack_.children.push_back(moved);
    stack_.dirty = true;
    return;
  }
  stack_.children.insert(mode == Above ? at + 1 : at, moved);
}

// A change under the root that the server reports: our own popups are followed in the
// cache, anything else makes it stale.
void X11Driver::RootStructure(XEvent& ev) {
  UncoverComposited(ev);
  switch (ev.type) {
    case CreateNotify:
      // Ours: a new window is created above its siblings, unmapped.
      if (SurfaceId id = OursOf(ev.xcreatewindow.window); id && !stack_.dirty) {
        if (!Cached(ev.xcreatewindow.window)) {
          RootChild c;
          c.win = ev.xcreatewindow.window;
          c.ours = id;
          c.overrideRedirect = ev.xcreatewindow.override_redirect;
          stack_.children.push_back(c);
        }
        return;
      }
      break;
    case DestroyNotify:
      if (!stack_.dirty) {
        auto it = std::find_if(stack_.children.begin(), stack_.children.end(), [&](const RootChild& c) {
          return c.win == ev.xdestroywindow.window;
        });
        if (it == stack_.children.end()) return;  // not ours to know, or gone already
        if (it->ours || !it->viewable) {
          stack_.children.erase(it);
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
  const bool desktopMoved = MovesDesktop(ev);
  stack_.dirty = true;
  if (!desktopMoved) return;
  KeepAboveDesktop();
  if (ev.type == MapNotify) NewPicture();  // a new background under everything
}

// Under a compositing manager a window of another program that goes from over ours, or moves,
// exposes nothing: the server keeps our pixels. The platform hears of it as if it had, so
// that what the window covered (grey) is made up again.
void X11Driver::UncoverComposited(const XEvent& ev) {
  Window w = 0;
  if (ev.type == UnmapNotify)
    w = ev.xunmap.window;
  else if (ev.type == DestroyNotify)
    w = ev.xdestroywindow.window;
  else if (ev.type == ConfigureNotify)
    w = ev.xconfigure.window;
  if (!w || OursOf(w)) return;
  const RootChild* was = Cached(w);
  if (was && !was->viewable) return;
  bool checked = false;
  for (auto& [id, s] : surfaces_) {
    if (s.Managed() || !s.visible || (was && !Intersects(was->rect, s.rect))) continue;
    if (!checked && !Composited()) return;
    checked = true;
    Push(Event{.kind = EventKind::Expose,
               .surface = id,
               .width = s.rect.Width(),
               .height = s.rect.Height()});
  }
}

// A desktop window mapped or restacked: a window manager that stacks its own windows as one
// list (XRestackWindows) pushes what is not on its list, our popups, below them all.
bool X11Driver::MovesDesktop(const XEvent& ev) {
  Window w = 0;
  if (ev.type == ConfigureNotify)
    w = ev.xconfigure.window;
  else if (ev.type == MapNotify)
    w = ev.xmap.window;
  else
    return false;
  if (std::find(stack_.desktops.begin(), stack_.desktops.end(), w) != stack_.desktops.end())
    return true;
  return ev.type == MapNotify && !OursOf(w) && IsDesktopWindow(ClientOf(w));
}

// Our popups never stay below a desktop window: they go directly above the highest one.
void X11Driver::KeepAboveDesktop() {
  if (stack_.dirty) RebuildRoot();
  auto highest = std::find_if(stack_.children.rbegin(), stack_.children.rend(),
                              [](const RootChild& c) { return c.viewable && c.desktop; });
  if (highest == stack_.children.rend()) return;
  const Window desktop = highest->win;
  std::vector<Window> below;  // top first, so that each keeps its place among the others
  for (auto it = highest + 1; it != stack_.children.rend(); ++it)
    if (it->ours && it->overrideRedirect) below.push_back(it->win);
  for (Window w : below) StackAbove(w, false, desktop, Above);
  if (!below.empty()) XFlush(dpy_);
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
  if (managed) stack_.dirty = true;  // the window manager decides where the frame goes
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
  Window popup = ReadOneItem(client, atoms_.lastPopup, XA_WINDOW).value_or(0);
  if (popup) SendActivate(popup);
  stack_.dirty = true;
  XFlush(dpy_);
}
}  // namespace platform::x11

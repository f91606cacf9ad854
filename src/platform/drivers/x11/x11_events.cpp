// Events: every X event goes through one table from its type to its handler. Events on the
// root follow the desktop and the stacking order; the rest belong to our surfaces.
#include "drivers/x11/x11_driver.h"

#include <X11/Xatom.h>

#include "drivers/x11/session_clock.h"

namespace platform::x11 {

const std::array<X11Driver::Handler, LASTEvent>& X11Driver::Handlers() {
  static const std::array<Handler, LASTEvent> table = [] {
    static constexpr struct {
      int type;
      Handler handle;
    } kEntries[] = {
        {ConfigureNotify, &X11Driver::OnConfigure},
        {MappingNotify, &X11Driver::OnMapping},
        {kXExpose, &X11Driver::OnExpose},
        {ButtonPress, &X11Driver::OnButton},
        {ButtonRelease, &X11Driver::OnButton},
        {MotionNotify, &X11Driver::OnMotion},
        {KeyPress, &X11Driver::OnKey},
        {KeyRelease, &X11Driver::OnKey},
        {kXFocusIn, &X11Driver::OnFocus},
        {kXFocusOut, &X11Driver::OnFocus},
        {ClientMessage, &X11Driver::OnClientMessage},
        // Our own windows' copies of what the root's substructure reports (Create, Destroy,
        // Map, Unmap, Reparent, Circulate, Gravity) have no entry: the root's are enough.
    };
    std::array<Handler, LASTEvent> t{};
    for (const auto& e : kEntries) t[e.type] = e.handle;
    return t;
  }();
  return table;
}

void X11Driver::Translate(XEvent& ev) {
#ifdef QUORVEL_HAVE_XDAMAGE
  if (settle_.damageEvent >= 0 && ev.type == settle_.damageEvent + XDamageNotify)
    return OnDamage(ev);
#endif
#ifdef QUORVEL_HAVE_XFIXES
  if (fixesEvent_ >= 0 && ev.type == fixesEvent_ + XFixesSelectionNotify)
    return OnSelectionOwner(ev);
#endif
  if (IsRandrEvent(ev.type)) return OnRandr(ev);
  if (ev.xany.window == root_) return OnRoot(ev);
  if (ev.type < 0 || ev.type >= LASTEvent) return;
  if (Handler handle = Handlers()[ev.type]) (this->*handle)(ev);
}

void X11Driver::OnRoot(XEvent& ev) {
  if (ev.type == PropertyNotify) {
    Atom a = ev.xproperty.atom;
    if (a == atoms_.rootPmap || a == atoms_.esetroot || a == atoms_.xsetroot)
      ReadRootProperties(true);
    else if (a == atoms_.netActive)
      FollowActivation(ReadOneItem(root_, atoms_.netActive, XA_WINDOW).value_or(0));
    else if (a == XA_RESOURCE_MANAGER)
      ScreenChanged();  // Xft.dpi may be new
    return;
  }
  // The root itself: a new size, or monitors set or deleted (RandR sends nothing else then).
  if (ev.type == ConfigureNotify && ev.xconfigure.window == root_) return OnRandr(ev);
  // The root's substructure: a window came, went, moved or changed its place.
  RootStructure(ev);
}

void X11Driver::OnDamage(XEvent& ev) {
#ifdef QUORVEL_HAVE_XDAMAGE
  if (!settle_.active || ev.xany.serial < settle_.fromSerial) return;
  const auto& d = reinterpret_cast<XDamageNotifyEvent&>(ev);
  settle_.damaged.push_back({d.area.x - originX_, d.area.y - originY_,
                             d.area.x + d.area.width - originX_,
                             d.area.y + d.area.height - originY_});
  settle_.damagedAt.push_back(BoottimeMs());
#endif
}

// A dialog is where the window manager put it, or where the user dragged it: the platform
// hears of a new place, so that the window's rectangle stays true.
void X11Driver::OnConfigure(XEvent& ev) {
  const XConfigureEvent& ce = ev.xconfigure;
  SurfaceId id = 0;
  Surface* s = SurfaceOf(ce.window, id);
  if (!s || !s->Managed() || !s->visible) return;
  int x = ce.x, y = ce.y;
  if (!ce.send_event) {
    // A real event is relative to the frame; the window manager's own (sent) ones give the
    // place on the root.
    Window child = 0;
    if (!XTranslateCoordinates(dpy_, s->win, root_, 0, 0, &x, &y, &child)) return;
  }
  x -= originX_;
  y -= originY_;
  if (x == s->rect.left && y == s->rect.top) return;
  s->rect = Rect{x, y, x + s->rect.Width(), y + s->rect.Height()};
  Push(Event{.kind = EventKind::Moved, .surface = id, .x = x, .y = y});
}

void X11Driver::OnMapping(XEvent& ev) {
  XRefreshKeyboardMapping(&ev.xmapping);
}

void X11Driver::OnExpose(XEvent& ev) {
  SurfaceId id = 0;
  Surface* s = SurfaceOf(ev.xany.window, id);
  if (!s) return;
  const XExposeEvent& x = ev.xexpose;
  // Repainted from our copy at once. A popup (the clock) shows what lies under it, so when
  // another window uncovers it the platform hears of it and may paint anew; what our own map
  // exposes is only our copy, else every capture would cause another.
  PutRect(*s, x.x, x.y, x.width, x.height);
  if (s->mapExposePending && x.serial == s->mapSerial) {
    if (x.count == 0) s->mapExposePending = false;
    return;
  }
  s->mapExposePending = false;
  if (s->Managed()) return;
  Push(Event{.kind = EventKind::Expose,
             .surface = id,
             .x = x.x,
             .y = x.y,
             .width = x.width,
             .height = x.height});
}

void X11Driver::OnClientMessage(XEvent& ev) {
  SurfaceId id = 0;
  if (!SurfaceOf(ev.xany.window, id) || ev.xclient.message_type != atoms_.wmProtocols) return;
  Atom what = static_cast<Atom>(ev.xclient.data.l[0]);
  if (what == atoms_.wmDelete) {
    Push(Event{.kind = EventKind::CloseRequest, .surface = id});
  } else if (what == atoms_.netWmPing) {
    XEvent reply = ev;
    reply.xclient.window = root_;
    XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &reply);
  }
}

}  // namespace platform::x11

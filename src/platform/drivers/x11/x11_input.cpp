// Input: mouse, keys and focus of our surfaces as the platform's events (x11_keys holds the
// keysym table), the state of keys and buttons, the bell, cursors, the active window.
// clang-format off
#include "drivers/x11/x11_driver.h"  // first: it orders the driver interface before Xlib
// clang-format on
#include <X11/Xatom.h>
#include <X11/cursorfont.h>

#include "drivers/x11/x11_keys.h"

namespace platform::x11 {

namespace {

void Modifiers(Event& e, unsigned state) {
  e.shift = state & ShiftMask;
  e.ctrl = state & ControlMask;
  e.alt = state & Mod1Mask;
}

}  // namespace

void X11Driver::OnButton(XEvent& ev) {
  SurfaceId id = 0;
  if (!SurfaceOf(ev.xany.window, id)) return;
  static constexpr int kButton[] = {-1, 0, 2, 1};  // X: 1 left, 2 middle, 3 right
  unsigned b = ev.xbutton.button;
  if (b == 4 || b == 5) {  // the wheel: one press per notch
    if (ev.type != ButtonPress) return;
    Event e{.kind = EventKind::MouseWheel,
            .surface = id,
            .x = ev.xbutton.x,
            .y = ev.xbutton.y,
            .button = b == 4 ? 1 : -1};
    Modifiers(e, ev.xbutton.state);
    Push(e);
    return;
  }
  if (b < 1 || b > 3) return;
  Event e{.kind = ev.type == ButtonPress ? EventKind::MouseDown : EventKind::MouseUp,
          .surface = id,
          .x = ev.xbutton.x,
          .y = ev.xbutton.y,
          .button = kButton[b]};
  Modifiers(e, ev.xbutton.state);
  Push(e);
}

void X11Driver::OnMotion(XEvent& ev) {
  SurfaceId id = 0;
  if (!SurfaceOf(ev.xany.window, id)) return;
  Event e{.kind = EventKind::MouseMove, .surface = id, .x = ev.xmotion.x, .y = ev.xmotion.y};
  Modifiers(e, ev.xmotion.state);
  // Only the latest position of a burst matters.
  if (!queue_.empty() && queue_.back().kind == EventKind::MouseMove &&
      queue_.back().surface == id)
    queue_.back() = e;
  else
    Push(e);
}

void X11Driver::OnKey(XEvent& ev) {
  SurfaceId id = 0;
  if (!SurfaceOf(ev.xany.window, id)) return;
  Event e{.surface = id};
  char text[16];
  KeySym sym = 0;
  int n = XLookupString(&ev.xkey, text, sizeof text, &sym, nullptr);
  KeySym plain = XLookupKeysym(&ev.xkey, 0);
  uint32_t vk = VirtualKeyOf(sym, plain);
  Modifiers(e, ev.xkey.state);
  // The character as the keyboard layout types it goes with the key; the platform makes
  // WM_CHAR of it. A character without a key of its own comes alone.
  int first = 0;
  if (vk) {
    e.kind = ev.type == KeyPress ? EventKind::KeyDown : EventKind::KeyUp;
    e.key = vk;
    if (ev.type == KeyPress && n > 0 && KeyGivesChar(sym)) {
      e.ch = static_cast<unsigned char>(text[0]);
      first = 1;
    }
    Push(e);
  }
  if (ev.type == KeyPress && KeyGivesChar(sym)) {
    for (int i = first; i < n; ++i) {
      Event c = e;
      c.kind = EventKind::Char;
      c.key = 0;
      c.ch = static_cast<unsigned char>(text[i]);
      Push(c);
    }
  }
}

void X11Driver::OnFocus(XEvent& ev) {
  if (ev.xfocus.mode == NotifyGrab || ev.xfocus.mode == NotifyUngrab) return;
  if (ev.xfocus.detail == NotifyPointer || ev.xfocus.detail == NotifyInferior) return;
  bool in = ev.type == kXFocusIn;
  SurfaceId id = 0;
  Surface* s = SurfaceOf(ev.xany.window, id);
  if (!s) {
    if (in) FollowActivation(ev.xany.window);  // a frame of another program's window
    return;
  }
  if (in && s->Managed() && s->visible) PublishPopup(id, true);
  WatchScreenSaver(in);
  Push(Event{.kind = in ? EventKind::FocusIn : EventKind::FocusOut, .surface = id});
}

bool X11Driver::KeyIsDown(int virtualKey) {
  if (!Alive()) return false;
  if (virtualKey == 0x01 || virtualKey == 0x02 || virtualKey == 0x04) {
    Window r = 0, c = 0;
    int rx, ry, wx, wy;
    unsigned mask = 0;
    XQueryPointer(dpy_, root_, &r, &c, &rx, &ry, &wx, &wy, &mask);
    unsigned bit = virtualKey == 0x01   ? Button1Mask
                   : virtualKey == 0x02 ? Button3Mask
                                        : Button2Mask;
    return (mask & bit) != 0;
  }
  char keys[32];
  XQueryKeymap(dpy_, keys);
  for (unsigned long sym : KeysymsOf(static_cast<uint32_t>(virtualKey))) {
    KeyCode code = XKeysymToKeycode(dpy_, sym);
    if (code && (keys[code / 8] & (1 << (code % 8)))) return true;
  }
  return false;
}

void X11Driver::Beep(unsigned) {
  if (!Alive()) return;
  XBell(dpy_, 0);
  Flush();
}

// The system cursors by their IDC_ numbers, as the X cursor font has them.
void X11Driver::SetCursorShape(uint32_t cursorId) {
  if (!Alive()) return;
  static constexpr struct {
    uint32_t idc;
    unsigned shape;
  } kCursors[] = {
      {32512, XC_left_ptr},
      {32513, XC_xterm},
      {32514, XC_watch},
      {32515, XC_crosshair},
      {32516, XC_sb_up_arrow},
      {32640, XC_fleur},
      {32641, XC_icon},
      {32642, XC_bottom_right_corner},
      {32643, XC_bottom_left_corner},
      {32644, XC_sb_h_double_arrow},
      {32645, XC_sb_v_double_arrow},
      {32646, XC_fleur},
      {32648, XC_X_cursor},
      {32650, XC_watch},
  };
  unsigned shape = XC_left_ptr;
  for (const auto& c : kCursors)
    if (c.idc == cursorId) shape = c.shape;
  Cursor& cursor = cursors_[shape];
  if (!cursor) cursor = XCreateFontCursor(dpy_, shape);
  if (cursor == cursor_) return;
  cursor_ = cursor;
  for (auto& [id, s] : surfaces_) XDefineCursor(dpy_, s.win, cursor);
  Flush();
}

std::optional<ForeignId> X11Driver::ActiveForeign() {
  if (!Alive()) return std::nullopt;
  Window active = ReadOneItem(root_, atoms_.netActive, XA_WINDOW).value_or(0);
  if (!active || active == root_ || OursOf(active)) return std::nullopt;
  // Known by its frame, as in the stacking order.
  Window frame = RootChildOf(active);
  if (!frame || OursOf(frame)) return std::nullopt;
  return static_cast<ForeignId>(frame);
}

}  // namespace platform::x11

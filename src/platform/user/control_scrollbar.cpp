// The scroll bar control: two arrow boxes, page areas and a square thumb that can be dragged.
// It tells its parent (WM_HSCROLL or WM_VSCROLL) and leaves the moving to it: the position
// changes only through SetScrollPos. A held mouse button repeats after a pause.
#include <algorithm>

#include "user/control_state.h"
#include "user/dialog_internal.h"

namespace platform::dialogs {

namespace {

// Turns mouse, timer and key input on a bar into scroll notifications, and holds the range and
// position that the public functions at the end read and change. A press goes from PartAt through
// CodeOf to Notify, and the mouse capture lasts until EndPress gives it up and tells the parent.
// Dragging the thumb changes `trackPos` alone, so `pos` stays put until the program sets it. Sizes
// are measured along the bar in one dimension, which lets horizontal and vertical bars share the
// arithmetic.
constexpr UINT_PTR kRepeatTimer = 1;
constexpr UINT kFirstRepeatMs = 400;
constexpr UINT kRepeatMs = 50;

enum class Part { None, LineLess, PageLess, Thumb, PageMore, LineMore };

// The setters keep `minPos` <= `pos` <= `maxPos`. Equal ends mean there is nothing to scroll: the
// bar is painted disabled, without a thumb, and mouse presses are ignored.
struct ScrollState : StateOfKind<ControlKind::ScrollBar> {
  int minPos = 0;
  int maxPos = 100;
  int pos = 0;
  Part pressed = Part::None;  // the part the mouse holds
  bool over = false;          // the mouse is still over the pressed part
  int trackPos = 0;           // the thumb's position while dragged
  int grabOffset = 0;         // where the thumb was grabbed, from its leading edge
  POINT mouse;
  int keyDown = 0;  // the key whose release ends a keyboard scroll
};

bool Vertical(HWND hwnd) {
  return (static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & SBS_VERT) != 0;
}

struct Geometry {
  int length = 0;  // along the bar
  int thickness = 0;
  int arrow = 0;  // size of an arrow box along the bar
  int thumb = 0;  // size of the thumb along the bar
  int trackStart = 0, trackEnd = 0;
};

// A bar 100 long and 16 thick gets arrows of 16, a track from 16 to 84 and a thumb of 16. One only
// 20 long gets two arrows of 10 and no track at all.
Geometry GeometryOf(HWND hwnd) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  Geometry g;
  bool v = Vertical(hwnd);
  g.length = v ? rc.bottom - rc.top : rc.right - rc.left;
  g.thickness = v ? rc.right - rc.left : rc.bottom - rc.top;
  g.arrow = std::min(g.thickness, g.length / 2);
  g.trackStart = g.arrow;
  g.trackEnd = g.length - g.arrow;
  g.thumb = std::min(g.thickness, std::max(0, g.trackEnd - g.trackStart));
  return g;
}

// False also when the thumb would fill the track and could not move; PartAt then reports None for
// the whole track.
bool HasThumb(const ScrollState& st, const Geometry& g) {
  return st.maxPos > st.minPos && g.trackEnd - g.trackStart > g.thumb;
}

// With a track from 16 to 84, a thumb of 16 and a range of 0 to 100, `room` is 52 and position 50
// puts the thumb at 42. The product is taken in 64 bits so that a wide range does not overflow,
// and the early return avoids a division by zero.
int ThumbAt(const ScrollState& st, const Geometry& g, int pos) {
  int room = g.trackEnd - g.trackStart - g.thumb;
  if (st.maxPos <= st.minPos || room <= 0) return g.trackStart;
  return g.trackStart +
         static_cast<int>(static_cast<int64_t>(pos - st.minPos) * room / (st.maxPos - st.minPos));
}

// The reverse of ThumbAt: in the same bar, a thumb starting at 42 gives position 50. The offset is
// clamped, so dragging past an end gives exactly `minPos` or `maxPos`.
int PosAtThumb(const ScrollState& st, const Geometry& g, int thumbStart) {
  int room = g.trackEnd - g.trackStart - g.thumb;
  if (room <= 0 || st.maxPos <= st.minPos) return st.minPos;
  int offset = std::clamp(thumbStart - g.trackStart, 0, room);
  // Rounded to the nearest position.
  return st.minPos +
         static_cast<int>((static_cast<int64_t>(offset) * (st.maxPos - st.minPos) + room / 2) /
                          room);
}

int Along(HWND hwnd, POINT p) {
  return Vertical(hwnd) ? p.y : p.x;
}

Part PartAt(HWND hwnd, const ScrollState& st, POINT p) {
  Geometry g = GeometryOf(hwnd);
  int a = Along(hwnd, p);
  if (a < 0 || a >= g.length) return Part::None;
  if (a < g.trackStart) return Part::LineLess;
  if (a >= g.trackEnd) return Part::LineMore;
  if (!HasThumb(st, g)) return Part::None;
  int t = ThumbAt(st, g, st.pos);
  if (a < t) return Part::PageLess;
  if (a >= t + g.thumb) return Part::PageMore;
  return Part::Thumb;
}

// The parent gets the code in wParam, the low 16 bits of the position in the low half of lParam
// and the bar's handle in the high half. Codes other than the thumb ones carry position 0.
void Notify(HWND hwnd, UINT code, int pos = 0) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  SendMessage(parent, Vertical(hwnd) ? WM_VSCROLL : WM_HSCROLL, code,
              MAKELPARAM(static_cast<uint32_t>(pos), hwnd.value));
}

// The left and right codes have the same values as the up and down ones, so they serve vertical
// bars too.
UINT CodeOf(Part part) {
  switch (part) {
    case Part::LineLess:
      return SB_LINELEFT;
    case Part::LineMore:
      return SB_LINERIGHT;
    case Part::PageLess:
      return SB_PAGELEFT;
    case Part::PageMore:
      return SB_PAGERIGHT;
    default:
      return SB_ENDSCROLL;
  }
}

// One step of a held arrow or page area; a page area stops once the thumb reaches the mouse.
void Step(HWND hwnd, ScrollState& st) {
  if (!st.over) return;
  if (st.pressed == Part::PageLess || st.pressed == Part::PageMore) {
    // Tested against the current `pos`, so it depends on the parent moving the thumb. The timer
    // runs on meanwhile, and steps resume if the mouse is moved further along.
    if (PartAt(hwnd, st, st.mouse) != st.pressed) return;
  }
  Notify(hwnd, CodeOf(st.pressed));
}

void PaintBox(HDC dc, const RECT& r, bool pressed, int direction, bool enabled) {
  FillSolid(dc, r, GetSysColor(pressed ? COLOR_BTNSHADOW : COLOR_BTNFACE));
  FrameSolid(dc, r, GetSysColor(COLOR_WINDOWFRAME));
  // A negative direction means a box without an arrow, as for the thumb.
  if (direction >= 0)
    DrawArrowGlyph(dc, r, direction, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
}

void Paint(HWND hwnd, HDC dc) {
  const ScrollState* state = StateOf<ScrollState>(hwnd);
  if (!state) return;
  const ScrollState& st = *state;
  RECT rc;
  GetClientRect(hwnd, &rc);
  Geometry g = GeometryOf(hwnd);
  bool v = Vertical(hwnd);
  bool enabled = IsWindowEnabled(hwnd) && st.maxPos > st.minPos;
  auto span = [&](int from, int to) {
    return v ? RECT{rc.left, rc.top + from, rc.right, rc.top + to}
             : RECT{rc.left + from, rc.top, rc.left + to, rc.bottom};
  };
  HBRUSH track = ControlColors(hwnd, dc, CTLCOLOR_SCROLLBAR);
  RECT trackRect = span(g.trackStart, g.trackEnd);
  FillRect(dc, &trackRect, track);
  // The track's edges along the bar, so it reads as one control.
  RECT edge1 = v ? RECT{rc.left, rc.top, rc.left + 1, rc.bottom}
                 : RECT{rc.left, rc.top, rc.right, rc.top + 1};
  RECT edge2 = v ? RECT{rc.right - 1, rc.top, rc.right, rc.bottom}
                 : RECT{rc.left, rc.bottom - 1, rc.right, rc.bottom};
  FillSolid(dc, edge1, GetSysColor(COLOR_WINDOWFRAME));
  FillSolid(dc, edge2, GetSysColor(COLOR_WINDOWFRAME));
  if (st.pressed == Part::PageLess || st.pressed == Part::PageMore) {
    if (st.over) {
      int t = ThumbAt(st, g, st.pos);
      RECT page =
          st.pressed == Part::PageLess ? span(g.trackStart, t) : span(t + g.thumb, g.trackEnd);
      // Shrinks the dark page area by one pixel on each side across the bar, so the edge lines
      // drawn above stay visible.
      InflateRect(&page, v ? -1 : 0, v ? 0 : -1);
      FillSolid(dc, page, GetSysColor(COLOR_BTNSHADOW));
    }
  }
  PaintBox(dc, span(0, g.arrow), st.pressed == Part::LineLess && st.over, v ? 2 : 0, enabled);
  PaintBox(dc, span(g.length - g.arrow, g.length), st.pressed == Part::LineMore && st.over,
           v ? 3 : 1, enabled);
  if (enabled && HasThumb(st, g)) {
    // A dragged thumb is drawn from `trackPos`, so it follows the mouse even if the parent leaves
    // `pos` alone until the release.
    int t = st.pressed == Part::Thumb ? ThumbAt(st, g, st.trackPos) : ThumbAt(st, g, st.pos);
    RECT thumb = span(t, t + g.thumb);
    PaintBox(dc, thumb, false, -1, true);
    if (GetFocus() == hwnd) {
      RECT focus = thumb;
      InflateRect(&focus, -2, -2);
      DrawFocusRect(dc, &focus);
    }
  }
}

void Redraw(HWND hwnd) {
  InvalidateRect(hwnd, nullptr, FALSE);
}

// `pressed` is cleared before the capture is released and the parent is told, so a message that
// arrives during those calls finds no press to end a second time. `trackPos` outlives the press
// and supplies the final thumb position, which is sent ahead of SB_ENDSCROLL.
void EndPress(HWND hwnd, ScrollState& st) {
  KillTimer(hwnd, kRepeatTimer);
  Part was = st.pressed;
  st.pressed = Part::None;
  if (GetCapture() == hwnd) ReleaseCapture();
  Redraw(hwnd);
  if (was == Part::Thumb) Notify(hwnd, SB_THUMBPOSITION, st.trackPos);
  if (was != Part::None) Notify(hwnd, SB_ENDSCROLL);
}

}  // namespace

LRESULT CALLBACK ScrollBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ScrollState* state = ControlStateFor<ScrollState>(hwnd, message);
  if (!state) return ControlDefault(hwnd, message, wParam, lParam, Paint);
  ScrollState& st = *state;
  switch (message) {
    case WM_CREATE:
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      POINT p = MousePoint(lParam);
      Part part = PartAt(hwnd, st, p);
      if (part == Part::None || st.maxPos <= st.minPos) return 0;
      DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
      // A bar without WS_TABSTOP scrolls without taking the focus from another control.
      if ((style & WS_TABSTOP) && !FocusForPress(hwnd)) return 0;
      SetCapture(hwnd);
      st.pressed = part;
      st.over = true;
      st.mouse = p;
      if (part == Part::Thumb) {
        Geometry g = GeometryOf(hwnd);
        st.trackPos = st.pos;
        // Grabbing at 50 a thumb that starts at 42 stores 8; subtracting it on each move keeps the
        // thumb from jumping to the pointer.
        st.grabOffset = Along(hwnd, p) - ThumbAt(st, g, st.pos);
      } else {
        Notify(hwnd, CodeOf(part));
        SetTimer(hwnd, kRepeatTimer, kFirstRepeatMs, nullptr);
      }
      Redraw(hwnd);
      return 0;
    }
    case WM_MOUSEMOVE: {
      if (st.pressed == Part::None) return 0;
      POINT p = MousePoint(lParam);
      st.mouse = p;
      if (st.pressed == Part::Thumb) {
        Geometry g = GeometryOf(hwnd);
        int pos = PosAtThumb(st, g, Along(hwnd, p) - st.grabOffset);
        // The parent hears of a new position, not of each pixel moved.
        if (pos != st.trackPos) {
          st.trackPos = pos;
          Redraw(hwnd);
          Notify(hwnd, SB_THUMBTRACK, pos);
        }
        return 0;
      }
      bool over = PartAt(hwnd, st, p) == st.pressed;
      // For a page area any point in the bar counts as over, because the thumb can arrive under a
      // mouse that is still. Step makes the finer test.
      if (st.pressed == Part::PageLess || st.pressed == Part::PageMore) {
        RECT rc;
        GetClientRect(hwnd, &rc);
        over = p.x >= rc.left && p.x < rc.right && p.y >= rc.top && p.y < rc.bottom;
      }
      if (over != st.over) {
        st.over = over;
        Redraw(hwnd);
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      if (st.pressed == Part::None) return 0;
      if (st.pressed == Part::Thumb) {
        Geometry g = GeometryOf(hwnd);
        // Worked out again from the release point, which may differ from the last mouse move.
        st.trackPos = PosAtThumb(st, g, Along(hwnd, MousePoint(lParam)) - st.grabOffset);
      }
      EndPress(hwnd, st);
      return 0;
    }
    case WM_CANCELMODE: {
      if (st.pressed != Part::None) EndPress(hwnd, st);
      return 0;
    }
    case WM_TIMER: {
      if (wParam != kRepeatTimer) return 0;
      if (st.pressed == Part::None || st.pressed == Part::Thumb) {
        KillTimer(hwnd, kRepeatTimer);
        return 0;
      }
      // Setting the same timer again replaces the longer first delay with the short one. It comes
      // before Step because the parent may end the press while handling the notification, and a
      // timer set afterwards would outlive it.
      SetTimer(hwnd, kRepeatTimer, kRepeatMs, nullptr);
      Step(hwnd, st);
      return 0;
    }
    case WM_KEYDOWN: {
      UINT code;
      switch (static_cast<int>(wParam)) {
        case VK_LEFT:
        case VK_UP:
          code = SB_LINELEFT;
          break;
        case VK_RIGHT:
        case VK_DOWN:
          code = SB_LINERIGHT;
          break;
        case VK_PRIOR:
          code = SB_PAGELEFT;
          break;
        case VK_NEXT:
          code = SB_PAGERIGHT;
          break;
        case VK_HOME:
          code = SB_TOP;
          break;
        case VK_END:
          code = SB_BOTTOM;
          break;
        default:
          return DefWindowProc(hwnd, message, wParam, lParam);
      }
      st.keyDown = static_cast<int>(wParam);
      Notify(hwnd, code);
      return 0;
    }
    case WM_KEYUP: {
      // Only the key pressed last ends the scroll, so the repeats of a held key are followed by a
      // single SB_ENDSCROLL.
      if (st.keyDown != 0 && static_cast<int>(wParam) == st.keyDown) {
        st.keyDown = 0;
        Notify(hwnd, SB_ENDSCROLL);
        return 0;
      }
      return DefWindowProc(hwnd, message, wParam, lParam);
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
      Redraw(hwnd);
      return 0;
    default:
      return ControlDefault(hwnd, message, wParam, lParam, Paint);
  }
}

}  // namespace platform::dialogs

using namespace platform::dialogs;

namespace {

// Null for a bar other than SB_CTL and for a window of another kind; the functions below then
// return zeros or do nothing.
ScrollState* BarState(HWND hwnd, int bar) {
  return bar == SB_CTL ? StateOf<ScrollState>(hwnd) : nullptr;
}

}  // namespace

// Returns the position before the change and sends the parent nothing, so a scroll handler can
// call it without starting a loop.
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  ScrollState* st = BarState(hwnd, bar);
  if (!st) return 0;
  int old = st->pos;
  st->pos = std::clamp(pos, st->minPos, std::max(st->minPos, st->maxPos));
  if (redraw && st->pos != old) InvalidateRect(hwnd, nullptr, FALSE);
  return old;
}

int GetScrollPos(HWND hwnd, int bar) {
  ScrollState* st = BarState(hwnd, bar);
  return st ? st->pos : 0;
}

// A range given backwards collapses: 10 to 5 becomes 10 to 10, with nothing to scroll. The
// position is pulled in too, so 80 becomes 50 under a new range of 0 to 50.
void SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw) {
  ScrollState* st = BarState(hwnd, bar);
  if (!st) return;
  st->minPos = minPos;
  st->maxPos = std::max(minPos, maxPos);
  st->pos = std::clamp(st->pos, st->minPos, st->maxPos);
  if (redraw) InvalidateRect(hwnd, nullptr, FALSE);
}

void GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos) {
  ScrollState* st = BarState(hwnd, bar);
  if (minPos) *minPos = st ? st->minPos : 0;
  if (maxPos) *maxPos = st ? st->maxPos : 0;
}

// The list box control, single selection: plain strings (sorted or not) or owner-drawn items of
// a fixed height, a vertical scroll bar inside its frame when the items do not fit, selection
// by mouse and keys told with LBN_SELCHANGE (with LBS_NOTIFY), and LBN_DBLCLK on a double
// click once the window layer reports double clicks (WM_LBUTTONDBLCLK).
#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "user/control_list_items.h"
#include "user/control_state.h"
#include "user/dialog_internal.h"

namespace platform::dialogs {

namespace {

// Keeps a list's rows, selection and first visible row in one state and turns window messages into
// changes of them. Item messages go through a table to the shared item code, after which the
// procedure puts the top row back in range and asks for a repaint. Row clicks, drags, movement
// keys and typed letters meet in UserSelect, which scrolls, redraws and then tells the parent.
// Painting, hit testing and scrolling share rectangles worked out afresh from the client area, the
// item height and the item count, so a change to one of these needs no cache update, only a clamp
// and a redraw.
enum class Press { None, Rows, Up, Down, PageUp, PageDown, Thumb };

// The items and `cur` come from ListItems, so the shared item code changes them directly. `top` is
// the index of the first row shown, and `press` remembers what the button went down on, which
// decides what later mouse moves do.
struct ListState : StateOfKind<ControlKind::ListBox>, ListItems {
  int top = 0;
  int itemHeight = 16;
  Press press = Press::None;
  // Pixels from the thumb's top to the point where it was grabbed; it has meaning only while
  // `press` is Thumb.
  int grabOffset = 0;
};

DWORD StyleOf(HWND hwnd) {
  return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
}

// Only an owner-drawn list without LBS_HASSTRINGS lacks strings; a plain list has them whether or
// not that style bit is set.
ListKind KindOf(HWND hwnd) {
  DWORD style = StyleOf(hwnd);
  bool ownerDraw = (style & LBS_OWNERDRAWFIXED) != 0;
  return ListKind{ODT_LISTBOX, (style & LBS_SORT) != 0, !ownerDraw || (style & LBS_HASSTRINGS),
                  ownerDraw};
}

int Count(const ListState& st) {
  return static_cast<int>(st.items.size());
}

bool Valid(const ListState& st, WPARAM index) {
  auto i = static_cast<intptr_t>(index);
  return i >= 0 && i < Count(st);
}

// The rows' area: inside the border, left of the scroll bar.
RECT Inside(HWND hwnd) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  if (StyleOf(hwnd) & WS_BORDER) InflateRect(&rc, -1, -1);
  return rc;
}

// Counts whole rows: 100 pixels at a height of 16 give 6. The result is at least 1, so paging
// still moves in a window shorter than one row.
int RowsShown(HWND hwnd, const ListState& st) {
  RECT in = Inside(hwnd);
  return std::max(1, (in.bottom - in.top) / std::max(st.itemHeight, 1));
}

// Must rest on RowsShown, which uses the full inside height, and not on Rows, which itself asks
// whether there is a bar. Adding or deleting one item can therefore change the width of the rows.
bool NeedsBar(HWND hwnd, const ListState& st) {
  return Count(st) > RowsShown(hwnd, st);
}

RECT Rows(HWND hwnd, const ListState& st) {
  RECT r = Inside(hwnd);
  if (NeedsBar(hwnd, st)) r.right -= ListScrollBarWidth();
  return r;
}

ListBarGeometry Bar(HWND hwnd, const ListState& st) {
  RECT in = Inside(hwnd);
  RECT bar{in.right - ListScrollBarWidth(), in.top, in.right, in.bottom};
  return ListBarOf(bar, st.top, RowsShown(hwnd, st), Count(st));
}

// With `top` 5 and a height of 16, item 7 starts 32 pixels below the rows' upper edge. Items
// scrolled out of view get rectangles outside the area, without clipping.
RECT RowRect(HWND hwnd, const ListState& st, int index) {
  RECT rows = Rows(hwnd, st);
  int k = index - st.top;
  return RECT{rows.left, rows.top + k * st.itemHeight, rows.right,
              rows.top + (k + 1) * st.itemHeight};
}

// With 10 items and 4 rows shown `top` is at most 6; when all items fit it is 0. Call it after a
// change to the count, the item height or the window size.
void ClampTop(HWND hwnd, ListState& st) {
  st.top = std::clamp(st.top, 0, std::max(0, Count(st) - RowsShown(hwnd, st)));
}

// Scrolls no further than needed: with 4 rows shown and `top` 2, index 7 moves `top` to 4 and
// becomes the last whole row.
void EnsureVisible(HWND hwnd, ListState& st, int index) {
  if (index < 0) return;
  if (index < st.top) st.top = index;
  if (index >= st.top + RowsShown(hwnd, st)) st.top = index - RowsShown(hwnd, st) + 1;
  ClampTop(hwnd, st);
}

void Notify(HWND hwnd, UINT code) {
  if (StyleOf(hwnd) & LBS_NOTIFY) NotifyParent(hwnd, code);
}

void Paint(HWND hwnd, HDC dc) {
  const ListState* state = StateOf<ListState>(hwnd);
  if (!state) return;
  const ListState& st = *state;
  RECT rc;
  GetClientRect(hwnd, &rc);
  HBRUSH back = ControlColors(hwnd, dc, CTLCOLOR_LISTBOX);
  FillRect(dc, &rc, back);
  if (StyleOf(hwnd) & WS_BORDER) FrameSolid(dc, rc, GetSysColor(COLOR_WINDOWFRAME));
  HGDIOBJ oldFont = SelectObject(dc, ControlFont(hwnd));
  ListKind kind = KindOf(hwnd);
  bool focused = GetFocus() == hwnd;
  int rows = RowsShown(hwnd, st);
  // The clip must be undone before the bar is painted, because the bar lies to the right of the
  // clipped area and would be cut away.
  int saved = SaveDC(dc);
  RECT area = Rows(hwnd, st);
  IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
  // Goes one row past the whole ones so that a partly visible row at the bottom is drawn too; the
  // clip trims it.
  for (int i = st.top; i < std::min(Count(st), st.top + rows + 1); ++i) {
    UINT state = (i == st.cur ? ODS_SELECTED : 0) | (i == st.cur && focused ? ODS_FOCUS : 0);
    DrawListItem(hwnd, kind, dc, st.items, i, ODA_DRAWENTIRE, state, RowRect(hwnd, st, i));
  }
  if (focused && st.cur < 0 && !kind.ownerDraw) {
    RECT first = RowRect(hwnd, st, st.top);
    DrawFocusRect(dc, &first);
  }
  RestoreDC(dc, saved);
  SelectObject(dc, oldFont);
  if (NeedsBar(hwnd, st)) PaintListBar(dc, Bar(hwnd, st));
}

void Redraw(HWND hwnd) {
  InvalidateRect(hwnd, nullptr, FALSE);
}

// Callers may pass an index beyond either end, since it is clamped here. Choosing the current row
// again still scrolls it into view but sends nothing. `cur` is set before the parent is told, so a
// handler that asks for the selection gets the new row.
void UserSelect(HWND hwnd, ListState& st, int index) {
  if (Count(st) == 0) return;
  index = std::clamp(index, 0, Count(st) - 1);
  EnsureVisible(hwnd, st, index);
  Redraw(hwnd);
  if (index == st.cur) return;
  st.cur = index;
  Notify(hwnd, LBN_SELCHANGE);
}

void ScrollTo(HWND hwnd, ListState& st, int top) {
  int before = st.top;
  st.top = top;
  ClampTop(hwnd, st);
  if (st.top != before) Redraw(hwnd);
}

bool InRect(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// The height is clamped, not refused, so a drag above or below the list keeps picking the first or
// last row in view. A point beside the rows, or in the blank space under the last item, gives -1.
int RowAt(HWND hwnd, const ListState& st, POINT p) {
  RECT rows = Rows(hwnd, st);
  if (p.x < rows.left || p.x >= rows.right) return -1;
  int y = std::clamp(static_cast<int>(p.y), static_cast<int>(rows.top),
                     static_cast<int>(rows.bottom) - 1);
  int i = st.top + (y - rows.top) / std::max(st.itemHeight, 1);
  return i < Count(st) ? i : -1;
}

void MouseDown(HWND hwnd, ListState& st, POINT p, bool doubleClick) {
  if (!FocusForPress(hwnd)) return;
  if (NeedsBar(hwnd, st)) {
    ListBarGeometry g = Bar(hwnd, st);
    // The bar is tested before the rows, so a press on it never selects. Arrow and page presses
    // scroll once each; only the thumb goes on reacting to mouse moves.
    if (InRect(g.bar, p)) {
      if (InRect(g.up, p)) {
        st.press = Press::Up;
        ScrollTo(hwnd, st, st.top - 1);
      } else if (InRect(g.down, p)) {
        st.press = Press::Down;
        ScrollTo(hwnd, st, st.top + 1);
      } else if (p.y < g.thumbTop) {
        st.press = Press::PageUp;
        ScrollTo(hwnd, st, st.top - RowsShown(hwnd, st));
      } else if (p.y >= g.thumbTop + g.thumbSize) {
        st.press = Press::PageDown;
        ScrollTo(hwnd, st, st.top + RowsShown(hwnd, st));
      } else {
        st.press = Press::Thumb;
        st.grabOffset = p.y - g.thumbTop;
      }
      SetCapture(hwnd);
      return;
    }
  }
  int row = RowAt(hwnd, st, p);
  if (row < 0) return;
  st.press = Press::Rows;
  SetCapture(hwnd);
  UserSelect(hwnd, st, row);
  if (doubleClick) Notify(hwnd, LBN_DBLCLK);
}

void MouseMove(HWND hwnd, ListState& st, POINT p) {
  if (st.press == Press::Thumb) {
    ListBarGeometry g = Bar(hwnd, st);
    int room = g.track.bottom - g.track.top - g.thumbSize;
    int maxTop = std::max(Count(st) - RowsShown(hwnd, st), 0);
    // `room` is how far the thumb can travel. With `room` 80 and `maxTop` 20, a thumb dragged 40
    // pixels down the track gives `top` 10. ScrollTo clamps drags past either end.
    if (room > 0) ScrollTo(hwnd, st, (p.y - st.grabOffset - g.track.top) * maxTop / room);
  } else if (st.press == Press::Rows) {
    int row = RowAt(hwnd, st, p);
    if (row >= 0) UserSelect(hwnd, st, row);
  }
}

// Gives true for a movement key even when the list is empty, so the key is used up here. With no
// selection the arrow keys pick row 0 instead of moving on from it.
bool KeyMove(HWND hwnd, ListState& st, int vk) {
  int n = Count(st);
  int page = std::max(1, RowsShown(hwnd, st) - 1);
  int cur = st.cur < 0 ? 0 : st.cur;
  switch (vk) {
    case VK_UP:
    case VK_LEFT:
      cur = st.cur < 0 ? 0 : cur - 1;
      break;
    case VK_DOWN:
    case VK_RIGHT:
      cur = st.cur < 0 ? 0 : cur + 1;
      break;
    case VK_HOME:
      cur = 0;
      break;
    case VK_END:
      cur = n - 1;
      break;
    case VK_PRIOR:
      cur -= page;
      break;
    case VK_NEXT:
      cur += page;
      break;
    default:
      return false;
  }
  if (n > 0) UserSelect(hwnd, st, cur);
  return true;
}

// The font's height is the starting value, 16 if the metrics fail. An owner-drawn list offers it
// to the parent, whose answer replaces it unless it is zero.
void MeasureItems(HWND hwnd, ListState& st) {
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = SelectObject(dc, ControlFont(hwnd));
  TEXTMETRIC tm;
  st.itemHeight = GetTextMetrics(dc, &tm) ? tm.tmHeight : 16;
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  if (!KindOf(hwnd).ownerDraw) return;
  MEASUREITEMSTRUCT mi;
  mi.CtlType = ODT_LISTBOX;
  mi.CtlID = GetWindowWord(hwnd, GWW_ID);
  RECT rc;
  GetClientRect(hwnd, &rc);
  mi.itemWidth = static_cast<UINT>(rc.right - rc.left);
  mi.itemHeight = static_cast<UINT>(st.itemHeight);
  HWND parent = GetParent(hwnd);
  if (parent) SendMessage(parent, WM_MEASUREITEM, mi.CtlID, reinterpret_cast<LPARAM>(&mi));
  if (mi.itemHeight > 0) st.itemHeight = static_cast<int>(mi.itemHeight);
}

}  // namespace

constexpr ListMessageOp kListOps[] = {
    {LB_ADDSTRING, ListOp::Add},
    {LB_INSERTSTRING, ListOp::Insert},
    {LB_DELETESTRING, ListOp::Delete},
    {LB_RESETCONTENT, ListOp::Reset},
    {LB_GETCOUNT, ListOp::Count},
    {LB_GETCURSEL, ListOp::GetCurSel},
    {LB_SETCURSEL, ListOp::SetCurSel},
    {LB_GETTEXT, ListOp::GetText},
    {LB_GETTEXTLEN, ListOp::GetTextLen},
    {LB_GETITEMDATA, ListOp::GetData},
    {LB_SETITEMDATA, ListOp::SetData},
    {LB_FINDSTRING, ListOp::Find},
    {LB_FINDSTRINGEXACT, ListOp::FindExact},
    {LB_SELECTSTRING, ListOp::Select},
};

LRESULT CALLBACK ListBoxControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ListState* state = ControlStateFor<ListState>(hwnd, message);
  if (!state) return ControlDefault(hwnd, message, wParam, lParam, Paint);
  ListState& st = *state;
  if (ListOp op = ListOpOf(kListOps, std::size(kListOps), message); op != ListOp::None) {
    LRESULT r = ListItemsMessage(hwnd, KindOf(hwnd), st, op, wParam, lParam);
    if (!ListOpChanges(op)) return r;
    if (op == ListOp::Reset) st.top = 0;
    if (op == ListOp::SetCurSel || op == ListOp::Select) EnsureVisible(hwnd, st, st.cur);
    // A deletion can leave `top` too far down: with 4 rows shown, 10 items and `top` 6, removing
    // one item brings it to 5.
    ClampTop(hwnd, st);
    // LBS_NOREDRAW silences additions only; a deletion, a reset or a new selection still repaints.
    bool quietAdd = (op == ListOp::Add || op == ListOp::Insert) && (StyleOf(hwnd) & LBS_NOREDRAW);
    if (!quietAdd) Redraw(hwnd);
    return r;
  }
  switch (message) {
    case WM_CREATE:
      MeasureItems(hwnd, st);
      return 0;
    case WM_SETFONT:
      SetControlFont(hwnd, HFONT(static_cast<uint32_t>(wParam)));
      // An owner-drawn list keeps the height settled at WM_CREATE or by LB_SETITEMHEIGHT, whatever
      // the font.
      if (!KindOf(hwnd).ownerDraw) MeasureItems(hwnd, st);
      if (lParam) Redraw(hwnd);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case LB_GETTOPINDEX:
      return st.top;
    case LB_SETTOPINDEX: {
      if (!Valid(st, wParam)) return LB_ERR;
      ScrollTo(hwnd, st, static_cast<int>(wParam));
      return LB_OKAY;
    }
    case LB_GETITEMRECT: {
      auto* out = reinterpret_cast<RECT*>(lParam);
      if (!out || !Valid(st, wParam)) return LB_ERR;
      *out = RowRect(hwnd, st, static_cast<int>(wParam));
      return LB_OKAY;
    }
    case LB_GETITEMHEIGHT:
      return st.itemHeight;
    case LB_SETITEMHEIGHT: {
      if (lParam <= 0 || lParam > 255) return LB_ERR;
      st.itemHeight = static_cast<int>(lParam);
      ClampTop(hwnd, st);
      Redraw(hwnd);
      return LB_OKAY;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      MouseDown(hwnd, st, MousePoint(lParam), message == WM_LBUTTONDBLCLK);
      return 0;
    case WM_MOUSEMOVE:
      MouseMove(hwnd, st, MousePoint(lParam));
      return 0;
    case WM_LBUTTONUP:
    case WM_CANCELMODE:
      st.press = Press::None;
      if (GetCapture() == hwnd) ReleaseCapture();
      return 0;
    case WM_KEYDOWN:
      if (KeyMove(hwnd, st, static_cast<int>(wParam))) return 0;
      return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_CHAR: {
      auto ch = static_cast<unsigned char>(wParam);
      if (ch <= ' ' || !KindOf(hwnd).hasStrings) return 0;
      char prefix[2] = {static_cast<char>(ch), 0};
      // The search starts after the current row, so typing the same letter again steps through the
      // items that begin with it.
      int i = ListFind(KindOf(hwnd), st.items, static_cast<WPARAM>(static_cast<intptr_t>(st.cur)),
                       reinterpret_cast<LPARAM>(prefix), false);
      if (i >= 0) UserSelect(hwnd, st, i);
      return 0;
    }
    case WM_SETFOCUS:
      Redraw(hwnd);
      Notify(hwnd, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      Redraw(hwnd);
      Notify(hwnd, LBN_KILLFOCUS);
      return 0;
    case WM_ENABLE:
    case WM_SIZE:
      // A taller window shows more rows, so the old `top` may now leave blank space below the last
      // item.
      ClampTop(hwnd, st);
      Redraw(hwnd);
      return 0;
    default:
      return ControlDefault(hwnd, message, wParam, lParam, Paint);
  }
}

}  // namespace platform::dialogs

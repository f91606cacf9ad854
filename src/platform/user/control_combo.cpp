// The combo box, drop-down list kind: a selection field with a button, and a drop-down list in
// a popup window of its own with a vertical scroll bar when the items do not fit. Items are
// plain strings (sorted without regard to case, or in insertion order) or owner-drawn with a
// fixed height (WM_MEASUREITEM once, WM_DRAWITEM for every item shown, WM_COMPAREITEM to sort
// items that have no strings).
//
// While the list is open the combo box holds the mouse capture: a click on an entry chooses
// it, a click anywhere else closes the list. Keys move the selection at once, open or not,
// and each change the user makes is told with CBN_SELCHANGE.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "user/control_list_items.h"
#include "user/control_state.h"
#include "user/dialog_internal.h"

namespace platform::dialogs {

namespace {

// Runs a drop-down combo box as one state record per window, changed by ComboProc and read by the
// paint code of two windows: the field and the popup list. Messages about items go first through a
// shared table to the common list code; mouse, key and focus messages go to helpers that end in
// OpenList, CloseList, ScrollList or UserSelect. The popup holds no items itself: its state names
// the combo box, and PaintList looks up the items, selection and scroll position there. List sizes
// are worked out afresh from the item count and heights, so those must be right before the list is
// opened.
enum class ListPress { None, Rows, UpArrow, DownArrow, PageUp, PageDown, Thumb };

// The one record behind field and list. The items and the selected index, cur, come from
// ListItems; cur is -1 when nothing is selected, so code that indexes items with it has to test it
// first.
struct ComboState : StateOfKind<ControlKind::Combo>, ListItems {
  int itemHeight = 16;
  // Kept at itemHeight + 6 by FitField, so 16 gives 22. Change itemHeight only together with a
  // call to FitField.
  int fieldHeight = 22;
  int dropHeight = 100;  // the height the template gave: field and list together
  // True only while list names a live popup. OpenList sets both and CloseList clears both, so code
  // that has tested dropped may use list.
  bool dropped = false;
  HWND list;
  int top = 0;                  // first row shown in the list
  bool pressFromField = false;  // the button went down on the field and opened the list
  // Set once a drag that began on the field has reached a row. It separates press-drag-release,
  // which chooses, from a plain click on the field, which leaves the list open.
  bool movedIntoList = false;
  // Where in the open list the button went down. MouseUp chooses a row only for Rows, so releasing
  // after a press on the scroll bar selects nothing.
  ListPress press = ListPress::None;
  // Distance from the thumb's top edge to the pointer when the thumb was grabbed, so that the
  // thumb does not jump to the pointer on the first move.
  int grabOffset = 0;
  HINSTANCE instance;
};

// The open list's window knows the combo box it belongs to.
struct DropDownState : StateOfKind<ControlKind::DropDownList> {
  HWND combo;
};

DWORD StyleOf(HWND hwnd) {
  return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
}
bool OwnerDraw(HWND hwnd) {
  return (StyleOf(hwnd) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0;
}
// Without owner drawing the items are strings by definition; CBS_HASSTRINGS matters only for
// owner-drawn boxes.
bool HasStrings(HWND hwnd) {
  return !OwnerDraw(hwnd) || (StyleOf(hwnd) & CBS_HASSTRINGS);
}
bool Sorted(HWND hwnd) {
  return (StyleOf(hwnd) & CBS_SORT) != 0;
}
// The style is read anew for each call, so a later style change takes effect with the next message
// or paint.
ListKind KindOf(HWND hwnd) {
  return ListKind{ODT_COMBOBOX, Sorted(hwnd), static_cast<bool>(HasStrings(hwnd)), OwnerDraw(hwnd)};
}
int Count(const ComboState& st) {
  return static_cast<int>(st.items.size());
}
UINT IdOf(HWND hwnd) {
  return GetWindowWord(hwnd, GWW_ID);
}

// The height comes from the font the control draws with, selected into a borrowed DC; 16 is used
// if the metrics cannot be read. The old font must go back before the DC is released.
int FontHeight(HWND hwnd) {
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = SelectObject(dc, ControlFont(hwnd));
  TEXTMETRIC tm;
  int h = GetTextMetrics(dc, &tm) ? tm.tmHeight : 16;
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return h;
}

// The button is about as wide as it is high inside the frame: a field of 22 gives 20. Very low
// fields still get 12.
int ButtonWidth(const ComboState& st) {
  return std::max(st.fieldHeight - 2, 12);
}

void FitField(HWND hwnd, ComboState& st) {
  st.fieldHeight = st.itemHeight + 6;
  RECT rc;
  GetClientRect(hwnd, &rc);
  // Resize only on a real difference, which spares needless size messages. The width is kept; only
  // the field height is imposed on the window.
  if (rc.bottom - rc.top != st.fieldHeight)
    SetWindowPos(hwnd, HWND_TOP, 0, 0, rc.right - rc.left, st.fieldHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Starts from the font height, lets the parent of an owner-drawn box replace it, then fits the
// field to the result. It runs from WM_CREATE, so the parent has to be ready to answer
// WM_MEASUREITEM while the control is being created.
void MeasureItems(HWND hwnd, ComboState& st) {
  st.itemHeight = FontHeight(hwnd);
  if (OwnerDraw(hwnd)) {
    MEASUREITEMSTRUCT mi;
    mi.CtlType = ODT_COMBOBOX;
    mi.CtlID = IdOf(hwnd);
    mi.itemID = 0;
    RECT rc;
    GetClientRect(hwnd, &rc);
    mi.itemWidth = static_cast<UINT>(rc.right - rc.left);
    // Filled in beforehand so that a parent that leaves the structure alone gets the font height.
    mi.itemHeight = static_cast<UINT>(st.itemHeight);
    HWND parent = GetParent(hwnd);
    if (parent) SendMessage(parent, WM_MEASUREITEM, mi.CtlID, reinterpret_cast<LPARAM>(&mi));
    if (mi.itemHeight > 0) st.itemHeight = static_cast<int>(mi.itemHeight);
  }
  FitField(hwnd, st);
}

// ---- The list's geometry ----

int RowsShown(const ComboState& st) {
  // The template height covers the field, the rows and two frame lines. With 100, a field of 22
  // and rows of 16, (100 - 22 - 2) / 16 gives 4 whole rows.
  int fit = std::max(1, (st.dropHeight - st.fieldHeight - 2) / std::max(st.itemHeight, 1));
  // A short list shrinks to its items: 2 items show 2 rows. An empty list still counts as one row,
  // so the popup never has zero height and page sizes stay positive.
  return std::max(1, std::min(fit, Count(st)));
}
bool NeedsScrollBar(const ComboState& st) {
  return Count(st) > RowsShown(st);
}
int ScrollBarWidth() {
  return ListScrollBarWidth();
}

// The rows lie inside the one-pixel frame and leave out the scroll bar's strip when there is one.
// Painting and hit testing both use this rectangle, so they agree on where a row is.
RECT ListRows(HWND list, const ComboState& st) {
  RECT rc;
  GetClientRect(list, &rc);
  InflateRect(&rc, -1, -1);
  if (NeedsScrollBar(st)) rc.right -= ScrollBarWidth();
  return rc;
}

RECT RowRect(HWND list, const ComboState& st, int index) {
  RECT rows = ListRows(list, st);
  // Rows are placed relative to the first one shown. With top 2 and rows of 16, index 5 is the
  // fourth row and spans y 49 to 65. An index outside the shown range gives a rectangle outside
  // the list, so callers check first.
  int k = index - st.top;
  return RECT{rows.left, rows.top + k * st.itemHeight, rows.right,
              rows.top + (k + 1) * st.itemHeight};
}

// Meaningful only when NeedsScrollBar is true, because ListRows gives up the strip only then.
// Painting, clicks and thumb drags all take their geometry from here.
ListBarGeometry BarOf(HWND list, const ComboState& st) {
  RECT rc;
  GetClientRect(list, &rc);
  InflateRect(&rc, -1, -1);
  RECT bar{rc.right - ScrollBarWidth(), rc.top, rc.right, rc.bottom};
  return ListBarOf(bar, st.top, RowsShown(st), Count(st));
}

void ClampTop(ComboState& st) {
  // The last permitted top puts the final item on the last row: 10 items with 4 rows allow 0 to 6.
  // Needed whenever the item count or the position changes.
  st.top = std::clamp(st.top, 0, std::max(0, Count(st) - RowsShown(st)));
}

void EnsureVisible(ComboState& st, int index) {
  // No selection means nothing to bring into view, so the position stays.
  if (index < 0) return;
  if (index < st.top) st.top = index;
  // Scrolls just far enough to make the item the last row: from top 0 with 4 rows, index 5 gives
  // top 2, showing 2 to 5.
  if (index >= st.top + RowsShown(st)) st.top = index - RowsShown(st) + 1;
  ClampTop(st);
}

// ---- Drawing ----

void DrawOwnerItem(HWND combo, HDC dc, int index, UINT action, UINT state, const RECT& r,
                   const ComboState& st) {
  DrawListItem(combo, KindOf(combo), dc, st.items, index, action, state, r);
}

void PaintField(HWND hwnd, HDC dc) {
  const ComboState* state = StateOf<ComboState>(hwnd);
  if (!state) return;
  const ComboState& st = *state;
  RECT rc;
  GetClientRect(hwnd, &rc);
  HBRUSH back = ControlColors(hwnd, dc, CTLCOLOR_LISTBOX);
  FillRect(dc, &rc, back);
  FrameSolid(dc, rc, GetSysColor(COLOR_WINDOWFRAME));
  bool enabled = IsWindowEnabled(hwnd);
  // Sits inside the frame at the right edge. In a field 100 wide and 22 high it runs from x 79 to
  // 99, with the dividing line at 78.
  RECT button{rc.right - 1 - ButtonWidth(st), rc.top + 1, rc.right - 1, rc.bottom - 1};
  FillSolid(dc, button, GetSysColor(st.dropped ? COLOR_BTNSHADOW : COLOR_BTNFACE));
  FillSolid(dc, RECT{button.left - 1, rc.top, button.left, rc.bottom},
            GetSysColor(COLOR_WINDOWFRAME));
  DrawArrowGlyph(dc, button, 3, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  // Three pixels off at top and bottom leave exactly itemHeight, 22 - 6 = 16, so an owner-drawn
  // item gets the height its parent asked for.
  RECT item{rc.left + 3, rc.top + 3, button.left - 3, rc.bottom - 3};
  // While the list is open the highlight belongs to the selected row there, so the field is drawn
  // plain.
  bool focused = GetFocus() == hwnd && !st.dropped;
  HGDIOBJ oldFont = SelectObject(dc, ControlFont(hwnd));
  if (OwnerDraw(hwnd)) {
    DrawOwnerItem(hwnd, dc, st.cur, ODA_DRAWENTIRE, focused ? ODS_SELECTED | ODS_FOCUS : 0, item,
                  st);
  } else {
    // String items get one pixel more on each side, so the highlight reaches closer to the frame.
    RECT sel = item;
    InflateRect(&sel, 1, 1);
    DrawOwnerItem(hwnd, dc, st.cur, ODA_DRAWENTIRE, focused ? ODS_SELECTED | ODS_FOCUS : 0, sel,
                  st);
  }
  SelectObject(dc, oldFont);
}

void PaintRow(HWND combo, HWND list, HDC dc, const ComboState& st, int index) {
  bool hot = index == st.cur;
  UINT state = hot ? ODS_SELECTED | (OwnerDraw(combo) ? ODS_FOCUS : 0) : 0;
  DrawOwnerItem(combo, dc, index, ODA_DRAWENTIRE, state, RowRect(list, st, index), st);
}

void PaintList(HWND list, HDC dc) {
  // Two lookups lead from the popup to its combo box. If either state is gone nothing is painted,
  // as can happen while the windows are being created or destroyed.
  const DropDownState* owner = StateOf<DropDownState>(list);
  const ComboState* state = owner ? StateOf<ComboState>(owner->combo) : nullptr;
  if (!state) return;
  HWND combo = owner->combo;
  const ComboState& st = *state;
  RECT rc;
  GetClientRect(list, &rc);
  // Colours are asked for on behalf of the combo box, not the popup, so the field and the list are
  // coloured through the same request.
  HBRUSH back = ControlColors(combo, dc, CTLCOLOR_LISTBOX);
  FillRect(dc, &rc, back);
  FrameSolid(dc, rc, GetSysColor(COLOR_WINDOWFRAME));
  HGDIOBJ oldFont = SelectObject(dc, ControlFont(combo));
  int rows = RowsShown(st);
  for (int i = st.top; i < std::min(Count(st), st.top + rows); ++i)
    PaintRow(combo, list, dc, st, i);
  SelectObject(dc, oldFont);
  if (NeedsScrollBar(st)) PaintListBar(dc, BarOf(list, st));
}

void RedrawList(ComboState& st) {
  if (st.list) InvalidateRect(st.list, nullptr, FALSE);
}

// The selection moved from `old` while the list is open: owner-drawn rows are told with
// ODA_SELECT and ODA_FOCUS, as a list box does; the rest is repainted.
void MoveHighlight(HWND combo, ComboState& st, int old, int topBefore) {
  if (!st.list) return;
  // Once the list has scrolled, every row stands somewhere else, so redrawing just two rows would
  // leave stale ones. String items also take this simpler path.
  if (!OwnerDraw(combo) || st.top != topBefore) {
    RedrawList(st);
    return;
  }
  HDC dc = GetDC(st.list);
  ControlColors(combo, dc, CTLCOLOR_LISTBOX);
  HGDIOBJ oldFont = SelectObject(dc, ControlFont(combo));
  int rows = RowsShown(st);
  // Either index may be scrolled out of view or -1, and drawing it then would paint outside the
  // rows.
  auto shown = [&](int i) { return i >= st.top && i < st.top + rows && i < Count(st); };
  if (old >= 0 && shown(old)) {
    RECT r = RowRect(st.list, st, old);
    // The old row loses the focus mark while still selected, then the selection. The new row below
    // goes the other way, selection first and focus second, so an owner that toggles its focus
    // rectangle sees balanced steps.
    DrawOwnerItem(combo, dc, old, ODA_FOCUS, ODS_SELECTED, r, st);
    DrawOwnerItem(combo, dc, old, ODA_SELECT, 0, r, st);
  }
  if (st.cur >= 0 && shown(st.cur)) {
    RECT r = RowRect(st.list, st, st.cur);
    DrawOwnerItem(combo, dc, st.cur, ODA_SELECT, ODS_SELECTED, r, st);
    DrawOwnerItem(combo, dc, st.cur, ODA_FOCUS, ODS_SELECTED | ODS_FOCUS, r, st);
  }
  SelectObject(dc, oldFont);
  ReleaseDC(st.list, dc);
}

// ---- Selection and the list ----

// The user chose `index`: select it and tell the parent when it changed.
void UserSelect(HWND hwnd, ComboState& st, int index) {
  if (Count(st) == 0) return;
  // Callers may pass an index past either end; it becomes the nearest item.
  index = std::clamp(index, 0, Count(st) - 1);
  // Choosing the current item again is no change, so the parent hears nothing.
  if (index == st.cur) return;
  // Both are needed later: the old index to unmark its row, and the old top to detect that
  // EnsureVisible scrolled.
  int old = st.cur, topBefore = st.top;
  st.cur = index;
  if (st.dropped) {
    EnsureVisible(st, index);
    MoveHighlight(hwnd, st, old, topBefore);
  }
  InvalidateRect(hwnd, nullptr, FALSE);
  // Sent last, so a parent that asks for the selection from its handler gets the new one.
  NotifyParent(hwnd, CBN_SELCHANGE);
}

void CloseList(HWND hwnd, ComboState& st) {
  if (!st.dropped) return;
  // The state is cleared before any call that can send messages. A nested CloseList, for example
  // from a focus change, then returns at once, and the parent gets a single CBN_CLOSEUP.
  st.dropped = false;
  st.press = ListPress::None;
  HWND list = st.list;
  st.list = HWND();
  // Capture is given up only if this window still has it; another window may have taken it
  // meanwhile.
  if (GetCapture() == hwnd) ReleaseCapture();
  if (list) DestroyWindow(list);
  InvalidateRect(hwnd, nullptr, FALSE);
  NotifyParent(hwnd, CBN_CLOSEUP);
}

void OpenList(HWND hwnd, ComboState& st) {
  if (st.dropped || !IsWindowEnabled(hwnd)) return;
  // Told before the size is worked out, so a parent that fills the list in its handler gets a
  // popup that fits the new items.
  NotifyParent(hwnd, CBN_DROPDOWN);
  RECT wr;
  GetWindowRect(hwnd, &wr);
  int height = RowsShown(st) * st.itemHeight + 2;
  int width = wr.right - wr.left;
  int x = wr.left, y = wr.bottom;
  int sh = GetSystemMetrics(SM_CYSCREEN);
  // Opens upward if the list would pass the bottom of the screen and there is room above. On a
  // screen 600 high, a field from 538 to 560 with a list of 66 would end at 626, so the list
  // starts at 472. If neither side fits it stays below.
  if (sh > 0 && y + height > sh && wr.top - height >= 0) y = wr.top - height;
  // The class is registered at the first opening; after a failure the flag stays false and the
  // next opening tries again.
  static bool registered = false;
  if (!registered) {
    WNDCLASS wc;
    wc.style = CS_GLOBALCLASS | CS_SAVEBITS;
    wc.lpfnWndProc = ListBoxProc;
    wc.hCursor = LoadCursor(HINSTANCE(), IDC_ARROW);
    wc.lpszClassName = kComboListClass;
    registered = RegisterClass(&wc) != 0;
  }
  HWND list = CreateWindowEx(WS_EX_TOPMOST, kComboListClass, "", WS_POPUP, x, y, width, height,
                             TopLevelOf(hwnd), HMENU(), st.instance, nullptr);
  DropDownState* owner = list ? MakeState<DropDownState>(list) : nullptr;
  if (!owner) return;
  // The popup was created hidden. The link to the combo box has to be set before it is shown, or
  // PaintList would find no items to draw.
  owner->combo = hwnd;
  st.list = list;
  st.dropped = true;
  st.top = 0;
  // Opens with the current selection in view rather than at the first item.
  EnsureVisible(st, st.cur);
  SetWindowPos(list, HWND_TOP, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  // From here all mouse messages arrive at the combo box in its own client coordinates, which is
  // why the mouse code converts points with InList.
  SetCapture(hwnd);
  InvalidateRect(hwnd, nullptr, FALSE);
}

// A point of the combo box's client area in the list's client area.
POINT InList(HWND hwnd, const ComboState& st, POINT p) {
  ClientToScreen(hwnd, &p);
  ScreenToClient(st.list, &p);
  return p;
}

bool InRect(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// Returns -1 for the frame, the scroll bar and space below the last item. With top 2 and rows of
// 16, y 40 gives 2 + 39 / 16 = 4. The list must be open, since its window is measured.
int RowAt(const ComboState& st, POINT listPoint) {
  RECT rows = ListRows(st.list, st);
  if (!InRect(rows, listPoint)) return -1;
  int i = st.top + (listPoint.y - rows.top) / std::max(st.itemHeight, 1);
  return i < Count(st) ? i : -1;
}

// Accepts any position and clamps it, so callers can simply add or subtract a page. Nothing is
// repainted when the list is already at its end.
void ScrollList(ComboState& st, int top) {
  int before = st.top;
  st.top = top;
  ClampTop(st);
  if (st.top != before) RedrawList(st);
}

void MouseDown(HWND hwnd, ComboState& st, POINT p) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  if (!st.dropped) {
    if (!FocusForPress(hwnd) || !IsWindowEnabled(hwnd)) return;
    OpenList(hwnd, st);
    // The button is still down after opening. The flag lets MouseUp tell the end of this same
    // press from a later click.
    st.pressFromField = true;
    st.movedIntoList = false;
    return;
  }
  POINT lp = InList(hwnd, st, p);
  RECT lr;
  GetClientRect(st.list, &lr);
  if (InRect(lr, lp)) {
    // The scroll bar is tested before the rows, and every hit on it returns, so scrolling never
    // becomes a choice.
    if (NeedsScrollBar(st)) {
      ListBarGeometry g = BarOf(st.list, st);
      if (InRect(g.up, lp)) {
        st.press = ListPress::UpArrow;
        ScrollList(st, st.top - 1);
        return;
      }
      if (InRect(g.down, lp)) {
        st.press = ListPress::DownArrow;
        ScrollList(st, st.top + 1);
        return;
      }
      if (InRect(g.track, lp)) {
        // The track splits at the thumb: above it goes back a page, below it goes forward a page,
        // and on it a drag starts.
        if (lp.y < g.thumbTop) {
          st.press = ListPress::PageUp;
          ScrollList(st, st.top - RowsShown(st));
        } else if (lp.y >= g.thumbTop + g.thumbSize) {
          st.press = ListPress::PageDown;
          ScrollList(st, st.top + RowsShown(st));
        } else {
          st.press = ListPress::Thumb;
          st.grabOffset = lp.y - g.thumbTop;
        }
        return;
      }
    }
    st.press = ListPress::Rows;
    return;
  }
  // The field or anywhere else: the list closes without a choice.
  CloseList(hwnd, st);
}

void MouseMove(HWND hwnd, ComboState& st, POINT p) {
  if (!st.dropped) return;
  POINT lp = InList(hwnd, st, p);
  if (st.press == ListPress::Thumb) {
    ListBarGeometry g = BarOf(st.list, st);
    int trackLen = g.track.bottom - g.track.top - g.thumbSize;
    int maxTop = std::max(Count(st) - RowsShown(st), 0);
    // Maps the thumb's travel to the range of top. With 40 pixels of free track and a last top of
    // 6, a thumb 20 pixels down gives 20 * 6 / 40 = 3. A thumb that fills the track has no travel,
    // and the test avoids dividing by zero.
    if (trackLen > 0) ScrollList(st, (lp.y - st.grabOffset - g.track.top) * maxTop / trackLen);
    return;
  }
  if (st.pressFromField && RowAt(st, lp) >= 0) st.movedIntoList = true;
}

void MouseUp(HWND hwnd, ComboState& st, POINT p) {
  if (!st.dropped) return;
  POINT lp = InList(hwnd, st, p);
  // The press is over whatever happens next, so its marks are copied and cleared before the choice
  // is decided.
  ListPress press = st.press;
  st.press = ListPress::None;
  bool fromField = st.pressFromField;
  st.pressFromField = false;
  // Releasing off the rows chooses nothing and leaves the list open. So does releasing on the
  // field after a plain click, since movedIntoList is still false.
  if (press == ListPress::Rows || (fromField && st.movedIntoList)) {
    int row = RowAt(st, lp);
    if (row >= 0) {
      // The row had to be found first, because closing destroys the window it is measured in. The
      // parent therefore gets CBN_CLOSEUP before CBN_SELCHANGE.
      CloseList(hwnd, st);
      UserSelect(hwnd, st, row);
    }
  }
}

// Returns true when the key is used up, even if the selection is already at the end. Unknown keys
// return false and go on to DefWindowProc.
bool KeyMove(HWND hwnd, ComboState& st, int vk) {
  int n = Count(st);
  if (n == 0)
    return vk == VK_UP || vk == VK_DOWN || vk == VK_HOME || vk == VK_END || vk == VK_PRIOR ||
           vk == VK_NEXT;
  int page = st.dropped ? RowsShown(st) : std::max(1, RowsShown(st));
  int cur = st.cur;
  switch (vk) {
    case VK_UP:
    case VK_LEFT:
      // With nothing selected, any movement key but End goes to the first item.
      cur = cur < 0 ? 0 : cur - 1;
      break;
    case VK_DOWN:
    case VK_RIGHT:
      cur = cur < 0 ? 0 : cur + 1;
      break;
    case VK_HOME:
      cur = 0;
      break;
    case VK_END:
      cur = n - 1;
      break;
    case VK_PRIOR:
      // A page step keeps one row of overlap: 4 rows shown move by 3. A single row still moves by
      // 1, so the key always has an effect.
      cur = cur < 0 ? 0 : cur - (page - 1 > 0 ? page - 1 : 1);
      break;
    case VK_NEXT:
      cur = cur < 0 ? 0 : cur + (page - 1 > 0 ? page - 1 : 1);
      break;
    default:
      return false;
  }
  UserSelect(hwnd, st, std::clamp(cur, 0, n - 1));
  return true;
}

// Turns any negative result of the search into CB_ERR, so callers compare with one value.
LRESULT Find(HWND hwnd, const ComboState& st, WPARAM start, LPARAM lParam, bool exact) {
  int i = ListFind(KindOf(hwnd), st.items, start, lParam, exact);
  return i < 0 ? CB_ERR : i;
}

}  // namespace

// The drop-down list: it only paints; the combo box holding the capture does the rest.
LRESULT CALLBACK ListBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_MOUSEACTIVATE:
      // Activating the popup would take the focus from the combo box, whose WM_KILLFOCUS handler
      // closes the list, so the click must not activate it.
      return MA_NOACTIVATE;
    default:
      return ControlDefault(hwnd, message, wParam, lParam, PaintList);
  }
}

// Maps the combo box's own message numbers to list operations carried out by shared code. A
// message listed here never reaches the switch in ComboProc.
constexpr ListMessageOp kComboOps[] = {
    {CB_ADDSTRING, ListOp::Add},
    {CB_INSERTSTRING, ListOp::Insert},
    {CB_DELETESTRING, ListOp::Delete},
    {CB_RESETCONTENT, ListOp::Reset},
    {CB_GETCOUNT, ListOp::Count},
    {CB_GETCURSEL, ListOp::GetCurSel},
    {CB_SETCURSEL, ListOp::SetCurSel},
    {CB_GETLBTEXT, ListOp::GetText},
    {CB_GETLBTEXTLEN, ListOp::GetTextLen},
    {CB_GETITEMDATA, ListOp::GetData},
    {CB_SETITEMDATA, ListOp::SetData},
    {CB_FINDSTRING, ListOp::Find},
    {CB_FINDSTRINGEXACT, ListOp::FindExact},
    {CB_SELECTSTRING, ListOp::Select},
};

LRESULT CALLBACK ComboProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ComboState* state = ControlStateFor<ComboState>(hwnd, message);
  if (!state) return ControlDefault(hwnd, message, wParam, lParam, PaintField);
  ComboState& st = *state;
  if (ListOp op = ListOpOf(kComboOps, std::size(kComboOps), message); op != ListOp::None) {
    // Taken before the operation, which can change the selection; MoveHighlight compares against
    // them.
    int old = st.cur, topBefore = st.top;
    LRESULT r = ListItemsMessage(hwnd, KindOf(hwnd), st, op, wParam, lParam);
    if (!ListOpChanges(op)) return r;
    if (op == ListOp::Reset) st.top = 0;
    if (st.dropped) {
      // Deleting items can leave top beyond the new last position, so it is clamped before
      // anything is drawn.
      ClampTop(st);
      bool moved = op == ListOp::SetCurSel || op == ListOp::Select;
      if (moved) EnsureVisible(st, st.cur);
      // Only a successful selection can be shown by redrawing two rows. Added or removed items
      // shift the others, so those operations repaint the whole list.
      if (moved && r != CB_ERR)
        MoveHighlight(hwnd, st, old, topBefore);
      else
        RedrawList(st);
    }
    InvalidateRect(hwnd, nullptr, FALSE);
    return r;
  }
  switch (message) {
    case WM_CREATE: {
      if (auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam)) {
        // MeasureItems below shrinks the window to its field, so the full height has to be
        // remembered here for RowsShown.
        st.dropHeight = cs->cy;
        st.instance = cs->hInstance;
      }
      MeasureItems(hwnd, st);
      return 0;
    }
    case WM_SETFONT: {
      SetControlFont(hwnd, HFONT(static_cast<uint32_t>(wParam)));
      // Owner-drawn items keep the height the parent gave; only string items follow the font.
      if (!OwnerDraw(hwnd)) {
        st.itemHeight = FontHeight(hwnd);
        FitField(hwnd, st);
      }
      if (lParam) InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    }
    case WM_GETDLGCODE:
      // While the list is open the dialog must not take Enter, Escape or Tab for itself;
      // WM_KEYDOWN uses them to close the list.
      return DLGC_WANTARROWS | DLGC_WANTCHARS | (st.dropped ? DLGC_WANTALLKEYS : 0);
    case CB_SHOWDROPDOWN: {
      if (wParam)
        OpenList(hwnd, st);
      else
        CloseList(hwnd, st);
      return TRUE;
    }
    case CB_GETDROPPEDSTATE:
      return st.dropped;
    case CB_GETITEMHEIGHT:
      return st.itemHeight;
    case CB_SETITEMHEIGHT: {
      // Heights from 1 to 255 are accepted; anything else is refused and the old height stays.
      if (lParam <= 0 || lParam > 255) return CB_ERR;
      st.itemHeight = static_cast<int>(lParam);
      FitField(hwnd, st);
      InvalidateRect(hwnd, nullptr, FALSE);
      return CB_OKAY;
    }
    case CB_GETDROPPEDCONTROLRECT: {
      auto* out = reinterpret_cast<RECT*>(lParam);
      if (!out) return CB_ERR;
      GetWindowRect(hwnd, out);
      // Describes the field with the list below it, open or not: a field of 22 and 4 rows of 16
      // give a height of 22 + 64 + 2 = 88.
      out->bottom = out->top + st.fieldHeight + RowsShown(st) * st.itemHeight + 2;
      return CB_OKAY;
    }
    case WM_GETTEXT: {
      auto* out = reinterpret_cast<char*>(lParam);
      if (!out || wParam == 0) return 0;
      std::string text =
          st.cur >= 0 && HasStrings(hwnd) ? st.items[static_cast<size_t>(st.cur)].text : "";
      // One byte is reserved for the terminator: a buffer of 5 receives the first 4 characters of
      // a longer text, and 4 is returned.
      size_t n = std::min(text.size(), static_cast<size_t>(wParam) - 1);
      std::memcpy(out, text.data(), n);
      out[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
      return st.cur >= 0 && HasStrings(hwnd)
                 ? static_cast<LRESULT>(st.items[static_cast<size_t>(st.cur)].text.size())
                 : 0;
    }
    case WM_LBUTTONDOWN:
    // The class asks for double clicks, so the second of two quick presses arrives under this
    // message. Treating it as a normal press lets it close the list or hit the scroll arrow again.
    case WM_LBUTTONDBLCLK:
      MouseDown(hwnd, st, MousePoint(lParam));
      return 0;
    case WM_MOUSEMOVE:
      MouseMove(hwnd, st, MousePoint(lParam));
      return 0;
    case WM_LBUTTONUP:
      MouseUp(hwnd, st, MousePoint(lParam));
      return 0;
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      CloseList(hwnd, st);
      return 0;
    case WM_SYSKEYDOWN: {
      // Alt+Down opens or closes the list; Alt+Up only closes it.
      if (wParam == VK_DOWN || wParam == VK_UP) {
        if (st.dropped)
          CloseList(hwnd, st);
        else if (wParam == VK_DOWN)
          OpenList(hwnd, st);
        return 0;
      }
      return DefWindowProc(hwnd, message, wParam, lParam);
    }
    case WM_KEYDOWN: {
      int vk = static_cast<int>(wParam);
      if (vk == VK_F4) {
        if (st.dropped)
          CloseList(hwnd, st);
        else
          OpenList(hwnd, st);
        return 0;
      }
      if (st.dropped && (vk == VK_RETURN || vk == VK_ESCAPE)) {
        CloseList(hwnd, st);
        return 0;
      }
      if (st.dropped && vk == VK_TAB) {
        CloseList(hwnd, st);
        HWND parent = GetParent(hwnd);
        // Tab was kept from the dialog while the list was open, so the focus move is requested
        // here. A first parameter of 1, with Shift held, means the previous control.
        if (parent) PostMessage(parent, WM_NEXTDLGCTL, (GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0, 0);
        return 0;
      }
      if (KeyMove(hwnd, st, vk)) return 0;
      return DefWindowProc(hwnd, message, wParam, lParam);
    }
    case WM_CHAR: {
      auto ch = static_cast<unsigned char>(wParam);
      // Spaces and control characters, such as those from Enter or Escape, are not search letters,
      // and items without strings have no text to match.
      if (ch <= ' ' || !HasStrings(hwnd)) return 0;
      char prefix[2] = {static_cast<char>(ch), 0};
      // The search starts from the current selection. The cast through intptr_t keeps -1, no
      // selection, as all one bits in WPARAM.
      LRESULT i = Find(hwnd, st, static_cast<WPARAM>(static_cast<intptr_t>(st.cur)),
                       reinterpret_cast<LPARAM>(prefix), false);
      if (i != CB_ERR) UserSelect(hwnd, st, static_cast<int>(i));
      return 0;
    }
    case WM_SETFOCUS:
      InvalidateRect(hwnd, nullptr, FALSE);
      NotifyParent(hwnd, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      // Closing comes first, so the parent gets CBN_CLOSEUP before CBN_KILLFOCUS.
      CloseList(hwnd, st);
      InvalidateRect(hwnd, nullptr, FALSE);
      NotifyParent(hwnd, CBN_KILLFOCUS);
      return 0;
    case WM_CANCELMODE:
      CloseList(hwnd, st);
      return 0;
    case WM_ENABLE:
      if (!wParam) CloseList(hwnd, st);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_DESTROY: {
      // The popup belongs to the top-level window, not to the combo box, so it would outlive the
      // combo box if it were not destroyed here. The parent gets no CBN_CLOSEUP in this case.
      if (st.list) {
        DestroyWindow(st.list);
        st.list = HWND();
        st.dropped = false;
      }
      return 0;
    }
    default:
      return ControlDefault(hwnd, message, wParam, lParam, PaintField);
  }
}

HWND DropDownOf(HWND combo) {
  // A window without combo box state and a closed combo box both give a null handle.
  const ComboState* st = StateOf<ComboState>(combo);
  return st && st->dropped ? st->list : HWND();
}

DropDownInfo DropDownRows(HWND combo) {
  DropDownInfo info;
  const ComboState* st = StateOf<ComboState>(combo);
  // For a window that is not a combo box the defaults of DropDownInfo are returned.
  if (!st) return info;
  info.top = st->top;
  info.rows = RowsShown(*st);
  info.itemHeight = st->itemHeight;
  return info;
}

void RegisterControlClasses() {
  // Repeated calls return at once. The popup's class is not among these; OpenList registers it
  // when first needed.
  static bool done = false;
  if (done) return;
  struct ClassEntry {
    const char* name;
    WNDPROC proc;
    LPCSTR cursor;
  };
  const ClassEntry classes[] = {
      {kButtonClass, ButtonProc, IDC_ARROW},       {kEditClass, EditProc, IDC_IBEAM},
      {kStaticClass, StaticProc, IDC_ARROW},       {kComboBoxClass, ComboProc, IDC_ARROW},
      {kScrollBarClass, ScrollBarProc, IDC_ARROW}, {kListBoxClass, ListBoxControlProc, IDC_ARROW},
  };
  for (const auto& c : classes) {
    WNDCLASS wc;
    // CS_DBLCLKS makes the window procedures receive double-click messages, which ComboProc
    // handles like single presses.
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
    wc.lpfnWndProc = c.proc;
    wc.hCursor = LoadCursor(HINSTANCE(), c.cursor);
    wc.lpszClassName = c.name;
    RegisterClass(&wc);
  }
  done = true;
}

}  // namespace platform::dialogs

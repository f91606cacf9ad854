// The items of the list controls: sorting, finding, drawing, and the list's scroll bar.
#include "user/control_list_items.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/kernel.h"

namespace platform::dialogs {

namespace {

// Does the work behind list controls, with a ListKind saying whether items are strings, sorted or
// drawn by the owner. ListOpOf turns a control's message number into a ListOp, and
// ListItemsMessage carries that out on the item vector and current index. Both must stay in step:
// the current index is -1 or names an existing item, and insertions and deletions shift it. Items
// without strings are compared, drawn and released by the parent through messages. DrawListItem
// paints one row, while ListBarOf computes the scroll bar layout that PaintListBar draws.
bool Matches(const std::string& text, const char* key, bool exact) {
  if (exact) return lstrcmpi(text.c_str(), key) == 0;
  size_t n = std::strlen(key);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(key[i])))
      return false;
  return true;
}

}  // namespace

// Finds the first item that sorts after the new one, so equal items keep the order they were added
// in: "b" added to a, b, c goes to index 2. The scan relies on the existing items being in order
// already. An unsorted list appends.
int ListInsertPosition(HWND control, const ListKind& kind, const std::vector<ListItem>& items,
                       const ListItem& item) {
  int n = static_cast<int>(items.size());
  if (!kind.sorted) return n;
  if (kind.hasStrings) {
    for (int i = 0; i < n; ++i)
      if (lstrcmpi(item.text.c_str(), items[static_cast<size_t>(i)].text.c_str()) < 0) return i;
    return n;
  }
  HWND parent = GetParent(control);
  for (int i = 0; i < n; ++i) {
    COMPAREITEMSTRUCT ci;
    ci.CtlType = kind.ctlType;
    ci.CtlID = GetWindowWord(control, GWW_ID);
    ci.hwndItem = control;
    // The new item has no index yet, hence -1. The parent compares the two data values.
    ci.itemID1 = -1;
    ci.itemData1 = item.data;
    ci.itemID2 = i;
    ci.itemData2 = items[static_cast<size_t>(i)].data;
    LRESULT r =
        parent ? SendMessage(parent, WM_COMPAREITEM, ci.CtlID, reinterpret_cast<LPARAM>(&ci)) : 0;
    // A negative answer means the new item comes first. Without a parent the answer is 0 each
    // time, and the item goes to the end.
    if (static_cast<int>(r) < 0) return i;
  }
  return n;
}

// Searches in a circle, beginning after the start index and testing that index last: with 4 items
// and start 2 the order is 3, 0, 1, 2. A start of -1 or out of range begins at item 0. Strings
// match without regard to case, by prefix unless exact is set, and a null key counts as empty.
// Items without strings match on equal data, whatever exact says.
int ListFind(const ListKind& kind, const std::vector<ListItem>& items, WPARAM start, LPARAM key,
             bool exact) {
  int n = static_cast<int>(items.size());
  if (n == 0) return -1;
  int from = static_cast<int>(static_cast<intptr_t>(start));
  if (from < -1 || from >= n) from = -1;
  for (int k = 1; k <= n; ++k) {
    int i = (from + k) % n;
    const ListItem& item = items[static_cast<size_t>(i)];
    if (kind.hasStrings) {
      const char* text = reinterpret_cast<const char*>(key);
      if (Matches(item.text, text ? text : "", exact)) return i;
    } else if (item.data == key) {
      return i;
    }
  }
  return -1;
}

// Gives the owner of an owner-drawn list the chance to release an item's data. It reads the item,
// so it must be called before the item is erased.
void ListDeleteNotice(HWND control, const ListKind& kind, const std::vector<ListItem>& items,
                      int index) {
  if (!kind.ownerDraw) return;
  DELETEITEMSTRUCT di;
  di.CtlType = kind.ctlType;
  di.CtlID = GetWindowWord(control, GWW_ID);
  di.itemID = index;
  di.hwndItem = control;
  di.itemData = items[static_cast<size_t>(index)].data;
  HWND parent = GetParent(control);
  if (parent) SendMessage(parent, WM_DELETEITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
}

ListOp ListOpOf(const ListMessageOp* table, size_t count, UINT message) {
  for (size_t i = 0; i < count; ++i)
    if (table[i].message == message) return table[i].op;
  return ListOp::None;
}

// True for operations that can alter the set of items or the current selection. SetData is not
// counted, although it writes to an item.
bool ListOpChanges(ListOp op) {
  switch (op) {
    case ListOp::Add:
    case ListOp::Insert:
    case ListOp::Delete:
    case ListOp::Reset:
    case ListOp::SetCurSel:
    case ListOp::Select:
      return true;
    default:
      return false;
  }
}

// Answers -1 for a bad index, a failed search or an unknown operation. What wParam and lParam mean
// depends on the operation: an index or search start, and a text, buffer or data value.
LRESULT ListItemsMessage(HWND control, const ListKind& kind, ListItems& list, ListOp op,
                         WPARAM wParam, LPARAM lParam) {
  auto& items = list.items;
  const auto index = static_cast<intptr_t>(wParam);
  const bool valid = index >= 0 && index < list.Count();
  switch (op) {
    case ListOp::Add:
    case ListOp::Insert: {
      // An index equal to the count appends, and so does a negative one. Insert takes the position
      // as given, even in a sorted list.
      if (op == ListOp::Insert && index > list.Count()) return -1;
      ListItem item;
      if (kind.hasStrings) {
        const char* text = reinterpret_cast<const char*>(lParam);
        item.text = text ? text : "";
      } else {
        item.data = lParam;
      }
      int at = op == ListOp::Add ? ListInsertPosition(control, kind, items, item)
               : index < 0       ? list.Count()
                                 : static_cast<int>(index);
      items.insert(items.begin() + at, item);
      // Keeps the same item current: with item 2 current, inserting at 2 makes it item 3. An index
      // of -1 is never moved, since the position is at least 0.
      if (list.cur >= at) ++list.cur;
      return at;
    }
    case ListOp::Delete: {
      if (!valid) return -1;
      int i = static_cast<int>(index);
      ListDeleteNotice(control, kind, items, i);
      items.erase(items.begin() + i);
      // Deleting the current item leaves none current. Deleting an earlier one moves the index
      // down with its item.
      if (list.cur == i)
        list.cur = -1;
      else if (list.cur > i)
        --list.cur;
      return list.Count();
    }
    case ListOp::Reset:
      // The notices run from last to first, while all items are still in the list.
      for (int i = list.Count() - 1; i >= 0; --i) ListDeleteNotice(control, kind, items, i);
      items.clear();
      list.cur = -1;
      return 0;
    case ListOp::Count:
      return list.Count();
    case ListOp::GetCurSel:
      return list.cur;
    case ListOp::SetCurSel:
      // An invalid index, such as -1, clears the selection and returns -1.
      list.cur = valid ? static_cast<int>(index) : -1;
      return list.cur;
    case ListOp::GetText: {
      auto* out = reinterpret_cast<char*>(lParam);
      if (!valid || out == nullptr) return -1;
      const ListItem& item = items[static_cast<size_t>(index)];
      if (!kind.hasStrings) {
        // Without strings the raw data value is copied, and the buffer needs room for one LPARAM.
        // With strings it needs the length from GetTextLen plus one byte for the null.
        std::memcpy(out, &item.data, sizeof item.data);
        return sizeof item.data;
      }
      std::memcpy(out, item.text.c_str(), item.text.size() + 1);
      return static_cast<LRESULT>(item.text.size());
    }
    case ListOp::GetTextLen:
      if (!valid) return -1;
      return kind.hasStrings ? static_cast<LRESULT>(items[static_cast<size_t>(index)].text.size())
                             : static_cast<LRESULT>(sizeof(LPARAM));
    case ListOp::GetData:
      return valid ? items[static_cast<size_t>(index)].data : -1;
    case ListOp::SetData:
      if (!valid) return -1;
      items[static_cast<size_t>(index)].data = lParam;
      return 0;
    case ListOp::Find:
    case ListOp::FindExact:
      return ListFind(kind, items, wParam, lParam, op == ListOp::FindExact);
    case ListOp::Select: {
      int found = ListFind(kind, items, wParam, lParam, false);
      // A failed search leaves the current selection as it was.
      if (found < 0) return -1;
      list.cur = found;
      return found;
    }
    case ListOp::None:
      break;
  }
  return -1;
}

// Paints one row. The caller must have set the text and background colours in the DC, since an
// unselected row uses them as they are. An index outside the list still gets its background and
// focus frame, but no text.
void DrawListItem(HWND control, const ListKind& kind, HDC dc, const std::vector<ListItem>& items,
                  int index, UINT action, UINT state, const RECT& r) {
  bool valid = index >= 0 && index < static_cast<int>(items.size());
  if (kind.ownerDraw) {
    DRAWITEMSTRUCT di;
    di.CtlType = kind.ctlType;
    di.CtlID = GetWindowWord(control, GWW_ID);
    di.itemID = index;
    di.itemAction = action;
    di.itemState = state | (IsWindowEnabled(control) ? 0 : ODS_DISABLED);
    di.hwndItem = control;
    di.hDC = dc;
    di.rcItem = r;
    // The owner is asked to draw even when the index names no item, and then receives 0 as its
    // data.
    di.itemData = valid ? items[static_cast<size_t>(index)].data : 0;
    HWND parent = GetParent(control);
    if (!parent) return;
    // Saving and restoring the DC keeps colours, objects and clipping set by the parent from
    // affecting the next row.
    int saved = SaveDC(dc);
    IntersectClipRect(dc, r.left - 1, r.top - 1, r.right + 1, r.bottom + 1);
    SendMessage(parent, WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
    RestoreDC(dc, saved);
    return;
  }
  COLORREF ink = GetTextColor(dc);
  bool selected = (state & ODS_SELECTED) != 0;
  FillSolid(dc, r, selected ? GetSysColor(COLOR_HIGHLIGHT) : GetBkColor(dc));
  if (selected) SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  // Comes after the highlight colour so that a disabled control shows grey text in its selected
  // row too.
  if (!IsWindowEnabled(control)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  if (valid) {
    RECT box = r;
    box.left += 2;
    int saved = SaveDC(dc);
    IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
    // Item text is data, so an '&' in it is shown as it is and not read as a mnemonic.
    DrawControlText(dc, items[static_cast<size_t>(index)].text, box,
                    kTextLeft | kTextNoPrefix | kTextVCenter);
    RestoreDC(dc, saved);
  }
  // The same DC goes on to draw other rows, which must not inherit the highlight or grey colour.
  SetTextColor(dc, ink);
  if (state & ODS_FOCUS) DrawFocusRect(dc, &r);
}

int ListScrollBarWidth() {
  return std::max(GetSystemMetrics(SM_CXVSCROLL), 12);
}

// For a bar 16 wide and 200 high the arrows take 16 each and the track 168. With 10 of 40 rows
// visible the thumb is 168 * 10 / 40 = 42 high, and top row 15 of at most 30 puts it 126 * 15 / 30
// = 63 below the track's start.
ListBarGeometry ListBarOf(const RECT& bar, int top, int rows, int count) {
  ListBarGeometry g;
  g.bar = bar;
  // A third of the height at most, so that a very short bar still has room for both arrows and a
  // track.
  int arrow = std::min(static_cast<int>(bar.right - bar.left), (bar.bottom - bar.top) / 3);
  g.up = RECT{bar.left, bar.top, bar.right, bar.top + arrow};
  g.down = RECT{bar.left, bar.bottom - arrow, bar.right, bar.bottom};
  g.track = RECT{bar.left, g.up.bottom, bar.right, g.down.top};
  int trackLen = g.track.bottom - g.track.top;
  g.thumbSize = std::max(8, trackLen * rows / std::max(count, 1));
  // Applied after the minimum of 8, so the thumb never outgrows the track. When all rows fit, it
  // fills the track and cannot move.
  g.thumbSize = std::min(g.thumbSize, trackLen);
  // At least 1, which avoids dividing by zero when there is nothing to scroll.
  int maxTop = std::max(count - rows, 1);
  g.thumbTop = g.track.top + (trackLen - g.thumbSize) * top / maxTop;
  return g;
}

// Paints from back to front: the trough with its left edge, the arrow boxes, then the thumb over
// the track.
void PaintListBar(HDC dc, const ListBarGeometry& g) {
  FillSolid(dc, g.bar, GetSysColor(COLOR_SCROLLBAR));
  FillSolid(dc, RECT{g.bar.left, g.bar.top, g.bar.left + 1, g.bar.bottom},
            GetSysColor(COLOR_WINDOWFRAME));
  for (const RECT* box : {&g.up, &g.down}) {
    FillSolid(dc, *box, GetSysColor(COLOR_BTNFACE));
    FrameSolid(dc, *box, GetSysColor(COLOR_WINDOWFRAME));
  }
  DrawArrowGlyph(dc, g.up, 2, GetSysColor(COLOR_BTNTEXT));
  DrawArrowGlyph(dc, g.down, 3, GetSysColor(COLOR_BTNTEXT));
  RECT thumb{g.track.left, g.thumbTop, g.track.right, g.thumbTop + g.thumbSize};
  FillSolid(dc, thumb, GetSysColor(COLOR_BTNFACE));
  FrameSolid(dc, thumb, GetSysColor(COLOR_WINDOWFRAME));
}

}  // namespace platform::dialogs

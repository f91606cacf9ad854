// Inside the list controls: the items of a combo box or a list box, and how both sort, find,
// draw and scroll them.
#pragma once

#include <string>
#include <vector>

#include "user/dialog_internal.h"

namespace platform::dialogs {

struct ListItem {
  std::string text;
  LPARAM data = 0;
};

// What kind of list a control holds (its style, read once per call).
struct ListKind {
  UINT ctlType = ODT_LISTBOX;  // ODT_COMBOBOX or ODT_LISTBOX, for the owner's messages
  bool sorted = false;
  bool hasStrings = true;
  bool ownerDraw = false;
};

// Where a new item goes: at the end, or sorted (strings without regard to case, other items
// by WM_COMPAREITEM to the control's parent).
int ListInsertPosition(HWND control, const ListKind& kind, const std::vector<ListItem>& items,
                       const ListItem& item);
// The first item after `start` (-1: from the top, wrapping) whose text begins with the key
// (or equals it) without regard to case; items without strings compare their data. -1: none.
int ListFind(const ListKind& kind, const std::vector<ListItem>& items, WPARAM start, LPARAM key,
             bool exact);
// WM_DELETEITEM to the parent for an owner-drawn item about to go.
void ListDeleteNotice(HWND control, const ListKind& kind, const std::vector<ListItem>& items,
                      int index);
// Draws one item: WM_DRAWITEM to the parent for owner-drawn lists, else the text, selected
// in the highlight colours.
void DrawListItem(HWND control, const ListKind& kind, HDC dc, const std::vector<ListItem>& items,
                  int index, UINT action, UINT state, const RECT& r);

// The item messages a combo box and a list box share, by what they do.
enum class ListOp {
  None,
  Add,     // lParam: the text or the data; sorted where the list sorts
  Insert,  // wParam: index, -1 for the end
  Delete,  // wParam: index; gives the remaining count
  Reset,
  Count,
  GetCurSel,
  SetCurSel,  // wParam: index, -1 (or any invalid index) for none
  GetText,    // lParam: buffer for the text (the data for items without strings)
  GetTextLen,
  GetData,
  SetData,
  Find,  // wParam: start after; by prefix
  FindExact,
  Select,  // Find, then SetCurSel
};
struct ListMessageOp {
  UINT message;
  ListOp op;
};
// The operation a message stands for in a table, None when it is not an item message.
ListOp ListOpOf(const ListMessageOp* table, size_t count, UINT message);
// True for the operations that change the items or the selection.
bool ListOpChanges(ListOp op);

// The items and the selection a list control holds.
struct ListItems {
  std::vector<ListItem> items;
  int cur = -1;
  int Count() const { return static_cast<int>(items.size()); }
};
// Carries out an item operation; -1 for an error (CB_ERR and LB_ERR alike).
LRESULT ListItemsMessage(HWND control, const ListKind& kind, ListItems& list, ListOp op,
                         WPARAM wParam, LPARAM lParam);

// The vertical scroll bar inside a list: its parts for a bar rectangle.
struct ListBarGeometry {
  RECT bar, up, down, track;
  int thumbTop = 0, thumbSize = 0;
};
ListBarGeometry ListBarOf(const RECT& bar, int top, int rows, int count);
void PaintListBar(HDC dc, const ListBarGeometry& g);
int ListScrollBarWidth();

}  // namespace platform::dialogs

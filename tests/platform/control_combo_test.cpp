// The drop-down combo box: plain sorted and unsorted lists, owner-drawn items sorted by
// WM_COMPAREITEM and drawn by WM_DRAWITEM, the list messages, and the user's selection by
// mouse and keys with CBN_SELCHANGE.
#include <gtest/gtest.h>

#include <string>

#include "dialog_test_program.h"

using namespace dialog_test;
using namespace quorvel::test;

namespace {

// Shows a dialog with three drop-down lists and checks them through messages, keys, mouse clicks
// and screen pixels. Handle plays the parent: it fills the two text lists, and for the owner-drawn
// one it gives the item height, compares items and paints them, noting its calls in drawn,
// compares and measures. ComboSession installs Handle, starts the dialog and sends messages on the
// program's thread. Tests clear drawn or dialogSeen just before a step, so that what they then
// read comes from that step alone.
constexpr int kPlain = 262, kSorted = 286, kOwner = 271;
constexpr DWORD kDrop = WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;

// The order is also the Tab order, so kPlain has the focus at the start. A combo's height takes in
// its dropped list, which is why boxes 60 units high can stand 18 units apart.
const DialogControl kControls[] = {
    {kComboBoxClass, "", kPlain, kDrop, 4, 4, 100, 60},
    {kComboBoxClass, "", kSorted, kDrop | CBS_SORT, 4, 22, 100, 60},
    {kComboBoxClass, "", kOwner, kDrop | CBS_SORT | CBS_OWNERDRAWFIXED, 4, 40, 100, 80},
    {kButtonClass, "OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 110, 4, 40, 14},
};
// The last value is the number of entries in kControls and has to change with it.
const DialogTemplate kTemplate = {kDialogStyle, 10,       10, 160,       120,
                                  "Lists",      "System", 10, kControls, 4};

// What one WM_DRAWITEM for the owner-drawn combo asked for, kept so that tests can check the order
// and states of the drawing.
struct Drawn {
  int item;
  UINT action;
  UINT state;
  LPARAM data;
  bool inList;  // drawn into the drop-down list (not the selection field)
};
// Filled by Handle on the program's thread, in the order the draw requests arrive.
std::vector<Drawn> drawn;
int compares = 0, measures = 0;

// Owner-drawn items are numbers; the parent sorts them by value.
BOOL Handle(HWND d, UINT m, WPARAM, LPARAM l) {
  switch (m) {
    case WM_MEASUREITEM: {
      auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
      if (mi->CtlID == kOwner) {
        ++measures;
        EXPECT_EQ(mi->CtlType, ODT_COMBOBOX);
        // CB_GETITEMHEIGHT later has to report this same height.
        mi->itemHeight = 20;
      }
      return TRUE;
    }
    case WM_COMPAREITEM: {
      auto* ci = reinterpret_cast<COMPAREITEMSTRUCT*>(l);
      if (ci->CtlID != kOwner) return FALSE;
      ++compares;
      // The sign gives the order: for 10 and 20 it is -1, so 10 comes first. Equal values give 0.
      return ci->itemData1 < ci->itemData2 ? -1 : ci->itemData1 > ci->itemData2 ? 1 : 0;
    }
    case WM_DRAWITEM: {
      auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(l);
      if (di->CtlID != kOwner) return FALSE;
      // The list's rows start just inside its one-pixel border, the field's item further in.
      drawn.push_back(
          {di->itemID, di->itemAction, di->itemState, di->itemData, di->rcItem.left == 1});
      RECT r = di->rcItem;
      HBRUSH b = CreateSolidBrush(RGB(0, 128, 0));
      // Paints only when the whole item is wanted; calls for a change of focus or selection are
      // recorded but leave the pixels as they are.
      if (di->itemAction & ODA_DRAWENTIRE) FillRect(di->hDC, &r, b);
      // A brush is made for each call, so it has to be freed for each call as well.
      DeleteObject(b);
      return TRUE;
    }
    case WM_INITDIALOG:
      // kOwner gets no items here, so its tests start from an empty list.
      for (const char* t : {"Specific", "Daily", "Weekdays"})
        SendDlgItemMessage(d, kPlain, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
      for (const char* t : {"Whittington", "st. Michael", "Westminster"})
        SendDlgItemMessage(d, kSorted, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
      return FALSE;
    default:
      return FALSE;
  }
}

struct ComboSession {
  std::unique_ptr<Session> session;
  ComboSession() {
    // Has to be set before the dialog starts, because WM_MEASUREITEM and WM_INITDIALOG arrive
    // while it is being created.
    handler = Handle;
    session = StartDialog(kTemplate);
    // Drops what was recorded during creation, so that NoticesFrom reports only what the test
    // causes.
    dialogSeen.clear();
  }
  Session& s() { return *session; }
  HWND Item(int id) { return DialogItem(s(), dialog, id); }
  LRESULT Send(int id, UINT m, WPARAM w = 0, LPARAM l = 0) {
    // The message is sent on the program's thread and its result brought back, so pointers passed
    // in l need to last only for this call.
    return s().OnProgram([&] { return SendDlgItemMessage(dialog, id, m, w, l); });
  }
  LRESULT SendText(int id, UINT m, WPARAM w, const char* text) {
    return Send(id, m, w, reinterpret_cast<LPARAM>(text));
  }
};

TEST(ComboBox, PlainListsKeepInsertionOrderOrSortWithoutRegardToCase) {
  ComboSession c;
  EXPECT_EQ(ComboEntries(c.s(), c.Item(kPlain)),
            (std::vector<std::string>{"Specific", "Daily", "Weekdays"}));
  // "st. Michael" comes first only because case is ignored: by character code a small s sorts
  // after a capital W.
  EXPECT_EQ(ComboEntries(c.s(), c.Item(kSorted)),
            (std::vector<std::string>{"st. Michael", "Westminster", "Whittington"}));
  EXPECT_EQ(c.SendText(kSorted, CB_ADDSTRING, 0, "Big Ben"), 0);
  // CB_INSERTSTRING puts the text at the given index even in a sorted list, whereas CB_ADDSTRING
  // above found place 0 by itself.
  EXPECT_EQ(c.SendText(kSorted, CB_INSERTSTRING, 2, "unsorted here"), 2);
  EXPECT_EQ(ComboEntries(c.s(), c.Item(kSorted)),
            (std::vector<std::string>{"Big Ben", "st. Michael", "unsorted here", "Westminster",
                                      "Whittington"}));
}

TEST(ComboBox, FindAndSelectGoByPrefixWithoutRegardToCase) {
  ComboSession c;
  // The sorted list is st. Michael 0, Westminster 1, Whittington 2. The start index is the entry
  // before the first one searched, so -1 covers the list from its top.
  EXPECT_EQ(c.SendText(kSorted, CB_FINDSTRING, static_cast<WPARAM>(-1), "W"), 1);
  EXPECT_EQ(c.SendText(kSorted, CB_FINDSTRING, 1, "w"), 2) << "searches after the start";
  EXPECT_EQ(c.SendText(kSorted, CB_FINDSTRING, 2, "w"), 1) << "and wraps around";
  EXPECT_EQ(c.SendText(kSorted, CB_FINDSTRING, static_cast<WPARAM>(-1), "ST. m"), 0);
  EXPECT_EQ(c.SendText(kSorted, CB_FINDSTRING, static_cast<WPARAM>(-1), "x"), CB_ERR);
  EXPECT_EQ(c.SendText(kSorted, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), "WESTMINSTER"), 1);
  EXPECT_EQ(c.SendText(kSorted, CB_SELECTSTRING, static_cast<WPARAM>(-1), "whi"), 2);
  EXPECT_EQ(c.Send(kSorted, CB_GETCURSEL), 2);
  EXPECT_EQ(ControlText(c.s(), c.Item(kSorted)), "Whittington");
  EXPECT_TRUE(NoticesFrom(kSorted).empty()) << "a program's selection is not the user's";
}

TEST(ComboBox, ListMessagesKeepTextsDataAndSelection) {
  ComboSession c;
  EXPECT_EQ(c.Send(kPlain, CB_GETCOUNT), 3);
  EXPECT_EQ(c.Send(kPlain, CB_GETCURSEL), CB_ERR);
  EXPECT_EQ(c.Send(kPlain, CB_SETCURSEL, 2), 2);
  EXPECT_EQ(c.Send(kPlain, CB_SETITEMDATA, 1, 0x1234), CB_OKAY);
  EXPECT_EQ(c.Send(kPlain, CB_GETITEMDATA, 1), 0x1234);
  EXPECT_EQ(c.Send(kPlain, CB_GETITEMDATA, 7), CB_ERR);
  EXPECT_EQ(c.Send(kPlain, CB_GETLBTEXTLEN, 0), 8);
  char text[16] = {};
  // The returned length, 8 for "Specific", leaves out the terminating null, so the buffer has to
  // hold at least one more character.
  EXPECT_EQ(c.Send(kPlain, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text)), 8);
  EXPECT_STREQ(text, "Specific");
  // Deleting returns how many entries are left. Those behind move up by one, so the selection goes
  // from 2 to 1 and the data of entry 1 is found at 0 below.
  EXPECT_EQ(c.Send(kPlain, CB_DELETESTRING, 0), 2);
  EXPECT_EQ(c.Send(kPlain, CB_GETCURSEL), 1) << "the selection moves with its entry";
  EXPECT_EQ(c.Send(kPlain, CB_GETITEMDATA, 0), 0x1234);
  EXPECT_EQ(c.Send(kPlain, CB_DELETESTRING, 1), 1);
  EXPECT_EQ(c.Send(kPlain, CB_GETCURSEL), CB_ERR) << "deleting the selected entry";
  EXPECT_EQ(c.Send(kPlain, CB_DELETESTRING, 5), CB_ERR);
  // Index -1 clears the selection, and CB_ERR is the regular answer to that, not a sign of
  // failure.
  EXPECT_EQ(c.Send(kPlain, CB_SETCURSEL, static_cast<WPARAM>(-1)), CB_ERR);
  EXPECT_EQ(c.Send(kPlain, CB_RESETCONTENT), CB_OKAY);
  EXPECT_EQ(c.Send(kPlain, CB_GETCOUNT), 0);
}

TEST(ComboBox, OwnerDrawnItemsAreSortedByCompareItemAndDrawnByDrawItem) {
  ComboSession c;
  EXPECT_EQ(measures, 1);
  EXPECT_EQ(c.Send(kOwner, CB_GETITEMHEIGHT), 20) << "the height WM_MEASUREITEM gave";
  // The combo keeps no strings, so the last argument is the item's value itself and not a pointer
  // to text.
  for (LPARAM v : {30, 10, 20, 5}) c.Send(kOwner, CB_ADDSTRING, 0, v);
  EXPECT_GT(compares, 0);
  std::vector<LPARAM> order;
  for (int i = 0; i < 4; ++i) order.push_back(c.Send(kOwner, CB_GETITEMDATA, i));
  EXPECT_EQ(order, (std::vector<LPARAM>{5, 10, 20, 30}));
  EXPECT_EQ(c.Send(kOwner, CB_FINDSTRING, static_cast<WPARAM>(-1), 20), 2)
      << "items without strings are found by their data";

  // Selects the value 10, at index 1 after sorting. It is done before drawn is cleared, so that
  // drawing is not counted.
  c.Send(kOwner, CB_SETCURSEL, 1);
  drawn.clear();
  ClickControlAt(c.s(), c.Item(kOwner), 10, 5);  // opens the list
  HWND list = DropDownList(c.s(), c.Item(kOwner));
  ASSERT_TRUE(list);
  // Every entry is drawn whole in the list, the selected one selected and focused.
  std::vector<int> rows;
  for (const Drawn& d : drawn) {
    if (!d.inList) continue;
    EXPECT_EQ(d.action, ODA_DRAWENTIRE);
    rows.push_back(d.item);
    EXPECT_EQ(d.state & (ODS_SELECTED | ODS_FOCUS), d.item == 1 ? ODS_SELECTED | ODS_FOCUS : 0u);
  }
  EXPECT_EQ(rows, (std::vector<int>{0, 1, 2, 3}));
  // A key moves the selection: the old entry loses focus and selection, the new one gains them.
  drawn.clear();
  Press(c.s(), VK_DOWN);
  std::vector<std::tuple<int, UINT, UINT>> steps;
  // Leaves out the selection field, which is drawn through the same handler.
  for (const Drawn& d : drawn)
    if (d.inList) steps.emplace_back(d.item, d.action, d.state & (ODS_SELECTED | ODS_FOCUS));
  std::vector<std::tuple<int, UINT, UINT>> want = {{1, ODA_FOCUS, ODS_SELECTED},
                                                   {1, ODA_SELECT, 0u},
                                                   {2, ODA_SELECT, ODS_SELECTED},
                                                   {2, ODA_FOCUS, ODS_SELECTED | ODS_FOCUS}};
  EXPECT_EQ(steps, want);
  // Focus comes first because the click took it from the first combo. The CB_SETCURSEL above left
  // no notice; the one CBN_SELCHANGE is from the Down key.
  EXPECT_EQ(NoticesFrom(kOwner), (std::vector<UINT>{CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELCHANGE}));
  // Enter closes the list; the field shows the chosen entry.
  drawn.clear();
  Press(c.s(), VK_RETURN);
  EXPECT_FALSE(DropDownList(c.s(), c.Item(kOwner)));
  EXPECT_TRUE(FindDialog(c.s(), "Lists")) << "Enter went to the list, not the dialog";
  bool field = false;
  for (const Drawn& d : drawn)
    if (!d.inList && d.item == 2 && d.action == ODA_DRAWENTIRE && d.data == 20) field = true;
  EXPECT_TRUE(field);
  // What WM_DRAWITEM painted is on the screen.
  RECT r = c.s().WindowRect(c.Item(kOwner));
  // 0x008000 is the green of Handle's brush, 128 being 0x80; the mask drops the pixel's top byte.
  EXPECT_EQ(c.s().PixelAt(r.left + 6, (r.top + r.bottom) / 2) & 0xFFFFFF, 0x008000u);
}

TEST(ComboBox, KeysChangeTheSelectionAndTellTheParent) {
  ComboSession c;
  // With the three texts from Handle this makes 15 entries: Specific 0, Daily 1, Weekdays 2 and
  // Item 0 to Item 11 at 3 to 14.
  for (int i = 0; i < 12; ++i) {
    std::string t = "Item " + std::to_string(i);
    c.SendText(kPlain, CB_ADDSTRING, 0, t.c_str());
  }
  c.Send(kPlain, CB_SETCURSEL, 0);
  ASSERT_TRUE(HasFocus(c.s(), c.Item(kPlain)));
  struct Case {
    int vk;
    int selection;
  };
  // Each case starts where the one before ended: 0, 1, 2, 1, 14, 0, 2, 3. The letters jump to the
  // next entry beginning with them, w to Weekdays and i to Item 0.
  const Case cases[] = {{VK_DOWN, 1}, {VK_DOWN, 2}, {VK_UP, 1}, {VK_END, 14},
                        {VK_HOME, 0}, {'W', 2},     {'I', 3}};
  int expectedNotices = 0;
  int previous = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.vk);
    if (k.vk == 'W' || k.vk == 'I')
      c.s().TypeChar(static_cast<uint32_t>(k.vk + 32));
    else
      Press(c.s(), k.vk);
    int now = ComboSelection(c.s(), c.Item(kPlain));
    EXPECT_EQ(now, k.selection);
    // A notice is expected only when the selection really moved. The count runs on over the cases,
    // so a missing or doubled notice shows at the key that caused it.
    if (now != previous) ++expectedNotices;
    previous = now;
    EXPECT_EQ(static_cast<int>(NoticesFrom(kPlain).size()), expectedNotices);
  }
  for (UINT code : NoticesFrom(kPlain)) EXPECT_EQ(code, CBN_SELCHANGE);
  Press(c.s(), VK_NEXT);
  // One step from entry 3 would reach 4, so anything beyond that is more than a single move.
  EXPECT_GT(ComboSelection(c.s(), c.Item(kPlain)), 4) << "Page Down moves by a page";
  Press(c.s(), VK_END);
  dialogSeen.clear();
  // The last entry is already selected, so Down changes nothing and the parent must hear nothing.
  Press(c.s(), VK_DOWN);
  EXPECT_TRUE(NoticesFrom(kPlain).empty());
}

TEST(ComboBox, TheDropDownOpensAndClosesLikeAList) {
  ComboSession c;
  HWND combo = c.Item(kPlain);
  Press(c.s(), VK_F4);
  EXPECT_TRUE(DropDownList(c.s(), combo));
  Press(c.s(), VK_ESCAPE);
  EXPECT_FALSE(DropDownList(c.s(), combo));
  EXPECT_TRUE(FindDialog(c.s(), "Lists")) << "Escape closed only the list";
  Press(c.s(), VK_DOWN, kAlt);
  HWND list = DropDownList(c.s(), combo);
  ASSERT_TRUE(list);
  RECT lr = c.s().WindowRect(list), cr = c.s().WindowRect(combo);
  EXPECT_EQ(lr.top, cr.bottom) << "the list hangs below the field";
  EXPECT_EQ(lr.left, cr.left);
  EXPECT_TRUE(c.s().IsVisible(list));
  c.s().Click(cr.right + 150, cr.top);  // elsewhere
  EXPECT_FALSE(DropDownList(c.s(), combo));
  // Opening the list and leaving it by Escape or a click elsewhere must not choose an entry; none
  // was selected to begin with.
  EXPECT_EQ(ComboSelection(c.s(), combo), -1);
  dialogSeen.clear();
  ChooseComboEntry(c.s(), combo, 2);
  EXPECT_EQ(ComboSelection(c.s(), combo), 2);
  EXPECT_FALSE(DropDownList(c.s(), combo));
  auto notices = NoticesFrom(kPlain);
  // Counts this one code, since opening and closing the list send notices of their own.
  EXPECT_EQ(std::count(notices.begin(), notices.end(), CBN_SELCHANGE), 1);
  EXPECT_EQ(ControlText(c.s(), combo), "Weekdays");
  c.s().OnProgram([&] { SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0); });
  EXPECT_TRUE(DropDownList(c.s(), combo));
  c.s().OnProgram([&] { SendMessage(combo, CB_SHOWDROPDOWN, FALSE, 0); });
  EXPECT_FALSE(DropDownList(c.s(), combo));
}

TEST(ComboBox, ALongListScrollsAndItsHiddenEntriesCanBeChosen) {
  ComboSession c;
  HWND combo = c.Item(kPlain);
  for (int i = 0; i < 30; ++i) {
    std::string t = "Voice " + std::to_string(i);
    c.SendText(kPlain, CB_ADDSTRING, 0, t.c_str());
  }
  ClickControl(c.s(), combo);
  HWND list = DropDownList(c.s(), combo);
  ASSERT_TRUE(list);
  // Closes the list again so that ChooseComboEntry starts from a closed combo, as in the test
  // above.
  Press(c.s(), VK_ESCAPE);
  dialogSeen.clear();
  ChooseComboEntry(c.s(), combo, 25);
  EXPECT_EQ(ComboSelection(c.s(), combo), 25);
  // Three entries stand before the voices, so index 25 is Voice 25 - 3 = 22.
  EXPECT_EQ(ControlText(c.s(), combo), "Voice 22");
}

TEST(ComboBox, AnEmptyOwnerDrawnListStillDrawsItsFieldWithItemMinusOne) {
  ComboSession c;
  drawn.clear();
  c.s().OnProgram([&] {
    InvalidateRect(GetDlgItem(dialog, kOwner), nullptr, FALSE);
    // UpdateWindow paints at once, so the draw requests are in drawn by the time OnProgram
    // returns.
    UpdateWindow(GetDlgItem(dialog, kOwner));
  });
  ASSERT_FALSE(drawn.empty());
  for (const Drawn& d : drawn) {
    EXPECT_EQ(d.item, -1);
    EXPECT_EQ(d.action, ODA_DRAWENTIRE);
    EXPECT_EQ(d.data, 0);
  }
  EXPECT_EQ(c.Send(kOwner, CB_GETCURSEL), CB_ERR);
  EXPECT_EQ(c.Send(kOwner, CB_GETITEMDATA, 0), CB_ERR);
  EXPECT_EQ(c.Send(kOwner, CB_DELETESTRING, 0), CB_ERR);
}

}  // namespace

// The list box control: its messages, sorting, owner drawing, and selection by mouse and keys.
#include <gtest/gtest.h>

#include <string>

#include "dialog_test_program.h"

using namespace dialog_test;
using namespace quorvel::test;

namespace {

constexpr int kList = 401, kOwnerList = 402;

// Both lists carry LBS_SORT, but the owner drawn one has no LBS_HASSTRINGS, so it keeps only the
// item data and has to ask its parent for the order. The count 3 in the template below must follow
// the length of this array.
const DialogControl kControls[] = {
    {kListBoxClass, "", kList, WS_VISIBLE | WS_TABSTOP | WS_BORDER | LBS_NOTIFY | LBS_SORT, 4, 4,
     80, 50},
    {kListBoxClass, "", kOwnerList,
     WS_VISIBLE | WS_TABSTOP | WS_BORDER | LBS_NOTIFY | LBS_SORT | LBS_OWNERDRAWFIXED, 90, 4, 60,
     50},
    {kButtonClass, "OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 4, 60, 40, 14},
};
const DialogTemplate kTemplate = {kDialogStyle, 10,       10, 160,       80,
                                  "Lists",      "System", 10, kControls, 3};

std::vector<std::pair<int, UINT>> ownerDrawn;  // item, state

// Answers as the parent of both lists. The value returned for WM_COMPAREITEM is the order itself
// (-1, 0 or 1), so it must reach the list box unchanged; for the items 3 and 1 it is 1, and 3 goes
// after 1.
BOOL Handle(HWND, UINT m, WPARAM, LPARAM l) {
  if (m == WM_MEASUREITEM) {
    auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
    if (mi->CtlID == kOwnerList) mi->itemHeight = 18;
    return TRUE;
  }
  if (m == WM_COMPAREITEM) {
    auto* ci = reinterpret_cast<COMPAREITEMSTRUCT*>(l);
    EXPECT_EQ(ci->CtlType, ODT_LISTBOX);
    return ci->itemData1 < ci->itemData2 ? -1 : ci->itemData1 > ci->itemData2 ? 1 : 0;
  }
  if (m == WM_DRAWITEM) {
    auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(l);
    if (di->itemAction == ODA_DRAWENTIRE) ownerDrawn.emplace_back(di->itemID, di->itemState);
    return TRUE;
  }
  return FALSE;
}

struct ListSession {
  std::unique_ptr<Session> session;
  // The handler has to be in place before the dialog starts, because a fixed-height owner drawn
  // list sends WM_MEASUREITEM while it is being created.
  ListSession() {
    handler = Handle;
    session = StartDialog(kTemplate);
    for (int i = 0; i < 20; ++i) {
      // The leading zero makes the text order equal the number order ("Entry 02" before "Entry
      // 10"), so in the sorted list the index of an entry is its number.
      std::string t = "Entry " + std::string(i < 10 ? "0" : "") + std::to_string(i);
      Send(kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
    }
    dialogSeen.clear();
  }
  Session& s() { return *session; }
  HWND Item(int id) { return DialogItem(s(), dialog, id); }
  LRESULT Send(int id, UINT m, WPARAM w = 0, LPARAM l = 0) {
    return s().OnProgram([&] { return SendDlgItemMessage(dialog, id, m, w, l); });
  }
};

TEST(ListBox, MessagesKeepSortedTextsDataAndSelection) {
  ListSession l;
  EXPECT_EQ(l.Send(kList, LB_GETCOUNT), 20);
  // "entry 05b" lands right after "Entry 05" at index 5 in spite of its small letter, and moves
  // the entries from 06 on by one. So "Entry 10" is found at 11 and "Entry 19" at 20 below.
  EXPECT_EQ(l.Send(kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("entry 05b")), 6);
  char text[32] = {};
  EXPECT_EQ(l.Send(kList, LB_GETTEXT, 6, reinterpret_cast<LPARAM>(text)), 9);
  EXPECT_STREQ(text, "entry 05b");
  EXPECT_EQ(
      l.Send(kList, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("ENTRY 1")),
      11);
  EXPECT_EQ(
      l.Send(kList, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("entry 19")),
      20);
  EXPECT_EQ(l.Send(kList, LB_GETCURSEL), 20);
  EXPECT_GT(l.Send(kList, LB_GETTOPINDEX), 0) << "the selection is brought into view";
  EXPECT_EQ(l.Send(kList, LB_SETITEMDATA, 3, 77), LB_OKAY);
  // Deleting row 0 leaves 20 of 21 rows and shifts the rest: the data set at 3 is read at 2, and
  // the selection goes from 20 to 19.
  EXPECT_EQ(l.Send(kList, LB_DELETESTRING, 0), 20);
  EXPECT_EQ(l.Send(kList, LB_GETITEMDATA, 2), 77);
  EXPECT_EQ(l.Send(kList, LB_GETCURSEL), 19);
  EXPECT_EQ(l.Send(kList, LB_RESETCONTENT), LB_OKAY);
  EXPECT_EQ(l.Send(kList, LB_GETCURSEL), LB_ERR);
  EXPECT_TRUE(NoticesFrom(kList).empty()) << "a program's changes are not the user's";
}

TEST(ListBox, ClicksAndKeysSelectAndTellTheParent) {
  ListSession l;
  HWND list = l.Item(kList);
  RECT item{};
  l.s().OnProgram([&] { SendMessage(list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&item)); });
  ClickControlAt(l.s(), list, item.left + 5, (item.top + item.bottom) / 2);
  EXPECT_TRUE(HasFocus(l.s(), list));
  EXPECT_EQ(l.Send(kList, LB_GETCURSEL), 2);
  Press(l.s(), VK_DOWN);
  EXPECT_EQ(l.Send(kList, LB_GETCURSEL), 3);
  Press(l.s(), VK_END);
  EXPECT_EQ(l.Send(kList, LB_GETCURSEL), 19);
  Press(l.s(), VK_HOME);
  EXPECT_EQ(l.Send(kList, LB_GETTOPINDEX), 0);
  Press(l.s(), VK_NEXT);
  EXPECT_GT(l.Send(kList, LB_GETCURSEL), 1);
  l.s().TypeChar('e');
  // Click, Down, End, Home, Page Down, a letter: each a change.
  auto notices = NoticesFrom(kList);
  EXPECT_EQ(std::count(notices.begin(), notices.end(), LBN_SELCHANGE), 6);
  Press(l.s(), VK_TAB);
  EXPECT_EQ(NoticesFrom(kList).back(), LBN_KILLFOCUS);
}

TEST(ListBox, ItsScrollBarMovesTheRowsShown) {
  ListSession l;
  HWND list = l.Item(kList);
  RECT r = l.s().WindowRect(list);
  int bar = GetSystemMetrics(SM_CXVSCROLL);
  l.s().Click(r.right - 1 - bar / 2, r.bottom - 1 - bar / 2);  // the down arrow
  EXPECT_EQ(l.Send(kList, LB_GETTOPINDEX), 1);
  // The top row is 1 before this click, so a result above 2 shows a step of more than one line.
  l.s().Click(r.right - 1 - bar / 2, r.bottom - 1 - bar - 4);  // the page below the thumb
  EXPECT_GT(l.Send(kList, LB_GETTOPINDEX), 2);
  l.s().Click(r.right - 1 - bar / 2, r.top + 1 + bar / 2);  // the up arrow
  EXPECT_EQ(l.Send(kList, LB_GETCURSEL), LB_ERR) << "scrolling selects nothing";
}

TEST(ListBox, OwnerDrawnItemsAreMeasuredSortedAndDrawnByTheParent) {
  ListSession l;
  EXPECT_EQ(l.Send(kOwnerList, LB_GETITEMHEIGHT), 18);
  for (LPARAM v : {3, 1, 2}) l.Send(kOwnerList, LB_ADDSTRING, 0, v);
  EXPECT_EQ(l.Send(kOwnerList, LB_GETITEMDATA, 0), 1);
  EXPECT_EQ(l.Send(kOwnerList, LB_GETITEMDATA, 2), 3);
  l.Send(kOwnerList, LB_SETCURSEL, 1);
  // Draws from filling the list and from the selection are dropped, so that only the repaint asked
  // for next is compared.
  ownerDrawn.clear();
  l.s().OnProgram([&] { InvalidateRect(GetDlgItem(dialog, kOwnerList), nullptr, TRUE); });
  // Row 1 has ODS_SELECTED without ODS_FOCUS, since selecting by message does not give the list
  // the focus.
  std::vector<std::pair<int, UINT>> want = {{0, 0u}, {1, ODS_SELECTED}, {2, 0u}};
  EXPECT_EQ(ownerDrawn, want);
}

}  // namespace

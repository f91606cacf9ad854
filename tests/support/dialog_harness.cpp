// Working dialogs through the session harness.
#include "support/dialog_harness.h"

#include <gtest/gtest.h>

#include "user/dialog_internal.h"

namespace quorvel::test {

namespace {

// Finds dialogs and controls, works out where they lie on the screen, and clicks, types and drags
// there through the session's input. Window lookups and control messages run on the program thread
// through OnProgram, while input is injected from the test thread and returns once the program
// waits again. So each step can rely on the effect of the one before it. Positions are read afresh
// for each action, and a failed assertion ends only the helper it stands in.
struct FindState {
  const char* caption;
  HWND found;
};

// Returning TRUE goes on to the next window and FALSE stops, so the first match wins. A null
// caption matches any visible dialog.
BOOL CALLBACK FindDialogProc(HWND hwnd, LPARAM data) {
  auto* f = reinterpret_cast<FindState*>(data);
  char cls[64] = {};
  GetClassName(hwnd, cls, sizeof cls);
  if (std::string(cls) != kDialogClass || !IsWindowVisible(hwnd)) return TRUE;
  if (f->caption) {
    // The buffer holds 255 characters and the terminator, so a longer caption is cut and cannot
    // match.
    char text[256] = {};
    GetWindowText(hwnd, text, sizeof text);
    if (std::string(text) != f->caption) return TRUE;
  }
  f->found = hwnd;
  return FALSE;
}

POINT Centre(const RECT& r) {
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

}  // namespace

HWND FindDialog(Session& s, const char* caption) {
  return s.OnProgram([&] {
    FindState f{caption, HWND()};
    EnumWindows(FindDialogProc, reinterpret_cast<LPARAM>(&f));
    return f.found;
  });
}

HWND TopMessageBox(Session& s, const char* caption) {
  return s.OnProgram([&] {
    struct Data {
      const char* caption;
      HWND found;
    } d{caption, HWND()};
    EnumWindows(
        [](HWND hwnd, LPARAM p) -> BOOL {
          auto* d = reinterpret_cast<Data*>(p);
          // A fresh state for each window: FindDialogProc is called directly as a test of this one
          // window and its return value is ignored, so only `found` tells a match. A dialog that
          // is no message box is passed over and the search goes on below it.
          FindState f{d->caption, HWND()};
          FindDialogProc(hwnd, reinterpret_cast<LPARAM>(&f));
          if (f.found && platform::dialogs::IsMessageBox(hwnd)) {
            d->found = hwnd;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&d));
    return d.found;
  });
}

HWND DialogItem(Session& s, HWND dialog, int id) {
  return s.OnProgram([&] { return GetDlgItem(dialog, id); });
}

RECT ScreenRect(Session& s, HWND control) {
  return s.WindowRect(control);
}

void ClickControl(Session& s, HWND control) {
  ASSERT_TRUE(control) << "no such control";
  POINT p = Centre(ScreenRect(s, control));
  s.Click(p.x, p.y);
}

void ClickControlAt(Session& s, HWND control, int x, int y) {
  RECT r = ScreenRect(s, control);
  // The offsets count from the top left of the window rectangle, so a border counts too.
  s.Click(r.left + x, r.top + y);
}

void Press(Session& s, int vk, unsigned modifiers) {
  if (modifiers & kShift) s.KeyDown(VK_SHIFT);
  if (modifiers & kCtrl) s.KeyDown(VK_CONTROL);
  if (modifiers & kAlt) s.KeyDown(VK_MENU);
  s.PressKey(vk);
  // Released in the reverse order, so the key goes down and up inside all the held modifiers.
  if (modifiers & kAlt) s.KeyUp(VK_MENU);
  if (modifiers & kCtrl) s.KeyUp(VK_CONTROL);
  if (modifiers & kShift) s.KeyUp(VK_SHIFT);
}

void Type(Session& s, const std::string& text) {
  s.TypeText(text);
}

void DragScrollThumb(Session& s, HWND bar, int pixels) {
  RECT r = ScreenRect(s, bar);
  int minPos = 0, maxPos = 0, pos = 0;
  s.OnProgram([&] {
    GetScrollRange(bar, SB_CTL, &minPos, &maxPos);
    pos = GetScrollPos(bar, SB_CTL);
  });
  // The thumb is a square of the bar's height between two arrow boxes of that size.
  int thickness = r.bottom - r.top, length = r.right - r.left;
  // On a bar shorter than two squares the arrows share its length. `room`, the way the thumb's
  // left edge can travel, is then not positive and the thumb is taken to sit right after the
  // arrow.
  int arrow = std::min(thickness, length / 2);
  int room = length - 2 * arrow - thickness;
  // A bar 200 long and 16 high has arrow 16 and room 152; position 50 of 0 to 100 gives 16 + 76 =
  // 92, so the press lands at 100. An empty range would divide by zero, hence the test.
  int thumb = arrow + (maxPos > minPos && room > 0 ? (pos - minPos) * room / (maxPos - minPos) : 0);
  int x = r.left + thumb + thickness / 2, y = r.top + thickness / 2;
  s.MouseDown(x, y);
  int step = pixels >= 0 ? 3 : -3;
  int moved = 0;
  // Stops before overshooting: 10 pixels move to 3, 6 and 9, and the move after the loop adds the
  // last one. With 0 there is only a press and a release.
  while (std::abs(moved + step) <= std::abs(pixels)) {
    moved += step;
    s.MouseMove(x + moved, y);
  }
  if (moved != pixels) s.MouseMove(x + pixels, y);
  s.MouseUp(x + pixels, y);
}

HWND DropDownList(Session& s, HWND combo) {
  return s.OnProgram([&] { return platform::dialogs::DropDownOf(combo); });
}

void ChooseComboEntry(Session& s, HWND combo, int index) {
  ClickControl(s, combo);
  HWND list = DropDownList(s, combo);
  ASSERT_TRUE(list) << "the drop-down list did not open";
  // The rows are read again in each round because a click on an arrow changes `top`. The bound
  // turns an index the list doesn't have into a failure instead of an endless loop.
  for (int guard = 0; guard < 1000; ++guard) {
    auto [top, rows, itemHeight] = s.OnProgram([&] {
      auto info = platform::dialogs::DropDownRows(combo);
      return std::make_tuple(info.top, info.rows, info.itemHeight);
    });
    RECT lr = ScreenRect(s, list);
    if (index >= top && index < top + rows) {
      // The middle of the row, below a one-pixel border: with the list at 100, top 3, index 5 and
      // height 16 this is 100 + 1 + 32 + 8 = 141.
      int y = lr.top + 1 + (index - top) * itemHeight + itemHeight / 2;
      s.Click(lr.left + 8, y);
      return;
    }
    // Scroll with the list's arrow boxes at the right end.
    int bar = GetSystemMetrics(SM_CXVSCROLL);
    int x = lr.right - 1 - bar / 2;
    int y = index < top ? lr.top + 1 + bar / 2 : lr.bottom - 1 - bar / 2;
    s.Click(x, y);
  }
  FAIL() << "entry " << index << " never came into sight";
}

void AnswerMessageBox(Session& s, int buttonId) {
  HWND box = TopMessageBox(s);
  ASSERT_TRUE(box) << "no message box is open";
  HWND button = DialogItem(s, box, buttonId);
  ASSERT_TRUE(button) << "the message box has no button " << buttonId;
  ClickControl(s, button);
}

std::string ControlText(Session& s, HWND control) {
  return s.WindowText(control);
}

bool IsChecked(Session& s, HWND button) {
  // A third, indeterminate state counts as not checked.
  return s.OnProgram([&] { return SendMessage(button, BM_GETCHECK, 0, 0); }) == BST_CHECKED;
}

int ComboSelection(Session& s, HWND combo) {
  // CB_ERR, that is -1, when nothing is selected.
  return static_cast<int>(s.OnProgram([&] { return SendMessage(combo, CB_GETCURSEL, 0, 0); }));
}

namespace {
// The texts of a list's entries, through the control's messages for the count, an entry's
// length and its text.
std::vector<std::string> EntryTexts(Session& s, HWND control, UINT count, UINT length, UINT get) {
  // One task for the whole list, so the program can't change it between the count and the texts.
  return s.OnProgram([&] {
    std::vector<std::string> out;
    int n = static_cast<int>(SendMessage(control, count, 0, 0));
    for (int i = 0; i < n; ++i) {
      // The length leaves out the terminator that the get message writes: "abc" needs four bytes
      // and is cut back to three below.
      std::string text(static_cast<size_t>(SendMessage(control, length, i, 0)) + 1, '\0');
      SendMessage(control, get, i, reinterpret_cast<LPARAM>(text.data()));
      text.resize(text.size() - 1);
      out.push_back(text);
    }
    return out;
  });
}
}  // namespace

std::vector<std::string> ComboEntries(Session& s, HWND combo) {
  return EntryTexts(s, combo, CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT);
}

std::vector<std::string> ListEntries(Session& s, HWND list) {
  return EntryTexts(s, list, LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT);
}

bool HasFocus(Session& s, HWND control) {
  return s.Focus() == control;
}

std::pair<int, int> EditSelection(Session& s, HWND edit) {
  LRESULT r = s.OnProgram([&] { return SendMessage(edit, EM_GETSEL, 0, 0); });
  // The start is in the low word and the end in the high one: 0x00050002 gives {2, 5}.
  return {static_cast<int>(LOWORD(r)), static_cast<int>(HIWORD(r))};
}

int ScrollPosition(Session& s, HWND bar) {
  return s.OnProgram([&] { return GetScrollPos(bar, SB_CTL); });
}

}  // namespace quorvel::test

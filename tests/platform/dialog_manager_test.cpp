// The dialog manager through the harness: focus order and notifications, the dialog keyboard,
// the modal loop (owner disabled, idle messages, timers, hooks, nesting).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "dialog_test_program.h"

using namespace dialog_test;
using namespace quorvel::test;

namespace {

constexpr DWORD kEdit = WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;

// The order here is the tab order. The label stands right before field 101, so that its mnemonic N
// leads there; being without WS_TABSTOP it is passed over by Tab. The & marks the mnemonic letter,
// so Cancel, which has none, does not compete with Check for C.
const DialogControl kFormControls[] = {
    {kStaticClass, "&Name:", -1, WS_VISIBLE | SS_LEFT, 4, 6, 30, 8},
    {kEditClass, "", 101, kEdit, 40, 4, 60, 12},
    {kEditClass, "abc", 102, kEdit, 40, 20, 60, 12},
    {kButtonClass, "&Check", 103, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 4, 36, 60, 10},
    {kButtonClass, "OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 110, 4, 40, 14},
    {kButtonClass, "Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP, 110, 20, 40, 14},
    {kButtonClass, "&More...", 104, WS_VISIBLE | WS_TABSTOP, 110, 36, 40, 14},
};
const DialogTemplate kForm = {kDialogStyle, 20,       20, 160,           56,
                              "Form",       "System", 10, kFormControls, 7};

const DialogControl kInnerControls[] = {
    {kEditClass, "", 201, kEdit, 4, 4, 60, 12},
    {kButtonClass, "OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 70, 4, 40, 14},
};
const DialogTemplate kInner = {kDialogStyle,   30, 30, 120, 24, "Inner", "System", 10,
                               kInnerControls, 2};

HWND formDialog, innerDialog;
int innerResult = -100;

// Ends with the button's id plus 10, so OK gives 11 and cannot be mistaken for the form's own
// result of 1.
BOOL CALLBACK InnerProc(HWND d, UINT m, WPARAM w, LPARAM l) {
  if (IsRecorded(m)) dialogSeen.push_back({d, m, w, l, GetFocus()});
  if (m == WM_INITDIALOG) {
    innerDialog = d;
    return TRUE;
  }
  if (m == WM_COMMAND && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)) {
    EndDialog(d, static_cast<int>(LOWORD(w)) + 10);
    return TRUE;
  }
  return FALSE;
}

BOOL CALLBACK FormProc(HWND d, UINT m, WPARAM w, LPARAM l) {
  // The focus is read while the message is being handled; by the time a test looks at the record
  // it may have moved on.
  if (IsRecorded(m)) dialogSeen.push_back({d, m, w, l, GetFocus()});
  switch (m) {
    case WM_INITDIALOG:
      formDialog = d;
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL) {
        EndDialog(d, static_cast<int>(LOWORD(w)));
        return TRUE;
      }
      if (LOWORD(w) == 104) {
        // This call returns only once the inner dialog has ended, with its modal loop running
        // inside the form's WM_COMMAND. Until then innerResult keeps its old value, and the form
        // still gets messages such as WM_ENTERIDLE.
        innerResult = DialogBoxFromTemplate(HINSTANCE(), &kInner, d, InnerProc, 0);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

// Runs the form dialog from WinMain.
struct FormSession {
  std::unique_ptr<Session> session;
  // The function given here runs on the program's side with the owner window, ahead of the dialog,
  // so a timer or a hook set there is active from the dialog's first message. It may be left
  // empty. The lambda takes a copy, so it does not depend on this parameter staying alive.
  explicit FormSession(std::function<void(HWND)> before = nullptr) {
    program = [before](HWND o) {
      if (before) before(o);
      return DialogBoxFromTemplate(HINSTANCE(), &kForm, o, FormProc, 0);
    };
    session = std::make_unique<Session>(dialog_test::WinMain);
  }
  Session& s() { return *session; }
  HWND Item(int id) { return DialogItem(s(), formDialog, id); }
  int IdOf(HWND h) {
    return h ? s().OnProgram([&] { return GetDlgCtrlID(h); }) : 0;
  }
};

// Picks the focus and change notices of one dialog's edit fields, in the order they came. When
// focusIds is given it grows in step with the result, so index i in both belongs to the same
// notice. The ids are looked up at the time of this call, so the windows recorded must still
// exist.
std::vector<std::pair<int, UINT>> EditNotices(HWND dialog, std::vector<int>* focusIds) {
  std::vector<std::pair<int, UINT>> out;
  for (const auto& seen : dialogSeen) {
    if (seen.hwnd != dialog || seen.message != WM_COMMAND) continue;
    UINT code = HIWORD(seen.lParam);
    if (code != EN_SETFOCUS && code != EN_KILLFOCUS && code != EN_CHANGE) continue;
    out.emplace_back(static_cast<int>(LOWORD(seen.wParam)), code);
    if (focusIds) focusIds->push_back(seen.focus ? GetWindowWord(seen.focus, GWW_ID) : 0);
  }
  return out;
}

TEST(DialogManager, InitDialogFocusesTheFirstTabStopAndTabWalksTheTabOrder) {
  FormSession f;
  ASSERT_TRUE(FindDialog(f.s(), "Form"));
  EXPECT_FALSE(TopMessageBox(f.s())) << "a dialog with unnumbered labels is no message box";
  EXPECT_EQ(f.IdOf(f.s().Focus()), 101);
  std::vector<int> forward;
  for (int i = 0; i < 6; ++i) {
    Press(f.s(), VK_TAB);
    forward.push_back(f.IdOf(f.s().Focus()));
  }
  // Six controls are tab stops, so the sixth step wraps round to 101; going back from there then
  // wraps the other way, to 104.
  EXPECT_EQ(forward, (std::vector<int>{102, 103, IDOK, IDCANCEL, 104, 101}));
  std::vector<int> backward;
  for (int i = 0; i < 3; ++i) {
    Press(f.s(), VK_TAB, kShift);
    backward.push_back(f.IdOf(f.s().Focus()));
  }
  EXPECT_EQ(backward, (std::vector<int>{104, IDCANCEL, IDOK}));
}

TEST(DialogManager, KillFocusComesBeforeSetFocusAndNamesTheReceiver) {
  FormSession f;
  // Drops the EN_SETFOCUS of the opening, which would otherwise come first among the notices.
  dialogSeen.clear();
  Press(f.s(), VK_TAB);
  std::vector<int> focusAtNotice;
  auto notices = EditNotices(formDialog, &focusAtNotice);
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0], std::make_pair(101, EN_KILLFOCUS));
  EXPECT_EQ(notices[1], std::make_pair(102, EN_SETFOCUS));
  EXPECT_EQ(focusAtNotice[0], 102) << "GetFocus during EN_KILLFOCUS names the receiver";
  EXPECT_EQ(focusAtNotice[1], 102);
  // Arriving by Tab selects the whole text.
  EXPECT_EQ(EditSelection(f.s(), f.Item(102)), std::make_pair(0, 3));
}

TEST(DialogManager, EditChangeFollowsTypingAndSetDlgItemText) {
  FormSession f;
  dialogSeen.clear();
  Type(f.s(), "Hi");
  f.s().OnProgram([&] { SetDlgItemText(formDialog, 102, "set"); });
  auto notices = EditNotices(formDialog, nullptr);
  std::vector<std::pair<int, UINT>> want = {{101, EN_CHANGE}, {101, EN_CHANGE}, {102, EN_CHANGE}};
  EXPECT_EQ(notices, want);
  EXPECT_EQ(ControlText(f.s(), f.Item(101)), "Hi");
  EXPECT_EQ(ControlText(f.s(), f.Item(102)), "set");
}

TEST(DialogManager, AClickOnAButtonTakesTheFocusBeforeTheButtonIsClicked) {
  FormSession f;
  dialogSeen.clear();
  HWND ok = f.Item(IDOK);
  ClickControl(f.s(), ok);
  std::vector<std::pair<int, UINT>> order;
  std::vector<HWND> focus;
  for (const auto& seen : dialogSeen) {
    if (seen.message != WM_COMMAND) continue;
    order.emplace_back(static_cast<int>(LOWORD(seen.wParam)), HIWORD(seen.lParam));
    focus.push_back(seen.focus);
  }
  std::vector<std::pair<int, UINT>> want = {{101, EN_KILLFOCUS}, {IDOK, BN_CLICKED}};
  EXPECT_EQ(order, want);
  EXPECT_EQ(focus, (std::vector<HWND>{ok, ok})) << "the button holds the focus throughout";
  EXPECT_EQ(programResult, IDOK);
}

// Each case in a process of its own (one session per process).
struct KeyResult {
  int vk;
  int focusId;  // where the focus is when the key comes
  int result;
};
class DialogKeys : public testing::TestWithParam<KeyResult> {};

TEST_P(DialogKeys, EndTheDialogWithTheButtonTheyStandFor) {
  FormSession f;
  KeyResult c = GetParam();
  f.s().OnProgram([&] { SetFocus(GetDlgItem(formDialog, c.focusId)); });
  Press(f.s(), c.vk);
  EXPECT_EQ(programResult, c.result);
  EXPECT_FALSE(FindDialog(f.s(), "Form"));
}

// Enter in a field stands for the default button, Enter on a button for that button even when
// another is the default, and Escape for Cancel. Space presses the button that has the focus.
INSTANTIATE_TEST_SUITE_P(DialogManager, DialogKeys,
                         testing::Values(KeyResult{VK_ESCAPE, 101, IDCANCEL},
                                         KeyResult{VK_RETURN, 101, IDOK},
                                         KeyResult{VK_RETURN, IDCANCEL, IDCANCEL},
                                         KeyResult{VK_SPACE, IDCANCEL, IDCANCEL}));

TEST(DialogManager, MnemonicsReachButtonsAndTheControlAfterALabel) {
  FormSession f;
  Press(f.s(), VK_TAB);  // away from the first field
  Press(f.s(), 'C', kAlt);
  EXPECT_TRUE(IsChecked(f.s(), f.Item(103)));
  EXPECT_EQ(f.IdOf(f.s().Focus()), 103);
  // Without Alt, while a button has the focus, the letter alone is the mnemonic.
  f.s().TypeChar('n');
  EXPECT_EQ(f.IdOf(f.s().Focus()), 101) << "the label leads to the field after it";
  Press(f.s(), VK_SPACE);  // a space in the field is just text
  EXPECT_EQ(ControlText(f.s(), f.Item(101)), " ");
}

TEST(DialogManager, TheOwnerIsDisabledAndGetsNoInputWhileTheDialogRuns) {
  FormSession f;
  EXPECT_FALSE(f.s().IsEnabled(owner));
  ownerSeen.clear();
  f.s().Click(500, 300);  // on the owner, away from the dialog
  EXPECT_TRUE(OfKind(ownerSeen, WM_LBUTTONDOWN).empty());
  EXPECT_TRUE(FindDialog(f.s(), "Form")) << "the click did not end the dialog";
  ClickControl(f.s(), f.Item(IDOK));
  EXPECT_EQ(programResult, IDOK);
  EXPECT_TRUE(f.s().IsEnabled(owner));
  // The same spot clicked again now reaches the owner, which shows that the first click was
  // withheld by the disabled state and not aimed past the window.
  f.s().Click(500, 300);
  EXPECT_EQ(OfKind(ownerSeen, WM_LBUTTONDOWN).size(), 1u);
}

TEST(DialogManager, TheOwnersTimersFireWhileTheDialogIsOpen) {
  // The timer falls due at 100, 200 and 300 milliseconds, so 350 gives three ticks. They reach the
  // owner through the dialog's modal loop, which dispatches messages for other windows too.
  FormSession f([](HWND o) { SetTimer(o, 7, 100, nullptr); });
  ownerSeen.clear();
  f.s().AdvanceBy(std::chrono::milliseconds(350));
  auto timers = OfKind(ownerSeen, WM_TIMER);
  ASSERT_EQ(timers.size(), 3u);
  EXPECT_EQ(timers[0].wParam, 7u);
  EXPECT_TRUE(FindDialog(f.s(), "Form"));
}

TEST(DialogManager, NestedDialogsSendEnterIdleToTheirOwnOwners) {
  FormSession f;
  // WM_ENTERIDLE carries the dialog in lParam and goes to its owner when the modal loop finds no
  // message waiting. At this point only the form is open, so its handle is the only one expected.
  ASSERT_FALSE(OfKind(ownerSeen, WM_ENTERIDLE).empty());
  for (const auto& seen : OfKind(ownerSeen, WM_ENTERIDLE)) {
    EXPECT_EQ(seen.wParam, static_cast<WPARAM>(MSGF_DIALOGBOX));
    EXPECT_EQ(HWND(LOWORD(seen.lParam)), formDialog);
  }
  ClickControl(f.s(), f.Item(104));
  ASSERT_TRUE(FindDialog(f.s(), "Inner"));
  EXPECT_FALSE(f.s().IsEnabled(formDialog)) << "the inner dialog's owner is disabled";
  // Both records are emptied after the inner dialog has opened, so what follows comes from its
  // loop alone; idle messages the form sent before would upset the checks.
  ownerSeen.clear();
  dialogSeen.clear();
  Type(f.s(), "x");
  auto formIdle = OfKind(dialogSeen, WM_ENTERIDLE);
  ASSERT_FALSE(formIdle.empty());
  for (const auto& seen : formIdle) {
    EXPECT_EQ(seen.hwnd, formDialog);
    EXPECT_EQ(HWND(LOWORD(seen.lParam)), innerDialog);
  }
  EXPECT_TRUE(OfKind(ownerSeen, WM_ENTERIDLE).empty()) << "the inner loop idles only to its owner";
  Press(f.s(), VK_RETURN);
  EXPECT_EQ(innerResult, IDOK + 10);
  EXPECT_TRUE(f.s().IsEnabled(formDialog));
  EXPECT_EQ(f.IdOf(f.s().Focus()), 104) << "the focus returns to where it was";
  ownerSeen.clear();
  Type(f.s(), "y");
  EXPECT_FALSE(OfKind(ownerSeen, WM_ENTERIDLE).empty());
}

// ---- Message-filter hooks ----

std::vector<int> hookCodes;
HHOOK hook;
HWND editWithKeys;
WNDPROC editProc;
std::vector<WPARAM> editKeys;

// A negative code has to be handed on without looking at the message. A nonzero answer keeps the
// message from the dialog manager and from the window it was meant for; zero lets it go on. Each
// code of zero or more is recorded, so the test can see which kind of loop called.
LRESULT CALLBACK F1Filter(int code, WPARAM w, LPARAM l) {
  if (code < 0) return CallNextHookEx(hook, code, w, l);
  auto* msg = reinterpret_cast<MSG*>(l);
  hookCodes.push_back(code);
  if (code == MSGF_DIALOGBOX && msg->message == WM_KEYDOWN && msg->wParam == VK_F1) return 1;
  return 0;
}

LRESULT CALLBACK KeyLoggingEdit(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_KEYDOWN) editKeys.push_back(w);
  return CallWindowProc(editProc, h, m, w, l);
}

TEST(DialogManager, AMessageFilterHookSwallowsF1InADialog) {
  FormSession f(
      [](HWND) { hook = SetWindowsHookEx(WH_MSGFILTER, F1Filter, HINSTANCE(), GetCurrentTask()); });
  ASSERT_TRUE(hook);
  f.s().OnProgram([&] {
    HWND edit = GetDlgItem(formDialog, 101);
    // editProc is filled in the same step that puts the new procedure in place, before any key is
    // pressed, because KeyLoggingEdit passes each message on through it.
    editProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(edit, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(KeyLoggingEdit)));
  });
  hookCodes.clear();
  Press(f.s(), VK_F1);
  Press(f.s(), VK_F2);
  // Both keys were pressed with the focus in field 101, yet only F2 got there. Once the hook is
  // removed F1 arrives as well, so it was the hook that held it back.
  EXPECT_EQ(editKeys, (std::vector<WPARAM>{VK_F2}));
  ASSERT_FALSE(hookCodes.empty());
  for (int code : hookCodes) EXPECT_EQ(code, MSGF_DIALOGBOX);
  EXPECT_TRUE(f.s().OnProgram([&] { return UnhookWindowsHookEx(hook); }));
  Press(f.s(), VK_F1);
  EXPECT_EQ(editKeys, (std::vector<WPARAM>{VK_F2, VK_F1}));
}

// ---- Dialog item functions ----

TEST(DialogManager, ItemFunctionsFindAndChangeControls) {
  FormSession f;
  Session& s = f.s();
  s.OnProgram([&] {
    EXPECT_EQ(GetDlgCtrlID(GetDlgItem(formDialog, 103)), 103);
    EXPECT_FALSE(GetDlgItem(formDialog, 999));
    EXPECT_TRUE(IsChild(formDialog, GetDlgItem(formDialog, 101)));
    EXPECT_EQ(GetParent(GetDlgItem(formDialog, 101)), formDialog);
    // The value travels as an unsigned int, and the TRUE at the end makes it signed both ways;
    // otherwise the text would be 4294967254.
    SetDlgItemInt(formDialog, 101, static_cast<UINT>(-42), TRUE);
    BOOL ok = FALSE;
    EXPECT_EQ(static_cast<int>(GetDlgItemInt(formDialog, 101, &ok, TRUE)), -42);
    EXPECT_TRUE(ok);
    char text[8];
    EXPECT_EQ(GetDlgItemText(formDialog, 102, text, sizeof text), 3);
    EXPECT_STREQ(text, "abc");
    CheckDlgButton(formDialog, 103, BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(formDialog, 103), static_cast<UINT>(BST_CHECKED));
    SetWindowText(formDialog, "Renamed");
  });
  EXPECT_TRUE(FindDialog(s, "Renamed"));
  // A zero lParam makes wParam a direction, here 0 for forward; a nonzero one makes wParam the
  // handle of the control to go to, as in the second post. Both are posted, so the focus changes
  // after the current code has finished.
  s.OnProgram(
      [&] { PostMessage(formDialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(nullptr), 0); });
  EXPECT_EQ(f.IdOf(s.Focus()), 102) << "WM_NEXTDLGCTL 0: the next tab stop";
  s.OnProgram([&] {
    PostMessage(formDialog, WM_NEXTDLGCTL, static_cast<WPARAM>(GetDlgItem(formDialog, 104).value),
                1);
  });
  EXPECT_EQ(f.IdOf(s.Focus()), 104) << "WM_NEXTDLGCTL with a handle";
  s.OnProgram([&] { EnableWindow(GetDlgItem(formDialog, 102), FALSE); });
  s.OnProgram([&] { ShowWindow(GetDlgItem(formDialog, 103), SW_HIDE); });
  ClickControl(s, f.Item(101));
  Press(s, VK_TAB);
  EXPECT_EQ(f.IdOf(s.Focus()), IDOK) << "disabled and hidden controls are skipped";
}

}  // namespace

namespace {

TEST(DialogManager, DialogUnitsComeFromTheDialogFont) {
  FormSession f;
  f.s().OnProgram([&] {
    DWORD units = GetDialogBaseUnits();
    int cx = LOWORD(units), cy = HIWORD(units);
    // "System" 10 at 96 dpi: a 13-pixel sans-serif font.
    EXPECT_GE(cx, 5);
    EXPECT_LE(cx, 10);
    EXPECT_GE(cy, 13);
    EXPECT_LE(cy, 19);
    // Horizontal units are quarters of cx and vertical ones eighths of cy. With cx 6 and cy 13,
    // left 40 maps to 60 and top 20 to 32.5, rounded up to 33.
    RECT want{40, 20, 100, 32};  // the second field: 40,20 60x12
    MapDialogRect(formDialog, &want);
    EXPECT_EQ(want.left, MulDiv(40, cx, 4));
    EXPECT_EQ(want.top, MulDiv(20, cy, 8));
    RECT got;
    GetWindowRect(GetDlgItem(formDialog, 102), &got);
    // Control positions count from the dialog's client area, while GetWindowRect gives screen
    // coordinates; the client origin on the screen is taken off to compare them.
    POINT origin{0, 0};
    ClientToScreen(formDialog, &origin);
    EXPECT_EQ(got.left - origin.x, want.left);
    EXPECT_EQ(got.top - origin.y, want.top);
    // Sizes are mapped on their own, as positions are.
    EXPECT_EQ(got.right - got.left, MulDiv(60, cx, 4));
    // The rounding shows the difference: with cy 13 a height of 12 units is 19.5, so 20 pixels,
    // whereas taking the mapped bottom 52 less the mapped top 33 would give 19.
    EXPECT_EQ(got.bottom - got.top, MulDiv(12, cy, 8));
    RECT d;
    GetWindowRect(formDialog, &d);
    EXPECT_EQ(d.right - d.left, MulDiv(160, cx, 4));
  });
}

TEST(DialogManager, AnIdleDialogWaitsForNothing) {
  FormSession f;
  Type(f.s(), "abc");
  EXPECT_FALSE(f.s().NextDeadline()) << "no caret blink or other timer while idle";
}

}  // namespace

namespace {

const DialogControl kBadControls[] = {
    {"NOSUCHCLASS", "", 1, WS_VISIBLE, 4, 4, 40, 14},
};
const DialogTemplate kBad = {kDialogStyle, 10, 10, 60, 24, "Bad", "System", 10, kBadControls, 1};

TEST(DialogManager, ATemplateThatCannotBeMadeFailsWithMinusOne) {
  // The call comes back during the construction of the Session, since no dialog stays open, so the
  // result can be checked at once. The owner has to be left enabled although a dialog was
  // attempted.
  program = [](HWND o) { return DialogBoxFromTemplate(HINSTANCE(), &kBad, o, FormProc, 0); };
  Session s(dialog_test::WinMain);
  EXPECT_EQ(programResult, -1);
  EXPECT_FALSE(FindDialog(s, "Bad"));
  EXPECT_TRUE(s.IsEnabled(owner));
}

TEST(DialogManager, EndDialogDuringInitDialogEndsBeforeTheDialogIsShown) {
  handler = [](HWND d, UINT m, WPARAM, LPARAM) -> BOOL {
    if (m == WM_INITDIALOG) EndDialog(d, 42);
    return FALSE;
  };
  program = [](HWND o) { return DialogBoxFromTemplate(HINSTANCE(), &kInner, o, RecordingProc, 0); };
  Session s(dialog_test::WinMain);
  EXPECT_EQ(programResult, 42);
  EXPECT_FALSE(FindDialog(s, "Inner"));
  EXPECT_TRUE(s.IsEnabled(owner));
  EXPECT_TRUE(OfKind(ownerSeen, WM_ENTERIDLE).empty()) << "no loop ran";
}

// Controls are ordinary window classes: a program may make one before any dialog exists.
TEST(DialogManager, AControlCanBeMadeBeforeAnyDialog) {
  static HWND button;
  program = [](HWND o) {
    // A child window's menu argument is its id, here 77, which comes back in the low word of
    // wParam when the button is clicked.
    button = CreateWindow(kButtonClass, "Go", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10, 80, 24,
                          o, HMENU(77u), HINSTANCE(), nullptr);
    return 0;
  };
  Session s(dialog_test::WinMain);
  ASSERT_TRUE(button);
  ownerSeen.clear();
  ClickControl(s, button);
  auto commands = OfKind(ownerSeen, WM_COMMAND);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(LOWORD(commands[0].wParam), 77u);
  EXPECT_EQ(HIWORD(commands[0].lParam), BN_CLICKED);
}

// An entry field that refuses to be left while it holds "bad": its EN_KILLFOCUS takes the
// focus straight back with SetFocus. A press on another control then must not act, since that
// control never kept the focus.
const DialogControl kGuardControls[] = {
    {kEditClass, "", 101, kEdit, 4, 4, 60, 12},
    {kEditClass, "other", 102, kEdit, 4, 20, 60, 12},
    {kButtonClass, "&Check", 103, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 4, 36, 60, 10},
    {kComboBoxClass, "", 105, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 4, 50, 60, 40},
    {kScrollBarClass, "", 106, WS_VISIBLE | WS_TABSTOP | SBS_HORZ, 4, 66, 60, 9},
    {kButtonClass, "OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 80, 4, 40, 14},
};
const DialogTemplate kGuard = {kDialogStyle,   20, 20, 130, 80, "Guard", "System", 10,
                               kGuardControls, 6};

// The text is looked at each time the focus leaves, so the field holds on to it only while it
// reads "bad". SetFocus from inside EN_KILLFOCUS starts a second change of focus within the first,
// and the code that began the first one finds the focus elsewhere when it goes on.
BOOL GuardHandler(HWND d, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_INITDIALOG) {
    SendDlgItemMessage(d, 105, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("one"));
    SendDlgItemMessage(d, 105, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("two"));
    return FALSE;
  }
  if (m == WM_COMMAND && LOWORD(w) == 101 && HIWORD(l) == EN_KILLFOCUS) {
    char text[16];
    GetDlgItemText(d, 101, text, sizeof text);
    if (std::string(text) == "bad") SetFocus(GetDlgItem(d, 101));
    return TRUE;
  }
  return FALSE;
}

class RefusedFocus : public testing::TestWithParam<int> {};

TEST_P(RefusedFocus, APressOnAControlThatCouldNotKeepTheFocusDoesNothing) {
  handler = GuardHandler;
  auto s = StartDialog(kGuard);
  HWND field = DialogItem(*s, dialog, 101);
  HWND target = DialogItem(*s, dialog, GetParam());
  ASSERT_TRUE(HasFocus(*s, field));
  Type(*s, "bad");
  dialogSeen.clear();
  auto otherSelection = EditSelection(*s, DialogItem(*s, dialog, 102));
  ClickControl(*s, target);
  EXPECT_TRUE(HasFocus(*s, field)) << "the field took the focus back";
  EXPECT_EQ(EditSelection(*s, DialogItem(*s, dialog, 102)), otherSelection)
      << "the other field's caret did not move";
  EXPECT_TRUE(FindDialog(*s, "Guard")) << "OK was not clicked";
  // Only the loss of the focus it had for a moment may be told.
  UINT lostFocus = GetParam() == 102 ? EN_KILLFOCUS : GetParam() == 105 ? CBN_KILLFOCUS : ~0u;
  for (UINT code : NoticesFrom(GetParam()))
    EXPECT_EQ(code, lostFocus) << "the control told its parent of a press it should not act on";
  EXPECT_TRUE(OfKind(dialogSeen, WM_HSCROLL).empty());
  EXPECT_FALSE(IsChecked(*s, DialogItem(*s, dialog, 103)));
  EXPECT_FALSE(DropDownList(*s, DialogItem(*s, dialog, 105)));
  EXPECT_FALSE(s->OnProgram([] { return static_cast<bool>(GetCapture()); }))
      << "no control holds the mouse";
  // The field keeps working: a good entry lets the focus go.
  s->OnProgram([&] { SetDlgItemText(dialog, 101, "good"); });
  ClickControl(*s, target);
  EXPECT_FALSE(HasFocus(*s, field));
}

INSTANTIATE_TEST_SUITE_P(Controls, RefusedFocus, testing::Values(IDOK, 102, 103, 105, 106));

TEST(DialogManager, AFieldTakingTheFocusBackOnTabEndsWithItAndNoPingPong) {
  handler = GuardHandler;
  auto s = StartDialog(kGuard);
  HWND field = DialogItem(*s, dialog, 101);
  Type(*s, "bad");
  dialogSeen.clear();
  Press(*s, VK_TAB);
  EXPECT_TRUE(HasFocus(*s, field));
  auto kills = NoticesFrom(101);
  // Tab leaves field 101 once and the handler returns to it once. A dialog manager that insisted
  // on its own target would set off the handler again and raise both counts.
  EXPECT_EQ(std::count(kills.begin(), kills.end(), EN_KILLFOCUS), 1);
  EXPECT_EQ(std::count(kills.begin(), kills.end(), EN_SETFOCUS), 1);
}

TEST(DialogManager, EndDialogFromTheDialogsOwnTimerEndsItAndTheTimerGoes) {
  handler = [](HWND d, UINT m, WPARAM w, LPARAM) -> BOOL {
    // The timer repeats and the handler does not stop it, so the end of the dialog has to remove
    // it. By 60 milliseconds it has fired once, at 54.
    if (m == WM_INITDIALOG) SetTimer(d, 1, 54, nullptr);
    if (m == WM_TIMER && w == 1) {
      EndDialog(d, 54);
      return TRUE;
    }
    return FALSE;
  };
  program = [](HWND o) { return DialogBoxFromTemplate(HINSTANCE(), &kInner, o, RecordingProc, 0); };
  Session s(dialog_test::WinMain);
  ASSERT_TRUE(FindDialog(s, "Inner"));
  s.AdvanceBy(std::chrono::milliseconds(60));
  EXPECT_EQ(programResult, 54);
  EXPECT_FALSE(FindDialog(s, "Inner"));
  EXPECT_EQ(OfKind(dialogSeen, WM_TIMER).size(), 1u);
  EXPECT_TRUE(s.IsEnabled(owner));
  EXPECT_FALSE(s.NextDeadline()) << "the dialog's timer went with it";
}

// A dialog destroyed under its own modal loop ends it: with the result EndDialog gave it just
// before, else 0. The dialog's procedure returns FALSE, so the dialog manager goes on with a
// message of a window that is gone.
class DestroyedUnderItsLoop : public ::testing::TestWithParam<bool> {};

TEST_P(DestroyedUnderItsLoop, EndsTheLoopWithTheResultGivenBefore) {
  // Static, since the handler lambda captures nothing; it is assigned separately because a
  // static's initial value would be set only on the first run within a process.
  static bool endFirst;
  endFirst = GetParam();
  handler = [](HWND d, UINT m, WPARAM w, LPARAM) -> BOOL {
    if (m == WM_INITDIALOG) SetTimer(d, 1, 54, nullptr);
    if (m == WM_TIMER && w == 1) {
      // EndDialog only leaves its result and lets the loop finish later; DestroyWindow takes the
      // window away at once, before the loop has had a chance to look. Without the first call no
      // result is there, and the loop returns 0.
      if (endFirst) EndDialog(d, 77);
      DestroyWindow(d);
    }
    return FALSE;
  };
  program = [](HWND o) { return DialogBoxFromTemplate(HINSTANCE(), &kInner, o, RecordingProc, 0); };
  Session s(dialog_test::WinMain);
  ASSERT_TRUE(FindDialog(s, "Inner"));
  s.AdvanceBy(std::chrono::milliseconds(60));
  EXPECT_EQ(programResult, endFirst ? 77 : 0);
  EXPECT_FALSE(FindDialog(s, "Inner"));
  EXPECT_TRUE(s.IsEnabled(owner));
}

INSTANTIATE_TEST_SUITE_P(DialogManager, DestroyedUnderItsLoop, testing::Bool(),
                         [](const auto& info) { return info.param ? "AfterEndDialog" : "Alone"; });

// DWL_USER: the dialog procedure's own slot, pointer-wide, empty when the dialog is made and
// gone with it; a control has no such slot.
TEST(DialogManager, DwlUserKeepsTheProceduresDataWithTheDialogAndGoesWithIt) {
  static std::vector<std::pair<HWND, LONG_PTR>> atInit;  // each dialog and its slot then
  atInit.clear();
  handler = [](HWND d, UINT m, WPARAM, LPARAM) -> BOOL {
    if (m == WM_INITDIALOG) atInit.emplace_back(d, GetWindowLongPtr(d, DWL_USER));
    return FALSE;
  };
  // Runs two dialogs one after the other in the same program and joins their results as digits: OK
  // then Cancel gives 1 * 10 + 2 = 12.
  program = [](HWND o) {
    int first = DialogBoxFromTemplate(HINSTANCE(), &kInner, o, RecordingProc, 0);
    int second = DialogBoxFromTemplate(HINSTANCE(), &kInner, o, RecordingProc, 0);
    return first * 10 + second;
  };
  Session s(dialog_test::WinMain);
  HWND first = FindDialog(s, "Inner");
  ASSERT_TRUE(first);
  int data = 0;  // its address needs the whole width of the slot
  auto wide = reinterpret_cast<LONG_PTR>(&data);
  // Without bits above the low 32, a slot that cut the pointer short would still pass.
  ASSERT_NE(wide >> 32, 0) << "an address above 4 GiB";
  s.OnProgram([&] {
    // Each set returns the value before it: 0, then the address, then 0 again after the slot was
    // emptied. The emptying also lets the 32-bit call start from a known value.
    EXPECT_EQ(SetWindowLongPtr(first, DWL_USER, wide), 0);
    EXPECT_EQ(GetWindowLongPtr(first, DWL_USER), wide);
    EXPECT_EQ(SetWindowLongPtr(first, DWL_USER, 0), wide);
    EXPECT_EQ(SetWindowLong(first, DWL_USER, 0x5A5A1234), 0);
    EXPECT_EQ(GetWindowLong(first, DWL_USER), 0x5A5A1234);
    EXPECT_EQ(SendMessage(first, DM_GETDEFID, 0, 0), MAKELONG(IDOK, DC_HASDEFID))
        << "the dialog manager's own state is untouched";
    HWND edit = GetDlgItem(first, 201);
    EXPECT_EQ(SetWindowLongPtr(edit, DWL_USER, wide), 0);
    EXPECT_EQ(GetWindowLongPtr(edit, DWL_USER), 0) << "a control is no dialog";
  });
  Press(s, VK_RETURN);
  HWND second = FindDialog(s, "Inner");
  ASSERT_TRUE(second);
  // The new dialog has to get another handle; if the old one were used again, the checks on it
  // below would read the second dialog.
  EXPECT_NE(second, first);
  s.OnProgram([&] {
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(GetWindowLong(first, DWL_USER), 0) << "gone with its dialog";
  });
  Press(s, VK_ESCAPE);
  EXPECT_EQ(programResult, IDOK * 10 + IDCANCEL);
  ASSERT_EQ(atInit.size(), 2u);
  EXPECT_EQ(atInit[0], std::make_pair(first, LONG_PTR{0}));
  EXPECT_EQ(atInit[1], std::make_pair(second, LONG_PTR{0})) << "a new dialog starts empty";
}

}  // namespace

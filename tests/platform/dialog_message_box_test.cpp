// MessageBox: a real modal dialog with its buttons, default button, Escape, icon beep, hooks
// and centring.
#include <gtest/gtest.h>

#include "dialog_test_program.h"

using namespace dialog_test;
using namespace quorvel::test;

namespace {

// Puts up real modal message boxes and checks their answers, looks, beep and effect on other
// windows. A test stores in `program` what the program is to run, then starts a Session on WinMain
// and finds the box by its caption. Keys and clicks go in while MessageBox is still waiting, and
// its return value ends up in programResult, directly or through EndDialog. The window procedures
// and the filter hook append to shared lists, so a test clears a list just before the input it
// wants to judge.
std::vector<int> filterCodes;
HHOOK filterHook;

LRESULT CALLBACK RecordFilter(int code, WPARAM w, LPARAM l) {
  // A negative code must be passed on without being processed, so it is not recorded.
  if (code >= 0) filterCodes.push_back(code);
  return CallNextHookEx(filterHook, code, w, l);
}

struct BoxSession {
  // Declared before the constructor body needs it, but filled last: WinMain reads `program`, so
  // the lambda has to be in place before the Session exists.
  std::unique_ptr<Session> session;
  explicit BoxSession(UINT style, const char* text = "Really?") {
    // The lambda keeps the pointer `text`, not a copy, so the caller's string must outlive the
    // session. The hook goes in before MessageBox because that call does not return until the box
    // is answered.
    program = [style, text](HWND o) {
      filterHook = SetWindowsHookEx(WH_MSGFILTER, RecordFilter, HINSTANCE(), GetCurrentTask());
      return MessageBox(o, text, "Quorvel", style);
    };
    session = std::make_unique<Session>(dialog_test::WinMain);
  }
  Session& s() { return *session; }
  HWND Box() { return TopMessageBox(s(), "Quorvel"); }
};

struct Answer {
  UINT style;
  int vk;      // a key, or 0
  int button;  // a button to click, or 0
  // -100 is also what programResult is initialised with, so it reads as "MessageBox has not
  // returned".
  int result;  // -100: the box stays open
};

class MessageBoxAnswers : public testing::TestWithParam<Answer> {};

TEST_P(MessageBoxAnswers, GiveTheButtonChosen) {
  Answer a = GetParam();
  BoxSession b(a.style);
  ASSERT_TRUE(b.Box());
  if (a.vk) Press(b.s(), a.vk);
  if (a.button) AnswerMessageBox(b.s(), a.button);
  EXPECT_EQ(programResult, a.result);
  // For {MB_YESNO, VK_ESCAPE, 0, -100} the box must still be found, since without a Cancel button
  // Escape has nothing to choose. For the other results it must be gone.
  EXPECT_EQ(static_cast<bool>(b.Box()), a.result == -100);
}

// Escape on a box with just OK gives IDOK, MB_DEFBUTTON2 turns Return into No on a Yes/No box, and
// the plain letter N picks "&No" by its mnemonic.
INSTANTIATE_TEST_SUITE_P(
    MessageBox, MessageBoxAnswers,
    testing::Values(Answer{MB_OK, VK_RETURN, 0, IDOK}, Answer{MB_OK, VK_ESCAPE, 0, IDOK},
                    Answer{MB_OKCANCEL, VK_ESCAPE, 0, IDCANCEL},
                    Answer{MB_OKCANCEL, 0, IDCANCEL, IDCANCEL}, Answer{MB_YESNO, 0, IDYES, IDYES},
                    Answer{MB_YESNO | MB_DEFBUTTON2, VK_RETURN, 0, IDNO},
                    Answer{MB_YESNO, VK_ESCAPE, 0, -100}, Answer{MB_YESNO, 'N', 0, IDNO},
                    Answer{MB_YESNOCANCEL | MB_DEFBUTTON3, VK_RETURN, 0, IDCANCEL},
                    Answer{MB_YESNOCANCEL, VK_ESCAPE, 0, IDCANCEL}));

TEST(MessageBox, HasTheButtonsOfItsStyleWithTheDefaultFocused) {
  BoxSession b(MB_YESNOCANCEL | MB_DEFBUTTON2 | MB_ICONQUESTION);
  HWND box = b.Box();
  ASSERT_TRUE(box);
  EXPECT_EQ(ControlText(b.s(), DialogItem(b.s(), box, IDYES)), "&Yes");
  EXPECT_EQ(ControlText(b.s(), DialogItem(b.s(), box, IDNO)), "&No");
  EXPECT_EQ(ControlText(b.s(), DialogItem(b.s(), box, IDCANCEL)), "Cancel");
  EXPECT_FALSE(DialogItem(b.s(), box, IDOK));
  // MB_DEFBUTTON2 counts from the left: Yes, No, Cancel, so No has the focus.
  EXPECT_EQ(b.s().Focus(), DialogItem(b.s(), box, IDNO));
  EXPECT_FALSE(b.s().IsEnabled(owner)) << "the owner waits for the answer";
  AnswerMessageBox(b.s(), IDYES);
  EXPECT_TRUE(b.s().IsEnabled(owner));
}

TEST(MessageBox, IsCentredOnTheScreenWithItsTextWrapped) {
  std::string text;
  // Ten words of 6 characters and twenty of 7, spaces included, make 200 characters, too long for
  // one line within the width limit below.
  for (int i = 0; i < 30; ++i) text += "word" + std::to_string(i) + " ";
  BoxSession b(MB_OK | MB_ICONEXCLAMATION, text.c_str());
  HWND box = b.Box();
  ASSERT_TRUE(box);
  RECT r = b.s().WindowRect(box);
  int sw = 1024, sh = 768;
  // Halving in integers can lose half a pixel, hence the tolerance of 1.
  EXPECT_NEAR((r.left + r.right) / 2, sw / 2, 1);
  EXPECT_NEAR((r.top + r.bottom) / 2, sh / 2, 1);
  // 1024 * 3 / 5 is 614, so the box may be at most 734 pixels wide.
  EXPECT_LE(r.right - r.left, sw * 3 / 5 + 120) << "long text wraps instead of widening";
  RECT label = b.s().WindowRect(DialogItem(b.s(), box, 0xFFFF));
  EXPECT_GT(label.bottom - label.top, 30) << "several lines";
  // Wrapping must not alter the stored text, down to its trailing space.
  EXPECT_EQ(ControlText(b.s(), DialogItem(b.s(), box, 0xFFFF)), text);
}

TEST(MessageBox, BeepsWithItsIconAndLetsHooksSeeItsMessages) {
  BoxSession b(MB_OK | MB_ICONHAND | MB_SYSTEMMODAL);
  ASSERT_TRUE(b.Box());
  auto beeps = b.s().Driver().Beeps();
  ASSERT_EQ(beeps.size(), 1u);
  // The beep carries the icon bits alone; MB_SYSTEMMODAL from the style is not in it.
  EXPECT_EQ(beeps[0], MB_ICONHAND);
  filterCodes.clear();
  Press(b.s(), VK_RETURN);
  // The loop below would pass on an empty list, so the list must be shown to hold something first.
  ASSERT_FALSE(filterCodes.empty());
  for (int code : filterCodes) EXPECT_EQ(code, MSGF_MESSAGEBOX);
  EXPECT_EQ(programResult, IDOK);
}

TEST(MessageBox, TheIconIsDrawnBesideTheText) {
  BoxSession b(MB_OK | MB_ICONHAND);
  HWND box = b.Box();
  ASSERT_TRUE(box);
  HWND icon = DialogItem(b.s(), box, 0x14);
  ASSERT_TRUE(icon);
  RECT r = b.s().WindowRect(icon);
  EXPECT_EQ(r.right - r.left, 32);
  uint32_t centre = b.s().PixelAt(r.left + 16, r.top + 6);  // the red disc above the cross
  // PixelAt has red in bits 16 to 23 and green in bits 8 to 15, the reverse of a COLORREF's red
  // and blue.
  EXPECT_GT((centre >> 16) & 0xFF, 0xB0u);
  EXPECT_LT((centre >> 8) & 0xFF, 0x60u);
  RECT label = b.s().WindowRect(DialogItem(b.s(), box, 0xFFFF));
  EXPECT_GE(label.left, r.right);
}

TEST(MessageBox, ADialogOwningABoxHearsItIdle) {
  static const DialogControl controls[] = {
      {kButtonClass, "OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 4, 4, 40, 14},
  };
  // Static because StartDialog keeps a reference to the template, and the template points at the
  // controls; the dialog uses both after StartDialog has returned.
  static const DialogTemplate t = {kDialogStyle, 10, 10, 60, 24, "Asks", "System", 10, controls, 1};
  handler = [](HWND d, UINT m, WPARAM w, LPARAM) -> BOOL {
    if (m == WM_COMMAND && LOWORD(w) == IDOK) {
      // This runs a second modal loop inside the dialog procedure. The answer then becomes the
      // dialog's own result, which is how IDNO reaches programResult.
      int answer = MessageBox(d, "Sure?", "Quorvel", MB_YESNO);
      EndDialog(d, answer);
      return TRUE;
    }
    return FALSE;
  };
  auto s = StartDialog(t);
  Press(*s, VK_RETURN);
  HWND box = TopMessageBox(*s, "Quorvel");
  ASSERT_TRUE(box);
  // Drops what was recorded while the box opened, so the idle message found below comes from the
  // Tab key.
  dialogSeen.clear();
  Press(*s, VK_TAB);
  auto idle = OfKind(dialogSeen, WM_ENTERIDLE);
  ASSERT_FALSE(idle.empty());
  EXPECT_EQ(HWND(LOWORD(idle.back().lParam)), box);
  EXPECT_FALSE(s->IsEnabled(dialog));
  AnswerMessageBox(*s, IDNO);
  EXPECT_EQ(programResult, IDNO);
}

}  // namespace

namespace {

TEST(MessageBox, ASystemModalBoxHoldsEveryOtherWindowOfTheProgram) {
  static HWND other;
  program = [](HWND o) {
    // It has no owner and stands to the right of the 600 pixel wide owner window. It shares the
    // owner's class, so OwnerProc records its messages in ownerSeen too.
    other = CreateWindow("DialogTestOwner", "Other", WS_POPUP | WS_VISIBLE, 700, 0, 100, 100,
                         HWND(), HMENU(), HINSTANCE(), nullptr);
    return MessageBox(o, "Running low", "Quorvel", MB_OK | MB_ICONHAND | MB_SYSTEMMODAL);
  };
  Session s(dialog_test::WinMain);
  ASSERT_TRUE(TopMessageBox(s, "Quorvel"));
  EXPECT_FALSE(s.IsEnabled(owner));
  EXPECT_FALSE(s.IsEnabled(other)) << "a window the box does not belong to waits too";
  ownerSeen.clear();
  // The middle of the other window; a button press that got through would show up in ownerSeen.
  s.Click(750, 50);
  EXPECT_TRUE(OfKind(ownerSeen, WM_LBUTTONDOWN).empty());
  AnswerMessageBox(s, IDOK);
  EXPECT_EQ(programResult, IDOK);
  EXPECT_TRUE(s.IsEnabled(owner));
  EXPECT_TRUE(s.IsEnabled(other));
}

}  // namespace

namespace {

// Low-resource termination: each open dialog is told to end with -2, then the owner of them
// all is destroyed, while a message box is still open over a dialog.
TEST(MessageBox, ADialogEndedAndDestroyedUnderItsBoxReturnsWhatItEndedWith) {
  static const DialogControl controls[] = {
      {kButtonClass, "OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 4, 4, 40, 14},
  };
  static const DialogTemplate t = {kDialogStyle, 10, 10, 60, 24, "Asks", "System", 10, controls, 1};
  constexpr UINT kAbort = WM_USER + 25;
  static int answer = -100;
  handler = [](HWND d, UINT m, WPARAM w, LPARAM) -> BOOL {
    if (m == WM_COMMAND && LOWORD(w) == IDOK) {
      answer = MessageBox(d, "Undo the changes?", "Quorvel", MB_YESNO | MB_DEFBUTTON2);
      EndDialog(d, answer == IDYES ? 1 : 0);  // too late: the dialog is gone
      return TRUE;
    }
    if (m == kAbort) {
      // Sets the result while MessageBox is still waiting further up the stack. The WM_CLOSE then
      // destroys the owner and with it the windows it owns, and OwnerProc posts the quit message.
      EndDialog(d, -2);
      PostMessage(owner, WM_CLOSE, 0, 0);
      return TRUE;
    }
    return FALSE;
  };
  auto s = StartDialog(t);
  Press(*s, VK_RETURN);
  ASSERT_TRUE(TopMessageBox(*s, "Quorvel"));
  // The message is dispatched by the box's loop, the innermost one running.
  s->Post(dialog, kAbort);
  EXPECT_TRUE(s->Finished());
  EXPECT_FALSE(TopMessageBox(*s, "Quorvel"));
  EXPECT_NE(answer, IDYES) << "nobody answered";
  // Had the late EndDialog counted, the result would be 0 here instead of -2.
  EXPECT_EQ(programResult, -2);
}

}  // namespace

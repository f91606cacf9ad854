// The single-line edit control and the buttons, worked by keys and mouse.
#include <gtest/gtest.h>

#include "dialog_test_program.h"

using namespace dialog_test;
using namespace quorvel::test;

namespace {

// Starts a dialog with two edit fields, a check box, three radio buttons and two push buttons,
// then works them as a user would and checks text, selection, focus and notices. FieldSession
// starts the dialog without a message handler and clears dialogSeen, so the notices a test reads
// are those of its own actions. Input goes through the Session, while direct changes to a control
// run on the program's thread through OnProgram.
constexpr int kEditId = 264, kShortId = 266, kCheckId = 280, kAmId = 257, kPmId = 258,
              kNightId = 259, kPushId = 256;
constexpr DWORD kEdit = WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;

// The order is the Tab order, which puts kShortId right after kEditId. WS_GROUP on AM opens the
// radio group and on the push button ends it, so arrow keys stay among AM, PM and Night.
const DialogControl kControls[] = {
    {kEditClass, "", kEditId, kEdit, 4, 4, 60, 12},
    {kEditClass, "", kShortId, kEdit, 4, 20, 20, 12},
    {kButtonClass, "Chimes &Enabled", kCheckId, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 4, 36,
     76, 10},
    {kButtonClass, "&AM", kAmId, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 4, 50, 30,
     10},
    {kButtonClass, "&PM", kPmId, WS_VISIBLE | BS_AUTORADIOBUTTON, 40, 50, 30, 10},
    {kButtonClass, "Ni&ght", kNightId, WS_VISIBLE | BS_AUTORADIOBUTTON, 76, 50, 30, 10},
    {kButtonClass, "Add A&nother", kPushId, WS_VISIBLE | WS_TABSTOP | WS_GROUP, 110, 20, 50, 14},
    {kButtonClass, "OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 110, 4, 50, 14},
};
// The last value is the number of entries in kControls and has to change with it.
const DialogTemplate kTemplate = {kDialogStyle, 10,       10, 170,       64,
                                  "Fields",     "System", 10, kControls, 8};

struct FieldSession {
  std::unique_ptr<Session> session;
  FieldSession() {
    // Set before the dialog starts, so that a handler left by another test does not see this
    // dialog's messages.
    handler = nullptr;
    session = StartDialog(kTemplate);
    dialogSeen.clear();
  }
  Session& s() { return *session; }
  HWND Item(int id) { return DialogItem(s(), dialog, id); }
  std::string Text(int id) { return ControlText(s(), Item(id)); }
};

TEST(Edit, TypingAndEditingKeysChangeTheText) {
  FieldSession f;
  ASSERT_TRUE(HasFocus(f.s(), f.Item(kEditId)));
  // One action, with the text and the selection's start and end expected after it. Equal ends mean
  // a bare caret.
  struct Step {
    std::function<void(Session&)> act;
    const char* text;
    std::pair<int, int> selection;
  };
  // The steps work on one field in turn, so each depends on those before it and they cannot be
  // reordered. Typing "ow" over the selected "ar" of "lar" gives "low". Left without Shift only
  // drops the selection 2 to 3 and stays at 2, its left end. The last Backspace has nothing before
  // the caret and changes nothing.
  const Step steps[] = {
      {[](Session& s) { Type(s, "Alarm"); }, "Alarm", {5, 5}},
      {[](Session& s) { Press(s, VK_BACK); }, "Alar", {4, 4}},
      {[](Session& s) { Press(s, VK_HOME); }, "Alar", {0, 0}},
      {[](Session& s) { Press(s, VK_DELETE); }, "lar", {0, 0}},
      {[](Session& s) { Press(s, VK_RIGHT); }, "lar", {1, 1}},
      {[](Session& s) { Press(s, VK_END, kShift); }, "lar", {1, 3}},
      {[](Session& s) { Type(s, "ow"); }, "low", {3, 3}},
      {[](Session& s) { Press(s, VK_LEFT, kShift); }, "low", {2, 3}},
      {[](Session& s) { Press(s, VK_LEFT); }, "low", {2, 2}},
      {[](Session& s) { Press(s, VK_HOME, kShift); }, "low", {0, 2}},
      {[](Session& s) { Press(s, VK_DELETE); }, "w", {0, 0}},
      {[](Session& s) { Press(s, VK_BACK); }, "w", {0, 0}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.text);
    step.act(f.s());
    EXPECT_EQ(f.Text(kEditId), step.text);
    EXPECT_EQ(EditSelection(f.s(), f.Item(kEditId)), step.selection);
  }
  // One EN_CHANGE per change: five letters, Backspace, Delete, two letters, Delete.
  auto notices = NoticesFrom(kEditId);
  EXPECT_EQ(std::count(notices.begin(), notices.end(), EN_CHANGE), 10);
}

TEST(Edit, TheLimitStopsTypingAndSetSelSelects) {
  FieldSession f;
  f.s().OnProgram([&] {
    SendMessage(GetDlgItem(dialog, kShortId), EM_LIMITTEXT, 2, 0);
    SetFocus(GetDlgItem(dialog, kShortId));
  });
  // The count so far, so that just the beep for the refused "3" is measured.
  int beeps = f.s().Driver().BeepCount();
  Type(f.s(), "123");
  EXPECT_EQ(f.Text(kShortId), "12");
  EXPECT_EQ(f.s().Driver().BeepCount(), beeps + 1);
  // EM_SETSEL packs start and end into the low and high half of lParam; 1 to 2 selects the "2" of
  // "12".
  f.s().OnProgram(
      [&] { SendMessage(GetDlgItem(dialog, kShortId), EM_SETSEL, 0, MAKELPARAM(1, 2)); });
  EXPECT_EQ(EditSelection(f.s(), f.Item(kShortId)), std::make_pair(1, 2));
  Type(f.s(), "9");
  EXPECT_EQ(f.Text(kShortId), "19") << "typing replaces the selection";
  // The limit is the user's: a text the program sets is kept whole, and the user can only
  // make it shorter.
  f.s().OnProgram([&] { SetDlgItemText(dialog, kShortId, "abcdef"); });
  EXPECT_EQ(f.Text(kShortId), "abcdef");
  f.s().OnProgram(
      [&] { SendMessage(GetDlgItem(dialog, kShortId), EM_SETSEL, 0, MAKELPARAM(6, 6)); });
  // The text is already longer than the limit of 2, so the letter is refused. Backspace still
  // works, because it shortens the text.
  Type(f.s(), "g");
  EXPECT_EQ(f.Text(kShortId), "abcdef");
  Press(f.s(), VK_BACK);
  EXPECT_EQ(f.Text(kShortId), "abcde");
  // An end of -1, here the high half 0xFFFF, stands for the end of the text, so everything is
  // selected. Typing then replaces it: x and y fit the limit of 2 and z is refused.
  f.s().OnProgram(
      [&] { SendMessage(GetDlgItem(dialog, kShortId), EM_SETSEL, 0, MAKELPARAM(0, 0xFFFFFFFFu)); });
  Type(f.s(), "xyz");
  EXPECT_EQ(f.Text(kShortId), "xy");
}

TEST(Edit, ALongTextScrollsSoTheCaretStaysInside) {
  FieldSession f;
  HWND edit = f.Item(kShortId);
  f.s().OnProgram([&] { SetFocus(edit); });
  RECT r = f.s().WindowRect(edit);
  auto inkColumns = [&] {
    // Columns of the field (inside its border) that hold dark text pixels.
    std::vector<int> cols;
    for (int x = r.left + 2; x < r.right - 2; ++x)
      for (int y = r.top + 2; y < r.bottom - 2; ++y)
        if ((f.s().PixelAt(x, y) & 0xFF) < 0x80) {
          // One dark pixel is enough for a column, so each is listed once and in rising order:
          // front() is the leftmost ink and back() the rightmost.
          cols.push_back(x);
          break;
        }
    return cols;
  };
  // Far wider than the field, so the view has to scroll to keep the caret inside.
  Type(f.s(), "1111111111111111111111111111");
  EXPECT_FALSE(inkColumns().empty());
  Type(f.s(), "   ");  // spaces at the end: the visible part moves on to blank room
  f.s().OnProgram([&] { SetFocus(GetDlgItem(dialog, kEditId)); });  // no caret in the way
  auto cols = inkColumns();
  ASSERT_FALSE(cols.empty());
  // Spaces leave no ink, so a blank strip at the right edge shows that the view followed the caret
  // beyond the last digit.
  EXPECT_LT(cols.back(), r.right - 6) << "the end of the text (three spaces) is in view";
  f.s().OnProgram([&] { SetFocus(edit); });
  Press(f.s(), VK_HOME);
  EXPECT_LE(inkColumns().front(), r.left + 4) << "Home shows the start again";
}

TEST(Edit, FocusByTabSelectsAllAndByClickDoesNot) {
  FieldSession f;
  f.s().OnProgram([&] { SetDlgItemText(dialog, kShortId, "42"); });
  Press(f.s(), VK_TAB);
  EXPECT_EQ(EditSelection(f.s(), f.Item(kShortId)), std::make_pair(0, 2));
  // Takes the focus away from the short field, so that the next click gives it focus anew.
  ClickControl(f.s(), f.Item(kEditId));
  // Three pixels from the left edge lies before the first digit, so the caret goes to 0.
  ClickControlAt(f.s(), f.Item(kShortId), 3, 5);
  EXPECT_TRUE(HasFocus(f.s(), f.Item(kShortId)));
  EXPECT_EQ(EditSelection(f.s(), f.Item(kShortId)), std::make_pair(0, 0));
}

TEST(Button, ClicksAndSpaceToggleCheckBoxesAndTellTheParent) {
  FieldSession f;
  HWND check = f.Item(kCheckId);
  ClickControl(f.s(), check);
  EXPECT_TRUE(IsChecked(f.s(), check));
  EXPECT_TRUE(HasFocus(f.s(), check)) << "a clicked button takes the focus";
  Press(f.s(), VK_SPACE);
  EXPECT_FALSE(IsChecked(f.s(), check));
  EXPECT_EQ(NoticesFrom(kCheckId), (std::vector<UINT>{BN_CLICKED, BN_CLICKED}));
  // A press released outside the button is no click.
  RECT r = f.s().WindowRect(check);
  f.s().MouseDown(r.left + 5, r.top + 5);
  f.s().MouseMove(r.right + 40, r.bottom + 40);
  // Released away from where it was pressed, so the box keeps its state and the parent gets no
  // third BN_CLICKED.
  f.s().MouseUp(r.right + 40, r.bottom + 40);
  EXPECT_FALSE(IsChecked(f.s(), check));
  EXPECT_EQ(NoticesFrom(kCheckId).size(), 2u);
  f.s().OnProgram([&] { EnableWindow(check, FALSE); });
  ClickControl(f.s(), check);
  EXPECT_EQ(NoticesFrom(kCheckId).size(), 2u) << "a disabled button does nothing";
}

TEST(Button, RadioButtonsOfAGroupCheckOneAtATime) {
  FieldSession f;
  ClickControl(f.s(), f.Item(kAmId));
  EXPECT_TRUE(IsChecked(f.s(), f.Item(kAmId)));
  ClickControl(f.s(), f.Item(kPmId));
  EXPECT_FALSE(IsChecked(f.s(), f.Item(kAmId)));
  EXPECT_TRUE(IsChecked(f.s(), f.Item(kPmId)));
  // Arrows move through the group, checking as they go, and wrap within it.
  Press(f.s(), VK_RIGHT);
  EXPECT_TRUE(HasFocus(f.s(), f.Item(kNightId)));
  EXPECT_TRUE(IsChecked(f.s(), f.Item(kNightId)));
  EXPECT_FALSE(IsChecked(f.s(), f.Item(kPmId)));
  Press(f.s(), VK_DOWN);
  EXPECT_TRUE(HasFocus(f.s(), f.Item(kAmId)));
  Press(f.s(), VK_UP);
  EXPECT_TRUE(HasFocus(f.s(), f.Item(kNightId)));
  Press(f.s(), 'P', kAlt);
  EXPECT_TRUE(IsChecked(f.s(), f.Item(kPmId)));
  // Checks AM and clears the other buttons in the id range kAmId to kNightId, which is why the
  // three ids follow one another. It is the program's doing and sends no BN_CLICKED, as the total
  // of 6 below confirms.
  f.s().OnProgram([&] { CheckRadioButton(dialog, kAmId, kNightId, kAmId); });
  EXPECT_TRUE(IsChecked(f.s(), f.Item(kAmId)));
  EXPECT_FALSE(IsChecked(f.s(), f.Item(kPmId)));
  // BN_CLICKED for each: two clicks, two arrows into the group (one wrapped), Up, Alt+P.
  EXPECT_EQ(NoticesFrom(kAmId).size() + NoticesFrom(kPmId).size() + NoticesFrom(kNightId).size(),
            6u);
}

TEST(Button, PushButtonsAnswerTheMouseEnterSpaceAndMnemonics) {
  FieldSession f;
  ClickControl(f.s(), f.Item(kPushId));
  EXPECT_EQ(NoticesFrom(kPushId), (std::vector<UINT>{BN_CLICKED}));
  Press(f.s(), VK_RETURN);  // the focused push button, not the default one
  Press(f.s(), VK_SPACE);
  Press(f.s(), 'N', kAlt);
  // One notice each for the mouse click, Enter, Space and Alt+N, the letter underlined in "Add
  // Another".
  EXPECT_EQ(NoticesFrom(kPushId).size(), 4u);
  // Had Enter gone to the default OK button, the dialog would have closed.
  EXPECT_TRUE(FindDialog(f.s(), "Fields"));
  f.s().OnProgram([&] {
    // BM_SETSTATE only makes the button look pressed, and BM_GETSTATE reports that look as
    // BST_PUSHED.
    SendMessage(GetDlgItem(dialog, kPushId), BM_SETSTATE, TRUE, 0);
    EXPECT_TRUE(SendMessage(GetDlgItem(dialog, kPushId), BM_GETSTATE, 0, 0) & BST_PUSHED);
  });
}

}  // namespace

// The hint line and the other dialog services, in a small dialog owned by the real ClockWindow.
#include "common/dialog_services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "app/clock_window.h"
#include "common/app_state.h"
#include "common/help.h"
#include "common/wait_cursor.h"
#include "platform/windows.h"
#include "resources/voice_names.h"
#include "settings/settings_file.h"
#include "support/app_test_support.h"
#include "support/session.h"

namespace {

using quorvel::test::Session;
using quorvel::test::SessionOptions;

// Runs the real program in a session and watches its dialog from the test's thread. Anything that
// touches the program's windows or globals goes through OnProgram. Open comes first in each test,
// since it gives session, clock, dialog and line their values. The slot passed to it decides which
// main dialog the hint code takes the window for.
class HintLineTest : public ::testing::Test {
 protected:
  // Opens the test dialog as one of the four main dialogs (or as another window).
  void Open(HWND* slot, uint16_t timeFormat = 0) {
    session = std::make_unique<Session>(WinMain);
    clock = session->FindWindow(kClockClassName, kClockWindowTitle);
    ASSERT_TRUE(clock);
    // Must come before the dialog opens, because its first idle already writes the hour hint in
    // this format.
    session->OnProgram([&] { DisplaySettings.TimeFormat = timeFormat; });
    // The dialog is still running when this thread goes on to look for it, so the lambda holds
    // copies and no references to locals.
    const HWND owner = clock;
    session->RunOnProgramThread([owner, slot] { apptest::RunTestDialog(owner, slot); });
    dialog = apptest::FindTopLevel(*session, "Test Dialog");
    ASSERT_TRUE(dialog);
    // Control 300 is the hint line itself.
    line = session->FindChild(dialog, 300);
    ASSERT_TRUE(line);
  }
  std::string Line() { return session->WindowText(line); }
  // Moves the focus to a control; the dialog goes idle afterwards.
  void Focus(int id) {
    const HWND control = session->FindChild(dialog, id);
    session->OnProgram([=] { SetFocus(control); });
  }
  // Lets the dialog go idle once more without any change.
  void Idle() { session->Post(dialog, WM_NULL); }

  std::unique_ptr<Session> session;
  HWND clock, dialog, line;
};

// The hints are written when the dialog goes idle, not by the controls. In these dialogs 264 is
// the hour, 266 the minute and 277 the year, while 1 and 2 are OK and Cancel.
TEST_F(HintLineTest, FollowsTheFocusWithTheControlsOwnTexts) {
  Open(&OpenDialogs.alarmSetupDialog);
  EXPECT_EQ(session->Focus(), session->FindChild(dialog, 264));
  EXPECT_EQ(Line(), "Hour, 1 to 12");
  Focus(266);
  EXPECT_EQ(Line(), "Minute, 0 to 59");
  Focus(277);
  EXPECT_EQ(Line(), "Year, 2026 to 2037");
  Focus(1);
  EXPECT_EQ(Line(), "Saves any alarm setup changes on this screen");
  Focus(2);
  EXPECT_EQ(Line(), "Cancels any alarm setup changes on this screen");
}

TEST_F(HintLineTest, TheHourHintFollowsThe24HourFormat) {
  Open(&OpenDialogs.setupDialog, 2);
  EXPECT_EQ(Line(), "Hour, 0 to 23");
  Focus(1);
  // The same OK button has a different text in the alarm setup dialog, so the hint depends on the
  // dialog as well as on the control.
  EXPECT_EQ(Line(), "Saves any setup changes on this screen");
}

// The hour and year hints show what the caller hands over, whatever the settings and the
// current time say.
TEST_F(HintLineTest, TheHourAndYearHintsTakeTheFormatAndYearTheyAreGiven) {
  Open(&OpenDialogs.setupDialog, 0);
  const HWND hour = session->FindChild(dialog, 264);
  const HWND year = session->FindChild(dialog, 277);
  // Everything happens in one call on the program's thread. The dialog can't go idle in between
  // and replace the text with a hint made from its own format and year.
  const auto texts = session->OnProgram([&] {
    auto lineText = [&] {
      char buffer[256] = {};
      GetWindowText(GetDlgItem(dialog, 300), buffer, sizeof(buffer));
      return std::string(buffer);
    };
    SetFocus(year);
    // Format 0 would give the hour as 1 to 12, so true and 2031 can only show up in the texts if
    // the arguments are used.
    UpdateHintLine(MSGF_DIALOGBOX, dialog, true, 2031);
    const std::string yearText = lineText();
    SetFocus(hour);
    UpdateHintLine(MSGF_DIALOGBOX, dialog, true, 2031);
    return std::make_pair(yearText, lineText());
  });
  EXPECT_EQ(texts.first, "Year, 2031 to 2037");
  EXPECT_EQ(texts.second, "Hour, 0 to 23");
}

TEST_F(HintLineTest, TheAlarmDialogsCancelHasNoHintAndLeavesTheLine) {
  Open(&OpenDialogs.alarmDialog);
  Focus(1);
  EXPECT_EQ(Line(), "Acknowledges this alarm");
  // Button 2 has no text in this dialog, and the line keeps the last hint instead of being
  // cleared.
  Focus(2);
  EXPECT_EQ(Line(), "Acknowledges this alarm");
}

TEST_F(HintLineTest, ASameFocusShowsItsHintOnceAndAgainAfterMovingAway) {
  Open(&OpenDialogs.chimesSetupDialog);
  Focus(266);
  // Text written behind the hint code's back shows whether an idle with the same focus writes the
  // line again.
  session->OnProgram([&] { SetDlgItemText(dialog, 300, "typed over"); });
  Idle();
  EXPECT_EQ(Line(), "typed over");
  // Going to another control and back makes 266 a new focus, so its hint is written over the typed
  // text.
  Focus(264);
  Focus(266);
  EXPECT_EQ(Line(), "Minute, 0 to 59");
}

TEST_F(HintLineTest, AnErrorBeepsStaysRedUntilEndedThenTheHintComesBack) {
  Open(&OpenDialogs.alarmSetupDialog);
  const int beeps = session->Driver().BeepCount();
  // A leading '*' marks an error: it beeps, turns the line red and isn't shown itself.
  session->OnProgram([&] { ShowHint(dialog, "*"); });
  EXPECT_EQ(session->Driver().BeepCount(), beeps + 1);
  EXPECT_EQ(Line(), "Hour, 1 to 12") << "a bare '*' changes only the colour";
  // A colour value holds blue, green and red from high to low byte, so 0x000080 is a dark red.
  EXPECT_EQ(session->OnProgram([] { return HintLine.hintColor; }), 0x000080u);

  session->OnProgram([&] { ShowHint(dialog, "*Numeric entry from 1 to 12 required"); });
  // The minute's hint would normally appear now, but the error text stays as long as the error
  // lasts.
  Focus(266);
  EXPECT_EQ(Line(), "Numeric entry from 1 to 12 required");

  // An empty text ends the error and resets the colour. The hint for the current focus only
  // returns with the next idle.
  session->OnProgram([&] { ShowHint(dialog, ""); });
  EXPECT_EQ(session->OnProgram([] { return HintLine.hintColor; }), 0u);
  Idle();
  EXPECT_EQ(Line(), "Minute, 0 to 59");
}

TEST_F(HintLineTest, ADialogNotAmongTheFourGetsNoHints) {
  // Static because the dialog runs until the fixture closes the session, after the locals of this
  // test are gone.
  static HWND elsewhere;
  Open(&elsewhere);
  EXPECT_EQ(Line(), "");
}

TEST_F(HintLineTest, MenuIdleIsIgnored) {
  Open(&OpenDialogs.setupDialog);
  const HWND minute = session->FindChild(dialog, 266);
  // The text is read in the same call, before the dialog's own idle could show the minute hint.
  const std::string text = session->OnProgram([&] {
    // Moving the focus and reporting a menu's idle leaves the line as it was.
    SetFocus(minute);
    UpdateHintLine(MSGF_MENU, dialog, false, 2026);
    char buffer[256] = {};
    GetWindowText(GetDlgItem(dialog, 300), buffer, sizeof(buffer));
    return std::string(buffer);
  });
  EXPECT_EQ(text, "Hour, 1 to 12");
}

TEST_F(HintLineTest, ColoursOnlyTheHintLine) {
  Open(&OpenDialogs.alarmSetupDialog);
  session->OnProgram([&] {
    HintLine.hintColor = kHintErrorColor;
    const HDC dc = GetDC(dialog);
    // The brush paints the area around the text, and its light grey matches the text background
    // checked below.
    EXPECT_TRUE(HintLineColor(dc, line, CTLCOLOR_STATIC) ==
                static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
    // SetTextColor returns the colour it replaces, so setting black here reads back what
    // HintLineColor chose. SetBkColor works the same way.
    EXPECT_EQ(SetTextColor(dc, 0), kHintErrorColor);
    EXPECT_EQ(SetBkColor(dc, 0), 0xC0C0C0u);
    // No brush means the default colours: other controls get none, and neither does the hint line
    // for another control type.
    EXPECT_FALSE(HintLineColor(dc, GetDlgItem(dialog, 264), CTLCOLOR_STATIC));
    EXPECT_FALSE(HintLineColor(dc, line, CTLCOLOR_EDIT));
    ReleaseDC(dialog, dc);
    HintLine.hintColor = 0;
  });
}

TEST_F(HintLineTest, FocusControlMovesAfterTheMessageAndNotOnceTerminationBegan) {
  Open(&OpenDialogs.alarmSetupDialog);
  session->OnProgram([&] { FocusControl(dialog, 277); });
  EXPECT_EQ(session->Focus(), session->FindChild(dialog, 277));
  session->OnProgram([&] {
    // With alive at 0 the request is dropped, so the focus stays on 277.
    AppState.alive = 0;
    FocusControl(dialog, 264);
  });
  EXPECT_EQ(session->Focus(), session->FindChild(dialog, 277));
  session->OnProgram([] { AppState.alive = 1; });
}

// The function only compares handles with the four slots, so made-up values do and no session is
// needed.
TEST(OkCancelHelpId, MapsTheButtonsOfEachMainDialog) {
  ResetAppState();
  OpenDialogs.alarmSetupDialog = HWND(11u);
  OpenDialogs.chimesSetupDialog = HWND(12u);
  OpenDialogs.alarmDialog = HWND(13u);
  OpenDialogs.setupDialog = HWND(14u);
  struct Case {
    uint32_t dialog;
    int ok, cancel;
  };
  // A window in none of the slots, here 99 and the null handle, gets the button's own id back. The
  // alarm dialog's Cancel gives 0, having no help of its own.
  for (const Case& c : {Case{11, 269, 259}, Case{12, 285, 278}, Case{13, 302, 0},
                        Case{14, 315, 309}, Case{99, 1, 2}, Case{0, 1, 2}}) {
    EXPECT_EQ(OkCancelHelpId(HWND(c.dialog), 1), c.ok) << c.dialog;
    EXPECT_EQ(OkCancelHelpId(HWND(c.dialog), 2), c.cancel) << c.dialog;
  }
  ResetAppState();
}

TEST(DialogServices, CentringAWindowWiderThanTheScreenGivesANegativeX) {
  Session s(WinMain);
  const RECT r = s.OnProgram([] {
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.hInstance = AppState.instance;
    wc.lpszClassName = "Wide";
    RegisterClass(&wc);
    // A popup has no frame, so its window is exactly 1200 by 101.
    const HWND wide = CreateWindow("Wide", "wide", WS_POPUP, 0, 0, 1200, 101, HWND(), HMENU(),
                                   AppState.instance, nullptr);
    CentreWindow(wide);
    RECT rect;
    GetWindowRect(wide, &rect);
    DestroyWindow(wide);
    return rect;
  });
  // On the session's 1024 by 768 screen this is -88, not held at 0. The top is 667 / 2, which
  // rounds down to 333.
  EXPECT_EQ(r.left, (1024 - 1200) / 2);
  EXPECT_EQ(r.top, (768 - 101) / 2);
  EXPECT_EQ(r.right - r.left, 1200);
}

TEST(DialogServices, LockResourceDataHoldsOneResourceAndZeroOnlyReleases) {
  Session s(WinMain);
  const std::string first = s.OnProgram([] {
    const char* names = static_cast<const char*>(LockResourceData(362, RT_RCDATA));
    // The resource holds many names, each ending in a zero byte, so the string takes the first
    // one. It is copied before anything can release the lock.
    return std::string(names ? names : "(null)");
  });
  EXPECT_EQ(first, "Acoustic Grand Piano");
  EXPECT_TRUE(s.OnProgram([] { return static_cast<bool>(ResourceLock.held); }));
  EXPECT_TRUE(s.OnProgram([] { return LockResourceData(0, RT_RCDATA) == nullptr; }));
  EXPECT_FALSE(s.OnProgram([] { return static_cast<bool>(ResourceLock.held); }));
  // Asking for a missing resource gives null and leaves nothing held.
  EXPECT_TRUE(s.OnProgram([] { return LockResourceData(363, RT_RCDATA) == nullptr; }));
  EXPECT_FALSE(s.OnProgram([] { return static_cast<bool>(ResourceLock.held); }));
}

TEST(DialogServices, LockResourceDataGivesTheResourcesSizeAndZeroForAMissingOne) {
  Session s(WinMain);
  const auto sizeOf = [&s](int id) {
    return s.OnProgram([id] {
      // Starts at 1, so a 0 for the missing resource must have been written by the call.
      DWORD n = 1;
      LockResourceData(id, RT_RCDATA, &n);
      return n;
    });
  };
  EXPECT_EQ(sizeOf(362), resources::kVoiceNamesSize);
  EXPECT_EQ(sizeOf(363), 0u);
}

TEST(DialogServices, WaitCursorCapturesAndZeroRestores) {
  Session s(WinMain);
  const HWND clock = s.FindWindow(kClockClassName, kClockWindowTitle);
  const uint32_t before = s.Driver().CursorShape();
  s.OnProgram([&] { SetWaitCursor(clock); });
  // 32514 is the standard wait cursor, IDC_WAIT.
  EXPECT_EQ(s.Driver().CursorShape(), 32514u);
  EXPECT_EQ(s.OnProgram([] { return GetCapture(); }), clock);
  // A null window undoes the call above: it gives up the mouse capture and brings back the former
  // cursor.
  s.OnProgram([] { SetWaitCursor(HWND()); });
  EXPECT_EQ(s.Driver().CursorShape(), before);
  EXPECT_FALSE(s.OnProgram([] { return static_cast<bool>(GetCapture()); }));
}

TEST(DialogServices, YieldTakesNoMessage) {
  Session s(WinMain);
  const HWND clock = s.FindWindow(kClockClassName, kClockWindowTitle);
  const bool kept = s.OnProgram([&] {
    AppState.appActive = 0;
    // Posting, yielding and peeking share one call, so the program's own message loop can't take
    // the message in between.
    PostMessage(clock, WM_NULL, 0, 0);
    YieldToOtherTasks();
    MSG msg;
    return PeekMessage(&msg, clock, WM_NULL, WM_NULL, PM_REMOVE) != 0;
  });
  EXPECT_TRUE(kept);
}

}  // namespace

// Activation, focus, capture, input routing and the desktop's notifications.
#include <gtest/gtest.h>

#include <cstring>

#include "support/session.h"
#include "test_program.h"

using namespace quorvel::test;

namespace {

// Filled by the setup callbacks when the program starts, so they are meaningful only once a test
// has built its Session.
HWND gMain, gChildA, gChildB;

// The children split the popup in half: screen x 100 to 199 belongs to gChildA and 200 to 299 to
// gChildB, both at y 100 to 199. The nonzero result matters, because TestMain leaves before its
// loop on zero.
int TwoChildren(HINSTANCE) {
  gMain = MakePopup("Main", 100, 100, 200, 100);
  gChildA = MakeChild(gMain, 1, 0, 0, 100, 100);
  gChildB = MakeChild(gMain, 2, 100, 0, 100, 100);
  return 1;
}

TEST(UserFocus, GetFocusNamesTheReceiverWhileTheLoserHandlesKillFocus) {
  // Static, so the handler can write them without capturing anything.
  static HWND focusDuringKill;
  static WPARAM killWParam, setWParam;
  gSetup = TwoChildren;
  gHandler = [](HWND h, UINT m, WPARAM w, LPARAM, LRESULT&) {
    if (m == WM_KILLFOCUS && h == gChildA) {
      // Asked from inside the loser's handler, because the rule under test is that the focus has
      // already moved when WM_KILLFOCUS arrives. Its wParam names the window gaining the focus,
      // and that of WM_SETFOCUS the one losing it.
      focusDuringKill = GetFocus();
      killWParam = w;
    }
    if (m == WM_SETFOCUS && h == gChildB) setWParam = w;
    // The handler only watches. Returning false lets LoggingProc go on to the default handling.
    return false;
  };
  Session s(TestMain);
  EXPECT_EQ(s.Focus(), gMain);  // the activated window took the focus
  s.OnProgram([] { SetFocus(gChildA); });
  EXPECT_EQ(s.OnProgram([] { return SetFocus(gChildB); }), gChildA);
  EXPECT_EQ(focusDuringKill, gChildB);
  EXPECT_EQ(killWParam, static_cast<WPARAM>(gChildB));
  EXPECT_EQ(setWParam, static_cast<WPARAM>(gChildA));
  EXPECT_EQ(s.Focus(), gChildB);
}

TEST(UserFocus, AnotherProgramTakingTheFocusDeactivatesUs) {
  // Starts as neither null nor a window of the test, so a handler that never ran is not mistaken
  // for one that saw no active window.
  static HWND activeDuringDeactivation{0xFFFFu};
  gSetup = TwoChildren;
  gHandler = [](HWND, UINT m, WPARAM w, LPARAM, LRESULT&) {
    // A zero wParam means the program is losing the activation. The active window is read at that
    // moment, not after everything has settled.
    if (m == WM_ACTIVATEAPP && !w) activeDuringDeactivation = GetActiveWindow();
    return false;
  };
  Session s(TestMain);
  EXPECT_EQ(s.ActiveWindow(), gMain);
  // The log is not cleared in this test, so the counts add up: one at the start, two after the
  // editor takes over, three after the click.
  ASSERT_EQ(LogOf(WM_ACTIVATEAPP).size(), 1u);
  EXPECT_EQ(LogOf(WM_ACTIVATEAPP)[0].wParam, static_cast<WPARAM>(TRUE));
  platform::ForeignId editor =
      s.Driver().AddForeign(platform::Rect{0, 0, 50, 50}, 0xFFFFFF, "Editor", "Notes");
  s.Driver().ActivateForeign(editor);
  s.Settle();
  // A foreign window can be found by class and title like one of our own, and its handle is what
  // GetActiveWindow returns while the other program is active.
  HWND proxy = s.FindWindow("Editor", "Notes");
  EXPECT_EQ(activeDuringDeactivation, proxy);  // the window that is active now
  EXPECT_EQ(s.ActiveWindow(), proxy);
  EXPECT_FALSE(s.Focus());
  ASSERT_EQ(LogOf(WM_ACTIVATEAPP).size(), 2u);
  EXPECT_EQ(LogOf(WM_ACTIVATE, gMain).back().wParam, static_cast<WPARAM>(WA_INACTIVE));
  // A click on our window brings the activation back.
  s.Click(150, 150);
  EXPECT_EQ(s.ActiveWindow(), gMain);
  EXPECT_EQ(LogOf(WM_ACTIVATEAPP).size(), 3u);
}

TEST(UserFocus, ShowingWithoutActivationLeavesTheActiveWindow) {
  static HWND second;
  gSetup = [](HINSTANCE) {
    gMain = MakePopup("Main", 0, 0, 10, 10);
    second = MakePopup("Second", 0, 0, 10, 10, false);
    return 1;
  };
  Session s(TestMain);
  s.OnProgram([] { ShowWindow(second, SW_SHOWNA); });
  EXPECT_EQ(s.ActiveWindow(), gMain);
  s.OnProgram(
      [] { SetWindowPos(second, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE); });
  EXPECT_EQ(s.ActiveWindow(), gMain);
  // The same call without SWP_NOACTIVATE. That flag is the only difference, so it alone accounts
  // for the change of active window.
  s.OnProgram([] { SetWindowPos(second, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); });
  EXPECT_EQ(s.ActiveWindow(), second);
}

struct ClickCase {
  // Screen coordinates, and the button as 0 for left, 1 for right and 2 for middle.
  int x, y, button;
  UINT down, up;
  // The id given to MakeChild: 1 for gChildA, 2 for gChildB.
  int childId;  // which window gets it
  // The screen point less the child's screen origin. For the second case that origin is (200,
  // 100), so (250, 130) becomes (50, 30).
  int clientX, clientY;
};

TEST(UserFocus, MouseButtonsReachTheWindowUnderThePointInClientCoordinates) {
  gSetup = TwoChildren;
  Session s(TestMain);
  const ClickCase cases[] = {
      {110, 120, 0, WM_LBUTTONDOWN, WM_LBUTTONUP, 1, 10, 20},
      {250, 130, 1, WM_RBUTTONDOWN, WM_RBUTTONUP, 2, 50, 30},
      {299, 199, 2, WM_MBUTTONDOWN, WM_MBUTTONUP, 2, 99, 99},
  };
  for (const ClickCase& c : cases) {
    // Cleared for each case, so one press must give exactly one message at its target.
    gLog.clear();
    s.Click(c.x, c.y, c.button);
    HWND target = c.childId == 1 ? gChildA : gChildB;
    auto downs = LogOf(c.down, target);
    auto ups = LogOf(c.up, target);
    // An assertion rather than an expectation, because the code below indexes the first element.
    ASSERT_EQ(downs.size(), 1u) << c.x << "," << c.y;
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(static_cast<int>(LOWORD(downs[0].lParam)), c.clientX);
    EXPECT_EQ(static_cast<int>(HIWORD(downs[0].lParam)), c.clientY);
  }
  gLog.clear();
  s.MouseMove(120, 140);
  auto moves = LogOf(WM_MOUSEMOVE, gChildA);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(static_cast<int>(LOWORD(moves[0].lParam)), 20);
  EXPECT_EQ(static_cast<int>(HIWORD(moves[0].lParam)), 40);
  EXPECT_EQ(moves[0].wParam, 0u);  // no button held
  // Pressed and not released, so the next move has to report the held button in its wParam.
  s.MouseDown(120, 140);
  s.MouseMove(130, 140);
  EXPECT_EQ(LogOf(WM_MOUSEMOVE, gChildA).back().wParam, static_cast<WPARAM>(MK_LBUTTON));
  // Released before the desktop click, so that click is tested with no button held.
  s.MouseUp(130, 140);
  gLog.clear();
  s.Click(500, 500);  // the desktop: nothing of ours
  EXPECT_TRUE(LogOf(WM_LBUTTONDOWN).empty());
}

TEST(UserFocus, ADisabledWindowOrOneWhoseTopLevelIsDisabledGetsNoInput) {
  gSetup = TwoChildren;
  Session s(TestMain);
  s.OnProgram([] {
    EnableWindow(gChildA, FALSE);
    // Puts the focus on an enabled child. The key press further down is then held back by the
    // disabled top-level window and not by a disabled focus window.
    SetFocus(gChildB);
  });
  gLog.clear();
  s.Click(110, 110);
  // Not filtered by window: the click on the disabled child must not fall through to its parent
  // either.
  EXPECT_TRUE(LogOf(WM_LBUTTONDOWN).empty());
  s.Click(210, 110);
  EXPECT_EQ(LogOf(WM_LBUTTONDOWN, gChildB).size(), 1u);
  // As a modal dialog does: the top-level window disabled.
  s.OnProgram([] { EnableWindow(gMain, FALSE); });
  gLog.clear();
  s.Click(210, 110);
  // gChildB is itself still enabled, so only the state of its top-level window can stop the click
  // and the key. WM_CHAR is checked as well because TranslateMessage makes it from WM_KEYDOWN.
  s.PressKey('X');
  EXPECT_TRUE(LogOf(WM_LBUTTONDOWN).empty());
  EXPECT_TRUE(LogOf(WM_KEYDOWN).empty());
  EXPECT_TRUE(LogOf(WM_CHAR).empty());
}

TEST(UserFocus, CaptureSendsTheMouseToItsWindowAnywhere) {
  gSetup = TwoChildren;
  Session s(TestMain);
  s.OnProgram([] { SetCapture(gChildA); });
  gLog.clear();
  // The point lies over gChildB, but the capture sends it to gChildA. The client x is 250 - 100 =
  // 150, beyond that child's width of 100, so coordinates are not clamped to the window.
  s.Click(250, 150);
  auto downs = LogOf(WM_LBUTTONDOWN, gChildA);
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(static_cast<int>(LOWORD(downs[0].lParam)), 150);
  // The capture outlasts the button's release and ends only with ReleaseCapture.
  EXPECT_EQ(s.OnProgram([] { return GetCapture(); }), gChildA);
  s.OnProgram([] { ReleaseCapture(); });
  gLog.clear();
  s.Click(250, 150);
  EXPECT_EQ(LogOf(WM_LBUTTONDOWN, gChildB).size(), 1u);
}

TEST(UserFocus, CursorsAndKeyStateAndBeeps) {
  gSetup = TwoChildren;
  Session s(TestMain);
  s.OnProgram([] {
    HCURSOR wait = LoadCursor(HINSTANCE(), IDC_WAIT);
    // For the predefined cursors the handle's value is the resource id itself.
    EXPECT_EQ(wait.value, 32514u);
    EXPECT_EQ(LoadCursor(HINSTANCE(), IDC_ICON).value, 32641u);
    // SetCursor returns the cursor it replaces: first the arrow the session starts with, then the
    // wait cursor. The arrow is therefore in place again when the driver's shape is checked below.
    HCURSOR before = SetCursor(wait);
    EXPECT_EQ(before, LoadCursor(HINSTANCE(), IDC_ARROW));
    EXPECT_EQ(SetCursor(before), wait);
    MessageBeep(0);
    MessageBeep(0x30);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    EXPECT_EQ(GetSystemMetrics(SM_DEBUG), 0);
  });
  EXPECT_EQ(s.Driver().CursorShape(), 32512u);
  EXPECT_EQ(s.Driver().Beeps(), (std::vector<unsigned>{0, 0x30}));
  s.KeyDown(VK_SHIFT);
  // The high bit of the 16-bit result means the key is down now, hence the cast to a signed value.
  EXPECT_EQ(s.OnProgram([] { return GetAsyncKeyState(VK_SHIFT); }), static_cast<int16_t>(0x8000));
  s.KeyUp(VK_SHIFT);
  EXPECT_EQ(s.OnProgram([] { return GetAsyncKeyState(VK_SHIFT); }), 0);
  s.MouseDown(150, 150);
  EXPECT_NE(s.OnProgram([] { return GetAsyncKeyState(VK_LBUTTON); }), 0);
  s.MouseUp(150, 150);
}

TEST(UserFocus, DesktopNotificationsReachEveryTopLevelWindow) {
  static HWND second;
  gSetup = [](HINSTANCE) {
    gMain = MakePopup("Main", 0, 0, 10, 10);
    // Hidden and owned by gMain, yet still a top-level window, so it must get the notifications
    // too.
    second = MakePopup("Second", 0, 0, 10, 10, false, gMain);
    return 1;
  };
  Session s(TestMain);
  gLog.clear();
  s.SetWallClock(s.NowMs() + 3600 * 1000);
  EXPECT_EQ(LogOf(WM_TIMECHANGE, gMain).size(), 1u);
  EXPECT_EQ(LogOf(WM_TIMECHANGE, second).size(), 1u);
  platform::DesktopInfo desk;
  desk.wallpaper = "clouds.png";
  s.Driver().SetDesktop(desk);
  s.Settle();
  auto ini = LogOf(WM_WININICHANGE, gMain);
  ASSERT_EQ(ini.size(), 1u);
  // lParam carries the name of the changed section as a pointer. The log keeps only that pointer,
  // so the text has to outlive the message.
  EXPECT_STREQ(reinterpret_cast<const char*>(ini[0].lParam), "Desktop");
  EXPECT_EQ(LogOf(WM_WININICHANGE, second).size(), 1u);
  s.Driver().InjectEvent(platform::Event{.kind = platform::EventKind::SysColorChanged});
  s.Settle();
  // Counted without a window filter: one for gMain and one for second.
  EXPECT_EQ(LogOf(WM_SYSCOLORCHANGE).size(), 2u);
  s.Driver().InjectEvent(
      platform::Event{.kind = platform::EventKind::CloseRequest, .surface = second.value});
  s.Settle();
  EXPECT_FALSE(s.OnProgram([] { return IsWindow(second) != 0; }));
  // Closing an owned popup does not end the program. GetParent gives its owner, so LoggingProc
  // posts no quit message for it.
  EXPECT_FALSE(s.Finished());
  // The end of the desktop session closes the windows without an owner.
  s.Driver().InjectEvent(platform::Event{.kind = platform::EventKind::Quit});
  s.Settle();
  EXPECT_TRUE(s.Finished());
}

}  // namespace

namespace {

// The active window goes away while other programs' windows lie below it: the activation
// passes to the next visible window down the stacking order, ours or not.
struct LossCase {
  const char* name;
  // Takes the activation away from the window it is given. A plain function pointer, so the cases
  // below use lambdas without captures.
  void (*lose)(HWND);
  bool secondAtBottom;  // our other window lies below the foreign one
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const LossCase& c, std::ostream* os) {
  *os << c.name;
}

class UserActivationLoss : public ::testing::TestWithParam<LossCase> {};

HWND gSecond;

TEST_P(UserActivationLoss, TheNextVisibleWindowDownTheStackBecomesActive) {
  static HWND activeDuringDeactivation;
  const LossCase c = GetParam();
  SessionOptions options;
  // Two foreign windows, one of them invisible. No case expects the invisible one to become
  // active, so a search that failed to skip it would show.
  options.prepare = [](platform::HeadlessDriver& d) {
    d.AddForeign(platform::Rect{0, 0, 300, 300}, 0x0000FF, "Editor", "Notes");
    d.AddForeign(platform::Rect{0, 0, 300, 300}, 0x00FF00, "Hidden", "Gone", false);
  };
  gSetup = [](HINSTANCE) {
    // Created before gMain, so gMain starts above it and active.
    gSecond = MakePopup("Second", 0, 0, 20, 20);
    gMain = MakePopup("Main", 0, 0, 20, 20);
    return 1;
  };
  gHandler = [](HWND, UINT m, WPARAM w, LPARAM, LRESULT&) {
    if (m == WM_ACTIVATEAPP && !w) activeDuringDeactivation = GetActiveWindow();
    // For WM_DESTROY this ends the handling before LoggingProc reaches PostQuitMessage. Without it
    // the cases that destroy gMain would end the loop before the checks.
    return m == WM_DESTROY;  // the program goes on without its main window
  };
  Session s(TestMain, options);
  if (c.secondAtBottom)
    s.OnProgram([] {
      // Leaves the editor as the next visible window below gMain. SWP_NOACTIVATE keeps gMain
      // active, which the assertion below depends on.
      SetWindowPos(gSecond, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    });
  ASSERT_EQ(s.ActiveWindow(), gMain);
  HWND editor = s.FindWindow("Editor", "Notes");
  gLog.clear();
  s.OnProgram([c] { c.lose(gMain); });
  if (c.secondAtBottom) {
    EXPECT_EQ(s.ActiveWindow(), editor);
    EXPECT_EQ(activeDuringDeactivation, editor);
    // The whole program lost the activation, so its surviving window is told as well.
    EXPECT_EQ(LogOf(WM_ACTIVATEAPP, gSecond).size(), 1u);
    EXPECT_FALSE(s.Focus());
    EXPECT_FALSE(s.Driver().FocusedSurface());  // the keyboard went with it
  } else {
    EXPECT_EQ(s.ActiveWindow(), gSecond);
    // The activation stayed inside the program, so no window hears of an application change.
    EXPECT_TRUE(LogOf(WM_ACTIVATEAPP).empty());
    EXPECT_EQ(s.Focus(), gSecond);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UserActivationLoss,
    ::testing::Values(LossCase{"HiddenToOurs", [](HWND h) { ShowWindow(h, SW_HIDE); }, false},
                      LossCase{"HiddenToForeign", [](HWND h) { ShowWindow(h, SW_HIDE); }, true},
                      LossCase{"HiddenWithoutActivationToForeign",
                               [](HWND h) {
                                 // SWP_NOACTIVATE does not let a hidden window stay active: the
                                 // activation still has to pass on.
                                 SetWindowPos(
                                     h, HWND_TOP, 0, 0, 0, 0,
                                     SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
                               },
                               true},
                      LossCase{"DestroyedToOurs", [](HWND h) { DestroyWindow(h); }, false},
                      LossCase{"DestroyedToForeign", [](HWND h) { DestroyWindow(h); }, true}),
    [](const ::testing::TestParamInfo<LossCase>& info) { return std::string(info.param.name); });

// Several activations in one handler (a dialog opening over the main window, a message box
// over the dialog): the driver reports each focus change back, and those reports only confirm
// what the platform did. The program settles with the last one active and parks.
struct ActivationRun {
  const char* name;
  std::vector<int> order;  // windows activated in turn: 0 main, 1 the dialog, 2 the one over it
};

void PrintTo(const ActivationRun& c, std::ostream* os) {
  *os << c.name;
}

class UserActivationRun : public ::testing::TestWithParam<ActivationRun> {};

// Indexed by the numbers used in ActivationRun::order.
HWND gWindows[3];
std::vector<int> gOrder;
// A private message, so that all the activations happen inside one handler call.
constexpr UINT kRunActivations = WM_USER + 7;

TEST_P(UserActivationRun, SettlesOnTheLastWithoutActivatingAnyAgain) {
  gOrder = GetParam().order;
  gSetup = [](HINSTANCE) {
    gWindows[0] = MakePopup("Main", 0, 0, 200, 200);
    // This window and the next start hidden, each owned by the one before, so gWindows[0] is
    // active until the run begins.
    gWindows[1] = MakePopup("Dialog", 20, 20, 100, 100, false, gWindows[0]);
    gWindows[2] = MakePopup("Over", 40, 40, 50, 50, false, gWindows[1]);
    return 1;
  };
  gHandler = [](HWND h, UINT m, WPARAM, LPARAM, LRESULT&) {
    if (m != kRunActivations || h != gWindows[0]) return false;
    // The loop does not return to the message loop between activations, so the reports of earlier
    // focus changes can arrive when a later window is already active.
    for (int i : gOrder) ShowWindow(gWindows[i], SW_SHOW);  // shows and activates
    return true;
  };
  Session s(TestMain);  // fails the test when the program does not park
  ASSERT_EQ(s.ActiveWindow(), gWindows[0]);
  gLog.clear();
  s.Post(gWindows[0], kRunActivations);
  const HWND last = gWindows[gOrder.back()];
  EXPECT_EQ(s.ActiveWindow(), last);
  EXPECT_EQ(s.Driver().FocusedSurface(), last.value) << "the keyboard is where the platform is";
  for (int i = 0; i < 3; ++i) {
    // asked counts the steps that really change the active window, with window 0 active at the
    // start. For {1, 2, 1} that is two for window 1, one for window 2 and none for window 0. A
    // higher got means a report activated a window again.
    size_t asked = 0, got = 0;
    for (size_t k = 0; k < gOrder.size(); ++k)
      if (gOrder[k] == i && (k == 0 ? i != 0 : gOrder[k - 1] != i)) ++asked;
    for (const Logged& l : LogOf(WM_ACTIVATE, gWindows[i]))
      if (LOWORD(l.wParam) != WA_INACTIVE) ++got;
    EXPECT_EQ(got, asked) << "activations of window " << i;
  }
  gLog.clear();
  // Gives late reports a second to cause trouble. Two windows answering each other's reports would
  // log more activations here.
  s.AdvanceBy(std::chrono::milliseconds(1000));
  EXPECT_TRUE(LogOf(WM_ACTIVATE).empty()) << "nothing left chasing the reports";
}

// The last case shows window 2 while its owner, window 1, is still hidden.
INSTANTIATE_TEST_SUITE_P(Cases, UserActivationRun,
                         ::testing::Values(ActivationRun{"DialogThenOneOverIt", {1, 2}},
                                           ActivationRun{"BackToTheFirst", {1, 2, 1}},
                                           ActivationRun{"BackToTheMainWindow", {1, 0}},
                                           ActivationRun{"DialogOverDialogAndBack", {2, 1, 2}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A report that the focus moved from outside (the window manager, the user) is still
// followed; one that lands on a window its modal dialog disabled goes to the dialog.
TEST(UserFocus, AFocusChangeFromOutsideIsFollowed) {
  static HWND dialog;
  gSetup = [](HINSTANCE) {
    gMain = MakePopup("Main", 0, 0, 200, 200);
    dialog = MakePopup("Dialog", 20, 20, 100, 100, true, gMain);
    return 1;
  };
  Session s(TestMain);
  ASSERT_EQ(s.ActiveWindow(), dialog);
  // Injects only the driver's report, with no call into the platform, as when the window manager
  // moves the focus.
  const auto focusIn = [&](HWND h) {
    s.Driver().InjectEvent(platform::Event{.kind = platform::EventKind::FocusIn,
                                           .surface = h.value});
    s.Settle();
  };
  platform::ForeignId editor =
      s.Driver().AddForeign(platform::Rect{300, 300, 400, 400}, 0xFFFFFF, "Editor", "Notes");
  // Moves the activation out of the program first, so the reports below are real changes and not
  // confirmations of the present state.
  s.Driver().ActivateForeign(editor);
  s.Settle();
  ASSERT_EQ(s.ActiveWindow(), s.FindWindow("Editor", "Notes"));

  s.OnProgram([] { EnableWindow(gMain, FALSE); });
  focusIn(gMain);
  EXPECT_EQ(s.ActiveWindow(), dialog) << "the enabled dialog takes it";
  EXPECT_EQ(s.Driver().FocusedSurface(), dialog.value) << "and the keyboard with it";

  s.OnProgram([] { EnableWindow(gMain, TRUE); });
  gLog.clear();
  focusIn(gMain);
  EXPECT_EQ(s.ActiveWindow(), gMain);
  EXPECT_EQ(s.Focus(), gMain);
  // One message in all: gMain was activated once and not deactivated or activated again by an
  // echo.
  EXPECT_EQ(LogOf(WM_ACTIVATE, gMain).size(), 1u);
  focusIn(dialog);
  EXPECT_EQ(s.ActiveWindow(), dialog);
}

}  // namespace

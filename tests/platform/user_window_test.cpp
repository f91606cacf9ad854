// Windows: creation and destruction, the tree, properties, stacking, finding.
#include <gtest/gtest.h>

#include "support/session.h"
#include "test_program.h"
#include "user/user_state.h"

using namespace quorvel::test;

namespace {

// Runs a small program under a Session and checks how its windows are created, stacked, found and
// destroyed. gSetup builds the windows and gHandler may step in on their messages, so both are
// assigned before the Session is constructed. The tests then act through OnProgram, which runs a
// lambda in the program and hands back its result, and check either direct queries or the order of
// entries in gLog. Handles shared between setup, handler and test are static or global because
// those lambdas capture nothing.
HWND gMain;

TEST(UserWindow, CreateReturningMinusOneFailsAndRunsDestroy) {
  // Starts as a non-null handle, so finding it null later proves that creation returned null and
  // not that the assignment never ran.
  static HWND created{0xFFFFu};
  // The handle as seen inside WM_CREATE. The failed creation returns null, so this is the test's
  // only hold on the window.
  static HWND during;
  gSetup = [](HINSTANCE) {
    created = MakePopup("Failing", 0, 0, 10, 10, false);
    return 0;  // end at once
  };
  gHandler = [](HWND h, UINT m, WPARAM, LPARAM, LRESULT& result) {
    if (m == WM_CREATE) {
      during = h;
      // The -1 refuses the creation. Returning true afterwards marks the message as handled, so
      // that this result is the one used.
      result = -1;
      return true;
    }
    return false;
  };
  Session s(TestMain);
  ASSERT_TRUE(s.Finished());
  EXPECT_FALSE(created);
  EXPECT_TRUE(during);
  std::vector<UINT> seen;
  for (const Logged& l : gLog) seen.push_back(l.message);
  // The whole log is compared, so the refused window must get both destroy messages and no other
  // logged message.
  EXPECT_EQ(seen, (std::vector<UINT>{WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
  EXPECT_FALSE(IsWindow(during));
}

TEST(UserWindow, CreateStructCarriesTheArguments) {
  // Copied inside WM_CREATE, because the structure behind lParam is only good while that message
  // is being handled.
  static CREATESTRUCT seen;
  // Compared by address, so it must outlive the setup lambda; its value is not read.
  static int param = 42;
  gSetup = [](HINSTANCE inst) {
    gMain =
        CreateWindow(kTestClass, "Title", WS_POPUP, 5, 6, 70, 80, HWND(), HMENU(), inst, &param);
    return gMain ? 1 : 0;
  };
  gHandler = [](HWND, UINT m, WPARAM, LPARAM l, LRESULT&) {
    if (m == WM_CREATE) seen = *reinterpret_cast<CREATESTRUCT*>(l);
    return false;
  };
  Session s(TestMain);
  EXPECT_EQ(seen.lpCreateParams, &param);
  EXPECT_EQ(seen.hInstance, kSessionInstance);
  EXPECT_EQ(seen.x, 5);
  EXPECT_EQ(seen.y, 6);
  EXPECT_EQ(seen.cx, 70);
  EXPECT_EQ(seen.cy, 80);
  EXPECT_EQ(static_cast<DWORD>(seen.style), WS_POPUP);
  EXPECT_STREQ(seen.lpszName, "Title");
  EXPECT_STREQ(seen.lpszClass, kTestClass);
  EXPECT_EQ(s.WindowText(gMain), "Title");
  RECT r = s.WindowRect(gMain);
  EXPECT_EQ(r.left, 5);
  // The bottom edge is y plus height, 6 + 80.
  EXPECT_EQ(r.bottom, 86);
}

TEST(UserWindow, DestroyGoesDownTheTreeAndOwnedWindowsGoFirst) {
  static HWND child1, child2, grandchild, owned;
  gSetup = [](HINSTANCE) {
    gMain = MakePopup("Main", 0, 0, 200, 200);
    child1 = MakeChild(gMain, 101, 0, 0, 50, 50);
    grandchild = MakeChild(child1, 201, 0, 0, 10, 10);
    child2 = MakeChild(gMain, 102, 60, 0, 50, 50);
    owned = MakePopup("Owned", 0, 0, 20, 20, true, child1);  // owned by child1's top-level
    return 1;
  };
  Session s(TestMain);
  // For an owned popup GetParent gives the owner. That is gMain although child1 was passed, since
  // a child window cannot own another.
  EXPECT_EQ(s.OnProgram([] { return GetParent(owned); }), gMain);
  EXPECT_EQ(s.OnProgram([] { return GetParent(grandchild); }), child1);
  EXPECT_EQ(s.FindChild(gMain, 201), grandchild);
  EXPECT_EQ(s.OnProgram([] { return GetWindowWord(child2, GWW_ID); }), 102);
  // Drops the messages of creation, leaving just those that the destruction causes.
  gLog.clear();
  s.OnProgram([] { DestroyWindow(gMain); });
  std::vector<std::pair<UINT, HWND>> seen;
  for (const Logged& l : gLog)
    if (l.message == WM_DESTROY || l.message == WM_NCDESTROY) seen.emplace_back(l.message, l.hwnd);
  // The owned window is gone completely before its owner gets WM_DESTROY. In the tree that message
  // goes from parent to children, with child1's own subtree before child2, while WM_NCDESTROY
  // reaches a window after its children have had theirs.
  const std::vector<std::pair<UINT, HWND>> expected = {
      {WM_DESTROY, owned},        {WM_NCDESTROY, owned},    {WM_DESTROY, gMain},
      {WM_DESTROY, child1},       {WM_DESTROY, grandchild}, {WM_DESTROY, child2},
      {WM_NCDESTROY, grandchild}, {WM_NCDESTROY, child1},   {WM_NCDESTROY, child2},
      {WM_NCDESTROY, gMain},
  };
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(s.Finished());  // the logging procedure quits when the main window goes
  for (HWND h : {gMain, child1, child2, grandchild, owned}) EXPECT_FALSE(IsWindow(h));
}

// A window that destroys itself while the platform is still busy with it: the platform lets
// go of it at once, and its handle is dead for good.
struct SelfDestroyCase {
  const char* name;
  UINT message;       // the message whose handler destroys the window
  void (*act)(HWND);  // what brings that message, on the program thread
};

void PrintTo(const SelfDestroyCase& c, std::ostream* os) {
  *os << c.name;
}

class UserSelfDestroy : public ::testing::TestWithParam<SelfDestroyCase> {};

// Globals rather than statics of the test, because the act lambdas in the case table use the
// keeper too. The keeper must survive every case, as proof that the program still works.
HWND gVictim, gVictimChild, gKeeper;
UINT gFatal;

TEST_P(UserSelfDestroy, TheWindowGoesAndTheProgramGoesOn) {
  // Set before the Session starts, since the handler compares every message with it from the first
  // one on.
  gFatal = GetParam().message;
  gSetup = [](HINSTANCE) {
    gKeeper = MakePopup("Keeper", 200, 200, 50, 50);
    // Created hidden, so that the cases which show it get their message from act and not from the
    // setup.
    gVictim = MakePopup("Victim", 0, 0, 100, 100, false);
    gVictimChild = MakeChild(gVictim, 7, 0, 0, 50, 50);
    return 1;
  };
  gHandler = [](HWND h, UINT m, WPARAM, LPARAM, LRESULT&) {
    // Stops the logging procedure from quitting the program when a window goes. It also ends the
    // handling of the victim's own WM_DESTROY here, before the test for the fatal message.
    if (m == WM_DESTROY) return true;  // the program goes on
    // The child may be the one that receives the message, as with focus, and it then destroys its
    // parent, and so itself, from inside its own procedure.
    if (m == gFatal && (h == gVictim || h == gVictimChild)) DestroyWindow(gVictim);
    return false;
  };
  Session s(TestMain);
  auto act = GetParam().act;
  s.OnProgram([act] { act(gVictim); });
  // Gives messages that do not arrive during act the time to come: posted ones, painting, and the
  // timer of 54 ms.
  s.AdvanceBy(std::chrono::milliseconds(100));
  EXPECT_FALSE(s.Finished());
  EXPECT_FALSE(s.OnProgram([] { return IsWindow(gVictim) || IsWindow(gVictimChild); }));
  // A post to the dead handle must be refused, and must not reach a window created later.
  EXPECT_FALSE(s.OnProgram([] { return PostMessage(gVictim, WM_USER, 0, 0); }));
  EXPECT_TRUE(s.OnProgram([] { return IsWindow(gKeeper); }));
  // The platform still works with the windows that are left.
  EXPECT_TRUE(s.OnProgram([] { return SetWindowPos(gKeeper, HWND_TOP, 1, 1, 20, 20, 0); }));
  // Left edge 1 plus width 20.
  EXPECT_EQ(s.WindowRect(gKeeper).right, 21);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UserSelfDestroy,
    ::testing::Values(
        SelfDestroyCase{"ShowWindow", WM_SHOWWINDOW, [](HWND h) { ShowWindow(h, SW_SHOW); }},
        SelfDestroyCase{"Activate", WM_ACTIVATE,
                        [](HWND h) {
                          // Shown without activation, so that it is SetActiveWindow that brings
                          // WM_ACTIVATE.
                          ShowWindow(h, SW_SHOWNA);
                          SetActiveWindow(h);
                        }},
        SelfDestroyCase{"SetFocus", WM_SETFOCUS,
                        [](HWND h) {
                          ShowWindow(h, SW_SHOW);
                          SetFocus(GetWindow(h, GW_CHILD));
                        }},
        SelfDestroyCase{"KillFocus", WM_KILLFOCUS,
                        [](HWND h) {
                          ShowWindow(h, SW_SHOW);
                          SetFocus(GetWindow(h, GW_CHILD));
                          // The child has to hold the focus first; moving it to the keeper is what
                          // sends WM_KILLFOCUS to the child.
                          SetFocus(gKeeper);
                        }},
        SelfDestroyCase{"Move", WM_MOVE,
                        [](HWND h) { SetWindowPos(h, HWND_TOP, 10, 10, 30, 30, SWP_SHOWWINDOW); }},
        SelfDestroyCase{"Size", WM_SIZE,
                        [](HWND h) { SetWindowPos(h, HWND_TOP, 0, 0, 30, 30, SWP_SHOWWINDOW); }},
        SelfDestroyCase{"EraseBackground", WM_ERASEBKGND, [](HWND h) { ShowWindow(h, SW_SHOWNA); }},
        SelfDestroyCase{"Paint", WM_PAINT, [](HWND h) { ShowWindow(h, SW_SHOWNA); }},
        SelfDestroyCase{"Timer", WM_TIMER, [](HWND h) { SetTimer(h, 1, 54, nullptr); }},
        SelfDestroyCase{"Posted", WM_USER, [](HWND h) { PostMessage(h, WM_USER, 0, 0); }},
        SelfDestroyCase{"Close", WM_CLOSE, [](HWND h) { PostMessage(h, WM_CLOSE, 0, 0); }},
        SelfDestroyCase{"ActivateApp", WM_ACTIVATEAPP,
                        [](HWND h) {
                          ShowWindow(h, SW_SHOW);
                          // With the keeper hidden first, hiding the victim leaves no visible
                          // window of the program to take over the activation.
                          ShowWindow(gKeeper, SW_HIDE);
                          ShowWindow(h, SW_HIDE);
                        }}),
    [](const ::testing::TestParamInfo<SelfDestroyCase>& info) {
      return std::string(info.param.name);
    });

TEST(UserWindow, TextRectangleVisibilityAndEnabledState) {
  static HWND child;
  gSetup = [](HINSTANCE) {
    gMain = MakePopup("Main", 100, 100, 200, 150, false);
    child = MakeChild(gMain, 7, 10, 20, 30, 40);
    return 1;
  };
  Session s(TestMain);
  EXPECT_FALSE(s.IsVisible(gMain));
  EXPECT_FALSE(s.IsVisible(child));  // shown, but its parent is not
  s.OnProgram([] { ShowWindow(gMain, SW_SHOWNA); });
  EXPECT_TRUE(s.IsVisible(child));
  RECT r = s.WindowRect(child);
  // The child's position is relative to its parent, while WindowRect answers in screen
  // coordinates: 100 + 10 and 100 + 20 for the corner, then 30 wide and 40 high.
  EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}),
            (std::vector<int>{110, 120, 140, 160}));
  s.OnProgram([] { MoveWindow(gMain, 300, 50, 100, 100, TRUE); });
  r = s.WindowRect(child);
  // The child moves along with its parent and keeps its offset of 10, 20, so it lands at 300 + 10
  // and 50 + 20.
  EXPECT_EQ(r.left, 310);
  EXPECT_EQ(r.top, 70);
  RECT client = s.OnProgram([] {
    RECT c;
    GetClientRect(gMain, &c);
    return c;
  });
  // The client area is as large as the window itself, as this popup has no frame.
  EXPECT_EQ(client.right, 100);
  EXPECT_EQ(client.bottom, 100);
  s.OnProgram([] { SetWindowText(child, "Hello"); });
  EXPECT_EQ(s.WindowText(child), "Hello");
  EXPECT_EQ(s.OnProgram([] { return GetWindowTextLength(child); }), 5);
  // Room for two characters and the terminator, so "Hello" is cut to "He". The returned count
  // leaves the terminator out.
  char small[3];
  EXPECT_EQ(s.OnProgram([&] { return GetWindowText(child, small, sizeof small); }), 2);
  EXPECT_STREQ(small, "He");
  EXPECT_TRUE(s.IsEnabled(child));
  EXPECT_FALSE(s.OnProgram([] { return EnableWindow(child, FALSE); }));  // was enabled
  EXPECT_FALSE(s.IsEnabled(child));
  EXPECT_TRUE(s.OnProgram([] { return EnableWindow(child, TRUE); }));  // was disabled
  // One message for each real change of state: disabled, then enabled again.
  EXPECT_EQ(LogOf(WM_ENABLE, child).size(), 2u);
}

// The stacking order: ours and other programs' windows in one list, top first.
struct StackStep {
  const char* name;
  std::function<void()> act;       // on the program thread
  std::vector<std::string> order;  // titles from the top
};

// Foreign windows appear in this list as well, since WindowText also answers for the handles that
// stand for them.
std::vector<std::string> Titles(Session& s) {
  std::vector<std::string> out;
  for (HWND h : s.ZOrder()) out.push_back(s.WindowText(h));
  return out;
}

TEST(UserWindow, SetWindowPosPlacesAfterWindowsOfBothKindsAndEnumWindowsFollows) {
  static HWND a, b, c;
  gSetup = [](HINSTANCE) {
    a = MakePopup("A", 0, 0, 10, 10, false);
    b = MakePopup("B", 0, 0, 10, 10, false);
    c = MakePopup("C", 0, 0, 10, 10, false);
    return 1;
  };
  Session s(TestMain);
  auto& d = s.Driver();
  d.AddForeign(platform::Rect{0, 0, 100, 100}, 0xFF0000, "Editor", "F1");
  d.AddForeign(platform::Rect{0, 0, 100, 100}, 0x00FF00, "Terminal", "F2");
  // Each new window goes on top of the earlier ones, whichever program it belongs to, so the list
  // is the reverse of the order of creation.
  EXPECT_EQ(Titles(s), (std::vector<std::string>{"F2", "F1", "C", "B", "A"}));
  // Leaves position, size and activation alone, so that a step changes nothing but the stacking.
  const UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
  // The steps build on each other: each starts from the order the previous one left, so inserting
  // or moving a step changes the expected lists after it. For example, A goes behind F1 in the
  // first step and then counts as the window above C when B jumps to the top.
  const std::vector<StackStep> steps = {
      {"after a foreign window",
       [keep] { SetWindowPos(a, FindWindow("Editor", nullptr), 0, 0, 0, 0, keep); },
       {"F2", "F1", "A", "C", "B"}},
      {"to the top",
       [keep] { SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, keep); },
       {"B", "F2", "F1", "A", "C"}},
      {"to the bottom",
       [keep] { SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, keep); },
       {"B", "F2", "F1", "C", "A"}},
      {"after one of ours",
       [keep] { SetWindowPos(c, b, 0, 0, 0, 0, keep); },
       {"B", "C", "F2", "F1", "A"}},
      {"after itself changes nothing",
       [keep] { SetWindowPos(c, c, 0, 0, 0, 0, keep); },
       {"B", "C", "F2", "F1", "A"}},
      {"no z-order",
       [keep] { SetWindowPos(a, HWND_TOP, 5, 5, 0, 0, keep | SWP_NOZORDER); },
       {"B", "C", "F2", "F1", "A"}},
      {"hidden with insert-after",
       [] {
         // Hiding does not cancel the placement: A still moves to just below F2, ahead of F1.
         SetWindowPos(a, FindWindow("Terminal", "F2"), 0, 0, 0, 0,
                      SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
       },
       {"B", "C", "F2", "A", "F1"}},
      {"bring to top", [] { BringWindowToTop(a); }, {"A", "B", "C", "F2", "F1"}},
  };
  for (const StackStep& step : steps) {
    s.OnProgram(step.act);
    EXPECT_EQ(Titles(s), step.order) << step.name;
  }
  // Foreign windows between ours keep their place as they move; proxies answer queries.
  HWND f1 = s.FindWindow("editor", "f1");  // without regard to case
  ASSERT_TRUE(f1);
  EXPECT_TRUE(s.OnProgram([f1] { return IsWindow(f1) != 0; }));
  // Id 1 is the Editor window, the first foreign one added. The handle found earlier must report
  // the new rectangle without another search.
  d.MoveForeign(1, platform::Rect{20, 30, 60, 90});
  RECT r = s.WindowRect(f1);
  EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}),
            (std::vector<int>{20, 30, 60, 90}));
  d.ShowForeign(1, false);
  EXPECT_FALSE(s.IsVisible(f1));
  char cls[32];
  s.OnProgram([&] { GetClassName(f1, cls, sizeof cls); });
  EXPECT_STREQ(cls, "Editor");
  d.RemoveForeign(1);
  // Once the foreign window is gone, the handle that stood for it is no window any more.
  EXPECT_FALSE(s.OnProgram([f1] { return IsWindow(f1) != 0; }));
}

// Inserting after a window that no longer exists is refused, as any other bad handle: the
// window keeps its place instead of jumping to the top.
TEST(UserWindow, SetWindowPosAfterAWindowThatIsGoneFailsAndMovesNothing) {
  static HWND a, b, gone;
  static platform::ForeignId closed;
  SessionOptions options;
  options.prepare = [](platform::HeadlessDriver& d) {
    // Keeps the id so that the test can remove this window later, while it still holds the handle
    // found for it.
    closed = d.AddForeign(platform::Rect{0, 0, 10, 10}, 0xFF0000, "Editor", "F1");
  };
  gSetup = [](HINSTANCE) {
    a = MakePopup("A", 0, 0, 10, 10, false);
    b = MakePopup("B", 0, 0, 10, 10, false);
    gone = MakePopup("Gone", 0, 0, 10, 10, false);
    return 1;
  };
  // Claims WM_DESTROY, so that destroying one window does not make the logging procedure quit the
  // program.
  gHandler = [](HWND, UINT m, WPARAM, LPARAM, LRESULT&) { return m == WM_DESTROY; };
  Session s(TestMain, options);
  HWND editor = s.FindWindow("Editor", "F1");
  ASSERT_TRUE(editor);
  s.OnProgram([] { DestroyWindow(gone); });
  s.Driver().RemoveForeign(closed);
  const std::vector<std::string> before = Titles(s);
  ASSERT_EQ(before, (std::vector<std::string>{"B", "A"}));
  // Covers both kinds of stale anchor: a destroyed window of the program and the handle of a
  // foreign window that was removed.
  for (HWND anchor : {gone, editor}) {
    // SWP_NOMOVE is left out on purpose: the call also asks for a move to 5, 5, so a left edge
    // still at 0 shows that a refused call changes neither stacking nor position.
    EXPECT_FALSE(s.OnProgram(
        [anchor] { return SetWindowPos(a, anchor, 5, 5, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE); }));
    EXPECT_EQ(Titles(s), before);
    EXPECT_EQ(s.WindowRect(a).left, 0);
  }
}

// An owned window stays above its owner whichever of the two is moved.
TEST(UserWindow, OwnedWindowsStayAboveTheirOwner) {
  static HWND owner, owned, ownedByOwned, other;
  // Builds a chain of ownership, Inner owned by Owned and Owned by Owner, with Other outside it as
  // something to move past.
  gSetup = [](HINSTANCE) {
    other = MakePopup("Other", 0, 0, 10, 10, false);
    owner = MakePopup("Owner", 0, 0, 10, 10, false);
    owned = MakePopup("Owned", 0, 0, 10, 10, false, owner);
    ownedByOwned = MakePopup("Inner", 0, 0, 10, 10, false, owned);
    return 1;
  };
  Session s(TestMain);
  s.Driver().AddForeign(platform::Rect{0, 0, 100, 100}, 0xFF0000, "Editor", "F1");
  // Other was created first and so lies at the bottom. Raising it puts an unrelated window above
  // the chain before the steps begin.
  s.OnProgram([] { SetWindowPos(other, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); });
  ASSERT_EQ(Titles(s), (std::vector<std::string>{"Other", "F1", "Inner", "Owned", "Owner"}));
  const UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
  // Each step starts from the order the one before it left. Moving Owner up brings its chain
  // along, but moving it down leaves the owned windows where they are, since they are still above
  // it. Owned sent to the bottom stops just above Owner. Owner placed after Inner pulls Owned up
  // between the two, because Owned may not end below its owner.
  const std::vector<StackStep> steps = {
      {"the owner to the top",
       [keep] { SetWindowPos(owner, HWND_TOP, 0, 0, 0, 0, keep); },
       {"Inner", "Owned", "Owner", "Other", "F1"}},
      {"the owner down, below windows its owned ones stay above",
       [keep] { SetWindowPos(owner, FindWindow("Editor", "F1"), 0, 0, 0, 0, keep); },
       {"Inner", "Owned", "Other", "F1", "Owner"}},
      {"an owned window to the bottom",
       [keep] { SetWindowPos(owned, HWND_BOTTOM, 0, 0, 0, 0, keep); },
       {"Inner", "Other", "F1", "Owned", "Owner"}},
      {"the owner after its owned window's owned one",
       [keep] { SetWindowPos(owner, ownedByOwned, 0, 0, 0, 0, keep); },
       {"Inner", "Owned", "Owner", "Other", "F1"}},
      {"an owned window to the top takes its own owned one along",
       [keep] {
         // Puts Other above the chain first, so that raising Owned has something to pass. Inner
         // comes along, while Owner stays below Other.
         SetWindowPos(other, HWND_TOP, 0, 0, 0, 0, keep);
         SetWindowPos(owned, HWND_TOP, 0, 0, 0, 0, keep);
       },
       {"Inner", "Owned", "Other", "Owner", "F1"}},
  };
  for (const StackStep& step : steps) {
    s.OnProgram(step.act);
    EXPECT_EQ(Titles(s), step.order) << step.name;
  }
}

TEST(UserWindow, ProxiesOfWindowsThatAreGoneAreForgottenInTime) {
  gSetup = [](HINSTANCE) {
    gMain = MakePopup("Main", 0, 0, 10, 10);
    return 1;
  };
  Session s(TestMain);
  auto& d = s.Driver();
  HWND firstProxy;
  // Windows of other programs come and go, as over days of a desktop session.
  for (int round = 0; round < 20; ++round) {
    std::vector<platform::ForeignId> ids;
    for (int i = 0; i < 10; ++i)
      ids.push_back(d.AddForeign(platform::Rect{0, 0, 10, 10}, 0, "Note", "Note"));
    // Listing the windows while they exist is what gives each a handle, so every round leaves ten
    // more that can be forgotten.
    std::vector<HWND> order = s.ZOrder();
    // The front entry is the foreign window added last, as new windows go on top. Its handle is
    // kept to check that it dies too.
    if (round == 0) firstProxy = order.front();
    for (platform::ForeignId id : ids) d.RemoveForeign(id);
  }
  // One more listing after the last removal, so that the platform meets the final round's windows
  // as gone before the count is taken.
  s.ZOrder();
  // 200 foreign windows have come and gone by now, so a count that grew with them would be far
  // above this bound.
  EXPECT_LE(s.OnProgram([] { return platform::user::ProxyCount(); }), 34u);
  EXPECT_FALSE(s.OnProgram([firstProxy] { return IsWindow(firstProxy) != 0; }));
}

// A null class or title leaves that criterion open, so the search goes by the other one alone.
struct FindCase {
  const char* className;
  const char* title;
  const char* expected;  // the title of the window found, or null
};

TEST(UserWindow, FindWindowByClassAndTitleOfAnyProgram) {
  gSetup = [](HINSTANCE) {
    gMain = MakePopup("Quorvel", 0, 0, 10, 10, false);
    return 1;
  };
  Session s(TestMain);
  s.Driver().AddForeign(platform::Rect{0, 0, 10, 10}, 0, "OtherClass", "Other", false);
  // Where both are given they must fit the same window: the test class with the title "Other"
  // finds nothing, although each exists on its own. The lower-case class and upper-case title show
  // that letter case does not count.
  const FindCase cases[] = {
      {kTestClass, "Quorvel", "Quorvel"}, {kTestClass, nullptr, "Quorvel"},
      {nullptr, "Quorvel", "Quorvel"},    {"testwindow", "QUORVEL", "Quorvel"},
      {"OtherClass", "Other", "Other"},   {nullptr, "Other", "Other"},
      {kTestClass, "Other", nullptr},     {"NoSuchClass", nullptr, nullptr},
  };
  for (const FindCase& c : cases) {
    HWND found = s.FindWindow(c.className, c.title);
    if (!c.expected) {
      EXPECT_FALSE(found) << (c.className ? c.className : "-") << " " << (c.title ? c.title : "-");
    } else {
      // Comparing titles rather than handles lets the same check serve for foreign windows, whose
      // handles the test does not know beforehand.
      EXPECT_EQ(s.WindowText(found), c.expected);
    }
  }
}

TEST(UserWindow, LastActivePopupIsTheOwnedWindowActiveLast) {
  static HWND popup;
  gSetup = [](HINSTANCE) {
    gMain = MakePopup("Main", 0, 0, 10, 10);
    return 1;
  };
  Session s(TestMain);
  // With no owned popup the window itself is the answer.
  EXPECT_EQ(s.OnProgram([] { return GetLastActivePopup(gMain); }), gMain);
  s.OnProgram([] { popup = MakePopup("Popup", 0, 0, 10, 10, true, gMain); });
  // Creating the popup visible also activates it, and that is what makes it the last active one.
  EXPECT_EQ(s.ActiveWindow(), popup);
  EXPECT_EQ(s.OnProgram([] { return GetLastActivePopup(gMain); }), popup);
  s.OnProgram([] { DestroyWindow(popup); });
  EXPECT_EQ(s.ActiveWindow(), gMain);  // the owner takes the activation back
  // The destroyed popup must not be remembered, so the answer falls back to the owner itself.
  EXPECT_EQ(s.OnProgram([] { return GetLastActivePopup(gMain); }), gMain);
}

TEST(UserWindow, WindowWordsAndLongsAndExtraBytes) {
  static ATOM extraClass;
  gSetup = [](HINSTANCE inst) {
    WNDCLASS wc;
    wc.lpfnWndProc = DefWindowProc;
    // Exactly filled by the three values stored below: a word at 0, a long at 4 and an 8-byte
    // pointer at 8. The read at 14 would need bytes up to 18 and so crosses the end.
    wc.cbWndExtra = 16;
    wc.hInstance = inst;
    wc.lpszClassName = "Extra";
    extraClass = RegisterClass(&wc);
    gMain = CreateWindow("Extra", "", WS_POPUP, 0, 0, 1, 1, HWND(), HMENU(), inst, nullptr);
    return 1;
  };
  Session s(TestMain);
  EXPECT_NE(extraClass, 0);
  s.OnProgram([] {
    EXPECT_EQ(RegisterClass([] {
                static WNDCLASS again;
                // RegisterClass takes a pointer, so the structure is static to remain valid after
                // the inner lambda returns its address.
                again.lpfnWndProc = DefWindowProc;
                again.lpszClassName = "EXTRA";
                return &again;
              }()),
              0);  // a class name is taken whatever its case
    SetWindowWord(gMain, 0, 0x1234);
    SetWindowLong(gMain, 4, 0x55667788);
    // A pointer needs the LongPtr form, since a LONG of 32 bits would cut off its upper half in a
    // 64-bit program.
    SetWindowLongPtr(gMain, 8, reinterpret_cast<LONG_PTR>(&extraClass));
    EXPECT_EQ(GetWindowWord(gMain, 0), 0x1234);
    EXPECT_EQ(GetWindowLong(gMain, 4), 0x55667788);
    EXPECT_EQ(GetWindowLongPtr(gMain, 8), reinterpret_cast<LONG_PTR>(&extraClass));
    EXPECT_EQ(GetWindowLong(gMain, 14), 0);  // past the end: refused
    EXPECT_EQ(static_cast<DWORD>(GetWindowLong(gMain, GWL_STYLE)), WS_POPUP);
    // The class was registered with DefWindowProc itself, so the window must report that same
    // address as its procedure.
    EXPECT_EQ(GetWindowLongPtr(gMain, GWL_WNDPROC), reinterpret_cast<LONG_PTR>(&DefWindowProc));
    EXPECT_FALSE(UnregisterClass("Extra", HINSTANCE()));  // a window still uses it
  });
}

}  // namespace

// The message queue: posting from threads, sending, nested loops, peeking, quitting.
#include <gtest/gtest.h>

#include <thread>

#include "support/session.h"
#include "test_program.h"

using namespace quorvel::test;

namespace {

HWND gMain;

int MainWindowSetup(HINSTANCE) {
  gMain = MakePopup("Main", 10, 10, 100, 50);
  return gMain ? 1 : 0;
}

std::vector<WPARAM> WParamsOf(UINT message) {
  std::vector<WPARAM> out;
  for (const Logged& l : LogOf(message)) out.push_back(l.wParam);
  return out;
}

TEST(UserQueue, PostsFromAnotherThreadArriveInOrderAndWakeTheParkedLoop) {
  gSetup = MainWindowSetup;
  Session s(TestMain);
  ASSERT_TRUE(s.Driver().Parked());
  std::thread poster([] {
    for (WPARAM i = 0; i < 200; ++i) PostMessage(gMain, WM_USER + 1, i, 0);
  });
  poster.join();
  s.Settle();
  std::vector<WPARAM> expected;
  for (WPARAM i = 0; i < 200; ++i) expected.push_back(i);
  EXPECT_EQ(WParamsOf(WM_USER + 1), expected);
  EXPECT_TRUE(s.Driver().Parked());
}

TEST(UserQueue, PostsFromTwoThreadsKeepEachThreadsOrder) {
  gSetup = MainWindowSetup;
  Session s(TestMain);
  auto post = [](WPARAM base) {
    for (WPARAM i = 0; i < 300; ++i) PostMessage(gMain, WM_USER + 1, base + i, 0);
  };
  std::thread a(post, 0), b(post, 1000);
  a.join();
  b.join();
  s.Settle();
  std::vector<WPARAM> got = WParamsOf(WM_USER + 1);
  ASSERT_EQ(got.size(), 600u);
  WPARAM lastA = 0, lastB = 1000;
  bool firstA = true, firstB = true;
  for (WPARAM v : got) {
    WPARAM& last = v < 1000 ? lastA : lastB;
    bool& first = v < 1000 ? firstA : firstB;
    if (!first) {
      EXPECT_EQ(v, last + 1);
    }
    first = false;
    last = v;
  }
}

TEST(UserQueue, PostToAWindowThatDoesNotExistFails) {
  gSetup = MainWindowSetup;
  Session s(TestMain);
  EXPECT_FALSE(PostMessage(HWND(0xDEADu), WM_USER, 0, 0));
  EXPECT_TRUE(PostMessage(gMain, WM_USER, 0, 0));
  s.Settle();
}

// A posted message opens a nested loop (as a modal dialog does); a message sent while it
// runs enters the procedure again, and the procedure can send to itself from there.
int gDepth = 0;
int gSendDepth = 0;
bool gEndNested = false;
std::vector<std::pair<int, int>> gSeen;  // (loop depth, send depth) at each WM_USER + 4

TEST(UserQueue, SendMessageReentersTheProcedureWhileANestedLoopRuns) {
  gSetup = MainWindowSetup;
  gHandler = [](HWND h, UINT m, WPARAM w, LPARAM, LRESULT& result) {
    if (m == WM_USER + 2) {
      ++gDepth;
      MSG msg;
      while (!gEndNested && GetMessage(&msg, HWND(), 0, 0)) DispatchMessage(&msg);
      --gDepth;
      return true;
    }
    if (m == WM_USER + 3) {
      gEndNested = true;
      return true;
    }
    if (m == WM_USER + 4) {
      ++gSendDepth;
      gSeen.emplace_back(gDepth, gSendDepth);
      if (w > 0) result = SendMessage(h, WM_USER + 4, w - 1, 0) + 1;
      --gSendDepth;
      return true;
    }
    return false;
  };
  Session s(TestMain);
  s.Post(gMain, WM_USER + 2);  // the program now waits inside the nested loop
  EXPECT_EQ(gDepth, 1);
  EXPECT_EQ(s.Send(gMain, WM_USER + 4, 2), 2);
  EXPECT_EQ(gSeen, (std::vector<std::pair<int, int>>{{1, 1}, {1, 2}, {1, 3}}));
  s.Post(gMain, WM_USER + 3);
  EXPECT_EQ(gDepth, 0);
}

TEST(UserQueue, PeekMessageTakesARangeAndLeavesTheRestWithNoRemove) {
  gSetup = MainWindowSetup;
  Session s(TestMain);
  struct Peeked {
    BOOL got;
    UINT message;
  };
  std::vector<Peeked> peeks = s.OnProgram([] {
    PostMessage(gMain, WM_USER + 1, 0, 0);
    PostMessage(gMain, WM_USER + 5, 0, 0);
    std::vector<Peeked> out;
    MSG m;
    BOOL got = PeekMessage(&m, HWND(), WM_USER + 5, WM_USER + 5, PM_NOREMOVE);
    out.push_back({got, got ? m.message : 0});
    got = PeekMessage(&m, HWND(), WM_USER + 5, WM_USER + 5, PM_REMOVE);
    out.push_back({got, got ? m.message : 0});
    got = PeekMessage(&m, HWND(), WM_USER + 5, WM_USER + 5, PM_REMOVE);
    out.push_back({got, 0});
    got = PeekMessage(&m, HWND(), 2024, 2024, PM_NOREMOVE);  // never posted: nothing taken
    out.push_back({got, 0});
    return out;
  });
  ASSERT_EQ(peeks.size(), 4u);
  EXPECT_TRUE(peeks[0].got);
  EXPECT_EQ(peeks[0].message, WM_USER + 5);
  EXPECT_TRUE(peeks[1].got);
  EXPECT_EQ(peeks[1].message, WM_USER + 5);
  EXPECT_FALSE(peeks[2].got);
  EXPECT_FALSE(peeks[3].got);
  // The other message stayed and reached the window.
  EXPECT_EQ(LogOf(WM_USER + 1).size(), 1u);
  EXPECT_EQ(LogOf(WM_USER + 5).size(), 0u);
}

TEST(UserQueue, CloseDestroysThroughTheDefaultProcedureAndQuitEndsTheLoop) {
  gSetup = MainWindowSetup;
  gHandler = [](HWND, UINT m, WPARAM, LPARAM, LRESULT&) {
    if (m == WM_DESTROY) PostQuitMessage(7);
    return m == WM_DESTROY;
  };
  Session s(TestMain);
  s.Post(gMain, WM_CLOSE);
  EXPECT_TRUE(s.Finished());
  EXPECT_EQ(s.ExitCode(), 7);
  EXPECT_EQ(LogOf(WM_DESTROY).size(), 1u);
}

TEST(UserQueue, TranslateMessageTurnsKeysIntoCharactersBeforeTheKeyRelease) {
  gSetup = [](HINSTANCE) {
    gMain = MakePopup("Main", 10, 10, 100, 50);
    SetFocus(gMain);
    return 1;
  };
  Session s(TestMain);
  gLog.clear();
  s.TypeText("aB1 ");
  std::vector<std::pair<UINT, WPARAM>> keys;
  for (const Logged& l : gLog)
    if (l.message == WM_KEYDOWN || l.message == WM_KEYUP || l.message == WM_CHAR)
      keys.emplace_back(l.message, l.wParam);
  const std::vector<std::pair<UINT, WPARAM>> expected = {
      {WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'},       {WM_KEYUP, 'A'}, {WM_KEYDOWN, VK_SHIFT},
      {WM_KEYDOWN, 'B'}, {WM_CHAR, 'B'},       {WM_KEYUP, 'B'}, {WM_KEYUP, VK_SHIFT},
      {WM_KEYDOWN, '1'}, {WM_CHAR, '1'},       {WM_KEYUP, '1'}, {WM_KEYDOWN, VK_SPACE},
      {WM_CHAR, ' '},    {WM_KEYUP, VK_SPACE},
  };
  EXPECT_EQ(keys, expected);
}

// GetKeyState answers for the message being handled, GetAsyncKeyState for this moment: keys
// typed faster than the program reads them (Shift+Tab, Shift released before the Tab is read).
TEST(UserQueue, GetKeyStateFollowsTheMessagesReadNotTheKeyboardNow) {
  static std::vector<std::pair<int16_t, int16_t>> atTab;  // shift by GetKeyState, async
  gSetup = [](HINSTANCE) {
    gMain = MakePopup("Main", 10, 10, 100, 50);
    SetFocus(gMain);
    return 1;
  };
  gHandler = [](HWND, UINT m, WPARAM w, LPARAM, LRESULT&) {
    if (m == WM_KEYDOWN && w == VK_TAB)
      atTab.emplace_back(GetKeyState(VK_SHIFT) & 0x8000, GetAsyncKeyState(VK_SHIFT) & 0x8000);
    return false;
  };
  Session s(TestMain);
  auto& d = s.Driver();
  for (bool shifted : {true, false}) {
    // The whole sequence is typed before the program reads any of it, as when it is busy.
    s.OnProgram([&d, shifted] {
      if (shifted) d.InjectKey(platform::EventKind::KeyDown, VK_SHIFT);
      d.InjectKey(platform::EventKind::KeyDown, VK_TAB);
      if (shifted) d.InjectKey(platform::EventKind::KeyUp, VK_SHIFT);
      d.InjectKey(platform::EventKind::KeyUp, VK_TAB);
      if (!shifted) d.InjectKey(platform::EventKind::KeyDown, VK_SHIFT);  // pressed after
    });
    s.Settle();
  }
  const std::vector<std::pair<int16_t, int16_t>> expected = {{static_cast<int16_t>(0x8000), 0},
                                                             {0, static_cast<int16_t>(0x8000)}};
  EXPECT_EQ(atTab, expected);
  // The state reads the mouse buttons of the messages too.
  static int16_t leftAtPress;
  static WPARAM pressKeys = 0, releaseKeys = MK_LBUTTON;
  gHandler = [](HWND, UINT m, WPARAM w, LPARAM, LRESULT&) {
    if (m == WM_LBUTTONDOWN) {
      leftAtPress = GetKeyState(VK_LBUTTON) & 0x8000;
      pressKeys = w;
    }
    if (m == WM_LBUTTONUP) releaseKeys = w;
    return false;
  };
  d.InjectMouse(platform::EventKind::MouseDown, 20, 20, 0);
  d.InjectMouse(platform::EventKind::MouseUp, 20, 20, 0);
  s.Settle();
  EXPECT_EQ(leftAtPress, static_cast<int16_t>(0x8000));
  EXPECT_EQ(pressKeys & MK_LBUTTON, static_cast<WPARAM>(MK_LBUTTON));  // the button it reports
  EXPECT_EQ(releaseKeys & MK_LBUTTON, 0u);
  EXPECT_EQ(s.OnProgram([] { return GetKeyState(VK_LBUTTON) & 0x8000; }), 0);
}

// Keys and clicks that come faster than the program reads them go where the focus is when each
// is read: a key that moves the focus (as Tab or a mnemonic does) sends the keys after it to
// the new focus, and so does a click that takes it.
TEST(UserQueue, InputTypedAheadGoesToTheFocusAsItIsWhenItIsRead) {
  static HWND first, second;
  gSetup = [](HINSTANCE) {
    gMain = MakePopup("Main", 10, 10, 100, 50);
    first = MakeChild(gMain, 1, 0, 0, 40, 20);
    second = MakeChild(gMain, 2, 50, 0, 40, 20);
    SetFocus(first);
    return 1;
  };
  gHandler = [](HWND hwnd, UINT m, WPARAM w, LPARAM, LRESULT&) {
    if (m == WM_KEYDOWN && w == VK_TAB) SetFocus(hwnd == first ? second : first);
    if (m == WM_LBUTTONDOWN) SetFocus(hwnd);
    return false;
  };
  Session s(TestMain);
  auto& d = s.Driver();
  gLog.clear();
  s.OnProgram([&d] {
    for (int vk : {int{VK_TAB}, int{'X'}}) {
      d.InjectKey(platform::EventKind::KeyDown, vk);
      d.InjectKey(platform::EventKind::KeyUp, vk);
    }
    d.InjectMouse(platform::EventKind::MouseDown, 20, 20, 0);  // on the first child
    d.InjectMouse(platform::EventKind::MouseUp, 20, 20, 0);
    d.InjectKey(platform::EventKind::KeyDown, 'Y');
    d.InjectKey(platform::EventKind::KeyUp, 'Y');
  });
  s.Settle();
  std::vector<std::pair<HWND, WPARAM>> chars;
  for (const Logged& l : LogOf(WM_CHAR))
    if (l.wParam >= 'a') chars.emplace_back(l.hwnd, l.wParam);
  const std::vector<std::pair<HWND, WPARAM>> expected = {{second, 'x'}, {first, 'y'}};
  EXPECT_EQ(chars, expected);
  ASSERT_EQ(LogOf(WM_LBUTTONDOWN).size(), 1u);
  EXPECT_EQ(LogOf(WM_LBUTTONDOWN)[0].hwnd, first);
}

TEST(UserQueue, AltMakesSystemKeysAndSystemCharacters) {
  gSetup = [](HINSTANCE) {
    gMain = MakePopup("Main", 10, 10, 100, 50);
    SetFocus(gMain);
    return 1;
  };
  Session s(TestMain);
  gLog.clear();
  s.KeyDown(VK_MENU);
  s.PressKey('O');
  s.KeyUp(VK_MENU);
  EXPECT_EQ(LogOf(WM_SYSKEYDOWN).size(), 2u);
  ASSERT_EQ(LogOf(WM_SYSCHAR).size(), 1u);
  EXPECT_EQ(LogOf(WM_SYSCHAR)[0].wParam, static_cast<WPARAM>('o'));
  EXPECT_TRUE(LogOf(WM_CHAR).empty());
  EXPECT_NE(LogOf(WM_SYSCHAR)[0].lParam & (1 << 29), 0);  // Alt was down
  gLog.clear();
  s.PressKey(VK_F10);
  EXPECT_EQ(LogOf(WM_SYSKEYDOWN).size(), 1u);
  EXPECT_EQ(LogOf(WM_SYSKEYDOWN)[0].lParam & (1 << 29), 0);
}

}  // namespace

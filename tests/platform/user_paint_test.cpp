// Invalidation and painting: WM_PAINT only when nothing else waits, WM_ERASEBKGND with the
// class brush, children painting over their parent in one backing store.
#include <gtest/gtest.h>

#include "internal/window_surface.h"
#include "support/session.h"
#include "test_program.h"

using namespace quorvel::test;

namespace {

HWND gMain;

// Picks the wanted messages out of the log in order. WM_USER in the list stands for every message
// above it too, so {WM_USER} also lets WM_USER + 1 and WM_USER + 2 through.
std::vector<UINT> Sequence(std::initializer_list<UINT> kinds) {
  std::vector<UINT> out;
  for (const Logged& l : gLog)
    if (std::find(kinds.begin(), kinds.end(), l.message) != kinds.end() ||
        (l.message > WM_USER && std::find(kinds.begin(), kinds.end(), WM_USER) != kinds.end()))
      out.push_back(l.message);
  return out;
}

TEST(UserPaint, PaintComesOnlyWhenTheQueueIsEmptyAndTheWindowIsInvalid) {
  gSetup = [](HINSTANCE) {
    gMain = MakePopup("Main", 0, 0, 40, 40, false);
    ShowWindow(gMain, SW_SHOWNA);
    // Runs before the message loop starts, so the paint request made by showing the window is
    // withdrawn before it can be delivered.
    ValidateRect(gMain, nullptr);
    return 1;
  };
  Session s(TestMain);
  EXPECT_TRUE(LogOf(WM_PAINT).empty());  // shown, then validated: no paint request
  gLog.clear();
  s.OnProgram([] {
    PostMessage(gMain, WM_USER + 1, 0, 0);
    // Placed between the two posts on purpose: the paint still has to come after both, since it
    // waits for an empty queue.
    InvalidateRect(gMain, nullptr, TRUE);
    PostMessage(gMain, WM_USER + 2, 0, 0);
  });
  // WM_ERASEBKGND follows WM_PAINT because it is sent while the default handling of WM_PAINT is
  // under way, after LoggingProc has logged the paint.
  EXPECT_EQ(Sequence({WM_USER, WM_PAINT, WM_ERASEBKGND}),
            (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_PAINT, WM_ERASEBKGND}));
  // Valid now: nothing more comes.
  gLog.clear();
  s.Settle();
  EXPECT_TRUE(LogOf(WM_PAINT).empty());
}

TEST(UserPaint, AHiddenWindowIsNotPaintedUntilShown) {
  gSetup = [](HINSTANCE) {
    gMain = MakePopup("Main", 0, 0, 40, 40, false);
    InvalidateRect(gMain, nullptr, FALSE);
    return 1;
  };
  Session s(TestMain);
  EXPECT_TRUE(LogOf(WM_PAINT).empty());
  s.OnProgram([] { ShowWindow(gMain, SW_SHOWNA); });
  // Invalidating while hidden and then showing add up to one paint, not two.
  EXPECT_EQ(LogOf(WM_PAINT).size(), 1u);
}

TEST(UserPaint, BeginPaintGivesTheInvalidPartAndValidates) {
  static RECT painted;
  // Neither TRUE nor FALSE, so the expectation of no erase fails if the handler never ran.
  static BOOL erase = -1;
  gSetup = [](HINSTANCE) {
    gMain = MakePopup("Main", 0, 0, 100, 100, true);
    return 1;
  };
  gHandler = [](HWND h, UINT m, WPARAM, LPARAM, LRESULT&) {
    if (m != WM_PAINT) return false;
    PAINTSTRUCT ps;
    // BeginPaint takes over the invalid area and validates it. Without it the window would stay
    // invalid and WM_PAINT would keep coming.
    BeginPaint(h, &ps);
    painted = ps.rcPaint;
    erase = ps.fErase;
    EndPaint(h, &ps);
    return true;
  };
  Session s(TestMain);
  s.OnProgram([] {
    // rcPaint is the box around both: left min(10, 30) = 10, top min(10, 5) = 5, right max(20, 40)
    // = 40, bottom max(20, 15) = 20.
    RECT a{10, 10, 20, 20}, b{30, 5, 40, 15};
    InvalidateRect(gMain, &a, FALSE);
    InvalidateRect(gMain, &b, FALSE);
  });
  EXPECT_EQ((std::vector<int>{painted.left, painted.top, painted.right, painted.bottom}),
            (std::vector<int>{10, 5, 40, 20}));
  EXPECT_FALSE(erase);  // no erase asked for
  EXPECT_FALSE(s.OnProgram([] {
    RECT r;
    return GetUpdateRect(gMain, &r, FALSE);
  }));
  // A class without a brush leaves the erasing to the window: fErase stays set.
  s.OnProgram([] { InvalidateRect(gMain, nullptr, TRUE); });
  EXPECT_TRUE(erase);
}

TEST(UserPaint, ValidateRectRemovesTheInvalidPart) {
  gSetup = [](HINSTANCE) {
    gMain = MakePopup("Main", 0, 0, 100, 100, true);
    // Clears the area made invalid by showing the window, so only the rectangle added next is left
    // to remove.
    ValidateRect(gMain, nullptr);
    RECT a{10, 10, 50, 50}, all{0, 0, 100, 100};
    InvalidateRect(gMain, &a, FALSE);
    ValidateRect(gMain, &all);
    return 1;
  };
  Session s(TestMain);
  EXPECT_TRUE(LogOf(WM_PAINT).empty());
}

TEST(UserPaint, EraseFillsWithTheClassBrushAndChildrenPaintOverTheParent) {
  gSetup = [](HINSTANCE inst) {
    WNDCLASS wc;
    wc.lpfnWndProc = LoggingProc;
    wc.hInstance = inst;
    wc.lpszClassName = "Brushed";
    wc.hbrBackground = CreateSolidBrush(RGB(0, 0, 255));
    RegisterClass(&wc);
    // A copy of the parent's class, so only the name and the brush differ.
    WNDCLASS red = wc;
    red.lpszClassName = "RedChild";
    red.hbrBackground = CreateSolidBrush(RGB(255, 0, 0));
    RegisterClass(&red);
    gMain = CreateWindow("Brushed", "Main", WS_POPUP | WS_VISIBLE, 100, 100, 60, 40, HWND(),
                         HMENU(), inst, nullptr);
    CreateWindow("RedChild", "", WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, gMain, HMENU(5u), inst,
                 nullptr);
    return 1;
  };
  Session s(TestMain);
  EXPECT_EQ(s.PixelAt(100, 100), 0x0000FFu);  // the parent's blue, as XRGB
  EXPECT_EQ(s.PixelAt(115, 115), 0xFF0000u);  // the child's red over it
  // The window's last pixel: 100 + 60 - 1 = 159 and 100 + 40 - 1 = 139. The next check is one
  // pixel beyond it both ways.
  EXPECT_EQ(s.PixelAt(159, 139), 0x0000FFu);
  EXPECT_EQ(s.PixelAt(160, 140), 0x008080u);  // the desktop beyond
  // Painting the parent again paints the child again too.
  s.OnProgram([] { InvalidateRect(gMain, nullptr, TRUE); });
  EXPECT_EQ(s.PixelAt(115, 115), 0xFF0000u);
  // Hidden: the screen shows the desktop where the window was.
  s.OnProgram([] { ShowWindow(gMain, SW_HIDE); });
  EXPECT_EQ(s.PixelAt(115, 115), 0x008080u);
}

TEST(UserPaint, TheCanvasOfAChildIsItsPlaceInTheTopLevelStore) {
  static HWND child, grandchild;
  gSetup = [](HINSTANCE) {
    gMain = MakePopup("Main", 200, 100, 80, 60, true);
    child = MakeChild(gMain, 1, 10, 20, 50, 30);
    // Its origin in the store is (10 + 40, 20 + 5) = (50, 25). It would reach x = 80, but its
    // parent ends at 10 + 50 = 60, so the clip stops there.
    grandchild = MakeChild(child, 2, 40, 5, 30, 10);  // sticks out of its parent
    return 1;
  };
  Session s(TestMain);
  s.OnProgram([] {
    platform::internal::WindowCanvas c;
    ASSERT_TRUE(platform::internal::GetWindowCanvas(grandchild, c));
    EXPECT_EQ(c.topLevel, gMain);
    EXPECT_EQ(c.store.width, 80);
    EXPECT_EQ(c.store.height, 60);
    EXPECT_EQ(c.origin.x, 50);
    EXPECT_EQ(c.origin.y, 25);
    EXPECT_EQ((std::vector<int>{c.clip.left, c.clip.top, c.clip.right, c.clip.bottom}),
              (std::vector<int>{50, 25, 60, 35}));
    ShowWindow(child, SW_HIDE);
    // Hiding the parent does not make the call fail. It succeeds with an empty clip, while an
    // unknown handle gives false.
    ASSERT_TRUE(platform::internal::GetWindowCanvas(grandchild, c));
    EXPECT_TRUE(c.clip.right <= c.clip.left);  // a hidden parent hides it
    EXPECT_FALSE(platform::internal::GetWindowCanvas(HWND(0x7777u), c));
  });
}

}  // namespace

namespace {

TEST(UserPaint, UncoveringByAnotherWindowIsAPaintRequestForThatPart) {
  static std::vector<RECT> painted;
  gSetup = [](HINSTANCE) {
    gMain = MakePopup("Main", 100, 100, 200, 100, true);
    return 1;
  };
  gHandler = [](HWND h, UINT m, WPARAM, LPARAM, LRESULT&) {
    if (m != WM_PAINT) return false;
    PAINTSTRUCT ps;
    BeginPaint(h, &ps);
    painted.push_back(ps.rcPaint);
    EndPaint(h, &ps);
    return true;
  };
  Session s(TestMain);
  // Forgets the paint from the window's first showing.
  painted.clear();
  auto& d = s.Driver();
  platform::ForeignId f = d.AddForeign(platform::Rect{150, 120, 250, 300}, 0xFFFFFF, "F", "F");
  s.Settle();
  EXPECT_TRUE(painted.empty());  // being covered asks for nothing
  d.MoveForeign(f, platform::Rect{600, 600, 700, 700});
  s.Settle();
  ASSERT_EQ(painted.size(), 1u);
  // The foreign window covered screen (150, 120) to (250, 200) of gMain. Less gMain's origin of
  // (100, 100) that is (50, 20) to (150, 100) in client coordinates.
  EXPECT_EQ(
      (std::vector<int>{painted[0].left, painted[0].top, painted[0].right, painted[0].bottom}),
      (std::vector<int>{50, 20, 150, 100}));
  d.RemoveForeign(f);  // nowhere near: no paint
  s.Settle();
  EXPECT_EQ(painted.size(), 1u);
  // One of our own windows going away uncovers too.
  s.OnProgram([] {
    HWND over = MakePopup("Over", 90, 90, 30, 30, true, gMain);
    // Drops what is pending, so the paint checked below comes from DestroyWindow alone. The popup
    // reached screen (120, 120), which leaves (0, 0) to (20, 20) uncovered in gMain.
    ValidateRect(gMain, nullptr);
    painted.clear();
    DestroyWindow(over);
  });
  ASSERT_EQ(painted.size(), 1u);
  EXPECT_EQ(
      (std::vector<int>{painted[0].left, painted[0].top, painted[0].right, painted[0].bottom}),
      (std::vector<int>{0, 0, 20, 20}));
}

}  // namespace

namespace {

TEST(UserPaint, UpdateWindowPaintsAtOnceAheadOfTheQueue) {
  gSetup = [](HINSTANCE) {
    gMain = MakePopup("Main", 0, 0, 40, 40, true);
    return 1;
  };
  Session s(TestMain);
  gLog.clear();
  s.OnProgram([] {
    PostMessage(gMain, WM_USER + 1, 0, 0);
    UpdateWindow(gMain);  // valid: nothing
    InvalidateRect(gMain, nullptr, FALSE);
    // Delivers WM_PAINT straight to the window procedure, so it is logged before the message
    // posted earlier, which waits until the program returns to its loop.
    UpdateWindow(gMain);
  });
  EXPECT_EQ(Sequence({WM_USER, WM_PAINT}), (std::vector<UINT>{WM_PAINT, WM_USER + 1}));
}

}  // namespace

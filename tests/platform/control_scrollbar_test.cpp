// The scroll bar control: every code reaches the parent with the right position, the parent
// moves the bar, the position stays inside the range.
#include <gtest/gtest.h>

#include "dialog_test_program.h"

using namespace dialog_test;
using namespace quorvel::test;

namespace {

constexpr int kBar = 304;

const DialogControl kControls[] = {
    {kButtonClass, "OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 4, 4, 40, 14},
    {kScrollBarClass, "", kBar, WS_VISIBLE | WS_TABSTOP | SBS_HORZ, 4, 24, 108, 9},
};
const DialogTemplate kTemplate = {kDialogStyle, 10,       10, 120,       40,
                                  "Scroll",     "System", 10, kControls, 2};

struct Scroll {
  UINT code;
  int pos;    // the position the message carried
  int after;  // the position once the parent had moved the bar
};
std::vector<Scroll> scrolls;

// The parent moves the bar as the snooze bar of the alarm dialog does.
BOOL Handle(HWND d, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_INITDIALOG) {
    HWND bar = GetDlgItem(d, kBar);
    // The range goes in first, because SetScrollPos pulls a position into the range in force.
    SetScrollRange(bar, SB_CTL, 1, 120, FALSE);
    SetScrollPos(bar, SB_CTL, 5, TRUE);
    return FALSE;
  }
  if (m != WM_HSCROLL) return FALSE;
  // The low word of lParam carries the thumb position, the high word the handle of the bar; the
  // code comes alone in wParam.
  HWND bar(static_cast<uint32_t>(HIWORD(l)));
  int p = GetScrollPos(bar, SB_CTL);
  int pos = static_cast<int32_t>(LOWORD(l));
  int next = p;
  switch (w) {
    case SB_LINELEFT:
      next = p - 1;
      break;
    case SB_LINERIGHT:
      next = p + 1;
      break;
    case SB_PAGELEFT:
      next = p - 5;
      break;
    case SB_PAGERIGHT:
      next = p + 5;
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      next = pos;
      break;
    case SB_TOP:
      // Zero and, for the other end, 32767 lie outside the range 1 to 120; the handler leaves it
      // to SetScrollPos to pull them to 1 and 120.
      next = 0;
      break;
    case SB_BOTTOM:
      next = 32767;
      break;
    default:
      break;
  }
  // SB_ENDSCROLL marks the end of an action and asks for no move, so it is recorded without one.
  // The position is read back afterwards, to record it as clamped rather than as asked for.
  if (w != SB_ENDSCROLL) SetScrollPos(bar, SB_CTL, next, TRUE);
  scrolls.push_back({static_cast<UINT>(w), pos, GetScrollPos(bar, SB_CTL)});
  return TRUE;
}

struct BarSession {
  std::unique_ptr<Session> session;
  HWND bar;
  RECT r;
  // The handler is set before the dialog starts, since WM_INITDIALOG is where the bar gets its
  // range and the position 5.
  BarSession() {
    handler = Handle;
    session = StartDialog(kTemplate);
    bar = DialogItem(*session, dialog, kBar);
    r = session->WindowRect(bar);
    scrolls.clear();
  }
  int Height() const { return r.bottom - r.top; }
  void ClickAlong(int x) { session->Click(r.left + x, (r.top + r.bottom) / 2); }
  void SetPos(int p) {
    session->OnProgram([&] { SetScrollPos(bar, SB_CTL, p, TRUE); });
  }
  std::vector<UINT> Codes() const {
    std::vector<UINT> c;
    for (auto& s : scrolls) c.push_back(s.code);
    return c;
  }
};

TEST(ScrollBar, ArrowsAndPageAreasSendTheirCodesThenEndScroll) {
  BarSession b;
  int width = b.r.right - b.r.left;
  struct Case {
    int start;
    int x;  // along the bar
    UINT code;
    int after;
  };
  // Two pixels from an end hit an arrow, and three pixels beyond the arrow hit the page area. From
  // 1 a line left asks for 0 and stays at 1; from 118 a page right asks for 123 and stops at 120.
  const Case cases[] = {
      {5, 2, SB_LINELEFT, 4},
      {5, width - 2, SB_LINERIGHT, 6},
      {60, b.Height() + 3, SB_PAGELEFT, 55},
      {60, width - b.Height() - 3, SB_PAGERIGHT, 65},
      {1, 2, SB_LINELEFT, 1},  // stays inside the range
      {118, width - b.Height() - 3, SB_PAGERIGHT, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    b.SetPos(c.start);
    scrolls.clear();
    b.ClickAlong(c.x);
    ASSERT_EQ(b.Codes(), (std::vector<UINT>{c.code, SB_ENDSCROLL}));
    EXPECT_EQ(scrolls[0].after, c.after);
    EXPECT_EQ(ScrollPosition(*b.session, b.bar), c.after);
  }
}

TEST(ScrollBar, DraggingTheThumbTracksAndEndsWithItsPosition) {
  BarSession b;
  b.SetPos(10);
  scrolls.clear();
  DragScrollThumb(*b.session, b.bar, 40);
  auto codes = b.Codes();
  ASSERT_GE(codes.size(), 3u);
  EXPECT_EQ(codes[codes.size() - 2], SB_THUMBPOSITION);
  EXPECT_EQ(codes.back(), SB_ENDSCROLL);
  int last = 10;
  // Adding 2 to i, instead of taking it from the unsigned size, cannot wrap. The last two messages
  // are left out as they are checked above, and with at least three messages the loop runs at
  // least once.
  for (size_t i = 0; i + 2 < codes.size(); ++i) {
    EXPECT_EQ(codes[i], SB_THUMBTRACK);
    EXPECT_GT(scrolls[i].pos, last) << "the thumb moves right";
    last = scrolls[i].pos;
  }
  const Scroll& final = scrolls[codes.size() - 2];
  EXPECT_EQ(final.pos, last);
  // 40 pixels of a track of (width - 3 heights) pixels for 119 steps.
  int room = (b.r.right - b.r.left) - 3 * b.Height();
  // Adding half of room rounds the division to the nearest step. With a room of 238 pixels, (4760
  // + 119) / 238 is 20, which gives 30. The check allows one step either way.
  int expected = 10 + (40 * 119 + room / 2) / room;
  EXPECT_NEAR(final.pos, expected, 1);
  EXPECT_EQ(ScrollPosition(*b.session, b.bar), final.pos);
}

TEST(ScrollBar, KeysScrollWhileItHasTheFocusAndReleaseEndsTheScroll) {
  BarSession b;
  Press(*b.session, VK_TAB);
  ASSERT_TRUE(HasFocus(*b.session, b.bar));
  struct Case {
    int vk;
    UINT code;
    int after;
  };
  // The position carries over from case to case: 5, 6, 5, 10, 5, 120, 1. Changing the order or
  // leaving a case out changes the values expected after it.
  const Case cases[] = {{VK_RIGHT, SB_LINERIGHT, 6}, {VK_LEFT, SB_LINELEFT, 5},
                        {VK_NEXT, SB_PAGERIGHT, 10}, {VK_PRIOR, SB_PAGELEFT, 5},
                        {VK_END, SB_BOTTOM, 120},    {VK_HOME, SB_TOP, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vk);
    scrolls.clear();
    Press(*b.session, c.vk);
    ASSERT_EQ(b.Codes(), (std::vector<UINT>{c.code, SB_ENDSCROLL}));
    EXPECT_EQ(scrolls[0].after, c.after);
  }
}

TEST(ScrollBar, AHeldArrowRepeatsUntilReleased) {
  BarSession b;
  int y = (b.r.top + b.r.bottom) / 2;
  b.session->MouseDown(b.r.right - 2, y);
  EXPECT_EQ(b.Codes(), (std::vector<UINT>{SB_LINERIGHT}));
  // The press scrolls once, then repeats come at 400, 450, 500 and 550 milliseconds: five lines in
  // all, from 5 to 10.
  b.session->AdvanceBy(std::chrono::milliseconds(400 + 3 * 50));
  b.session->MouseUp(b.r.right - 2, y);
  EXPECT_EQ(b.Codes(), (std::vector<UINT>{SB_LINERIGHT, SB_LINERIGHT, SB_LINERIGHT, SB_LINERIGHT,
                                          SB_LINERIGHT, SB_ENDSCROLL}));
  EXPECT_EQ(ScrollPosition(*b.session, b.bar), 10);
  b.session->AdvanceBy(std::chrono::milliseconds(500));
  EXPECT_EQ(scrolls.size(), 6u) << "nothing repeats after the release";
}

TEST(ScrollBar, PositionAndRangeAreKeptConsistent) {
  BarSession b;
  b.session->OnProgram([&] {
    // SetScrollPos returns the position before the call, already clamped: 5 first, then the 120
    // that 150 had become.
    EXPECT_EQ(SetScrollPos(b.bar, SB_CTL, 150, TRUE), 5);
    EXPECT_EQ(GetScrollPos(b.bar, SB_CTL), 120);
    EXPECT_EQ(SetScrollPos(b.bar, SB_CTL, -3, TRUE), 120);
    EXPECT_EQ(GetScrollPos(b.bar, SB_CTL), 1);
    SetScrollRange(b.bar, SB_CTL, 60, 180, TRUE);
    EXPECT_EQ(GetScrollPos(b.bar, SB_CTL), 60) << "a new range pulls the position in";
    int lo = 0, hi = 0;
    GetScrollRange(b.bar, SB_CTL, &lo, &hi);
    EXPECT_EQ(lo, 60);
    EXPECT_EQ(hi, 180);
  });
}

}  // namespace

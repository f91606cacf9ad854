// The message trace of the real program: every message the ClockWindow routes is written by
// name, with its values decoded, and the trace really goes to stderr.
#include "user/message_trace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/app_state.h"
#include "app/clock_window.h"
#include "platform/windows.h"
#include "support/session.h"

namespace {

using quorvel::test::Session;

// Checks the text that DescribeMessage makes of a message and that the running program sends such
// lines to stderr. Each Routed row holds a message and the beginning of its line; the first test
// fills a MSG from the row, addresses it to the real clock window and compares. The second test
// feeds numbers without a name and messages of other windows through the same function. The last
// one sets the environment variable, starts a session, posts messages and looks for their lines in
// the captured stderr.
struct Routed {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  const char* trace;  // how the trace line begins
};

// Each row of the ClockWindow's routing table, and the idle and yield messages it passes on.
const Routed kRouted[] = {
    {WM_CREATE, 0, 0, "quorvel: WM_CREATE; message 0x0001 to QuorvelClass \"Quorvel\""},
    {WM_DESTROY, 0, 0, "quorvel: WM_DESTROY; message 0x0002"},
    {WM_PAINT, 0, 0, "quorvel: WM_PAINT; message 0x000F"},
    {WM_ERASEBKGND, 0, 0, "quorvel: WM_ERASEBKGND; message 0x0014"},
    {WM_SYSCOLORCHANGE, 0, 0, "quorvel: WM_SYSCOLORCHANGE; message 0x0015"},
    {WM_WININICHANGE, 0, 0, "quorvel: WM_WININICHANGE (every section); message 0x001A"},
    {WM_ENDSESSION, 1, 0, "quorvel: WM_ENDSESSION; message 0x0016"},
    {WM_ACTIVATEAPP, 1, 0, "quorvel: WM_ACTIVATEAPP active; message 0x001C"},
    {WM_ACTIVATEAPP, 0, 0, "quorvel: WM_ACTIVATEAPP inactive; message 0x001C"},
    {WM_TIMECHANGE, 0, 0, "quorvel: WM_TIMECHANGE; message 0x001E"},
    {WM_CHAR, 's', 1, "quorvel: WM_CHAR 's'; message 0x0102"},
    {WM_CHAR, 0x0D, 1, "quorvel: WM_CHAR 0x0D; message 0x0102"},
    {WM_TIMER, 1, 0, "quorvel: WM_TIMER timer 1; message 0x0113"},
    {WM_ENTERIDLE, 2, MAKELPARAM(7, 0),
     "quorvel: WM_ENTERIDLE source 2 dialog 0x7; message 0x0121"},
    {WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(96, 78),
     "quorvel: WM_LBUTTONDOWN (96, 78) MK_LBUTTON; message 0x0201 to QuorvelClass \"Quorvel\" "
     "wParam 0x1 lParam 0x4E00000060"},
    {WM_RBUTTONDOWN, MK_RBUTTON | MK_SHIFT, MAKELPARAM(5, 6),
     "quorvel: WM_RBUTTONDOWN (5, 6) MK_RBUTTON|MK_SHIFT; message 0x0204"},
    {WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(0, 0), "quorvel: WM_MBUTTONDOWN (0, 0) MK_MBUTTON;"},
    {WM_QUERYNEWPALETTE, 0, 0, "quorvel: WM_QUERYNEWPALETTE; message 0x030F"},
    {WM_PALETTECHANGED, 3, 0, "quorvel: WM_PALETTECHANGED; message 0x0311"},
    {953, 1, MAKELPARAM(4, 0),
     "quorvel: MM_MCINOTIFY MCI_NOTIFY_SUCCESSFUL device 4; message 0x03B9"},
    {953, 8, MAKELPARAM(2, 0), "quorvel: MM_MCINOTIFY MCI_NOTIFY_FAILURE device 2;"},
    {WM_CLOCK_YIELD, 0, 0, "quorvel: WM_CLOCK_YIELD; message 0x07E8"},
    {WM_CLOCK_ABORT, 0, 0, "quorvel: WM_CLOCK_ABORT; message 0x07E9"},
    {WM_CLOCK_ALARM, 0, 0, "quorvel: WM_CLOCK_ALARM slot 0; message 0x07EA"},
    {WM_CLOCK_HELP, 12, 0, "quorvel: WM_CLOCK_HELP control 12; message 0x07EB"},
    {WM_CLOCK_REFRESH, 0, 0, "quorvel: WM_CLOCK_REFRESH; message 0x07EC"},
    {WM_CLOCK_CHIME, 3, 0, "quorvel: WM_CLOCK_CHIME quarter 3; message 0x07ED"},
};

TEST(MessageTrace, NamesEveryMessageTheClockWindowRoutes) {
  Session s(WinMain);
  // The line names the class and title of the window, so a live clock window is needed and not
  // just any handle.
  const HWND clock = s.FindWindow(kClockClassName, kClockWindowTitle);
  ASSERT_TRUE(clock);
  for (const Routed& r : kRouted) {
    MSG m;
    m.hwnd = clock;
    m.message = r.message;
    m.wParam = r.wParam;
    m.lParam = r.lParam;
    const std::string line = s.OnProgram([&] { return platform::user::DescribeMessage(m); });
    // The comparison is by prefix, so a row may stop before the raw values. The WM_LBUTTONDOWN row
    // spells them out: 96 is 0x60 and 78 is 0x4E, and lParam 0x4E00000060 shows the upper half
    // starting at bit 32.
    EXPECT_EQ(line.rfind(r.trace, 0), 0u) << line;
  }
}

TEST(MessageTrace, OtherMessagesKeepTheirNumbersAndDecodeTheirIds) {
  Session s(WinMain);
  const HWND clock = s.FindWindow(kClockClassName, kClockWindowTitle);
  MSG m;
  m.hwnd = clock;
  // A number without a name: the line goes straight to "message 0x00FE", with no name part before
  // it.
  m.message = 0x00FE;
  m.wParam = 0x12;
  m.lParam = 0x34;
  EXPECT_EQ(s.OnProgram([&] { return platform::user::DescribeMessage(m); }),
            "quorvel: message 0x00FE to QuorvelClass \"Quorvel\" wParam 0x12 lParam 0x34");
  // The same MSG is used on, so wParam 0x12 and lParam 0x34 still hold from above. WM_USER is
  // 0x0400, which makes this 0x0405, shown as an offset from WM_USER.
  m.message = WM_USER + 5;
  // A null window is described as (none) with an empty title.
  m.hwnd = HWND();
  EXPECT_EQ(s.OnProgram([&] { return platform::user::DescribeMessage(m); }),
            "quorvel: WM_USER+5; message 0x0405 to (none) \"\" wParam 0x12 lParam 0x34");
  // The dialogs' messages decode their ids and keys the same way.
  m.message = WM_COMMAND;
  m.wParam = 301;
  // The code is taken from the upper half of lParam, 5; the 9 in the lower half does not show in
  // the part compared.
  m.lParam = MAKELPARAM(9, 5);
  EXPECT_EQ(s.OnProgram([&] {
               return platform::user::DescribeMessage(m);
             }).rfind("quorvel: WM_COMMAND control 301 code 5; message 0x0111", 0),
            0u);
  m.message = WM_KEYDOWN;
  m.wParam = 0x70;
  EXPECT_EQ(s.OnProgram([&] {
               return platform::user::DescribeMessage(m);
             }).rfind("quorvel: WM_KEYDOWN key 0x70; message 0x0100", 0),
            0u);
}

// With QUORVEL_TRACE_MESSAGES set, what the loop dispatches is written to stderr by name.
TEST(MessageTrace, TheTraceWritesDispatchedMessagesByNameToStderr) {
  // Set before the session is created, so that the program finds it from its start.
  setenv("QUORVEL_TRACE_MESSAGES", "1", 1);
  testing::internal::CaptureStderr();
  std::string trace;
  {
    // The session lives in a block of its own, so it has ended before the captured text is
    // collected.
    Session s(WinMain);
    const HWND clock = s.FindWindow(kClockClassName, kClockWindowTitle);
    s.Post(clock, WM_CLOCK_CHIME, 2, 0);
    s.Post(clock, WM_TIMECHANGE);
    s.Click(3, 3, 1);  // not on the clock: nothing for it
    s.Settle();
    // Just over a minute, for the clock's own timer message to come up among the posted ones.
    s.AdvanceBy(std::chrono::seconds(61));
  }
  trace = testing::internal::GetCapturedStderr();
  // The environment belongs to the whole process; left set, it would turn the trace on for
  // sessions started by later tests.
  unsetenv("QUORVEL_TRACE_MESSAGES");
  for (const char* line :
       {"quorvel: WM_CLOCK_CHIME quarter 2; message 0x07ED to QuorvelClass \"Quorvel\" wParam 0x2",
        "quorvel: WM_TIMECHANGE; message 0x001E to QuorvelClass \"Quorvel\"",
        "quorvel: WM_TIMER timer 1; message 0x0113 to QuorvelClass \"Quorvel\""}) {
    // Each line is looked for anywhere in the trace, so neither the order nor the lines in between
    // matter.
    EXPECT_NE(trace.find(std::string(line)), std::string::npos) << line << "\n" << trace;
  }
}

}  // namespace

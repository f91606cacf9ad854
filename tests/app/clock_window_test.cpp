// The real program in a headless session: start-up, routing and low-resource termination.
#include "app/clock_window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>

#include "alarms/alarm_table.h"
#include "common/app_state.h"
#include "common/low_resources.h"
#include "platform/windows.h"
#include "schedule/tick_scheduler.h"
#include "schedule/time_snapshot.h"
#include "settings/settings_file.h"
#include "support/app_test_support.h"
#include "support/session.h"
#include "support/temp_dir.h"

namespace {

using quorvel::test::kSessionInstance;
using quorvel::test::Session;
using quorvel::test::SessionOptions;

// The lookup runs anew on each call, so the tests use it both to get the handle and, after the
// program has ended, to show that the window is gone.
HWND ClockWindow(Session& s) {
  return s.FindWindow(kClockClassName, kClockWindowTitle);
}

// Compares whole strings: a control whose text merely includes the wanted message does not count.
bool Contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST(ClockWindow, IsAPopupOfItsOwnClassShownByTheDisplay) {
  Session s(WinMain);
  ASSERT_FALSE(s.Finished());
  const HWND clock = ClockWindow(s);
  ASSERT_TRUE(clock);
  EXPECT_TRUE(s.IsVisible(clock));
  EXPECT_EQ(s.OnProgram([] { return AppState.alive; }), 1);
  EXPECT_EQ(s.OnProgram([] { return AppState.creating; }), 0);
  // The clock is already on show here, so WS_VISIBLE is masked out. What remains must be exactly
  // WS_POPUP, which rules out a caption, a border or a system menu.
  EXPECT_EQ(s.OnProgram([&] { return static_cast<DWORD>(GetWindowLong(clock, GWL_STYLE)); }) &
                ~WS_VISIBLE,
            WS_POPUP);
  char className[32] = {};
  s.OnProgram([&] { GetClassName(clock, className, sizeof(className)); });
  EXPECT_STREQ(className, "QuorvelClass");
  // A result of 1 tells Windows that the background is dealt with. It belongs with the null
  // background brush checked below: the class leaves no default erasing to fall back on.
  EXPECT_EQ(s.Send(clock, WM_ERASEBKGND), 1);

  WNDCLASS wc{};
  HCURSOR iconCursor;
  ASSERT_TRUE(s.OnProgram([&] {
    // System cursors are shared, so loading the same one again gives an equal handle and the
    // comparison below works.
    iconCursor = LoadCursor(HINSTANCE(), IDC_ICON);
    return GetClassInfo(AppState.instance, kClockClassName, &wc) != 0;
  }));
  EXPECT_EQ(wc.style, static_cast<UINT>(CS_HREDRAW | CS_VREDRAW)) << "no double clicks";
  EXPECT_EQ(wc.hCursor, iconCursor);
  EXPECT_TRUE(wc.hIcon);
  EXPECT_FALSE(wc.hbrBackground);
  EXPECT_EQ(wc.cbClsExtra, 0);
  EXPECT_EQ(wc.cbWndExtra, 0);
}

TEST(ClockWindow, EndSessionLeavesItRunningAndACloseFromOutsideEndsWithZero) {
  Session s(WinMain);
  const HWND clock = ClockWindow(s);
  ASSERT_TRUE(clock);
  // A wParam of 1 says the session really is ending; even then the program must neither quit nor
  // hide its window.
  s.Send(clock, WM_ENDSESSION, 1);
  ASSERT_FALSE(s.Finished());
  EXPECT_TRUE(s.IsVisible(clock));
  s.Post(clock, WM_CLOSE);
  ASSERT_TRUE(s.Finished());
  EXPECT_EQ(s.ExitCode(), 0);
  EXPECT_FALSE(ClockWindow(s));
}

TEST(ClockWindow, SecondStartBringsTheFirstAndItsPopupForwardAndEnds) {
  Session s(WinMain);
  const HWND clock = ClockWindow(s);
  ASSERT_TRUE(clock);
  // Counted before the dialog opens, so that the later "before + 1" allows for the dialog and
  // nothing else.
  const size_t before = s.OurTopLevels().size();
  // A dialog of the first instance, as the setup dialog would be; the session parks in its loop.
  s.RunOnProgramThread([&] {
    static HWND slot;
    apptest::RunTestDialog(clock, &slot);
  });
  const HWND popup = apptest::FindTopLevel(s, "Test Dialog");
  ASSERT_TRUE(popup);
  const platform::ForeignId other =
      s.Driver().AddForeign({0, 0, 300, 300}, 0x804040, "Editor", "Letter");
  s.Driver().ActivateForeign(other);
  s.Settle();
  // Makes sure the editor really took the front; otherwise the order checked at the end would
  // prove nothing.
  EXPECT_NE(s.ZOrder().front(), popup);

  // The second start runs on the program's own thread while the first is still inside the dialog's
  // loop. It has to return by itself: had it entered a message loop of its own, this call would
  // not come back with 0.
  const int second = s.OnProgram([] { return WinMain(kSessionInstance, HINSTANCE(), nullptr, 0); });
  EXPECT_EQ(second, 0);
  EXPECT_EQ(s.OurTopLevels().size(), before + 1);  // the dialog; no second clock
  const std::vector<HWND> order = s.ZOrder();
  // Guards the two index accesses below.
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order[0], popup);
  EXPECT_EQ(order[1], clock);
}

TEST(ClockWindow, StartedSoonAfterBootStaysBehindTheActiveWindow) {
  // Static, so that the start function can use it without a capture and the variable outlives the
  // call.
  static platform::ForeignId editor;
  SessionOptions options;
  // Twenty seconds in milliseconds. The late-start test runs with the default, a minute after
  // boot, and expects the opposite placement, so the program's limit lies between the two.
  options.startTick = 20000;
  Session s(
      [](HINSTANCE i, HINSTANCE p, LPSTR c, int n) {
        // The driver is fetched globally because the session object is not yet available to its
        // own start function. The editor has to be active before WinMain runs, since the clock
        // picks its place in the stacking order while starting.
        auto& driver = static_cast<platform::HeadlessDriver&>(platform::CurrentDriver());
        editor = driver.AddForeign({0, 0, 1024, 768}, 0x404080, "Editor", "Letter");
        driver.ActivateForeign(editor);
        return WinMain(i, p, c, n);
      },
      options);
  const HWND clock = ClockWindow(s);
  ASSERT_TRUE(clock);
  EXPECT_TRUE(s.IsVisible(clock));
  EXPECT_NE(s.ActiveWindow(), clock);
  const std::vector<HWND> order = s.ZOrder();
  const auto clockAt = std::find(order.begin(), order.end(), clock);
  ASSERT_NE(clockAt, order.end());
  EXPECT_NE(clockAt, order.begin()) << "the editor stays above the clock";
  // The window to stay behind is remembered after start-up, not just used once for the first
  // placement.
  EXPECT_TRUE(s.OnProgram([] { return static_cast<bool>(AppState.placeBehindWindow); }));
}

TEST(ClockWindow, StartedLateItIsOnTopAndActiveAndTakesKeys) {
  Session s(WinMain);  // a minute after boot
  const HWND clock = ClockWindow(s);
  ASSERT_TRUE(clock);
  EXPECT_EQ(s.ActiveWindow(), clock);
  EXPECT_EQ(s.ZOrder().front(), clock);
  EXPECT_FALSE(s.OnProgram([] { return static_cast<bool>(AppState.placeBehindWindow); }));
  // Only differences count. With n beeps so far, 'x' makes it n + 1, and 's' and 'A' must leave it
  // there.
  const int beeps = s.Driver().BeepCount();
  s.TypeChar('x');
  EXPECT_EQ(s.Driver().BeepCount(), beeps + 1);
  s.TypeChar('s');  // reaches OnChar, which beeps only for other keys
  s.TypeChar('A');
  EXPECT_EQ(s.Driver().BeepCount(), beeps + 1);
}

TEST(ClockWindow, TheSwitchReachesTheProgramFromItsCommandLine) {
  SessionOptions options;
  // Together with "/C" in the recapture test this covers both switch characters and both letter
  // cases; the trailing word must not prevent recognition.
  options.commandLine = "-c anything";
  Session s(WinMain, options);
  EXPECT_EQ(s.OnProgram([] { return AppState.recaptureOnPaint; }), 1);
}

TEST(ClockWindow, AnInstanceOfAnotherProcessIsBroughtForwardAndThisStartEnds) {
  Session s([](HINSTANCE i, HINSTANCE p, LPSTR c, int n) {
    auto& driver = static_cast<platform::HeadlessDriver&>(platform::CurrentDriver());
    // The class name and title are those by which a running clock is recognised. The editor is
    // added afterwards, so the clock of the other process starts out covered and has to be raised.
    driver.AddForeign({0, 0, 200, 60}, 0x202020, "QuorvelClass", "Quorvel");
    driver.AddForeign({0, 0, 1024, 768}, 0x404080, "Editor", "Letter");
    return WinMain(i, p, c, n);
  });
  ASSERT_TRUE(s.Finished());
  EXPECT_EQ(s.ExitCode(), 0);
  // This start must leave before it creates a window of its own.
  EXPECT_TRUE(s.OurTopLevels().empty());
  const std::vector<HWND> order = s.ZOrder();
  ASSERT_FALSE(order.empty());
  char className[32] = {};
  s.OnProgram([&] { GetClassName(order.front(), className, sizeof(className)); });
  EXPECT_STREQ(className, "QuorvelClass");
}

// Changes what the desktop reports without telling the program.
void ChangeWallpaper(Session& s, const char* name) {
  platform::DesktopInfo info;
  info.wallpaper = name;
  s.Driver().SetDesktop(info, false);
}

// Takes the queued refresh requests out (and handles them); how many there were.
int TakeRefreshes(HWND clock) {
  int count = 0;
  MSG msg;
  // Equal filter bounds pick out this one message and leave the rest of the queue alone. Peeking
  // reads the calling thread's queue, so this must run on the program's thread. Dispatching is
  // needed too: a request merely removed would leave the refresh unfinished and the clock hidden.
  while (PeekMessage(&msg, clock, WM_CLOCK_REFRESH, WM_CLOCK_REFRESH, PM_REMOVE)) {
    ++count;
    DispatchMessage(&msg);
  }
  return count;
}

TEST(ClockWindow, WinIniChangeCountsForTheDesktopOrNoSectionOnlyAndRefreshesOnce) {
  Session s(WinMain);
  const HWND clock = ClockWindow(s);
  ASSERT_TRUE(clock);
  ChangeWallpaper(s, "/tmp/one.bmp");
  // Zero means that neither the pending flag was set nor a request queued, although the wallpaper
  // really did change.
  const int ignored = s.OnProgram([&] {
    SendMessage(clock, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>("windows"));
    return AppState.refreshPending + TakeRefreshes(clock);
  });
  EXPECT_EQ(ignored, 0);
  EXPECT_TRUE(s.IsVisible(clock));

  const int refreshes = s.OnProgram([&] {
    // A null lParam names no section, which has to count as a possible desktop change.
    SendMessage(clock, WM_WININICHANGE, 0, 0);
    // While a refresh is pending the clock is hidden, so that it is not part of what gets
    // captured. The -1 cannot be mistaken for a count of requests.
    if (AppState.refreshPending != 1 || IsWindowVisible(clock)) return -1;
    ChangeWallpaper(s, "/tmp/two.bmp");
    // This second notice arrives while the first request is still queued. It must join that
    // request, so the count is 1 and not 2.
    SendMessage(clock, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>("desktop"));
    return TakeRefreshes(clock);
  });
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(s.OnProgram([] { return AppState.refreshPending; }), 0);
  EXPECT_TRUE(s.IsVisible(clock));

  ChangeWallpaper(s, "/tmp/three.bmp");
  const int named = s.OnProgram([&] {
    // Spelt with a capital this time: the section name is compared without regard to case.
    SendMessage(clock, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>("Desktop"));
    return TakeRefreshes(clock);
  });
  EXPECT_EQ(named, 1);
}

TEST(ClockWindow, ASystemColourChangeIsADesktopChange) {
  Session s(WinMain);
  const HWND clock = ClockWindow(s);
  ASSERT_TRUE(clock);
  ChangeWallpaper(s, "/tmp/one.bmp");
  const int refreshes = s.OnProgram([&] {
    SendMessage(clock, WM_SYSCOLORCHANGE, 0, 0);
    return TakeRefreshes(clock);
  });
  EXPECT_EQ(refreshes, 1);
  EXPECT_TRUE(s.IsVisible(clock));
}

TEST(ClockWindow, WithRecaptureSwitchDesktopChangesAreIgnored) {
  SessionOptions options;
  options.commandLine = "/C";
  Session s(WinMain, options);
  const HWND clock = ClockWindow(s);
  ASSERT_TRUE(clock);
  ChangeWallpaper(s, "/tmp/one.bmp");
  // Both kinds of notice are sent before counting, so a single zero covers the flag and the queue
  // for the two of them.
  const int refreshes = s.OnProgram([&] {
    SendMessage(clock, WM_SYSCOLORCHANGE, 0, 0);
    SendMessage(clock, WM_WININICHANGE, 0, 0);
    return AppState.refreshPending + TakeRefreshes(clock);
  });
  EXPECT_EQ(refreshes, 0);
  EXPECT_TRUE(s.IsVisible(clock));
}

// Dismisses the message box on top with Enter; the texts it showed.
std::vector<std::string> DismissMessageBox(Session& s, HWND except) {
  // Searched by caption. Callers whose clock still exists pass its handle as the exception, so
  // that the clock itself is not taken for the box.
  const HWND box = apptest::FindTopLevel(s, "Quorvel", except);
  // With no box the result is empty, so the caller's text check fails and no Enter goes to some
  // other window.
  if (!box) return {};
  // The texts have to be read before Enter is pressed, because the child windows go away with the
  // box.
  std::vector<std::string> texts = s.OnProgram([&] { return apptest::ChildTexts(box); });
  s.PressKey(VK_RETURN);
  return texts;
}

TEST(LowResources, DuringCreationShowsTheMessageOnceAndEndsWithoutTheLoop) {
  Session s([](HINSTANCE i, HINSTANCE p, LPSTR c, int n) {
    // What the class registration loads before the window exists is counted first, so that
    // the failure falls on the text ring, the first step of the creation chain.
    platform::FailNthResourceCreation(0);
    LoadIcon(i, MAKEINTRESOURCE(360));
    LoadCursor(HINSTANCE(), IDC_ICON);
    // If the two loads above count as two creations, the argument is 3: the same two succeed in
    // the real start and the next one fails.
    platform::FailNthResourceCreation(platform::ResourceCreationCount() + 1);
    return WinMain(i, p, c, n);
  });
  ASSERT_FALSE(s.Finished()) << "the message box waits";
  // Packs two flags into one number: 1 means alive is 0 and creating is 1. A result of 11 would
  // mean the program still thought itself alive while showing the message.
  EXPECT_EQ(s.OnProgram([] { return AppState.alive * 10 + AppState.creating; }), 1);
  const std::vector<std::string> texts = DismissMessageBox(s, HWND());
  EXPECT_TRUE(Contains(texts, kLowResourcesText));
  // One Enter was enough, so there was no second box and the message loop was not entered.
  ASSERT_TRUE(s.Finished());
  EXPECT_EQ(s.ExitCode(), 0);
  EXPECT_FALSE(ClockWindow(s));
}

TEST(LowResources, EndsThreeOpenDialogsWithMinusTwoShowsTheMessageOnceAndExits) {
  Session s(WinMain);
  const HWND clock = ClockWindow(s);
  ASSERT_TRUE(clock);
  // Static, so that it outlives the session: each dialog's result is written here only when that
  // dialog ends, long after the call that opened it.
  static int results[3] = {0, 0, 0};
  // Nested as the program nests them: setup, then alarm setup from it, then an alarm.
  s.RunOnProgramThread(
      [&] { results[0] = apptest::RunTestDialog(clock, &OpenDialogs.setupDialog); });
  // The first dialog's handle is already in its slot by now, so it can serve as the owner of this
  // one.
  s.RunOnProgramThread([&] {
    results[1] = apptest::RunTestDialog(OpenDialogs.setupDialog, &OpenDialogs.alarmSetupDialog);
  });
  s.RunOnProgramThread(
      [&] { results[2] = apptest::RunTestDialog(clock, &OpenDialogs.alarmDialog); });
  ASSERT_TRUE(s.OnProgram([] {
    return OpenDialogs.setupDialog && OpenDialogs.alarmSetupDialog && OpenDialogs.alarmDialog;
  }));

  // Called twice on purpose, as when several callers up the chain each report the same failure.
  // Both calls return 0, and the second must not bring up another message box.
  const int first = s.OnProgram([] { return AbortOnLowResources() + AbortOnLowResources(); });
  EXPECT_EQ(first, 0);
  // Checked before the box is dismissed: the dialogs have ended by the time the message waits for
  // an answer.
  EXPECT_EQ(results[0], -2);
  EXPECT_EQ(results[1], -2);
  EXPECT_EQ(results[2], -2);
  const std::vector<std::string> texts = DismissMessageBox(s, clock);
  EXPECT_TRUE(Contains(texts, kLowResourcesText));
  ASSERT_TRUE(s.Finished());
  EXPECT_EQ(s.ExitCode(), 0);
}

}  // namespace

namespace {

TEST(ClockWindow, TheFirstRenderSetsTheTimerAndATimeChangeReschedulesSoon) {
  Session s(WinMain);
  ASSERT_TRUE(ClockWindow(s));
  // Deadlines are absolute ticks, so the current tick is subtracted to get the remaining wait. It
  // must be at least 54 ms and at most one minute.
  const auto deadline = s.NextDeadline();
  ASSERT_TRUE(deadline.has_value());
  EXPECT_GE(*deadline - s.Tick(), 54u);
  EXPECT_LE(*deadline - s.Tick(), 60000u);
  // One hour ahead, in milliseconds. Whatever wait was left before, the next deadline must then be
  // exactly 54 ms away.
  s.SetWallClock(s.NowMs() + 3600 * 1000);
  ASSERT_TRUE(s.NextDeadline().has_value());
  EXPECT_EQ(*s.NextDeadline() - s.Tick(), 54u);
}

TEST(ClockWindow, ActivationKeepsTheAnchorOfTheStackingOrder) {
  Session s(WinMain);
  const HWND clock = ClockWindow(s);
  ASSERT_TRUE(clock);
  const platform::ForeignId editor =
      s.Driver().AddForeign({0, 0, 300, 300}, 0x804040, "Editor", "Letter");
  s.Driver().ActivateForeign(editor);
  s.Settle();
  EXPECT_EQ(s.OnProgram([] { return AppState.appActive; }), 0);
  // Asked on the program's thread, since the active window is a per-thread notion. The first
  // operand matters: without it, two null handles would compare equal and pass.
  const bool anchored = s.OnProgram(
      [] { return AppState.placeBehindWindow && AppState.placeBehindWindow == GetActiveWindow(); });
  EXPECT_TRUE(anchored);
  // Coming back to the foreground drops the anchor, so the clock is no longer held behind another
  // window.
  s.Send(clock, WM_ACTIVATEAPP, 1);
  EXPECT_EQ(s.OnProgram([] { return AppState.appActive; }), 1);
  EXPECT_FALSE(s.OnProgram([] { return static_cast<bool>(AppState.placeBehindWindow); }));
}

TEST(ClockWindow, WithoutTrueTypeFontsItSaysSoAndEnds) {
  // A font configuration that finds no fonts at all.
  quorvel::test::TempDir fonts("quorvel-nofonts");
  const std::string conf = fonts / "fonts.conf";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // session starts. The variable below must also be set first, because fontconfig looks for its
  // configuration when it initialises.
  std::ofstream(conf) << "<?xml version=\"1.0\"?><fontconfig></fontconfig>\n";
  setenv("FONTCONFIG_FILE", conf.c_str(), 1);
  Session s(WinMain);
  ASSERT_FALSE(s.Finished()) << "the message box waits";
  const std::vector<std::string> texts = DismissMessageBox(s, HWND());
  EXPECT_TRUE(Contains(texts, "At least one TrueType font must be installed to use this program"));
  ASSERT_TRUE(s.Finished());
  EXPECT_EQ(s.ExitCode(), 0);
}

}  // namespace

namespace {

TEST(ClockWindow, ADueAlarmWhileTheAlarmDialogIsOpenBringsItForwardAndBeeps) {
  Session s(WinMain);
  const HWND clock = ClockWindow(s);
  ASSERT_TRUE(clock);
  s.RunOnProgramThread([&] { apptest::RunTestDialog(clock, &OpenDialogs.alarmDialog); });
  const HWND dialog = s.OnProgram([] { return OpenDialogs.alarmDialog; });
  ASSERT_TRUE(dialog);
  const platform::ForeignId editor =
      s.Driver().AddForeign({0, 0, 1024, 768}, 0x404080, "Editor", "Letter");
  s.Driver().ActivateForeign(editor);
  s.Settle();
  // The dialog must be covered first, or finding it in front later would show nothing.
  ASSERT_NE(s.ZOrder().front(), dialog);
  const int beeps = s.Driver().BeepCount();
  // Makes the alarm in slot 4 due at the current snapshot, then asks for an early tick. Without
  // the second step the program would notice only at its regular deadline, which may be up to a
  // minute away.
  s.OnProgram([] {
    AlarmTable[4].nextDue = TimeSnapshot.now;
    RescheduleSoon();
  });
  // Exactly the short delay that rescheduling sets, so one tick runs and one beep is expected.
  s.AdvanceBy(std::chrono::milliseconds(54));
  // The alarm is marked as pending for the dialog already open.
  EXPECT_EQ(s.OnProgram([] { return AlarmTable[4].pending; }), 1);
  EXPECT_EQ(s.Driver().BeepCount(), beeps + 1);
  EXPECT_EQ(s.ZOrder().front(), dialog);
  EXPECT_EQ(apptest::FindTopLevel(s, "Test Dialog", dialog), HWND()) << "no second dialog";
}

}  // namespace

namespace {

// Each of the first twenty allocations or drawing objects of the creation chain in turn fails
// (the first of all is the class icon, which may fail without harm).
class LowResourcesAtStart : public ::testing::TestWithParam<uint32_t> {};

// At namespace scope, so that the start function can read the parameter without a capture.
uint32_t failAt;

TEST_P(LowResourcesAtStart, ShowsTheMessageOnceAndExitsWithZero) {
  failAt = GetParam();
  Session s([](HINSTANCE i, HINSTANCE p, LPSTR c, int n) {
    platform::FailNthResourceCreation(failAt);
    return WinMain(i, p, c, n);
  });
  ASSERT_FALSE(s.Finished()) << "the message box waits";
  // The failure must strike during creation for every parameter; a value beyond the end of the
  // chain would show up here.
  EXPECT_EQ(s.OnProgram([] { return AppState.creating; }), 1);
  EXPECT_FALSE(
      s.OnProgram([] { return static_cast<bool>(IsWindowVisible(AppState.clockWindow)); }));
  const std::vector<std::string> texts = DismissMessageBox(s, HWND());
  EXPECT_TRUE(Contains(texts, kLowResourcesText));
  ASSERT_TRUE(s.Finished()) << "a second message box, or the loop was entered";
  EXPECT_EQ(s.ExitCode(), 0);
}

// The range excludes its upper end: 2 to 21, which makes twenty cases.
INSTANTIATE_TEST_SUITE_P(EachOfTheFirst, LowResourcesAtStart, ::testing::Range(2u, 22u));

TEST(LowResources, DuringARefreshTheClockShowsTheMessageAndEnds) {
  Session s(WinMain);
  const HWND clock = ClockWindow(s);
  ASSERT_TRUE(clock);
  // Armed only once the clock is up, so start-up is unaffected and the very next creation, made by
  // the refresh, is the one that fails.
  s.OnProgram([] { platform::FailNthResourceCreation(1); });
  platform::DesktopInfo info;
  info.wallpaper = "/tmp/elsewhere.bmp";
  s.Driver().SetDesktop(info, true);  // the refresh captures the backdrop anew
  s.Settle();
  // The program gives itself up before the user has answered the message.
  EXPECT_EQ(s.OnProgram([] { return AppState.alive; }), 0);
  const std::vector<std::string> texts = DismissMessageBox(s, clock);
  EXPECT_TRUE(Contains(texts, kLowResourcesText));
  ASSERT_TRUE(s.Finished());
  EXPECT_EQ(s.ExitCode(), 0);
}

}  // namespace

namespace {

struct PaintCase {
  const char* commandLine;
  bool recaptures;
};

// A repaint recaptures the backdrop under the clock only with the switch.
class PaintRecapture : public ::testing::TestWithParam<PaintCase> {};

TEST_P(PaintRecapture, FollowsTheSwitch) {
  SessionOptions options;
  options.commandLine = GetParam().commandLine;
  Session s(WinMain, options);
  const HWND clock = ClockWindow(s);
  ASSERT_TRUE(clock);
  const RECT r = s.WindowRect(clock);
  // One pixel in from the top left corner.
  const uint32_t before = s.PixelAt(r.left + 1, r.top + 1);  // backdrop, not ink
  s.Driver().SetWallpaperColor(0x0000FF);                    // unannounced
  s.Settle();
  // A change nobody announced must not show until something causes a repaint, with or without the
  // switch.
  EXPECT_EQ(s.PixelAt(r.left + 1, r.top + 1), before);
  // A null rectangle invalidates the whole window, so the sampled pixel is certain to be
  // repainted.
  s.OnProgram([&] { InvalidateRect(clock, nullptr, TRUE); });
  EXPECT_EQ(s.PixelAt(r.left + 1, r.top + 1), GetParam().recaptures ? 0x0000FFu : before);
}

INSTANTIATE_TEST_SUITE_P(Switch, PaintRecapture,
                         ::testing::Values(PaintCase{"-c", true}, PaintCase{"", false}));

}  // namespace

namespace {

TEST(LowResources, ReleaseDcAndAbortGivesTheContextBackAndEndsTheProgram) {
  Session s(WinMain);
  const HWND clock = ClockWindow(s);
  ASSERT_TRUE(clock);
  // Zero requires both parts to be zero: the abort returns 0 and the second release fails. A
  // result of 1 would mean that the context was still held after the abort.
  const int result = s.OnProgram([&] {
    const HDC dc = GetDC(clock);
    const int r = ReleaseDcAndAbort(clock, dc);
    // Given back already: a second release of the same context fails.
    return r * 10 + ReleaseDC(clock, dc);
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(s.OnProgram([] { return AppState.alive; }), 0);
  EXPECT_TRUE(Contains(DismissMessageBox(s, clock), kLowResourcesText));
  ASSERT_TRUE(s.Finished());
  EXPECT_EQ(s.ExitCode(), 0);
}

}  // namespace

namespace {

TEST(ClockWindow, TheProgramIconLoadsAndDrawsTheClockFace) {
  Session s(WinMain);
  ASSERT_TRUE(ClockWindow(s));
  const std::vector<uint32_t> pixels = s.OnProgram([] {
    // Starts out as zeros, so if the icon fails to load, the check for the white face fails as
    // well.
    std::vector<uint32_t> out(32 * 32, 0);
    const HICON icon = LoadIcon(AppState.instance, MAKEINTRESOURCE(360));
    if (!icon) return out;
    const HDC screen = GetDC(HWND());
    const HDC dc = CreateCompatibleDC(screen);
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, 32, 32);
    const HGDIOBJ old = SelectObject(dc, bitmap);
    // A new bitmap has undefined contents. Painting it black first gives the transparent corner a
    // known value of 0.
    PatBlt(dc, 0, 0, 32, 32, BLACKNESS);
    DrawIcon(dc, 0, 0, icon);
    // The bitmap has to be out of the device context before its bits are read and before it is
    // deleted.
    SelectObject(dc, old);
    // Four bytes per pixel, 32 * 32 * 4 = 4096 in all, which relies on a 32-bit screen format.
    GetBitmapBits(bitmap, static_cast<LONG>(out.size() * 4), out.data());
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(HWND(), screen);
    return out;
  });
  // Pixels are stored row by row: row 20, column 8 is index 648. The mask drops the top byte,
  // which carries no colour.
  EXPECT_EQ(pixels[20 * 32 + 8] & 0xFFFFFF, 0xFFFFFFu) << "the white face";
  EXPECT_EQ(pixels[0] & 0xFFFFFF, 0u) << "the corner lets the background show";
  EXPECT_EQ(pixels[15 * 32 + 0] & 0xFFFFFF, 0x1F3A6Eu) << "the rim";
}

// A stretched width no screen can hold: the clock keeps the typeface's own width instead and
// stays on the screen; the value in the file is kept.
TEST(ClockWindow, AFontWidthTooWideForTheScreenFallsBackToTheTypefacesOwn) {
  SessionOptions options;
  // Supplied as a settings file before the start, so the width takes the same path as a user's own
  // value.
  options.windowsFiles = {{"QUORVEL.INI", "[Font]\nWidth=32767\n"}};
  Session s(WinMain, options);
  const HWND clock = ClockWindow(s);
  ASSERT_TRUE(clock);
  const RECT r = s.WindowRect(clock);
  EXPECT_GE(r.left, 0);
  EXPECT_LE(r.right, 1024);
  // Strictly narrower than the 1024-pixel screen: a window merely clipped to the full width would
  // not pass.
  EXPECT_LT(r.right - r.left, 1024);
  // The fallback applies to drawing only. The setting keeps 32767, so a later save would not
  // replace the user's value with the substitute.
  EXPECT_EQ(s.OnProgram([] { return FontSettings.font.lfWidth; }), 32767);
}

}  // namespace

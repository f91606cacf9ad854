// The tick scheduler on the virtual clock: a small program whose window does what the clock's
// render tick does first (TickInterval) and records what the scheduler posts.
#include "schedule/tick_scheduler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "alarms/alarm_table.h"
#include "common/app_state.h"
#include "platform/windows.h"
#include "schedule/time_snapshot.h"
#include "settings/settings_file.h"
#include "support/session.h"

namespace {

using quorvel::test::Session;
using quorvel::test::SessionOptions;

// 2026-01-05 00:00:00 UTC, a Monday.
constexpr int64_t kMidnightMs = 1767571200000;

// Wall time in milliseconds, with day 0 being the Monday above. At(0, 12, 14, 50) is kMidnightMs +
// ((12 * 60 + 14) * 60 + 50) * 1000 = kMidnightMs + 44090000. The day is widened to 64 bits first,
// so the whole product is computed in 64 bits.
constexpr int64_t At(int day, int h, int m, int s, int ms = 0) {
  return kMidnightMs + (((int64_t(day) * 24 + h) * 60 + m) * 60 + s) * 1000 + ms;
}

// One message posted by the scheduler, stamped with the virtual wall clock at the moment the
// window handled it. For a chime, wParam is the quarter within the hour, 0 to 3.
struct Posted {
  int64_t atMs;
  WPARAM wParam;
};

std::vector<Posted> chimes;
std::vector<Posted> alarms;
AlarmSlot slots[kAlarmSlotCount];

// Stands in for the clock window. A timer message runs the scheduler directly, and the scheduler's
// own posts come back through the same message loop to be recorded here.
LRESULT TickWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
      TickInterval();
      return 0;
    case WM_TIMECHANGE:
      OnTimeChange();
      return 0;
    case WM_CLOCK_CHIME:
      chimes.push_back({platform::CurrentDriver().NowMs(), wParam});
      return 0;
    case WM_CLOCK_ALARM:
      alarms.push_back({platform::CurrentDriver().NowMs(), wParam});
      return 0;
    default:
      return DefWindowProc(window, message, wParam, lParam);
  }
}

// The program under test. The slots are cleared and AlarmTable is pointed at them before the first
// TickInterval, because the scheduler looks for due alarms through that table.
int TickProgram(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  for (AlarmSlot& slot : slots) ClearSlot(&slot);
  AlarmTable = slots;
  WNDCLASS wc{};
  wc.lpfnWndProc = TickWindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = "TickTest";
  if (!RegisterClass(&wc)) return 1;
  AppState.clockWindow =
      CreateWindow("TickTest", "Tick", WS_POPUP, 0, 0, 10, 10, HWND(), HMENU(), instance, nullptr);
  if (!AppState.clockWindow) return 1;
  TickInterval();  // the first render tick sets the timer
  MSG msg;
  while (GetMessage(&msg, HWND(), 0, 0)) DispatchMessage(&msg);
  return 0;
}

class TickTest : public ::testing::Test {
 protected:
  // Boots TickProgram at the given wall time and zone. If the window class or the window could not
  // be made, the program would have returned 1, which the Finished check is there to notice.
  void Start(int64_t startMs, const char* tz = "UTC") {
    SessionOptions options;
    options.startMs = startMs;
    options.tz = tz;
    session = std::make_unique<Session>(TickProgram, options);
    ASSERT_FALSE(session->Finished());
  }
  // The period the timer runs with now.
  uint32_t Period() {
    auto deadline = session->NextDeadline();
    // EXPECT, not ASSERT, because a fatal googletest assertion can be used only in a function that
    // returns void. Without a deadline the result is 0, which RunUntil then rejects.
    EXPECT_TRUE(deadline.has_value());
    return deadline ? *deadline - session->Tick() : 0;
  }
  // One tick on: the clock goes to the timer's deadline and the program handles it.
  uint32_t Step() {
    // Read before the clock moves: handling the tick sets the timer anew, and Period would then
    // describe the following tick.
    const uint32_t period = Period();
    session->AdvanceBy(std::chrono::milliseconds(period));
    return period;
  }
  // Tick by tick up to a moment, checking every period on the way; the clock ends there.
  void RunUntil(int64_t wallMs) {
    for (;;) {
      const uint32_t period = Period();
      // The lower bound also keeps the loop finite, since a period of 0 would never bring the
      // clock closer to wallMs.
      ASSERT_GE(period, 54u);
      ASSERT_LE(period, 60000u);
      // A tick due exactly at wallMs still runs here. Only one that falls later ends the loop, and
      // the remaining stretch is then crossed without a tick.
      if (session->NowMs() + period > wallMs) break;
      session->AdvanceBy(std::chrono::milliseconds(period));
    }
    session->AdvanceTo(wallMs);
  }
  std::unique_ptr<Session> session;
};

// Between ticks the wait is a sixteenth of the whole seconds left in the minute, so the steps
// shrink as the quarter nears and the chime comes at most a few hundredths of a second late.
TEST_F(TickTest, ApproachesAQuarterInSixteenthsAndChimesOnceAtItsFirstTick) {
  Start(At(0, 12, 14, 50));
  std::vector<uint32_t> distinct;
  while (session->NowMs() < At(0, 12, 15, 0)) {
    const int secondsLeft = static_cast<int>((At(0, 12, 15, 0) - session->NowMs() + 999) / 1000);
    // Counts the current second as whole: anywhere within 12:14:50 this gives 10, so the period is
    // 10 * 1000 / 16 = 625. In the last second it gives 1, and 1000 / 16 is cut to 62.
    const int wholeLeft = 60 - static_cast<int>((session->NowMs() / 1000) % 60);
    const uint32_t period = Period();
    EXPECT_EQ(period, static_cast<uint32_t>(wholeLeft * 1000 / 16)) << secondsLeft;
    // Several ticks share one period within a second, so repeats are folded and one entry per
    // second remains.
    if (distinct.empty() || distinct.back() != period) distinct.push_back(period);
    EXPECT_TRUE(chimes.empty());
    Step();
  }
  const std::vector<uint32_t> expected = {625, 562, 500, 437, 375, 312, 250, 187, 125, 62};
  EXPECT_EQ(distinct, expected);

  ASSERT_EQ(chimes.size(), 1u);
  EXPECT_EQ(chimes[0].wParam, 1u);  // quarter past
  EXPECT_GE(chimes[0].atMs, At(0, 12, 15, 0));
  // The last tick before the quarter starts no later than 12:14:59.999 and waits 62 ms, so the
  // crossing tick lands within 63 ms after it.
  EXPECT_LT(chimes[0].atMs, At(0, 12, 15, 0, 63));
  // Quarters are numbered through the day: 12 * 4 + 1 = 49.
  EXPECT_EQ(session->OnProgram([] { return Scheduler.lastQuarter; }), 49);

  // Just past the quarter the wait is fifteen sixteenths of a full minute, 60000 * 15 / 16 =
  // 56250. The tick after it must not chime again.
  EXPECT_EQ(Step(), 56250u);
  Step();  // the rest of the minute
  EXPECT_GE(session->NowMs(), At(0, 12, 16, 0));
  EXPECT_LT(session->NowMs(), At(0, 12, 16, 1));
  EXPECT_EQ(chimes.size(), 1u);
}

// The last quarter of the day is 23 * 4 + 3 = 95 and midnight is 0, so the index goes down here. A
// scheduler that waited for a larger index would miss the midnight chime.
TEST_F(TickTest, QuarterIndexWrapsFrom95To0AtMidnight) {
  Start(At(0, 23, 44, 50));
  RunUntil(At(0, 23, 45, 1));
  EXPECT_EQ(session->OnProgram([] { return Scheduler.lastQuarter; }), 95);
  RunUntil(At(1, 0, 0, 30));
  ASSERT_EQ(chimes.size(), 2u);
  EXPECT_EQ(chimes[0].wParam, 3u);
  EXPECT_EQ(chimes[1].wParam, 0u);
  EXPECT_GE(chimes[1].atMs, At(1, 0, 0, 0));
  EXPECT_EQ(session->OnProgram([] { return Scheduler.lastQuarter; }), 0);
}

// The 32 quarters from 23:00 to 6:45 pass in silence. The end hour lies outside the window, so
// 7:00 itself sounds.
TEST_F(TickTest, DefaultMuteWindowSilencesElevenPmToQuarterToSevenAndChimesAtSeven) {
  Start(At(0, 22, 59, 30));
  session->OnProgram([] { ChimeSettings.Mute = 1; });  // from 23 to 7, the defaults
  RunUntil(At(1, 7, 0, 30));
  ASSERT_EQ(chimes.size(), 1u);
  EXPECT_GE(chimes[0].atMs, At(1, 7, 0, 0));
  EXPECT_LT(chimes[0].atMs, At(1, 7, 0, 1));
  EXPECT_EQ(chimes[0].wParam, 0u);
}

// A quarter that fell in the mute window counts as dealt with. At 23:00:20 the quarter's minute is
// still running, so the early tick forced by RescheduleSoon would chime if the quarter had been
// left open.
TEST_F(TickTest, UnmutingInTheMutedMinuteDoesNotBringTheChimeBack) {
  Start(At(0, 22, 59, 30));
  session->OnProgram([] { ChimeSettings.Mute = 1; });
  RunUntil(At(0, 23, 0, 20));
  session->OnProgram([] {
    ChimeSettings.Mute = 0;
    RescheduleSoon();
  });
  EXPECT_EQ(Period(), 54u);
  RunUntil(At(0, 23, 1, 0));
  EXPECT_TRUE(chimes.empty());
}

// The counterpart of the muted case: with chimes disabled the quarter is not marked as dealt with,
// so enabling them within the same minute still rings it, 54 ms later.
TEST_F(TickTest, SwitchingChimesOnInAnUndecidedQuarterMinuteChimesAtTheNextTick) {
  Start(At(0, 22, 59, 30));
  session->OnProgram([] { ChimeSettings.Enable = 0; });
  RunUntil(At(0, 23, 0, 20));
  EXPECT_TRUE(chimes.empty());
  const int64_t switched = session->NowMs();
  session->OnProgram([] {
    ChimeSettings.Enable = 1;
    RescheduleSoon();
  });
  Step();
  ASSERT_EQ(chimes.size(), 1u);
  EXPECT_EQ(chimes[0].atMs, switched + 54);
}

TEST_F(TickTest, WithoutChimesOrAlarmsTheTickComesAtEveryMinute) {
  Start(At(0, 12, 14, 0));
  session->OnProgram([] {
    ChimeSettings.Enable = 0;
    RescheduleSoon();
  });
  EXPECT_EQ(Step(), 54u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(Step(), 60000u) << i;
    // Ticks keep the phase of the first one, 54 ms past the minute, instead of being aligned to
    // :00.
    EXPECT_EQ(session->NowMs() % 60000, 54) << i;
  }
}

// The values are read before the clock moves again, so they show what the call itself leaves
// behind, not the work of a tick.
TEST_F(TickTest, RescheduleSoonTicksIn54MsAndRescans) {
  Start(At(0, 12, 0, 10));
  const int result = session->OnProgram([] { return RescheduleSoon(); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(session->OnProgram([] { return Scheduler.nextWake; }), 0);
  EXPECT_EQ(Period(), 54u);
}

TEST_F(TickTest, TwoAlarmsDueInOneTickAreBothPendingAndAnnouncedOnce) {
  Start(At(0, 12, 29, 0));
  session->OnProgram([] {
    // Due times are in seconds and 32 bits wide, hence the division by 1000 and the cast.
    slots[3].nextDue = static_cast<int32_t>(At(0, 12, 30, 0) / 1000);
    slots[7].nextDue = static_cast<int32_t>(At(0, 12, 30, 0) / 1000);
    slots[9].nextDue = static_cast<int32_t>(At(0, 13, 0, 0) / 1000);
    RescheduleSoon();
  });
  // Stops one millisecond short, so the next Step is the tick that crosses 12:30.
  RunUntil(At(0, 12, 29, 59, 999));
  EXPECT_TRUE(alarms.empty());
  Step();
  ASSERT_EQ(alarms.size(), 1u);
  EXPECT_GE(alarms[0].atMs, At(0, 12, 30, 0));
  EXPECT_LT(alarms[0].atMs, At(0, 12, 30, 0, 63));
  EXPECT_EQ(session->OnProgram([] { return slots[3].pending + slots[7].pending; }), 2);
  EXPECT_EQ(session->OnProgram([] { return slots[9].pending; }), 0);
  // Slots 3 and 7 are pending and no longer count, which leaves slot 9 as the next to wake for.
  EXPECT_EQ(session->OnProgram([] { return Scheduler.nextWake; }),
            static_cast<int32_t>(At(0, 13, 0, 0) / 1000));
  RunUntil(At(0, 12, 45, 0));
  EXPECT_EQ(alarms.size(), 1u);  // pending slots are not announced again
}

TEST_F(TickTest, AllSlotsPendingOrEmptyCapTheScanAt60000) {
  Start(At(0, 12, 20, 0));
  session->OnProgram([] { ChimeSettings.Enable = 0; });
  Step();
  EXPECT_EQ(session->OnProgram([] { return Scheduler.nextWake; }), kTimeUnset);
  EXPECT_EQ(session->OnProgram([] { return DueScan(); }), 60000);
}

TEST_F(TickTest, SettingTheClockForwardPastAnAlarmSetsItOffSoon) {
  Start(At(0, 12, 0, 0));
  session->OnProgram([] {
    slots[0].oneShot = static_cast<int32_t>(At(0, 13, 0, 0) / 1000);
    slots[0].nextDue = slots[0].oneShot;
    RescheduleSoon();
  });
  // Lets the tick asked for by RescheduleSoon run at 12:00, so the alarm is already scheduled when
  // the clock jumps.
  Step();
  session->SetWallClock(At(0, 13, 5, 0));
  EXPECT_EQ(Period(), 54u);
  Step();
  ASSERT_EQ(alarms.size(), 1u);
  EXPECT_EQ(alarms[0].atMs, At(0, 13, 5, 0) + 54);
  EXPECT_EQ(session->OnProgram([] { return slots[0].nextDue; }),
            static_cast<int32_t>(At(0, 13, 0, 0) / 1000));  // one-time alarms keep their time
}

TEST_F(TickTest, SettingTheClockBackMovesARecurringAlarmToItsNextOccurrence) {
  Start(At(0, 12, 0, 0));
  session->OnProgram([] {
    slots[0].minuteOfDay = 7 * 60 + 30;
    slots[0].frequency = Daily;
    slots[0].nextDue = static_cast<int32_t>(At(1, 7, 30, 0) / 1000);
    RescheduleSoon();
  });
  Step();
  session->SetWallClock(At(0, 6, 0, 0));
  // Checked without a Step in between: the time change itself moves the alarm from tomorrow's 7:30
  // to today's, not a later tick.
  EXPECT_EQ(session->OnProgram([] { return slots[0].nextDue; }),
            static_cast<int32_t>(At(0, 7, 30, 0) / 1000));
}

// Needs no session, as ChimeMuted works from the two global records. The start hour is muted and
// the end hour is not, so 12 to 12 mutes nothing, while 23 to 7 runs across midnight and covers
// 23, 0 and 6.
TEST(ChimeMuted, FollowsTheWindowWithAndWithoutWrap) {
  struct Case {
    uint16_t mute, from, to;
    int hour, muted;
  };
  const Case cases[] = {
      {0, 23, 7, 23, 0}, {1, 23, 7, 23, 1}, {1, 23, 7, 0, 1},   {1, 23, 7, 6, 1},
      {1, 23, 7, 7, 0},  {1, 23, 7, 22, 0}, {1, 9, 17, 9, 1},   {1, 9, 17, 16, 1},
      {1, 9, 17, 17, 0}, {1, 9, 17, 8, 0},  {1, 12, 12, 12, 0}, {1, 0, 23, 23, 0},
  };
  for (const Case& c : cases) {
    ChimeSettings.Mute = c.mute;
    ChimeSettings.MuteFrom = c.from;
    ChimeSettings.MuteTo = c.to;
    TimeSnapshot.local.tm_hour = static_cast<int16_t>(c.hour);
    EXPECT_EQ(ChimeMuted(), c.muted) << c.from << "-" << c.to << " at " << c.hour;
  }
}

}  // namespace

namespace {

// Recomputing from minuteOfDay at 7:35 would give tomorrow's 7:30 and lose the snooze, so a snooze
// still running takes precedence.
TEST_F(TickTest, ATimeChangeKeepsTheSnoozeOfARecurringAlarm) {
  Start(At(0, 7, 30, 30));
  const int32_t snoozeEnd = static_cast<int32_t>(At(0, 7, 40, 0) / 1000);
  session->OnProgram([=] {
    slots[0].minuteOfDay = 7 * 60 + 30;
    slots[0].frequency = Daily;
    slots[0].snoozeUntil = snoozeEnd;
    slots[0].nextDue = snoozeEnd;
    RescheduleSoon();
  });
  Step();
  session->SetWallClock(At(0, 7, 35, 0));  // e.g. back from a suspend
  EXPECT_EQ(session->OnProgram([] { return slots[0].nextDue; }), snoozeEnd);
  RunUntil(At(0, 7, 40, 1));
  ASSERT_EQ(alarms.size(), 1u);
  EXPECT_GE(alarms[0].atMs, At(0, 7, 40, 0));
}

}  // namespace

namespace {

TEST_F(TickTest, TheSnapshotHoldsTheLocalTimeOfTheZone) {
  Start(At(0, 12, 34, 56), "Europe/Berlin");  // 13:34:56 there, winter time
  const TimeSnapshotRecord snap = session->OnProgram([] {
    TakeTimeSnapshot();
    return TimeSnapshot;
  });
  // The time stamp stays in UTC seconds; only the broken-down fields and minuteOfDay are shifted
  // to the zone.
  EXPECT_EQ(snap.now, static_cast<int32_t>(At(0, 12, 34, 56) / 1000));
  const TimeFields& t = snap.local;
  EXPECT_EQ(t.tm_sec, 56);
  EXPECT_EQ(t.tm_min, 34);
  EXPECT_EQ(t.tm_hour, 13);
  EXPECT_EQ(t.tm_mday, 5);
  // The fields count as in the C library's tm: months from 0, years from 1900, weekdays from
  // Sunday and days of the year from 0.
  EXPECT_EQ(t.tm_mon, 0);
  EXPECT_EQ(t.tm_year, 126);
  EXPECT_EQ(t.tm_wday, 1);
  EXPECT_EQ(t.tm_yday, 4);
  EXPECT_EQ(t.tm_isdst, 0);
  EXPECT_EQ(snap.minuteOfDay, 13 * 60 + 34);
}

// India is five and a half hours ahead of UTC, so 13:00 UTC is 18:30 there. Quarters taken from
// UTC would give 0 here instead of 2.
TEST_F(TickTest, QuartersFollowTheLocalClock) {
  Start(At(0, 12, 59, 50), "Asia/Kolkata");  // 18:29:50 there
  RunUntil(At(0, 13, 0, 30));
  ASSERT_EQ(chimes.size(), 1u);
  EXPECT_EQ(chimes[0].wParam, 2u);  // half past, local time
  EXPECT_GE(chimes[0].atMs, At(0, 13, 0, 0));
}

}  // namespace

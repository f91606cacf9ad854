// A simulated year of the running program in five time zones, 30 alarms of every kind: every
// ring is compared with the instant the wall clock of the zone reaches the alarm's time,
// worked out here minute by minute from the zone's local time (not with the program's own
// arithmetic). Part of `make test-long`, not of CI: a zone takes a few minutes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "alarms/alarm_store.h"
#include "alarms/alarm_table.h"
#include "app/clock_window.h"
#include "schedule/tick_scheduler.h"
#include "schedule/time_snapshot.h"
#include "support/session.h"

namespace {

using quorvel::test::kDefaultStartMs;
using quorvel::test::Session;
using quorvel::test::SessionOptions;

constexpr int32_t kStart = static_cast<int32_t>(kDefaultStartMs / 1000);  // Mon 2026-01-05
constexpr int32_t kDay = 86400;
constexpr int32_t kEnd = kStart + 365 * kDay;
constexpr int kSlots = 30;

bool Admits(int16_t frequency, int weekday) {
  if (frequency == Daily) return true;
  if (frequency == Weekdays) return weekday >= 1 && weekday <= 5;
  return weekday == frequency - 3;
}

tm Local(int32_t t) {
  time_t wide = t;
  tm local{};
  localtime_r(&wide, &local);
  return local;
}

int MinuteOf(const tm& t) {
  return t.tm_hour * 60 + t.tm_min;
}

// When a ring is right: from `earliest` to `latest`.
struct Window {
  int32_t earliest = kTimeUnset;
  int32_t latest = kTimeUnset;
};

// The next ring after `after` of an alarm at minute `m` on the days the frequency admits, found
// minute by minute on the zone's local clock: the moment the clock first reaches m on such a
// day. Where daylight saving makes that ambiguous either reading is right: a time the clock
// skips rings when the clock passes it or as far after as the clock jumped (mktime's reading);
// a time the clock shows twice rings at the first or the second showing; once, in each case.
Window ExpectedRing(int16_t frequency, int m, int32_t after) {
  int lastDay = -1;
  bool reached = false;
  for (int32_t t = (after / 60) * 60 - 36 * 3600; t < after + 10 * kDay; t += 60) {
    const tm local = Local(t);
    const int day = local.tm_year * 400 + local.tm_yday;
    if (day != lastDay) {
      lastDay = day;
      reached = false;
    }
    if (reached || MinuteOf(local) < m) continue;
    reached = true;
    if (t <= after || !Admits(frequency, local.tm_wday)) continue;
    Window w{t, t};
    const int before = MinuteOf(Local(t - 60));
    if (MinuteOf(local) > m && before < m) w.latest = t + (m - before - 1) * 60;  // skipped
    bool back = false;  // the clock stepped back to m or before after reaching it
    for (int32_t u = t + 60; u < t + 3 * 3600; u += 60) {
      const tm again = Local(u);
      if (again.tm_yday != local.tm_yday) break;
      if (MinuteOf(again) < MinuteOf(Local(u - 60)) && MinuteOf(again) <= m) back = true;
      if (back && MinuteOf(again) >= m) {
        w.latest = u;
        break;
      }
    }
    return w;
  }
  return Window{};
}

struct Alarm {
  int16_t frequency;  // Specific: a one-time alarm, set anew after each ring
  int minute;
  Window window;
};

int32_t NextOneShot(int slot, int32_t after) {
  return after + (slot + 1) * 37 * 3600 + 13 * 60 + slot;
}

// What the alarm dialog's OK does to a rung slot, and a new one-time alarm for a rung one.
void Acknowledge(int slot, int32_t nextOneShot) {
  AlarmSlot* s = &AlarmTable[slot];
  s->pending = 0;
  TakeTimeSnapshot();
  if (IsMinuteSet(s->minuteOfDay)) {
    s->nextDue = NextOccurrence(s);
  } else {
    ClearSlot(s);
    s->oneShot = nextOneShot;
    s->nextDue = DueTime(s);
  }
  RescheduleSoon();
}

class SimulatedYear : public ::testing::TestWithParam<const char*> {};

TEST_P(SimulatedYear, EveryRingOfThirtyAlarmsComesAtItsLocalTime) {
  SessionOptions options;
  options.tz = GetParam();
  options.parkTimeout = std::chrono::milliseconds(60000);
  Session s(WinMain, options);
  ASSERT_FALSE(s.Finished());
  setenv("TZ", GetParam(), 1);  // the expectations are worked out in the same zone

  // Every kind, at times that the steps of daylight saving skip or repeat among them.
  constexpr int kMinutes[] = {0, 90, 150, 135, 1439, 420, 1, 720, 1080, 59};
  std::vector<Alarm> alarms;
  auto next = [&](int i, int32_t after) {
    Alarm& a = alarms[i];
    if (a.frequency == Specific) {
      const int32_t at = NextOneShot(i, after);
      a.window = Window{at, at};
    } else {
      a.window = ExpectedRing(a.frequency, a.minute, after);
    }
  };
  for (int i = 0; i < kSlots; ++i) {
    alarms.push_back(
        Alarm{static_cast<int16_t>(i % 10), (kMinutes[i % 10] + (i / 10) * 7) % 1440, Window{}});
    next(i, kStart);
  }
  s.OnProgram([&] {
    for (int i = 0; i < kSlots; ++i) {
      AlarmSlot* slot = &AlarmTable[i];
      ClearSlot(slot);
      if (alarms[i].frequency == Specific) {
        slot->oneShot = alarms[i].window.earliest;
      } else {
        slot->frequency = alarms[i].frequency;
        slot->minuteOfDay = static_cast<int16_t>(alarms[i].minute);
      }
      slot->nextDue = DueTime(slot);
      slot->dirty = 1;
    }
    SaveDirtySlots();
    RescheduleSoon();
  });

  int rings = 0, wrong = 0, ambiguous = 0;
  auto fail = [&](const std::string& what) {
    if (++wrong <= 10) ADD_FAILURE() << GetParam() << ": " << what;
  };
  // Looks at the slots at second `at`: a ring must lie in its window; a window that has passed
  // without a ring is a missed alarm.
  auto look = [&](int32_t at) {
    s.AdvanceTo(int64_t{at} * 1000);
    std::vector<int> rung = s.OnProgram([] {
      std::vector<int> p;
      for (int i = 0; i < kSlots; ++i)
        if (AlarmTable[i].pending) p.push_back(i);
      return p;
    });
    for (int i : rung) {
      const Window w = alarms[i].window;
      if (at < w.earliest)
        fail("slot " + std::to_string(i) + " rang before " + std::to_string(w.earliest) +
             ", seen at " + std::to_string(at));
      ++rings;
      ambiguous += w.latest != w.earliest;
      s.OnProgram([&] { Acknowledge(i, NextOneShot(i, at)); });
      next(i, std::max(at, w.latest));
    }
    for (int i = 0; i < kSlots; ++i) {
      const Window w = alarms[i].window;
      if (w.latest + 1 < at) {
        fail("slot " + std::to_string(i) + " did not ring from " + std::to_string(w.earliest) +
             " to " + std::to_string(w.latest));
        next(i, w.latest);
      }
    }
  };
  for (;;) {
    const int32_t now = static_cast<int32_t>(s.NowMs() / 1000);
    int32_t when = kTimeUnset;
    for (const Alarm& a : alarms)
      when = std::min(when, a.window.earliest > now ? a.window.earliest : a.window.latest + 1);
    if (when >= kEnd || wrong > 50) break;
    if (when - 1 > now) look(when - 1);  // nothing rings early
    look(when + 1);
  }
  std::printf("simulated year in %s: %d rings (%d at a time daylight saving skips or repeats), "
              "%d wrong\n",
              GetParam(), rings, ambiguous, wrong);
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(rings, 2500);
}

INSTANTIATE_TEST_SUITE_P(Zones, SimulatedYear,
                         ::testing::Values("UTC", "Europe/Paris", "America/New_York",
                                           "Australia/Lord_Howe", "Asia/Kathmandu"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '/') c = '_';
                           return name;
                         });

}  // namespace

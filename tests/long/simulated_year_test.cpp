// A simulated year of the running program in five time zones, 30 alarms of every kind: every
// ring is compared with the instant the wall clock of the zone reaches the alarm's time,
// worked out here minute by minute from the zone's local time (not with the program's own
// arithmetic). Part of `make test-long`, not of CI: a zone takes about a minute.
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

// The first instant after `after` at which the local wall clock reaches minute `m` of a day
// the frequency admits: the first minute of that local day whose time is m or later (so a
// time skipped by a step forward rings when the clock passes it, and a time repeated by a step
// back rings only the first time).
int32_t ExpectedRing(int16_t frequency, int m, int32_t after) {
  int32_t t = (after / 60) * 60 - 36 * 3600;
  int lastDay = -1;
  bool reached = false;
  for (; t < after + 10 * kDay; t += 60) {
    time_t wide = t;
    tm local{};
    localtime_r(&wide, &local);
    const int day = local.tm_year * 400 + local.tm_yday;
    if (day != lastDay) {
      lastDay = day;
      reached = false;
    }
    if (reached || local.tm_hour * 60 + local.tm_min < m) continue;
    reached = true;
    if (t > after && Admits(frequency, local.tm_wday)) return t;
  }
  return kTimeUnset;
}

struct Alarm {
  int16_t frequency;  // Specific: a one-time alarm, set anew after each ring
  int minute;
  int32_t expected;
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
  for (int i = 0; i < kSlots; ++i) {
    Alarm a{static_cast<int16_t>(i % 10), (kMinutes[i % 10] + (i / 10) * 7) % 1440, 0};
    a.expected = a.frequency == Specific ? NextOneShot(i, kStart)
                                         : ExpectedRing(a.frequency, a.minute, kStart);
    alarms.push_back(a);
  }
  s.OnProgram([&] {
    for (int i = 0; i < kSlots; ++i) {
      AlarmSlot* slot = &AlarmTable[i];
      ClearSlot(slot);
      if (alarms[i].frequency == Specific) {
        slot->oneShot = alarms[i].expected;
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

  auto pendingSlots = [&] {
    return s.OnProgram([] {
      std::vector<int> p;
      for (int i = 0; i < kSlots; ++i)
        if (AlarmTable[i].pending) p.push_back(i);
      return p;
    });
  };
  int rings = 0, wrong = 0;
  for (;;) {
    int32_t when = kTimeUnset;
    for (const Alarm& a : alarms) when = std::min(when, a.expected);
    if (when >= kEnd) break;
    std::vector<int> due;
    for (int i = 0; i < kSlots; ++i)
      if (alarms[i].expected == when) due.push_back(i);
    s.AdvanceTo((int64_t{when} - 1) * 1000);
    std::vector<int> early = pendingSlots();
    s.AdvanceTo((int64_t{when} + 1) * 1000);
    std::vector<int> rung = pendingSlots();
    if (!early.empty() || rung != due) {
      ++wrong;
      if (wrong <= 10)
        ADD_FAILURE() << GetParam() << ": at " << when << " expected slots " << ::testing::PrintToString(due)
                      << ", rang " << ::testing::PrintToString(rung) << " (early "
                      << ::testing::PrintToString(early) << ")";
    }
    rings += static_cast<int>(due.size());
    if (rings % 500 < static_cast<int>(due.size()))
      std::fprintf(stderr, "%s: %d rings, day %d\n", GetParam(), rings, (when - kStart) / kDay);
    s.OnProgram([&] {
      for (int i : rung) Acknowledge(i, NextOneShot(i, when));
    });
    for (int i : due) {
      Alarm& a = alarms[i];
      a.expected = a.frequency == Specific ? NextOneShot(i, when)
                                           : ExpectedRing(a.frequency, a.minute, when);
    }
    if (wrong > 50) break;
  }
  std::printf("simulated year in %s: %d rings, %d wrong\n", GetParam(), rings, wrong);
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

/*
 * Checks the rules for a single alarm slot: when it next rings, what state it is in, how it sorts,
 * how it reads as text and how it changes between recurring and one-time. The slots are local
 * variables built by the fixture's helpers, so no table or settings file takes part. Two clocks
 * matter: NextOccurrence counts from the time snapshot, while ClassifySlot reads the wall clock,
 * and DueTime and DescribeSlot follow the state it finds. Tests therefore set the clock, the zone
 * or DisplaySettings.TimeFormat before the call that depends on it.
 */
#include "alarms/alarm_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "alarms/alarm_fixture.h"

namespace {

using namespace alarm_test;

class AlarmTableTest : public ZoneTest {};

// Puts the snapshot a full day behind the wall clock, far enough that a state taken from the wrong
// one of the two would show.
constexpr int32_t kDayForSnapshot = 86400;

// One row for NextOccurrence. All times are local, so the same rows hold in each zone, and the
// expected result needs only a date because the ring is at the alarm's own hour and minute.
struct NextCase {
  int16_t frequency;
  int hour, minute;        // the alarm
  int y, mo, d, h, mi, s;  // the snapshot, local
  int ey, emo, ed;         // the expected date, at the alarm's time
  const char* why;
};

// 2026-01-02 is a Friday, 01-03 Saturday, 01-04 Sunday, 01-05 Monday, 01-07 Wednesday.
const NextCase kNextCases[] = {
    {Daily, 7, 30, 2026, 1, 5, 7, 30, 40, 2026, 1, 6, "same minute counts as passed"},
    {Daily, 7, 30, 2026, 1, 5, 7, 29, 59, 2026, 1, 5, "one second before the minute"},
    {Specific, 7, 30, 2026, 1, 5, 8, 0, 0, 2026, 1, 6, "Specific counts like Daily"},
    {Weekdays, 8, 0, 2026, 1, 2, 7, 0, 0, 2026, 1, 2, "Friday before the time"},
    {Weekdays, 8, 0, 2026, 1, 2, 8, 0, 0, 2026, 1, 5, "Friday at the time: Monday"},
    {Weekdays, 8, 0, 2026, 1, 2, 23, 0, 0, 2026, 1, 5, "Friday evening: Monday"},
    {Weekdays, 8, 0, 2026, 1, 3, 7, 0, 0, 2026, 1, 5, "Saturday before the time"},
    {Weekdays, 8, 0, 2026, 1, 3, 9, 0, 0, 2026, 1, 5, "Saturday after the time"},
    {Weekdays, 8, 0, 2026, 1, 4, 0, 0, 0, 2026, 1, 5, "Sunday midnight"},
    {Weekdays, 8, 0, 2026, 1, 4, 23, 59, 0, 2026, 1, 5, "Sunday late"},
    {Weekdays, 8, 0, 2026, 1, 5, 9, 0, 0, 2026, 1, 6, "Monday after the time"},
    {Weekdays, 8, 0, 2026, 1, 1, 9, 0, 0, 2026, 1, 2, "Thursday after the time"},
    {Sunday, 9, 0, 2026, 1, 4, 10, 0, 0, 2026, 1, 11, "Sunday after the time: a week on"},
    {Sunday, 9, 0, 2026, 1, 4, 8, 0, 0, 2026, 1, 4, "Sunday before the time: today"},
    {Monday, 0, 0, 2026, 1, 7, 0, 0, 0, 2026, 1, 12, "Monday from a Wednesday: five days"},
    {Monday, 23, 59, 2026, 1, 7, 23, 59, 59, 2026, 1, 12, "whatever the time"},
    {Saturday, 23, 59, 2026, 1, 3, 23, 59, 30, 2026, 1, 10, "last minute of Saturday"},
    {Friday, 0, 0, 2026, 1, 3, 0, 0, 0, 2026, 1, 9, "Friday from a Saturday: six days"},
    {Daily, 6, 0, 2026, 1, 31, 23, 0, 0, 2026, 2, 1, "month end"},
    {Daily, 6, 0, 2026, 12, 31, 23, 0, 0, 2027, 1, 1, "year end"},
    {Daily, 6, 0, 2026, 2, 28, 23, 0, 0, 2026, 3, 1, "February of a common year"},
    {Daily, 6, 0, 2028, 2, 28, 23, 0, 0, 2028, 2, 29, "February of a leap year"},
    {Thursday, 6, 0, 2026, 12, 31, 7, 0, 0, 2027, 1, 7, "weekly across the year end"},
    {Saturday, 6, 0, 2026, 12, 31, 7, 0, 0, 2027, 1, 2, "Thursday to Saturday across the year end"},
};

TEST_F(AlarmTableTest, NextOccurrenceTable) {
  for (const char* zone : {"UTC", "America/New_York", "Europe/London"}) {
    UseZone(zone);
    for (const NextCase& c : kNextCases) {
      // The snapshot is made after UseZone, since Local turns the row's date into seconds by the
      // zone then in force.
      SnapshotAt(Local(c.y, c.mo, c.d, c.h, c.mi, c.s));
      AlarmSlot slot = RecurringSlot(c.frequency, c.hour, c.minute);
      EXPECT_EQ(NextOccurrence(&slot), Local(c.ey, c.emo, c.ed, c.hour, c.minute))
          << zone << ": " << c.why;
    }
  }
}

// Against a plain search: the first day from today (today only if the minute is still ahead)
// whose weekday the rule allows.
TEST_F(AlarmTableTest, NextOccurrenceOnEveryWeekdayForEveryRule) {
  // The minute before, the minute itself and the minute after the 07:30 alarm, plus both ends of
  // the day. The snapshot adds 30 seconds, so the middle one is 07:30:30 and already counts as
  // passed.
  const int times[][2] = {{0, 0}, {7, 29}, {7, 30}, {7, 31}, {23, 59}};
  for (int16_t f = Specific; f <= Saturday; ++f) {
    for (int day = 4; day <= 10; ++day) {  // Sunday 4 Jan to Saturday 10 Jan 2026
      for (const auto& t : times) {
        SnapshotAt(Local(2026, 1, day, t[0], t[1], 30));
        AlarmSlot slot = RecurringSlot(f, 7, 30);
        const int m = t[0] * 60 + t[1];
        int expectDay = -1;
        // The search runs to 7 and not 6, because a weekly alarm whose minute has passed today
        // comes round on the same weekday. Sunday's rule on 4 January at 07:30 rejects day 0 and
        // ends at day 7, the 11th.
        for (int d = 0; d <= 7 && expectDay < 0; ++d) {
          int w = (Broken(TimeSnapshot.now).tm_wday + d) % 7;
          // Weekly rules start at 3 for Sunday while tm_wday starts at 0, hence f - 3. Specific
          // and Daily allow each day.
          bool allowed = f <= Daily || (f == Weekdays ? (w >= 1 && w <= 5) : w == f - 3);
          if (allowed && (d > 0 || 450 > m)) expectDay = day + d;
        }
        int32_t next = NextOccurrence(&slot);
        EXPECT_EQ(next, Local(2026, 1, expectDay, 7, 30))
            << "frequency " << f << " on 2026-01-" << day << " at " << t[0] << ":" << t[1];
        // Checked again from the result itself, so that a mistake in the search above could not
        // hide a weekend. The due time must also be strictly later than the snapshot.
        int w = Broken(next).tm_wday;
        if (f == Weekdays) {
          EXPECT_TRUE(w >= 1 && w <= 5) << "a weekend chosen";
        }
        EXPECT_GT(next, TimeSnapshot.now);
      }
    }
  }
}

// A day on which the clocks change, in the zone where that happens. Such a day lasts 23 or 25
// hours.
struct DstCase {
  const char* zone;
  int y, mo, d;  // the day of the change
};
const DstCase kDstDays[] = {
    {"America/New_York", 2026, 3, 8},   // 02:00 EST becomes 03:00 EDT
    {"America/New_York", 2026, 11, 1},  // 02:00 EDT becomes 01:00 EST
    {"Europe/London", 2026, 3, 29},     // 01:00 GMT becomes 02:00 BST
    {"Europe/London", 2026, 10, 25},    // 02:00 BST becomes 01:00 GMT
};

TEST_F(AlarmTableTest, DailyAlarmKeepsItsLocalTimeAcrossDaylightSavingChanges) {
  for (const DstCase& c : kDstDays) {
    UseZone(c.zone);
    AlarmSlot slot = RecurringSlot(Daily, 7, 30);
    // At 08:00 the alarm has passed, so the next ring falls on the day of the change. Adding 86400
    // seconds to the last ring would give 08:30 in spring and 06:30 in autumn. For 1 November this
    // asks for day 0, which has to come out as 31 October.
    SnapshotAt(Local(c.y, c.mo, c.d - 1, 8, 0));
    int32_t onTheDay = NextOccurrence(&slot);
    ::tm l = Broken(onTheDay);
    EXPECT_EQ(l.tm_mday, c.d) << c.zone;
    EXPECT_EQ(l.tm_hour, 7) << c.zone;
    EXPECT_EQ(l.tm_min, 30) << c.zone;
    // From the ring itself, the next one is the following day at 07:30 again.
    SnapshotAt(onTheDay);
    l = Broken(NextOccurrence(&slot));
    EXPECT_EQ(l.tm_mday, c.d + 1) << c.zone;
    EXPECT_EQ(l.tm_hour, 7) << c.zone;
    EXPECT_EQ(l.tm_min, 30) << c.zone;
  }
}

// 02:30 does not exist on the spring-forward day: the alarm rings once, at what mktime gives,
// and next on the day after.
TEST_F(AlarmTableTest, AlarmInTheSpringForwardGapRingsOnce) {
  struct {
    const char* zone;
    // The hour that is skipped differs by zone: 02:30 is missing in New York, 01:30 in London.
    int day, hour;
  } gaps[] = {{"America/New_York", 8, 2}, {"Europe/London", 29, 1}};
  for (const auto& g : gaps) {
    UseZone(g.zone);
    AlarmSlot slot = RecurringSlot(Daily, g.hour, 30);
    SnapshotAt(Local(2026, 3, g.day, 0, 0));
    int32_t first = NextOccurrence(&slot);
    ::tm wanted{};
    // struct tm counts years from 1900 and months from 0, so 126 and 2 mean March 2026. With
    // tm_isdst at -1 mktime decides about daylight saving itself, and its answer for the missing
    // time is taken as the right one.
    wanted.tm_year = 126;
    wanted.tm_mon = 2;
    wanted.tm_mday = g.day;
    wanted.tm_hour = g.hour;
    wanted.tm_min = 30;
    wanted.tm_isdst = -1;
    EXPECT_EQ(first, crt::mktime(&wanted)) << g.zone;
    EXPECT_EQ(Broken(first).tm_mday, g.day) << g.zone;
    // mktime may place the missing 02:30 at 01:30 or at 03:30. If it is 01:30, the wanted minute
    // still looks ahead when counted from the ring, and a plain comparison would pick the same day
    // again.
    SnapshotAt(first);
    int32_t second = NextOccurrence(&slot);
    ::tm l = Broken(second);
    EXPECT_EQ(l.tm_mday, g.day + 1) << g.zone << ": rang twice on the day of the gap";
    EXPECT_EQ(l.tm_hour, g.hour) << g.zone;
  }
}

// 01:30 happens twice on the fall-back day: still one ring that day.
TEST_F(AlarmTableTest, AlarmInTheRepeatedHourRingsOnce) {
  UseZone("America/New_York");
  AlarmSlot slot = RecurringSlot(Daily, 1, 30);
  SnapshotAt(Local(2026, 11, 1, 0, 30));
  int32_t first = NextOccurrence(&slot);
  EXPECT_EQ(Broken(first).tm_hour, 1);
  // Going on from the first ring, the same local time comes once more an hour later. It must count
  // as passed, which moves the next ring to the 2nd.
  SnapshotAt(first);
  EXPECT_EQ(Broken(NextOccurrence(&slot)).tm_mday, 2);
}

TEST_F(AlarmTableTest, SortKeysAndListOrder) {
  SnapshotAt(Local(2026, 1, 1, 12, 0));
  AlarmSlot daily = RecurringSlot(Daily, 7, 30);
  AlarmSlot weekdays = RecurringSlot(Weekdays, 7, 30);
  AlarmSlot monday = RecurringSlot(Monday, 7, 30);
  AlarmSlot onceMonday = OneShotSlot(Local(2026, 1, 5, 7, 30, 0));
  AlarmSlot laterMonday = OneShotSlot(Local(2026, 1, 12, 7, 30, 0));
  AlarmSlot empty = EmptySlot();
  AlarmSlot incomplete = EmptySlot();
  incomplete.hour = 7;
  AlarmSlot early = RecurringSlot(Saturday, 6, 0);

  // The key is the second of the day times 10 plus the frequency code. 07:30 is 27000 seconds, so
  // Daily (1) gives 270001, and a one-time alarm on a Monday gets the same code 4 as a weekly
  // Monday alarm.
  EXPECT_EQ(SortKeyOf(&daily), 270001);
  EXPECT_EQ(SortKeyOf(&weekdays), 270002);
  EXPECT_EQ(SortKeyOf(&monday), 270004);
  EXPECT_EQ(SortKeyOf(&onceMonday), 270004);
  // Negative keys put slots without a usable time ahead of the real alarms, the empty ones first.
  EXPECT_EQ(SortKeyOf(&empty), -3);
  EXPECT_EQ(SortKeyOf(&incomplete), -2);
  EXPECT_EQ(SortKeyOf(&early), 216009);
  AlarmSlot withSeconds = OneShotSlot(Local(2026, 1, 7, 7, 30, 42));
  EXPECT_EQ(SortKeyOf(&withSeconds), 270426) << "seconds count, Wednesday's code is 6";

  std::vector<AlarmSlot*> list = {&monday,     &laterMonday, &daily, &empty,
                                  &onceMonday, &weekdays,    &early, &incomplete};
  // CompareSlots reads the stored sortKey and does not compute it, so the keys must be filled in
  // before sorting.
  for (AlarmSlot* s : list) s->sortKey = SortKeyOf(s);
  EXPECT_EQ(CompareSlots(&onceMonday, &monday), -1);
  EXPECT_EQ(CompareSlots(&monday, &onceMonday), 1);
  EXPECT_EQ(CompareSlots(&daily, &daily), 0);
  std::stable_sort(list.begin(), list.end(),
                   [](AlarmSlot* a, AlarmSlot* b) { return CompareSlots(a, b) < 0; });
  // Three entries share the key 270004. The earlier one-time date goes first, and the weekly alarm
  // goes last because its unset oneShot compares as later than a real time.
  const std::vector<AlarmSlot*> expected = {&empty,    &incomplete, &early,       &daily,
                                            &weekdays, &onceMonday, &laterMonday, &monday};
  EXPECT_EQ(list, expected);
}

TEST_F(AlarmTableTest, CompareSlotsUsesSigned32BitOrder) {
  AlarmSlot a = EmptySlot(), b = EmptySlot();
  // Read as unsigned, -3 would be 4294967293 and an empty slot would sink to the end of the list.
  a.sortKey = -3;
  b.sortKey = 270001;
  EXPECT_EQ(CompareSlots(&a, &b), -1);
  a.sortKey = b.sortKey = 5;
  a.oneShot = 100;
  b.oneShot = kTimeUnset;
  EXPECT_EQ(CompareSlots(&a, &b), -1);
  EXPECT_EQ(CompareSlots(&b, &a), 1);
}

TEST_F(AlarmTableTest, Classification) {
  SnapshotAt(Local(2026, 1, 1, 12, 0));
  AlarmSlot s = EmptySlot();
  EXPECT_EQ(ClassifySlot(&s), AlarmState::Empty);

  s = EmptySlot();
  strcpy(s.reminder, "Call home");
  EXPECT_EQ(ClassifySlot(&s), AlarmState::Incomplete) << "a reminder alone";
  s = EmptySlot();
  strcpy(s.waveFile, "/tmp/ring.wav");
  EXPECT_EQ(ClassifySlot(&s), AlarmState::Incomplete) << "a wave file alone";
  s = EmptySlot();
  s.frequency = Daily;
  EXPECT_EQ(ClassifySlot(&s), AlarmState::Incomplete) << "a frequency without a time";

  // Blank fields hold -1, so 0 counts as something entered. Each of the six fields is tried alone,
  // because a single one is enough to make the slot incomplete.
  for (int16_t AlarmSlot::*field : {&AlarmSlot::year, &AlarmSlot::month, &AlarmSlot::day,
                                    &AlarmSlot::hour, &AlarmSlot::minute, &AlarmSlot::amPm}) {
    s = EmptySlot();
    s.*field = 0;
    EXPECT_EQ(ClassifySlot(&s), AlarmState::Incomplete) << "one field entered as 0";
  }

  // Every entered field erased again: second and weekday are not looked at.
  s = EmptySlot();
  s.second = 42;
  s.weekday = 3;
  EXPECT_EQ(ClassifySlot(&s), AlarmState::Empty) << "24-hour format, amPm -1";
  s.amPm = 0;
  EXPECT_EQ(ClassifySlot(&s), AlarmState::Incomplete) << "12-hour format keeps AM";
  s.amPm = 1;
  EXPECT_EQ(ClassifySlot(&s), AlarmState::Incomplete) << "12-hour format keeps PM";

  s = RecurringSlot(Daily, 7, 30);
  EXPECT_EQ(ClassifySlot(&s), AlarmState::Recurring);
  s = OneShotSlot(1000);
  EXPECT_EQ(ClassifySlot(&s), AlarmState::Expired);
  // The one-time alarm at 1000 has long passed, but a set snoozeUntil is considered first and
  // keeps the slot active.
  s.snoozeUntil = 2000;
  EXPECT_EQ(ClassifySlot(&s), AlarmState::Snoozed) << "snoozed even after its time passed";
  EXPECT_TRUE(IsActiveSlot(&s));
  // One below the unset marker is the latest time that still counts as a real one, and it lies
  // ahead of the clock.
  s = OneShotSlot(kTimeUnset - 1);
  EXPECT_EQ(ClassifySlot(&s), AlarmState::OneShot);
  EXPECT_TRUE(IsActiveSlot(&s));
  s = OneShotSlot(1000);
  EXPECT_FALSE(IsActiveSlot(&s));
  s = EmptySlot();
  s.hour = 3;
  EXPECT_FALSE(IsActiveSlot(&s));
}

// The state reads the platform clock itself, not the snapshot.
TEST_F(AlarmTableTest, OneTimeAlarmIsStillOneShotInItsOwnSecond) {
  // With the snapshot a day back, the alarm would still be in the future at each step below. Only
  // a reading of the wall clock can turn it into Expired.
  SnapshotAt(kStartSeconds - kDayForSnapshot);
  AlarmSlot s = OneShotSlot(kStartSeconds + 60);
  SetWallClock(kStartSeconds + 59);
  EXPECT_EQ(ClassifySlot(&s), AlarmState::OneShot);
  SetWallClock(kStartSeconds + 60);
  EXPECT_EQ(ClassifySlot(&s), AlarmState::OneShot) << "its second has come but not passed";
  EXPECT_EQ(DueTime(&s), kStartSeconds + 60);
  // An alarm expires once the clock is past its second, not when it reaches it. Otherwise it would
  // lose its due time in the very second in which it should ring.
  SetWallClock(kStartSeconds + 61);
  EXPECT_EQ(ClassifySlot(&s), AlarmState::Expired);
  EXPECT_EQ(DueTime(&s), kTimeUnset);
  EXPECT_EQ(std::string(DescribeSlot(&s)), "Not set, Time/Date already expired");
}

TEST_F(AlarmTableTest, DueTimeByState) {
  SnapshotAt(Local(2026, 1, 5, 12, 0));
  AlarmSlot s = RecurringSlot(Daily, 7, 30);
  // At noon today's 07:30 is over, so the rule gives the 6th. A snooze set afterwards replaces
  // that result with its own time.
  EXPECT_EQ(DueTime(&s), Local(2026, 1, 6, 7, 30));
  s.snoozeUntil = Local(2026, 1, 5, 12, 5);
  EXPECT_EQ(DueTime(&s), s.snoozeUntil);
  s = OneShotSlot(kTimeUnset - 10);
  EXPECT_EQ(DueTime(&s), kTimeUnset - 10);
  s = OneShotSlot(1000);
  EXPECT_EQ(DueTime(&s), kTimeUnset) << "expired";
  s = EmptySlot();
  EXPECT_EQ(DueTime(&s), kTimeUnset);
  s.minute = 5;
  EXPECT_EQ(DueTime(&s), kTimeUnset) << "incomplete";
}

TEST_F(AlarmTableTest, ClearSlotKeepsDirtyAndKeySuffix) {
  AlarmSlot s = RecurringSlot(Friday, 18, 5);
  s.snoozeUntil = 5;
  s.nextDue = 6;
  s.sortKey = 1;
  // Each field gets a value that differs from its cleared one, so a field left out of ClearSlot
  // would be noticed.
  s.year = s.month = s.day = s.hour = s.minute = s.second = s.amPm = s.weekday = 1;
  s.pending = 1;
  s.dirty = 1;
  strcpy(s.reminder, "x");
  strcpy(s.waveFile, "y");
  strcpy(s.keySuffix, "17");
  ClearSlot(&s);
  EXPECT_EQ(s.sortKey, -3);
  EXPECT_EQ(s.snoozeUntil, kTimeUnset);
  EXPECT_EQ(s.oneShot, kTimeUnset);
  EXPECT_EQ(s.nextDue, kTimeUnset);
  EXPECT_EQ(s.minuteOfDay, kMinuteUnset);
  EXPECT_EQ(s.frequency, 0);
  for (int16_t v : {s.year, s.month, s.day, s.hour, s.minute, s.second, s.amPm, s.weekday})
    EXPECT_EQ(v, -1);
  EXPECT_EQ(s.pending, 0);
  EXPECT_STREQ(s.reminder, "");
  EXPECT_STREQ(s.waveFile, "");
  // These two outlive the clearing: the suffix says which keys belong to the slot, and the flag
  // keeps an unsaved change from being forgotten, so that saving can still delete the old keys.
  EXPECT_EQ(s.dirty, 1);
  EXPECT_STREQ(s.keySuffix, "17");
  EXPECT_EQ(ClassifySlot(&s), AlarmState::Empty);
}

// Formats 0 and 1 are the 12-hour ones, 2 is the 24-hour one, where amPm is -1 because there is no
// half of the day to show.
struct BreakCase {
  uint16_t timeFormat;
  int16_t minuteOfDay;
  int16_t hour, minute, amPm;
  const char* text;
};
// The edges are midnight and noon, which read as 12 AM and 12 PM, and the step from 779 (12:59 PM)
// to 780 (1:00 PM), where the hour starts over.
const BreakCase kBreakCases[] = {
    {0, 0, 12, 0, 0, "12:00:00 AM Daily"},    {0, 720, 12, 0, 1, "12:00:00 PM Daily"},
    {0, 779, 12, 59, 1, "12:59:00 PM Daily"}, {0, 780, 1, 0, 1, "1:00:00 PM Daily"},
    {1, 780, 1, 0, 1, "1:00:00 PM Daily"},    {2, 0, 0, 0, -1, "00:00:00 Daily"},
    {2, 1439, 23, 59, -1, "23:59:00 Daily"},  {0, 450, 7, 30, 0, "7:30:00 AM Daily"},
};

TEST_F(AlarmTableTest, BreakdownAndDescriptionOfRecurringTimes) {
  for (const BreakCase& c : kBreakCases) {
    DisplaySettings.TimeFormat = c.timeFormat;
    AlarmSlot s = RecurringSlot(Daily, 0, 0);
    // The table gives minutes of the day, so the 00:00 passed to the helper is replaced. A
    // recurring time has no seconds of its own, hence second 0 below.
    s.minuteOfDay = c.minuteOfDay;
    BreakDownSlot(&s);
    EXPECT_EQ(s.hour, c.hour) << c.text;
    EXPECT_EQ(s.minute, c.minute) << c.text;
    EXPECT_EQ(s.second, 0) << c.text;
    EXPECT_EQ(s.amPm, c.amPm) << c.text;
    EXPECT_EQ(s.year, -1);
    EXPECT_EQ(s.weekday, -2) << "Daily shows as weekday -2";
    EXPECT_EQ(std::string(DescribeAlarm(&s)), c.text);
  }
}

TEST_F(AlarmTableTest, DescriptionsOfTheExamples) {
  DisplaySettings.TimeFormat = 0;
  AlarmSlot daily = RecurringSlot(Daily, 7, 30);
  EXPECT_EQ(std::string(DescribeAlarm(&daily)), "7:30:00 AM Daily");

  DisplaySettings.TimeFormat = 2;
  AlarmSlot friday = RecurringSlot(Friday, 18, 5);
  // The snooze runs to 18:10, but the text must keep 18:05 and only add the note.
  friday.snoozeUntil = Local(2026, 1, 9, 18, 10);
  EXPECT_EQ(std::string(DescribeAlarm(&friday)), "18:05:00 Friday's (Snooze)")
      << "a snoozed alarm shows its own time";

  DisplaySettings.TimeFormat = 1;
  AlarmSlot once = OneShotSlot(Local(1998, 3, 2, 15, 17, 42));
  EXPECT_EQ(std::string(DescribeAlarm(&once)), "3:17:42 PM Monday March 2 1998");
  // Nothing but DescribeAlarm has been called on this slot, so these checks show that it fills in
  // the broken-down fields while it builds the text.
  EXPECT_EQ(once.year, 1998);
  EXPECT_EQ(once.month, 3);
  EXPECT_EQ(once.day, 2);
  EXPECT_EQ(once.weekday, 1);

  DisplaySettings.TimeFormat = 2;
  AlarmSlot weekdays = RecurringSlot(Weekdays, 6, 45);
  // The 24-hour format pads the hour to two digits, as in 06:45, whereas the 12-hour texts above
  // have a single digit such as 3:17.
  EXPECT_EQ(std::string(DescribeAlarm(&weekdays)), "06:45:00 Weekday's (Monday-Friday)");
  AlarmSlot december = OneShotSlot(Local(2030, 12, 29, 0, 0, 5));
  EXPECT_EQ(std::string(DescribeAlarm(&december)), "00:00:05 Sunday December 29 2030");
}

TEST_F(AlarmTableTest, ListTextsByState) {
  SnapshotAt(Local(2026, 1, 1, 12, 0));
  AlarmSlot s = EmptySlot();
  // Empty, incomplete and expired slots get a fixed sentence in place of a time. For an active
  // slot the text is the alarm's own description.
  EXPECT_EQ(std::string(DescribeSlot(&s)), "New Alarm");
  s.minute = 3;
  EXPECT_EQ(std::string(DescribeSlot(&s)), "Not set, some fields incomplete");
  s = OneShotSlot(1000);
  EXPECT_EQ(std::string(DescribeSlot(&s)), "Not set, Time/Date already expired");
  DisplaySettings.TimeFormat = 2;
  s = RecurringSlot(Sunday, 9, 0);
  EXPECT_EQ(std::string(DescribeSlot(&s)), "09:00:00 Sunday's");
}

TEST_F(AlarmTableTest, FrequencyLabelsAndNames) {
  const char* labels[] = {"Specific Time/Date", "Daily",      "Weekday's (Monday-Friday)",
                          "Sunday's",           "Monday's",   "Tuesday's",
                          "Wednesday's",        "Thursday's", "Friday's",
                          "Saturday's"};
  // Each list must stay contiguous and in this order, since a text is reached by adding an offset
  // to the first id: the frequency to 370, the month less one to 446, the weekday with Sunday as 0
  // to 458.
  for (int i = 0; i < 10; ++i) EXPECT_STREQ(StringTableText(370 + i), labels[i]);
  const char* months[] = {"January", "February", "March",     "April",   "May",      "June",
                          "July",    "August",   "September", "October", "November", "December"};
  for (int i = 0; i < 12; ++i) EXPECT_STREQ(StringTableText(446 + i), months[i]);
  const char* days[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                        "Thursday", "Friday", "Saturday"};
  for (int i = 0; i < 7; ++i) EXPECT_STREQ(StringTableText(458 + i), days[i]);
}

TEST_F(AlarmTableTest, Conversions) {
  UseZone("Europe/London");
  AlarmSlot s = EmptySlot();
  s.year = 2026;
  s.month = 1;
  s.day = 32;  // normalised into February
  // The date comes from the fields but the time from minuteOfDay, so both have to be set before
  // the call. It then unsets minuteOfDay, as the slot is no longer recurring.
  s.minuteOfDay = 7 * 60 + 30;
  s.frequency = Specific;
  s.snoozeUntil = 77;
  s.nextDue = 88;
  MakeOneShotFromFields(&s);
  EXPECT_EQ(s.oneShot, Local(2026, 2, 1, 7, 30));
  EXPECT_EQ(s.minuteOfDay, kMinuteUnset);
  // The odd values 77 and 88 must come through untouched: the conversion does not maintain the
  // snooze or the due time.
  EXPECT_EQ(s.snoozeUntil, 77);
  EXPECT_EQ(s.nextDue, 88);

  // A summer date keeps its local time although the zone's offset differs.
  s.year = 2026;
  s.month = 7;
  s.day = 1;
  s.minuteOfDay = 0;
  MakeOneShotFromFields(&s);
  // With the winter offset, midnight on 1 July would come out as 01:00 local time.
  EXPECT_EQ(Broken(s.oneShot).tm_hour, 0);

  s = OneShotSlot(Local(2026, 3, 2, 15, 17, 42));
  MakeRecurringFromOneShot(&s);
  // 15:17:42 becomes minute 917, because a recurring time is held in whole minutes.
  EXPECT_EQ(s.minuteOfDay, 15 * 60 + 17) << "seconds dropped";
  EXPECT_EQ(s.oneShot, kTimeUnset);

  SnapshotAt(Local(2026, 1, 7, 12, 0));  // a Wednesday
  s = RecurringSlot(Monday, 6, 15);
  MakeOneShotAtNextOccurrence(&s);
  // From Wednesday the 7th the Monday rule leads to the 12th, and that moment becomes the one-time
  // alarm.
  EXPECT_EQ(s.oneShot, Local(2026, 1, 12, 6, 15));
  EXPECT_EQ(s.minuteOfDay, kMinuteUnset);
  EXPECT_EQ(s.frequency, Monday) << "frequency is left to the caller";
}

}  // namespace

/*
 * Decides what state an alarm slot is in, when it is due, where it sorts and how it reads as text.
 * The state follows from snoozeUntil, minuteOfDay and oneShot, tested in that order. The Make
 * functions set one of the last two and unset the other, so a slot does not count as both
 * recurring and one-time. The separate date and time fields are a broken-down form for editing and
 * display. Recurrence is reckoned from TimeSnapshot, which must be current, while expiry is
 * checked against the system clock.
 */
#include "alarms/alarm_table.h"

#include <initializer_list>

#include "common/text_ring.h"
#include "platform/windows.h"
#include "schedule/time_snapshot.h"
#include "settings/settings_file.h"

AlarmSlot* AlarmTable = nullptr;

namespace {

constexpr int kMonthNameBase = 445;    // + month 1..12: "January".."December"
constexpr int kWeekdayNameBase = 458;  // + weekday 0..6: "Sunday".."Saturday"
constexpr int kFrequencyLabelBase = 370;

::tm LocalOf(int32_t t) {
  // Returned by value, because localtime reuses its own storage at the next call.
  return *crt::localtime(&t);
}

// Days from the snapshot's date to the next firing of a rule at minute M.
int DaysAhead(int f, int M, int w, int m) {
  if (f == Weekdays) {
    if (w == 6) return 2;
    if (w == 0) return 1;
    if (M > m) return 0;
    // After Friday's time the next working day is Monday, three days on.
    return w == 5 ? 3 : 1;
  }
  if (f >= Sunday) {
    // A Monday rule (code 4) on a Wednesday (3) gives 1 - 3 = -2, and adding 7 makes it 5 days.
    int d = (f - Sunday) - w;
    if (d < 0) d += 7;
    if (d == 0 && M <= m) d = 7;
    return d;
  }
  return M > m ? 0 : 1;
}

}  // namespace

AlarmState ClassifySlot(const AlarmSlot* slot) {
  // The snooze is tested first, so a snoozed one-time alarm does not turn into an expired one.
  if (IsTimeSet(slot->snoozeUntil)) return AlarmState::Snoozed;
  if (IsMinuteSet(slot->minuteOfDay)) return AlarmState::Recurring;
  if (IsTimeSet(slot->oneShot))
    return crt::time(nullptr) > slot->oneShot ? AlarmState::Expired : AlarmState::OneShot;
  const int16_t entered[] = {slot->year, slot->month,  slot->day,
                             slot->hour, slot->minute, slot->amPm};
  bool anyEntered = slot->frequency > 0 || slot->reminder[0] != '\0' || slot->waveFile[0] != '\0';
  // Unset fields hold -1, whereas 0 is a real entry such as minute 0, hence the test for >= 0.
  for (int16_t v : entered) anyEntered = anyEntered || v >= 0;
  return anyEntered ? AlarmState::Incomplete : AlarmState::Empty;
}

BOOL IsActiveSlot(const AlarmSlot* slot) {
  AlarmState s = ClassifySlot(slot);
  return s == AlarmState::Snoozed || s == AlarmState::OneShot || s == AlarmState::Recurring;
}

int32_t NextOccurrence(const AlarmSlot* slot) {
  const int M = slot->minuteOfDay;
  ::tm t{};
  t.tm_year = TimeSnapshot.local.tm_year;
  t.tm_mon = TimeSnapshot.local.tm_mon;
  // The day may run past the month's end; mktime carries it over, so 31 January plus 1 becomes 1
  // February.
  t.tm_mday = TimeSnapshot.local.tm_mday +
              DaysAhead(slot->frequency, M, TimeSnapshot.local.tm_wday, TimeSnapshot.minuteOfDay);
  t.tm_hour = M / 60;
  t.tm_min = M % 60;
  t.tm_sec = 0;
  // Lets mktime work out whether daylight saving applies on that date.
  t.tm_isdst = -1;
  return crt::mktime(&t);
}

int32_t DueTime(const AlarmSlot* slot) {
  switch (ClassifySlot(slot)) {
    case AlarmState::Snoozed:
      return slot->snoozeUntil;
    case AlarmState::OneShot:
      return slot->oneShot;
    case AlarmState::Recurring:
      return NextOccurrence(slot);
    default:
      return kTimeUnset;
  }
}

// Puts both kinds on one scale, time of day first and frequency code second. Thursday at 07:30
// gives 450 * 600 + 7 = 270007 as a weekly alarm, and 27000 * 10 + 4 + 3 = 270007 as a one-time
// alarm. Empty and incomplete slots get their negative state numbers and sort ahead of the times.
int32_t SortKeyOf(const AlarmSlot* slot) {
  if (IsMinuteSet(slot->minuteOfDay)) return slot->minuteOfDay * 600 + slot->frequency;
  if (IsTimeSet(slot->oneShot)) {
    ::tm t = LocalOf(slot->oneShot);
    return ((t.tm_hour * 60 + t.tm_min) * 60 + t.tm_sec) * 10 + t.tm_wday + 3;
  }
  return static_cast<int32_t>(ClassifySlot(slot));
}

int CompareSlots(const AlarmSlot* a, const AlarmSlot* b) {
  if (a->sortKey != b->sortKey) return a->sortKey < b->sortKey ? -1 : 1;
  // At equal keys the earlier date comes first. Recurring alarms have oneShot unset, the largest
  // value, so they follow one-time ones.
  if (a->oneShot != b->oneShot) return a->oneShot < b->oneShot ? -1 : 1;
  return 0;
}

// Leaves dirty and keySuffix alone: the caller decides whether the clearing is to be saved, and
// the slot keeps its place in the file.
void ClearSlot(AlarmSlot* slot) {
  slot->sortKey = -3;
  slot->snoozeUntil = kTimeUnset;
  slot->oneShot = kTimeUnset;
  slot->nextDue = kTimeUnset;
  slot->minuteOfDay = kMinuteUnset;
  slot->frequency = Specific;
  for (int16_t* f : {&slot->year, &slot->month, &slot->day, &slot->hour, &slot->minute,
                     &slot->second, &slot->amPm, &slot->weekday})
    *f = -1;
  slot->pending = 0;
  slot->reminder[0] = '\0';
  slot->waveFile[0] = '\0';
}

void BreakDownSlot(AlarmSlot* slot) {
  if (IsTimeSet(slot->oneShot)) {
    ::tm t = LocalOf(slot->oneShot);
    slot->year = static_cast<int16_t>(t.tm_year + 1900);
    slot->month = static_cast<int16_t>(t.tm_mon + 1);
    slot->day = static_cast<int16_t>(t.tm_mday);
    slot->hour = static_cast<int16_t>(t.tm_hour);
    slot->minute = static_cast<int16_t>(t.tm_min);
    slot->second = static_cast<int16_t>(t.tm_sec);
    slot->weekday = static_cast<int16_t>(t.tm_wday);
  } else if (IsMinuteSet(slot->minuteOfDay)) {
    slot->year = slot->month = slot->day = -1;
    slot->hour = static_cast<int16_t>(slot->minuteOfDay / 60);
    slot->minute = static_cast<int16_t>(slot->minuteOfDay % 60);
    slot->second = 0;
    slot->weekday = static_cast<int16_t>(slot->frequency - 3);
  } else {
    // With no time stored, the fields may hold a half-made entry and stay as they are.
    return;
  }
  if (DisplaySettings.TimeFormat == 2) {
    slot->amPm = -1;
  } else {
    // AM or PM is taken before the hour is folded to 1..12. Hour 0 becomes 11 % 12 + 1 = 12, and
    // hour 13 becomes 24 % 12 + 1 = 1.
    slot->amPm = slot->hour >= 12 ? 1 : 0;
    slot->hour = static_cast<int16_t>((slot->hour + 11) % 12 + 1);
  }
}

// Refreshes the slot's fields as a side effect. A snoozed alarm shows its own time, not the end of
// the snooze; n keeps the length so far, so that each part is appended to the last.
LPSTR DescribeAlarm(AlarmSlot* slot) {
  BreakDownSlot(slot);
  LPSTR text = NextTextBuffer();
  int n;
  if (DisplaySettings.TimeFormat == 2)
    n = wsprintf(text, "%02d:%02d:%02d", slot->hour, slot->minute, slot->second);
  else
    n = wsprintf(text, "%d:%02d:%02d %s", slot->hour, slot->minute, slot->second,
                 slot->amPm == 1 ? "PM" : "AM");
  if (IsTimeSet(slot->oneShot))
    n += wsprintf(text + n, " %s %s %d %d", StringTableText(kWeekdayNameBase + slot->weekday),
                  StringTableText(kMonthNameBase + slot->month), slot->day, slot->year);
  else if (slot->frequency > 0)
    n += wsprintf(text + n, " %s", StringTableText(kFrequencyLabelBase + slot->frequency));
  if (IsTimeSet(slot->snoozeUntil)) wsprintf(text + n, " (Snooze)");
  return text;
}

LPSTR DescribeSlot(AlarmSlot* slot) {
  switch (ClassifySlot(slot)) {
    case AlarmState::Empty:
      return StringTableText(380);
    case AlarmState::Incomplete:
      return StringTableText(382);
    case AlarmState::Expired:
      return StringTableText(369);
    default:
      return DescribeAlarm(slot);
  }
}

// Takes the date from the fields but the time from minuteOfDay, which must be set beforehand. It
// is unset at the end, or ClassifySlot would still see a recurring alarm.
void MakeOneShotFromFields(AlarmSlot* slot) {
  ::tm t{};
  t.tm_year = slot->year - 1900;
  t.tm_mon = slot->month - 1;
  t.tm_mday = slot->day;
  t.tm_hour = slot->minuteOfDay / 60;
  t.tm_min = slot->minuteOfDay % 60;
  t.tm_sec = 0;
  t.tm_isdst = -1;
  slot->oneShot = crt::mktime(&t);
  slot->minuteOfDay = kMinuteUnset;
}

void MakeOneShotAtNextOccurrence(AlarmSlot* slot) {
  // Must run before the minute is unset, since NextOccurrence reads it together with the
  // frequency.
  slot->oneShot = NextOccurrence(slot);
  slot->minuteOfDay = kMinuteUnset;
}

void MakeRecurringFromOneShot(AlarmSlot* slot) {
  ::tm t = LocalOf(slot->oneShot);
  // Seconds are dropped, and the frequency is left for the caller to set.
  slot->minuteOfDay = static_cast<int16_t>(t.tm_hour * 60 + t.tm_min);
  slot->oneShot = kTimeUnset;
}

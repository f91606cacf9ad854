// The alarm table: 30 fixed slots, their classification, recurrence, sort order and texts.
#pragma once

#include <cstdint>

#include "platform/types.h"

// Absent values. A time counts as set below kTimeUnset, a minute below kMinuteUnset.
inline constexpr int32_t kTimeUnset = 0x7FFFFFFF;
inline constexpr int16_t kMinuteUnset = 0x7FFF;
inline constexpr int kAlarmSlotCount = 30;

inline bool IsTimeSet(int32_t t) {
  return t < kTimeUnset;
}
inline bool IsMinuteSet(int16_t m) {
  return m < kMinuteUnset;
}

// Codes 3..9 are once a week, on weekday code - 3 (0 = Sunday).
enum AlarmFrequency : int16_t {
  Specific = 0,
  Daily = 1,
  Weekdays = 2,
  Sunday = 3,
  Monday = 4,
  Tuesday = 5,
  Wednesday = 6,
  Thursday = 7,
  Friday = 8,
  Saturday = 9,
};

enum class AlarmState : int16_t {
  Empty = -3,
  Incomplete = -2,
  Expired = -1,
  Snoozed = 1,
  OneShot = 2,
  Recurring = 3,
};

struct AlarmSlot {
  int32_t sortKey;
  int32_t snoozeUntil;
  int32_t oneShot;
  int32_t nextDue;
  int16_t minuteOfDay;
  int16_t frequency;
  int16_t year;
  int16_t month;
  int16_t day;
  int16_t hour;
  int16_t minute;
  int16_t second;
  int16_t amPm;
  int16_t weekday;
  uint16_t dirty;
  uint16_t pending;
  char reminder[64];
  char waveFile[144];
  char keySuffix[4];
};

// kAlarmSlotCount contiguous slots, allocated by CreateAlarmTable; null before that.
extern AlarmSlot* AlarmTable;

AlarmState ClassifySlot(const AlarmSlot* slot);
BOOL IsActiveSlot(const AlarmSlot* slot);
int32_t NextOccurrence(const AlarmSlot* slot);
int32_t DueTime(const AlarmSlot* slot);
int32_t SortKeyOf(const AlarmSlot* slot);
int CompareSlots(const AlarmSlot* a, const AlarmSlot* b);
void ClearSlot(AlarmSlot* slot);
void BreakDownSlot(AlarmSlot* slot);
// Texts live in a TextRing buffer.
LPSTR DescribeAlarm(AlarmSlot* slot);
LPSTR DescribeSlot(AlarmSlot* slot);
void MakeOneShotFromFields(AlarmSlot* slot);
void MakeOneShotAtNextOccurrence(AlarmSlot* slot);
void MakeRecurringFromOneShot(AlarmSlot* slot);

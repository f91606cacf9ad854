// The one current time that every part of the program reads.
#pragma once

#include <cstdint>

// The runtime's broken-down local time as nine 16-bit fields.
struct TimeFields {
  int16_t tm_sec = 0;
  int16_t tm_min = 0;
  int16_t tm_hour = 0;
  int16_t tm_mday = 0;
  int16_t tm_mon = 0;   // 0..11
  int16_t tm_year = 0;  // years since 1900
  int16_t tm_wday = 0;  // 0 = Sunday
  int16_t tm_yday = 0;
  int16_t tm_isdst = 0;
};

struct TimeSnapshotRecord {
  int32_t now = 0;  // seconds since 1970
  TimeFields local;
  int16_t minuteOfDay = 0;  // tm_hour * 60 + tm_min
};

extern TimeSnapshotRecord TimeSnapshot;

void TakeTimeSnapshot();
// The same for a given moment (seconds since 1970).
void TakeTimeSnapshotAt(int32_t now);

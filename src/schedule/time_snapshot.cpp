// The current time, taken once per tick so that every part of a tick sees the same moment.
#include "schedule/time_snapshot.h"

#include <ctime>

#include "platform/kernel.h"

TimeSnapshotRecord TimeSnapshot;

void TakeTimeSnapshot() {
  TakeTimeSnapshotAt(crt::time(nullptr));
}

void TakeTimeSnapshotAt(int32_t now) {
  TimeSnapshot.now = now;
  // A time the zone cannot convert keeps the last broken-down fields.
  if (const ::tm* t = crt::localtime(&now)) {
    TimeFields& f = TimeSnapshot.local;
    f.tm_sec = static_cast<int16_t>(t->tm_sec);
    f.tm_min = static_cast<int16_t>(t->tm_min);
    f.tm_hour = static_cast<int16_t>(t->tm_hour);
    f.tm_mday = static_cast<int16_t>(t->tm_mday);
    f.tm_mon = static_cast<int16_t>(t->tm_mon);
    f.tm_year = static_cast<int16_t>(t->tm_year);
    f.tm_wday = static_cast<int16_t>(t->tm_wday);
    f.tm_yday = static_cast<int16_t>(t->tm_yday);
    f.tm_isdst = static_cast<int16_t>(t->tm_isdst);
  }
  TimeSnapshot.minuteOfDay =
      static_cast<int16_t>(TimeSnapshot.local.tm_hour * 60 + TimeSnapshot.local.tm_min);
}

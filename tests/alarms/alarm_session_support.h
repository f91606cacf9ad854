// What the alarm dialogs' session tests share: slots as a user would set them, stored as the
// AlarmSetupDialog's OK stores them, and the settings file read back.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "alarms/alarm_store.h"
#include "alarms/alarm_table.h"
#include "platform/windows.h"
#include "schedule/tick_scheduler.h"
#include "support/session.h"

namespace alarmtest {

// The session starts on a Monday at 09:00 UTC; times are seconds since 1970.
constexpr int32_t kMonday0900 = static_cast<int32_t>(quorvel::test::kDefaultStartMs / 1000);
constexpr int32_t kMinute = 60;
constexpr int32_t kHour = 3600;
constexpr int32_t kDay = 86400;

inline int64_t Ms(int32_t seconds) {
  return int64_t{seconds} * 1000;
}

inline std::string ReadIni(quorvel::test::Session& s) {
  std::ifstream in(s.WindowsDir() + "/QUORVEL.INI", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline bool HasKey(const std::string& ini, const std::string& key) {
  return ("\n" + ini).find("\n" + key + "=") != std::string::npos;
}

inline AlarmSlot Cleared() {
  AlarmSlot s{};
  ClearSlot(&s);
  return s;
}
inline AlarmSlot Recurring(int16_t frequency, int minuteOfDay) {
  AlarmSlot s = Cleared();
  s.frequency = frequency;
  s.minuteOfDay = static_cast<int16_t>(minuteOfDay);
  return s;
}
inline AlarmSlot OneShot(int32_t when) {
  AlarmSlot s = Cleared();
  s.oneShot = when;
  return s;
}

// A slot as a saved alarm: in the table and in the file, and the tick told.
inline void Store(int index, const AlarmSlot& value) {
  AlarmSlot* slot = &AlarmTable[index];
  const std::string suffix = slot->keySuffix;
  *slot = value;
  lstrcpyn(slot->keySuffix, suffix.c_str(), sizeof slot->keySuffix);
  slot->nextDue = DueTime(slot);
  slot->dirty = 1;
  SaveDirtySlots();
  RescheduleSoon();
}

}  // namespace alarmtest

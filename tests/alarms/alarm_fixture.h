// Shared set-up of the alarm tests: a time zone, a text ring and a snapshot at a chosen moment.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <memory>
#include <string>

#include "alarms/alarm_table.h"
#include "common/text_ring.h"
#include "drivers/headless/headless_driver.h"
#include "platform/windows.h"
#include "schedule/time_snapshot.h"
#include "settings/settings_file.h"

namespace alarm_test {

// Local time of the zone in TZ; month 1..12.
inline int32_t Local(int year, int month, int day, int hour, int minute, int second = 0) {
  ::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return crt::mktime(&t);
}

inline ::tm Broken(int32_t t) {
  return *crt::localtime(&t);
}

// The snapshot at a moment of our choosing.
inline void SnapshotAt(int32_t now) {
  TakeTimeSnapshotAt(now);
}

inline AlarmSlot EmptySlot() {
  AlarmSlot s{};
  ClearSlot(&s);
  return s;
}

inline AlarmSlot RecurringSlot(int16_t frequency, int hour, int minute) {
  AlarmSlot s = EmptySlot();
  s.frequency = frequency;
  s.minuteOfDay = static_cast<int16_t>(hour * 60 + minute);
  return s;
}

inline AlarmSlot OneShotSlot(int32_t when) {
  AlarmSlot s = EmptySlot();
  s.oneShot = when;
  return s;
}

// 2026-01-05 09:00:00 UTC, a Monday.
inline constexpr int32_t kStartSeconds = 1767603600;

// A headless driver gives the platform its clock; the wall clock starts at kStartSeconds.
class ZoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::HeadlessOptions options;
    options.startMs = int64_t{kStartSeconds} * 1000;
    options.startTick = 60000;
    auto driver = std::make_unique<platform::HeadlessDriver>(options);
    driver_ = driver.get();
    platform::SetCurrentDriver(std::move(driver));
    const char* old = getenv("TZ");
    hadTz_ = old != nullptr;
    if (hadTz_) oldTz_ = old;
    UseZone("UTC");
    ASSERT_EQ(AllocateTextRing(), 1);
    ResetSettings();
  }
  void TearDown() override {
    ResetTextRing();
    platform::SetCurrentDriver(nullptr);
    if (hadTz_)
      setenv("TZ", oldTz_.c_str(), 1);
    else
      unsetenv("TZ");
  }
  static void UseZone(const char* zone) { setenv("TZ", zone, 1); }
  void SetWallClock(int32_t seconds) { driver_->SetWallClock(int64_t{seconds} * 1000); }

  platform::HeadlessDriver* driver_ = nullptr;

 private:
  bool hadTz_ = false;
  std::string oldTz_;
};

}  // namespace alarm_test

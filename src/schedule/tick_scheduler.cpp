// The one timer of the ClockWindow: its next period, the due alarms and the quarter chimes.
#include "schedule/tick_scheduler.h"

#include "alarms/alarm_table.h"
#include "alarms/alarm_wave.h"
#include "alarms/pending_alarms.h"
#include "common/app_state.h"
#include "display/backdrop.h"
#include "platform/user.h"
#include "schedule/time_snapshot.h"
#include "settings/settings_file.h"

SchedulerRecord Scheduler;

namespace {

constexpr uint16_t kShortestPeriod = 54;
constexpr int32_t kLongestApproach = 960;  // seconds; 960 * 1000 / 16 = 60000 ms

// Signed 32-bit difference with wrap, as the time fields are compared.
int32_t Difference(int32_t later, int32_t earlier) {
  return static_cast<int32_t>(static_cast<uint32_t>(later) - static_cast<uint32_t>(earlier));
}

// Marks every slot that has come due, announces them once, and finds the next wake time.
void ScanSlots(int32_t now) {
  int becameDue = 0;
  Scheduler.nextWake = kTimeUnset;
  if (AlarmTable == nullptr) return;
  for (int i = 0; i < kAlarmSlotCount; ++i) {
    AlarmSlot& slot = AlarmTable[i];
    if (slot.pending == 0 && slot.nextDue <= now) {
      slot.pending = 1;
      becameDue = 1;
    }
  }
  if (becameDue) {
    if (OpenDialogs.alarmDialog) {
      UpdateFlushButton(OpenDialogs.alarmDialog);
      BringWindowToTop(OpenDialogs.alarmDialog);
      if (!WavePlayer.wavePlaying) MessageBeep(0);
    } else {
      PostMessage(AppState.clockWindow, WM_CLOCK_ALARM, 0, 0);
    }
  }
  for (int i = 0; i < kAlarmSlotCount; ++i) {
    const AlarmSlot& slot = AlarmTable[i];
    if (slot.pending == 0 && slot.nextDue < Scheduler.nextWake) Scheduler.nextWake = slot.nextDue;
  }
}

}  // namespace

uint16_t DueScan() {
  const int32_t now = TimeSnapshot.now;
  if (now >= Scheduler.nextWake) ScanSlots(now);

  int32_t remaining = Difference(Scheduler.nextWake, now);
  if (remaining > kLongestApproach) remaining = kLongestApproach;

  if (ChimeSettings.Enable != 0) {
    const int f = TimeSnapshot.minuteOfDay % 15;
    if (f == 0) {
      const int16_t q = static_cast<int16_t>(TimeSnapshot.minuteOfDay / 15);
      if (q != Scheduler.lastQuarter) {
        if (!ChimeMuted()) PostMessage(AppState.clockWindow, WM_CLOCK_CHIME, q % 4, 0);
        Scheduler.lastQuarter = q;  // a muted quarter is used up as well
      }
    }
    const uint16_t toQuarter = static_cast<uint16_t>((15 - f) * 60 - TimeSnapshot.local.tm_sec);
    if (toQuarter < static_cast<uint16_t>(remaining)) remaining = toQuarter;
  }
  return static_cast<uint16_t>(static_cast<uint32_t>(remaining) * 1000u / 16u);
}

void TickInterval() {
  TakeTimeSnapshot();
  const uint16_t toMinute = static_cast<uint16_t>((60 - TimeSnapshot.local.tm_sec) * 1000);
  const uint16_t scan = DueScan();
  const uint16_t poll = static_cast<uint16_t>(CoverPollInterval());
  uint16_t interval = scan;
  if (toMinute < interval) interval = toMinute;
  if (poll < interval) interval = poll;
  if (interval < kShortestPeriod) interval = kShortestPeriod;
  SetTimer(AppState.clockWindow, kClockTimerId, interval, nullptr);
}

int ChimeMuted() {
  if (ChimeSettings.Mute == 0) return 0;
  const int h = TimeSnapshot.local.tm_hour;
  const int from = ChimeSettings.MuteFrom;
  const int to = ChimeSettings.MuteTo;
  if (to < from) return (h >= from || h < to) ? 1 : 0;
  return (from <= h && h < to) ? 1 : 0;
}

int RescheduleSoon() {
  SetTimer(AppState.clockWindow, kClockTimerId, kShortestPeriod, nullptr);
  Scheduler.nextWake = 0;
  return 0;
}

void OnTimeChange() {
  TakeTimeSnapshot();
  if (AlarmTable != nullptr) {
    for (int i = 0; i < kAlarmSlotCount; ++i) {
      AlarmSlot& slot = AlarmTable[i];
      // A snooze is an absolute time like a one-time alarm: moving its slot to the next
      // regular occurrence would lose the snooze (a resume from suspend is a time change too).
      const bool snoozed = slot.snoozeUntil < kTimeUnset;
      if (slot.minuteOfDay < kMinuteUnset && !snoozed && slot.nextDue > TimeSnapshot.now) {
        slot.nextDue = NextOccurrence(&slot);
      }
    }
  }
  RescheduleSoon();
}

void ResetScheduler() {
  Scheduler = SchedulerRecord{};
}

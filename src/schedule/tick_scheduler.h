// When the clock's one timer fires next: due alarms, the quarter-hour chime, the next minute.
#pragma once

#include <cstdint>

#include "platform/types.h"

inline constexpr UINT kClockTimerId = 1;

struct SchedulerRecord {
  int32_t nextWake = 0;      // earliest nextDue of the slots not pending; 0 forces a scan
  int16_t lastQuarter = -1;  // quarter of the day (0..95) whose chime was decided last
};

extern SchedulerRecord Scheduler;

// First step of every render tick: snapshot, DueScan, and the timer's next period.
void TickInterval();
// Marks due slots pending and announces them, posts the quarter chime; returns 62..60000 ms.
uint16_t DueScan();
// 1 when the snapshot's hour lies in the chime mute window.
int ChimeMuted();
// A tick in 54 ms that rescans every slot; returns 0.
int RescheduleSoon();
// WM_TIMECHANGE: recurring alarms not yet due move to their next occurrence from the new time.
void OnTimeChange();

void ResetScheduler();

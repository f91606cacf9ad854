// The AlarmDialog (dialog 358): the due alarms one at a time, lowest slot first, with
// acknowledge, flush all and snooze.
#pragma once

#include "alarms/alarm_table.h"
#include "platform/types.h"

inline constexpr int kSnoozeButtonId = 306;
inline constexpr int kSnoozeBarId = 304;
inline constexpr int kAlarmTimeId = 305;
inline constexpr int kReminderId = 303;

struct AlarmDialogRecord {
  AlarmSlot* currentAlarm = nullptr;  // the slot the dialog shows
};

extern AlarmDialogRecord AlarmDialog;

// WM_CLOCK_ALARM: runs the dialog unless one is open; returns when it has closed.
void OpenAlarmDialog();
BOOL AlarmDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The first pending slot with its sound, or the end of the dialog when none is left.
void ShowFirstPendingAlarm(HWND dialog);
// A scroll code of the snooze bar; the new length is saved with the next answer.
void ScrollSnooze(HWND dialog, UINT code, int thumb);

void AcknowledgeAlarm(AlarmSlot* slot);
void AcknowledgeAll(HWND dialog);
void SnoozeAlarm(AlarmSlot* slot);
// Every answer ends here: written at once, told to an open AlarmSetupDialog, rescanned soon.
void FinishAlarmChange(AlarmSlot* slot);

void ResetAlarmDialog();

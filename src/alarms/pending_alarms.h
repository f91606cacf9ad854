// The alarms that have gone off and wait in the AlarmDialog, and the flush button that
// counts them (the tick renews it while the dialog is open).
#pragma once

#include "alarms/alarm_table.h"
#include "platform/types.h"

inline constexpr int kFlushButtonId = 301;

// The pending slot of the lowest index, or null.
AlarmSlot* FirstPendingSlot();
int CountPendingSlots();
// Button 301 of the AlarmDialog: hidden below two pending alarms, else "(n Follow)".
void UpdateFlushButton(HWND dialog);

// The [Alarm] section: six keys per slot and the snooze length.
#pragma once

#include <cstdint>

#include "alarms/alarm_table.h"
#include "platform/types.h"

// Minutes of a snooze, kShortestSnooze..kLongestSnooze.
inline constexpr int16_t kShortestSnooze = 1;
inline constexpr int16_t kLongestSnooze = 120;
extern int16_t snoozeMinutes;

// Allocates the table and marks every slot still to be read; FALSE after AbortOnLowResources.
BOOL CreateAlarmTable();
void LoadDirtySlots();
void LoadEventSnooze();
void SaveSlot(AlarmSlot* slot);
void SaveDirtySlots();
void SaveEventSnooze();
// The key name with the slot's index appended ("Perpetual29"), in a TextRing buffer.
LPSTR SlotKeyName(LPCSTR name, const AlarmSlot* slot);

// Frees the table and puts the snooze length back (a fresh session in the same process).
void ResetAlarmStore();

// The AlarmSetupDialog's state and its alarm list (control 271): one owner-drawn entry per
// listed slot, sorted by CompareSlots, with at most one "New Alarm" entry at the top.
#pragma once

#include <cstdint>

#include "alarms/alarm_table.h"
#include "platform/dialogs.h"
#include "platform/types.h"

inline constexpr int kAlarmListId = 271;
inline constexpr int kAddAnotherId = 256;
inline constexpr int kClearAlarmId = 260;

struct AlarmSetupRecord {
  AlarmSlot* editedSlot = nullptr;  // always the slot of the selected entry
  int errorField = 0;               // the edit control whose entry is in error, 0 for none
  uint16_t settingText = 0;         // raised while the dialog sets a control's text itself
  int16_t countdownMinutes = -1;    // the last accepted count-down entry, -1 for none
  const char* hourFormat = "%d";
  int16_t hourMin = 1;
  int16_t hourMax = 12;
};

extern AlarmSetupRecord AlarmSetup;

// The slot an entry refers to; null for an index without an entry.
AlarmSlot* ListSlotAt(int index);
int ListIndexOfSlot(const AlarmSlot* slot);
// Lists the lowest-index empty slot as "New Alarm"; nothing when all 30 are in use.
void AddNewAlarmEntry();
void SelectListEntry(int index);
void UpdateAddButton(int index);
// Re-sorts, removes or re-adds the slot's entry and keeps the "New Alarm" entry right.
void RefreshListEntry(AlarmSlot* slot);
// nextDue of the edited slot from its fields, the Clear button, and a reschedule.
void RefreshDueTime();

BOOL DrawAlarmItem(const DRAWITEMSTRUCT* item);
int CompareAlarmItems(const COMPAREITEMSTRUCT* item);

void ResetAlarmSetup();

/*
 * Allocates the alarm table and moves its slots and the snooze length between memory and the
 * settings file. CreateAlarmTable has to run first; it empties the slots and marks them dirty, so
 * the first LoadDirtySlots reads them all. From then on a dirty slot is one that may differ from
 * the file: saving writes it, loading discards its changes, and both clear the flag. An unset
 * value is stored as a missing key, so saving deletes keys as well as writing them.
 */
#include "alarms/alarm_store.h"

#include "common/low_resources.h"
#include "common/text_ring.h"
#include "platform/windows.h"
#include "schedule/time_snapshot.h"
#include "settings/setting_numbers.h"

namespace {

constexpr char kSection[] = "Alarm";
constexpr int16_t kDefaultSnoozeMinutes = 5;

HLOCAL tableBlock;

// A missing key gives kTimeUnset, which is also the upper limit, so the result fits a signed
// 32-bit time.
int32_t ReadTimeKey(LPCSTR name, const AlarmSlot* slot) {
  return static_cast<int32_t>(
      ReadSettingLong(kSection, SlotKeyName(name, slot), kTimeUnset, 0, 2147483647u));
}

// Snooze, reminder and wave file are read alike for one-time and recurring alarms.
void ReadSlotExtras(AlarmSlot* slot) {
  slot->snoozeUntil = ReadTimeKey("Snooze", slot);
  GetPrivateProfileString(kSection, SlotKeyName("Reminder", slot), "", slot->reminder,
                          sizeof slot->reminder, kSettingsFileName);
  GetPrivateProfileString(kSection, SlotKeyName("WaveFile", slot), "", slot->waveFile,
                          sizeof slot->waveFile, kSettingsFileName);
}

// A OneShot key takes precedence: when it is set, Perpetual is not read at all. In both kinds a
// snooze decides nextDue before the alarm's own time does.
void LoadSlot(AlarmSlot* slot) {
  slot->oneShot = ReadTimeKey("OneShot", slot);
  if (IsTimeSet(slot->oneShot)) {
    slot->frequency = Specific;
    slot->minuteOfDay = kMinuteUnset;
    ReadSlotExtras(slot);
    slot->nextDue = IsTimeSet(slot->snoozeUntil) ? slot->snoozeUntil : slot->oneShot;
    return;
  }
  // Frequency and minute share one number, frequency * 1440 + minute, from 1440 (daily at 00:00)
  // to 14399 (Saturday at 23:59). For example 10530 / 1440 is 7, Thursday, with remainder 450,
  // which is 07:30.
  uint16_t p = ReadSettingInt(kSection, SlotKeyName("Perpetual", slot), kMinuteUnset, 1440, 14399);
  if (p == kMinuteUnset) {
    ClearSlot(slot);
    return;
  }
  slot->oneShot = kTimeUnset;
  slot->frequency = static_cast<int16_t>(p / 1440);
  slot->minuteOfDay = static_cast<int16_t>(p % 1440);
  ReadSlotExtras(slot);
  if (IsTimeSet(slot->snoozeUntil)) {
    slot->nextDue = slot->snoozeUntil;
    return;
  }
  // A stored time already past stays, so an alarm missed while the clock was off still rings.
  slot->nextDue = ReadTimeKey("NextAlarm", slot);
  // A missing NextAlarm reads as kTimeUnset, which is later than now, so it is reckoned afresh
  // here too. TimeSnapshot must be up to date before loading.
  if (slot->nextDue > TimeSnapshot.now) slot->nextDue = NextOccurrence(slot);
}

void WriteOrDelete(LPCSTR name, const AlarmSlot* slot, bool present, uint32_t value) {
  // Passing a null value to WritePrivateProfileString deletes the key.
  if (present)
    WriteSettingLong(kSection, SlotKeyName(name, slot), value);
  else
    WritePrivateProfileString(kSection, SlotKeyName(name, slot), nullptr, kSettingsFileName);
}

void WriteTextOrDelete(LPCSTR name, const AlarmSlot* slot, const char* text) {
  WritePrivateProfileString(kSection, SlotKeyName(name, slot), text[0] ? text : nullptr,
                            kSettingsFileName);
}

}  // namespace

int16_t snoozeMinutes = kDefaultSnoozeMinutes;

LPSTR SlotKeyName(LPCSTR name, const AlarmSlot* slot) {
  LPSTR text = NextTextBuffer();
  wsprintf(text, "%s%s", name, slot->keySuffix);
  return text;
}

BOOL CreateAlarmTable() {
  tableBlock = LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, kAlarmSlotCount * sizeof(AlarmSlot));
  if (!tableBlock) return AbortOnLowResources();
  AlarmTable = static_cast<AlarmSlot*>(LocalLock(tableBlock));
  for (int i = 0; i < kAlarmSlotCount; ++i) {
    AlarmSlot* slot = &AlarmTable[i];
    // Suffixes run from "0" to "29". ClearSlot does not touch them, so they are written only once.
    wsprintf(slot->keySuffix, "%d", i);
    ClearSlot(slot);
    slot->dirty = 1;
  }
  return TRUE;
}

void LoadDirtySlots() {
  for (int i = 0; i < kAlarmSlotCount; ++i) {
    AlarmSlot* slot = &AlarmTable[i];
    if (!slot->dirty) continue;
    LoadSlot(slot);
    slot->dirty = 0;
  }
}

void LoadEventSnooze() {
  snoozeMinutes = static_cast<int16_t>(ReadSettingInt(
      kSection, "EventSnooze", kDefaultSnoozeMinutes, kShortestSnooze, kLongestSnooze));
}

void SaveSlot(AlarmSlot* slot) {
  // A set minute is what marks a recurring alarm; only such a slot gets Perpetual and NextAlarm
  // keys.
  const bool recurring = IsMinuteSet(slot->minuteOfDay);
  if (recurring)
    WriteSettingInt(kSection, SlotKeyName("Perpetual", slot),
                    static_cast<uint16_t>(slot->frequency * 1440 + slot->minuteOfDay));
  else
    WritePrivateProfileString(kSection, SlotKeyName("Perpetual", slot), nullptr, kSettingsFileName);
  WriteOrDelete("NextAlarm", slot, recurring, static_cast<uint32_t>(slot->nextDue));
  WriteOrDelete("OneShot", slot, IsTimeSet(slot->oneShot), static_cast<uint32_t>(slot->oneShot));
  WriteOrDelete("Snooze", slot, IsTimeSet(slot->snoozeUntil),
                static_cast<uint32_t>(slot->snoozeUntil));
  WriteTextOrDelete("Reminder", slot, slot->reminder);
  WriteTextOrDelete("WaveFile", slot, slot->waveFile);
  slot->dirty = 0;
}

void SaveDirtySlots() {
  for (int i = 0; i < kAlarmSlotCount; ++i)
    if (AlarmTable[i].dirty) SaveSlot(&AlarmTable[i]);
}

void SaveEventSnooze() {
  WriteSettingInt(kSection, "EventSnooze", static_cast<uint16_t>(snoozeMinutes));
}

void ResetAlarmStore() {
  if (tableBlock) LocalFree(tableBlock);
  tableBlock = nullptr;
  // Functions that test AlarmTable for null, such as FirstPendingSlot, then treat the table as
  // absent.
  AlarmTable = nullptr;
  snoozeMinutes = kDefaultSnoozeMinutes;
}

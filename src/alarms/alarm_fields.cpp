// Field entry of the AlarmSetupDialog: numbers take effect when the user leaves a field.
#include "alarms/alarm_fields.h"

#include <iterator>

#include "alarms/alarm_list.h"
#include "common/app_state.h"
#include "common/dialog_services.h"
#include "common/text_ring.h"
#include "platform/windows.h"
#include "schedule/time_snapshot.h"
#include "settings/settings_file.h"

namespace {

// Turns what the user types into the edited slot's time and date, and shows the slot again in the
// fields. An edit notification goes through EnterNumericField and ValidateField; a new value
// accepted on leaving the field leads to RecomputeFromFields, which rebuilds the minute of the day
// and the one-shot time. FinishChange then updates the due time and the list entry. The functions
// share AlarmSetup: editedSlot is the slot being changed, errorField holds the user at a wrong
// entry, and settingText marks text the program sets itself. A negative number stands for a blank
// field throughout.
constexpr int kEntryErrorText = 381;
constexpr int kSeparator1Id = 273;
constexpr int kSeparator2Id = 274;
// Counts the closing NUL, so a reminder keeps at most 63 characters.
constexpr int kReminderSize = 64;
constexpr int16_t kNoAmPm = -1;

HWND Dialog() {
  return OpenDialogs.alarmSetupDialog;
}

bool TwentyFourHour() {
  return DisplaySettings.TimeFormat == kTwentyFourHourFormat;
}

struct NumericField {
  int control;
  int16_t AlarmSlot::*field;
  const char* format;  // null: the hour format of the dialog
};

const NumericField kNumericFields[] = {
    {kHourFieldId, &AlarmSlot::hour, nullptr}, {kMinuteFieldId, &AlarmSlot::minute, "%02d"},
    {kMonthFieldId, &AlarmSlot::month, "%d"},  {kDayFieldId, &AlarmSlot::day, "%d"},
    {kYearFieldId, &AlarmSlot::year, "%d"},
};

const NumericField* FindField(int control) {
  for (const NumericField& f : kNumericFields) {
    if (f.control == control) return &f;
  }
  return nullptr;
}

// The accepted values of a field; the year's lower bound moves with the clock.
void FieldRange(int control, int* lowest, int* highest) {
  switch (control) {
    case kHourFieldId:
      *lowest = AlarmSetup.hourMin;
      *highest = AlarmSetup.hourMax;
      return;
    case kMinuteFieldId:
      *lowest = 0;
      *highest = 59;
      return;
    case kMonthFieldId:
      *lowest = 1;
      *highest = 12;
      return;
    case kDayFieldId:
      *lowest = 1;
      *highest = 31;
      return;
    // The year is the numeric field left over. tm_year counts from 1900, so 100 gives a lowest
    // year of 2000.
    default:
      *lowest = TimeSnapshot.local.tm_year + 1900;
      *highest = kLatestAlarmYear;
      return;
  }
}

// The focus, or during EN_KILLFOCUS the window receiving it, is ours.
bool FocusInDialog() {
  const HWND focus = GetFocus();
  return focus && (focus == Dialog() || IsChild(Dialog(), focus));
}

int FocusedControlId() {
  const HWND focus = GetFocus();
  return focus ? GetDlgCtrlID(focus) : 0;
}

void ShowNumber(int control, const char* format, int value) {
  char text[16] = "";
  // A negative value leaves the text empty, so an unset field shows blank instead of -1.
  if (value >= 0) wsprintf(text, format, value);
  SetFieldText(control, text);
}

// With kNoAmPm neither comparison holds and both buttons are cleared.
void ShowAmPm(int16_t amPm) {
  CheckDlgButton(Dialog(), kAmButtonId, amPm == 0 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(Dialog(), kPmButtonId, amPm == 1 ? BST_CHECKED : BST_UNCHECKED);
}

// Every change that moves the alarm ends here.
void FinishChange() {
  AlarmSetup.editedSlot->dirty = 1;
  // The due time comes first, so nextDue is fresh when the entry is classified and added again.
  RefreshDueTime();
  RefreshListEntry(AlarmSetup.editedSlot);
}

}  // namespace

int ReadNumericField(int control) {
  // Room for four digits and the NUL: the result cannot pass 9999 and so fits the int16_t fields.
  char text[5] = "";
  GetDlgItemText(Dialog(), control, text, sizeof text);
  if (text[0] == '\0') return -1;
  StripSpaces(text);
  if (text[0] == '\0') return -1;
  int value = 0;
  for (const char* p = text; *p; ++p) {
    // A minus sign is refused here too, so a typed number cannot be mistaken for the -1 of a blank
    // field.
    if (*p < '0' || *p > '9') return -2;
    value = value * 10 + (*p - '0');
  }
  return value;
}

BOOL ValidateField(int control, UINT notification, int16_t* field, int lowest, int highest) {
  if (!Dialog() || !FocusInDialog()) return FALSE;
  // Moving to Cancel skips the check, so a wrong entry does not keep the user from leaving the
  // dialog.
  if (FocusedControlId() == IDCANCEL) return FALSE;
  // While one field is in error, the others stay quiet. Sending the focus back takes it from
  // another field, whose own EN_KILLFOCUS could otherwise start a second error.
  if (AlarmSetup.errorField && AlarmSetup.errorField != control) return FALSE;
  if (AlarmSetup.settingText) return FALSE;
  if (notification != EN_CHANGE && notification != EN_KILLFOCUS) return FALSE;
  const int v = ReadNumericField(control);
  // A blank is accepted like a number in range. During typing this just takes back an earlier
  // error; the value is stored on leaving the field.
  if (v == -1 || (v >= lowest && v <= highest)) {
    AlarmSetup.errorField = 0;
    ShowHint(Dialog(), "");
    if (notification != EN_KILLFOCUS) return FALSE;
    if (v != *field) {
      *field = static_cast<int16_t>(v);
      return TRUE;
    }
    // The value is the same but its text may not be: a minute typed as "5" can be shown as "05"
    // again.
    RefreshAfterEntry();
    return FALSE;
  }
  // A number out of range while typing may be half entered, so the error waits until the user
  // leaves the field.
  if (notification != EN_KILLFOCUS) return FALSE;
  AlarmSetup.errorField = control;
  char text[64];
  wsprintf(text, StringTableText(kEntryErrorText), lowest, highest);
  ShowHint(Dialog(), text);
  FocusControl(Dialog(), control);
  return FALSE;
}

void ShowDateFields() {
  const bool wanted = AlarmSetup.editedSlot->frequency == Specific;
  // The month field stands for the five date controls, which are shown and hidden together; if it
  // is already right, nothing is redrawn.
  if ((IsWindowVisible(GetDlgItem(Dialog(), kMonthFieldId)) != 0) == wanted) return;
  static constexpr int kDateControls[] = {kMonthFieldId, kSeparator1Id, kDayFieldId,
                                          kSeparator2Id, kYearFieldId};
  for (int id : kDateControls) ShowWindow(GetDlgItem(Dialog(), id), wanted ? SW_SHOWNA : SW_HIDE);
}

void ShowAlarmFields() {
  AlarmSlot* slot = AlarmSetup.editedSlot;
  ShowDateFields();
  BreakDownSlot(slot);
  for (const NumericField& f : kNumericFields) {
    ShowNumber(f.control, f.format ? f.format : AlarmSetup.hourFormat, slot->*f.field);
  }
  ShowAmPm(slot->amPm);
}

void SetFieldText(int control, LPCSTR text) {
  // The edit control sends EN_CHANGE before SetDlgItemText returns, so the flag covers exactly the
  // notifications this text causes.
  AlarmSetup.settingText = 1;
  SetDlgItemText(Dialog(), control, text);
  AlarmSetup.settingText = 0;
}

void RefreshAfterEntry() {
  static constexpr int kTimeDateGroup[] = {kAmButtonId,   kPmButtonId, kHourFieldId, kMinuteFieldId,
                                           kMonthFieldId, kDayFieldId, kYearFieldId};
  const int focused = FocusedControlId();
  for (int id : kTimeDateGroup) {
    // The user is still within the time and date group, and rewriting the fields now would disturb
    // the entry.
    if (id == focused) return;
  }
  if (IsActiveSlot(AlarmSetup.editedSlot)) ShowAlarmFields();
}

void RecomputeFromFields() {
  AlarmSlot* slot = AlarmSetup.editedSlot;
  slot->snoozeUntil = kTimeUnset;
  bool oneShotSet = false;
  if (slot->hour < 0 || slot->minute < 0) {
    slot->minuteOfDay = kMinuteUnset;
  } else if (TwentyFourHour()) {
    slot->minuteOfDay = static_cast<int16_t>(slot->hour * 60 + slot->minute);
  } else {
    // The remainder makes 12 o'clock hour 0: 12:30 gives 30, and PM adds 720 below for 750.
    slot->minuteOfDay = static_cast<int16_t>((slot->hour % 12) * 60 + slot->minute);
    if (slot->amPm == kNoAmPm) {
      // The entered clock-face time is taken as the next one within 12 hours, counted from
      // now: the tick's snapshot may be most of a second old.
      TakeTimeSnapshot();
      const int m = TimeSnapshot.minuteOfDay;
      const bool later = slot->minuteOfDay > m % 720;
      const bool afternoon = m >= 720;
      // At 14:10, m is 850 and its clock-face minute 130. An entry of 3:00 (180) is later, so it
      // becomes PM; 1:00 (60) has passed, so it becomes AM. An entry equal to the present minute
      // counts as passed.
      slot->amPm = later == afternoon ? 1 : 0;
      ShowAmPm(slot->amPm);
    }
    slot->minuteOfDay = static_cast<int16_t>(slot->minuteOfDay + slot->amPm * 720);
  }
  if (IsMinuteSet(slot->minuteOfDay) && slot->frequency <= Specific) {
    const bool anyDate = slot->year >= 0 || slot->month >= 0 || slot->day >= 0;
    const bool fullDate = slot->year >= 0 && slot->month >= 0 && slot->day >= 0;
    if (!anyDate) {
      MakeOneShotAtNextOccurrence(slot);
      ShowAlarmFields();
      oneShotSet = true;
    } else if (fullDate) {
      MakeOneShotFromFields(slot);
      oneShotSet = true;
    } else {
      // A partly filled date cannot fix a moment, so the time is unset again. The hour and minute
      // stay in the slot, and completing the date computes it anew.
      slot->minuteOfDay = kMinuteUnset;
    }
  }
  // Drops the one-shot of an earlier entry, which no longer matches the fields.
  if (!oneShotSet) slot->oneShot = kTimeUnset;
  FinishChange();
  RefreshAfterEntry();
}

void EnterNumericField(int control, UINT notification) {
  const NumericField* f = FindField(control);
  if (f == nullptr || AlarmSetup.editedSlot == nullptr) return;
  int lowest;
  int highest;
  FieldRange(control, &lowest, &highest);
  if (ValidateField(control, notification, &(AlarmSetup.editedSlot->*f->field), lowest, highest))
    RecomputeFromFields();
}

void ChooseAmPm(int16_t amPm) {
  AlarmSetup.editedSlot->amPm = amPm;
  RecomputeFromFields();
}

void ChangeFrequency(UINT notification) {
  if (notification != CBN_SELCHANGE) return;
  AlarmSlot* slot = AlarmSetup.editedSlot;
  slot->snoozeUntil = kTimeUnset;
  // The list index is used as the frequency itself, so the order of the list must match the
  // enumeration. Without a selection the index is -1 and the frequency stays.
  const int f = static_cast<int>(SendDlgItemMessage(Dialog(), kFrequencyListId, CB_GETCURSEL, 0, 0));
  if (f < 0) return;
  if (IsMinuteSet(slot->minuteOfDay) && f == Specific) {
    MakeOneShotAtNextOccurrence(slot);
    ShowAlarmFields();
  } else if (IsTimeSet(slot->oneShot) && f > Specific) {
    MakeRecurringFromOneShot(slot);
    ShowAlarmFields();
  }
  slot->frequency = static_cast<int16_t>(f);
  // Needed even after ShowAlarmFields, which ran while the slot still had its old frequency.
  ShowDateFields();
  FinishChange();
}

void ApplyCountdown(UINT notification) {
  if (!ValidateField(kCountdownFieldId, notification, &AlarmSetup.countdownMinutes, 1, 9999))
    return;
  AlarmSlot* slot = AlarmSetup.editedSlot;
  slot->snoozeUntil = kTimeUnset;
  // An entry of 90 gives now + 5400 seconds. A blank entry does not get here, since it equals the
  // stored -1.
  slot->oneShot = crt::time(nullptr) + AlarmSetup.countdownMinutes * 60;
  slot->minuteOfDay = kMinuteUnset;
  slot->frequency = Specific;
  // CB_SETCURSEL sends no CBN_SELCHANGE, so ChangeFrequency does not run on top of this.
  SendDlgItemMessage(Dialog(), kFrequencyListId, CB_SETCURSEL, Specific, 0);
  ShowAlarmFields();
  FinishChange();
  SetFieldText(kCountdownFieldId, "");
  // Back to none, so the same number typed again counts as a new value and starts another
  // count-down.
  AlarmSetup.countdownMinutes = -1;
}

void UpdateReminder(UINT notification) {
  if (notification != EN_CHANGE || AlarmSetup.settingText || AlarmSetup.editedSlot == nullptr)
    return;
  AlarmSlot* slot = AlarmSetup.editedSlot;
  GetDlgItemText(Dialog(), kReminderFieldId, slot->reminder, kReminderSize);
  slot->dirty = 1;
  // This runs at each change of the text, so the list entry is left in place rather than removed
  // and added again.
  RefreshDueTime();
}

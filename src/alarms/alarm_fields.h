// The field entry of the AlarmSetupDialog: how the edited slot's time, date, frequency,
// count-down and reminder are shown, checked when the user leaves a field, and rebuilt.
#pragma once

#include <cstdint>

#include "platform/types.h"

inline constexpr int kAmButtonId = 257;
inline constexpr int kPmButtonId = 258;
inline constexpr int kDayFieldId = 261;
inline constexpr int kFrequencyListId = 262;
inline constexpr int kHourFieldId = 264;
inline constexpr int kMinuteFieldId = 266;
inline constexpr int kMonthFieldId = 267;
inline constexpr int kCountdownFieldId = 268;
inline constexpr int kReminderFieldId = 270;
inline constexpr int kYearFieldId = 277;
inline constexpr int kLatestAlarmYear = 2037;

// -1 for a blank field, -2 for one that is not a number, else its value.
int ReadNumericField(int control);
// TRUE when a new valid value was stored into *field (only on EN_KILLFOCUS).
BOOL ValidateField(int control, UINT notification, int16_t* field, int lowest, int highest);
void ShowAlarmFields();
void ShowDateFields();
void SetFieldText(int control, LPCSTR text);
void RefreshAfterEntry();
void RecomputeFromFields();
void ChangeFrequency(UINT notification);
void ApplyCountdown(UINT notification);
void UpdateReminder(UINT notification);
// An edit notification of one of the hour, minute, month, day and year fields.
void EnterNumericField(int control, UINT notification);
// AM (0) or PM (1) was clicked.
void ChooseAmPm(int16_t amPm);

// The AlarmSetupDialog (dialog 356): the alarm list, the buttons, the wave file, OK and
// Cancel. Every change goes straight into the table; only OK writes it to the file.
#pragma once

#include "alarms/alarm_table.h"
#include "platform/types.h"

inline constexpr int kSetWaveButtonId = 272;
inline constexpr int kTestWaveButtonId = 275;
inline constexpr int kWaveLabelId = 276;
inline constexpr int kAlarmSetupHelpId = 263;
inline constexpr int kWaveFileHelpContext = 298;

// Runs the dialog modally unless it is open already; returns when it has closed.
void OpenAlarmSetup(HWND owner);
BOOL AlarmSetupDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void InitAlarmSetup(HWND dialog);
// Next to the clock by its position, kept on the screen.
void PlaceAlarmSetup(HWND dialog);
void LoadSelectedAlarm();
void UpdateWaveLabel();
// Lets a focused field check its entry first; TRUE when no field is in error.
BOOL ReadyForCommand(HWND dialog);
BOOL AlarmSetupCommand(HWND dialog, int id, UINT notification);
void AddAnotherAlarm(HWND dialog);
void ClearThisAlarm(HWND dialog);
void ChooseWaveFile(HWND dialog);
UINT WaveFileDialogHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void TestWaveFile(HWND dialog);
void ConfirmAlarmSetup(HWND dialog);
void CancelAlarmSetup(HWND dialog);
// WM_CLOCK_ALARM: the AlarmDialog acknowledged or snoozed this slot.
void OnAlarmChanged(AlarmSlot* slot);

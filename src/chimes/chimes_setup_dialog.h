// The ChimesSetupDialog (dialog 357): tune, chord, voice, mute hours, volume, speed and pitch,
// each change heard at once through the last test the user asked for.
#pragma once

#include "platform/types.h"

inline constexpr int kChimesEnabledId = 280;
inline constexpr int kTuneListId = 295;
inline constexpr int kChordListId = 279;
inline constexpr int kVoiceListId = 286;
inline constexpr int kSortVoicesId = 288;
inline constexpr int kMuteBoxId = 282;
inline constexpr int kMuteFromListId = 283;
inline constexpr int kMuteToListId = 284;
inline constexpr int kVolumeBarId = 296;
inline constexpr int kSpeedBarId = 289;
inline constexpr int kPitchBarId = 287;
inline constexpr int kTestTopOfHourId = 291;  // 292-294: the quarter past, half past, to
inline constexpr int kStopSoundId = 290;
inline constexpr int kChimesHelpId = 281;

// The timer that waits for keys and buttons to be let go before a test plays again.
inline constexpr UINT_PTR kTestTimerId = 1;
inline constexpr UINT kTestTimerMs = 54;

// The keys and mouse buttons that may still be changing a setting, ended by 0.
extern const int TestWatchKeys[12];

// Runs the dialog modally over `owner` with the F1 hook installed; returns when it has closed.
void OpenChimesSetupDialog(HWND owner);
BOOL ChimesSetupDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The 128 voices, by number or by name as Sort says, with Patch selected.
void FillVoiceList(HWND dialog);
// The 24 hours of a mute list in the clock's time format, `hour` selected.
void FillHourList(HWND dialog, int listId, int hour);
// Plays the pending test once no watched key or button is down; until then polls with the
// test timer. Switches the chimes on.
void DeferredTest(HWND dialog);
// The Patch (0-127) an entry of the voice list names, or -1 for a text that names none.
int VoiceOfEntry(const char* text, bool byNumber);

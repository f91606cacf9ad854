// The settings file QUORVEL.INI: number reading and writing, and the [Font], [Display] and
// [Midi] records with the keys they are read from.
#pragma once

#include <cstdint>

#include "platform/gdi.h"
#include "platform/types.h"

// Always named without a directory, so the profile functions put it in the Windows directory.
inline constexpr const char kSettingsFileName[] = "QUORVEL.INI";

// Field names are the INI keys. The member initialisers are the defaults of a missing file.
struct FontSettingsRecord {
  COLORREF TextColor = 0x00C0C0C0;  // red in the low byte, then green, then blue
  LOGFONT font{};                   // lfHeight, lfUnderline, lfStrikeOut stay 0
  uint16_t PointSize = 36;
};

// The TimeFormat of a 24-hour clock (0 and 1 are the 12-hour formats).
inline constexpr uint16_t kTwentyFourHourFormat = 2;

struct DisplaySettingsRecord {
  uint16_t ClockText = 0;
  uint16_t ClockPosition = 5;
  uint16_t DateFormat = 0;
  uint16_t DisplayOrder = 8;
  uint16_t TimeFormat = 0;
};

struct ChimeSettingsRecord {
  uint16_t Chord = 2;
  uint16_t Enable = 1;
  uint16_t Patch = 4;
  uint16_t Pitch = 24;
  uint16_t Sort = 0;
  uint16_t Speed = 120;
  uint16_t Tune = 0;
  uint16_t Volume = 64;
  uint16_t Mute = 0;
  uint16_t MuteFrom = 23;
  uint16_t MuteTo = 7;
};

extern FontSettingsRecord FontSettings;
extern DisplaySettingsRecord DisplaySettings;
extern ChimeSettingsRecord ChimeSettings;

// Only decimal digits (spaces ignored), built with unsigned wrap, then checked against
// low..high; anything else gives the default.
uint16_t ReadSettingInt(LPCSTR section, LPCSTR key, uint16_t def, uint16_t low, uint16_t high);
uint32_t ReadSettingLong(LPCSTR section, LPCSTR key, uint32_t def, uint32_t low, uint32_t high);
void WriteSettingInt(LPCSTR section, LPCSTR key, uint16_t value);
void WriteSettingLong(LPCSTR section, LPCSTR key, uint32_t value);

void LoadFontSettings();
void LoadDisplaySettings();
void LoadChimeSettings();
void SaveFontSettings();
void SaveDisplaySettings();
void SaveChimeSettings();

// Creates the alarm table and reads every section; 1, or 0 when memory ran out.
int LoadAllSettings();

// Puts the three records back to their initial values (a fresh session in the same process).
void ResetSettings();

// The settings file QUORVEL.INI: the [Font], [Display] and [Midi] records with the keys they
// are read from. The number rules are in setting_numbers.h.
#pragma once

#include <cstdint>

#include "platform/gdi.h"
#include "platform/types.h"

// Field names are the INI keys. The member initialisers are the defaults of a missing file,
// and the only place they are written down.
struct FontSettingsRecord {
  COLORREF TextColor = 0x00C0C0C0;  // red in the low byte, then green, then blue
  LOGFONT font{.lfWeight = 700,     // lfHeight is never read or written
               .lfOutPrecision = 3,
               .lfClipPrecision = 2,
               .lfQuality = 1,
               .lfPitchAndFamily = 34,
               .lfFaceName = "Arial"};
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

void LoadFontSettings();
void LoadDisplaySettings();
void LoadChimeSettings();
void SaveFontSettings();
void SaveDisplaySettings();
void SaveChimeSettings();

// Puts the three records back to their initial values (a fresh session in the same process).
void ResetSettings();

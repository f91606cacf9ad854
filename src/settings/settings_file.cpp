#include "settings/settings_file.h"

#include "alarms/alarm_store.h"
#include "common/text_ring.h"
#include "platform/windows.h"

FontSettingsRecord FontSettings;
DisplaySettingsRecord DisplaySettings;
ChimeSettingsRecord ChimeSettings;

namespace {

// The value text of a key with its spaces removed; false when there is nothing to read.
bool ReadDigits(LPCSTR section, LPCSTR key, char* text, int size) {
  if (GetPrivateProfileString(section, key, "", text, size, kSettingsFileName) == 0) return false;
  StripSpaces(text);
  return text[0] != '\0';
}

// Decimal digits only, accumulated with the wrap of T; false on any other character.
template <class T>
bool ParseDigits(const char* text, T* value) {
  T v = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = static_cast<T>(v * 10u + static_cast<T>(*p - '0'));
  }
  *value = v;
  return true;
}

// A 16-bit key of a record with its default and accepted range.
template <class Record>
struct NumberKey {
  const char* key;
  uint16_t Record::*field;
  uint16_t def, low, high;
};
using DisplayKey = NumberKey<DisplaySettingsRecord>;

// [Midi] in the order of reading and writing.
constexpr NumberKey<ChimeSettingsRecord> kMidiKeys[] = {
    {"Chord", &ChimeSettingsRecord::Chord, 2, 0, 7},
    {"Enable", &ChimeSettingsRecord::Enable, 1, 0, 1},
    {"Patch", &ChimeSettingsRecord::Patch, 4, 0, 127},
    {"Pitch", &ChimeSettingsRecord::Pitch, 24, 0, 48},
    {"Sort", &ChimeSettingsRecord::Sort, 0, 0, 1},
    {"Speed", &ChimeSettingsRecord::Speed, 120, 60, 180},
    {"Tune", &ChimeSettingsRecord::Tune, 0, 0, 2},
    {"Volume", &ChimeSettingsRecord::Volume, 64, 1, 127},
    {"Mute", &ChimeSettingsRecord::Mute, 0, 0, 1},
    {"MuteFrom", &ChimeSettingsRecord::MuteFrom, 23, 0, 23},
    {"MuteTo", &ChimeSettingsRecord::MuteTo, 7, 0, 23},
};

// [Display] in the order of writing; reading takes ClockText first after ClockPosition.
constexpr DisplayKey kClockPosition = {"ClockPosition", &DisplaySettingsRecord::ClockPosition, 5, 0,
                                       5};
constexpr DisplayKey kDateFormat = {"DateFormat", &DisplaySettingsRecord::DateFormat, 0, 0, 5};
constexpr DisplayKey kDisplayOrder = {"DisplayOrder", &DisplaySettingsRecord::DisplayOrder, 8, 0,
                                      10};
constexpr DisplayKey kTimeFormat = {"TimeFormat", &DisplaySettingsRecord::TimeFormat, 0, 0, 2};
constexpr DisplayKey kClockText = {"ClockText", &DisplaySettingsRecord::ClockText, 0, 0, 2};
constexpr const DisplayKey* kDisplayReadOrder[] = {&kClockPosition, &kClockText, &kDateFormat,
                                                   &kDisplayOrder, &kTimeFormat};
constexpr const DisplayKey* kDisplayWriteOrder[] = {&kClockPosition, &kDateFormat, &kDisplayOrder,
                                                    &kTimeFormat, &kClockText};

// A LOGFONT field with its default. The signed 16-bit fields admit every 16-bit value, 32768..65535
// standing for negatives; the byte fields keep the low byte.
template <class T>
struct FontKey {
  const char* key;
  T LOGFONT::*field;
  uint16_t def;
};
constexpr FontKey<int16_t> kFontWordKeys[] = {
    {"Width", &LOGFONT::lfWidth, 0},
    {"Escapement", &LOGFONT::lfEscapement, 0},
    {"Orientation", &LOGFONT::lfOrientation, 0},
    {"Weight", &LOGFONT::lfWeight, 700},
};
constexpr FontKey<BYTE> kFontByteKeys[] = {
    {"Italic", &LOGFONT::lfItalic, 0},
    {"CharSet", &LOGFONT::lfCharSet, 0},
    {"OutPrecision", &LOGFONT::lfOutPrecision, 3},
    {"ClipPrecision", &LOGFONT::lfClipPrecision, 2},
    {"Quality", &LOGFONT::lfQuality, 1},
    {"PitchAndFamily", &LOGFONT::lfPitchAndFamily, 34},
};

}  // namespace

uint16_t ReadSettingInt(LPCSTR section, LPCSTR key, uint16_t def, uint16_t low, uint16_t high) {
  char text[128];
  uint16_t value = 0;
  if (!ReadDigits(section, key, text, sizeof text) || !ParseDigits(text, &value)) return def;
  return (value >= low && value <= high) ? value : def;
}

uint32_t ReadSettingLong(LPCSTR section, LPCSTR key, uint32_t def, uint32_t low, uint32_t high) {
  char text[128];
  uint32_t value = 0;
  if (!ReadDigits(section, key, text, sizeof text) || !ParseDigits(text, &value)) return def;
  return (value >= low && value <= high) ? value : def;
}

void WriteSettingInt(LPCSTR section, LPCSTR key, uint16_t value) {
  LPSTR text = NextTextBuffer();
  wsprintf(text, "%u", static_cast<unsigned>(value));
  WritePrivateProfileString(section, key, text, kSettingsFileName);
}

void WriteSettingLong(LPCSTR section, LPCSTR key, uint32_t value) {
  LPSTR text = NextTextBuffer();
  wsprintf(text, "%lu", static_cast<DWORD>(value));
  WritePrivateProfileString(section, key, text, kSettingsFileName);
}

void LoadFontSettings() {
  FontSettings.TextColor = ReadSettingLong("Font", "TextColor", 12632256, 0, 16777215);
  FontSettings.PointSize = ReadSettingInt("Font", "PointSize", 36, 18, 72);
  FontSettings.font = LOGFONT{};
  for (const auto& k : kFontWordKeys)
    FontSettings.font.*k.field =
        static_cast<int16_t>(ReadSettingInt("Font", k.key, k.def, 0, 65535));
  for (const auto& k : kFontByteKeys)
    FontSettings.font.*k.field = LOBYTE(ReadSettingInt("Font", k.key, k.def, 0, 255));
  GetPrivateProfileString("Font", "FaceName", "Arial", FontSettings.font.lfFaceName,
                          sizeof FontSettings.font.lfFaceName, kSettingsFileName);
}

void LoadDisplaySettings() {
  for (const DisplayKey* k : kDisplayReadOrder)
    DisplaySettings.*k->field = ReadSettingInt("Display", k->key, k->def, k->low, k->high);
}

void LoadChimeSettings() {
  for (const auto& k : kMidiKeys)
    ChimeSettings.*k.field = ReadSettingInt("Midi", k.key, k.def, k.low, k.high);
}

void SaveFontSettings() {
  WriteSettingLong("Font", "TextColor", FontSettings.TextColor);
  WriteSettingInt("Font", "PointSize", FontSettings.PointSize);
  for (const auto& k : kFontWordKeys)
    WriteSettingInt("Font", k.key, static_cast<uint16_t>(FontSettings.font.*k.field));
  for (const auto& k : kFontByteKeys)
    WriteSettingInt("Font", k.key, static_cast<uint16_t>(FontSettings.font.*k.field));
  WritePrivateProfileString("Font", "FaceName", FontSettings.font.lfFaceName, kSettingsFileName);
}

void SaveDisplaySettings() {
  for (const DisplayKey* k : kDisplayWriteOrder)
    WriteSettingInt("Display", k->key, DisplaySettings.*k->field);
}

void SaveChimeSettings() {
  for (const auto& k : kMidiKeys) WriteSettingInt("Midi", k.key, ChimeSettings.*k.field);
}

int LoadAllSettings() {
  if (!CreateAlarmTable()) return 0;
  LoadFontSettings();
  LoadDisplaySettings();
  LoadDirtySlots();
  LoadChimeSettings();
  LoadEventSnooze();
  return 1;
}

void ResetSettings() {
  FontSettings = FontSettingsRecord{};
  DisplaySettings = DisplaySettingsRecord{};
  ChimeSettings = ChimeSettingsRecord{};
}

/*
 * Moves the font, display and chime settings between three global records and the settings file.
 * Small tables pair each key name with a pointer to the field it fills, and for most numbers an
 * accepted range, so that loading and saving walk the same descriptions. Each number passes
 * through the digit and range rules of ReadSettingInt or ReadSettingLong, and one that fails them
 * falls back to the field's initial value. Loading overwrites the record in memory and saving
 * writes it out as it stands, without a range check. The loads do not depend on one another and
 * can be repeated.
 */
#include "settings/settings_file.h"

#include "platform/windows.h"
#include "settings/setting_numbers.h"

// These three start with the defaults from their member initialisers, so they hold usable values
// even before the first load.
FontSettingsRecord FontSettings;
DisplaySettingsRecord DisplaySettings;
ChimeSettingsRecord ChimeSettings;

namespace {

// A missing or unusable key gives the field's initial value.
template <class Record>
constexpr Record kDefaults{};

// A 16-bit key of a record with its accepted range.
template <class Record>
struct NumberKey {
  const char* key;
  // A pointer to member, so that one table row serves for reading, for writing and for finding the
  // default in another instance of the record.
  uint16_t Record::*field;
  // Both ends are included. A value outside them is replaced by the default, not moved to the
  // nearest end.
  uint16_t low, high;
};
using DisplayKey = NumberKey<DisplaySettingsRecord>;

template <class Record>
uint16_t ReadKey(LPCSTR section, const NumberKey<Record>& k) {
  // The default is taken through the same member pointer as the target, so the two cannot drift
  // apart. For Speed, 200 lies outside 60..180 and gives 120. The digits wrap at 16 bits before
  // the range check, so 65656 becomes 65656 - 65536 = 120 and is accepted.
  return ReadSettingInt(section, k.key, kDefaults<Record>.*k.field, k.low, k.high);
}

// [Midi] in the order of reading and writing.
constexpr NumberKey<ChimeSettingsRecord> kMidiKeys[] = {
    {"Chord", &ChimeSettingsRecord::Chord, 0, 7},
    {"Enable", &ChimeSettingsRecord::Enable, 0, 1},
    {"Patch", &ChimeSettingsRecord::Patch, 0, 127},
    {"Pitch", &ChimeSettingsRecord::Pitch, 0, 48},
    {"Sort", &ChimeSettingsRecord::Sort, 0, 1},
    {"Speed", &ChimeSettingsRecord::Speed, 60, 180},
    {"Tune", &ChimeSettingsRecord::Tune, 0, 2},
    {"Volume", &ChimeSettingsRecord::Volume, 1, 127},
    {"Mute", &ChimeSettingsRecord::Mute, 0, 1},
    {"MuteFrom", &ChimeSettingsRecord::MuteFrom, 0, 23},
    {"MuteTo", &ChimeSettingsRecord::MuteTo, 0, 23},
};

// [Display] in the order of writing; reading takes ClockText first after ClockPosition.
constexpr DisplayKey kClockPosition = {"ClockPosition", &DisplaySettingsRecord::ClockPosition, 0,
                                       5};
constexpr DisplayKey kDateFormat = {"DateFormat", &DisplaySettingsRecord::DateFormat, 0, 5};
// The upper limit matches the last display order in the string table, 423 + 10 = 433. A new order
// needs both a text there and a higher limit here.
constexpr DisplayKey kDisplayOrder = {"DisplayOrder", &DisplaySettingsRecord::DisplayOrder, 0, 10};
constexpr DisplayKey kTimeFormat = {"TimeFormat", &DisplaySettingsRecord::TimeFormat, 0, 2};
constexpr DisplayKey kClockText = {"ClockText", &DisplaySettingsRecord::ClockText, 0, 2};
// A new display key has to be entered in this array and in the write array; in only one of them it
// would be saved but not loaded, or loaded but not saved.
constexpr const DisplayKey* kDisplayReadOrder[] = {&kClockPosition, &kClockText, &kDateFormat,
                                                   &kDisplayOrder, &kTimeFormat};
constexpr const DisplayKey* kDisplayWriteOrder[] = {&kClockPosition, &kDateFormat, &kDisplayOrder,
                                                    &kTimeFormat, &kClockText};

// A LOGFONT field. The signed 16-bit fields admit every 16-bit value, 32768..65535 standing
// for negatives; the byte fields keep the low byte.
template <class T>
struct FontKey {
  const char* key;
  // T must be the exact type of the LOGFONT member, which is why the 16-bit and the byte fields
  // need separate tables.
  T LOGFONT::*field;
};
constexpr FontKey<int16_t> kFontWordKeys[] = {
    {"Width", &LOGFONT::lfWidth},
    {"Escapement", &LOGFONT::lfEscapement},
    {"Orientation", &LOGFONT::lfOrientation},
    {"Weight", &LOGFONT::lfWeight},
};
constexpr FontKey<BYTE> kFontByteKeys[] = {
    {"Italic", &LOGFONT::lfItalic},
    {"CharSet", &LOGFONT::lfCharSet},
    {"OutPrecision", &LOGFONT::lfOutPrecision},
    {"ClipPrecision", &LOGFONT::lfClipPrecision},
    {"Quality", &LOGFONT::lfQuality},
    {"PitchAndFamily", &LOGFONT::lfPitchAndFamily},
    // Kept since the font chooser offers them; a file without them reads as before.
    {"Underlined", &LOGFONT::lfUnderline},
    {"StruckOut", &LOGFONT::lfStrikeOut},
};
constexpr const FontSettingsRecord& kFontDefaults = kDefaults<FontSettingsRecord>;

}  // namespace

void LoadFontSettings() {
  // A colour needs 24 bits, up to 16777215 = 0xFFFFFF, so it goes through the 32-bit reader; the
  // 16-bit one would wrap it.
  FontSettings.TextColor =
      ReadSettingLong("Font", "TextColor", kFontDefaults.TextColor, 0, 16777215);
  FontSettings.PointSize = ReadSettingInt("Font", "PointSize", kFontDefaults.PointSize, 18, 72);
  // Starts from a fresh LOGFONT so that a field without a key, such as lfHeight, keeps nothing
  // from an earlier font.
  FontSettings.font = LOGFONT{};
  // The default goes in as unsigned and the result comes back as signed: a stored 65436 becomes
  // 65436 - 65536 = -100.
  for (const auto& k : kFontWordKeys)
    FontSettings.font.*k.field = static_cast<int16_t>(ReadSettingInt(
        "Font", k.key, static_cast<uint16_t>(kFontDefaults.font.*k.field), 0, 65535));
  // With the limit of 255, LOBYTE only narrows the type. A stored 300 gives the default and not
  // its low byte, 44.
  for (const auto& k : kFontByteKeys)
    FontSettings.font.*k.field =
        LOBYTE(ReadSettingInt("Font", k.key, kFontDefaults.font.*k.field, 0, 255));
  // The face name is text and skips the number rules. The size passed is that of the field itself,
  // so a longer name is cut to fit.
  GetPrivateProfileString("Font", "FaceName", kFontDefaults.font.lfFaceName,
                          FontSettings.font.lfFaceName, sizeof FontSettings.font.lfFaceName,
                          kSettingsFileName);
}

void LoadDisplaySettings() {
  for (const DisplayKey* k : kDisplayReadOrder) DisplaySettings.*k->field = ReadKey("Display", *k);
}

// MuteFrom may be greater than MuteTo, and no order is forced here: ChimeMuted takes such a pair
// as a window across midnight. The defaults 23 and 7 mute the hours 23 and 0 to 6, while equal
// hours mute nothing.
void LoadChimeSettings() {
  for (const auto& k : kMidiKeys) ChimeSettings.*k.field = ReadKey("Midi", k);
}

void SaveFontSettings() {
  WriteSettingLong("Font", "TextColor", FontSettings.TextColor);
  WriteSettingInt("Font", "PointSize", FontSettings.PointSize);
  // The cast keeps negatives readable: -100 is written as 65436, whereas a minus sign would fail
  // the digits-only reader and bring back the default.
  for (const auto& k : kFontWordKeys)
    WriteSettingInt("Font", k.key, static_cast<uint16_t>(FontSettings.font.*k.field));
  for (const auto& k : kFontByteKeys)
    WriteSettingInt("Font", k.key, static_cast<uint16_t>(FontSettings.font.*k.field));
  WritePrivateProfileString("Font", "FaceName", FontSettings.font.lfFaceName, kSettingsFileName);
}

// Values go out unchecked, so one outside its key's range is stored but read back as the default
// at the next load.
void SaveDisplaySettings() {
  for (const DisplayKey* k : kDisplayWriteOrder)
    WriteSettingInt("Display", k->key, DisplaySettings.*k->field);
}

void SaveChimeSettings() {
  for (const auto& k : kMidiKeys) WriteSettingInt("Midi", k.key, ChimeSettings.*k.field);
}

// Changes memory only; the settings file keeps its contents, and a later load brings them back.
void ResetSettings() {
  FontSettings = FontSettingsRecord{};
  DisplaySettings = DisplaySettingsRecord{};
  ChimeSettings = ChimeSettingsRecord{};
}

/*
 * Checks how the settings sections and the alarms travel between QUORVEL.INI and the global
 * records. A test writes INI text into a temporary directory, calls a load function and looks at
 * the records, or fills the records, saves them and looks at the raw text in the file. Since the
 * records are shared globals, the fixture resets them before a test, and the round trips reset
 * them again between save and load, so that a value found afterwards must have come from the file.
 */
#include "settings/settings_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "alarms/alarm_store.h"
#include "common/app_state.h"
#include "common/text_ring.h"
#include "drivers/headless/headless_driver.h"
#include "platform/windows.h"
#include "settings/all_settings.h"
#include "settings/setting_numbers.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Gives a test a private directory, a headless driver and fresh global state. The alarm table is
// not covered by TearDown, so tests that call LoadAllSettings release it themselves with
// ResetAlarmStore.
class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Redirects the settings file to the temporary directory. It has to come before any load or
    // save, and the last argument makes it replace a value already set in the environment.
    setenv("QUORVEL_WINDIR", dir_.c_str(), 1);
    // The platform's windows and clock need a driver: the headless one.
    platform::SetCurrentDriver(std::make_unique<platform::HeadlessDriver>());
    ResetAppState();
    // A fatal failure here keeps the test body from running, so no test works without the text
    // ring.
    ASSERT_EQ(AllocateTextRing(), 1);
    ResetSettings();
  }
  // Runs before the members are destroyed, so the variable is gone by the time the temporary
  // directory is.
  void TearDown() override {
    ResetTextRing();
    platform::SetCurrentDriver(nullptr);
    unsetenv("QUORVEL_WINDIR");
  }
  fs::path IniPath() const { return fs::path(dir_) / "QUORVEL.INI"; }
  void WriteIni(const std::string& text) const {
    // Replaces the whole file, so table-driven cases don't see each other's keys. The stream is a
    // temporary and closes at the end of the statement, so the text is on disk before a load
    // follows. Binary mode keeps the line endings as given.
    std::ofstream(IniPath(), std::ios::binary) << text;
  }
  std::string ReadIni() const {
    std::ifstream in(IniPath(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The raw value text of a key, or "<missing>".
  std::string Raw(const char* section, const char* key) const {
    char buffer[256];
    // The fallback text lets a test tell an absent key from one stored with an empty value.
    GetPrivateProfileString(section, key, "<missing>", buffer, sizeof buffer, kSettingsFileName);
    return buffer;
  }
  // Key names of a section in file order.
  std::vector<std::string> KeysOf(const char* section) const {
    char buffer[2048];
    // With a null key name the call returns the names of the section's keys, one after another,
    // each ended by a zero byte and the list by one more. The loop stops at that empty name or
    // after n characters.
    int n = GetPrivateProfileString(section, nullptr, "", buffer, sizeof buffer, kSettingsFileName);
    std::vector<std::string> keys;
    for (const char* p = buffer; p < buffer + n && *p; p += std::strlen(p) + 1)
      keys.emplace_back(p);
    return keys;
  }

  // Must stay above dir_, which is initialised from it: members are constructed in the order they
  // are declared.
  quorvel::test::TempDir temp_{"quorvel-settings"};
  std::string dir_ = temp_.path();
};

// One value text with the default and the inclusive bounds handed to the reader; why is printed
// when the case fails.
struct IntCase {
  const char* text;
  uint16_t def, low, high, expected;
  const char* why;
};

// Spaces are dropped, and anything else that is not a digit gives the default. A number outside
// the bounds also gives the default and is not pulled to the nearest bound: 128 with 1 to 127
// yields 64. The bounds are applied after the wrap to 16 bits, so 65539 becomes 65539 - 65536 = 3
// and passes.
const IntCase kIntCases[] = {
    {"120", 64, 60, 180, 120, "plain digits"},
    {"1 2 0", 64, 60, 180, 120, "spaces inside the digits are removed"},
    {"  9 0  ", 64, 1, 127, 90, "spaces around the digits"},
    {"007", 64, 1, 127, 7, "leading zeros"},
    {"+90", 64, 1, 127, 64, "a sign is not a digit"},
    {"-90", 64, 1, 127, 64, "a minus sign is not a digit"},
    {"0", 64, 1, 127, 64, "below the range"},
    {"128", 64, 1, 127, 64, "above the range"},
    {"1", 64, 1, 127, 1, "the low bound is inside"},
    {"127", 64, 1, 127, 127, "the high bound is inside"},
    {"65539", 4, 0, 127, 3, "wraps modulo 65536 before the range test"},
    {"65536", 9, 0, 65535, 0, "wraps to 0"},
    {"131073", 9, 0, 65535, 1, "wraps twice"},
    {"65535", 9, 0, 65535, 65535, "the largest 16-bit value"},
    {"0xFF", 4, 0, 127, 4, "hexadecimal is not decimal"},
    {"FF", 4, 0, 127, 4, "letters"},
    {"12.0", 4, 0, 127, 4, "a decimal point"},
    {"1\t2", 4, 0, 127, 4, "a tab is not a space"},
    {"12 ; note", 4, 0, 127, 4, "a trailing comment"},
    {"", 36, 18, 72, 36, "an empty value"},
};

TEST_F(SettingsFileTest, ReadSettingIntFollowsTheDigitRules) {
  for (const IntCase& c : kIntCases) {
    WriteIni(std::string("[Midi]\nValue=") + c.text + "\n");
    EXPECT_EQ(ReadSettingInt("Midi", "Value", c.def, c.low, c.high), c.expected)
        << '"' << c.text << "\": " << c.why;
  }
}

// The range applies to what the file holds, not to the default: 500 comes back although the bounds
// are 0 to 10. A caller therefore has to pass a default that is usable as it stands.
TEST_F(SettingsFileTest, MissingKeyGivesTheDefaultUnchecked) {
  WriteIni("[Midi]\nOther=3\n");
  EXPECT_EQ(ReadSettingInt("Midi", "Value", 500, 0, 10), 500);
  EXPECT_EQ(ReadSettingInt("midi", "other", 500, 0, 10), 3) << "names match without regard to case";
  EXPECT_EQ(ReadSettingLong("Nowhere", "Value", 4000000000u, 0, 10), 4000000000u);
}

// The 32-bit counterpart of IntCase; default and bounds are the same for the whole table and stand
// in the call.
struct LongCase {
  const char* text;
  uint32_t expected;
  const char* why;
};

// 12632256 is the default, so it marks a rejected text. 4294967551 is 4294967296 + 255 and wraps
// to 255, while 16777216 doesn't wrap in 32 bits and fails the upper bound of 24 bits.
const LongCase kTextColorCases[] = {
    {"255", 255, "red"},
    {"16777215", 16777215, "white, the top of the range"},
    {"16777216", 12632256, "one above the range"},
    {"0xFF", 12632256, "hexadecimal"},
    {"4294967296", 0, "wraps modulo 2^32 to 0, which is in range"},
    {"4294967551", 255, "wraps modulo 2^32"},
    {"1 6 7 1 1 6 8 0", 16711680, "spaces inside"},
    {"-1", 12632256, "sign"},
};

TEST_F(SettingsFileTest, ReadSettingLongBuildsAndComparesIn32Bits) {
  for (const LongCase& c : kTextColorCases) {
    WriteIni(std::string("[Font]\nTextColor=") + c.text + "\n");
    EXPECT_EQ(ReadSettingLong("Font", "TextColor", 12632256, 0, 16777215), c.expected)
        << '"' << c.text << "\": " << c.why;
  }
}

// Negative values go out as their unsigned bit pattern, -25536 as 65536 - 25536 = 40000. A written
// minus sign would be rejected by the reader, which would then return the default.
TEST_F(SettingsFileTest, NumbersAreWrittenUnsigned) {
  WriteSettingInt("Font", "Width", static_cast<uint16_t>(int16_t{-25536}));
  WriteSettingInt("Font", "Weight", 65535);
  WriteSettingLong("Alarm", "NextAlarm0", 4294967295u);
  WriteSettingLong("Alarm", "OneShot0", 0);
  EXPECT_EQ(Raw("Font", "Width"), "40000");
  EXPECT_EQ(Raw("Font", "Weight"), "65535");
  EXPECT_EQ(Raw("Alarm", "NextAlarm0"), "4294967295");
  EXPECT_EQ(Raw("Alarm", "OneShot0"), "0");
}

// The records' initial values are the defaults: a load from no file gives them back exactly.
TEST_F(SettingsFileTest, NoFileGivesBackTheInitialRecords) {
  // The records are filled with values other than the defaults first, so a field that a load
  // skipped would show up.
  FontSettings.TextColor = 1;
  FontSettings.font = LOGFONT{};
  FontSettings.PointSize = 50;
  DisplaySettings = DisplaySettingsRecord{9, 9, 9, 9, 9};
  ChimeSettings.Speed = 61;
  ChimeSettings.MuteTo = 1;
  LoadFontSettings();
  LoadDisplaySettings();
  LoadChimeSettings();

  const FontSettingsRecord font;
  EXPECT_EQ(FontSettings.TextColor, font.TextColor);
  EXPECT_EQ(FontSettings.PointSize, font.PointSize);
  // Comparing the raw bytes also covers the part of the face name behind its terminator, so
  // leftovers of a longer name would fail the test.
  EXPECT_EQ(std::memcmp(&FontSettings.font, &font.font, sizeof(LOGFONT)), 0);
  const DisplaySettingsRecord display;
  EXPECT_EQ(std::memcmp(&DisplaySettings, &display, sizeof display), 0);
  const ChimeSettingsRecord chimes;
  EXPECT_EQ(std::memcmp(&ChimeSettings, &chimes, sizeof chimes), 0);
}

// Pins the defaults as literal numbers. The test before it compares with freshly built records and
// would still pass if an initial value were changed by mistake.
TEST_F(SettingsFileTest, NoFileGivesEveryDefaultAndCreatesNothing) {
  FontSettings.PointSize = 50;
  DisplaySettings.ClockPosition = 1;
  ChimeSettings.Volume = 3;
  LoadFontSettings();
  LoadDisplaySettings();
  LoadChimeSettings();

  EXPECT_EQ(FontSettings.TextColor, 12632256u);
  EXPECT_EQ(FontSettings.PointSize, 36);
  const LOGFONT& f = FontSettings.font;
  EXPECT_EQ(f.lfHeight, 0);
  EXPECT_EQ(f.lfWidth, 0);
  EXPECT_EQ(f.lfEscapement, 0);
  EXPECT_EQ(f.lfOrientation, 0);
  EXPECT_EQ(f.lfWeight, 700);
  EXPECT_EQ(f.lfItalic, 0);
  EXPECT_EQ(f.lfCharSet, 0);
  EXPECT_EQ(f.lfOutPrecision, 3);
  EXPECT_EQ(f.lfClipPrecision, 2);
  EXPECT_EQ(f.lfQuality, 1);
  EXPECT_EQ(f.lfPitchAndFamily, 34);
  EXPECT_STREQ(f.lfFaceName, "Arial");

  const DisplaySettingsRecord& d = DisplaySettings;
  EXPECT_EQ(d.ClockText, 0);
  EXPECT_EQ(d.ClockPosition, 5);
  EXPECT_EQ(d.DateFormat, 0);
  EXPECT_EQ(d.DisplayOrder, 8);
  EXPECT_EQ(d.TimeFormat, 0);

  const ChimeSettingsRecord& c = ChimeSettings;
  // Listed in the key order of the [Midi] section, so the index in a failure message points to the
  // key.
  const uint16_t expected[] = {2, 1, 4, 24, 0, 120, 0, 64, 0, 23, 7};
  const uint16_t got[] = {c.Chord, c.Enable, c.Patch, c.Pitch,    c.Sort,  c.Speed,
                          c.Tune,  c.Volume, c.Mute,  c.MuteFrom, c.MuteTo};
  for (size_t i = 0; i < std::size(expected); ++i)
    EXPECT_EQ(got[i], expected[i]) << "[Midi] key " << i;

  EXPECT_TRUE(fs::is_empty(dir_)) << "reading must not create the file";
}

// The signed font fields accept the full 16-bit range and reinterpret it: 40000 is stored as 40000
// - 65536 = -25536 and 65535 as -1. Byte fields are limited to 0 to 255 before they are stored, so
// 256 is refused, not cut to its low byte.
TEST_F(SettingsFileTest, FontFieldsTakeEvery16BitValueAndKeepOnlyBytes) {
  WriteIni(
      "[Font]\nWidth=40000\nEscapement=65535\nOrientation=900\nWeight=400\nItalic=255\n"
      "CharSet=256\nQuality=1 0\nHeight=20\nUnderline=1\nStrikeOut=1\nPointSize=17\n");
  // Set beforehand to show that loading overwrites both fields, even though the file offers no key
  // for them that is read.
  FontSettings.font.lfHeight = 99;
  FontSettings.font.lfUnderline = 1;
  LoadFontSettings();
  const LOGFONT& f = FontSettings.font;
  EXPECT_EQ(f.lfWidth, -25536);
  EXPECT_EQ(f.lfEscapement, -1);
  EXPECT_EQ(f.lfOrientation, 900);
  EXPECT_EQ(f.lfWeight, 400);
  EXPECT_EQ(f.lfItalic, 255);
  EXPECT_EQ(f.lfCharSet, 0) << "256 is outside 0..255: the default";
  EXPECT_EQ(f.lfQuality, 10);
  EXPECT_EQ(f.lfHeight, 0) << "lfHeight is never read; loading sets it to 0";
  // The file says Underline=1, but the key that is read is Underlined, so this is the default.
  EXPECT_EQ(f.lfUnderline, 0);
  EXPECT_EQ(f.lfStrikeOut, 0);
  EXPECT_EQ(FontSettings.PointSize, 36) << "17 is below 18";
}

// The value must survive as a bit pattern: read as 40000, held as -25536, and written as 40000
// again.
TEST_F(SettingsFileTest, Width40000RoundTrips) {
  WriteIni("[Font]\nWidth=40000\n");
  LoadFontSettings();
  ASSERT_EQ(FontSettings.font.lfWidth, -25536);
  SaveFontSettings();
  EXPECT_EQ(Raw("Font", "Width"), "40000");
  ResetSettings();
  LoadFontSettings();
  EXPECT_EQ(FontSettings.font.lfWidth, -25536);
}

// Underline and strike-out, which the font chooser offers, are kept under keys of their own; a
// file from before them reads as not underlined and not struck out.
TEST_F(SettingsFileTest, UnderlinedAndStruckOutRoundTripAndAreOffInAnOlderFile) {
  // The last case covers both ways a value is refused: x is not a digit, and 256 does not fit a
  // byte.
  const struct {
    const char* file;
    BYTE underline, strikeOut;
  } cases[] = {
      {"[Font]\nPointSize=20\n", 0, 0},
      {"[Font]\nUnderlined=1\n", 1, 0},
      {"[Font]\nStruckOut=1\nUnderlined=0\n", 0, 1},
      {"[Font]\nUnderlined=x\nStruckOut=256\n", 0, 0},
  };
  for (const auto& c : cases) {
    WriteIni(c.file);
    // 7 is neither in the files nor the default, so a flag the load left alone is recognised.
    FontSettings.font.lfUnderline = 7;
    FontSettings.font.lfStrikeOut = 7;
    LoadFontSettings();
    EXPECT_EQ(FontSettings.font.lfUnderline, c.underline) << c.file;
    EXPECT_EQ(FontSettings.font.lfStrikeOut, c.strikeOut) << c.file;
  }
  FontSettings.font.lfUnderline = 1;
  FontSettings.font.lfStrikeOut = 1;
  SaveFontSettings();
  EXPECT_EQ(Raw("Font", "Underlined"), "1");
  EXPECT_EQ(Raw("Font", "StruckOut"), "1");
  ResetSettings();
  LoadFontSettings();
  EXPECT_EQ(FontSettings.font.lfUnderline, 1);
  EXPECT_EQ(FontSettings.font.lfStrikeOut, 1);
}

// Unlike in numbers, spaces inside the name are kept. The long name has 36 characters and is cut
// to 31, ending in 01234, because the 32 characters of lfFaceName include the terminator.
TEST_F(SettingsFileTest, FaceNameMissingEmptyLongAndSpaced) {
  struct Case {
    const char* file;
    const char* expected;
  } cases[] = {
      {"[Font]\nPointSize=20\n", "Arial"},
      {"[Font]\nFaceName=\n", ""},
      {"[Font]\nFaceName=Times New Roman\n", "Times New Roman"},
      {"[Font]\nFaceName=ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\n",
       "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"},
  };
  for (const Case& c : cases) {
    WriteIni(c.file);
    LoadFontSettings();
    EXPECT_STREQ(FontSettings.font.lfFaceName, c.expected) << c.file;
  }
}

// An empty face name is saved as an empty value, not dropped, so it does not come back as Arial.
TEST_F(SettingsFileTest, FaceNameRoundTrips) {
  // The last name has 31 characters and fills lfFaceName exactly. The file stays in place from one
  // name to the next, so a save must also replace what an earlier round wrote.
  for (const char* name : {"", "Times New Roman", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"}) {
    ResetSettings();
    LoadFontSettings();
    std::strcpy(FontSettings.font.lfFaceName, name);
    SaveFontSettings();
    EXPECT_EQ(Raw("Font", "FaceName"), name);
    // Drops the name from memory, so the comparison below sees what the load brought back.
    ResetSettings();
    LoadFontSettings();
    EXPECT_STREQ(FontSettings.font.lfFaceName, name);
  }
}

TEST_F(SettingsFileTest, FontSavesItsKeysInOrderAndNotTheUnreadOnes) {
  FontSettings.TextColor = 0x00FF8040;
  FontSettings.PointSize = 48;
  // lfHeight has no key, so this value must neither reach the file nor return after the load.
  FontSettings.font.lfHeight = -64;
  FontSettings.font.lfUnderline = 1;
  FontSettings.font.lfWeight = 400;
  FontSettings.font.lfPitchAndFamily = 0xFF;
  std::strcpy(FontSettings.font.lfFaceName, "DejaVu Sans");
  SaveFontSettings();
  const std::vector<std::string> order = {
      "TextColor", "PointSize",      "Width",      "Escapement",   "Orientation",
      "Weight",    "Italic",         "CharSet",    "OutPrecision", "ClipPrecision",
      "Quality",   "PitchAndFamily", "Underlined", "StruckOut",    "FaceName"};
  // Compares the complete list, so a key that was added, left out or moved fails here. Extending
  // the section means extending this list.
  EXPECT_EQ(KeysOf("Font"), order);
  // 0x00FF8040 in decimal: 16711680 + 32832 = 16744512.
  EXPECT_EQ(Raw("Font", "TextColor"), "16744512");
  EXPECT_EQ(Raw("Font", "PitchAndFamily"), "255");
  EXPECT_EQ(Raw("Font", "FaceName"), "DejaVu Sans");

  // A copy is needed, as ResetSettings overwrites the global record the values would be compared
  // with.
  FontSettingsRecord saved = FontSettings;
  ResetSettings();
  LoadFontSettings();
  EXPECT_EQ(FontSettings.TextColor, saved.TextColor);
  EXPECT_EQ(FontSettings.PointSize, 48);
  EXPECT_EQ(FontSettings.font.lfHeight, 0);
  EXPECT_EQ(FontSettings.font.lfUnderline, 1) << "kept, as the font chooser offers it";
  EXPECT_EQ(FontSettings.font.lfStrikeOut, 0);
  EXPECT_EQ(FontSettings.font.lfWeight, 400);
  EXPECT_EQ(FontSettings.font.lfPitchAndFamily, 0xFF);
  EXPECT_STREQ(FontSettings.font.lfFaceName, "DejaVu Sans");
}

TEST_F(SettingsFileTest, DisplayAndMidiRoundTripInTheirKeyOrder) {
  // The record starts with ClockText, while the file lists that key last. The distinct numbers
  // reveal a save or load that mixes up the two orders.
  DisplaySettings = {2, 3, 4, 10,
                     1};  // ClockText, ClockPosition, DateFormat, DisplayOrder, TimeFormat
  // Several values sit right at a bound: chord 7, pitch 48 and volume 1 are accepted here, while
  // 8, 49 and 0 are refused in the out-of-range test.
  ChimeSettings = {7, 0, 127, 48, 1, 180, 2, 1, 1, 0, 23};
  SaveDisplaySettings();
  SaveChimeSettings();
  EXPECT_EQ(KeysOf("Display"),
            (std::vector<std::string>{"ClockPosition", "DateFormat", "DisplayOrder", "TimeFormat",
                                      "ClockText"}));
  EXPECT_EQ(KeysOf("Midi"),
            (std::vector<std::string>{"Chord", "Enable", "Patch", "Pitch", "Sort", "Speed", "Tune",
                                      "Volume", "Mute", "MuteFrom", "MuteTo"}));
  EXPECT_EQ(Raw("Display", "ClockText"), "2");
  EXPECT_EQ(Raw("Midi", "Speed"), "180");

  ResetSettings();
  LoadDisplaySettings();
  LoadChimeSettings();
  EXPECT_EQ(DisplaySettings.ClockText, 2);
  EXPECT_EQ(DisplaySettings.ClockPosition, 3);
  EXPECT_EQ(DisplaySettings.DateFormat, 4);
  EXPECT_EQ(DisplaySettings.DisplayOrder, 10);
  EXPECT_EQ(DisplaySettings.TimeFormat, 1);
  const ChimeSettingsRecord& c = ChimeSettings;
  const uint16_t expected[] = {7, 0, 127, 48, 1, 180, 2, 1, 1, 0, 23};
  const uint16_t got[] = {c.Chord, c.Enable, c.Patch, c.Pitch,    c.Sort,  c.Speed,
                          c.Tune,  c.Volume, c.Mute,  c.MuteFrom, c.MuteTo};
  for (size_t i = 0; i < std::size(expected); ++i)
    EXPECT_EQ(got[i], expected[i]) << "[Midi] key " << i;
}

// A refused value resets its own key and nothing else: DateFormat, ClockText and MuteTo keep what
// the file says among rejected neighbours. Patch is not refused, since 65539 has wrapped to 3
// before the range is tested.
TEST_F(SettingsFileTest, OutOfRangeValuesFallBackPerKey) {
  WriteIni(
      "[Display]\nClockPosition=6\nDateFormat=5\nDisplayOrder=11\nTimeFormat=3\nClockText=2\n"
      "[Midi]\nChord=8\nPatch=65539\nPitch=49\nSpeed=59\nVolume=0\nMuteFrom=24\nMuteTo=23\n");
  LoadDisplaySettings();
  LoadChimeSettings();
  EXPECT_EQ(DisplaySettings.ClockPosition, 5);
  EXPECT_EQ(DisplaySettings.DateFormat, 5);
  EXPECT_EQ(DisplaySettings.DisplayOrder, 8);
  EXPECT_EQ(DisplaySettings.TimeFormat, 0);
  EXPECT_EQ(DisplaySettings.ClockText, 2);
  EXPECT_EQ(ChimeSettings.Chord, 2);
  EXPECT_EQ(ChimeSettings.Patch, 3);
  EXPECT_EQ(ChimeSettings.Pitch, 24);
  EXPECT_EQ(ChimeSettings.Speed, 120);
  EXPECT_EQ(ChimeSettings.Volume, 64);
  EXPECT_EQ(ChimeSettings.MuteFrom, 23);
  EXPECT_EQ(ChimeSettings.MuteTo, 23);
}

// Each dialog's Cancel re-reads only its own section, so what another dialog confirmed stays.
TEST_F(SettingsFileTest, EachLoadReadsOnlyItsOwnSection) {
  WriteIni("[Font]\nPointSize=20\n[Display]\nClockPosition=1\n[Midi]\nTune=2\n");
  // These values differ from both the file and the defaults, so the checks can tell a section that
  // was left alone from one that was read or reset.
  FontSettings.PointSize = 60;
  DisplaySettings.ClockPosition = 3;
  ChimeSettings.Tune = 1;
  LoadDisplaySettings();
  EXPECT_EQ(DisplaySettings.ClockPosition, 1);
  EXPECT_EQ(FontSettings.PointSize, 60);
  EXPECT_EQ(ChimeSettings.Tune, 1);
  LoadChimeSettings();
  EXPECT_EQ(ChimeSettings.Tune, 2);
  EXPECT_EQ(FontSettings.PointSize, 60);
}

TEST_F(SettingsFileTest, SavingASectionKeepsTheRestOfTheFile) {
  const std::string before = "; my clock\n[Alarm]\nPerpetual0=1890\n\n[Midi]\nTune=2\nCustom=x\n";
  WriteIni(before);
  ChimeSettings.Tune = 1;
  SaveDisplaySettings();
  SaveChimeSettings();
  const std::string after = ReadIni();
  // A search from the end that may start at position 0 at the latest, so it tests whether the file
  // begins with this text. The new [Display] section may therefore appear anywhere after it.
  EXPECT_EQ(after.rfind("; my clock\n[Alarm]\nPerpetual0=1890\n", 0), 0u) << after;
  // A key the program does not know survives in a section that is being saved, because keys are
  // replaced one by one and the section is not rewritten as a whole.
  EXPECT_EQ(Raw("Midi", "Custom"), "x");
  EXPECT_EQ(Raw("Midi", "Tune"), "1");
}

// The table comes first: when it cannot be had, no section is read.
TEST_F(SettingsFileTest, LoadAllStopsBeforeReadingWhenTheTableCannotBeHad) {
  // The values in the file all differ from the defaults, so finding the defaults afterwards proves
  // that no section was read.
  WriteIni(
      "[Font]\nPointSize=20\n[Display]\nClockPosition=1\n[Midi]\nTune=2\n[Alarm]\nEventSnooze=9\n");
  snoozeMinutes = 5;
  // Makes the first resource creation fail; the call with 0 after the load switches this off
  // again, before the cleanup and the tests that follow.
  platform::FailNthResourceCreation(1);
  EXPECT_EQ(LoadAllSettings(), 0);
  platform::FailNthResourceCreation(0);
  EXPECT_EQ(AppState.alive, 0) << "the failure goes through AbortOnLowResources";
  EXPECT_EQ(FontSettings.PointSize, 36);
  EXPECT_EQ(DisplaySettings.ClockPosition, 5);
  EXPECT_EQ(ChimeSettings.Tune, 0);
  EXPECT_EQ(snoozeMinutes, 5);
  ResetAlarmStore();
}

TEST_F(SettingsFileTest, LoadAllReadsEverySectionAndTheAlarms) {
  WriteIni(
      "[Font]\nPointSize=20\nFaceName=\n[Display]\nClockPosition=1\n[Midi]\nTune=2\n"
      "[Alarm]\nEventSnooze=9\nOneShot4=2000000000\nReminder4=Dentist\n");
  ASSERT_EQ(LoadAllSettings(), 1);
  EXPECT_EQ(FontSettings.PointSize, 20);
  EXPECT_STREQ(FontSettings.font.lfFaceName, "");
  EXPECT_EQ(DisplaySettings.ClockPosition, 1);
  EXPECT_EQ(ChimeSettings.Tune, 2);
  EXPECT_EQ(snoozeMinutes, 9);
  // Fatal, because the lines below dereference the table.
  ASSERT_NE(AlarmTable, nullptr);
  EXPECT_EQ(AlarmTable[4].oneShot, 2000000000);
  EXPECT_STREQ(AlarmTable[4].reminder, "Dentist");
  // Loading must leave the slots unmarked, including slot 4, which was just filled from the file.
  for (int i = 0; i < kAlarmSlotCount; ++i) EXPECT_EQ(AlarmTable[i].dirty, 0) << "slot " << i;
  // Releases the table that LoadAllSettings set up, which the fixture does not do.
  ResetAlarmStore();
}

// Start-up only reads: an existing file stays byte for byte, a missing one is not created.
TEST_F(SettingsFileTest, StartUpWritesNothing) {
  // Full of things a rewrite would tidy up: a comment, CRLF line ends, spaces around the equals
  // sign and inside a number, and a snooze time that is not a number.
  const std::string file =
      "; kept as it is\r\n[Font]\r\nPointSize = 2 0\r\n[Alarm]\r\nPerpetual3=1890\r\n"
      "NextAlarm3=5\r\nEventSnooze=x\r\n";
  WriteIni(file);
  ASSERT_EQ(LoadAllSettings(), 1);
  // Shows that the file was really read, so the unchanged bytes below are not the result of a load
  // that did nothing.
  EXPECT_EQ(AlarmTable[3].minuteOfDay, 450);
  EXPECT_EQ(ReadIni(), file);
  ResetAlarmStore();

  // The second half repeats the start with no file. The alarm store was reset just before, so slot
  // 3 cannot linger from the first load and every slot must come out empty.
  fs::remove(IniPath());
  ASSERT_EQ(LoadAllSettings(), 1);
  EXPECT_TRUE(fs::is_empty(dir_)) << "reading must not create the file";
  EXPECT_EQ(snoozeMinutes, 5);
  for (int i = 0; i < kAlarmSlotCount; ++i)
    EXPECT_EQ(ClassifySlot(&AlarmTable[i]), AlarmState::Empty) << "slot " << i;
  EXPECT_EQ(FontSettings.PointSize, 36);
  EXPECT_STREQ(FontSettings.font.lfFaceName, "Arial");
  ResetAlarmStore();
}

}  // namespace

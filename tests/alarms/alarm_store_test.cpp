/*
 * Runs the alarm table against a real settings file in a temporary directory and checks what
 * passes between the two. A typical test writes an [Alarm] section, creates the table and loads
 * it, then inspects the slots, or edits and saves them and reads the raw keys back. Creation marks
 * the slots dirty, and loading or saving the whole table acts on dirty slots, so the table is
 * created before the first load and an edit needs its flag set. The table, the snooze minutes and
 * the time snapshot are shared state, which is why the fixture resets around each test.
 */
#include "alarms/alarm_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "alarms/alarm_fixture.h"
#include "common/app_state.h"
#include "settings/setting_numbers.h"
#include "support/temp_dir.h"

namespace {

using namespace alarm_test;
namespace fs = std::filesystem;

// 2026-01-05 09:00:00 UTC, a Monday.
constexpr int32_t kNow = kStartSeconds;

class AlarmStoreTest : public ZoneTest {
 protected:
  void SetUp() override {
    ZoneTest::SetUp();
    // Set before a test touches the settings, so that the profile calls and IniPath mean the same
    // file. Without it Raw and ReadIni could look at different files.
    setenv("QUORVEL_WINDIR", dir_.c_str(), 1);
    ResetAppState();
    SnapshotAt(kNow);
  }
  void TearDown() override {
    ResetAlarmStore();
    unsetenv("QUORVEL_WINDIR");
    ZoneTest::TearDown();
  }
  fs::path IniPath() const { return fs::path(dir_) / "QUORVEL.INI"; }
  void WriteIni(const std::string& text) const {
    // Opening the stream this way truncates, so each call replaces the whole file. Tests that loop
    // over cases rely on this to get rid of the previous case's keys.
    std::ofstream(IniPath(), std::ios::binary) << text;
  }
  std::string ReadIni() const {
    std::ifstream in(IniPath(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string Raw(const char* key) const {
    char buffer[256];
    // The default text tells a deleted key from one that is present with an empty value, which a
    // default of "" could not do.
    GetPrivateProfileString("Alarm", key, "<missing>", buffer, sizeof buffer, kSettingsFileName);
    return buffer;
  }
  // Creates the table and loads it as the start-up does.
  void Load(const std::string& alarmSection) {
    // The header is added here, so callers pass key lines alone. The helper returns void because
    // ASSERT_TRUE needs that of the function it stands in.
    WriteIni("[Alarm]\n" + alarmSection);
    ASSERT_TRUE(CreateAlarmTable());
    LoadDirtySlots();
    LoadEventSnooze();
  }
  // Must stay above dir_: members are initialised in declaration order, and dir_ takes its value
  // from temp_.path().
  quorvel::test::TempDir temp_{"quorvel-alarms"};
  std::string dir_ = temp_.path();
};

TEST_F(AlarmStoreTest, CreatedTableIsClearedAndStillToBeRead) {
  ASSERT_TRUE(CreateAlarmTable());
  ASSERT_NE(AlarmTable, nullptr);
  for (int i = 0; i < kAlarmSlotCount; ++i) {
    const AlarmSlot& s = AlarmTable[i];
    EXPECT_STREQ(s.keySuffix, std::to_string(i).c_str());
    // The set flag is what makes the first LoadDirtySlots read the whole table; a new slot with
    // dirty 0 would be skipped and stay blank.
    EXPECT_EQ(s.dirty, 1);
    EXPECT_EQ(s.sortKey, -3);
    EXPECT_EQ(s.nextDue, kTimeUnset);
    EXPECT_EQ(s.minuteOfDay, kMinuteUnset);
  }
  // The suffix is the plain decimal index without padding, so the last slot gives "Perpetual29"
  // and the first "WaveFile0".
  EXPECT_STREQ(SlotKeyName("Perpetual", &AlarmTable[29]), "Perpetual29");
  EXPECT_STREQ(SlotKeyName("WaveFile", &AlarmTable[0]), "WaveFile0");
}

TEST_F(AlarmStoreTest, TableAllocationFailureAborts) {
  platform::FailNthResourceCreation(1);
  EXPECT_FALSE(CreateAlarmTable());
  platform::FailNthResourceCreation(0);
  EXPECT_EQ(AlarmTable, nullptr);
  // A refused allocation has to show in three places: the return value, a null table pointer and
  // AppState.alive at 0.
  EXPECT_EQ(AppState.alive, 0);
}

TEST_F(AlarmStoreTest, EmptySectionGivesEmptySlotsAndFiveMinutes) {
  Load("");
  for (int i = 0; i < kAlarmSlotCount; ++i) {
    EXPECT_EQ(ClassifySlot(&AlarmTable[i]), AlarmState::Empty) << i;
    EXPECT_EQ(AlarmTable[i].nextDue, kTimeUnset) << i;
    EXPECT_EQ(AlarmTable[i].dirty, 0) << i;
  }
  EXPECT_EQ(snoozeMinutes, 5);
  // Load itself put the bare header there, so the file must still hold exactly that. The five
  // minutes are a default in memory and must not be written back by a load.
  EXPECT_FALSE(fs::exists(IniPath()) && ReadIni() != "[Alarm]\n") << "loading wrote the file";
}

TEST_F(AlarmStoreTest, EventSnoozeValues) {
  struct {
    const char* text;
    // Accepted values run from 1 to 120, and both ends are tried. Spaces inside the number are
    // skipped, so "1 2" reads as 12, while a letter, a sign or a value outside the range gives the
    // default of 5.
    int16_t expected;
  } cases[] = {{"0", 5}, {"121", 5}, {"1 2", 12}, {"12a", 5}, {"1", 1}, {"120", 120}, {"-3", 5}};
  for (const auto& c : cases) {
    WriteIni(std::string("[Alarm]\nEventSnooze=") + c.text + "\n");
    LoadEventSnooze();
    EXPECT_EQ(snoozeMinutes, c.expected) << c.text;
  }
  snoozeMinutes = 17;
  SaveEventSnooze();
  EXPECT_EQ(Raw("EventSnooze"), "17");
}

TEST_F(AlarmStoreTest, RecurringWithoutNextAlarmIsDueAtItsNextOccurrence) {
  // Perpetual packs frequency and time into one number, frequency * 1440 + minute of the day. 1890
  // is 1 * 1440 + 450, which is Daily at 07:30.
  Load("Perpetual3=1890\n");
  const AlarmSlot& s = AlarmTable[3];
  EXPECT_EQ(s.frequency, Daily);
  EXPECT_EQ(s.minuteOfDay, 450);
  EXPECT_EQ(s.oneShot, kTimeUnset);
  EXPECT_EQ(s.nextDue, Local(2026, 1, 6, 7, 30)) << "07:30 has passed at 09:00: tomorrow";
  EXPECT_EQ(ClassifySlot(&s), AlarmState::Recurring);
}

TEST_F(AlarmStoreTest, StoredNextAlarmPastStaysAheadIsRescheduled) {
  // A stored time at or before now is kept, so an alarm missed while the program was not running
  // still goes off once. A later one is dropped and worked out again from the rule, here tomorrow
  // at 07:30.
  struct {
    int32_t stored;
    int32_t expected;
    const char* why;
  } cases[] = {
      {kNow - 3600, kNow - 3600, "an hour past: rings at the first tick"},
      {kNow, kNow, "exactly now is not after now"},
      {kNow + 3600, Local(2026, 1, 6, 7, 30), "an hour ahead: its rule decides"},
      {kNow - 86400 * 3, kNow - 86400 * 3, "days past: still rings once"},
  };
  for (const auto& c : cases) {
    ResetAlarmStore();
    Load("Perpetual3=1890\nNextAlarm3=" + std::to_string(c.stored) + "\n");
    EXPECT_EQ(AlarmTable[3].nextDue, c.expected) << c.why;
  }
}

TEST_F(AlarmStoreTest, OneShotLoads) {
  Load("OneShot5=" + std::to_string(kNow - 60) + "\nReminder5=Dentist\nWaveFile5=/tmp/a.wav\n");
  const AlarmSlot& s = AlarmTable[5];
  EXPECT_EQ(s.oneShot, kNow - 60);
  EXPECT_EQ(s.nextDue, kNow - 60) << "past: goes off at the first tick";
  EXPECT_EQ(s.frequency, Specific);
  EXPECT_EQ(s.minuteOfDay, kMinuteUnset);
  EXPECT_STREQ(s.reminder, "Dentist");
  EXPECT_STREQ(s.waveFile, "/tmp/a.wav");
}

TEST_F(AlarmStoreTest, OneShotWinsOverPerpetual) {
  // All three keys are valid on their own, so the result depends on precedence alone: with
  // OneShot5 present, neither the recurring time nor NextAlarm5 leaves a trace in the slot.
  Load("OneShot5=2000000000\nPerpetual5=1890\nNextAlarm5=5\n");
  const AlarmSlot& s = AlarmTable[5];
  EXPECT_EQ(s.oneShot, 2000000000);
  EXPECT_EQ(s.minuteOfDay, kMinuteUnset);
  EXPECT_EQ(s.frequency, Specific);
  EXPECT_EQ(s.nextDue, 2000000000);
}

TEST_F(AlarmStoreTest, SnoozeDecidesTheDueTime) {
  // NextAlarm2 lies in the past and would be kept if it were read, so a due time of kNow + 300
  // proves that the snooze came first. In slot 6 the snooze is one second before the one-time
  // alarm and still decides.
  Load("Perpetual2=3330\nSnooze2=" + std::to_string(kNow + 300) + "\nNextAlarm2=" +
       std::to_string(kNow - 100) + "\nOneShot6=2000000000\nSnooze6=1999999999\n");
  EXPECT_EQ(AlarmTable[2].frequency, Weekdays);
  EXPECT_EQ(AlarmTable[2].nextDue, kNow + 300) << "NextAlarm2 is not read";
  EXPECT_EQ(AlarmTable[2].snoozeUntil, kNow + 300);
  EXPECT_EQ(AlarmTable[6].nextDue, 1999999999);
  EXPECT_EQ(ClassifySlot(&AlarmTable[2]), AlarmState::Snoozed);
}

TEST_F(AlarmStoreTest, KeysWithoutATimeLeaveTheSlotEmpty) {
  // A slot needs OneShot or Perpetual to count as an alarm. Without either, the texts and even a
  // valid snooze are discarded, so that no half-filled slot appears.
  Load("Reminder7=Alone\nWaveFile7=/x.wav\nSnooze7=2000000000\n");
  const AlarmSlot& s = AlarmTable[7];
  EXPECT_EQ(ClassifySlot(&s), AlarmState::Empty);
  EXPECT_STREQ(s.reminder, "");
  EXPECT_EQ(s.snoozeUntil, kTimeUnset);
  EXPECT_EQ(s.nextDue, kTimeUnset);
}

TEST_F(AlarmStoreTest, PerpetualRange) {
  struct {
    const char* text;
    int16_t frequency;  // -1: the slot loads empty
    // Valid values run from 1440 (Daily, 00:00) to 14399 (9 * 1440 + 1439, Saturday 23:59).
    // Anything below would mean frequency 0, which is not a recurring rule. 67426 is 65536 + 1890
    // and loads as 1890, because only the low 16 bits count.
    int16_t minute;
  } cases[] = {
      {"0", -1, 0},
      {"1439", -1, 0},
      {"1440", Daily, 0},
      {"1890", Daily, 450},
      {"3330", Weekdays, 450},
      {"4320", Sunday, 0},
      {"14399", Saturday, 1439},
      {"14400", -1, 0},
      {"32767", -1, 0},
      {"abc", -1, 0},
      {"67426", Daily, 450},
      {"1 8 9 0", Daily, 450},
  };
  for (const auto& c : cases) {
    // The table of the previous case is dropped first, since Load creates a new one whose slots
    // are all dirty and therefore read.
    ResetAlarmStore();
    Load(std::string("Perpetual3=") + c.text + "\n");
    const AlarmSlot& s = AlarmTable[3];
    if (c.frequency < 0) {
      EXPECT_EQ(ClassifySlot(&s), AlarmState::Empty) << c.text;
    } else {
      EXPECT_EQ(s.frequency, c.frequency) << c.text;
      EXPECT_EQ(s.minuteOfDay, c.minute) << c.text;
    }
  }
}

TEST_F(AlarmStoreTest, TimeKeysOutOfRangeReadAsAbsent) {
  // 2147483648 is one more than a signed 32-bit integer holds. It must count as no key at all, not
  // wrap to a negative time, or it would hide the valid Perpetual1.
  Load("OneShot1=2147483648\nPerpetual1=1890\nOneShot2=-5\nOneShot3=0x10\n");
  EXPECT_EQ(AlarmTable[1].oneShot, kTimeUnset);
  EXPECT_EQ(AlarmTable[1].frequency, Daily) << "not a one-time alarm: Perpetual decides";
  EXPECT_EQ(ClassifySlot(&AlarmTable[2]), AlarmState::Empty);
  EXPECT_EQ(ClassifySlot(&AlarmTable[3]), AlarmState::Empty);
}

TEST_F(AlarmStoreTest, Slot29IsReadAndIndex30Never) {
  Load("Perpetual29=1890\nPerpetual30=1890\nOneShot30=2000000000\n");
  EXPECT_EQ(AlarmTable[29].minuteOfDay, 450);
  AlarmTable[29].dirty = 1;
  // One minute is added so that the save shows in the file: 1440 + 451 gives 1891, while the keys
  // with index 30 keep their text.
  AlarmTable[29].minuteOfDay = 451;
  SaveDirtySlots();
  EXPECT_EQ(Raw("Perpetual29"), "1891");
  EXPECT_EQ(Raw("Perpetual30"), "1890") << "index 30 is not ours to write";
  EXPECT_EQ(Raw("OneShot30"), "2000000000");
}

TEST_F(AlarmStoreTest, LongTextsAreCut) {
  const std::string reminder(100, 'r'), wave(200, 'w');
  Load("OneShot0=2000000000\nReminder0=" + reminder + "\nWaveFile0=" + wave + "\n");
  // The limits are 63 and 143 characters, each followed by the terminating zero. Longer text is
  // shortened and does not spoil the rest of the slot.
  EXPECT_EQ(std::string(AlarmTable[0].reminder), reminder.substr(0, 63));
  EXPECT_EQ(std::string(AlarmTable[0].waveFile), wave.substr(0, 143));
}

TEST_F(AlarmStoreTest, SaveWritesPresentKeysAndDeletesAbsentOnes) {
  Load("OneShot4=1\nSnooze4=2\nPerpetual4=1890\n");
  AlarmSlot* s = &AlarmTable[4];
  // Clearing first removes the one-time and snooze values that were loaded, so the save has to
  // delete OneShot4 and Snooze4 from the file as well as write the new keys.
  ClearSlot(s);
  s->frequency = Friday;
  s->minuteOfDay = 18 * 60 + 5;
  s->nextDue = 2000000000;
  strcpy(s->reminder, "Pay day");
  s->dirty = 1;
  SaveSlot(s);
  EXPECT_EQ(s->dirty, 0);
  EXPECT_EQ(Raw("Perpetual4"), std::to_string(8 * 1440 + 1085));
  EXPECT_EQ(Raw("NextAlarm4"), "2000000000");
  EXPECT_EQ(Raw("OneShot4"), "<missing>");
  EXPECT_EQ(Raw("Snooze4"), "<missing>");
  EXPECT_EQ(Raw("Reminder4"), "Pay day");
  EXPECT_EQ(Raw("WaveFile4"), "<missing>");

  // What was saved loads back as the same alarm.
  ResetAlarmStore();
  ASSERT_TRUE(CreateAlarmTable());
  LoadDirtySlots();
  EXPECT_EQ(AlarmTable[4].frequency, Friday);
  EXPECT_EQ(AlarmTable[4].minuteOfDay, 1085);
  EXPECT_STREQ(AlarmTable[4].reminder, "Pay day");
  // The saved NextAlarm4 is still ahead of now, so the reload ignores it and computes the due time
  // from the rule. Hence the comparison with NextOccurrence and not with 2000000000.
  EXPECT_EQ(AlarmTable[4].nextDue, NextOccurrence(&AlarmTable[4]));
}

// Whatever its state, a slot is written as it is, its six keys in their order.
TEST_F(AlarmStoreTest, SaveWritesTheSixKeysInOrder) {
  ASSERT_TRUE(CreateAlarmTable());
  AlarmSlot* s = &AlarmTable[12];
  s->frequency = Weekdays;
  s->minuteOfDay = 450;
  s->nextDue = 1000;
  // A slot that is recurring and one-time at once does not come from loading. It is built by hand
  // to show that SaveSlot writes each field that is set and does not choose between them.
  s->oneShot = 2000;
  s->snoozeUntil = 3000;
  strcpy(s->reminder, "Both at once");
  strcpy(s->waveFile, "/tmp/w.wav");
  SaveSlot(s);
  EXPECT_EQ(ReadIni(),
            "[Alarm]\nPerpetual12=3330\nNextAlarm12=1000\nOneShot12=2000\nSnooze12=3000\n"
            "Reminder12=Both at once\nWaveFile12=/tmp/w.wav\n");
}

TEST_F(AlarmStoreTest, SavingAClearedSlotDeletesItsSixKeysOnly) {
  // Perpetual14 and Reminder44 also end in 4, so key names must match in full. The comment, the
  // blank line and the other sections have to survive unchanged.
  const std::string before =
      "; settings of my clock\n[Font]\nPointSize=40\n\n[Alarm]\nEventSnooze=7\n"
      "Perpetual4=1890\nNextAlarm4=1\nOneShot4=2\nSnooze4=3\nReminder4=r\nWaveFile4=w\n"
      "Perpetual14=1890\nReminder44=keep\n[Midi]\nTune=1\n";
  WriteIni(before);
  ASSERT_TRUE(CreateAlarmTable());
  LoadDirtySlots();
  ClearSlot(&AlarmTable[4]);
  SaveSlot(&AlarmTable[4]);
  EXPECT_EQ(ReadIni(),
            "; settings of my clock\n[Font]\nPointSize=40\n\n[Alarm]\nEventSnooze=7\n"
            "Perpetual14=1890\nReminder44=keep\n[Midi]\nTune=1\n");
}

TEST_F(AlarmStoreTest, OnlyDirtySlotsAreSavedAndReloaded) {
  Load("Perpetual1=1890\nPerpetual2=1890\n");
  AlarmTable[1].minuteOfDay = 600;
  AlarmTable[1].dirty = 1;
  AlarmTable[2].minuteOfDay = 601;  // changed but not dirty: not saved
  SaveDirtySlots();
  EXPECT_EQ(Raw("Perpetual1"), std::to_string(1440 + 600));
  EXPECT_EQ(Raw("Perpetual2"), "1890");
  EXPECT_EQ(AlarmTable[1].dirty, 0);

  // Cancel of the setup dialog: the dirty slot comes back from the file, the other stays.
  AlarmTable[1].minuteOfDay = 700;
  AlarmTable[1].dirty = 1;
  AlarmTable[2].minuteOfDay = 702;
  AlarmTable[1].pending = 1;
  LoadDirtySlots();
  // Back to the 600 saved above, not the 450 first loaded. Slot 2 keeps 702 because its flag is 0,
  // although the file still says 450 for it.
  EXPECT_EQ(AlarmTable[1].minuteOfDay, 600);
  EXPECT_EQ(AlarmTable[1].pending, 1) << "pending is not read";
  EXPECT_EQ(AlarmTable[2].minuteOfDay, 702);
}

// Cancel of the setup dialog re-reads a changed slot: whatever it was turned into in memory, it
// comes back as the file holds it, with nothing of the edit left over.
TEST_F(AlarmStoreTest, RereadingAnEditedSlotRestoresWhatTheFileHolds) {
  const char* files[] = {
      "Perpetual8=1890\nReminder8=Daily\n",
      "OneShot8=2000000000\nSnooze8=1999999000\nWaveFile8=/tmp/a.wav\n",
      "",
  };
  // Each edit is tried against each file content, so every change of kind is covered, including an
  // alarm made in a slot for which the file has no keys.
  void (*edits[])(AlarmSlot*) = {
      [](AlarmSlot* s) {  // made a one-time alarm
        s->oneShot = 1900000000;
        s->minuteOfDay = kMinuteUnset;
        s->frequency = Specific;
        s->nextDue = s->oneShot;
      },
      [](AlarmSlot* s) {  // made a snoozed weekly alarm with texts
        s->oneShot = kTimeUnset;
        s->minuteOfDay = 600;
        s->frequency = Friday;
        s->snoozeUntil = kNow + 60;
        s->nextDue = kNow + 60;
        strcpy(s->reminder, "edited");
        strcpy(s->waveFile, "/tmp/edited.wav");
      },
      [](AlarmSlot* s) { ClearSlot(s); },
  };
  for (const char* file : files) {
    for (auto edit : edits) {
      ResetAlarmStore();
      Load(file);
      // A copy by value taken before the edit; a pointer into the table would change along with
      // the slot and the comparisons would prove nothing.
      const AlarmSlot loaded = AlarmTable[8];
      AlarmSlot* s = &AlarmTable[8];
      edit(s);
      s->dirty = 1;
      LoadDirtySlots();
      EXPECT_EQ(s->oneShot, loaded.oneShot) << file;
      EXPECT_EQ(s->minuteOfDay, loaded.minuteOfDay) << file;
      EXPECT_EQ(s->frequency, loaded.frequency) << file;
      EXPECT_EQ(s->snoozeUntil, loaded.snoozeUntil) << file;
      EXPECT_EQ(s->nextDue, loaded.nextDue) << file;
      EXPECT_STREQ(s->reminder, loaded.reminder) << file;
      EXPECT_STREQ(s->waveFile, loaded.waveFile) << file;
      EXPECT_EQ(s->dirty, 0) << file;
    }
  }
}

TEST_F(AlarmStoreTest, OneShotRoundTripWithSnooze) {
  ASSERT_TRUE(CreateAlarmTable());
  LoadDirtySlots();
  AlarmSlot* s = &AlarmTable[0];
  s->oneShot = kNow + 100;
  s->snoozeUntil = kNow + 400;
  s->nextDue = kNow + 400;
  strcpy(s->waveFile, "/usr/share/sounds/ring.wav");
  // The load has already set dirty to 0, yet the slot is written: SaveSlot does not look at the
  // flag, which matters to SaveDirtySlots.
  SaveSlot(s);
  EXPECT_EQ(Raw("Perpetual0"), "<missing>");
  // nextDue is set, but a slot without a recurring time gets no NextAlarm key. After the reload
  // the due time comes from Snooze0 instead.
  EXPECT_EQ(Raw("NextAlarm0"), "<missing>");
  EXPECT_EQ(Raw("OneShot0"), std::to_string(kNow + 100));
  EXPECT_EQ(Raw("Snooze0"), std::to_string(kNow + 400));
  ResetAlarmStore();
  ASSERT_TRUE(CreateAlarmTable());
  LoadDirtySlots();
  EXPECT_EQ(AlarmTable[0].oneShot, kNow + 100);
  EXPECT_EQ(AlarmTable[0].nextDue, kNow + 400);
  EXPECT_STREQ(AlarmTable[0].waveFile, "/usr/share/sounds/ring.wav");
}

}  // namespace

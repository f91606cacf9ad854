// The AlarmDialog in the running program: the order of due alarms, the answers and what they
// write, the snooze bar, the wave and the beep, F1 and help, and what must not end it.
#include "alarms/alarm_dialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "alarms/alarm_store.h"
#include "alarms/alarm_session_support.h"
#include "alarms/alarm_table.h"
#include "alarms/alarm_wave.h"
#include "alarms/pending_alarms.h"
#include "app/clock_window.h"
#include "common/app_state.h"
#include "common/help.h"
#include "common/low_resources.h"
#include "help/help_internal.h"
#include "platform/sound_test_files.h"
#include "platform/windows.h"
#include "resources/resources.h"
#include "schedule/tick_scheduler.h"
#include "schedule/time_snapshot.h"
#include "settings/settings_file.h"
#include "support/app_test_support.h"
#include "support/dialog_harness.h"
#include "support/session.h"

namespace {

using namespace std::chrono_literals;
using quorvel::test::Session;
using namespace alarmtest;
using quorvel::test::SessionOptions;

// 90 minutes before 09:00 gives 07:30 on the same Monday. It is an absolute time in seconds, so
// kMonday0730 + 20 is 07:30:20; Ms() turns such a time into the milliseconds that the session's
// clock is moved by.
constexpr int32_t kMonday0730 = kMonday0900 - 90 * kMinute;
constexpr const char* kCaption = "Quorvel Alarm";

// Matches a whole line, not a part of one: "Perpetual2=1890" is not found in "Perpetual2=18901".
// The newline put in front lets the first line of the file match too. The line end may be LF or
// CRLF, but a last line without a line end is not found.
bool HasLine(const std::string& ini, const std::string& line) {
  return ("\n" + ini).find("\n" + line + "\n") != std::string::npos ||
         ("\n" + ini).find("\n" + line + "\r\n") != std::string::npos;
}

// Minutes after midnight, 7 * 60 + 30 = 450. Recurring alarms are stored with this minute of the
// day, one-time alarms with an absolute second such as kMonday0730.
constexpr int kDaily0730 = 7 * 60 + 30;

// The session does not exist until Start has run, and S() dereferences it unchecked, so a test
// calls Start, directly or through StartWithWave, before it uses another helper. Program state is
// read through OnProgram while the program runs.
struct AlarmDialogTest : ::testing::Test {
  std::unique_ptr<Session> session;
  Session& S() { return *session; }
  // `at` replaces whatever startMs the options carry; the rest of them, such as the INI files, is
  // kept. The ASSERT leaves only Start when it fails: the test body still goes on.
  void Start(int32_t at, SessionOptions o = {}) {
    o.startMs = Ms(at);
    session = std::make_unique<Session>(WinMain, o);
    ASSERT_FALSE(S().Finished());
  }
  HWND Clock() { return S().FindWindow(kClockClassName, kClockWindowTitle); }
  // Looked up by caption at every call, so Item, Text, Visible and Click work on the dialog that
  // is open at that moment. A test that must know whether it is still the same window keeps the
  // HWND and compares.
  HWND Dialog() { return quorvel::test::FindDialog(S(), kCaption); }
  HWND Item(int id) { return quorvel::test::DialogItem(S(), Dialog(), id); }
  std::string Text(int id) { return quorvel::test::ControlText(S(), Item(id)); }
  bool Visible(int id) { return S().IsVisible(Item(id)); }
  void Click(int id) { quorvel::test::ClickControl(S(), Item(id)); }
  // The slot number comes from the distance between the current alarm's pointer and the start of
  // AlarmTable: a pointer to AlarmTable[5] gives 5. With no current alarm the result is -1, which
  // is no slot's index.
  int Current() {
    return S().OnProgram([] {
      return AlarmDialog.currentAlarm ? static_cast<int>(AlarmDialog.currentAlarm - AlarmTable)
                                      : -1;
    });
  }
  // Returns a copy taken at the time of the call. A slot must be asked for again after a click or
  // a tick, for the copy does not follow the table.
  AlarmSlot Slot(int index) {
    return S().OnProgram([=] { return AlarmTable[index]; });
  }
  int DialogCount() {
    return S().OnProgram([] {
      int n = 0;
      // The callback has to be a plain function, so the lambda captures nothing and reaches the
      // counter through the LPARAM. It returns TRUE for windows that do not match as well, because
      // FALSE would end the enumeration early.
      EnumWindows(
          [](HWND w, LPARAM count) -> BOOL {
            char text[64] = {};
            GetWindowText(w, text, sizeof text);
            if (IsWindowVisible(w) && std::string(text) == kCaption)
              ++*reinterpret_cast<int*>(count);
            return TRUE;
          },
          reinterpret_cast<LPARAM>(&n));
      return n;
    });
  }
};

// ---- The order of due alarms and the flush button ----

// Three alarms of the same minute in slots 2, 5 and 9: a daily, a one-time and a weekdays one.
void StoreThreeAt0730() {
  // The three kinds meet in one minute because kMonday0730 falls on a weekday. The gaps between
  // the slots let a test tell the slot number from the place in the queue.
  Store(2, Recurring(Daily, kDaily0730));
  Store(5, OneShot(kMonday0730));
  Store(9, Recurring(Weekdays, kDaily0730));
}

TEST_F(AlarmDialogTest, ThreeDueAtOnceShowLowestSlotFirstAndTheFlushButtonCountsDown) {
  // Starting a minute early leaves time to store the alarms before they are due; they then fall
  // due through the running clock and not at the start.
  Start(kMonday0730 - kMinute);
  S().OnProgram(StoreThreeAt0730);
  S().AdvanceTo(Ms(kMonday0730) + 100);
  ASSERT_TRUE(Dialog()) << "the alarms of 07:30 ring";
  EXPECT_EQ(DialogCount(), 1) << "one dialog for all three";

  struct Step {
    int slot;
    const char* flush;  // null: hidden
  };
  // The number on the button leaves out the alarm being shown: three pending alarms give 2, after
  // one OK 1, and for the last one the button is hidden instead of showing 0.
  const Step steps[] = {{2, "&Flush All Remaining Alarms (2 Follow)"},
                        {5, "&Flush All Remaining Alarms (1 Follow)"},
                        {9, nullptr}};
  for (const Step& step : steps) {
    ASSERT_TRUE(Dialog());
    EXPECT_EQ(Current(), step.slot);
    EXPECT_NE(Text(kAlarmTimeId).find("7:30:00"), std::string::npos) << Text(kAlarmTimeId);
    EXPECT_EQ(Visible(kFlushButtonId), step.flush != nullptr) << step.slot;
    if (step.flush) {
      EXPECT_EQ(Text(kFlushButtonId), step.flush);
    }
    Click(IDOK);
  }
  EXPECT_FALSE(Dialog()) << "no pending alarm is left";
  EXPECT_FALSE(S().OnProgram([] { return OpenDialogs.alarmDialog; }));
  // OK in the alarm's own minute: the next day, not this minute again.
  EXPECT_EQ(Slot(2).nextDue, kMonday0730 + kDay);
  EXPECT_EQ(Slot(9).nextDue, kMonday0730 + kDay);
  AlarmSlot oneTime = Slot(5);
  EXPECT_EQ(ClassifySlot(&oneTime), AlarmState::Empty) << "a one-time alarm is cleared";
  S().AdvanceBy(2s);
  EXPECT_FALSE(Dialog()) << "acknowledged alarms do not ring again";
}

TEST_F(AlarmDialogTest, FlushAllMovesRecurringSlotsOnClearsOneTimeOnesAndWritesEveryOne) {
  Start(kMonday0730 - kMinute);
  S().OnProgram(StoreThreeAt0730);
  S().AdvanceTo(Ms(kMonday0730 + 10));
  ASSERT_TRUE(Dialog());
  const std::string before = ReadIni(S());
  // Makes sure the key was in the file before the flush; without this, its absence afterwards
  // would prove nothing.
  ASSERT_TRUE(HasKey(before, "OneShot5")) << before;
  Click(kFlushButtonId);
  EXPECT_FALSE(Dialog()) << "nothing is left to show";
  // Slot 2 is the alarm on show, 5 and 9 are those behind it: the flush answers the shown one as
  // well as the remaining ones.
  for (int i : {2, 5, 9}) EXPECT_EQ(Slot(i).pending, 0) << i;
  EXPECT_EQ(Slot(2).nextDue, kMonday0730 + kDay);
  EXPECT_EQ(Slot(9).nextDue, kMonday0730 + kDay);
  EXPECT_EQ(Slot(5).nextDue, kTimeUnset);

  const std::string ini = ReadIni(S());
  // The stored number holds the kind and the time together: 1890 is 1440 + 450 for the daily
  // alarm, and 3330 is 2 * 1440 + 450 for the weekdays one, where 450 is 07:30 in minutes and 1440
  // the minutes of a day.
  EXPECT_TRUE(HasLine(ini, "Perpetual2=1890")) << ini;
  EXPECT_TRUE(HasLine(ini, "NextAlarm2=" + std::to_string(kMonday0730 + kDay))) << ini;
  EXPECT_TRUE(HasLine(ini, "Perpetual9=3330")) << ini;
  EXPECT_TRUE(HasLine(ini, "NextAlarm9=" + std::to_string(kMonday0730 + kDay))) << ini;
  EXPECT_FALSE(HasKey(ini, "OneShot5")) << ini;
  EXPECT_TRUE(HasLine(ini, "EventSnooze=5")) << ini;
}

// ---- Snooze ----

TEST_F(AlarmDialogTest, SnoozeRingsAgainToTheSecondShowsItsOwnTimeAndOkClearsTheSnooze) {
  Start(kMonday0730 - kMinute);
  S().OnProgram([] { Store(0, Recurring(Daily, kDaily0730)); });
  S().AdvanceTo(Ms(kMonday0730 + 20));
  ASSERT_TRUE(Dialog());
  EXPECT_EQ(Text(kSnoozeButtonId), "5 Minute &Snooze");
  Click(kSnoozeButtonId);
  EXPECT_FALSE(Dialog());
  // The snooze counts from the second of the click, not from the alarm's own time: clicked at
  // 07:30:20 with five minutes, it ends at 07:35:20 and not at 07:35:00. Until then nextDue holds
  // the same value as snoozeUntil.
  const int32_t until = kMonday0730 + 5 * kMinute + 20;  // 07:35:20
  EXPECT_EQ(Slot(0).snoozeUntil, until);
  EXPECT_EQ(Slot(0).nextDue, until);
  EXPECT_TRUE(HasLine(ReadIni(S()), "Snooze0=" + std::to_string(until)));

  S().AdvanceTo(Ms(until) - 1);
  EXPECT_FALSE(Dialog()) << "not before its second";
  S().AdvanceTo(Ms(until) + 70);
  ASSERT_TRUE(Dialog()) << "within the tick's bound of 07:35:20";
  // Position 0 means that the text begins with the alarm's own 7:30:00, although it now rings at
  // 07:35:20. The mark for the snooze comes after the time.
  EXPECT_EQ(Text(kAlarmTimeId).find("7:30:00"), 0u) << Text(kAlarmTimeId);
  EXPECT_NE(Text(kAlarmTimeId).find(" (Snooze)"), std::string::npos) << Text(kAlarmTimeId);

  // The OK comes ten minutes after the alarm's time and well after the snooze has ended, so the
  // next day's 07:30 is worked out from the recurrence and not from the snooze.
  S().AdvanceTo(Ms(kMonday0730 + 10 * kMinute));  // 07:40
  Click(IDOK);
  EXPECT_FALSE(Dialog());
  EXPECT_EQ(Slot(0).snoozeUntil, kTimeUnset);
  EXPECT_EQ(Slot(0).nextDue, kMonday0730 + kDay) << "tomorrow 07:30";
  const std::string ini = ReadIni(S());
  EXPECT_FALSE(HasKey(ini, "Snooze0")) << ini;
  EXPECT_TRUE(HasLine(ini, "NextAlarm0=" + std::to_string(kMonday0730 + kDay))) << ini;
}

TEST_F(AlarmDialogTest, TheSnoozeBarRenewsTheButtonAtOnceAndIsSavedWithTheNextAnswer) {
  Start(kMonday0730 - kMinute);
  S().OnProgram([] { Store(0, Recurring(Daily, kDaily0730)); });
  S().AdvanceTo(Ms(kMonday0730 + 1));
  ASSERT_TRUE(Dialog());
  // OK has the focus first; Tab goes past the hidden flush button and Snooze to the bar.
  EXPECT_TRUE(quorvel::test::HasFocus(S(), Item(IDOK)));
  S().PressKey(VK_TAB);
  S().PressKey(VK_TAB);
  EXPECT_TRUE(quorvel::test::HasFocus(S(), Item(kSnoozeBarId)));
  S().PressKey(VK_RIGHT);
  EXPECT_EQ(quorvel::test::ScrollPosition(S(), Item(kSnoozeBarId)), 6);
  EXPECT_EQ(Text(kSnoozeButtonId), "6 Minute &Snooze");
  EXPECT_EQ(S().OnProgram([] { return snoozeMinutes; }), 6);
  EXPECT_FALSE(HasKey(ReadIni(S()), "EventSnooze")) << "not before an answer";
  Click(kSnoozeButtonId);
  EXPECT_TRUE(HasLine(ReadIni(S()), "EventSnooze=6"));
  // The dialog was answered at 07:30:01, so six minutes lead to 07:36:01. The length moved on the
  // bar is used by this very snooze, not only by the next one.
  EXPECT_EQ(Slot(0).snoozeUntil, kMonday0730 + 1 + 6 * kMinute);
}

TEST_F(AlarmDialogTest, EachScrollCodeMovesTheSnoozeLengthWithinOneTo120) {
  Start(kMonday0730 - kMinute);
  S().OnProgram([] { Store(0, Recurring(Daily, kDaily0730)); });
  S().AdvanceTo(Ms(kMonday0730 + 1));
  const HWND dialog = Dialog();
  ASSERT_TRUE(dialog);
  struct Case {
    int from;
    UINT code;
    int thumb;
    int expected;
  };
  // A line moves by 1 and a page by 5, both held within 1 to 120: 118 plus a page would be 123 and
  // stays at 120, 3 less a page would be -2 and stays at 1. The two thumb codes take the position
  // sent with the message, and SB_ENDSCROLL changes nothing.
  const Case cases[] = {
      {5, SB_LINERIGHT, 0, 6},     {1, SB_LINELEFT, 0, 1},    {118, SB_PAGERIGHT, 0, 120},
      {10, SB_PAGELEFT, 0, 5},     {3, SB_PAGELEFT, 0, 1},    {120, SB_LINERIGHT, 0, 120},
      {50, SB_THUMBTRACK, 77, 77}, {50, SB_THUMBPOSITION, 9, 9}, {50, SB_TOP, 0, 1},
      {50, SB_BOTTOM, 0, 120},     {50, SB_ENDSCROLL, 0, 50},
  };
  for (const Case& c : cases) {
    const std::string text = S().OnProgram([&] {
      const HWND bar = GetDlgItem(dialog, kSnoozeBarId);
      // The bar and snoozeMinutes are both set to the starting value, so the result does not
      // depend on which of them the handler starts from, nor on where the case before ended.
      SetScrollPos(bar, SB_CTL, c.from, TRUE);
      snoozeMinutes = static_cast<int16_t>(c.from);
      // The message has the 16-bit layout: the scroll code alone in wParam, the thumb position in
      // the low word of lParam and the bar's handle in the high word.
      SendMessage(dialog, WM_HSCROLL, c.code, MAKELPARAM(static_cast<uint32_t>(c.thumb), bar.value));
      char buffer[64] = {};
      GetDlgItemText(dialog, kSnoozeButtonId, buffer, sizeof buffer);
      return std::string(buffer);
    });
    EXPECT_EQ(quorvel::test::ScrollPosition(S(), Item(kSnoozeBarId)), c.expected) << c.from << " " << c.code;
    EXPECT_EQ(S().OnProgram([] { return snoozeMinutes; }), c.expected) << c.from << " " << c.code;
    // The start value was put in behind the dialog's back, so where nothing moves the button may
    // still show the length of an earlier case. Its text is compared only where the length
    // changed.
    if (c.expected != c.from) {
      EXPECT_EQ(text, std::to_string(c.expected) + " Minute &Snooze");
    }
  }
}

// ---- The wave and the beep ----

struct AlarmSoundTest : AlarmDialogTest {
  quorvel::test::TempDir dir;
  platform::ClockedSink& Sink() { return S().Driver().Sound(); }
  // A slot due at 07:30 with this wave file.
  void StartWithWave(const std::string& wave) {
    // Start comes first because the chime setting and the slot belong to the running program. The
    // path goes into a fixed field, where lstrcpyn cuts what is too long and always ends the
    // string. An empty `wave` gives an alarm without a file.
    Start(kMonday0730 - kMinute);
    S().OnProgram([&] {
      // 07:30 is also a half hour: the chime would sound beside the alarm's own sound.
      ChimeSettings.Enable = 0;
      AlarmSlot slot = Recurring(Daily, kDaily0730);
      lstrcpyn(slot.waveFile, wave.c_str(), sizeof slot.waveFile);
      Store(0, slot);
    });
  }
  // Asks MCI itself for the reason, so a test can compare the message box with the exact text
  // without holding a copy of it. The result is empty when the file opens or when there is no text
  // for the error; a test has to check for that first.
  std::string ErrorOfOpening(const std::string& file) {
    return S().OnProgram([&] {
      MCI_OPEN_PARMS p;
      p.lpstrDeviceType = "waveaudio";
      p.lpstrElementName = file.c_str();
      const MCIERROR e = mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT | MCI_WAIT,
                                        reinterpret_cast<DWORD_PTR>(&p));
      char text[256] = {};
      if (e == 0 || !mciGetErrorString(e, text, sizeof text)) return std::string();
      return std::string(text);
    });
  }
};

TEST_F(AlarmSoundTest, ARealWaveFilePlaysAndTheDeviceClosesAfterItsSuccessfulNotice) {
  // The wave lasts 400 ms: it still sounds at the first look, 100 ms after 07:30, and is over at
  // the second, a second later.
  const std::string wave = quorvel::test::WriteTestWave(dir, "bell.wav", 44100, 400);
  ASSERT_FALSE(wave.empty());
  StartWithWave(wave);
  const int beeps = S().Driver().BeepCount();
  S().AdvanceTo(Ms(kMonday0730) + 100);
  ASSERT_TRUE(Dialog());
  const WavePlayerRecord playing = S().OnProgram([] { return WavePlayer; });
  EXPECT_TRUE(playing.waveOpen);
  EXPECT_TRUE(playing.wavePlaying);
  EXPECT_NE(playing.waveDeviceId, 0u);
  S().AdvanceBy(1s);
  EXPECT_GT(quorvel::test::PeakDbfs(Sink().Samples()), -20.0) << "the sink heard the wave";
  const WavePlayerRecord after = S().OnProgram([] { return WavePlayer; });
  EXPECT_FALSE(after.wavePlaying);
  EXPECT_FALSE(after.waveOpen);
  EXPECT_EQ(after.waveDeviceId, 0u);
  // A waveDeviceId of 0 shows only that the player forgot the device. Using the id noted while it
  // played, and being refused, shows that MCI has closed it.
  EXPECT_EQ(S().OnProgram([&] {
              MCI_GENERIC_PARMS p;
              return mciSendCommand(playing.waveDeviceId, MCI_STOP, MCI_WAIT,
                                    reinterpret_cast<DWORD_PTR>(&p));
            }),
            MCIERR_INVALID_DEVICE_ID)
      << "the device was closed";
  EXPECT_EQ(S().Driver().BeepCount(), beeps) << "a wave that plays needs no beep";
  EXPECT_TRUE(Dialog()) << "the alarm still waits for its answer";
}

TEST_F(AlarmSoundTest, WithoutAWaveFileTheAlarmBeepsOnce) {
  StartWithWave("");
  const int beeps = S().Driver().BeepCount();
  S().AdvanceTo(Ms(kMonday0730) + 100);
  ASSERT_TRUE(Dialog());
  S().AdvanceBy(5s);
  EXPECT_EQ(S().Driver().BeepCount(), beeps + 1);
  // What the output played is the beep's tone alone: loud, and no longer than the tone.
  EXPECT_GT(quorvel::test::PeakDbfs(Sink().Samples()), -15.0);
  // The samples are counted in pairs, 44100 pairs to the second, which gives milliseconds: 5380
  // pairs are 121.995 ms and pass, 5381 are just over 122 and fail. A second beep within the five
  // seconds would go past the bound.
  EXPECT_LE(Sink().Samples().size() / 2 * 1000.0 / 44100, 122.0);
}

TEST_F(AlarmSoundTest, AMissingFileBeepsAndSaysNothingWhileNoAlarmSetupIsOpen) {
  const std::string missing = dir / "gone.wav";
  StartWithWave(missing);
  const int beeps = S().Driver().BeepCount();
  S().AdvanceTo(Ms(kMonday0730) + 100);
  ASSERT_TRUE(Dialog());
  EXPECT_EQ(S().Driver().BeepCount(), beeps + 1);
  EXPECT_FALSE(quorvel::test::TopMessageBox(S(), "Quorvel"));
  EXPECT_FALSE(S().OnProgram([] { return WavePlayer.waveOpen; }));
}

TEST_F(AlarmSoundTest, AMissingFileShowsTheExactReasonWhileTheAlarmSetupIsOpen) {
  const std::string missing = dir / "gone.wav";
  StartWithWave(missing);
  const std::string reason = ErrorOfOpening(missing);
  ASSERT_FALSE(reason.empty());
  const HWND clock = Clock();
  // RunTestDialog comes back only when its dialog closes, so it is started with
  // RunOnProgramThread, which lets the test go on while the dialog is open.
  S().RunOnProgramThread([&] { apptest::RunTestDialog(clock, &OpenDialogs.alarmSetupDialog); });
  const HWND setup = S().OnProgram([] { return OpenDialogs.alarmSetupDialog; });
  ASSERT_TRUE(setup);
  S().AdvanceTo(Ms(kMonday0730) + 100);
  const HWND box = quorvel::test::TopMessageBox(S(), "Quorvel");
  ASSERT_TRUE(box) << "the reason is shown";
  const std::vector<std::string> texts = S().OnProgram([&] { return apptest::ChildTexts(box); });
  EXPECT_NE(std::find(texts.begin(), texts.end(), reason), texts.end()) << reason;
  EXPECT_EQ(S().OnProgram([&] { return GetWindow(box, GW_OWNER); }), setup);
  // Taken while the box is still open and compared after its answer: the one beep more must
  // therefore come after the box, not together with it.
  const std::vector<unsigned> before = S().Driver().Beeps();
  quorvel::test::AnswerMessageBox(S(), IDOK);
  ASSERT_TRUE(Dialog()) << "the alarm shows after the box";
  const std::vector<unsigned> after = S().Driver().Beeps();
  ASSERT_EQ(after.size(), before.size() + 1);
  EXPECT_EQ(after.back(), 0u) << "the default beep instead of the wave";
}

// A second alarm falls due while the dialog shows the first: the flush button counts it at
// once, and the tick beeps for it only while no wave sounds.
TEST_F(AlarmSoundTest, AnAlarmDueWhileTheDialogShowsRenewsTheFlushButtonAndBeepsOnlyInSilence) {
  const std::string wave = quorvel::test::WriteTestWave(dir, "long.wav", 44100, 3000);
  ASSERT_FALSE(wave.empty());
  StartWithWave(wave);
  // Both times are set against the wave of three seconds that starts at 07:30:00: slot 1 falls due
  // at 07:30:01 while it sounds, slot 2 at 07:30:05 when it is over. A change to the wave's length
  // must keep one on either side.
  S().OnProgram([] {
    Store(1, OneShot(kMonday0730 + 1));
    Store(2, OneShot(kMonday0730 + 5));
  });
  S().AdvanceTo(Ms(kMonday0730) + 100);
  ASSERT_TRUE(Dialog());
  ASSERT_EQ(Current(), 0);
  EXPECT_FALSE(Visible(kFlushButtonId));
  const int beeps = S().Driver().BeepCount();
  S().AdvanceTo(Ms(kMonday0730 + 1) + 100);
  EXPECT_EQ(Slot(1).pending, 1);
  EXPECT_TRUE(Visible(kFlushButtonId));
  EXPECT_EQ(Text(kFlushButtonId), "&Flush All Remaining Alarms (1 Follow)");
  EXPECT_EQ(S().Driver().BeepCount(), beeps) << "the wave is sounding";
  EXPECT_EQ(Current(), 0) << "the alarm shown stays";
  S().AdvanceTo(Ms(kMonday0730 + 5) + 100);  // the wave ended at 07:30:03
  EXPECT_EQ(Slot(2).pending, 1);
  EXPECT_EQ(Text(kFlushButtonId), "&Flush All Remaining Alarms (2 Follow)");
  EXPECT_EQ(S().Driver().BeepCount(), beeps + 1) << "silence: the tick beeps";
}

// The clock's end closes a wave that still plays (the AlarmSetupDialog's test button plays
// through the same player) and the help viewer it opened.
TEST_F(AlarmSoundTest, TheClocksEndClosesThePlayingWaveAndTheHelpViewer) {
  const std::string wave = quorvel::test::WriteTestWave(dir, "long.wav", 44100, 5000);
  ASSERT_FALSE(wave.empty());
  StartWithWave(wave);
  // Played directly, a minute before the alarm is due, so no AlarmDialog is open whose own closing
  // could stop the wave. Of its five seconds only half of one has passed when the clock is closed.
  const BOOL started = S().OnProgram([] { return PlayAlarmWave(&AlarmTable[0]); });
  ASSERT_TRUE(started);
  const MCIDEVICEID device = S().OnProgram([] { return WavePlayer.waveDeviceId; });
  S().OnProgram([] { ShowHelp(306); });
  ASSERT_TRUE(S().OnProgram(platform::help::ViewerWindow));
  S().AdvanceBy(500ms);
  S().Post(Clock(), WM_CLOSE);
  ASSERT_TRUE(S().Finished());
  // The program has ended by now, so its variables are read directly and no longer through
  // OnProgram.
  EXPECT_FALSE(WavePlayer.waveOpen);
  EXPECT_FALSE(WavePlayer.wavePlaying);
  EXPECT_FALSE(platform::help::ViewerWindow());
  MCI_GENERIC_PARMS p;
  EXPECT_EQ(mciSendCommand(device, MCI_STOP, MCI_WAIT, reinterpret_cast<DWORD_PTR>(&p)),
            MCIERR_INVALID_DEVICE_ID)
      << "closed, not left playing";
}

// ---- What does not end the dialog, and what opens it ----

TEST_F(AlarmDialogTest, ASecondAnnouncementEscapeAndTheWindowManagersCloseChangeNothing) {
  Start(kMonday0730 - kMinute);
  S().OnProgram([] { Store(0, Recurring(Daily, kDaily0730)); });
  S().AdvanceTo(Ms(kMonday0730) + 100);
  const HWND dialog = Dialog();
  ASSERT_TRUE(dialog);
  S().Post(Clock(), WM_CLOCK_ALARM);
  EXPECT_EQ(DialogCount(), 1);
  S().PressKey(VK_ESCAPE);
  platform::Event close;
  close.kind = platform::EventKind::CloseRequest;
  close.surface = dialog.value;
  S().Driver().InjectEvent(close);
  S().Settle();
  // The handle has to be the same one: a dialog that had closed and been opened again for the
  // pending alarm would also give a count of 1.
  EXPECT_EQ(Dialog(), dialog);
  EXPECT_EQ(Slot(0).pending, 1);
  EXPECT_EQ(Current(), 0);
}

TEST_F(AlarmDialogTest, AnAlarmDueWhileTheProgramWasNotRunningRingsAtStart) {
  SessionOptions o;
  // The alarm was due on Sunday at 09:00, a day before the start. It is put into the INI file
  // because it must be there when the program loads its alarms; the digit in the key is the slot,
  // here 4.
  o.windowsFiles = {{"QUORVEL.INI", "[Alarm]\nOneShot4=" + std::to_string(kMonday0900 - kDay) +
                                        "\nReminder4=Dentist\n"}};
  Start(kMonday0900, o);
  ASSERT_TRUE(Dialog());
  EXPECT_EQ(Current(), 4);
  EXPECT_EQ(Text(kReminderId), "Dentist");
}

TEST_F(AlarmDialogTest, AnAmpersandInTheReminderIsShownAndIsNoMnemonic) {
  Start(kMonday0730 - kMinute);
  S().OnProgram([] {
    AlarmSlot slot = Recurring(Daily, kDaily0730);
    lstrcpyn(slot.reminder, "Feed the &cat", sizeof slot.reminder);
    Store(0, slot);
  });
  S().AdvanceTo(Ms(kMonday0730) + 100);
  ASSERT_TRUE(Dialog());
  EXPECT_EQ(Text(kReminderId), "Feed the &cat");
  // The text read back holds the ampersand whether or not it is drawn as an underline. Only the
  // style SS_NOPREFIX shows that the two controls leave it as it is.
  for (int id : {kReminderId, kAlarmTimeId}) {
    const HWND item = Item(id);
    EXPECT_TRUE(S().OnProgram([&] { return GetWindowLong(item, GWL_STYLE); }) & SS_NOPREFIX)
        << id;
  }
  S().TypeText("c");
  EXPECT_TRUE(Dialog()) << "typing c acknowledged nothing";
  EXPECT_EQ(Slot(0).pending, 1);
  // The counterpart to the c: a letter that is a mnemonic does close the dialog, so typed letters
  // reach it and the c was really tried.
  S().TypeText("k");  // O&K
  EXPECT_FALSE(Dialog());
}

TEST_F(AlarmDialogTest, AnAcknowledgementAfterASuspendCountsFromTheMomentOfTheOk) {
  Start(kMonday0730 - kMinute);
  S().OnProgram([] { Store(0, Recurring(Daily, kDaily0730)); });
  S().AdvanceTo(Ms(kMonday0730) + 100);
  const HWND dialog = Dialog();
  ASSERT_TRUE(dialog);
  S().AdvanceTo(Ms(kMonday0730 + kDay + 15 * kMinute));  // Tuesday 07:45
  // The tick's last snapshot is from before the machine slept, on Monday.
  S().OnProgram([&] {
    // The old snapshot and the OK go into one OnProgram call so that no tick can renew the
    // snapshot between them. Reckoned from Monday 07:30:05, the next due time would be Tuesday
    // 07:30, already a quarter of an hour past, and the alarm would ring again at once.
    TakeTimeSnapshotAt(kMonday0730 + 5);
    SendMessage(dialog, WM_COMMAND, IDOK, MAKELPARAM(GetDlgItem(dialog, IDOK).value, BN_CLICKED));
  });
  EXPECT_EQ(Slot(0).nextDue, kMonday0730 + 2 * kDay) << "Wednesday, not Tuesday's past 07:30";
  S().AdvanceBy(200ms);
  EXPECT_FALSE(Dialog()) << "it does not ring again at once";
}

TEST_F(AlarmDialogTest, ADialogThatCannotBeMadeEndsTheProgramThroughTheLowResourceRoad) {
  Start(kMonday0730 - kMinute);
  // The program's resources without the dialog template.
  static std::vector<platform::ResourceItem> items;
  static platform::ResourceSet set;
  const platform::ResourceSet& all = resources::kProgramResources;
  // Leaves out every item of type 5, so no dialog of the program can be made from this set, not
  // only the alarm's. The strings are taken over unchanged.
  for (size_t i = 0; i < all.itemCount; ++i)
    if (all.items[i].type != 5) items.push_back(all.items[i]);
  // The set points into the vector's memory, so nothing may be added to `items` after this line.
  // Both are static because the program reads them through the installed pointer after this
  // statement.
  set = {all.strings, all.stringCount, items.data(), items.size()};
  platform::InstallResourceSet(&set);
  S().OnProgram([] { Store(0, Recurring(Daily, kDaily0730)); });
  S().AdvanceTo(Ms(kMonday0730) + 100);
  EXPECT_FALSE(Dialog());
  const HWND box = apptest::FindTopLevel(S(), "Quorvel", Clock());
  ASSERT_TRUE(box);
  const std::vector<std::string> texts = S().OnProgram([&] { return apptest::ChildTexts(box); });
  EXPECT_NE(std::find(texts.begin(), texts.end(), kLowResourcesText), texts.end());
  S().PressKey(VK_RETURN);
  platform::InstallResourceSet(nullptr);
  EXPECT_TRUE(S().Finished());
}

// ---- F1 and help ----

TEST_F(AlarmDialogTest, F1OnOkOpensItsHelpAndTheLastDialogToCloseClosesTheViewer) {
  Start(kMonday0730 - kMinute);
  S().OnProgram([] { Store(0, Recurring(Daily, kDaily0730)); });
  S().AdvanceTo(Ms(kMonday0730) + 100);
  ASSERT_TRUE(Dialog());
  ASSERT_TRUE(quorvel::test::HasFocus(S(), Item(IDOK)));
  S().PressKey(VK_F1);
  EXPECT_TRUE(S().OnProgram(platform::help::ViewerWindow));
  EXPECT_EQ(S().OnProgram(platform::help::ViewerContext), 302u);
  EXPECT_TRUE(Dialog()) << "F1 is not a key of the dialog";
  Click(IDOK);
  EXPECT_FALSE(Dialog());
  EXPECT_FALSE(S().OnProgram(platform::help::ViewerWindow)) << "closed with the last dialog";
  EXPECT_FALSE(S().OnProgram([] { return HelpState.f1HookInstalled; }));
}

TEST_F(AlarmDialogTest, ClosingOneOfTwoNestedDialogsLeavesTheViewerOpen) {
  Start(kMonday0730 - kMinute);
  S().OnProgram([] { Store(0, Recurring(Daily, kDaily0730)); });
  const HWND clock = Clock();
  // The test dialog does not install the F1 hook itself, so the calls stand around it.
  // RemoveF1Hook runs only once the dialog has closed, which keeps the hook in place for as long
  // as it is open.
  S().RunOnProgramThread([&] {
    InstallF1Hook();
    apptest::RunTestDialog(clock, &OpenDialogs.setupDialog);
    RemoveF1Hook();
  });
  ASSERT_TRUE(S().OnProgram([] { return OpenDialogs.setupDialog; }));
  S().AdvanceTo(Ms(kMonday0730) + 100);
  ASSERT_TRUE(Dialog());
  S().PressKey(VK_F1);
  ASSERT_TRUE(S().OnProgram(platform::help::ViewerWindow));
  Click(IDOK);
  EXPECT_FALSE(Dialog());
  EXPECT_TRUE(S().OnProgram(platform::help::ViewerWindow)) << "the setup dialog is still open";
  // The hook was asked for twice, here for the setup dialog and once by the AlarmDialog. Closing
  // the AlarmDialog gives back only its own share.
  EXPECT_TRUE(S().OnProgram([] { return HelpState.f1HookInstalled; }));
  const HWND setup = S().OnProgram([] { return OpenDialogs.setupDialog; });
  quorvel::test::ClickControl(S(), quorvel::test::DialogItem(S(), setup, IDOK));
  EXPECT_FALSE(S().OnProgram([] { return OpenDialogs.setupDialog; }));
  EXPECT_FALSE(S().OnProgram(platform::help::ViewerWindow));
}

TEST_F(AlarmDialogTest, F1InADialogOutsideTheFourMainOnesOpensNoHelp) {
  Start(kMonday0730 - kMinute);
  const HWND clock = Clock();
  S().RunOnProgramThread([&] {
    InstallF1Hook();
    apptest::RunTestDialog(clock, &OpenDialogs.aboutDialog);
    RemoveF1Hook();
  });
  // Without the hook F1 would do nothing in any dialog, and the missing viewer would prove nothing
  // about this one.
  ASSERT_TRUE(S().OnProgram([] { return HelpState.f1HookInstalled; }));
  const HWND about = S().OnProgram([] { return OpenDialogs.aboutDialog; });
  ASSERT_TRUE(about);
  ASSERT_TRUE(quorvel::test::HasFocus(S(), quorvel::test::DialogItem(S(), about, 264)));
  S().PressKey(VK_F1);
  EXPECT_FALSE(S().OnProgram(platform::help::ViewerWindow));
  quorvel::test::ClickControl(S(), quorvel::test::DialogItem(S(), about, IDOK));
  EXPECT_FALSE(S().OnProgram([] { return HelpState.f1HookInstalled; }));
}

TEST_F(AlarmDialogTest, ShowHelpTakesControlIdsAsSignedAndMapsOkAndCancel) {
  Start(kMonday0730 - kMinute);
  S().OnProgram([] { Store(0, Recurring(Daily, kDaily0730)); });
  S().AdvanceTo(Ms(kMonday0730) + 100);
  ASSERT_TRUE(Dialog());
  struct Case {
    int id;
    DWORD context;  // 0: no help opens
  };
  // The cases stand on both sides of the limit: 255 opens nothing, 256 and 306 open the context of
  // the same number. OK, id 1, becomes 302 in this dialog, while Cancel, id 2, has no help here.
  // Read as unsigned, -1 would be 65535 and pass the limit.
  const Case cases[] = {{-1, 0}, {0, 0}, {255, 0}, {2, 0}, {1, 302}, {306, 306}, {256, 256}};
  for (const Case& c : cases) {
    // Closes the viewer of the case before, which would otherwise count as opened by this one.
    S().OnProgram([] { QuitHelp(); });
    ASSERT_FALSE(S().OnProgram(platform::help::ViewerWindow));
    S().OnProgram([&] { ShowHelp(c.id); });
    const bool open = S().OnProgram(platform::help::ViewerWindow) != HWND();
    EXPECT_EQ(open, c.context != 0) << c.id;
    if (c.context) {
      EXPECT_EQ(S().OnProgram(platform::help::ViewerContext), c.context) << c.id;
    }
  }
  // A control with id -1 (as GetWindowWord gives 0xFFFF) asks for nothing either.
  S().OnProgram([] { QuitHelp(); });
  const HWND dialog = Dialog();
  // Goes through the dialog's children for the first whose id word is 0xFFFF, the 16-bit form of
  // -1. The result is null if there is none, which the ASSERT below catches.
  const HWND label = S().OnProgram([&] {
    HWND c = GetWindow(dialog, GW_CHILD);
    while (c && GetWindowWord(c, GWW_ID) != 0xFFFF) c = GetWindow(c, GW_HWNDNEXT);
    return c;
  });
  ASSERT_TRUE(label);
  S().Post(Clock(), WM_CLOCK_HELP, static_cast<WPARAM>(label.value));
  EXPECT_FALSE(S().OnProgram(platform::help::ViewerWindow));
  // The same message with a control that has help opens the viewer, so the silence for the label
  // was not a message that went unheard.
  S().Post(Clock(), WM_CLOCK_HELP, static_cast<WPARAM>(Item(kSnoozeButtonId).value));
  EXPECT_EQ(S().OnProgram(platform::help::ViewerContext), 306u);
}

// ---- The screen saver ----

TEST_F(AlarmDialogTest, TheDialogSwallowsTheScreenSaverCommand) {
  Start(kMonday0730 - kMinute);
  S().OnProgram([] { Store(0, Recurring(Daily, kDaily0730)); });
  S().AdvanceTo(Ms(kMonday0730) + 100);
  const HWND dialog = Dialog();
  ASSERT_TRUE(dialog);
  // The procedure is called directly, because its answer is what counts: TRUE tells the dialog
  // manager that the message is dealt with, so the default handling that would start the screen
  // saver is not reached.
  EXPECT_EQ(S().OnProgram([&] { return AlarmDialogProc(dialog, WM_SYSCOMMAND, SC_SCREENSAVE, 0); }),
            TRUE);
  EXPECT_EQ(S().OnProgram([&] { return AlarmDialogProc(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); }),
            FALSE)
      << "other commands go on to the default handling";
}

TEST_F(AlarmDialogTest, WhileTheAlarmIsActiveTheScreenSaverIsResetWhenItIsDue) {
  Start(kMonday0730 - kMinute);
  S().OnProgram([] { Store(0, Recurring(Daily, kDaily0730)); });
  platform::Event due;
  due.kind = platform::EventKind::ScreenSaverDue;
  const HWND clock = Clock();
  // The clock is made the active window for the comparison: the same event must have no effect
  // while the clock is in front and no alarm shows.
  S().OnProgram([&] { SetActiveWindow(clock); });
  ASSERT_EQ(S().ActiveWindow(), clock);
  S().Driver().InjectEvent(due);
  S().Settle();
  EXPECT_EQ(S().Driver().ScreenSaverResets(), 0) << "the clock lets the screen saver start";

  S().AdvanceTo(Ms(kMonday0730) + 100);
  const HWND dialog = Dialog();
  ASSERT_TRUE(dialog);
  ASSERT_EQ(S().ActiveWindow(), dialog);
  // ScreenSaverResets counts up over the whole session, so the nth event must bring it to exactly
  // n. The later checks expect it to stay at 3.
  for (int n = 1; n <= 3; ++n) {
    S().Driver().InjectEvent(due);
    S().Settle();
    EXPECT_EQ(S().Driver().ScreenSaverResets(), n) << "the alarm refuses each time";
  }
  // Another program's window in front: the alarm is no longer what the screen shows.
  const platform::ForeignId editor =
      S().Driver().AddForeign({0, 0, 1024, 768}, 0x404080, "Editor", "Letter");
  S().Driver().ActivateForeign(editor);
  S().Settle();
  S().Driver().InjectEvent(due);
  S().Settle();
  EXPECT_EQ(S().Driver().ScreenSaverResets(), 3);
  S().Driver().RemoveForeign(editor);
  // The dialog is brought to the front again after the other program's window has gone, so that
  // the OK is clicked in the active alarm.
  S().OnProgram([&] { SetActiveWindow(dialog); });
  Click(IDOK);
  EXPECT_FALSE(Dialog());
  S().Driver().InjectEvent(due);
  S().Settle();
  EXPECT_EQ(S().Driver().ScreenSaverResets(), 3) << "nothing once the alarm is answered";
}

}  // namespace

// The AlarmSetupDialog in the running program: the list and its "New Alarm" entry, the field
// entry and its checks, the buttons, OK and Cancel and what they write, and the placement.
#include "alarms/alarm_setup_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "alarms/alarm_dialog.h"
#include "alarms/alarm_fields.h"
#include "alarms/alarm_list.h"
#include "alarms/alarm_store.h"
#include "alarms/alarm_session_support.h"
#include "alarms/alarm_table.h"
#include "alarms/alarm_wave.h"
#include "app/clock_window.h"
#include "common/app_state.h"
#include "common/dialog_services.h"
#include "common/help.h"
#include "common/low_resources.h"
#include "help/help_internal.h"
#include "platform/sound_test_files.h"
#include "platform/windows.h"
#include "schedule/tick_scheduler.h"
#include "settings/settings_file.h"
#include "support/app_test_support.h"
#include "support/dialog_harness.h"
#include "support/session.h"
#include "support/temp_dir.h"
#include "resources/resources.h"

namespace {

using namespace std::chrono_literals;
using quorvel::test::Session;
using namespace alarmtest;
using quorvel::test::SessionOptions;

constexpr const char* kCaption = "Quorvel Alarm Setup";
constexpr const char* kNewAlarm = "New Alarm";
constexpr const char* kIncomplete = "Not set, some fields incomplete";

// Start has to run before any other helper, since S() dereferences a session that is null until
// then. The helpers look the dialog and its controls up afresh on each call and keep no handles,
// so one test can close and reopen the dialog and go on using them.
struct AlarmSetupTest : ::testing::Test {
  std::unique_ptr<Session> session;
  Session& S() { return *session; }
  // The moment is given in seconds and replaces whatever startMs the options carry; the other
  // options pass through unchanged. A failed assertion here leaves this helper and not the test
  // that called it.
  void Start(int32_t at, SessionOptions o = {}) {
    o.startMs = Ms(at);
    session = std::make_unique<Session>(WinMain, o);
    ASSERT_FALSE(S().Finished());
    // The quarter-hour chimes would sound beside what the tests listen for.
    S().OnProgram([] { ChimeSettings.Enable = 0; });
  }
  HWND Clock() { return S().FindWindow(kClockClassName, kClockWindowTitle); }
  // A right click in the clock.
  void Open(int button = 1) {
    // The click goes to the centre of the clock's current rectangle, so it still lands after a
    // test has moved the clock. Callers close the dialog before they open it again.
    const RECT r = S().WindowRect(Clock());
    S().Click((r.left + r.right) / 2, (r.top + r.bottom) / 2, button);
    ASSERT_TRUE(Dialog());
  }
  HWND Dialog() { return quorvel::test::FindDialog(S(), kCaption); }
  HWND Item(int id) { return quorvel::test::DialogItem(S(), Dialog(), id); }
  std::string Text(int id) { return quorvel::test::ControlText(S(), Item(id)); }
  bool Visible(int id) { return S().IsVisible(Item(id)); }
  bool Enabled(int id) { return S().IsEnabled(Item(id)); }
  void Click(int id) { quorvel::test::ClickControl(S(), Item(id)); }
  // Replaces a field's whole text through real input: the click gives it the focus, the selection
  // makes the first key overwrite the old text. The focus stays in the field, so a test that wants
  // the entry taken over must then move it on with Tab or a click elsewhere.
  void TypeInto(int id, const std::string& text) {
    Click(id);
    const HWND edit = Item(id);
    // In this form of the message the low word is the start and the high word the end of the
    // selection; 0 and -1 select the whole text.
    S().OnProgram([&] { SendMessage(edit, EM_SETSEL, 0, MAKELPARAM(0, -1)); });
    if (text.empty()) {
      // Typing an empty string would send no key and leave the old text standing, so the selection
      // is deleted instead.
      S().PressKey(VK_DELETE);
    } else {
      quorvel::test::Type(S(), text);
    }
  }
  void Tab() { quorvel::test::Press(S(), VK_TAB); }
  // The list's entries as they are drawn, top first.
  std::vector<std::string> Entries() {
    // The texts are made from the slots behind the entries, not read from the control. Each is
    // copied into a std::string while still on the program's side, so the result stays valid after
    // the call returns.
    return S().OnProgram([] {
      std::vector<std::string> texts;
      const int n = static_cast<int>(SendDlgItemMessage(OpenDialogs.alarmSetupDialog,
                                                        kAlarmListId, CB_GETCOUNT, 0, 0));
      for (int i = 0; i < n; ++i) texts.emplace_back(DescribeSlot(ListSlotAt(i)));
      return texts;
    });
  }
  int Selection() { return quorvel::test::ComboSelection(S(), Item(kAlarmListId)); }
  // Gives the index in AlarmTable of the slot being edited, or -1 if there is none. It is not a
  // list position: Selection gives that, and the two differ as soon as the list is sorted.
  int Edited() {
    return S().OnProgram([] {
      return AlarmSetup.editedSlot ? static_cast<int>(AlarmSetup.editedSlot - AlarmTable) : -1;
    });
  }
  // Returns a copy taken at the moment of the call. A test must call it again to see a later
  // change.
  AlarmSlot Slot(int index) {
    return S().OnProgram([=] { return AlarmTable[index]; });
  }
  // The index is a position in the sorted list. With one New Alarm on top, entry 0 is that one and
  // the stored alarms begin at 1; in a full table they begin at 0.
  void Choose(int index) { quorvel::test::ChooseComboEntry(S(), Item(kAlarmListId), index); }
  // A message box also has button texts among its children, so the first text containing "alarm"
  // in lower case is taken as the message. The result is empty both when no box is open and when
  // no child matches.
  std::string BoxText() {
    const HWND box = quorvel::test::TopMessageBox(S(), "Quorvel");
    if (!box) return "";
    const std::vector<std::string> texts =
        S().OnProgram([&] { return apptest::ChildTexts(box); });
    for (const std::string& t : texts) {
      if (t.find("alarm") != std::string::npos) return t;
    }
    return "";
  }
};

// ---- The list ----

TEST_F(AlarmSetupTest, ARightClickOpensTheListSortedWithNewAlarmOnTop) {
  // At 09:00 the 18:00 alarm in slot 4 is due today and the 06:15 alarm in slot 7 not before
  // tomorrow, yet slot 7 is expected first. The list therefore does not simply follow the next due
  // time, nor the slot numbers.
  Start(kMonday0900);
  S().OnProgram([] {
    Store(4, Recurring(Daily, 18 * 60));
    Store(7, Recurring(Daily, 6 * 60 + 15));
  });
  Open();
  EXPECT_EQ(S().OnProgram([] { return OpenDialogs.alarmSetupDialog; }), Dialog());
  const std::vector<std::string> entries = Entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0], kNewAlarm);
  EXPECT_EQ(Selection(), 0);
  EXPECT_EQ(Edited(), 0) << "the lowest empty slot is the new alarm";
  EXPECT_LT(S().OnProgram([] { return CompareSlots(ListSlotAt(1), ListSlotAt(2)); }), 0);
  EXPECT_EQ(S().OnProgram([] { return static_cast<int>(ListSlotAt(1) - AlarmTable); }), 7);
  EXPECT_FALSE(Enabled(kAddAnotherId)) << "New Alarm is shown already";
  EXPECT_FALSE(Enabled(kClearAlarmId)) << "nothing to clear";
  EXPECT_EQ(Text(kWaveLabelId), "Default Beep");
  EXPECT_FALSE(Enabled(kTestWaveButtonId));
  EXPECT_TRUE(Visible(kMonthFieldId)) << "a new alarm is a specific one";
  EXPECT_TRUE(quorvel::test::HasFocus(S(), Item(kHourFieldId)));
  // Entry 2 is slot 4, whose minute 1080 is shown in the twelve-hour fields as 6, 00 and PM.
  Choose(2);
  EXPECT_EQ(Edited(), 4);
  EXPECT_EQ(Text(kHourFieldId), "6");
  EXPECT_EQ(Text(kMinuteFieldId), "00");
  EXPECT_TRUE(quorvel::test::IsChecked(S(), Item(kPmButtonId)));
  EXPECT_FALSE(Visible(kMonthFieldId)) << "a daily alarm has no date";
  EXPECT_TRUE(Enabled(kAddAnotherId));
  EXPECT_TRUE(Enabled(kClearAlarmId));
  Click(IDCANCEL);
  EXPECT_FALSE(Dialog());
  EXPECT_FALSE(S().OnProgram([] { return OpenDialogs.alarmSetupDialog; }));
}

TEST_F(AlarmSetupTest, TheMiddleButtonAndTheKeysAOpenItToo) {
  Start(kMonday0900);
  Open(2);
  Click(IDCANCEL);
  for (uint32_t key : {'A', 'a'}) {
    // A typed character goes to the window that has the focus, so the clock is made active again
    // before each key, after the dialog of the previous round has closed.
    const HWND clock = Clock();
    S().OnProgram([&] { SetActiveWindow(clock); });
    S().TypeChar(key);
    EXPECT_TRUE(Dialog()) << static_cast<char>(key);
    Click(IDCANCEL);
    EXPECT_FALSE(Dialog());
  }
}

TEST_F(AlarmSetupTest, ThirtyActiveAlarmsLeaveNoNewAlarmUntilOneIsCleared) {
  Start(kMonday0900);
  S().OnProgram([] {
    // The minutes run from 600 to 890, that is 10:00 to 14:50 in steps of ten, so no two alarms
    // share a time and the sort has no ties.
    for (int i = 0; i < kAlarmSlotCount; ++i) Store(i, Recurring(Daily, 600 + i * 10));
  });
  Open();
  std::vector<std::string> entries = Entries();
  ASSERT_EQ(entries.size(), 30u);
  for (const std::string& e : entries) EXPECT_NE(e, kNewAlarm);
  EXPECT_FALSE(Enabled(kAddAnotherId));
  Choose(3);
  EXPECT_FALSE(Enabled(kAddAnotherId)) << "there is no New Alarm to go to";
  // The slot is remembered before the clearing, because its entry moves to the top of the list and
  // position 3 then belongs to another alarm.
  const int cleared = Edited();
  Click(kClearAlarmId);
  entries = Entries();
  ASSERT_EQ(entries.size(), 30u);
  EXPECT_EQ(entries[0], kNewAlarm);
  EXPECT_EQ(Edited(), cleared) << "the cleared slot is the new alarm";
  EXPECT_EQ(Selection(), 0);
  EXPECT_TRUE(quorvel::test::HasFocus(S(), Item(IDOK)));
}

TEST_F(AlarmSetupTest, AnHourMakesNewAlarmIncompleteAndTheFullTimeSortsItIn) {
  Start(kMonday0900);
  S().OnProgram([] { Store(3, Recurring(Daily, 20 * 60)); });
  Open();
  // Nothing says AM or PM yet and the minute is still missing, so after Tab the slot is no longer
  // empty but has no due time either. It takes the place of New Alarm, which leaves two entries:
  // this one and 20:00.
  TypeInto(kHourFieldId, "7");
  Tab();
  std::vector<std::string> entries = Entries();
  ASSERT_EQ(entries.size(), 2u) << "no New Alarm while one is under construction";
  EXPECT_EQ(entries[0], kIncomplete);
  EXPECT_EQ(Selection(), 0);
  EXPECT_FALSE(Enabled(kAddAnotherId));
  EXPECT_TRUE(Enabled(kClearAlarmId));
  EXPECT_EQ(Slot(0).nextDue, kTimeUnset);
  TypeInto(kMinuteFieldId, "30");
  Tab();
  entries = Entries();
  // The finished alarm no longer counts as under construction, so another empty slot comes in as
  // New Alarm. Slot 0 stays the edited one and moves from entry 0 to entry 1.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0], kNewAlarm);
  EXPECT_EQ(Edited(), 0);
  EXPECT_EQ(Selection(), 1) << "19:30 sorts before 20:00";
  EXPECT_EQ(Slot(0).oneShot, kMonday0900 + 10 * kHour + 30 * kMinute) << "PM: 19:30 today";
  EXPECT_EQ(Slot(0).nextDue, Slot(0).oneShot) << "it would ring already";
  EXPECT_TRUE(Enabled(kAddAnotherId));
  EXPECT_EQ(Text(kDayFieldId), "5") << "the date of the next 19:30 is filled in";
}

struct IncompleteCase {
  int count;
  const char* message;
};

TEST_F(AlarmSetupTest, OkClearsIncompleteAlarmsAndSaysHowManyInSingularOrPlural) {
  const IncompleteCase cases[] = {
      {1, "1 alarm was only partially set and has been cleared"},
      {2, "2 alarms were only partially set and have been cleared"},
  };
  Start(kMonday0900);
  S().OnProgram([] {
    Store(3, Recurring(Daily, 20 * 60));
    Store(4, Recurring(Daily, 21 * 60));
  });
  // Both cases run in one session. The OK of the first round empties slot 0 again, so the second
  // round finds the same start: New Alarm on slot 0, then slots 3 and 4.
  for (const IncompleteCase& c : cases) {
    Open();
    TypeInto(kReminderFieldId, "tea");  // the New Alarm, slot 0
    if (c.count == 2) {
      // The reminder has already made slot 0 incomplete, and it stays at entry 0. Entry 1 is slot
      // 3 at 20:00 and entry 2 is slot 4 at 21:00, so this makes a second incomplete alarm out of
      // one that was stored complete.
      Choose(2);  // 21:00: its minute erased
      TypeInto(kMinuteFieldId, "");
      Tab();
      EXPECT_EQ(Entries()[0], kIncomplete);
    }
    Click(IDOK);
    EXPECT_EQ(BoxText(), c.message);
    quorvel::test::AnswerMessageBox(S(), IDOK);
    EXPECT_FALSE(Dialog());
    const AlarmSlot first = Slot(0);
    EXPECT_EQ(ClassifySlot(&first), AlarmState::Empty);
  }
  const std::string ini = ReadIni(S());
  // Slot 4 had a key in the file from Store, so its absence shows that OK writes the clearing too.
  // Slot 3 was left alone and keeps its key.
  EXPECT_FALSE(HasKey(ini, "Perpetual4")) << ini;
  EXPECT_TRUE(HasKey(ini, "Perpetual3")) << ini;
  EXPECT_FALSE(HasKey(ini, "Message0")) << ini;
}

// A time already past is saved only to ring late at the next start: OK clears it instead.
TEST_F(AlarmSetupTest, OkClearsAnAlarmWhoseTimeHasPassedAndCountsIt) {
  Start(kMonday0900);
  S().OnProgram([] { Store(2, OneShot(kMonday0900 + 10 * kMinute)); });
  // Checked first, so that the missing key at the end proves a removal and not that the alarm was
  // never written.
  ASSERT_TRUE(HasKey(ReadIni(S()), "OneShot2"));
  Open();
  Choose(1);
  ASSERT_EQ(Edited(), 2);
  // The alarm was 09:10 AM today. With the hour changed to 8 it reads 08:10 AM on the same date,
  // which lies 50 minutes before the session's time.
  TypeInto(kHourFieldId, "8");
  Tab();
  EXPECT_EQ(Entries()[0], "Not set, Time/Date already expired");
  Click(IDOK);
  EXPECT_EQ(BoxText(), "1 alarm was only partially set and has been cleared");
  quorvel::test::AnswerMessageBox(S(), IDOK);
  EXPECT_FALSE(Dialog());
  EXPECT_FALSE(HasKey(ReadIni(S()), "OneShot2")) << ReadIni(S());
}

// The click lands in the second the alarm falls due, ahead of the tick that would ring it.
TEST_F(AlarmSetupTest, OpeningJustAsAOneTimeAlarmFallsDueStillRingsIt) {
  Start(kMonday0900);
  S().OnProgram([] { Store(2, OneShot(kMonday0900 + kMinute)); });
  const HWND clock = Clock();
  S().OnProgram([&] {
    // The click is only posted here, and the driver's clock then moves 61.5 seconds inside the
    // same call. The message is handled after the call returns, when the alarm is already 1.5
    // seconds overdue, and a posted message is taken from the queue ahead of a timer message.
    // S().Click would open the dialog too early.
    PostMessage(clock, WM_RBUTTONDOWN, 0, 0);
    S().Driver().Advance(kMinute * 1000 + 1500);
  });
  S().Settle();
  ASSERT_TRUE(Dialog());
  S().AdvanceBy(1s);  // the next tick
  const HWND ringing = quorvel::test::FindDialog(S(), "Quorvel Alarm");
  ASSERT_TRUE(ringing) << "the alarm rang over the setup dialog";
  quorvel::test::ClickControl(S(), quorvel::test::DialogItem(S(), ringing, IDOK));
  EXPECT_FALSE(quorvel::test::FindDialog(S(), "Quorvel Alarm"));
  // -1 means the slot has no entry in the list: once answered, the one-time alarm is removed from
  // the open setup dialog as well.
  EXPECT_EQ(S().OnProgram([] { return ListIndexOfSlot(&AlarmTable[2]); }), -1);
  Click(IDOK);
  EXPECT_FALSE(HasKey(ReadIni(S()), "OneShot2")) << ReadIni(S());
}

TEST_F(AlarmSetupTest, CancelAsksWithTheCountAndNoKeepsEveryChangeYesRestoresTheFile) {
  Start(kMonday0900);
  S().OnProgram([] {
    Store(3, Recurring(Daily, 20 * 60));
    Store(4, Recurring(Daily, 21 * 60));
  });
  Open();
  // Entry 0 is New Alarm. Changing 20:00 to 20:15 keeps slot 3 ahead of 21:00, so entry 2 is still
  // slot 4 in the second round.
  for (int entry : {1, 2}) {
    Choose(entry);
    TypeInto(kMinuteFieldId, "15");
    Tab();
  }
  EXPECT_EQ(Slot(3).minuteOfDay, 20 * 60 + 15);
  EXPECT_EQ(Slot(4).minuteOfDay, 21 * 60 + 15);
  Click(IDCANCEL);
  EXPECT_EQ(BoxText(), "2 alarm changes will be undone; Are you sure you wish to proceed?");
  const HWND box = quorvel::test::TopMessageBox(S(), "Quorvel");
  const HWND no = S().FindChild(box, IDNO);
  // The low four bits of a button's style hold its type, so the mask leaves just the value to
  // compare with BS_DEFPUSHBUTTON.
  EXPECT_EQ(S().OnProgram([&] { return GetWindowLong(no, GWL_STYLE); }) & 0xF, BS_DEFPUSHBUTTON)
      << "No is the default";
  quorvel::test::AnswerMessageBox(S(), IDNO);
  ASSERT_TRUE(Dialog());
  EXPECT_EQ(Slot(3).minuteOfDay, 20 * 60 + 15);
  EXPECT_EQ(Slot(4).minuteOfDay, 21 * 60 + 15);
  EXPECT_TRUE(quorvel::test::HasFocus(S(), Item(IDOK)));
  // The second Cancel must ask again, since No left both changes in place. Yes then brings back
  // 20:00 and 21:00, the times Store wrote to the file; the edits had reached the table but not
  // the file.
  Click(IDCANCEL);
  quorvel::test::AnswerMessageBox(S(), IDYES);
  EXPECT_FALSE(Dialog());
  EXPECT_EQ(Slot(3).minuteOfDay, 20 * 60);
  EXPECT_EQ(Slot(4).minuteOfDay, 21 * 60);
}

TEST_F(AlarmSetupTest, CancelAfterOnlyClearingAsksNothingAndTheFileBringsTheAlarmBack) {
  Start(kMonday0900);
  S().OnProgram([] { Store(3, Recurring(Daily, 20 * 60)); });
  Open();
  Choose(1);
  Click(kClearAlarmId);
  // Every slot is empty now, but the list offers a single New Alarm and not one entry for each
  // empty slot.
  EXPECT_EQ(Entries(), std::vector<std::string>{kNewAlarm});
  Click(IDCANCEL);
  EXPECT_FALSE(quorvel::test::TopMessageBox(S(), "Quorvel"));
  EXPECT_FALSE(Dialog());
  EXPECT_EQ(Slot(3).minuteOfDay, 20 * 60);
  // Not only the time comes back but also the due time derived from it: 20:00 is eleven hours
  // after 09:00.
  EXPECT_EQ(Slot(3).nextDue, kMonday0900 + 11 * kHour);
}

TEST_F(AlarmSetupTest, AnAlarmAnsweredInTheAlarmDialogIsResortedOrRemovedAtOnce) {
  Start(kMonday0900);
  S().OnProgram([] {
    Store(2, OneShot(kMonday0900 + kMinute));
    Store(5, Recurring(Daily, 9 * 60 + 1));
    Store(6, Recurring(Daily, 12 * 60));
  });
  Open();
  // Entry 0 is New Alarm and the two alarms of 09:01 take entries 1 and 2, so the one for 12:00 is
  // entry 3. It is chosen because it does not ring, which lets the test see whether the edit
  // survives the re-sorting.
  Choose(3);
  ASSERT_EQ(Edited(), 6);
  // The extra 100 ms carry the clock past the tick at 09:01:00, where slots 2 and 5 fall due
  // together.
  S().AdvanceTo(Ms(kMonday0900 + kMinute) + 100);
  const HWND ringing = quorvel::test::FindDialog(S(), "Quorvel Alarm");
  ASSERT_TRUE(ringing);
  // One alarm dialog serves both alarms in turn. The first OK answers slot 2 and leaves the window
  // open for slot 5, so the same handle is used again below.
  quorvel::test::ClickControl(S(), quorvel::test::DialogItem(S(), ringing, IDOK));  // slot 2
  EXPECT_EQ(Entries().size(), 3u) << "the one-time alarm is gone";
  EXPECT_EQ(S().OnProgram([] { return ListIndexOfSlot(&AlarmTable[2]); }), -1);
  quorvel::test::ClickControl(S(), quorvel::test::DialogItem(S(), ringing, IDOK));  // slot 5
  EXPECT_FALSE(quorvel::test::FindDialog(S(), "Quorvel Alarm"));
  EXPECT_EQ(Slot(5).nextDue, kMonday0900 + kMinute + kDay);
  // Entry 0 belongs to New Alarm, so a stored alarm is found at 1 or later.
  EXPECT_GE(S().OnProgram([] { return ListIndexOfSlot(&AlarmTable[5]); }), 1);
  EXPECT_EQ(Edited(), 6) << "the alarm being edited stays selected";
  // The position is looked up and not written as 3, because the removal of slot 2 moves the
  // entries behind it up by one. The selection has to follow the slot and not the number.
  EXPECT_EQ(Selection(), S().OnProgram([] { return ListIndexOfSlot(&AlarmTable[6]); }));
}

// ---- Placement ----

struct PlaceCase {
  int position;
  const char* name;
};

TEST_F(AlarmSetupTest, TheSixClockPositionsPlaceTheDialogNextToTheClockAndOnTheScreen) {
  const PlaceCase cases[] = {{0, "Top, Left"},    {1, "Top, Center"},    {2, "Top, Right"},
                             {3, "Bottom, Left"}, {4, "Bottom, Center"}, {5, "Bottom, Right"}};
  Start(kMonday0900);
  const HWND clock = Clock();
  // The clock in the middle of the screen, where every place next to it is on the screen.
  const RECT size = S().WindowRect(clock);
  // The dialog is placed from the clock's rectangle, so the clock needs room for it above, below
  // and beside. Its size is read before the move and its final rectangle after it.
  S().OnProgram([&] {
    SetWindowPos(clock, HWND(), (1024 - (size.right - size.left)) / 2,
                 (768 - (size.bottom - size.top)) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  });
  const RECT c = S().WindowRect(clock);
  for (const PlaceCase& pc : cases) {
    S().OnProgram([&] { DisplaySettings.ClockPosition = static_cast<uint16_t>(pc.position); });
    Open();
    const RECT d = S().WindowRect(Dialog());
    const int w = d.right - d.left;
    const int h = d.bottom - d.top;
    // The remainder by three gives the column and the comparison with three gives the row.
    // Position 4, for example, is column 1 in the lower row: the dialog is centred on the screen,
    // not on the clock, and its bottom edge touches the clock's top.
    const int column = pc.position % 3;
    const int x = column == 0 ? c.left : column == 1 ? (1024 - w) / 2 : c.right - w;
    const int y = pc.position < 3 ? c.bottom : c.top - h;
    EXPECT_EQ(d.left, x) << pc.name;
    EXPECT_EQ(d.top, y) << pc.name;
    Click(IDCANCEL);
  }
  // A clock in the bottom right corner, its position still "Top, Right": the dialog would
  // hang below the screen's edge.
  S().OnProgram([&] {
    const RECT r = size;
    SetWindowPos(clock, HWND(), 1024 - (r.right - r.left), 768 - (r.bottom - r.top), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
    // Position 2 would put the dialog's top at the clock's bottom, which is 768 here, so the whole
    // dialog would be out of sight. It has to move up until its bottom is at 768; its right edge
    // already lines up with the clock's at 1024.
    DisplaySettings.ClockPosition = 2;
  });
  Open();
  const RECT d = S().WindowRect(Dialog());
  EXPECT_EQ(d.bottom, 768) << "kept on the screen";
  EXPECT_EQ(d.right, 1024);
}

// ---- Field entry ----

struct AmPmCase {
  int32_t at;  // seconds after Monday 00:00
  int amPm;
  int32_t due;  // seconds after Monday 00:00
};

TEST_F(AlarmSetupTest, SevenThirtyWithoutAmPmIsTheNextSuchTimeWithinTwelveHours) {
  constexpr int32_t kMonday0000 = kMonday0900 - 9 * kHour;
  // The times rise because one session's clock runs through them. At 19:30 itself the moment has
  // just passed, so 7:30 means the next morning: 24 + 7.5 hours after Monday 00:00. At 09:00 the
  // morning time is gone and the evening one is taken.
  const AmPmCase cases[] = {
      {6 * kHour, 0, 7 * kHour + 30 * kMinute},
      {9 * kHour, 1, 19 * kHour + 30 * kMinute},
      {19 * kHour + 30 * kMinute, 0, kDay + 7 * kHour + 30 * kMinute},
      {21 * kHour, 0, kDay + 7 * kHour + 30 * kMinute},
  };
  Start(kMonday0000 + 5 * kHour);
  Open();
  for (const AmPmCase& c : cases) {
    S().AdvanceTo(Ms(kMonday0000 + c.at) + 100);
    Click(kAddAnotherId);
    // The slot is asked for and not assumed, so the checks follow whichever slot New Alarm stands
    // for in this round.
    const int slot = Edited();
    TypeInto(kHourFieldId, "7");
    TypeInto(kMinuteFieldId, "30");
    Tab();
    EXPECT_EQ(Slot(slot).amPm, c.amPm) << c.at;
    EXPECT_EQ(Slot(slot).nextDue, kMonday0000 + c.due) << c.at;
    EXPECT_TRUE(quorvel::test::IsChecked(S(), Item(c.amPm ? kPmButtonId : kAmButtonId)));
    // Without this the alarm would ring in a later round: the first case sets 07:30 and the next
    // one moves the clock to 09:00.
    Click(kClearAlarmId);
  }
}

TEST_F(AlarmSetupTest, TwelveAmIsTheFirstHourAndTwelvePmTheThirteenth) {
  Start(kMonday0900);
  Open();
  // The frequency value doubles as the position in its list. Daily is chosen before the time is
  // typed, so the result lands in minuteOfDay; a specific alarm would keep it in oneShot.
  quorvel::test::ChooseComboEntry(S(), Item(kFrequencyListId), Daily);
  TypeInto(kHourFieldId, "12");
  TypeInto(kMinuteFieldId, "15");
  Click(kAmButtonId);
  // 12:15 AM is minute 0 * 60 + 15 = 15. Noon keeps its twelve hours, which gives 735 for PM;
  // plain addition of twelve hours would be wrong for both.
  EXPECT_EQ(Slot(0).minuteOfDay, 15);
  Click(kPmButtonId);
  EXPECT_EQ(Slot(0).minuteOfDay, 12 * 60 + 15);
}

TEST_F(AlarmSetupTest, HourThirteenIsRefusedWithABeepAndTheFocusBackUntilBlanked) {
  Start(kMonday0900);
  Open();
  // The count is taken before the entry so that the check sees exactly one new beep, whatever
  // sounded earlier.
  const int beeps = S().Driver().BeepCount();
  TypeInto(kHourFieldId, "13");
  Tab();
  EXPECT_EQ(S().Driver().BeepCount(), beeps + 1);
  EXPECT_EQ(Text(kHintLineId), "Numeric entry from 1 to 12 required");
  EXPECT_EQ(S().OnProgram([] { return HintLine.hintColor; }), kHintErrorColor);
  EXPECT_TRUE(quorvel::test::HasFocus(S(), Item(kHourFieldId)));
  EXPECT_EQ(Slot(0).hour, -1) << "nothing stored";
  Click(kReminderFieldId);
  EXPECT_TRUE(quorvel::test::HasFocus(S(), Item(kHourFieldId))) << "the error holds the focus";
  Click(IDOK);
  EXPECT_TRUE(Dialog()) << "OK does not work";
  // Blanking lifts the error at once, without leaving the field: TypeInto sends no Tab. That is
  // the way out for a user whose focus is held.
  TypeInto(kHourFieldId, "");
  EXPECT_EQ(S().OnProgram([] { return AlarmSetup.errorField; }), 0);
  EXPECT_EQ(S().OnProgram([] { return HintLine.hintColor; }), 0u);
  // The error is set up again, because Cancel has to be tried while one is standing.
  TypeInto(kHourFieldId, "13");
  Tab();
  Click(IDCANCEL);
  EXPECT_FALSE(Dialog()) << "Cancel still works";
}

TEST_F(AlarmSetupTest, AMinuteShowsItsTwoDigitsOnlyOnceTheFocusLeavesTheTimeFields) {
  Start(kMonday0900);
  S().OnProgram([] { Store(1, Recurring(Daily, 20 * 60)); });
  Open();
  Choose(1);
  TypeInto(kMinuteFieldId, "7");
  // Moving to the hour already stores the minute: 20 * 60 + 7 = 1207. Just the display waits, so
  // storing and formatting are separate steps and the padded text must not be taken as the sign
  // that a value was accepted.
  Click(kHourFieldId);
  EXPECT_EQ(Text(kMinuteFieldId), "7") << "still in the time fields";
  EXPECT_EQ(Slot(1).minuteOfDay, 20 * 60 + 7);
  Click(kReminderFieldId);
  EXPECT_EQ(Text(kMinuteFieldId), "07");
}

TEST_F(AlarmSetupTest, TheYearMustLieBetweenThisYearAnd2037) {
  Start(kMonday0900);
  Open();
  // The lower limit comes from the session's own year, 2026. The upper one is the last full year
  // that a signed 32-bit count of seconds since 1970 can hold, as that count runs out in January
  // 2038. The second year is typed while the first error still holds the focus.
  for (const char* year : {"2038", "2025"}) {
    TypeInto(kYearFieldId, year);
    Tab();
    EXPECT_EQ(Text(kHintLineId), "Numeric entry from 2026 to 2037 required") << year;
    EXPECT_EQ(Slot(0).year, -1) << year;
  }
  TypeInto(kYearFieldId, "2037");
  Tab();
  EXPECT_EQ(Slot(0).year, 2037);
  EXPECT_EQ(S().OnProgram([] { return AlarmSetup.errorField; }), 0);
}

TEST_F(AlarmSetupTest, ACountDownOfNinetyMinutesSetsAOneTimeAlarmAndEmptiesTheField) {
  constexpr int32_t kAt = kMonday0900 + 5 * kHour + 20 * kMinute + 10;  // 14:20:10
  Start(kAt);
  Open();
  TypeInto(kCountdownFieldId, "90");
  Tab();
  // The ten seconds are kept: 14:20:10 plus 90 minutes is 15:50:10, although the fields show just
  // 3 and 50. A time typed into the fields has no such seconds.
  EXPECT_EQ(Slot(0).oneShot, kAt + 90 * kMinute) << "15:50:10 today";
  EXPECT_EQ(Slot(0).frequency, Specific);
  EXPECT_EQ(Text(kCountdownFieldId), "");
  EXPECT_EQ(Text(kHourFieldId), "3");
  EXPECT_EQ(Text(kMinuteFieldId), "50");
  EXPECT_TRUE(Visible(kMonthFieldId));
  // -1 is the empty state of this field, so the count-down is used up and a later OK or Tab has no
  // minutes to apply again.
  EXPECT_EQ(S().OnProgram([] { return AlarmSetup.countdownMinutes; }), -1);
}

TEST_F(AlarmSetupTest, DailyTurnsAOneTimeAlarmIntoADailyOneWithoutItsDate) {
  constexpr int32_t kMarch5th0730 = 1772695800;  // Thursday, 2026-03-05 07:30 UTC
  Start(kMonday0900);
  S().OnProgram([] { Store(1, OneShot(kMarch5th0730)); });
  Open();
  Choose(1);
  EXPECT_TRUE(Visible(kMonthFieldId));
  EXPECT_EQ(Text(kMonthFieldId), "3");
  // The time of day is carried over from the absolute time, 07:30 becoming minute 450, while
  // oneShot goes back to unset. If it kept its value the slot would describe two alarms at once.
  quorvel::test::ChooseComboEntry(S(), Item(kFrequencyListId), Daily);
  const AlarmSlot s = Slot(1);
  EXPECT_EQ(s.frequency, Daily);
  EXPECT_EQ(s.minuteOfDay, 7 * 60 + 30);
  EXPECT_EQ(s.oneShot, kTimeUnset);
  EXPECT_FALSE(Visible(kMonthFieldId));
  EXPECT_FALSE(Visible(kYearFieldId));
}

TEST_F(AlarmSetupTest, SpecificTurnsAMondayAlarmIntoTheComingMondayWithItsDateShown) {
  constexpr int32_t kWednesday0900 = kMonday0900 + 2 * kDay;
  Start(kWednesday0900);
  S().OnProgram([] { Store(1, Recurring(Monday, 7 * 60 + 30)); });
  Open();
  Choose(1);
  EXPECT_FALSE(Visible(kMonthFieldId));
  quorvel::test::ChooseComboEntry(S(), Item(kFrequencyListId), Specific);
  // From Wednesday 7 January the next Monday is the 12th. 07:30 is 90 minutes before 09:00, hence
  // seven days after the session's first Monday, less 90 minutes.
  EXPECT_EQ(Slot(1).oneShot, kMonday0900 + 7 * kDay - 90 * kMinute) << "Monday 12 January";
  EXPECT_EQ(Slot(1).frequency, Specific);
  EXPECT_TRUE(Visible(kMonthFieldId));
  EXPECT_EQ(Text(kMonthFieldId), "1");
  EXPECT_EQ(Text(kDayFieldId), "12");
  EXPECT_EQ(Text(kYearFieldId), "2026");
}

// A reminder turns "New Alarm" into an incomplete alarm; its entry must say so at once.
TEST_F(AlarmSetupTest, AReminderOnTheNewAlarmRepaintsItsEntry) {
  Start(kMonday0900);
  Open();
  const RECT r = quorvel::test::ScreenRect(S(), Item(kAlarmListId));
  // The pixels must be read before the typing. Entries builds its texts from the slots and would
  // report the new state even if the control had not been redrawn, so the screen comparison is
  // what proves the repaint.
  const std::vector<uint32_t> before = S().ReadScreen(r);
  TypeInto(kReminderFieldId, "x");
  EXPECT_EQ(Entries()[0], kIncomplete);
  EXPECT_NE(S().ReadScreen(r), before) << "the entry was drawn again";
  EXPECT_FALSE(Enabled(kAddAnotherId));
}

// ---- The wave file ----

struct WaveFileTest : AlarmSetupTest {
  quorvel::test::TempDir dir;
  HWND FileDialog() { return quorvel::test::FindDialog(S(), "Select Wave File"); }
  // The file dialog must be open already. The path replaces the text in the name field, and Return
  // confirms the dialog as a user would.
  void Enter(const std::string& path) {
    const HWND edit = quorvel::test::DialogItem(S(), FileDialog(), kFileNameEditId);
    quorvel::test::ClickControl(S(), edit);
    S().OnProgram([&] { SendMessage(edit, EM_SETSEL, 0, MAKELPARAM(0, -1)); });
    quorvel::test::Type(S(), path);
    quorvel::test::Press(S(), VK_RETURN);
  }
};

TEST_F(WaveFileTest, AChosenFileSetsTheLabelAndTestPlaysItThroughTheSink) {
  const std::string wave = quorvel::test::WriteTestWave(dir, "b&ell.wav", 44100, 400);
  ASSERT_FALSE(wave.empty());
  Start(kMonday0900);
  S().OnProgram([] { Store(2, Recurring(Daily, 20 * 60)); });
  Open();
  Choose(1);
  Click(kSetWaveButtonId);
  ASSERT_TRUE(FileDialog());
  quorvel::test::ClickControl(S(), quorvel::test::DialogItem(S(), FileDialog(), IDCANCEL));
  EXPECT_FALSE(FileDialog());
  EXPECT_EQ(Text(kWaveLabelId), "Default Beep") << "cancelling changes nothing";
  EXPECT_FALSE(Enabled(kTestWaveButtonId));
  // Store has saved the slot and so left it unmarked. A cancelled file dialog must not mark it, or
  // OK would write an alarm that nobody changed.
  EXPECT_EQ(Slot(2).dirty, 0);

  Click(kSetWaveButtonId);
  Enter(wave);
  EXPECT_FALSE(FileDialog());
  EXPECT_EQ(Text(kWaveLabelId), wave);
  const HWND label = Item(kWaveLabelId);
  EXPECT_TRUE(S().OnProgram([&] { return GetWindowLong(label, GWL_STYLE); }) &
              SS_NOPREFIX)
      << "the & of the name is shown as it is";
  EXPECT_TRUE(Enabled(kTestWaveButtonId));
  EXPECT_EQ(Slot(2).dirty, 1);
  Click(kTestWaveButtonId);
  S().AdvanceBy(1s);  // the next tick
  // 0 dBFS is full scale and -20 a tenth of that amplitude, so silence or a faint residue fails.
  // The second before it is needed because the sound starts with the next tick and not with the
  // click.
  EXPECT_GT(quorvel::test::PeakDbfs(S().Driver().Sound().Samples()), -20.0);
  EXPECT_TRUE(quorvel::test::HasFocus(S(), Item(IDOK)));

  // OK writes exactly the dirty slot, and what is read back lists the same.
  const std::vector<std::string> listed = Entries();
  // The expected list is taken before this, so slot 9 is not in it. Slot 9 is saved and unmarked,
  // then its key is deleted from the file behind the dialog's back: if OK wrote every slot, the
  // key would reappear.
  S().OnProgram([] { Store(9, Recurring(Daily, 22 * 60)); });
  S().OnProgram([] { WritePrivateProfileString("Alarm", "Perpetual9", nullptr, "QUORVEL.INI"); });
  Click(IDOK);
  EXPECT_FALSE(Dialog());
  const std::string ini = ReadIni(S());
  EXPECT_NE(ini.find("WaveFile2=" + wave), std::string::npos) << ini;
  EXPECT_FALSE(HasKey(ini, "Perpetual9")) << "slot 9 was not changed in the dialog";
  // Builds the table anew from the file, in this order: drop the store's state, create the slots,
  // then load them. Slot 9 has no key any more and does not return, so the list must match the one
  // noted earlier.
  S().OnProgram([] {
    ResetAlarmStore();
    CreateAlarmTable();
    LoadDirtySlots();
  });
  Open();
  EXPECT_EQ(Entries(), listed);
}

TEST_F(WaveFileTest, HelpOpensAtTheScreensTopicAndTheFileDialogsHelpAtTheWaveFiles) {
  Start(kMonday0900);
  Open();
  Click(kAlarmSetupHelpId);
  EXPECT_EQ(S().OnProgram(platform::help::ViewerContext), 263u);
  EXPECT_TRUE(quorvel::test::HasFocus(S(), Item(IDOK)));
  Click(kSetWaveButtonId);
  ASSERT_TRUE(FileDialog());
  quorvel::test::ClickControl(S(), quorvel::test::DialogItem(S(), FileDialog(), kHelpButtonId));
  EXPECT_EQ(S().OnProgram(platform::help::ViewerContext), 298u);
  EXPECT_TRUE(FileDialog()) << "the hook handled the button";
  quorvel::test::ClickControl(S(), quorvel::test::DialogItem(S(), FileDialog(), IDCANCEL));
  Click(IDCANCEL);
  EXPECT_FALSE(S().OnProgram(platform::help::ViewerWindow)) << "closed with the dialog";
  EXPECT_FALSE(S().OnProgram([] { return HelpState.f1HookInstalled; }));
}

TEST_F(AlarmSetupTest, InTwentyFourHourFormatTheHourRunsFromZeroAndAmPmIsHidden) {
  Start(kMonday0900);
  S().OnProgram([] {
    // The format is set before the dialog opens, so that the dialog is built with it: AM and PM
    // hidden and the hour shown with two digits, 07 and not 7.
    DisplaySettings.TimeFormat = kTwentyFourHourFormat;
    Store(1, Recurring(Daily, 7 * 60 + 5));
  });
  Open();
  EXPECT_FALSE(Visible(kAmButtonId));
  EXPECT_FALSE(Visible(kPmButtonId));
  Choose(1);
  EXPECT_EQ(Text(kHourFieldId), "07");
  // Hour 0 is valid here and gives minute 0 * 60 + 5 = 5. The refused 24 afterwards has to leave
  // that value as it is.
  TypeInto(kHourFieldId, "0");
  Tab();
  EXPECT_EQ(Slot(1).minuteOfDay, 5);
  TypeInto(kHourFieldId, "24");
  Tab();
  EXPECT_EQ(Text(kHintLineId), "Numeric entry from 0 to 23 required");
  EXPECT_EQ(Slot(1).minuteOfDay, 5);
}

// The brush is the first object the drawing of an entry makes: it is made to fail.
TEST_F(AlarmSetupTest, AListBrushThatCannotBeMadeEndsTheProgramThroughTheLowResourceRoad) {
  Start(kMonday0900);
  Open();
  const HWND dialog = Dialog();
  const HWND list = Item(kAlarmListId);
  // The draw message is sent by hand, with the item and the device context prepared beforehand, so
  // that the first object created after the failure is armed is the entry's own. Sending it from
  // the program's side also gives the test the handler's result.
  const LRESULT drawn = S().OnProgram([&] {
    const HDC dc = GetDC(list);
    DRAWITEMSTRUCT item;
    item.CtlType = ODT_COMBOBOX;
    item.CtlID = kAlarmListId;
    item.itemID = 0;
    item.itemAction = ODA_DRAWENTIRE;
    item.hwndItem = list;
    item.hDC = dc;
    item.rcItem = RECT{0, 0, 100, 16};
    item.itemData = reinterpret_cast<LPARAM>(ListSlotAt(0));
    platform::FailNthResourceCreation(1);
    const LRESULT result = SendMessage(dialog, WM_DRAWITEM, kAlarmListId,
                                       reinterpret_cast<LPARAM>(&item));
    // Zero disarms the failure at once, so that it cannot strike an unrelated creation later in
    // the test.
    platform::FailNthResourceCreation(0);
    ReleaseDC(list, dc);
    return result;
  });
  EXPECT_EQ(drawn, 0);
  const HWND box = apptest::FindTopLevel(S(), "Quorvel", Clock());
  ASSERT_TRUE(box);
  const std::vector<std::string> texts = S().OnProgram([&] { return apptest::ChildTexts(box); });
  EXPECT_NE(std::find(texts.begin(), texts.end(), kLowResourcesText), texts.end());
  S().PressKey(VK_RETURN);
  EXPECT_TRUE(S().Finished());
}

TEST_F(AlarmSetupTest, ADialogThatCannotBeMadeEndsTheProgramThroughTheLowResourceRoad) {
  Start(kMonday0900);
  // The set is installed by pointer and itself points into the vector, so both are static and
  // outlive the body of the test.
  static std::vector<platform::ResourceItem> items;
  static platform::ResourceSet set;
  const platform::ResourceSet& all = resources::kProgramResources;
  for (size_t i = 0; i < all.itemCount; ++i)
    if (all.items[i].type != 5) items.push_back(all.items[i]);
  // The vector's address is taken after the last push_back, since growing it may move the items.
  // The strings are carried over in full; just the items of type 5 are missing.
  set = {all.strings, all.stringCount, items.data(), items.size()};
  // Installed after Start, so the program comes up with its full resources and the failure waits
  // for the dialog.
  platform::InstallResourceSet(&set);
  const RECT r = S().WindowRect(Clock());
  // Clicks directly and not through Open, whose assertion expects a dialog to appear.
  S().Click((r.left + r.right) / 2, (r.top + r.bottom) / 2, 1);
  EXPECT_FALSE(Dialog());
  const HWND box = apptest::FindTopLevel(S(), "Quorvel", Clock());
  ASSERT_TRUE(box);
  const std::vector<std::string> texts = S().OnProgram([&] { return apptest::ChildTexts(box); });
  EXPECT_NE(std::find(texts.begin(), texts.end(), kLowResourcesText), texts.end());
  S().PressKey(VK_RETURN);
  platform::InstallResourceSet(nullptr);
  EXPECT_TRUE(S().Finished());
}

}  // namespace

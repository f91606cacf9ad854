// The ChimesSetupDialog in the real program: lists, bars and buttons worked the way a person
// does, and the chimes they make heard through the clocked sound sink.
#include "chimes/chimes_setup_dialog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "chimes/chime_session.h"
#include "common/help.h"
#include "help/help_internal.h"
#include "platform/resources.h"
#include "resources/chimes_dialog_template.h"
#include "resources/help_topics.h"
#include "resources/string_table.h"
#include "resources/voice_names.h"
#include "settings/settings_file.h"
#include "support/dialog_harness.h"

namespace {

using quorvel::test::ClickControl;
using quorvel::test::ComboEntries;
using quorvel::test::ComboSelection;
using quorvel::test::IsChecked;

// 291 tests the top of the hour, 292-294 the three quarters after it.
int TestButton(int quarter) {
  // Relies on the four button ids being consecutive and in the order of the quarters.
  return kTestTopOfHourId + quarter;
}

struct ChimesDialog : ChimePlayerSession {
  HWND dialog{};
  // Starts the session unless the test already did. The ini text is handed over at that start, so
  // a test must set it before calling this.
  void Open() {
    if (!session) Start();
    OpenSetupDialog();
    dialog = quorvel::test::FindDialog(S(), "Quorvel Chimes Setup");
    ASSERT_TRUE(dialog);
  }
  HWND Item(int id) { return quorvel::test::DialogItem(S(), dialog, id); }
  void Click(int id) { ClickControl(S(), Item(id)); }
  // The focus is set on the program's thread, which owns the window.
  void Focus(int id) {
    const HWND control = Item(id);
    S().OnProgram([control] { SetFocus(control); });
  }
  // Returns a copy taken on the program's thread, so a test must call it again to see later
  // changes.
  ChimeSettingsRecord Settings() {
    return S().OnProgram([] { return ChimeSettings; });
  }
  // Reads the file from disk, so it shows what was saved and not the settings in memory.
  std::string IniText() {
    std::ifstream in(S().WindowsDir() + "/QUORVEL.INI");
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  // A test of `quarter` clicked, its chime stopped and forgotten by the sink.
  void TestThenSilence(int quarter) {
    Click(TestButton(quarter));
    // The pending quarter is what a later change of a setting plays again. StopChime silences the
    // chime but leaves that quarter pending, and clearing the sink keeps this first chime out of
    // later comparisons.
    ASSERT_EQ(Player().pendingTestQuarter, quarter);
    S().OnProgram([] { StopChime(); });
    Sink().ClearRecords();
  }
};

// Works on the resource tables alone, without a session. A control in the tab order whose id is
// missing from the string table or the help topics fails with its id.
TEST(ChimesSetupTemplate, EveryControlThatTakesTheFocusHasAHintAndAHelpTopic) {
  const DialogTemplate& t = resources::kChimesSetupDialogTemplate;
  const auto hasString = [](int id) {
    for (size_t i = 0; i < resources::kStringTableCount; ++i) {
      if (static_cast<int>(resources::kStringTable[i].id) == id) return true;
    }
    return false;
  };
  const auto hasTopic = [](int id) {
    for (size_t i = 0; i < resources::kHelpTopicCount; ++i) {
      if (static_cast<int>(resources::kHelpTopics[i].context) == id) return true;
    }
    return false;
  };
  int focusable = 0;
  for (int i = 0; i < t.controlCount; ++i) {
    const DialogControl& c = t.controls[i];
    if (!(c.style & WS_TABSTOP)) continue;
    ++focusable;
    // OK and Cancel take theirs from the dialog's own ids.
    const int id = c.id == IDOK ? 285 : c.id == IDCANCEL ? 278 : c.id;
    EXPECT_TRUE(hasString(id)) << c.id;
    EXPECT_TRUE(hasTopic(id)) << c.id;
  }
  // Guards the loop above, which would pass without checking anything if no control had the tab
  // stop style.
  EXPECT_EQ(focusable, 19);  // eleven settings and eight buttons
}

TEST_F(ChimesDialog, OpensWithTheStoredSettingsShown) {
  // Chord 5, patch 12, speed 70 and pitch 30 differ from the 2, 4, 120 and 24 that an empty file
  // gives, so a control showing its default would be noticed.
  ini =
      "[Midi]\nEnable=0\nTune=1\nChord=5\nPatch=12\nSort=1\nMute=1\nMuteFrom=22\nMuteTo=6\n"
      "Volume=100\nSpeed=70\nPitch=30\n";
  Open();
  EXPECT_FALSE(IsChecked(S(), Item(kChimesEnabledId)));
  EXPECT_EQ(ComboSelection(S(), Item(kTuneListId)), 1);
  EXPECT_EQ(ComboEntries(S(), Item(kTuneListId)),
            (std::vector<std::string>{"Westminster", "St. Michael", "Whittington"}));
  EXPECT_EQ(ComboSelection(S(), Item(kChordListId)), 5);
  EXPECT_EQ(ComboEntries(S(), Item(kChordListId)).size(), 8u);
  // Patches count from 0 and the list from 1, so patch 12 shows as 013. The number comes first
  // because Sort is 1.
  EXPECT_EQ(quorvel::test::ControlText(S(), Item(kVoiceListId)), "013 Marimba");
  EXPECT_TRUE(IsChecked(S(), Item(kSortVoicesId)));
  EXPECT_TRUE(IsChecked(S(), Item(kMuteBoxId)));
  EXPECT_EQ(ComboSelection(S(), Item(kMuteFromListId)), 22);
  EXPECT_EQ(ComboSelection(S(), Item(kMuteToListId)), 6);
  EXPECT_EQ(quorvel::test::ScrollPosition(S(), Item(kVolumeBarId)), 100);
  EXPECT_EQ(quorvel::test::ScrollPosition(S(), Item(kSpeedBarId)), 70);
  EXPECT_EQ(quorvel::test::ScrollPosition(S(), Item(kPitchBarId)), 30);
  // -1 means that no test is pending: opening the dialog must not leave one behind.
  EXPECT_EQ(Player().pendingTestQuarter, -1);
}

TEST_F(ChimesDialog, HoldingDownOnTheTuneListPlaysOnlyAfterTheReleaseOnceWithTheFinalTune) {
  Open();
  // Without a pending test a change of tune would play nothing. This sets quarter 1 as the one to
  // repeat.
  TestThenSilence(1);
  Focus(kTuneListId);
  S().KeyDown(VK_DOWN);
  S().AdvanceBy(30ms);
  S().KeyDown(VK_DOWN);  // the key repeats while held
  S().AdvanceBy(200ms);
  // Two presses moved the selection from tune 0 to tune 2, and the setting follows at once
  // although the sound waits.
  EXPECT_EQ(Settings().Tune, 2);
  EXPECT_EQ(Player().isSequencerOpen, 0) << "nothing plays while the key is down";
  EXPECT_TRUE(Sink().Notes().empty());
  S().KeyUp(VK_DOWN);
  // The replay hangs on a timer that runs after the release; the 5 ms carry the clock just past
  // it.
  S().AdvanceBy(std::chrono::milliseconds(kTestTimerMs + 5));
  EXPECT_EQ(Player().isChimePlaying, 1);
  // Made with the settings the playing chime was made with. ExpectedNotes puts the program's file
  // path and channel mask back, so the chime in progress is not disturbed.
  const auto expected = ExpectedNotes(1);
  S().AdvanceBy(8s);       // its end, before the quarter strikes
  ExpectPlayed(expected);  // one chime, of tune 2
}

TEST_F(ChimesDialog, DraggingSpeedStopsTheChimeAtTheFirstMoveAndPlaysItAgainOnRelease) {
  Open();
  Click(TestButton(2));
  ASSERT_EQ(Player().isChimePlaying, 1);
  const HWND bar = Item(kSpeedBarId);
  const RECT r = quorvel::test::ScreenRect(S(), bar);
  // The thumb sits in the middle at speed 120 (the middle of 60..180).
  const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  // Pressing on the thumb grabs it without moving it. A press beside the thumb would page the bar
  // instead.
  S().MouseDown(x, y);
  S().MouseMove(x + 4, y);
  EXPECT_EQ(Player().isSequencerOpen, 0) << "stopped at the first move";
  S().MouseMove(x + 20, y);
  S().AdvanceBy(200ms);
  EXPECT_EQ(Player().isSequencerOpen, 0);
  // Drops what was played before the drag.
  Sink().ClearRecords();
  // The release ends the scroll, and that is what brings the chime back.
  S().MouseUp(x + 20, y);
  S().AdvanceBy(std::chrono::milliseconds(kTestTimerMs + 5));
  const uint16_t speed = Settings().Speed;
  // The exact value depends on the width of the bar in pixels, so only the direction is checked.
  EXPECT_GT(speed, 120);
  EXPECT_EQ(Player().isChimePlaying, 1) << "played again with speed " << speed;
}

// One scroll message and its outcome: start is the value stored in the INI file, thumb the
// position sent with the message, and expected the value both the bar and the setting must have
// afterwards.
struct ScrollCase {
  int bar;
  UINT code;
  int start, thumb, expected;
};
// GoogleTest finds this by argument type and uses it to describe the case in a failure.
void PrintTo(const ScrollCase& c, std::ostream* out) {
  *out << "bar " << c.bar << " code " << c.code << " from " << c.start;
}

class ChimesScroll : public ChimesDialog, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(ChimesScroll, MovesTheBarWithinItsRangeAndStoresTheSetting) {
  const ScrollCase c = GetParam();
  // The INI key has to belong to the bar under test, or the bar would open at its default instead
  // of at start.
  const char* key = c.bar == kVolumeBarId ? "Volume" : c.bar == kSpeedBarId ? "Speed" : "Pitch";
  ini = std::string("[Midi]\nEnable=1\nMute=0\n") + key + "=" + std::to_string(c.start) + "\n";
  Open();
  // A chime must be sounding before the message, or the check that a move stops it would prove
  // nothing.
  Click(TestButton(3));
  ASSERT_EQ(Player().isChimePlaying, 1);
  const HWND bar = Item(c.bar);
  const LRESULT handled =
      S().Send(dialog, WM_HSCROLL, c.code, MAKELPARAM(static_cast<uint32_t>(c.thumb), bar.value));
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(quorvel::test::ScrollPosition(S(), bar), c.expected);
  const ChimeSettingsRecord s = Settings();
  const int stored = c.bar == kVolumeBarId ? s.Volume : c.bar == kSpeedBarId ? s.Speed : s.Pitch;
  EXPECT_EQ(stored, c.expected);
  // Every move stops the chime; the end of the scroll plays the test again.
  EXPECT_EQ(Player().isChimePlaying, c.code == SB_ENDSCROLL ? 1 : 0);
}

// A page is 12 steps and results are held within the range: pitch 40 pages right to 52 and stops
// at 48, speed 65 pages left to 53 and stops at 60. Volume begins at 1, not 0. The end of a scroll
// ignores the thumb, so pitch stays 40 although 3 is sent. Moves that change nothing, such as
// speed 60 one step left, must still stop the chime.
constexpr ScrollCase kScrollCases[] = {
    {kPitchBarId, SB_LINELEFT, 40, 0, 39},
    {kPitchBarId, SB_LINERIGHT, 40, 0, 41},
    {kPitchBarId, SB_PAGELEFT, 40, 0, 28},
    {kPitchBarId, SB_PAGERIGHT, 40, 0, 48},
    {kPitchBarId, SB_THUMBPOSITION, 40, 7, 7},
    {kPitchBarId, SB_THUMBTRACK, 40, 9, 9},
    {kPitchBarId, SB_TOP, 40, 0, 0},
    {kPitchBarId, SB_BOTTOM, 40, 0, 48},
    {kPitchBarId, SB_ENDSCROLL, 40, 3, 40},
    {kSpeedBarId, SB_LINELEFT, 60, 0, 60},
    {kSpeedBarId, SB_LINERIGHT, 120, 0, 121},
    {kSpeedBarId, SB_PAGELEFT, 65, 0, 60},
    {kSpeedBarId, SB_PAGERIGHT, 120, 0, 132},
    {kSpeedBarId, SB_THUMBPOSITION, 120, 200, 180},
    {kSpeedBarId, SB_THUMBTRACK, 120, 61, 61},
    {kSpeedBarId, SB_TOP, 120, 0, 60},
    {kSpeedBarId, SB_BOTTOM, 120, 0, 180},
    {kSpeedBarId, SB_ENDSCROLL, 120, 0, 120},
    {kVolumeBarId, SB_LINELEFT, 64, 0, 63},
    {kVolumeBarId, SB_LINERIGHT, 127, 0, 127},
    {kVolumeBarId, SB_PAGELEFT, 64, 0, 52},
    {kVolumeBarId, SB_PAGERIGHT, 120, 0, 127},
    {kVolumeBarId, SB_THUMBPOSITION, 64, 1, 1},
    {kVolumeBarId, SB_THUMBTRACK, 64, 100, 100},
    {kVolumeBarId, SB_TOP, 64, 0, 1},
    {kVolumeBarId, SB_BOTTOM, 64, 0, 127},
    {kVolumeBarId, SB_ENDSCROLL, 64, 0, 64},
};
INSTANTIATE_TEST_SUITE_P(NineCodes, ChimesScroll, ::testing::ValuesIn(kScrollCases));

// The scroll codes run from 0 to 8, so 9 is the first value outside them. The dialog must answer 0
// and leave the pitch at its default of 24.
TEST_F(ChimesDialog, AnUnknownScrollCodeIsNotHandled) {
  Open();
  const HWND bar = Item(kPitchBarId);
  EXPECT_EQ(S().Send(dialog, WM_HSCROLL, 9, MAKELPARAM(0u, bar.value)), 0);
  EXPECT_EQ(Settings().Pitch, 24);
}

// The parameter is the TimeFormat written to the Display section.
class HourLists : public ChimesDialog, public ::testing::WithParamInterface<int> {};

TEST_P(HourLists, ShowTheHoursInTheClocksFormat) {
  ini = "[Display]\nTimeFormat=" + std::to_string(GetParam()) + "\n[Midi]\nEnable=1\nMute=0\n";
  Open();
  for (int id : {kMuteFromListId, kMuteToListId}) {
    const std::vector<std::string> hours = ComboEntries(S(), Item(id));
    // Asserted rather than expected, since the checks below index up to entry 23.
    ASSERT_EQ(hours.size(), 24u);
    // Format 2 is the 24-hour one; formats 0 and 1 share the same 12-hour names, with midnight and
    // noon spelled out.
    if (GetParam() == 2) {
      EXPECT_EQ(hours[0], "00:00 Hours");
      EXPECT_EQ(hours[7], "07:00 Hours");
      EXPECT_EQ(hours[23], "23:00 Hours");
    } else {
      EXPECT_EQ(hours[0], "12 Midnight");
      EXPECT_EQ(hours[1], "1 AM");
      EXPECT_EQ(hours[11], "11 AM");
      EXPECT_EQ(hours[12], "12 Noon");
      EXPECT_EQ(hours[23], "11 PM");
    }
  }
}
INSTANTIATE_TEST_SUITE_P(TimeFormat, HourLists, ::testing::Values(0, 1, 2));

TEST_F(ChimesDialog, ChoosingAMuteHourTicksMute) {
  Open();
  ASSERT_FALSE(IsChecked(S(), Item(kMuteBoxId)));
  quorvel::test::ChooseComboEntry(S(), Item(kMuteToListId), 5);
  EXPECT_TRUE(IsChecked(S(), Item(kMuteBoxId)));
  EXPECT_EQ(Settings().Mute, 1);
  EXPECT_EQ(Settings().MuteTo, 5);
  // Unticks the box again so that the other list has to tick it by itself.
  Click(kMuteBoxId);
  EXPECT_EQ(Settings().Mute, 0);
  quorvel::test::ChooseComboEntry(S(), Item(kMuteFromListId), 21);
  EXPECT_EQ(Settings().Mute, 1);
  EXPECT_EQ(Settings().MuteFrom, 21);
}

// A starting patch and sort order. The cases use the first voice, the last voice and one between
// them, each in both orders.
struct VoiceCase {
  int patch;
  int sort;
};
void PrintTo(const VoiceCase& c, std::ostream* out) {
  *out << "Patch " << c.patch << " Sort " << c.sort;
}

class VoiceRoundTrip : public ChimesDialog, public ::testing::WithParamInterface<VoiceCase> {};

TEST_P(VoiceRoundTrip, SortingKeepsTheVoiceAndChoosingItGivesThePatchBack) {
  const VoiceCase c = GetParam();
  ini = "[Midi]\nEnable=1\nMute=0\nPatch=" + std::to_string(c.patch) +
        "\nSort=" + std::to_string(c.sort) + "\n";
  Open();
  const HWND voices = Item(kVoiceListId);
  EXPECT_EQ(ComboEntries(S(), voices).size(), 128u);
  // Each pass ends with a click on the sort box, so the two passes cover both orders and the
  // second click returns to the first one.
  for (int pass = 0; pass < 2; ++pass) {
    // Read before the click below, because the format of the entry text depends on the order in
    // force now.
    const bool byNumber = Settings().Sort != 0;
    const std::string shown = quorvel::test::ControlText(S(), voices);
    EXPECT_EQ(VoiceOfEntry(shown.c_str(), byNumber), c.patch) << shown;
    // Choosing the entry shown reads the same voice back.
    quorvel::test::ChooseComboEntry(S(), voices, ComboSelection(S(), voices));
    EXPECT_EQ(Settings().Patch, c.patch);
    Click(kSortVoicesId);
    EXPECT_EQ(Settings().Sort, byNumber ? 0 : 1);
    // Sorting must also hand the focus from the sort box to the voice list.
    EXPECT_TRUE(quorvel::test::HasFocus(S(), voices));
  }
  EXPECT_EQ(Settings().Patch, c.patch);
}
INSTANTIATE_TEST_SUITE_P(Voices, VoiceRoundTrip,
                         ::testing::Values(VoiceCase{0, 0}, VoiceCase{4, 0}, VoiceCase{127, 0},
                                           VoiceCase{0, 1}, VoiceCase{4, 1}, VoiceCase{127, 1}));

// The number is three digits, at the front when sorted by number and in closing brackets at the
// end otherwise. It counts from 1, so 001 gives patch 0 and 128 gives 127. Numbers out of range,
// too few digits, a missing bracket and empty text all give -1.
TEST(VoiceOfEntry, TakesOnlyTheNumbersOneToOneHundredTwentyEight) {
  const struct {
    const char* text;
    bool byNumber;
    int patch;
  } cases[] = {
      {"001 Acoustic Grand Piano", true, 0},
      {"Acoustic Grand Piano (001)", false, 0},
      {"128 Gunshot", true, 127},
      {"Gunshot (128)", false, 127},
      {"000 Nothing", true, -1},
      {"Nothing (000)", false, -1},
      {"256 Too far", true, -1},
      {"Too far (256)", false, -1},
      {"12", true, -1},
      {"(05)", false, -1},
      {"", true, -1},
      {"", false, -1},
      {"Gunshot (128", false, -1},
      {"x12 Name", true, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(VoiceOfEntry(c.text, c.byNumber), c.patch) << c.text;
}

TEST_F(ChimesDialog, AVoiceListWithoutSelectionKeepsThePatch) {
  ini = "[Midi]\nEnable=1\nMute=0\nPatch=9\n";
  Open();
  const HWND voices = Item(kVoiceListId);
  const HWND d = dialog;
  S().OnProgram([voices, d] {
    // Setting the selection by message sends no notification to the dialog, so the test builds the
    // one a user's choice would cause.
    const LPARAM changed = MAKELPARAM(voices.value, CBN_SELCHANGE);
    // An index of -1 clears the selection while the entries stay. The second round below empties
    // the list as well, so both ways of having no selection are tried.
    SendMessage(voices, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    SendMessage(d, WM_COMMAND, kVoiceListId, changed);
    SendMessage(voices, CB_RESETCONTENT, 0, 0);
    SendMessage(d, WM_COMMAND, kVoiceListId, changed);
  });
  EXPECT_EQ(Settings().Patch, 9);
  // Saving must write the kept patch, so the file is checked as well as the setting in memory.
  Click(IDOK);
  EXPECT_NE(IniText().find("Patch=9"), std::string::npos) << IniText();
}

TEST_F(ChimesDialog, TheVoiceListReadsNoFurtherThanTheResourceAndShowsNothingWithoutIt) {
  ini = "[Midi]\nEnable=1\nMute=0\nPatch=1\n";
  // Opens with the full voice list first; the shortened sets are installed afterwards and the list
  // is filled again by hand.
  Open();
  // Two whole names and a third cut off by the end of the block, which has no NUL after it.
  static const char kShort[] = {'A', 'l', 't', 'o', 0, 'B', 'a', 's', 's', 0, 'C', 'u', 't'};
  static const platform::ResourceItem kItems[] = {
      {10 /* RT_RCDATA */, resources::kVoiceNamesId, kShort, sizeof kShort}};
  // Both sets keep the real string table, so the voice names are the one resource that changes.
  static const platform::ResourceSet kCut = {resources::kStringTable, resources::kStringTableCount,
                                             kItems, 1};
  static const platform::ResourceSet kNone = {resources::kStringTable, resources::kStringTableCount,
                                              nullptr, 0};
  const HWND d = dialog;
  S().OnProgram([d] {
    platform::InstallResourceSet(&kCut);
    FillVoiceList(d);
  });
  const HWND voices = Item(kVoiceListId);
  // The unterminated third name is left out rather than read past the end of the block. Patch 1 is
  // the second voice, so Bass stays selected.
  EXPECT_EQ(ComboEntries(S(), voices), (std::vector<std::string>{"Alto (001)", "Bass (002)"}));
  EXPECT_EQ(quorvel::test::ControlText(S(), voices), "Bass (002)");
  S().OnProgram([d] {
    platform::InstallResourceSet(&kNone);
    FillVoiceList(d);
    // Replaces kNone, so that this test's set is not left installed.
    platform::InstallResourceSet(nullptr);
  });
  EXPECT_TRUE(ComboEntries(S(), voices).empty());
  // Refilling the list, even with nothing, must not touch the stored patch.
  EXPECT_EQ(Settings().Patch, 1);
}

TEST_F(ChimesDialog, CtrlClickOnATestAsksForAFileAndAPlainClickAfterwardsDoesNot) {
  Open();
  // The key is held down across the whole click, because the dialog tells the two kinds of click
  // apart by the state of Ctrl.
  S().KeyDown(VK_CONTROL);
  Click(TestButton(1));
  S().KeyUp(VK_CONTROL);
  EXPECT_TRUE(apptest::FindTopLevel(S(), "MIDI File Save As"));
  S().PressKey(VK_ESCAPE);
  // The save dialog has to be gone before the next click, or the last check could find the old
  // one.
  ASSERT_FALSE(apptest::FindTopLevel(S(), "MIDI File Save As"));
  Click(TestButton(2));
  EXPECT_FALSE(apptest::FindTopLevel(S(), "MIDI File Save As"));
  EXPECT_EQ(Player().isChimePlaying, 1);
  // The plain click takes over as the test to repeat.
  EXPECT_EQ(Player().pendingTestQuarter, 2);
}

TEST_F(ChimesDialog, StopSoundEndsTheChimeAndForgetsTheTest) {
  Open();
  Click(TestButton(0));
  ASSERT_EQ(Player().isChimePlaying, 1);
  ASSERT_EQ(Player().pendingTestQuarter, 0);
  // Unlike StopChime in TestThenSilence, this button also forgets the pending quarter.
  Click(kStopSoundId);
  EXPECT_EQ(Player().isSequencerOpen, 0);
  EXPECT_EQ(Player().pendingTestQuarter, -1);
  // A later change plays nothing.
  quorvel::test::ChooseComboEntry(S(), Item(kChordListId), 3);
  S().AdvanceBy(100ms);
  EXPECT_EQ(Player().isSequencerOpen, 0);
}

TEST_F(ChimesDialog, AChangeWithTheChimesOffSwitchesThemOn) {
  ini = "[Midi]\nEnable=0\nMute=0\n";
  Open();
  ASSERT_FALSE(IsChecked(S(), Item(kChimesEnabledId)));
  quorvel::test::ChooseComboEntry(S(), Item(kChordListId), 4);
  EXPECT_EQ(Settings().Chord, 4);
  // Choosing a chord was enough to turn the chimes on, both in the setting and in the box.
  EXPECT_EQ(Settings().Enable, 1);
  EXPECT_TRUE(IsChecked(S(), Item(kChimesEnabledId)));
  // The box itself switches them off again and forgets the test.
  Click(TestButton(1));
  Click(kChimesEnabledId);
  EXPECT_EQ(Settings().Enable, 0);
  EXPECT_EQ(Player().pendingTestQuarter, -1);
}

TEST_F(ChimesDialog, OkWritesAllElevenMidiKeys) {
  // With an empty file the keys that are not changed below must be written with their default
  // values.
  ini = "";
  Open();
  quorvel::test::ChooseComboEntry(S(), Item(kTuneListId), 2);
  // Moves the volume to 99 directly, without dragging.
  S().Send(dialog, WM_HSCROLL, SB_THUMBPOSITION, MAKELPARAM(99u, Item(kVolumeBarId).value));
  Click(IDOK);
  EXPECT_FALSE(S().OnProgram([] { return static_cast<bool>(OpenDialogs.chimesSetupDialog); }));
  EXPECT_FALSE(quorvel::test::FindDialog(S(), "Quorvel Chimes Setup"));
  const std::string text = IniText();
  for (const char* key : {"Chord=2", "Enable=1", "Patch=4", "Pitch=24", "Sort=0", "Speed=120",
                          "Tune=2", "Volume=99", "Mute=0", "MuteFrom=23", "MuteTo=7"}) {
    // The line breaks on both sides make the match cover a whole line, so Volume=99 would not be
    // satisfied by a longer number.
    EXPECT_NE(text.find(std::string("\n") + key + "\n"), std::string::npos) << key << "\n" << text;
  }
}

TEST_F(ChimesDialog, CancelAfterChangingTheTuneAndTestingRestoresTheStoredTune) {
  ini = "[Midi]\nEnable=1\nMute=0\nTune=1\n";
  Open();
  quorvel::test::ChooseComboEntry(S(), Item(kTuneListId), 2);
  Click(TestButton(1));
  // Changes reach the live settings before OK is pressed, so Cancel has something to undo.
  ASSERT_EQ(Settings().Tune, 2);
  Click(IDCANCEL);
  EXPECT_EQ(Settings().Tune, 1);
  // The file must be exactly as it was, with no key added or rewritten.
  EXPECT_EQ(IniText(), ini);
  EXPECT_FALSE(S().OnProgram([] { return static_cast<bool>(OpenDialogs.chimesSetupDialog); }));
  EXPECT_EQ(S().OnProgram([] { return HelpState.f1HookInstalled; }), 0);
}

TEST_F(ChimesDialog, AbortEndsTheDialogWithMinusTwoAndSavesNothing) {
  ini = "[Midi]\nEnable=1\nMute=0\nTune=1\n";
  // Starts the session without opening the dialog, because this test calls DialogBox itself to get
  // at its result.
  Start();
  int result = 0;
  const HWND clock = Clock();
  // The lambda stays inside DialogBox while the test goes on, and writes result when the dialog
  // ends. The variable therefore has to live until after the abort.
  S().RunOnProgramThread([&result, clock] {
    // OpenChimesSetupDialog is bypassed here, so the hook is installed by hand.
    InstallF1Hook();
    result = DialogBox(AppState.instance, MAKEINTRESOURCE(357), clock, ChimesSetupDialogProc);
  });
  dialog = quorvel::test::FindDialog(S(), "Quorvel Chimes Setup");
  ASSERT_TRUE(dialog);
  quorvel::test::ChooseComboEntry(S(), Item(kTuneListId), 2);
  // Reaches the dialog through its own message loop, which then ends with -2 and leaves the
  // changed tune unsaved.
  S().Post(dialog, WM_CLOCK_ABORT);
  EXPECT_EQ(result, -2);
  EXPECT_FALSE(quorvel::test::FindDialog(S(), "Quorvel Chimes Setup"));
  EXPECT_FALSE(S().OnProgram([] { return static_cast<bool>(OpenDialogs.chimesSetupDialog); }));
  EXPECT_EQ(IniText(), ini);
}

// Goes through OpenChimesSetupDialog, unlike the test before it, to check what that function
// tidies up after an abort. Cancel is covered by its own test.
TEST_F(ChimesDialog, TheOpeningClearsItsSlotAndTheHookWhicheverWayTheDialogEnds) {
  Start();
  const HWND clock = Clock();
  S().RunOnProgramThread([clock] { OpenChimesSetupDialog(clock); });
  dialog = quorvel::test::FindDialog(S(), "Quorvel Chimes Setup");
  ASSERT_TRUE(dialog);
  // Shows that the hook was really installed, so that finding it removed at the end means
  // something.
  EXPECT_EQ(S().OnProgram([] { return HelpState.f1HookInstalled; }), 1);
  S().Post(dialog, WM_CLOCK_ABORT);
  EXPECT_FALSE(S().OnProgram([] { return static_cast<bool>(OpenDialogs.chimesSetupDialog); }));
  EXPECT_EQ(S().OnProgram([] { return HelpState.f1HookInstalled; }), 0);
}

TEST_F(ChimesDialog, HelpOpensTheScreensTopicAndF1TheFocusedControls) {
  Open();
  Click(kChimesHelpId);
  // The Help button opens the topic of the whole screen, 281, whichever control has the focus.
  EXPECT_EQ(S().OnProgram(platform::help::ViewerContext), 281u);
  // F1 goes by the focused control, so the pitch bar gets the focus first and its own topic, 287,
  // must replace the one shown.
  Focus(kPitchBarId);
  S().PressKey(VK_F1);
  EXPECT_EQ(S().OnProgram(platform::help::ViewerContext), 287u);
}

TEST_F(ChimesDialog, TheHintLineFollowsTheFocus) {
  Open();
  Focus(kSpeedBarId);
  // Lets the program work off what the change of focus set going before the hint is read.
  S().Settle();
  EXPECT_EQ(quorvel::test::ControlText(S(), Item(300)), "Adjusts speed of chimes");
  // Cancel's hint is stored under an id of the dialog's own and not under IDCANCEL, so this covers
  // that mapping as well.
  Focus(IDCANCEL);
  S().Settle();
  EXPECT_EQ(quorvel::test::ControlText(S(), Item(300)),
            "Cancels any chime setup changes on this screen");
}

}  // namespace

// The chime player in the real program, through a headless session whose clocked sound sink
// records every note played.
#include "chimes/chime_player.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "app/clock_window.h"
#include "chimes/chime_session.h"
#include "common/app_state.h"
#include "help/help_internal.h"
#include "platform/commdlg.h"
#include "platform/sound_test_files.h"
#include "support/app_test_support.h"
#include "support/dialog_harness.h"
#include "support/session.h"

namespace {

using namespace std::chrono_literals;
using quorvel::test::Session;
using quorvel::test::SessionOptions;
namespace fs = std::filesystem;

// Follows one chime through its whole life: 200 ms past the quarter the device is open and one
// temporary file exists, and 20 s later the device, the playing flag, the file and the stored path
// must all be back at rest.
TEST_F(ChimePlayerSession, AtTheQuarterItPlaysTheFilesNotesAndItsTemporaryFileGoesAfterTheEnd) {
  Start();
  S().AdvanceTo(kQuarterMs + 200);
  const ChimePlayerRecord playing = Player();
  EXPECT_EQ(playing.isSequencerOpen, 1);
  EXPECT_EQ(playing.isChimePlaying, 1);
  EXPECT_NE(playing.sequencerDevice, 0);
  EXPECT_EQ(TempFiles(), 1);
  // The flag has to match the file on disk, since it tells a temporary file from one the user
  // chose to keep.
  EXPECT_EQ(S().OnProgram([] { return isTempFile; }), 1);

  S().AdvanceBy(20s);
  ExpectPlayed(ExpectedNotes(1));
  // Note records alone would pass with a mute output, so the rendered samples must also peak above
  // -40 dBFS.
  EXPECT_GT(quorvel::test::PeakDbfs(Sink().Samples()), -40.0);
  const ChimePlayerRecord ended = Player();
  EXPECT_EQ(ended.isSequencerOpen, 0);
  EXPECT_EQ(ended.isChimePlaying, 0);
  EXPECT_EQ(ended.sequencerDevice, 0);
  EXPECT_EQ(TempFiles(), 0);
  EXPECT_STREQ(S().OnProgram([] { return std::string(ChimeFilePath); }).c_str(), "");
}

// One way a playing chime can be cut short. The function gets the running fixture, acts on it, and
// leaves the checks to the test body.
struct Ending {
  const char* name;
  std::function<void(ChimePlayerSession&)> end;
};
// GoogleTest picks this overload up by argument type when it prints the parameter. Without it a
// failure would show the raw bytes of the struct, as the function member has no printable form.
void PrintTo(const Ending& e, std::ostream* out) {
  *out << e.name;
}

// The parameter interface is mixed in because the base is already a test fixture; TestWithParam
// would bring in a second Test base.
class ChimeEnding : public ChimePlayerSession,
                    public ::testing::WithParamInterface<Ending> {};

// Runs each ending against a chime that is really sounding, then checks that the cleanup is the
// same whichever way it was reached.
TEST_P(ChimeEnding, LeavesNoTemporaryFileAndAClosedDevice) {
  Start();
  S().AdvanceTo(kQuarterMs + 200);
  // Both preconditions are asserted because the zero checks below would prove nothing if no chime
  // had started.
  ASSERT_EQ(Player().isChimePlaying, 1);
  ASSERT_EQ(TempFiles(), 1);
  GetParam().end(*this);
  EXPECT_EQ(TempFiles(), 0);
  // The Destroy case ends the program, so its player record is read only while the program still
  // runs. The file count comes from the disk and is checked in both cases.
  if (!S().Finished()) {
    EXPECT_EQ(Player().isSequencerOpen, 0);
    EXPECT_EQ(Player().isChimePlaying, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ChimeEnding,
    ::testing::Values(
        Ending{"Destroy",
               [](ChimePlayerSession& t) {
                 t.S().Post(t.Clock(), WM_CLOSE);
                 EXPECT_TRUE(t.S().Finished());
               }},
        Ending{"EndSession", [](ChimePlayerSession& t) { t.S().Send(t.Clock(), WM_ENDSESSION, 1); }},
        Ending{"FailedOutput",
               [](ChimePlayerSession& t) {
                 // The output fails at once: its FAILURE notice ends the chime like its end.
                 t.Sink().switches.failNextPlay = true;
                 // The failure is armed before this call, so it hits the new chime's play and not
                 // the quarter chime that is already sounding. The 100 ms that follow give the
                 // notice time to be handled.
                 t.PlayTest(2);
                 t.S().AdvanceBy(100ms);
               }},
        Ending{"ErrorOnOpen",
               [](ChimePlayerSession& t) {
                 // The next command is the new chime's open, made after its file was written.
                 t.S().OnProgram([] { StopChime(); });
                 // Arming this after the stop matters: set earlier, the one-shot error could be
                 // used up by a command that belongs to the old chime.
                 t.Sink().switches.failNextCommand = MCIERR_HARDWARE;
                 t.PlayTest(2);
               }}),
    [](const auto& info) { return std::string(info.param.name); });

// Counterpart of the EndSession case above: a zero wParam means the shutdown was called off, so
// neither the playing state nor the file may be touched.
TEST_F(ChimePlayerSession, AnEndSessionThatIsCancelledLeavesTheChimePlaying) {
  Start();
  S().AdvanceTo(kQuarterMs + 200);
  S().Send(Clock(), WM_ENDSESSION, 0);
  EXPECT_EQ(Player().isChimePlaying, 1);
  EXPECT_EQ(TempFiles(), 1);
}

// Settings under which a quarter must pass unheard, given as the whole text of the settings file.
struct Silence {
  const char* name;
  const char* ini;
};
void PrintTo(const Silence& s, std::ostream* out) {
  *out << s.name;
}

class SilentQuarter : public ChimePlayerSession, public ::testing::WithParamInterface<Silence> {};

TEST_P(SilentQuarter, PlaysNothing) {
  // The settings text has to be in place before Start, which brings the program up with it.
  ini = GetParam().ini;
  Start();
  // Waits 20 s past the quarter, about as long as the first test gives a chime to finish, so a
  // late start would be caught too.
  S().AdvanceTo(kQuarterMs + 20000);
  EXPECT_TRUE(Sink().Notes().empty());
  EXPECT_EQ(Player().sequencerDevice, 0);
  EXPECT_EQ(TempFiles(), 0);
}

// The first row leaves the chimes enabled so that the mute hours alone can silence them; the
// second turns them off and sets no mute hours.
INSTANTIATE_TEST_SUITE_P(
    Settings, SilentQuarter,
    ::testing::Values(Silence{"MuteHours", "[Midi]\nEnable=1\nMute=1\nMuteFrom=12\nMuteTo=13\n"},
                      Silence{"Disabled", "[Midi]\nEnable=0\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// With the dialog closed, the scheduled quarter wins over the test chime. A changed device number
// shows that the old device was closed and a new one opened, which the playing flag alone could
// not tell.
TEST_F(ChimePlayerSession, AQuarterWhileAChimePlaysRestartsItWithTheSetupDialogClosed) {
  Start();
  PlayTest(3);
  const uint16_t first = Player().sequencerDevice;
  ASSERT_NE(first, 0);
  S().Post(Clock(), WM_CLOCK_CHIME, 1);
  const ChimePlayerRecord now = Player();
  EXPECT_EQ(now.isChimePlaying, 1);
  EXPECT_NE(now.sequencerDevice, first);
  EXPECT_EQ(TempFiles(), 1) << "the first chime's file went with it";
}

// Same steps as the test above but with the dialog open, and the opposite result: the unchanged
// device number shows that the running test chime was left alone.
TEST_F(ChimePlayerSession, AQuarterWhileAChimePlaysIsDroppedWithTheSetupDialogOpen) {
  Start();
  OpenSetupDialog();
  PlayTest(3);
  const uint16_t first = Player().sequencerDevice;
  ASSERT_NE(first, 0);
  S().Post(Clock(), WM_CLOCK_CHIME, 1);
  EXPECT_EQ(Player().sequencerDevice, first);
  EXPECT_EQ(Player().isChimePlaying, 1);
  // Once that chime has ended, the next quarter sounds again.
  S().AdvanceBy(30s);
  // Asserted so that the next check shows a new chime starting and not the old one still running.
  ASSERT_EQ(Player().isChimePlaying, 0);
  S().Post(Clock(), WM_CLOCK_CHIME, 1);
  EXPECT_EQ(Player().isChimePlaying, 1);
}

// A notice ends the chime only if it carries both an ending flag and the player's own device
// number. The table breaks one of the two conditions in each row.
TEST_F(ChimePlayerSession, NoticesThatAreNotTheEndOfOurChimeChangeNothing) {
  Start();
  S().AdvanceTo(kQuarterMs + 200);
  const uint16_t id = Player().sequencerDevice;
  ASSERT_NE(id, 0);
  // The flags travel in wParam and the device number in the low word of lParam. Using id + 1 gives
  // a number close to the real one but not equal to it.
  const struct {
    WPARAM flags;
    uint16_t device;
  } notices[] = {{MCI_NOTIFY_ABORTED, id},
                 {MCI_NOTIFY_SUPERSEDED, id},
                 {MCI_NOTIFY_SUCCESSFUL, static_cast<uint16_t>(id + 1)},
                 {MCI_NOTIFY_FAILURE, static_cast<uint16_t>(id + 1)}};
  // All rows run against the same chime, so each pass also relies on the earlier notices having
  // left it playing.
  for (const auto& n : notices) {
    S().Post(Clock(), MM_MCINOTIFY, n.flags, MAKELPARAM(n.device, 0));
    const ChimePlayerRecord p = Player();
    EXPECT_EQ(p.isChimePlaying, 1) << n.flags << " " << n.device;
    EXPECT_EQ(p.sequencerDevice, id);
    EXPECT_EQ(TempFiles(), 1);
  }
  // The matching pair, own device and success, comes last. It shows that the earlier notices were
  // ignored for their content and not because the message goes unhandled.
  S().Post(Clock(), MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, MAKELPARAM(id, 0));
  EXPECT_EQ(Player().isSequencerOpen, 0);
  EXPECT_EQ(TempFiles(), 0);
}

TEST_F(ChimePlayerSession, APortWithOnlyThirteenToFifteenGetsTheChordRewrittenOnThoseChannels) {
  ini = "[Midi]\nEnable=1\nMute=0\nChord=1\n";
  // 0x7000 has bits 12, 13 and 14 set. Channels count from zero here, so these are the ones a user
  // knows as 13 to 15.
  Start([](platform::HeadlessDriver& d) { d.Sound().switches.channelMask = 0x7000; });
  S().AdvanceTo(kQuarterMs + 200);
  EXPECT_EQ(Player().isChimePlaying, 1);
  const ChannelSlotTableRecord table = S().OnProgram([] { return ChannelSlotTable; });
  // The count is asserted before the slots are read. They must hold the usable channels in rising
  // order, one for each set bit of the mask.
  ASSERT_EQ(table.count, 3);
  EXPECT_EQ(table.channels[0], 12);
  EXPECT_EQ(table.channels[1], 13);
  EXPECT_EQ(table.channels[2], 14);
  EXPECT_EQ(S().OnProgram([] { return ChannelsUsedMask; }), 0x7000);
  S().AdvanceBy(20s);
  const auto expected = ExpectedNotes(1);
  // Moving to other channels must not change the music, so the notes are held against the expected
  // list first and the channel range is checked separately.
  ExpectPlayed(expected);
  for (const auto& n : Sink().Notes()) EXPECT_GE(n.channel, 12);
  EXPECT_EQ(TempFiles(), 0) << "the first file went before the second was made";
}

// Three channels are open but this chord needs one voice more, so the last voice has to double up
// on channel 12 with the melody.
TEST_F(ChimePlayerSession, WithChordSevenTheFourthVoiceSharesTheFirstChannelCentred) {
  ini = "[Midi]\nEnable=1\nMute=0\nChord=7\n";
  Start([](platform::HeadlessDriver& d) { d.Sound().switches.channelMask = 0x7000; });
  S().AdvanceTo(kQuarterMs + 200);
  S().AdvanceBy(20s);
  int onTwelve = 0, onThirteen = 0;
  // Each comparison adds 0 or 1, so these are note counts per channel. Channel 13 carries a single
  // voice and serves as the measure: if it has 8 notes, channel 12 must have 16.
  for (const auto& n : Sink().Notes()) {
    onTwelve += n.channel == 12;
    onThirteen += n.channel == 13;
  }
  EXPECT_GT(onThirteen, 0);
  EXPECT_EQ(onTwelve, 2 * onThirteen) << "the melody and the voice of slot 3";
  // The file as the player last wrote it: the third voice (slot 3) on channel 12, pan 64.
  const std::string path = dir / "seven.mid";
  // The player's own file is gone once the chime ends, so the writer is run again into the test
  // directory. It writes to wherever ChimeFilePath points; the pointer must be put back before the
  // lambda returns, because the buffer dies with it.
  S().OnProgram([&] {
    char buffer[kChimePathSize];
    std::snprintf(buffer, sizeof buffer, "%s", path.c_str());
    char* const saved = ChimeFilePath;
    ChimeFilePath = buffer;
    WriteChimeFile(1);
    ChimeFilePath = saved;
  });
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  // Works out to 68 + 2 * 58 = 184, past two equal spans of 58 bytes, so the bytes read below are
  // at 198 and 206. The size check keeps both reads inside the file.
  const size_t track = 68 + 2 * (25 + 24 + 9);
  ASSERT_GT(bytes.size(), track + 25);
  // 0xC0 is the MIDI program change status and its low four bits hold the channel, so channel 12
  // gives 0xCC. Pan runs from 0 to 127, which makes 64 the centre.
  EXPECT_EQ(bytes[track + 14], 0xC0 + 12);
  EXPECT_EQ(bytes[track + 22], 64);
}

// The parameter tells whether the setup dialog is open when the chime is asked for.
class NoUsableChannel : public ChimePlayerSession, public ::testing::WithParamInterface<bool> {};

TEST_P(NoUsableChannel, SaysSoOnlyWhileTheSetupDialogIsOpen) {
  const bool dialogOpen = GetParam();
  // 0x8E00 sets bits 9, 10, 11 and 15, which are channels 10, 11, 12 and 16 counted from one. The
  // port therefore has channels, but none in the ranges the player accepts.
  Start([](platform::HeadlessDriver& d) { d.Sound().switches.channelMask = 0x8E00; });
  if (dialogOpen) OpenSetupDialog();
  // Set to a real quarter first so that the reset to -1 below can be seen.
  S().OnProgram([] { ChimePlayer.pendingTestQuarter = 1; });
  S().Post(Clock(), WM_CLOCK_CHIME, 1);
  const HWND box = MessageBoxWindow();
  EXPECT_EQ(static_cast<bool>(box), dialogOpen);
  if (box) {
    EXPECT_NE(MessageText(box).find(
                  "No MIDI channels in the range of 1-9 or 13-15 are available; Check Midi Mapper "
                  "Setup"),
              std::string::npos);
    S().PressKey(VK_RETURN);
  }
  EXPECT_EQ(S().OnProgram([] { return ChannelSlotTable.count; }), 0);
  EXPECT_EQ(Player().pendingTestQuarter, -1);
  EXPECT_EQ(Player().isSequencerOpen, 0);
  EXPECT_EQ(TempFiles(), 0);
  S().AdvanceBy(10s);
  EXPECT_TRUE(Sink().Notes().empty());
}

INSTANTIATE_TEST_SUITE_P(Dialog, NoUsableChannel, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Open" : "Closed"; });

// Covers one export from the name prompt to the kept file, then a plain test to show that the
// request applies once while the chosen name is remembered.
TEST_F(ChimePlayerSession, CtrlTestAsksForANameStartingFromTheLastAndKeepsTheFile) {
  Start();
  OpenSetupDialog();
  const std::string last = dir / "last.mid";
  S().OnProgram([&] {
    lstrcpy(SaveAsPath, last.c_str());
    ChimePlayer.saveAsRequested = 1;
  });
  PlayTest(1);
  const HWND save = apptest::FindTopLevel(S(), "MIDI File Save As");
  ASSERT_TRUE(save);
  EXPECT_NE(S().WindowText(S().FindChild(save, kFileNameEditId)).find("last.mid"),
            std::string::npos);
  S().PressKey(VK_RETURN);
  ASSERT_FALSE(apptest::FindTopLevel(S(), "MIDI File Save As"));
  EXPECT_EQ(Player().isChimePlaying, 1);
  EXPECT_EQ(Player().saveAsRequested, 0);
  EXPECT_EQ(S().OnProgram([] { return std::string(ChimeFilePath); }), last);
  // Stopping short of the quarter matters because a scheduled chime would add its own notes to the
  // record compared next.
  S().AdvanceBy(8s);  // its end, before the quarter
  // The expected notes are read back from the exported file itself, so what was heard and what was
  // saved must agree.
  ExpectPlayed(quorvel::test::NotesOfFile(last));
  EXPECT_EQ(Player().isSequencerOpen, 0);
  EXPECT_TRUE(fs::exists(last)) << "the chosen file is kept";
  EXPECT_FALSE(fs::exists(last + ".partial"));
  EXPECT_EQ(TempFiles(), 0);

  // The next test without Ctrl plays from a temporary file again.
  PlayTest(2);
  EXPECT_FALSE(apptest::FindTopLevel(S(), "MIDI File Save As"));
  EXPECT_EQ(Player().isChimePlaying, 1);
  EXPECT_EQ(TempFiles(), 1);
  EXPECT_EQ(S().OnProgram([] { return isTempFile; }), 1);
  EXPECT_EQ(S().OnProgram([] { return std::string(SaveAsPath); }), last) << "kept for next time";
}

TEST_F(ChimePlayerSession, CancellingTheSaveDialogPlaysNothing) {
  Start();
  OpenSetupDialog();
  PlayTest(3);  // a chime plays; the Ctrl test stops it first
  S().OnProgram([] { ChimePlayer.saveAsRequested = 1; });
  PlayTest(1);
  ASSERT_TRUE(apptest::FindTopLevel(S(), "MIDI File Save As"));
  // The first chime has already left notes in the record. They are cleared while the dialog waits,
  // so any note found at the end could only come after the cancel.
  Sink().ClearRecords();
  S().PressKey(VK_ESCAPE);
  EXPECT_FALSE(apptest::FindTopLevel(S(), "MIDI File Save As"));
  EXPECT_EQ(Player().isSequencerOpen, 0);
  EXPECT_EQ(TempFiles(), 0);
  S().AdvanceBy(10s);
  EXPECT_TRUE(Sink().Notes().empty());
}

TEST_F(ChimePlayerSession, TheSaveDialogsHelpButtonOpensItsOwnTopicAndLeavesTheDialogOpen) {
  Start();
  OpenSetupDialog();
  S().OnProgram([] { ChimePlayer.saveAsRequested = 1; });
  PlayTest(1);
  const HWND save = apptest::FindTopLevel(S(), "MIDI File Save As");
  ASSERT_TRUE(save);
  // Clicks the button inside the dialog, so the help request comes from the save dialog and must
  // show its topic rather than that of the setup dialog behind it.
  quorvel::test::ClickControl(S(), S().FindChild(save, kHelpButtonId));
  EXPECT_TRUE(S().OnProgram(platform::help::ViewerWindow));
  EXPECT_EQ(S().OnProgram(platform::help::ViewerContext), 299u);
  EXPECT_TRUE(apptest::FindTopLevel(S(), "MIDI File Save As")) << "help does not end the dialog";
}

TEST_F(ChimePlayerSession, AnExportThatCannotBeWrittenSaysSoAndLeavesNoCutFile) {
  Start();
  OpenSetupDialog();
  const std::string chosen = dir / "full.mid";
  S().OnProgram([&] {
    lstrcpy(SaveAsPath, chosen.c_str());
    ChimePlayer.saveAsRequested = 1;
  });
  // Gives the pending quarter a value other than -1, so that the cancel checked at the end is
  // visible.
  S().OnProgram([] { ChimePlayer.pendingTestQuarter = 1; });
  PlayTest(1);
  ASSERT_TRUE(apptest::FindTopLevel(S(), "MIDI File Save As"));
  // A file-size limit makes the disk "full" after 100 bytes, for this process only.
  signal(SIGXFSZ, SIG_IGN);
  // Going over the limit normally raises SIGXFSZ and kills the process. With the signal ignored,
  // the write fails with an error instead, whose text is the "File too large" expected below.
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  // Only the soft limit drops to 100. Keeping the hard limit as it was lets an ordinary process
  // raise the soft one again afterwards.
  rlimit limit{100, old.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  S().PressKey(VK_RETURN);
  // Restored right after the one key press and before any assertion, since an early return would
  // leave the limit on for every later file this process writes.
  setrlimit(RLIMIT_FSIZE, &old);
  const HWND box = MessageBoxWindow();
  ASSERT_TRUE(box);
  const std::string text = MessageText(box);
  EXPECT_NE(text.find("The MIDI file " + chosen + " could not be written: File too large."),
            std::string::npos)
      << text;
  S().PressKey(VK_RETURN);
  EXPECT_FALSE(fs::exists(chosen));
  EXPECT_FALSE(fs::exists(chosen + ".partial"));
  EXPECT_EQ(Player().isSequencerOpen, 0);
  EXPECT_EQ(Player().pendingTestQuarter, -1) << "the test is cancelled like any playback error";
}

// Checks that an overlong name is stopped in the dialog, before it can reach the fixed-size path
// buffer.
TEST_F(ChimePlayerSession, ASaveNameLongerThanThePathBufferIsRefusedByTheDialog) {
  Start();
  OpenSetupDialog();
  S().OnProgram([] { ChimePlayer.saveAsRequested = 1; });
  PlayTest(1);
  const HWND save = apptest::FindTopLevel(S(), "MIDI File Save As");
  ASSERT_TRUE(save);
  // The run of x characters alone fills kChimePathSize, so the name is too long whatever the
  // length of the test directory.
  const std::string longName = dir.path() + "/" + std::string(kChimePathSize, 'x') + ".mid";
  const HWND edit = S().FindChild(save, kFileNameEditId);
  S().OnProgram([&] { SetWindowText(edit, longName.c_str()); });
  S().PressKey(VK_RETURN);
  // The dialog says the name is too long and stays open; nothing is played or cut.
  EXPECT_TRUE(apptest::FindTopLevel(S(), "MIDI File Save As"));
  EXPECT_EQ(Player().isSequencerOpen, 0);
  EXPECT_EQ(S().OnProgram([] { return std::string(SaveAsPath); }), "");
}

// Builds its own session because the device count has to be zero before the program starts. Enable
// drops to 0 while Tune keeps its 2, so just the switch is changed and the other settings are
// still loaded.
TEST(ChimePlayerStart, NoMidiDeviceSwitchesTheChimesOffInMemoryOnly) {
  setenv("QUORVEL_SOUNDFONT", quorvel::test::kTestSoundFont, 1);
  SessionOptions options;
  const std::string ini = "[Midi]\nEnable=1\nTune=2\n";
  options.windowsFiles = {{"QUORVEL.INI", ini}};
  options.prepare = [](platform::HeadlessDriver& d) { d.Sound().switches.midiDevices = 0; };
  Session s(WinMain, options);
  EXPECT_EQ(s.OnProgram([] { return ChimeSettings.Enable; }), 0);
  EXPECT_EQ(s.OnProgram([] { return ChimeSettings.Tune; }), 2);
  std::ifstream in(s.WindowsDir() + "/QUORVEL.INI");
  // The file must match its starting text byte for byte, so the chimes come back on a later start
  // with a device present.
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), ini);
}

// The parameter says which resource creation fails, counted from 1.
class PathBuffers : public ::testing::TestWithParam<int> {};

TEST_P(PathBuffers, ThatCannotBeHadEndTheProgramThroughTheLowResourcePath) {
  Session s(WinMain);
  const HWND clock = s.FindWindow(kClockClassName, kClockWindowTitle);
  ASSERT_TRUE(clock);
  // Startup has already set this pointer. The failing second call must leave it as it is, even
  // when its first creation succeeded and its second did not.
  char* const before = s.OnProgram([] { return ChimeFilePath; });
  const int result = s.OnProgram([&] {
    // Arming, calling and disarming happen in one step on the program, so no other creation can
    // use up the count and the message box that follows is not hit by it.
    platform::FailNthResourceCreation(GetParam());
    const int r = InitChimePlayer(clock);
    platform::FailNthResourceCreation(0);
    return r;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(s.OnProgram([] { return AppState.alive; }), 0);
  EXPECT_EQ(s.OnProgram([] { return ChimeFilePath; }), before) << "nothing half made";
  const HWND box = apptest::FindTopLevel(s, "Quorvel", clock);
  ASSERT_TRUE(box);
  // The program stays up until the message is dismissed; then it ends by its normal route, with
  // exit code 0.
  s.PressKey(VK_RETURN);
  EXPECT_TRUE(s.Finished());
  EXPECT_EQ(s.ExitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Allocation, PathBuffers, ::testing::Values(1, 2));

}  // namespace

// MCI through the headless session: sounds play into the clocked sink on the virtual clock.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "sound_test_files.h"
#include "support/session.h"
#include "test_program.h"

using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// The window that receives MM_MCINOTIFY. SoundSetup creates it, Play names it as the callback, and
// Notices reads the messages logged for it.
HWND gMain;

int SoundSetup(HINSTANCE) {
  gMain = MakePopup("Main", 0, 0, 50, 50, false);
  return 1;
}

// Gives each test its own session and folder. MCI commands run on the program's side through
// OnProgram, while the test moves the virtual clock with AdvanceBy and then reads the sink's
// records and the logged notices.
struct SoundSession : ::testing::Test {
  TempDir dir;
  std::unique_ptr<Session> session;
  // The environment and gSetup are set before the session is built. The channel variable is
  // removed so that a value left by the shell or another test cannot narrow the port.
  void SetUp() override {
    setenv("QUORVEL_SOUNDFONT", kTestSoundFont, 1);
    unsetenv("QUORVEL_MIDI_CHANNELS");
    gSetup = SoundSetup;
    session = std::make_unique<Session>(TestMain);
  }
  // Ends the session while the test's folder still exists.
  void TearDown() override { session.reset(); }
  Session& S() { return *session; }
  platform::ClockedSink& Sink() { return S().Driver().Sound(); }

  // Opens a file on the named device type. The id is copied out even when the open fails, so a
  // caller must look at the returned error first; callers that expect a failure may leave it null.
  MCIERROR Open(const char* type, const std::string& file, MCIDEVICEID* id = nullptr) {
    return S().OnProgram([&] {
      MCI_OPEN_PARMS p;
      p.lpstrDeviceType = type;
      p.lpstrElementName = file.c_str();
      MCIERROR e = mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT | MCI_WAIT,
                                  reinterpret_cast<DWORD_PTR>(&p));
      if (id) *id = p.wDeviceID;
      return e;
    });
  }
  // Starts a play without MCI_WAIT, so it returns while the sound is still running. The end is
  // reported to gMain as a notice once the test has advanced the clock far enough.
  MCIERROR Play(MCIDEVICEID id) {
    return S().OnProgram([&] {
      MCI_PLAY_PARMS p;
      p.dwCallback = gMain.value;
      return mciSendCommand(id, MCI_PLAY, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&p));
    });
  }
  MCIERROR Command(MCIDEVICEID id, UINT message) {
    return S().OnProgram([&] {
      MCI_GENERIC_PARMS p;
      return mciSendCommand(id, message, MCI_WAIT, reinterpret_cast<DWORD_PTR>(&p));
    });
  }
  // Gives an empty string when the code has no text, which a check on the text's length then
  // catches.
  static std::string ErrorText(MCIERROR e) {
    char text[256] = {};
    return mciGetErrorString(e, text, sizeof text) ? text : "";
  }
};

struct Notice {
  WPARAM code;
  MCIDEVICEID id;
  uint32_t tick;
};
// Unpacks the logged messages: wParam is the outcome and the low word of lParam the device id. The
// log is not emptied by reading, so a second play in the same session adds to the count.
std::vector<Notice> Notices() {
  std::vector<Notice> out;
  for (const Logged& l : LogOf(MM_MCINOTIFY, gMain))
    out.push_back({l.wParam, static_cast<MCIDEVICEID>(LOWORD(l.lParam)), l.tick});
  return out;
}

// The chime's end and its notes are both compared with values worked out from the file, not with
// numbers fixed here.
TEST_F(SoundSession, AChimeEndsWithOneSuccessfulNoticeAtItsLastEventAndPlaysTheFilesNotes) {
  const std::string chime = WriteTestChime(dir);
  ASSERT_FALSE(chime.empty());
  MCIDEVICEID id = 0;
  ASSERT_EQ(Open("sequencer", chime, &id), 0u);
  // Ticks are counted from the session's clock, so the times below are taken relative to this one.
  const uint32_t start = S().Tick();
  ASSERT_EQ(Play(id), 0u);
  EXPECT_TRUE(Sink().OutputOpen());
  S().AdvanceBy(20s);

  const std::vector<Notice> notices = Notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].code, MCI_NOTIFY_SUCCESSFUL);
  EXPECT_EQ(notices[0].id, id);
  // The virtual clock stopped at the end of the sound, not at the next 20 s step.
  EXPECT_NEAR(static_cast<double>(notices[0].tick - start), DefaultQuarterOneMs(), 1.0);

  const std::vector<FileNote> expected = NotesOfFile(chime);
  const auto& played = Sink().Notes();
  // Must stop the test on a mismatch, because the loop indexes both lists by the same number.
  ASSERT_EQ(played.size(), expected.size());
  ASSERT_GT(played.size(), 8u);
  for (size_t i = 0; i < played.size(); ++i) {
    EXPECT_EQ(played[i].channel, expected[i].channel) << i;
    EXPECT_EQ(played[i].note, expected[i].note) << i;
    EXPECT_EQ(played[i].velocity, expected[i].velocity) << i;
    EXPECT_NEAR(static_cast<double>(played[i].tick - start), expected[i].ms, 2.0) << i;
  }
  // -40 dBFS is a peak of 0.01 of full scale, enough to tell sound from silence.
  EXPECT_GT(PeakDbfs(Sink().Samples()), -40.0);

  ASSERT_EQ(Command(id, MCI_CLOSE), 0u);
  // Long enough for the idle output and synthesizer to be let go, and for a stray second notice to
  // show up.
  S().AdvanceBy(120s);
  EXPECT_EQ(Notices().size(), 1u);
  // Nothing sounds and the synthesizer is let go: the sound layer asks the clock for nothing.
  EXPECT_FALSE(Sink().OutputOpen());
  EXPECT_EQ(S().NextDeadline(), std::nullopt);
}

// Three plays give two notices: the second play supersedes the first, the stop aborts the second,
// and the close ends the third without a word.
TEST_F(SoundSession, AStopAbortsASecondPlaySupersedesAndAfterCloseNothingMoreArrives) {
  const std::string chime = WriteTestChime(dir);
  MCIDEVICEID id = 0;
  ASSERT_EQ(Open("sequencer", chime, &id), 0u);
  ASSERT_EQ(Play(id), 0u);
  S().AdvanceBy(500ms);
  ASSERT_EQ(Play(id), 0u);  // still playing: the first notice is superseded
  S().AdvanceBy(500ms);
  ASSERT_EQ(Command(id, MCI_STOP), 0u);
  ASSERT_EQ(Play(id), 0u);  // played again, then closed while it plays
  S().AdvanceBy(500ms);
  ASSERT_EQ(Command(id, MCI_CLOSE), 0u);
  // Runs past the time the closed play would have needed, so a late notice would be counted.
  S().AdvanceBy(30s);

  const std::vector<Notice> notices = Notices();
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].code, MCI_NOTIFY_SUPERSEDED);
  EXPECT_EQ(notices[1].code, MCI_NOTIFY_ABORTED);
  EXPECT_EQ(notices[0].id, id);
  EXPECT_EQ(notices[1].id, id);
  // The id is dead after the close, so even a stop is refused.
  EXPECT_EQ(Command(id, MCI_STOP), MCIERR_INVALID_DEVICE_ID);
}

TEST_F(SoundSession, StopCloseAndAPlainPlayNeedNoRecordButOpenStatusAndNoticesDo) {
  const std::string wave = WriteTestWave(dir, "tone.wav", 44100, 300);
  MCIDEVICEID id = 0;
  ASSERT_EQ(Open("waveaudio", wave, &id), 0u);
  // The three results are added up, so one comparison covers an open, a status and a notifying
  // play that each lack their record.
  EXPECT_EQ(S().OnProgram([&] {
    return mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, 0) +
           mciSendCommand(id, MCI_STATUS, MCI_STATUS_ITEM, 0) +
           mciSendCommand(id, MCI_PLAY, MCI_NOTIFY, 0);
  }),
            3 * MCIERR_NULL_PARAMETER_BLOCK);
  EXPECT_EQ(S().OnProgram([&] { return mciSendCommand(id, MCI_PLAY, 0, 0); }), 0u);
  EXPECT_EQ(S().OnProgram([&] { return mciSendCommand(id, MCI_STOP, MCI_WAIT, 0); }), 0u);
  EXPECT_EQ(S().OnProgram([&] { return mciSendCommand(id, MCI_CLOSE, MCI_WAIT, 0); }), 0u);
  // The id is already closed here, yet the answer concerns the message: an unknown command is
  // recognised as such before the device is looked up.
  EXPECT_EQ(S().OnProgram([&] { return mciSendCommand(id, 0x0899, 0, 0); }),
            MCIERR_UNRECOGNIZED_COMMAND);
  S().AdvanceBy(2s);
  // The one play that succeeded did not ask for MCI_NOTIFY, so its stop reports nothing.
  EXPECT_TRUE(Notices().empty());
}

TEST_F(SoundSession, AChimeAndAWaveOpenTogetherHaveTheirOwnIdsThatAreNeverUsedAgain) {
  const std::string chime = WriteTestChime(dir);
  const std::string wave = WriteTestWave(dir, "tone.wav", 44100, 400);
  std::vector<MCIDEVICEID> ids;
  for (int round = 0; round < 3; ++round) {
    MCIDEVICEID seq = 0, wav = 0;
    ASSERT_EQ(Open("sequencer", chime, &seq), 0u);
    ASSERT_EQ(Open("waveaudio", wave, &wav), 0u);
    ASSERT_EQ(Play(seq), 0u);
    ASSERT_EQ(Play(wav), 0u);
    // Both sounds are over by then, so the closes below do not cut a play short and its notice is
    // already logged.
    S().AdvanceBy(10s);
    ASSERT_EQ(Command(seq, MCI_CLOSE), 0u);
    ASSERT_EQ(Command(wav, MCI_CLOSE), 0u);
    ids.push_back(seq);
    ids.push_back(wav);
  }
  // Sorting a copy brings equal ids side by side, which is what adjacent_find needs to see a
  // repeat between any two rounds.
  std::vector<MCIDEVICEID> sorted = ids;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 0u), 0);
  // Both devices of every round ended by themselves, each with its own id.
  const std::vector<Notice> notices = Notices();
  // Three rounds of two devices.
  ASSERT_EQ(notices.size(), 6u);
  for (size_t i = 0; i < notices.size(); ++i) {
    EXPECT_EQ(notices[i].code, MCI_NOTIFY_SUCCESSFUL);
    EXPECT_NE(std::find(ids.begin(), ids.end(), notices[i].id), ids.end());
  }
}

TEST_F(SoundSession, AWavePlaysItsSamplesAndEndsWithSuccessfulAtItsLength) {
  const std::string wave = WriteTestWave(dir, "tone.wav", 44100, 500);
  MCIDEVICEID id = 0;
  ASSERT_EQ(Open("waveaudio", wave, &id), 0u);
  const uint32_t start = S().Tick();
  ASSERT_EQ(Play(id), 0u);
  S().AdvanceBy(5s);
  const std::vector<Notice> notices = Notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].code, MCI_NOTIFY_SUCCESSFUL);
  // Exact, without a tolerance: 22050 frames at 44100 Hz are 500 ms.
  EXPECT_EQ(notices[0].tick - start, 500u);

  // What the sink heard is the file, on both sides.
  const std::vector<float>& samples = Sink().Samples();
  // Samples are interleaved left and right, so 22050 frames take 44100 floats. The loop below
  // relies on this minimum.
  ASSERT_GE(samples.size(), 2u * 22050);
  // A period of 440 Hz is about 100 frames, so steps of 97 visit many points of the wave without
  // checking every frame.
  for (size_t i = 0; i < 22050; i += 97) {
    const float v = static_cast<float>(0.5 * std::sin(2 * M_PI * 440 * i / 44100));
    EXPECT_NEAR(samples[2 * i], v, 1e-3) << i;
    EXPECT_NEAR(samples[2 * i + 1], v, 1e-3) << i;
  }
  // Whatever the sink received after the file's last frame must be pure silence.
  for (size_t i = 2 * 22050; i < samples.size(); ++i) ASSERT_EQ(samples[i], 0.0f) << i;
  EXPECT_EQ(Command(id, MCI_CLOSE), 0u);
}

// 750 ms at 8000 Hz are 6000 frames. Played unconverted at 44100 Hz they would be over after about
// 136 ms, so the notice's time shows that the rate is respected.
TEST_F(SoundSession, AWaveAtAnotherRateLastsItsOwnTime) {
  const std::string wave = WriteTestWave(dir, "slow.wav", 8000, 750);
  MCIDEVICEID id = 0;
  ASSERT_EQ(Open("waveaudio", wave, &id), 0u);
  const uint32_t start = S().Tick();
  ASSERT_EQ(Play(id), 0u);
  S().AdvanceBy(5s);
  ASSERT_EQ(Notices().size(), 1u);
  EXPECT_NEAR(static_cast<double>(Notices()[0].tick - start), 750.0, 1.0);
  // The test tone peaks at half of full scale, about -6 dBFS; the conversion must keep that level.
  EXPECT_NEAR(PeakDbfs(Sink().Samples()), 20 * std::log10(0.5), 0.5);
}

TEST_F(SoundSession, OpensOfFilesThatCannotPlayFailEachWithItsOwnText) {
  const std::string chime = WriteTestChime(dir);
  { std::ofstream(dir / "junk.mid") << "this is no MIDI file at all"; }
  { std::ofstream(dir / "junk.wav") << "RIFF and then nothing much"; }
  // A file cut inside its last track.
  std::ifstream in(chime, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  { std::ofstream(dir / "cut.mid", std::ios::binary) << bytes.substr(0, bytes.size() - 6); }
  ASSERT_EQ(mkdir((dir / "folder.mid").c_str(), 0700), 0);
  // Nobody writes to this pipe, so a plain blocking open for reading would hang the test instead
  // of failing.
  ASSERT_EQ(mkfifo((dir / "pipe.mid").c_str(), 0600), 0);

  struct Case {
    const char* type;
    std::string file;
    MCIERROR error;
  };
  // The last row names a good MIDI file, so only its device type can be the cause of the refusal.
  const Case cases[] = {
      {"sequencer", dir / "missing.mid", MCIERR_FILE_NOT_FOUND},
      {"sequencer", dir / "junk.mid", MCIERR_INVALID_FILE},
      {"sequencer", dir / "cut.mid", MCIERR_INVALID_FILE},
      {"sequencer", dir / "folder.mid", MCIERR_FILE_IS_DIRECTORY},
      {"sequencer", dir / "pipe.mid", MCIERR_NOT_REGULAR_FILE},
      {"waveaudio", dir / "junk.wav", MCIERR_INVALID_WAVE_FILE},
      {"waveaudio", dir / "pipe.mid", MCIERR_NOT_REGULAR_FILE},
      {"waveaudio", "", MCIERR_FILENAME_REQUIRED},
      {"cdaudio", chime, MCIERR_INVALID_DEVICE_NAME},
  };
  std::vector<std::string> texts;
  for (const Case& c : cases) {
    EXPECT_EQ(Open(c.type, c.file), c.error) << c.type << " " << c.file;
    texts.push_back(ErrorText(c.error));
    EXPECT_GT(texts.back().size(), 20u) << c.error;
  }
  // From here on the only fault is the SoundFont: no MIDI device is counted, and the good chime is
  // refused with its own error.
  setenv("QUORVEL_SOUNDFONT", (dir / "none.sf2").c_str(), 1);
  EXPECT_EQ(S().OnProgram([] { return midiOutGetNumDevs(); }), 0u);
  EXPECT_EQ(Open("sequencer", chime), MCIERR_NO_SOUNDFONT);
  const std::string noFont = ErrorText(MCIERR_NO_SOUNDFONT);
  EXPECT_NE(noFont.find("fluid-soundfont-gm"), std::string::npos);
  EXPECT_NE(noFont.find("timgm6mb-soundfont"), std::string::npos);
  // Distinct failures read differently: ten texts, of which the truncated file shares the junk
  // file's and the pipe opened as a wave the pipe's.
  texts.push_back(noFont);
  // Sorted first because unique only merges neighbours. Ten texts less the two shared ones leave
  // 8.
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(std::unique(texts.begin(), texts.end()) - texts.begin(), 8);
  EXPECT_TRUE(Notices().empty());
  // None of the failures got as far as opening the output.
  EXPECT_EQ(Sink().Opens(), 0);
}

TEST_F(SoundSession, OneSequencerAtATime) {
  const std::string chime = WriteTestChime(dir);
  MCIDEVICEID first = 0;
  ASSERT_EQ(Open("sequencer", chime, &first), 0u);
  EXPECT_EQ(Open("sequencer", chime), MCIERR_DEVICE_OPEN);
  EXPECT_NE(ErrorText(MCIERR_DEVICE_OPEN).find("busy"), std::string::npos);
  ASSERT_EQ(Command(first, MCI_CLOSE), 0u);
  // The close frees the sequencer for the next open, so the refusal above was not lasting.
  EXPECT_EQ(Open("sequencer", chime), 0u);
}

TEST_F(SoundSession, TheStatusGivesPortZeroLengthAndMode) {
  const std::string chime = WriteTestChime(dir);
  MCIDEVICEID id = 0;
  ASSERT_EQ(Open("sequencer", chime, &id), 0u);
  auto status = [&](DWORD item, DWORD_PTR& value) {
    return S().OnProgram([&] {
      MCI_STATUS_PARMS p;
      p.dwItem = item;
      // A value no status should give, so that a port of 0 proves the field was written.
      p.dwReturn = 12345;
      MCIERROR e = mciSendCommand(id, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT,
                                  reinterpret_cast<DWORD_PTR>(&p));
      value = p.dwReturn;
      return e;
    });
  };
  DWORD_PTR value = 0;
  EXPECT_EQ(status(MCI_SEQ_STATUS_PORT, value), 0u);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(status(MCI_STATUS_LENGTH, value), 0u);
  EXPECT_NEAR(static_cast<double>(value), DefaultQuarterOneMs(), 1.0);
  EXPECT_EQ(status(MCI_STATUS_MODE, value), 0u);
  EXPECT_EQ(value, MCI_MODE_STOP);
  ASSERT_EQ(Play(id), 0u);
  // The virtual clock has not moved since the play began, so the sound cannot have ended yet.
  EXPECT_EQ(status(MCI_STATUS_MODE, value), 0u);
  EXPECT_EQ(value, MCI_MODE_PLAY);
  // An item that does not exist is refused, not answered with a made-up value.
  EXPECT_EQ(status(0x7777, value), MCIERR_UNSUPPORTED_FUNCTION);
}

TEST_F(SoundSession, TheChannelMaskIsThePortsAndTheSwitchesAnswerForTheDevice) {
  auto caps = [&] {
    return S().OnProgram([] {
      MIDIOUTCAPS c;
      EXPECT_EQ(midiOutGetDevCaps(0, &c, sizeof c), MMSYSERR_NOERROR);
      return c.wChannelMask;
    });
  };
  EXPECT_EQ(caps(), 0xFFFF);
  setenv("QUORVEL_MIDI_CHANNELS", "13-15", 1);
  // Channels count from 1 and bits from 0, so 13 to 15 are bits 12 to 14: 0x7000.
  EXPECT_EQ(caps(), 0x7000);
  unsetenv("QUORVEL_MIDI_CHANNELS");
  // The same mask, this time from the sink's switch, with the variable removed.
  Sink().switches.channelMask = 0x7000;
  EXPECT_EQ(caps(), 0x7000);
  EXPECT_EQ(S().OnProgram([] {
    MIDIOUTCAPS c;
    return midiOutGetDevCaps(1, &c, sizeof c);
  }),
            MMSYSERR_BADDEVICEID);

  // Packs two counts into one number: one MIDI device plus ten times one wave device is 11.
  EXPECT_EQ(S().OnProgram([] { return midiOutGetNumDevs() + 10 * waveOutGetNumDevs(); }), 11u);
  Sink().switches.midiDevices = 0;
  Sink().switches.waveDevices = 0;
  EXPECT_EQ(S().OnProgram([] { return midiOutGetNumDevs() + 10 * waveOutGetNumDevs(); }), 0u);
  const std::string chime = WriteTestChime(dir);
  EXPECT_EQ(Open("sequencer", chime), MCIERR_DEVICE_NOT_INSTALLED);
}

TEST_F(SoundSession, NotesOnChannelsThePortDoesNotOfferAreNotPlayed) {
  const std::string chime = WriteTestChime(dir);  // chord 2: channels 0, 1 and 2
  MCIDEVICEID id = 0;
  ASSERT_EQ(Open("sequencer", chime, &id), 0u);
  // Set after the open and before the play: the mask in force at the play decides which notes
  // sound. 0x7002 has bits 1 and 12 to 14.
  Sink().switches.channelMask = 0x7002;  // of those, only channel 1
  ASSERT_EQ(Play(id), 0u);
  S().AdvanceBy(10s);
  ASSERT_EQ(Notices().size(), 1u);
  size_t onChannel1 = 0;
  for (const FileNote& n : NotesOfFile(chime)) onChannel1 += n.channel == 1;
  // Without a note on channel 1 the comparison below would prove nothing.
  ASSERT_GT(onChannel1, 0u);
  EXPECT_EQ(Sink().Notes().size(), onChannel1);
  for (const auto& n : Sink().Notes()) EXPECT_EQ(n.channel, 1);

  // Forgets the first play's notes and samples. The notices are kept elsewhere and go on counting,
  // hence the 2 at the end.
  Sink().ClearRecords();
  Sink().switches.channelMask = 0x7000;
  ASSERT_EQ(Play(id), 0u);
  S().AdvanceBy(10s);
  EXPECT_TRUE(Sink().Notes().empty());
  EXPECT_LT(PeakDbfs(Sink().Samples()), -100.0) << "nothing sounds";
  // A play with no audible note still runs its course and reports its end.
  EXPECT_EQ(Notices().size(), 2u);
}

// The settings are changed under a running session and asked for again at once, so they must be
// read afresh and not kept from the start.
TEST_F(SoundSession, TheSoundSettingsComeFromTheEnvironmentBeforeSystemIni) {
  auto devices = [&] { return S().OnProgram([] { return midiOutGetNumDevs(); }); };
  auto mask = [&] {
    return S().OnProgram([] {
      MIDIOUTCAPS c;
      midiOutGetDevCaps(0, &c, sizeof c);
      return c.wChannelMask;
    });
  };
  unsetenv("QUORVEL_SOUNDFONT");
  std::ofstream(S().WindowsDir() + "/SYSTEM.INI")
      << "[sound]\nsoundfont=" << (dir / "none.sf2") << "\nMidiChannels=1-9, 13-15\n";
  EXPECT_EQ(devices(), 0u) << "the SoundFont named in SYSTEM.INI is the only one tried";
  setenv("QUORVEL_SOUNDFONT", kTestSoundFont, 1);
  EXPECT_EQ(devices(), 1u);
  // Channels 1 to 9 give 0x01FF and 13 to 15 give 0x7000. The SoundFont now comes from the
  // environment while the channels still come from SYSTEM.INI: each setting falls back on its own.
  EXPECT_EQ(mask(), 0x71FF);
  setenv("QUORVEL_MIDI_CHANNELS", "16", 1);
  EXPECT_EQ(mask(), 0x8000);
  // A list that makes no sense offers every channel rather than none.
  for (const char* bad : {"0", "17", "9-1", "1,,2", "1-9x", "all"}) {
    // Out of range at both ends, a backward range, an empty item, trailing text and a word.
    setenv("QUORVEL_MIDI_CHANNELS", bad, 1);
    EXPECT_EQ(mask(), 0xFFFF) << bad;
  }
}

TEST_F(SoundSession, TheSwitchesFailTheNextCommandAndEndTheNextPlayWithAFailure) {
  const std::string wave = WriteTestWave(dir, "tone.wav", 44100, 400);
  MCIDEVICEID id = 0;
  // Works once: the open that follows fails and the switch is spent, so the same open then
  // succeeds.
  Sink().switches.failNextCommand = MCIERR_HARDWARE;
  EXPECT_EQ(Open("waveaudio", wave, &id), MCIERR_HARDWARE);
  ASSERT_EQ(Open("waveaudio", wave, &id), 0u);  // only the one command failed
  Sink().switches.failNextPlay = true;
  const uint32_t start = S().Tick();
  // The command itself succeeds; the failure is told by the notice, at the very tick the play
  // started.
  ASSERT_EQ(Play(id), 0u);
  S().AdvanceBy(2s);
  ASSERT_EQ(Play(id), 0u);  // the next play is sound again
  S().AdvanceBy(2s);
  const std::vector<Notice> notices = Notices();
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].code, MCI_NOTIFY_FAILURE);
  EXPECT_EQ(notices[0].tick, start);
  EXPECT_EQ(notices[1].code, MCI_NOTIFY_SUCCESSFUL);
}

TEST_F(SoundSession, MessageBeepOpensTheOutputForItsToneWithoutTheSynthesizer) {
  // The count is read in the same call, right after MessageBeep returns, so 0 shows that the
  // output is opened later.
  EXPECT_EQ(S().OnProgram([&] {
    MessageBeep(0);
    return Sink().Opens();
  }),
            0)
      << "the caller does not wait for the output";
  S().AdvanceBy(1s);
  EXPECT_EQ(S().Driver().BeepCount(), 1);
  EXPECT_EQ(Sink().Opens(), 1);
  EXPECT_EQ(Sink().BufferFrames(), platform::sound::kQuickBufferFrames);
  EXPECT_FALSE(Sink().OutputOpen()) << "closed once the tone ended";
  EXPECT_GT(PeakDbfs(Sink().Samples()), -15.0);
  // Half the samples are frames, and 120 ms at 44100 Hz are 5292 of them.
  EXPECT_NEAR(Sink().Samples().size() / 2 * 1000.0 / 44100, 120.0, 2.0) << "the tone, no more";
  EXPECT_FALSE(platform::sound::SynthesizerLoaded());
  EXPECT_TRUE(Notices().empty());
}

TEST_F(SoundSession, MessageBeepSoundsThroughAnOutputThatIsOpen) {
  // The last argument is the amplitude: 0.01 is quiet enough that a louder peak can only come from
  // the tone.
  const std::string wave = WriteTestWave(dir, "quiet.wav", 44100, 1000, 440, 0.01);
  MCIDEVICEID id = 0;
  ASSERT_EQ(Open("waveaudio", wave, &id), 0u);
  ASSERT_EQ(Play(id), 0u);
  // The wave has 800 ms left, so its output is still open when the beep comes.
  S().AdvanceBy(200ms);
  S().OnProgram([] { MessageBeep(0); });
  S().AdvanceBy(2s);
  EXPECT_EQ(S().Driver().BeepCount(), 1);
  EXPECT_EQ(Sink().Opens(), 1) << "the tone joins the wave's output";
  // The quiet wave peaks at -40 dBFS; the tone is far louder.
  EXPECT_GT(PeakDbfs(Sink().Samples()), -15.0);
  // The beep sends no notice, and the wave still reports its own end.
  ASSERT_EQ(Notices().size(), 1u);
}

TEST_F(SoundSession, AChimeOpensTheOutputWithTheLongBufferAndAWaveWithTheShortOne) {
  const std::string chime = WriteTestChime(dir);
  const std::string wave = WriteTestWave(dir, "tone.wav", 44100, 300);
  MCIDEVICEID id = 0;
  ASSERT_EQ(Open("sequencer", chime, &id), 0u);
  ASSERT_EQ(Play(id), 0u);
  EXPECT_EQ(Sink().BufferFrames(), platform::sound::kChimeBufferFrames);
  ASSERT_EQ(Command(id, MCI_CLOSE), 0u);
  // The output must have closed before the wave starts; a wave joining the open one would not show
  // which buffer it asks for.
  S().AdvanceBy(5s);
  ASSERT_FALSE(Sink().OutputOpen());
  ASSERT_EQ(Open("waveaudio", wave, &id), 0u);
  ASSERT_EQ(Play(id), 0u);
  EXPECT_EQ(Sink().BufferFrames(), platform::sound::kQuickBufferFrames);
  // One opening for each sound, so the second buffer size belongs to a new output.
  EXPECT_EQ(Sink().Opens(), 2);
}

}  // namespace

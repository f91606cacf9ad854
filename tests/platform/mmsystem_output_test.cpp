// The real output: SDL2 on its "disk" driver, which writes what it is given to a file in real
// time, and SDL2 on an ALSA device that does not exist.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <thread>

#include "internal/sound_output.h"
#include "mmsystem/sound_presence.h"
#include "sound_test_files.h"
#include "support/disk_output.h"

using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

struct RealOutput : ::testing::Test {
  TempDir dir;
  void SetUp() override {
    setenv("QUORVEL_SOUNDFONT", kTestSoundFont, 1);
    setenv("QUORVEL_WINDIR", dir.path().c_str(), 1);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (dir / "output.raw").c_str(), 1);
  }

  MCIERROR Open(const char* type, const std::string& file, MCIDEVICEID& id) {
    MCI_OPEN_PARMS p;
    p.lpstrDeviceType = type;
    p.lpstrElementName = file.c_str();
    MCIERROR e = mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT | MCI_WAIT,
                                reinterpret_cast<DWORD_PTR>(&p));
    id = p.wDeviceID;
    return e;
  }
  static MCIERROR Command(MCIDEVICEID id, UINT message, DWORD flags = MCI_WAIT) {
    MCI_GENERIC_PARMS p;
    return mciSendCommand(id, message, flags, reinterpret_cast<DWORD_PTR>(&p));
  }

  // Plays the file to its end and gives what reached the output once it has closed again.
  std::vector<float> PlayToTheEnd(const char* type, const std::string& file, DWORD_PTR& lengthMs) {
    MCIDEVICEID id = 0;
    EXPECT_EQ(Open(type, file, id), 0u);
    MCI_STATUS_PARMS status;
    status.dwItem = MCI_STATUS_LENGTH;
    EXPECT_EQ(mciSendCommand(id, MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&status)),
              0u);
    lengthMs = status.dwReturn;
    EXPECT_EQ(Command(id, MCI_PLAY, MCI_WAIT), 0u);
    EXPECT_EQ(Command(id, MCI_CLOSE), 0u);
    for (int i = 0; i < 500 && platform::sound::OutputIsOpen(); ++i)
      std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(platform::sound::OutputIsOpen()) << "the output stays open after the sound";
    return ReadDiskOutput(dir / "output.raw");
  }
};

TEST_F(RealOutput, AChimeIsAudibleAndLastsAsLongAsItsFile) {
  const std::string chime = WriteTestChime(dir);
  DWORD_PTR length = 0;
  const std::vector<float> out = PlayToTheEnd("sequencer", chime, length);
  EXPECT_NEAR(static_cast<double>(length), DefaultQuarterOneMs(), 1.0);
  EXPECT_GT(PeakDbfs(out), -40.0);
  // It plays for the file's length, then the output closes within its whole buffers.
  EXPECT_GE(DiskOutputMs(out), static_cast<double>(length) - 100.0);
  EXPECT_LE(DiskOutputMs(out), static_cast<double>(length) + kChimeOutputSlackMs);
}

TEST_F(RealOutput, AWaveIsAudibleAndLastsAsLongAsItsFile) {
  const std::string wave = WriteTestWave(dir, "tone.wav", 22050, 1200);
  DWORD_PTR length = 0;
  const std::vector<float> out = PlayToTheEnd("waveaudio", wave, length);
  EXPECT_NEAR(static_cast<double>(length), 1200.0, 1.0);
  EXPECT_NEAR(PeakDbfs(out), 20 * std::log10(0.5), 0.5);
  EXPECT_NEAR(DiskOutputMs(out), 1200.0, 100.0);
}

// A number of /proc/self/status: "Threads", "RssAnon" (in kB), ...
long Status(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
  return -1;
}

// The SoundFont's load must not leave a team of idle loader threads for the life of the
// process, and the synthesizer loads again for the chime after it was let go.
TEST_F(RealOutput, TheFirstLoadLeavesNoThreadsAndAChimeAfterTheSynthesizerWentIsAudible) {
  const std::string chime = WriteTestChime(dir);
  const int threads = Status("Threads");
  MCIDEVICEID id = 0;
  ASSERT_EQ(Open("sequencer", chime, id), 0u);
  EXPECT_EQ(Status("Threads"), threads);
  ASSERT_EQ(Command(id, MCI_CLOSE), 0u);
  platform::sound::ReleaseSynthesizer();

  DWORD_PTR length = 0;
  const std::vector<float> out = PlayToTheEnd("sequencer", chime, length);
  EXPECT_GT(PeakDbfs(out), -40.0);
  // It plays for the file's length, then the output closes within its whole buffers.
  EXPECT_GE(DiskOutputMs(out), static_cast<double>(length) - 100.0);
  EXPECT_LE(DiskOutputMs(out), static_cast<double>(length) + kChimeOutputSlackMs);
}

// After a chime's synthesizer has gone, glibc keeps freed blocks of a few MB in the heap; the
// samples of a wave played then must still go back to the system once the output closes.
TEST_F(RealOutput, AWavesSamplesGoBackToTheSystemAfterTheSynthesizerWent) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator keeps freed memory in its quarantine";
#endif
  const std::string chime = WriteTestChime(dir);
  const std::string wave = WriteTestWave(dir, "long.wav", 44100, 10000);  // 3.5 MB as floats
  MCIDEVICEID id = 0;
  ASSERT_EQ(Open("sequencer", chime, id), 0u);
  ASSERT_EQ(Command(id, MCI_CLOSE), 0u);
  platform::sound::ReleaseSynthesizer();

  const long before = Status("RssAnon");
  ASSERT_EQ(Open("waveaudio", wave, id), 0u);
  ASSERT_EQ(Command(id, MCI_PLAY, 0), 0u);
  std::this_thread::sleep_for(200ms);
  ASSERT_EQ(Command(id, MCI_CLOSE), 0u);
  for (int i = 0; i < 500 && platform::sound::OutputIsOpen(); ++i)
    std::this_thread::sleep_for(10ms);
  ASSERT_FALSE(platform::sound::OutputIsOpen());
  EXPECT_LT(Status("RssAnon") - before, 1024) << "kB left resident by the wave";
}

TEST_F(RealOutput, WithoutADeviceAPlayFailsWithItsReasonQuietlyAndTheNextPlayFindsALaterOne) {
  setenv("SDL_AUDIODRIVER", "alsa", 1);
  setenv("AUDIODEV", "hw:97,0", 1);  // no machine has card 97
  const std::string wave = WriteTestWave(dir, "tone.wav", 44100, 200);
  MCIDEVICEID id = 0;
  ASSERT_EQ(Open("waveaudio", wave, id), 0u);
  EXPECT_EQ(waveOutGetNumDevs(), 1u);  // still counted: a later play may find a device

  // Tried twice: the second time after ALSA's configuration was let go with the output.
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    // What reaches stderr while the output is tried.
    fflush(stderr);
    const int saved = dup(2);
    const std::string errPath = dir / "stderr.txt";
    FILE* err = fopen(errPath.c_str(), "w");
    ASSERT_NE(err, nullptr);
    dup2(fileno(err), 2);
    const MCIERROR e = Command(id, MCI_PLAY, 0);
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    fclose(err);

    EXPECT_EQ(e, MCIERR_NO_SOUND_OUTPUT);
    char text[256] = {};
    ASSERT_TRUE(mciGetErrorString(e, text, sizeof text));
    EXPECT_NE(std::string(text).find("No sound output could be opened"), std::string::npos) << text;
    EXPECT_NE(std::string(text).find("ALSA"), std::string::npos) << "the reason is told: " << text;
    std::ifstream in(errPath);
    std::string printed((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(printed.find("ALSA lib"), std::string::npos) << printed;
    EXPECT_FALSE(platform::sound::OutputIsOpen());
  }

  // A sound output that turns up later is found by the next play, in the same process.
  unsetenv("AUDIODEV");
  setenv("SDL_AUDIODRIVER", "disk", 1);
  EXPECT_EQ(Command(id, MCI_PLAY, MCI_WAIT), 0u);
  EXPECT_EQ(Command(id, MCI_CLOSE), 0u);
  for (int i = 0; i < 500 && platform::sound::OutputIsOpen(); ++i)
    std::this_thread::sleep_for(10ms);
  std::ifstream played(dir / "output.raw", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(played)), {});
  EXPECT_NEAR(bytes.size() / 8 / 44.1, 200.0, 100.0);
}

// Where nothing could answer, a chime is refused at its open: no synthesizer is loaded and no
// thread started, so a clock without sound pays nothing at its quarters.
TEST_F(RealOutput, WhereNoOutputCouldAnswerAChimeIsRefusedBeforeTheSynthesizerLoads) {
  const std::string bin = dir / "bin";
  const ScopedEnv env[] = {{"SDL_AUDIODRIVER", nullptr},      {"PULSE_SERVER", nullptr},
                           {"PIPEWIRE_REMOTE", nullptr},      {"JACK_DEFAULT_SERVER", nullptr},
                           {"ALSA_CONFIG_PATH", nullptr},     {"PULSE_RUNTIME_PATH", nullptr},
                           {"PIPEWIRE_RUNTIME_DIR", nullptr}, {"XDG_CONFIG_HOME", nullptr},
                           {"HOME", dir.path().c_str()},      {"PATH", bin.c_str()},
                           {"XDG_RUNTIME_DIR", dir.path().c_str()}};
  std::string why;
  if (platform::sound::SoundOutputMayExist(why))
    GTEST_SKIP() << "this machine has a sound card or a sound server";
  platform::sound::ReleaseSynthesizer();
  const auto threads = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"), {});
  };
  const auto before = threads();
  const std::string chime = WriteTestChime(dir);
  MCIDEVICEID id = 0;
  const MCIERROR e = Open("sequencer", chime, id);
  EXPECT_EQ(e, MCIERR_NO_SOUND_OUTPUT);
  char text[256] = {};
  ASSERT_TRUE(mciGetErrorString(e, text, sizeof text));
  EXPECT_NE(std::string(text).find("no sound server is running"), std::string::npos) << text;
  EXPECT_FALSE(platform::sound::SynthesizerLoaded());
  EXPECT_FALSE(platform::sound::OutputIsOpen());
  EXPECT_EQ(threads(), before);

  // A wave's play is refused the same way, before SDL is asked.
  const std::string wave = WriteTestWave(dir, "tone.wav", 44100, 200);
  ASSERT_EQ(Open("waveaudio", wave, id), 0u);
  EXPECT_EQ(Command(id, MCI_PLAY, 0), MCIERR_NO_SOUND_OUTPUT);
  EXPECT_EQ(threads(), before);
  EXPECT_EQ(Command(id, MCI_CLOSE), 0u);
}

}  // namespace

// The quorvel-chime tool, run as a user would, next to this test program in the build folder.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/disk_output.h"
#include "support/temp_dir.h"

namespace {

using quorvel::test::DiskOutputMs;
using quorvel::test::kChimeOutputSlackMs;
using quorvel::test::ReadDiskOutput;

using Bytes = std::vector<uint8_t>;

// Finds the tool by cutting this program's own path after its last slash, so /build/tests/x gives
// /build/tests/quorvel-chime. readlink writes no terminating zero, so the string is built from the
// returned length. If the link can't be read, dir stays empty, rfind gives npos, npos + 1 wraps to
// 0 and the bare tool name is left.
std::string ToolPath() {
  char self[PATH_MAX] = {};
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string dir = n > 0 ? std::string(self, size_t(n)) : std::string();
  return dir.substr(0, dir.rfind('/') + 1) + "quorvel-chime";
}

Bytes Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Each test gets its own directory, which serves as the tool's Windows directory and takes its
// output. Settings reach the tool through this process's environment, which the shell started by
// std::system inherits. temp must be declared before dir, because members are initialised in that
// order.
struct Tool : ::testing::Test {
  quorvel::test::TempDir temp{"quorvel-tool"};
  std::string dir = temp.path(), tool = ToolPath();
  void SetUp() override {
    ASSERT_EQ(access(tool.c_str(), X_OK), 0) << tool << " is built with the tests";
    setenv("QUORVEL_WINDIR", dir.c_str(), 1);
  }
  // The arguments go to the shell as they are, so callers put their own quotes around paths. Both
  // output streams are dropped, and a test that needs the messages builds its own command.
  // WEXITSTATUS is needed because std::system returns a wait status, not the exit code.
  int Run(const std::string& args) {
    std::string command = "'" + tool + "' " + args + " >/dev/null 2>&1";
    return WEXITSTATUS(std::system(command.c_str()));
  }
};

TEST_F(Tool, TakesTheMidiSettingsOfTheSettingsFileAndItsOptions) {
  // The temporary stream is destroyed at the end of this statement, so the file is complete on
  // disk before the tool starts.
  std::ofstream(dir + "/QUORVEL.INI") << "[Midi]\nSpeed=60\nChord=0\nPatch=19\n";
  ASSERT_EQ(Run("1 '" + dir + "/a.mid'"), 0);
  Bytes a = Read(dir + "/a.mid");
  // Fatal on a wrong size, because the next lines index into these bytes.
  ASSERT_EQ(a.size(), 68u + 58);
  // A MIDI tempo is three bytes of microseconds per quarter note, highest byte first: 0x0F4240 is
  // 1,000,000, which is 60,000,000 / 60.
  EXPECT_EQ(Bytes(a.begin() + 53, a.begin() + 56), (Bytes{0x0F, 0x42, 0x40})) << "Speed 60";
  EXPECT_EQ(a[68 + 15], 19) << "Patch from the file";
  // The settings file is still there with Speed=60 and Chord=0, so this run also shows that
  // options win over it.
  ASSERT_EQ(Run("--speed 180 --chord 7 --strikes 12 0 '" + dir + "/b.mid'"), 0);
  Bytes b = Read(dir + "/b.mid");
  // Byte 11 is the low byte of the track count in the MIDI file header.
  EXPECT_EQ(b[11], 5) << "chord 7: five tracks";
  // 0x051615 is 333,333 microseconds, or 60,000,000 / 180 rounded down.
  EXPECT_EQ(Bytes(b.begin() + 53, b.begin() + 56), (Bytes{0x05, 0x16, 0x15}));
  EXPECT_EQ(b.size(), 68u + 4 * (25 + 99 + 85 + 9)) << "12 strikes are 85 bytes";
}

// Exit code 2 stands for arguments that are refused and 1 for a file that can't be written.
TEST_F(Tool, RefusesBadArgumentsAndReportsAFileThatCannotBeWritten) {
  EXPECT_EQ(Run("4 '" + dir + "/x.mid'"), 2);
  // One above 180, which the test before this one passes successfully.
  EXPECT_EQ(Run("--speed 181 1 '" + dir + "/x.mid'"), 2);
  EXPECT_EQ(Run("--strikes 24 0 '" + dir + "/x.mid'"), 2);
  EXPECT_EQ(Run("1"), 2);
  // An empty name is no name: nothing is written anywhere, not even a temporary file.
  {
    // Points temporary files at the test's directory, where the emptiness check below would find
    // one left behind.
    quorvel::test::ScopedTmpdir tmpdir(dir);
    EXPECT_EQ(Run("1 ''"), 2);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir)) << "a stray file";
  // The arguments are good here, but the parent directory doesn't exist, so the failure comes from
  // opening the file.
  EXPECT_EQ(Run("1 '" + dir + "/missing/x.mid'"), 1);
  EXPECT_NE(access((dir + "/x.mid").c_str(), F_OK), 0);
}

TEST_F(Tool, PlaysAChimeThroughTheSynthesizerAndWaitsForItsEnd) {
  setenv("QUORVEL_SOUNDFONT", "/usr/share/sounds/sf2/TimGM6mb.sf2", 1);
  // SDL's disk driver writes the samples to a file instead of a sound device, so the test can
  // measure what was played.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", (dir + "/output.raw").c_str(), 1);
  // The tool's temporary file has to land in this directory for the count of files below to notice
  // it.
  setenv("TMPDIR", dir.c_str(), 1);
  std::ofstream(dir + "/QUORVEL.INI") << "[Midi]\nSpeed=180\n";
  EXPECT_EQ(Run("--play 1"), 0);
  const std::vector<float> samples = ReadDiskOutput(dir + "/output.raw");
  float peak = 0;
  for (float v : samples) peak = std::max(peak, std::fabs(v));
  EXPECT_GT(peak, 0.01f) << "the chime was heard";
  // Quarter 1 at speed 180: 539 ticks of notes and 1800 of rest, 120 to a third of a second.
  EXPECT_GE(DiskOutputMs(samples), 2339 * 1000.0 / 360 - 100);
  // 2339 ticks at 360 a second are about 6497 ms. The lower bound, about 6397 ms, fails if the
  // tool leaves before the closing rest is over, and the upper one allows for the slack of the
  // output.
  EXPECT_LE(DiskOutputMs(samples), 2339 * 1000.0 / 360 + kChimeOutputSlackMs);
  // Its temporary file is gone; the output and the INI file are all that is left.
  EXPECT_NE(access((dir + "/QUORVEL.INI").c_str(), F_OK), -1);
  // ls -A lists hidden files too, so a leftover with a leading dot would raise the count.
  EXPECT_EQ(std::system(("test \"$(ls -A '" + dir + "' | wc -l)\" = 2").c_str()), 0);

  EXPECT_EQ(Run("--play 4"), 2);
  EXPECT_EQ(Run("--play 1 '" + dir + "/x.mid'"), 2) << "no file with --play";
  // The environment outlives the fixture, and these values would otherwise reach later tests in
  // the same process.
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");
  unsetenv("TMPDIR");
}

// The channels the synthesizer offers, as an old sound card's port did.
TEST_F(Tool, PlaysOnTheChannelsThePortOffersOrSaysThatNoneIsUsable) {
  setenv("QUORVEL_SOUNDFONT", "/usr/share/sounds/sf2/TimGM6mb.sf2", 1);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  // With no delay between buffers the disk driver takes the sound as fast as it is made, so this
  // run needn't last as long as the chime.
  setenv("SDL_DISKAUDIODELAY", "0", 1);
  setenv("SDL_DISKAUDIOFILE", (dir + "/output.raw").c_str(), 1);
  setenv("TMPDIR", dir.c_str(), 1);
  setenv("QUORVEL_MIDI_CHANNELS", "13-15", 1);
  std::ofstream(dir + "/QUORVEL.INI") << "[Midi]\nSpeed=180\nChord=1\n";
  EXPECT_EQ(Run("--play 1"), 0);
  Bytes out = Read(dir + "/output.raw");
  std::vector<float> samples(out.size() / sizeof(float));
  // Copied rather than cast, since a byte buffer may not be read through a float pointer.
  std::memcpy(samples.data(), out.data(), samples.size() * sizeof(float));
  float peak = 0;
  for (float v : samples) peak = std::max(peak, std::fabs(v));
  EXPECT_GT(peak, 0.01f) << "the chord was moved to channels 13 to 15 and heard";

  // Channels 10 to 12 lie outside both ranges named in the message, so no usable channel is left.
  setenv("QUORVEL_MIDI_CHANNELS", "10-12", 1);
  std::string command = "'" + tool + "' --play 1 2>'" + dir + "/err.txt'";
  EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 1);
  std::ifstream in(dir + "/err.txt");
  std::string err((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(err.find("No MIDI channels in the range of 1-9 or 13-15 are available"),
            std::string::npos)
      << err;
  // Both known files go first, so that the INI file is the only one the count may find.
  std::filesystem::remove(dir + "/err.txt");
  std::filesystem::remove(dir + "/output.raw");
  EXPECT_EQ(std::system(("test \"$(ls -A '" + dir + "' | wc -l)\" = 1").c_str()), 0)
      << "no chime file left";
  for (const char* v : {"QUORVEL_MIDI_CHANNELS", "SDL_AUDIODRIVER", "SDL_DISKAUDIODELAY",
                        "SDL_DISKAUDIOFILE", "TMPDIR", "QUORVEL_SOUNDFONT"})
    unsetenv(v);
}

TEST_F(Tool, SaysWhyAChimeCannotSound) {
  // The path lies in the test's own directory, where no such file was made.
  setenv("QUORVEL_SOUNDFONT", (dir + "/none.sf2").c_str(), 1);
  std::string command = "'" + tool + "' --play 2 2>'" + dir + "/err.txt'";
  EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 1);
  std::ifstream in(dir + "/err.txt");
  std::string err((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(err.find("No General MIDI SoundFont was found"), std::string::npos) << err;
  EXPECT_NE(err.find("fluid-soundfont-gm"), std::string::npos) << err;
  unsetenv("QUORVEL_SOUNDFONT");
}

// The sound libraries are opened at the first sound: one that cannot be loaded (here a broken
// file found first on LD_LIBRARY_PATH) fails that sound with its name and package, nothing more.
struct MissingLibrary {
  const char* file;
  // Both texts must appear in the tool's error output.
  const char* expected[2];
};
const MissingLibrary kMissingLibraries[] = {
    {"libfluidsynth.so.3",
     {"libfluidsynth.so.3 cannot be loaded", "install the package libfluidsynth3"}},
    // FluidSynth itself links SDL2: the loader's words name the file at fault.
    {"libSDL2-2.0.so.0", {"libfluidsynth.so.3 cannot be loaded", "libSDL2-2.0.so.0"}},
};

TEST_F(Tool, ASoundLibraryThatCannotBeLoadedFailsThePlayWithItsNameAndPackage) {
  setenv("QUORVEL_SOUNDFONT", "/usr/share/sounds/sf2/TimGM6mb.sf2", 1);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", (dir + "/output.raw").c_str(), 1);
  setenv("TMPDIR", dir.c_str(), 1);
  for (const MissingLibrary& lib : kMissingLibraries) {
    const std::string libs = dir + "/libs";
    std::filesystem::create_directories(libs);
    std::ofstream(libs + "/" + lib.file).flush();  // empty: not a library
    // The variable is set for the tool's command alone, so neither the shell nor this process
    // looks for its libraries there.
    const std::string command =
        "LD_LIBRARY_PATH='" + libs + "' '" + tool + "' --play 1 2>'" + dir + "/err.txt'";
    // Status 1 is the tool's own answer. Had the library been needed at start-up, the loader would
    // have stopped the tool before it could give one.
    EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 1) << lib.file;
    std::ifstream in(dir + "/err.txt");
    const std::string err((std::istreambuf_iterator<char>(in)), {});
    for (const char* text : lib.expected) EXPECT_NE(err.find(text), std::string::npos) << err;
    // Each round needs a single broken library. A FluidSynth file left from the first round would
    // fail first and hide the SDL2 case.
    std::filesystem::remove_all(libs);
  }
  // With the libraries back the same chime sounds.
  EXPECT_EQ(Run("--play 1"), 0);
  for (const char* v : {"SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE", "TMPDIR", "QUORVEL_SOUNDFONT"})
    unsetenv(v);
}

}  // namespace

// The real `quorvel` on a real X server strikes the quarter through SDL's disk output, its wall
// clock started a few seconds before the quarter with QUORVEL_START_TIME.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/disk_output.h"
#include "support/temp_dir.h"
#include "x11/x_session.h"

namespace {

using quorvel::test::DiskOutputMs;
using quorvel::test::kChimeOutputSlackMs;
using quorvel::test::ReadDiskOutput;

namespace fs = std::filesystem;

// The chime files of the program that exist in `dir` now.
int ChimeFiles(const std::string& dir) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind("~MID", 0) == 0) ++n;
  return n;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(ChimeOnX11, StartedBeforeAQuarterItStrikesTheWholeChimeIntoTheDiskOutput) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run through scripts/run-x11-tests";
  quorvel::test::TempDir windir{"quorvel-x11-chime"};
  const std::string out = windir / "output.raw";
  // Quarter past at speed 180, one voice: 539 ticks of notes and 1800 of rest, 360 a second.
  std::ofstream(windir / "QUORVEL.INI")
      << "[Midi]\nEnable=1\nMute=0\nChord=0\nSpeed=180\n[Display]\nClockText=1\n";
  const int64_t launched = xtest::Ms();
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("QUORVEL_WINDIR", windir.path().c_str(), 1);
    setenv("TMPDIR", windir.path().c_str(), 1);
    setenv("TZ", "UTC", 1);
    setenv("QUORVEL_START_TIME", "2026-12-24T12:14:57", 1);
    setenv("QUORVEL_SOUNDFONT", "/usr/share/sounds/sf2/TimGM6mb.sf2", 1);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    unsetenv("QUORVEL_MIDI_CHANNELS");
    const int fd = open((windir / "log.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    dup2(fd, 1);
    dup2(fd, 2);
    execl(QUORVEL_BINARY, QUORVEL_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  // The chime starts about 3 s after the start and sounds for about 6.5 s, paced in real time.
  const bool started = xtest::WaitUntil([&] { return ChimeFiles(windir.path()) == 1; }, 10000);
  const int64_t startedAfter = xtest::Ms() - launched;
  const bool ended =
      started && xtest::WaitUntil([&] { return ChimeFiles(windir.path()) == 0; }, 20000);
  const int64_t before = xtest::Ms();
  size_t size = 0;
  // The output closes once nothing plays; its file stops growing.
  xtest::WaitUntil(
      [&] {
        const size_t now = fs::exists(out) ? fs::file_size(out) : 0;
        const bool still = now == size && now > 0 && xtest::Ms() - before > 500;
        size = now;
        return still;
      },
      5000);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  const std::string log = Read(windir / "log.txt");
  ASSERT_TRUE(started) << "no chime file was made: " << log;
  ASSERT_TRUE(ended) << "the chime's file was not deleted: " << log;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
  // At the quarter of the given start time, not at once and not at a real quarter.
  EXPECT_GE(startedAfter, 2000);
  EXPECT_LE(startedAfter, 6000);

  const std::vector<float> samples = ReadDiskOutput(out);
  float peak = 0;
  for (float v : samples) peak = std::max(peak, std::fabs(v));
  EXPECT_GT(peak, 0.01f) << "the chime was heard";
  EXPECT_GE(DiskOutputMs(samples), 2339 * 1000.0 / 360 - 150) << "the file's length";
  EXPECT_LE(DiskOutputMs(samples), 2339 * 1000.0 / 360 + kChimeOutputSlackMs)
      << "the file's length";
}

}  // namespace

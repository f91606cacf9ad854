// The script behind `make run`, with the clock built: on the tests' display it says in one
// line where the clock runs and how to stop it, and an interrupt ends it with 0, also under a
// terminal inside make; without a display it shows the clock on a private Xvfb and writes a
// screenshot.
// clang-format off
#include <gtest/gtest.h>  // before Xlib, whose macros clash with its names
#include "x11/x_session.h"
#include "support/temp_dir.h"
// clang-format on

#include <fcntl.h>
#include <png.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using xtest::Ms;
using xtest::WaitUntil;

namespace {

namespace fs = std::filesystem;

const fs::path kBuild = fs::path(QUORVEL_BINARY).parent_path();

using quorvel::test::TempDir;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::optional<int> Reap(pid_t pid, int limitMs) {
  const int64_t end = Ms() + limitMs;
  int status = 0;
  while (Ms() < end) {
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    usleep(5000);
  }
  return std::nullopt;
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

bool ClockShown() {
  return xtest::Run("xdotool search --onlyvisible --class QuorvelClass >/dev/null 2>&1") == 0;
}

// In a child: the settings of the test's own, then the command.
[[noreturn]] void Exec(const fs::path& windir, const std::vector<std::string>& command) {
  setenv("QUORVEL_WINDIR", windir.c_str(), 1);
  std::vector<char*> argv;
  for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

TEST(RunClock, OnTheDisplayItSaysWhereTheClockRunsAndAnInterruptEndsItWithZero) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run through scripts/run-x11-tests";
  TempDir dir;
  const fs::path log = fs::path(dir.path()) / "output.txt";
  const pid_t script = fork();
  if (script == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    Exec(dir.path(), {QUORVEL_RUN_CLOCK, kBuild.string()});
  }
  const bool shown = WaitUntil(ClockShown, 10000);
  if (!shown) Stop(script);
  ASSERT_TRUE(shown) << ReadAll(log);
  kill(script, SIGINT);
  const std::optional<int> status = Reap(script, 5000);
  if (!status) Stop(script);
  ASSERT_TRUE(status) << "the interrupt ends it\n" << ReadAll(log);
  ASSERT_TRUE(WIFEXITED(*status)) << "by its own hand";
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_EQ(ReadAll(log), std::string("run-clock: the clock runs on display ") +
                              std::getenv("DISPLAY") + "; Ctrl-C here stops it\n");
  EXPECT_TRUE(WaitUntil([] { return !ClockShown(); }, 3000)) << "the clock is gone";
}

// Ctrl-C at a terminal goes to every process in its foreground: make must not see it, or it
// reports the interrupt as an error of its own.
TEST(RunClock, CtrlCAtATerminalEndsTheClockAndMakeAboveItWithZero) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run through scripts/run-x11-tests";
  TempDir dir;
  const fs::path makefile = fs::path(dir.path()) / "Makefile";
  std::ofstream(makefile) << "run:\n\t@'" << QUORVEL_RUN_CLOCK << "' '" << kBuild.string() << "'\n";
  int terminal = -1;
  const pid_t make = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(make, 0);
  if (make == 0) Exec(dir.path(), {"make", "--no-print-directory", "-f", makefile.string(), "run"});
  std::string seen;
  auto readTerminal = [&] {
    char buffer[512];
    const int flags = fcntl(terminal, F_GETFL);
    fcntl(terminal, F_SETFL, flags | O_NONBLOCK);
    for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;)
      seen.append(buffer, size_t(n));
    return seen;
  };
  const bool shown = WaitUntil(
      [&] {
        return readTerminal().find("Ctrl-C here stops it") != std::string::npos && ClockShown();
      },
      10000);
  if (!shown) Stop(make);
  ASSERT_TRUE(shown) << seen;
  const char interrupt = 0x03;  // what the Ctrl-C key sends
  ASSERT_EQ(write(terminal, &interrupt, 1), 1);
  std::optional<int> status;
  WaitUntil(
      [&] {
        readTerminal();
        return (status = Reap(make, 1)).has_value();
      },
      5000);
  if (!status) Stop(make);
  close(terminal);
  ASSERT_TRUE(status) << seen;
  ASSERT_TRUE(WIFEXITED(*status)) << seen;
  EXPECT_EQ(WEXITSTATUS(*status), 0) << seen;
  EXPECT_EQ(seen.find("Interrupt"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("Error"), std::string::npos) << seen;
  EXPECT_TRUE(WaitUntil([] { return !ClockShown(); }, 3000)) << "the clock is gone";
}

TEST(RunClock, WithoutADisplayItShowsTheClockOnAPrivateXvfbAndWritesAScreenshot) {
  TempDir dir;
  const fs::path shot = fs::path(dir.path()) / "clock.png";
  const fs::path log = fs::path(dir.path()) / "output.txt";
  const pid_t script = fork();
  if (script == 0) {
    unsetenv("DISPLAY");
    setenv("TMPDIR", dir.path().c_str(), 1);  // its own scratch folder goes here
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(out, 2);
    Exec(dir.path(), {QUORVEL_RUN_CLOCK, kBuild.string(), shot.string()});
  }
  const std::optional<int> status = Reap(script, 30000);
  if (!status) Stop(script);
  ASSERT_TRUE(status) << ReadAll(log);
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0) << ReadAll(log);
  const std::string output = ReadAll(log);
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
  EXPECT_EQ(output.rfind("run-clock: no display here, so the clock ran for a moment on a private "
                         "Xvfb (:",
                         0),
            0u)
      << output;
  EXPECT_NE(output.find("; screenshot: " + shot.string() + "\n"), std::string::npos) << output;

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, shot.c_str()));
  png_image_free(&image);
  EXPECT_EQ(image.width, 1280u);
  // Its scratch folder and its server are gone; only what the test made is left.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"clock.png", "output.txt"}));
}

}  // namespace

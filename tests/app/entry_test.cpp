// quorvel as a user starts it: without a display, and on the virtual screen with a screenshot.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The program sits beside the test programs in the build folder.
fs::path Binary() {
  // /proc/self/exe is a link to the running test program, so the folder found does not depend on
  // the working directory the tests are started from.
  return fs::read_symlink("/proc/self/exe").parent_path() / "quorvel";
}

// exitCode stays -1 when no pipe could be opened or the shell did not exit normally; a real exit
// status is 0 to 255, so -1 cannot be mistaken for one.
struct Outcome {
  int exitCode = -1;
  std::string output;  // stdout and stderr together
  std::string errors;  // stderr alone
};

// A file that cannot be opened reads as an empty string, so a caller that must tell a missing file
// from an empty one has to check for it separately.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the program through the shell. popen gives back stdout alone, so stderr goes to a temporary
// file that is read once the program has ended. environment is a command prefix such as "env -u
// DISPLAY", and arguments are split into words by the shell. The program path stands in single
// quotes, so spaces and $ in it survive, but it must not hold a single quote itself.
Outcome RunQuorvel(const std::string& arguments, const std::string& environment = "",
                   const fs::path& program = Binary()) {
  Outcome run;
  // mkstemp writes the unique name over the X's, so this has to be a writable array and not a
  // string constant.
  char errors[] = "/tmp/quorvel-entry-stderr-XXXXXX";
  const int fd = mkstemp(errors);
  if (fd < 0) return run;
  // Just the name is needed from here on: the shell opens the file again through 2>.
  close(fd);
  const std::string command =
      environment + " '" + program.string() + "' " + arguments + " 2>" + errors;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe) {
    // A line longer than the buffer arrives in several pieces, which the appending joins again.
    char buffer[512];
    while (fgets(buffer, sizeof(buffer), pipe)) run.output += buffer;
    // pclose waits for the command to end, so the stderr file is complete when it is read below.
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  run.errors = ReadAll(errors);
  // The stderr text is put after all of stdout, so output does not show in which order the two
  // were written.
  run.output += run.errors;
  fs::remove(errors);
  return run;
}

// desktop-file-validate's verdict and complaints.
Outcome ValidateDesktopEntry(const fs::path& entry) {
  Outcome run;
  // 2>&1 brings the complaints into output as well. Where the tool is not installed the shell
  // exits with 127, and the tests that expect 0 fail instead of passing unchecked.
  FILE* pipe = popen(("desktop-file-validate '" + entry.string() + "' 2>&1").c_str(), "r");
  if (!pipe) return run;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) run.output += buffer;
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

using quorvel::test::TempDir;

TEST(Entry, WithoutADisplayItSaysHowToRunHeadlessInOneLineAndFails) {
  ASSERT_TRUE(fs::exists(Binary())) << Binary();
  const Outcome run = RunQuorvel("", "env -u DISPLAY");
  EXPECT_NE(run.exitCode, 0);
  // This has to come before the one-line check: for an empty string both find and size() - 1 give
  // npos, and the two would compare equal.
  ASSERT_FALSE(run.output.empty());
  // The first newline being the last character means exactly one line, ended properly.
  EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << run.output;
  EXPECT_NE(run.output.find("--headless --screenshot"), std::string::npos) << run.output;
}

// Exit code 2 stands for a refused command line or setting; a start that fails later gives 1, as
// the tests below tell apart.
TEST(Entry, AnUnknownOptionIsRefusedWithTheUsage) {
  ASSERT_TRUE(fs::exists(Binary())) << Binary();
  const Outcome run = RunQuorvel("--frobnicate");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.output.find("usage: quorvel"), std::string::npos) << run.output;
}

TEST(Entry, AStartTimeThatIsNoLocalTimeIsRefusedBeforeTheDisplayIsOpened) {
  ASSERT_TRUE(fs::exists(Binary())) << Binary();
  // Each value is wrong in its own way: a word, a space in place of the T, a day February does not
  // have, hour 24, and a zone letter at the end.
  for (const char* bad : {"tomorrow", "2026-12-24 12:14:55", "2026-02-30T12:00:00",
                          "2026-12-24T24:00:00", "2026-12-24T12:14:55Z"}) {
    // The value is quoted because one of them holds a space. TZ=UTC keeps the result independent
    // of the time zone of the machine.
    const Outcome run =
        RunQuorvel("", std::string("env -u DISPLAY TZ=UTC QUORVEL_START_TIME='") + bad + "'");
    // DISPLAY is unset here too, and a missing display would give 1, so a 2 shows that the time
    // was checked first.
    EXPECT_EQ(run.exitCode, 2) << bad;
    EXPECT_NE(run.errors.find("QUORVEL_START_TIME is not a local time like 2026-12-24T12:14:55"),
              std::string::npos)
        << run.errors;
  }
  // A good one goes on to the display, which is missing here.
  const Outcome run = RunQuorvel("", "env -u DISPLAY TZ=UTC QUORVEL_START_TIME=2026-12-24T12:14:55");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.output.find("--headless --screenshot"), std::string::npos) << run.output;
}

TEST(Entry, HeadlessScreenshotShowsTheClockOverTheWallpaper) {
  ASSERT_TRUE(fs::exists(Binary())) << Binary();
  quorvel::test::TempDir dir("quorvel-entry");
  const fs::path shot = dir / "clock.png";
  // QUORVEL_WINDIR decides where QUORVEL.INI is looked for, so pointing it at the temporary folder
  // keeps the settings of whoever runs the tests out of the picture.
  const Outcome run =
      RunQuorvel("--headless --screenshot " + shot.string(), "env QUORVEL_WINDIR=" + dir.path());
  EXPECT_EQ(run.exitCode, 0) << run.output;

  png_image image{};
  // libpng's simplified reader wants the structure zeroed and the version set before the first
  // call.
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, shot.c_str())) << run.output;
  // The format is chosen between begin and finish: finish converts whatever the file holds to
  // three bytes a pixel. PNG_IMAGE_SIZE depends on the format too, so the buffer is sized after
  // it; 1024 x 768 needs 2359296 bytes.
  image.format = PNG_FORMAT_RGB;
  std::string pixels(PNG_IMAGE_SIZE(image), '\0');
  // Row stride 0 means rows packed without gaps, which the offset arithmetic of at() relies on.
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
  EXPECT_EQ(image.width, 1024u);
  EXPECT_EQ(image.height, 768u);
  // The clock sits at the bottom right by default: ink there differs from the wallpaper,
  // which fills the top left.
  auto at = [&](unsigned x, unsigned y) { return pixels.substr((y * image.width + x) * 3, 3); };
  // One pixel stands for the wallpaper. Its bytes start at (10 * 1024 + 10) * 3 = 30750.
  const std::string wallpaper = at(10, 10);
  int differing = 0;
  // The corner looked at is 200 by 100 pixels, 20000 in all, and each one unlike the sample adds
  // 1. The 500 asked for below is a fortieth of them, so the test does not hang on the exact shape
  // of the clock.
  for (unsigned y = image.height - 100; y < image.height; ++y) {
    for (unsigned x = image.width - 200; x < image.width; ++x) differing += at(x, y) != wallpaper;
  }
  EXPECT_GT(differing, 500);
}

// The command line: our own options with their values, and everything else handed to the
// clock, which reads only a leading -c; what it ignores is reported.
TEST(Entry, ArgumentsAreTakenRefusedOrReportedAsIgnored) {
  // onStderr is matched as the beginning of stderr, not as the whole of it, so a row may stop at
  // the part that matters.
  struct Case {
    const char* arguments;  // SHOT stands for a headless run that writes a screenshot
    int exitCode;
    const char* onStderr;  // null: nothing at all on stderr
  };
  // "--display --headless" shows that an option is not swallowed as the value of the one before
  // it. In "-cX" the switch is taken and just the X is reported, while in "extra -c" the switch is
  // not leading and is reported with the rest.
  const Case cases[] = {
      {"--frobnicate", 2, "quorvel: unknown option --frobnicate\nusage: quorvel"},
      {"--screenshot", 2, "quorvel: --screenshot needs a value: --screenshot FILE\nusage:"},
      {"--display", 2, "quorvel: --display needs a value: --display NAME\n"},
      {"--display --headless", 2, "quorvel: --display needs a value"},
      {"--wallpaper", 2, "quorvel: --wallpaper needs a value: --wallpaper FILE\n"},
      {"--autostart", 2, "quorvel: --autostart needs a value: --autostart on|off\n"},
      {"--autostart sometimes", 2, "quorvel: --autostart takes on or off, not sometimes\n"},
      {"SHOT --wallpaper /nonexistent.png", 1, "quorvel: cannot read the PNG picture"},
      {"SHOT -V", 0, "quorvel: ignoring \"-V\" on the command line"},
      {"SHOT -x extra", 0, "quorvel: ignoring \"-x extra\" on the command line"},
      {"SHOT -c extra", 0, "quorvel: ignoring \"extra\" on the command line"},
      {"SHOT -cX", 0, "quorvel: ignoring \"X\" on the command line"},
      {"SHOT extra -c", 0, "quorvel: ignoring \"extra -c\" on the command line"},
      {"SHOT -c", 0, nullptr},
      {"SHOT /C", 0, nullptr},
      {"SHOT - c", 0, nullptr},  // spaces inside the switch do not count
  };
  ASSERT_TRUE(fs::exists(Binary())) << Binary();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    // A folder for each case: a shot.png left by an earlier case would otherwise satisfy the check
    // at the end of a later one.
    TempDir dir;
    std::string arguments = c.arguments;
    // rfind from position 0 is a starts-with test. "SHOT -V" becomes "--headless --screenshot
    // <folder>/shot.png -V"; rows without SHOT go to the program unchanged.
    if (arguments.rfind("SHOT", 0) == 0)
      arguments.replace(0, 4, "--headless --screenshot " + (fs::path(dir.path()) / "shot.png").string());
    const Outcome run = RunQuorvel(arguments, "env QUORVEL_WINDIR=" + dir.path());
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    if (c.onStderr) {
      EXPECT_EQ(run.errors.rfind(c.onStderr, 0), 0u) << run.errors;
    } else {
      EXPECT_EQ(run.errors, "");
    }
    // Exit code 0 alone would not show that the ignored arguments left the clock working, so the
    // picture has to be there as well.
    if (c.exitCode == 0) {
      EXPECT_TRUE(fs::exists(fs::path(dir.path()) / "shot.png")) << "the clock ran";
    }
  }
}

TEST(Entry, HelpAndVersionGoToStdoutAndHelpNamesTheRealSettingsFile) {
  TempDir dir;
  const std::string d = dir.path();
  struct Case {
    std::string environment, settingsFile;
  };
  // The rows go down the order of precedence: QUORVEL_WINDIR wins over XDG_CONFIG_HOME, which wins
  // over .config in HOME. Each row unsets the variables above its own, as the caller's environment
  // may have them.
  const Case cases[] = {
      {"env QUORVEL_WINDIR=" + d + "/win XDG_CONFIG_HOME=" + d + "/xdg", d + "/win/QUORVEL.INI"},
      {"env -u QUORVEL_WINDIR XDG_CONFIG_HOME=" + d + "/xdg", d + "/xdg/quorvel/QUORVEL.INI"},
      {"env -u QUORVEL_WINDIR -u XDG_CONFIG_HOME HOME=" + d, d + "/.config/quorvel/QUORVEL.INI"},
  };
  for (const Case& c : cases) {
    for (const char* option : {"--help", "-h"}) {
      const Outcome run = RunQuorvel(option, c.environment);
      EXPECT_EQ(run.exitCode, 0);
      // With stderr empty, output is stdout alone, so the checks that follow are about stdout.
      EXPECT_EQ(run.errors, "");
      EXPECT_EQ(run.output.rfind("usage: quorvel", 0), 0u) << run.output;
      // The newline after the path makes sure the line ends there and names nothing longer.
      EXPECT_NE(run.output.find("Settings and alarms: " + c.settingsFile + "\n"), std::string::npos)
          << run.output;
      EXPECT_EQ(run.output.find("Windows directory"), std::string::npos);
    }
  }
  EXPECT_FALSE(fs::exists(fs::path(dir.path()) / "win")) << "asking for help makes no folder";
  const Outcome version = RunQuorvel("--version");
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.errors, "");
  // regex_match has to cover the whole text, so a line before or after "quorvel 1.2.3" would fail
  // it.
  EXPECT_TRUE(std::regex_match(version.output, std::regex("quorvel [0-9]+\\.[0-9]+\\.[0-9]+\n")))
      << version.output;
}

// --autostart on writes the session's autostart entry, off removes it; other programs' entries
// and the folder itself stay as they were.
TEST(Entry, AutostartOnThenOffLeavesTheAutostartFolderAsItWas) {
  TempDir dir;
  const fs::path folder = fs::path(dir.path()) / "config/autostart";
  fs::create_directories(folder);
  const std::string other = "[Desktop Entry]\nType=Application\nName=Other\nExec=other\n";
  // The stream is a temporary that closes at the end of the statement, so the entry is on disk
  // before the program runs.
  std::ofstream(folder / "other.desktop") << other;
  const std::string environment = "env XDG_CONFIG_HOME=" + (fs::path(dir.path()) / "config").string();
  const fs::path entry = folder / "quorvel.desktop";

  const Outcome on = RunQuorvel("--autostart on", environment);
  EXPECT_EQ(on.exitCode, 0) << on.output;
  // The message names the program with its links resolved, hence canonical and not the plain path.
  EXPECT_EQ(on.output,
            "quorvel: wrote " + entry.string() + "; the next session starts " +
                fs::canonical(Binary()).string() + "\n");
  const std::string text = ReadAll(entry);
  EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u) << text;
  // Each key is searched with a newline on both sides, so it has to be a whole line; the group
  // header above guarantees the newline before the first key.
  for (const std::string& line :
       std::vector<std::string>{"Type=Application", "Name=Quorvel", "Icon=quorvel",
                                "Exec=" + fs::canonical(Binary()).string(), "Terminal=false",
                                "X-GNOME-Autostart-enabled=true"}) {
    EXPECT_NE(text.find("\n" + line + "\n"), std::string::npos) << line << "\n" << text;
  }
  const Outcome check = ValidateDesktopEntry(entry);
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_EQ(check.output, "");

  const Outcome off = RunQuorvel("--autostart off", environment);
  EXPECT_EQ(off.exitCode, 0);
  EXPECT_EQ(off.output, "quorvel: removed " + entry.string() +
                            "; the clock no longer starts with the session\n");
  std::vector<std::string> left;
  // A directory is listed in no particular order. With one name expected that does not matter; a
  // second one would call for sorting.
  for (const auto& e : fs::directory_iterator(folder)) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"other.desktop"});
  EXPECT_EQ(ReadAll(folder / "other.desktop"), other);

  // Turning it off twice is no error, and the answer says there was nothing to remove.
  const Outcome again = RunQuorvel("--autostart off", environment);
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_NE(again.output.find("did not start with the session"), std::string::npos) << again.output;
}

// Without XDG_CONFIG_HOME the entry goes under ~/.config, made when missing; a program whose
// path holds characters the Exec key reserves is quoted so that the desktop still finds it.
TEST(Entry, AutostartQuotesAnUnusualProgramPathUnderTheHomeFolder) {
  TempDir dir;
  const fs::path place = fs::path(dir.path()) / "my $clock \"100%\" \\ here";
  fs::create_directories(place);
  const fs::path program = place / "quorvel";
  // The program has to run from the unusual path for that path to end up in the entry, so a copy
  // is placed there.
  fs::copy_file(fs::canonical(Binary()), program);
  const std::string environment = "env -u XDG_CONFIG_HOME HOME=" + dir.path();
  const Outcome on = RunQuorvel("--autostart on", environment, program);
  ASSERT_EQ(on.exitCode, 0) << on.output;
  const fs::path entry = fs::path(dir.path()) / ".config/autostart/quorvel.desktop";
  const std::string text = ReadAll(entry);
  EXPECT_NE(text.find("\nExec=\"" + dir.path() +
                      "/my \\\\$clock \\\\\"100%%\\\\\" \\\\\\\\ here/quorvel\"\n"),
            std::string::npos)
      << text;
  const Outcome check = ValidateDesktopEntry(entry);
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_EQ(check.output, "");
  EXPECT_EQ(RunQuorvel("--autostart off", environment, program).exitCode, 0);
  EXPECT_FALSE(fs::exists(entry));
}

TEST(Entry, AutostartSaysWhyWhenTheFolderCannotBeMade) {
  TempDir dir;
  // A plain file stands where the configuration folder should be. Unlike a folder without write
  // permission, this stops root as well.
  std::ofstream(fs::path(dir.path()) / "file") << "not a folder\n";
  const Outcome on =
      RunQuorvel("--autostart on", "env XDG_CONFIG_HOME=" + (fs::path(dir.path()) / "file").string());
  EXPECT_EQ(on.exitCode, 1);
  // The text after the last colon is the system's reason and is left out of the comparison.
  EXPECT_EQ(
      on.errors.rfind("quorvel: cannot make " + (fs::path(dir.path()) / "file/autostart").string() + ": ", 0),
      0u)
      << on.errors;
}

// A QUORVEL.INI that is no settings file: the clock comes up with its defaults and ends in
// order, the file named once on stderr, and the file is left as it was.
TEST(Entry, ASettingsFileThatIsNoFileStartsWithDefaultsAndSaysSo) {
  ASSERT_TRUE(fs::exists(Binary())) << Binary();
  struct Case {
    const char* name;
    void (*make)(const fs::path& ini);
  };
  // Each kind catches a careless reader differently: opening a fifo for reading waits for a
  // writer, /dev/zero never ends, and the sparse file claims a huge size without taking up the
  // disk space.
  const Case cases[] = {
      {"fifo", [](const fs::path& ini) { ASSERT_EQ(mkfifo(ini.c_str(), 0600), 0); }},
      {"directory", [](const fs::path& ini) { fs::create_directory(ini); }},
      {"/dev/zero", [](const fs::path& ini) { fs::create_symlink("/dev/zero", ini); }},
      {"64 GB sparse file", [](const fs::path& ini) {
         std::FILE* f = std::fopen(ini.c_str(), "w");
         ASSERT_NE(f, nullptr);
         // off_t comes before the shift because 64 << 30 does not fit an int; the size is
         // 68719476736 bytes.
         ASSERT_EQ(ftruncate(fileno(f), off_t{64} << 30), 0);
         std::fclose(f);
       }}};
  for (const Case& c : cases) {
    char dir[] = "/tmp/quorvel-entry-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const fs::path ini = fs::path(dir) / "QUORVEL.INI";
    c.make(ini);
    // symlink_status does not follow the link, so the /dev/zero case notices if the link itself
    // was replaced.
    const fs::file_type before = fs::symlink_status(ini).type();
    // timeout ends a run that hangs after 20 seconds with a status other than 0, so a blocked read
    // fails the case and does not stop the whole test program.
    const Outcome run = RunQuorvel("--headless", std::string("timeout 20 env QUORVEL_WINDIR=") + dir);
    EXPECT_EQ(run.exitCode, 0) << c.name << ": " << run.output;
    const std::string said = "quorvel: cannot read " + ini.string();
    const size_t at = run.output.find(said);
    EXPECT_NE(at, std::string::npos) << c.name << ": " << run.output;
    // If the message was not found at all, at + 1 wraps round to 0 and this searches from the
    // start, so it adds no second failure.
    EXPECT_EQ(run.output.find(said, at + 1), std::string::npos) << c.name << ": once";
    EXPECT_EQ(fs::symlink_status(ini).type(), before) << c.name << ": left as it was";
    fs::remove_all(dir);
  }
}

}  // namespace

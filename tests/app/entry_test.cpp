// quorvel as a user starts it: without a display, and on the virtual screen with a screenshot.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// The program sits beside the test programs in the build folder.
fs::path Binary() {
  return fs::read_symlink("/proc/self/exe").parent_path() / "quorvel";
}

struct Outcome {
  int exitCode = -1;
  std::string output;  // stdout and stderr together
};

Outcome RunQuorvel(const std::string& arguments, const std::string& environment = "") {
  Outcome run;
  const std::string command = environment + " " + Binary().string() + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[512];
  while (fgets(buffer, sizeof(buffer), pipe)) run.output += buffer;
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(Entry, WithoutADisplayItSaysHowToRunHeadlessInOneLineAndFails) {
  ASSERT_TRUE(fs::exists(Binary())) << Binary();
  const Outcome run = RunQuorvel("", "env -u DISPLAY");
  EXPECT_NE(run.exitCode, 0);
  ASSERT_FALSE(run.output.empty());
  EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << run.output;
  EXPECT_NE(run.output.find("--headless --screenshot"), std::string::npos) << run.output;
}

TEST(Entry, AnUnknownOptionIsRefusedWithTheUsage) {
  ASSERT_TRUE(fs::exists(Binary())) << Binary();
  const Outcome run = RunQuorvel("--frobnicate");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.output.find("usage: quorvel"), std::string::npos) << run.output;
}

TEST(Entry, HeadlessScreenshotShowsTheClockOverTheWallpaper) {
  ASSERT_TRUE(fs::exists(Binary())) << Binary();
  char dir[] = "/tmp/quorvel-entry-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const fs::path shot = fs::path(dir) / "clock.png";
  const Outcome run = RunQuorvel("--headless --screenshot " + shot.string(),
                                 std::string("env QUORVEL_WINDIR=") + dir);
  EXPECT_EQ(run.exitCode, 0) << run.output;

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, shot.c_str())) << run.output;
  image.format = PNG_FORMAT_RGB;
  std::string pixels(PNG_IMAGE_SIZE(image), '\0');
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
  EXPECT_EQ(image.width, 1024u);
  EXPECT_EQ(image.height, 768u);
  // The clock sits at the bottom right by default: ink there differs from the wallpaper,
  // which fills the top left.
  auto at = [&](unsigned x, unsigned y) { return pixels.substr((y * image.width + x) * 3, 3); };
  const std::string wallpaper = at(10, 10);
  int differing = 0;
  for (unsigned y = image.height - 100; y < image.height; ++y) {
    for (unsigned x = image.width - 200; x < image.width; ++x) differing += at(x, y) != wallpaper;
  }
  EXPECT_GT(differing, 500);
  fs::remove_all(dir);
}

// A QUORVEL.INI that is no settings file: the clock comes up with its defaults and ends in
// order, the file named once on stderr, and the file is left as it was.
TEST(Entry, ASettingsFileThatIsNoFileStartsWithDefaultsAndSaysSo) {
  ASSERT_TRUE(fs::exists(Binary())) << Binary();
  struct Case {
    const char* name;
    void (*make)(const fs::path& ini);
  };
  const Case cases[] = {
      {"fifo", [](const fs::path& ini) { ASSERT_EQ(mkfifo(ini.c_str(), 0600), 0); }},
      {"directory", [](const fs::path& ini) { fs::create_directory(ini); }},
      {"/dev/zero", [](const fs::path& ini) { fs::create_symlink("/dev/zero", ini); }},
      {"64 GB sparse file", [](const fs::path& ini) {
         std::FILE* f = std::fopen(ini.c_str(), "w");
         ASSERT_NE(f, nullptr);
         ASSERT_EQ(ftruncate(fileno(f), off_t{64} << 30), 0);
         std::fclose(f);
       }}};
  for (const Case& c : cases) {
    char dir[] = "/tmp/quorvel-entry-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const fs::path ini = fs::path(dir) / "QUORVEL.INI";
    c.make(ini);
    const fs::file_type before = fs::symlink_status(ini).type();
    const Outcome run = RunQuorvel("--headless", std::string("timeout 20 env QUORVEL_WINDIR=") + dir);
    EXPECT_EQ(run.exitCode, 0) << c.name << ": " << run.output;
    const std::string said = "quorvel: cannot read " + ini.string();
    const size_t at = run.output.find(said);
    EXPECT_NE(at, std::string::npos) << c.name << ": " << run.output;
    EXPECT_EQ(run.output.find(said, at + 1), std::string::npos) << c.name << ": once";
    EXPECT_EQ(fs::symlink_status(ini).type(), before) << c.name << ": left as it was";
    fs::remove_all(dir);
  }
}

}  // namespace

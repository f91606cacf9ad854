// quorvel as a user starts it: without a display, and on the virtual screen with a screenshot.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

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
  quorvel::test::TempDir dir("quorvel-entry");
  const fs::path shot = dir / "clock.png";
  const Outcome run =
      RunQuorvel("--headless --screenshot " + shot.string(), "env QUORVEL_WINDIR=" + dir.path());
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
}

}  // namespace

// The Debian package that `make package` builds, made here into a folder of the test's own:
// its fields, its files and what lintian says of it.
#include <gtest/gtest.h>

#include <regex>

#include "package/package_support.h"

namespace {

using namespace packagetest;

class DebPackage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    out_ = std::make_unique<TempDir>();
    ASSERT_FALSE(out_->path().empty());
    cpack_ = Shell("cd " + Quoted(QUORVEL_BUILD_DIR) + " && cpack -G DEB -B " + Quoted(out_->path()) +
                   " 2>&1");
    deb_ = fs::path(out_->path()) / (std::string("quorvel_") + QUORVEL_VERSION + "_amd64.deb");
  }
  static void TearDownTestSuite() { out_.reset(); }
  void SetUp() override {
    ASSERT_EQ(cpack_.status, 0) << cpack_.output;
    ASSERT_TRUE(fs::exists(deb_)) << "named as Debian names packages\n" << cpack_.output;
  }
  static std::string Field(const char* name) {
    Outcome f = Shell("dpkg-deb -f " + Quoted(deb_) + " " + name);
    while (!f.output.empty() && f.output.back() == '\n') f.output.pop_back();
    return f.output;
  }

  static std::unique_ptr<TempDir> out_;
  static Outcome cpack_;
  static fs::path deb_;
};
std::unique_ptr<TempDir> DebPackage::out_;
Outcome DebPackage::cpack_;
fs::path DebPackage::deb_;

TEST_F(DebPackage, ControlFieldsNameTheLibrariesTheSoundFontAndTheMaintainer) {
  EXPECT_EQ(Field("Package"), "quorvel");
  EXPECT_EQ(Field("Version"), QUORVEL_VERSION);
  EXPECT_EQ(Field("Architecture"), "amd64");
  EXPECT_EQ(Field("Section"), "x11");
  EXPECT_EQ(Field("Priority"), "optional");
  EXPECT_EQ(Field("Recommends"), "timgm6mb-soundfont | fluid-soundfont-gm");
  EXPECT_TRUE(std::regex_match(Field("Maintainer"), std::regex(R"([^<>]+ <[^@<>]+@[^@<>]+>)")))
      << Field("Maintainer");
  // Worked out from the binaries, with versions: the C library, X and the font libraries.
  const std::string depends = Field("Depends");
  for (const char* library :
       {"libc6 (>= ", "libx11-6", "libfreetype6", "libfontconfig1", "libpng16-16", "libstdc++6"}) {
    EXPECT_NE(depends.find(library), std::string::npos) << library << " in " << depends;
  }
  EXPECT_NE(depends.find("fonts-liberation | fonts-dejavu-core"), std::string::npos) << depends;
  // The sound libraries, opened at the first sound, which shlibdeps cannot see: with versions.
  for (const char* library : {"libfluidsynth3 (>= ", "libsdl2-2.0-0 (>= ", "libsndfile1 (>= "})
    EXPECT_NE(depends.find(library), std::string::npos) << library << " in " << depends;
  const std::string description = Field("Description");
  EXPECT_EQ(description.substr(0, description.find('\n')),
            "desktop clock printed on the wallpaper, with alarms and chimes");
  EXPECT_GT(std::count(description.begin(), description.end(), '\n'), 2) << "a long description";
}

// An idle clock maps no sound library: both programs open them at their first sound.
TEST_F(DebPackage, ItsProgramsLinkNoSoundLibrary) {
  for (const char* program : {"quorvel", "quorvel-chime"}) {
    const Outcome needed =
        Shell("objdump -p " + Quoted(fs::path(QUORVEL_BUILD_DIR) / program) + " | grep NEEDED");
    ASSERT_EQ(needed.status, 0) << program;
    EXPECT_NE(needed.output.find("libc.so.6"), std::string::npos) << needed.output;
    for (const char* library : {"libfluidsynth", "libSDL2", "libsndfile", "libglib", "libpulse"})
      EXPECT_EQ(needed.output.find(library), std::string::npos) << program << ": " << library;
  }
}

TEST_F(DebPackage, HoldsTheProgramsUnderUsrOwnedByRoot) {
  const Outcome list = Shell("dpkg-deb -c " + Quoted(deb_));
  ASSERT_EQ(list.status, 0);
  for (const char* file :
       {"./usr/bin/quorvel", "./usr/bin/quorvel-chime", "./usr/share/applications/quorvel.desktop",
        "./usr/share/icons/hicolor/16x16/apps/quorvel.png",
        "./usr/share/icons/hicolor/128x128/apps/quorvel.png", "./usr/share/man/man1/quorvel.1.gz",
        "./usr/share/man/man1/quorvel-chime.1.gz", "./usr/share/doc/quorvel/copyright",
        "./usr/share/doc/quorvel/changelog.gz", "./usr/share/doc/quorvel/README"}) {
    EXPECT_NE(list.output.find(std::string(" ") + file + "\n"), std::string::npos) << file;
  }
  std::istringstream lines(list.output);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_NE(line.find(" root/root "), std::string::npos) << line;
    EXPECT_NE(line.find(" ./usr/"), std::string::npos) << line;
  }
}

TEST_F(DebPackage, LintianFindsNoErrors) {
  // Lintian leaves a scratch file of its own in $TMPDIR; this folder goes with the test.
  TempDir scratch("quorvel-lintian");
  const Outcome lintian = Shell("TMPDIR=" + Quoted(scratch.path()) +
                                " lintian --no-tag-display-limit " + Quoted(deb_) + " 2>&1");
  std::istringstream lines(lintian.output);
  for (std::string line; std::getline(lines, line);) EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
  // Its exit code is 0 when it found no errors (warnings do not count).
  EXPECT_EQ(lintian.status, 0) << lintian.output;
}

}  // namespace

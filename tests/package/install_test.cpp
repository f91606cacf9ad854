// What `cmake --install` puts into a packager's DESTDIR: the files and their modes, a desktop
// entry the desktop accepts, manual pages that render cleanly and tell the truth about the
// settings, and icons that are the program's own.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <map>
#include <memory>
#include <regex>
#include <vector>

#include "alarms/alarm_store.h"
#include "common/app_state.h"
#include "common/text_ring.h"
#include "drivers/headless/headless_driver.h"
#include "package/package_support.h"
#include "platform/windows.h"
#include "resources/clock_icon.h"
#include "settings/settings_file.h"

namespace {

using namespace packagetest;

// Has no leading slash because Root() joins it to the DESTDIR with fs::path's / operator, and an
// absolute right-hand side would replace the left one. The cmake command puts the slash in front
// itself.
constexpr const char kPrefix[] = "usr/local";

// Holds one real install that the tests of a suite share, because running cmake for each test
// would repeat the same work. The members are static since gtest makes a new fixture object per
// test. ManualAgainstTheProgram inherits the two suite functions, so its suite makes and removes
// an install of its own. A test that writes into the shared folder must clean up after itself.
class Installed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    destdir_ = std::make_unique<TempDir>();
    ASSERT_FALSE(destdir_->path().empty());
    // cmake puts DESTDIR in front of the absolute prefix, so the files land in <destdir>/usr/local
    // and the machine's own /usr/local is left alone.
    install_ = Shell("DESTDIR=" + Quoted(destdir_->path()) + " cmake --install " +
                     Quoted(QUORVEL_BUILD_DIR) + " --prefix /" + kPrefix + " 2>&1");
  }
  static void TearDownTestSuite() { destdir_.reset(); }
  // An ASSERT that fails here keeps gtest from running the test body, so a failed install shows
  // cmake's output instead of a string of missing files.
  void SetUp() override { ASSERT_EQ(install_.status, 0) << install_.output; }

  static fs::path Root() { return fs::path(destdir_->path()) / kPrefix; }
  // A manual page as a reader sees it: plain text, one line per paragraph.
  static std::string Rendered(const char* page) {
    // The width of 1000 keeps a paragraph on one line, so that a searched phrase or a settings row
    // is not split by a line break. `col -b` removes the backspace overstriking that man uses for
    // bold and underline. The pipeline's exit code is that of col, so a page man cannot read shows
    // up as empty text, in which the searches then fail.
    const fs::path file = Root() / "share/man/man1" / (std::string(page) + ".1.gz");
    return Shell("MANWIDTH=1000 LC_ALL=C.UTF-8 man -E UTF-8 -l " + Quoted(file) +
                 " 2>/dev/null | col -b")
        .output;
  }

  static std::unique_ptr<TempDir> destdir_;
  static Outcome install_;
};
std::unique_ptr<TempDir> Installed::destdir_;
Outcome Installed::install_;

TEST_F(Installed, EveryFileAndNothingElseWithItsMode) {
  // Paths are relative to Root(). The map is compared as a whole at the end, so a new installed
  // file needs an entry here, just as a dropped one must lose its entry.
  std::map<std::string, unsigned> expected = {
      {"bin/quorvel", 0755},
      {"bin/quorvel-chime", 0755},
      {"share/applications/quorvel.desktop", 0644},
      {"share/man/man1/quorvel.1.gz", 0644},
      {"share/man/man1/quorvel-chime.1.gz", 0644},
      {"share/doc/quorvel/README", 0644},
      {"share/doc/quorvel/copyright", 0644},
      {"share/doc/quorvel/changelog.gz", 0644},
  };
  for (int size : {16, 32, 48, 128}) {
    const std::string dir = std::to_string(size) + "x" + std::to_string(size);
    expected["share/icons/hicolor/" + dir + "/apps/quorvel.png"] = 0644;
  }
  std::map<std::string, unsigned> found;
  // The walk starts at the DESTDIR and not at Root(), so a file put outside the prefix is found
  // too: <destdir>/etc/x becomes "../../etc/x", which matches no expected entry.
  for (const auto& entry : fs::recursive_directory_iterator(destdir_->path())) {
    struct stat st {};
    // lstat does not follow links, so a symbolic link is seen as a link and fails the regular-file
    // check below.
    ASSERT_EQ(lstat(entry.path().c_str(), &st), 0);
    const std::string relative = fs::relative(entry.path(), Root()).string();
    if (S_ISDIR(st.st_mode)) {
      // The mask 07777 includes the setuid, setgid and sticky bits, so a stray one fails as well.
      // Folders are checked for their mode but not listed in the map.
      EXPECT_EQ(st.st_mode & 07777, 0755u) << relative;
      continue;
    }
    EXPECT_TRUE(S_ISREG(st.st_mode)) << relative;
    found[relative] = st.st_mode & 07777;
  }
  EXPECT_EQ(found, expected);
}

TEST_F(Installed, TheInstalledClockReportsTheVersionOfTheBuild) {
  // The program runs straight from the DESTDIR, which is not its final place, so this also shows
  // that it starts there. The version must be the whole output, while the help text need only
  // contain its usage line.
  const Outcome version = Shell(Quoted(Root() / "bin/quorvel") + " --version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, std::string("quorvel ") + QUORVEL_VERSION + "\n");
  const Outcome help = Shell(Quoted(Root() / "bin/quorvel-chime") + " --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("usage: quorvel-chime"), std::string::npos) << help.output;
}

TEST_F(Installed, TheDesktopEntryIsValidAndStartsTheInstalledClock) {
  const fs::path entry = Root() / "share/applications/quorvel.desktop";
  const Outcome check = Shell("desktop-file-validate " + Quoted(entry) + " 2>&1");
  EXPECT_EQ(check.status, 0) << check.output;
  // The validator can print hints and warnings and still exit with 0, so the empty output is the
  // stricter check.
  EXPECT_EQ(check.output, "") << "not even a hint";
  const std::string text = ReadFile(entry);
  // The newlines at both ends make these whole-line matches: "\nName=Quorvel\n" is not satisfied
  // by a GenericName line or by a longer name. "\nComment=" is left open at its end, since its
  // wording is free.
  for (const char* line :
       {"\nType=Application\n", "\nName=Quorvel\n", "\nExec=quorvel\n", "\nIcon=quorvel\n",
        "\nCategories=Utility;Clock;\n", "\nStartupNotify=false\n", "\nComment="}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
  // Exec and Icon name what is installed beside the entry.
  EXPECT_TRUE(fs::exists(Root() / "bin/quorvel"));
  EXPECT_TRUE(fs::exists(Root() / "share/icons/hicolor/48x48/apps/quorvel.png"));
}

TEST_F(Installed, BothManualPagesRenderWithoutWarnings) {
  // The order of the redirections matters: stderr is first sent to the pipe and stdout is then
  // dropped. The other way round, both would go to /dev/null and no warning would be seen.
  auto warnings = [](const fs::path& page) {
    return Shell("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l " + Quoted(page) +
                 " 2>&1 >/dev/null");
  };
  for (const char* page : {"quorvel.1.gz", "quorvel-chime.1.gz"}) {
    const Outcome run = warnings(Root() / "share/man/man1" / page);
    EXPECT_EQ(run.status, 0) << page;
    EXPECT_EQ(run.output, "") << page;
  }
  // The same check on a page with a mistake in it does see the mistake.
  const fs::path broken = fs::path(destdir_->path()) / "broken.1";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before man reads it.
  std::ofstream(broken) << ".TH BROKEN 1\n.SH NAME\nbroken \\- x\n.BX what\n.sp -z\n";
  EXPECT_NE(warnings(broken).output, "");
  // The folder is shared, and the test that lists every installed file would report this page if
  // it ran later.
  fs::remove(broken);
}

TEST_F(Installed, TheManualNamesTheFilesTheEnvironmentAndTheExitCodes) {
  const std::string quorvel = Rendered("quorvel");
  for (const char* text : {"QUORVEL_WINDIR", "XDG_CONFIG_HOME", "QUORVEL_TRACE_MESSAGES",
                           "~/.config/quorvel/QUORVEL.INI", "autostart/quorvel.desktop",
                           "EXIT STATUS", "EXAMPLES", "--autostart", "--version", "--headless",
                           "--screenshot", "--wallpaper", "0x00BBGGRR", "default-GM.sf2"}) {
    EXPECT_NE(quorvel.find(text), std::string::npos) << text;
  }
  const std::string chime = Rendered("quorvel-chime");
  for (const char* text : {"QUORVEL_WINDIR", "QUORVEL.INI", "EXIT STATUS", "EXAMPLES", "--strikes",
                           "--tune", "--chord", "--patch", "--volume", "--speed", "--pitch"}) {
    EXPECT_NE(chime.find(text), std::string::npos) << text;
  }
}

// Every number setting the manual lists ("Key = low..high (default d") is read by the program
// with exactly that range and default: a value at each end is kept, one beyond it gives the
// default, and a missing key gives the default.
class ManualAgainstTheProgram : public Installed {
 protected:
  // The variable must point to the fresh folder before a loader runs, so that the settings come
  // from the QUORVEL.INI the test writes there. Application state and text ring are set up anew
  // for each test.
  void SetUp() override {
    Installed::SetUp();
    windir_ = std::make_unique<TempDir>();
    setenv("QUORVEL_WINDIR", windir_->path().c_str(), 1);
    platform::SetCurrentDriver(std::make_unique<platform::HeadlessDriver>());
    ResetAppState();
    ASSERT_EQ(AllocateTextRing(), 1);
  }
  // Undoes SetUp in reverse order, so the variable is gone before the folder it names is removed.
  void TearDown() override {
    ResetTextRing();
    platform::SetCurrentDriver(nullptr);
    unsetenv("QUORVEL_WINDIR");
    windir_.reset();
  }
  std::unique_ptr<TempDir> windir_;
};

// Ties a key as the manual spells it to the code that reads it. The function pointer takes lambdas
// without captures, and they must return exactly uint32_t to convert to it.
struct Setting {
  const char* section;
  const char* key;
  uint32_t (*read)();  // loads the section afresh and returns the key's field
};

// Gives the lambdas below the uint32_t return type that Setting::read needs, whatever narrower
// type the field has. The uint16_t casts at some calls keep the low 16 bits, so a field holding -1
// reads as 65535 and not as 4294967295.
uint32_t Widen(uint32_t value) {
  return value;
}

// In each lambda the comma operator runs the loader first and then yields the field, so a read
// sees the file as it is at that moment. A number setting added to the manual needs a row here, or
// the count at the end of the test fails.
const Setting kSettings[] = {
    {"Font", "TextColor", [] { return (LoadFontSettings(), FontSettings.TextColor); }},
    {"Font", "PointSize", [] { return (LoadFontSettings(), uint32_t{FontSettings.PointSize}); }},
    {"Font", "Width",
     [] { return (LoadFontSettings(), Widen(uint16_t(FontSettings.font.lfWidth))); }},
    {"Font", "Escapement",
     [] { return (LoadFontSettings(), Widen(uint16_t(FontSettings.font.lfEscapement))); }},
    {"Font", "Orientation",
     [] { return (LoadFontSettings(), Widen(uint16_t(FontSettings.font.lfOrientation))); }},
    {"Font", "Weight",
     [] { return (LoadFontSettings(), Widen(uint16_t(FontSettings.font.lfWeight))); }},
    {"Font", "Italic", [] { return (LoadFontSettings(), Widen(FontSettings.font.lfItalic)); }},
    {"Font", "Underlined",
     [] { return (LoadFontSettings(), Widen(FontSettings.font.lfUnderline)); }},
    {"Font", "StruckOut",
     [] { return (LoadFontSettings(), Widen(FontSettings.font.lfStrikeOut)); }},
    {"Font", "CharSet", [] { return (LoadFontSettings(), Widen(FontSettings.font.lfCharSet)); }},
    {"Font", "OutPrecision",
     [] { return (LoadFontSettings(), Widen(FontSettings.font.lfOutPrecision)); }},
    {"Font", "ClipPrecision",
     [] { return (LoadFontSettings(), Widen(FontSettings.font.lfClipPrecision)); }},
    {"Font", "Quality", [] { return (LoadFontSettings(), Widen(FontSettings.font.lfQuality)); }},
    {"Font", "PitchAndFamily",
     [] { return (LoadFontSettings(), Widen(FontSettings.font.lfPitchAndFamily)); }},
    {"Display", "ClockPosition",
     [] { return (LoadDisplaySettings(), uint32_t{DisplaySettings.ClockPosition}); }},
    {"Display", "DateFormat",
     [] { return (LoadDisplaySettings(), uint32_t{DisplaySettings.DateFormat}); }},
    {"Display", "DisplayOrder",
     [] { return (LoadDisplaySettings(), uint32_t{DisplaySettings.DisplayOrder}); }},
    {"Display", "TimeFormat",
     [] { return (LoadDisplaySettings(), uint32_t{DisplaySettings.TimeFormat}); }},
    {"Display", "ClockText",
     [] { return (LoadDisplaySettings(), uint32_t{DisplaySettings.ClockText}); }},
    {"Midi", "Chord", [] { return (LoadChimeSettings(), uint32_t{ChimeSettings.Chord}); }},
    {"Midi", "Enable", [] { return (LoadChimeSettings(), uint32_t{ChimeSettings.Enable}); }},
    {"Midi", "Patch", [] { return (LoadChimeSettings(), uint32_t{ChimeSettings.Patch}); }},
    {"Midi", "Pitch", [] { return (LoadChimeSettings(), uint32_t{ChimeSettings.Pitch}); }},
    {"Midi", "Sort", [] { return (LoadChimeSettings(), uint32_t{ChimeSettings.Sort}); }},
    {"Midi", "Speed", [] { return (LoadChimeSettings(), uint32_t{ChimeSettings.Speed}); }},
    {"Midi", "Tune", [] { return (LoadChimeSettings(), uint32_t{ChimeSettings.Tune}); }},
    {"Midi", "Volume", [] { return (LoadChimeSettings(), uint32_t{ChimeSettings.Volume}); }},
    {"Midi", "Mute", [] { return (LoadChimeSettings(), uint32_t{ChimeSettings.Mute}); }},
    {"Midi", "MuteFrom", [] { return (LoadChimeSettings(), uint32_t{ChimeSettings.MuteFrom}); }},
    {"Midi", "MuteTo", [] { return (LoadChimeSettings(), uint32_t{ChimeSettings.MuteTo}); }},
    {"Alarm", "EventSnooze", [] { return (LoadEventSnooze(), uint32_t(uint16_t(snoozeMinutes))); }},
};

TEST_F(ManualAgainstTheProgram, EveryNumberSettingHasTheRangeAndDefaultTheProgramReads) {
  const std::string manual = Rendered("quorvel");
  // "TextColor = 0..16777215 (default 12632256"; a row may list several keys with one range.
  const std::regex row(R"(((?:[A-Z][A-Za-z]+(?:, )?)+) = (\d+)\.\.(\d+) \(default (\d+))");
  // Key to low, high and default, in that order: the row quoted above becomes TextColor with {0,
  // 16777215, 12632256}.
  std::map<std::string, std::array<uint32_t, 3>> documented;
  for (auto it = std::sregex_iterator(manual.begin(), manual.end(), row);
       it != std::sregex_iterator(); ++it) {
    const std::string keys = (*it)[1];
    const std::array<uint32_t, 3> values = {uint32_t(std::stoul((*it)[2])),
                                            uint32_t(std::stoul((*it)[3])),
                                            uint32_t(std::stoul((*it)[4]))};
    // Splits the list of keys at its commas and spaces, so a row reading "Italic, Underlined =
    // 0..1 (default 0" would enter {0, 1, 0} under both names.
    static const std::regex word("[A-Za-z]+");
    for (auto k = std::sregex_iterator(keys.begin(), keys.end(), word); k != std::sregex_iterator();
         ++k)
      documented[k->str()] = values;
  }
  const fs::path ini = fs::path(windir_->path()) / "QUORVEL.INI";
  for (const Setting& s : kSettings) {
    SCOPED_TRACE(s.key);
    // Must come before the lookup below: operator[] would add an entry of zeros for an unlisted
    // key, hiding the gap and spoiling the count at the end.
    ASSERT_EQ(documented.count(s.key), 1u) << "the manual does not list " << s.key;
    const auto [low, high, def] = documented[s.key];
    // Replaces the whole file with one section holding one key, so nothing from an earlier value
    // or setting is left over. The stream closes at the end of its statement, before the read.
    auto with = [&](const std::string& value) {
      std::ofstream(ini, std::ios::trunc) << "[" << s.section << "]\n"
                                          << s.key << "=" << value << "\n";
      return s.read();
    };
    // Clears what the previous setting's checks wrote. On the first round there is no file, which
    // remove() reports by returning false and not as an error.
    fs::remove(ini);
    EXPECT_EQ(s.read(), def) << "missing key";
    EXPECT_EQ(with(std::to_string(low)), low);
    EXPECT_EQ(with(std::to_string(high)), high);
    // 65536 would wrap to 0 in a 16-bit field, which is in range.
    if (high < 65535 || std::string(s.key) == "TextColor") {
      // The sum is made in 64 bits so that it cannot wrap. For TextColor it writes 16777216 and
      // expects 12632256 with the row quoted above. Other keys that go up to 65535 are left out
      // for the reason given.
      EXPECT_EQ(with(std::to_string(uint64_t{high} + 1)), def) << "above the range";
    }
    // With a low end of 0 there is nothing below to try, and the unsigned low - 1 would wrap to
    // 4294967295. A low end of 1 would write 0 and expect the default.
    if (low > 0) {
      EXPECT_EQ(with(std::to_string(low - 1)), def) << "below the range";
    }
  }
  // The loop has shown that each key of the table is documented, and the table holds no key twice,
  // so equal sizes mean the two sets are the same.
  EXPECT_EQ(documented.size(), std::size(kSettings)) << "a documented key the test does not know";
}

TEST_F(Installed, TheManualDescribesEveryAlarmKeyAndTheFaceName) {
  const std::string manual = Rendered("quorvel");
  // These are searched as plain text, including the final n that stands in the manual in place of
  // a number. FaceName holds text and has no low..high range, so the row pattern of the previous
  // test cannot cover it.
  for (const char* key : {"OneShotn", "Perpetualn", "NextAlarmn", "Snoozen", "Remindern",
                          "WaveFilen", "EventSnooze", "FaceName (default Arial)"}) {
    EXPECT_NE(manual.find(key), std::string::npos) << key;
  }
}

// The icons are the clock's own picture: the 32-pixel one pixel for pixel, the others with
// the same clear corners and opaque face, each the size its folder names.
TEST_F(Installed, TheIconsAreTheClocksOwnPictureAtEachSize) {
  for (int size : {16, 32, 48, 128}) {
    SCOPED_TRACE(size);
    const std::string dir = std::to_string(size) + "x" + std::to_string(size);
    const fs::path file = Root() / "share/icons/hicolor" / dir / "apps/quorvel.png";
    // libpng's simplified reader wants the structure zeroed and its version set before the first
    // call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, file.c_str()));
    // Has to be set after the header is read and before the pixels are, because both
    // PNG_IMAGE_SIZE and the conversion in the finishing call go by it.
    image.format = PNG_FORMAT_BGRA;  // 0xAARRGGBB in memory order on this machine
    std::vector<uint32_t> pixels(PNG_IMAGE_SIZE(image) / 4);
    // A null background is allowed because the chosen format keeps the alpha channel. The stride
    // of 0 means rows packed without gaps, which the indexing below relies on.
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
    // Asserted and not just expected, since at() computes its index from the size in the folder's
    // name and would read the wrong pixel, or past the end, in an image of another size.
    ASSERT_EQ(image.width, unsigned(size));
    ASSERT_EQ(image.height, unsigned(size));
    // Rows follow each other from the top: in the 16-pixel icon, at(2, 1) is pixel 1 * 16 + 2 =
    // 18.
    auto at = [&](int x, int y) { return pixels[size_t(y) * size + x]; };
    EXPECT_EQ(at(0, 0) >> 24, 0u) << "a clear corner";
    EXPECT_EQ(at(size - 1, size - 1) >> 24, 0u);
    // Shifting right by 24 leaves the alpha byte. The point sampled is a quarter of the way in on
    // both axes, (4, 4) at 16 pixels and (32, 32) at 128.
    EXPECT_EQ(at(size / 4, size / 4) >> 24, 255u) << "the opaque face";
    if (size == resources::kClockIconSize) {
      // Two fully transparent pixels count as equal whatever colour lies beneath, since that
      // colour is not visible. Other pixels must match in all four channels, and the lengths must
      // agree too.
      EXPECT_TRUE(std::equal(
          pixels.begin(), pixels.end(), resources::kClockIconPixels.begin(),
          [](uint32_t a, uint32_t b) { return (a >> 24) == 0 ? (b >> 24) == 0 : a == b; }));
    }
  }
}

}  // namespace

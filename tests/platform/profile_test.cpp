#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "support/temp_dir.h"

namespace {

struct Profile : ::testing::Test {
  quorvel::test::TempDir temp{"quorvel-profile"};
  std::string root = temp.path(), windir, ini;
  void SetUp() override {
    windir = root + "/config/quorvel";
    ini = windir + "/QUORVEL.INI";
    setenv("QUORVEL_WINDIR", windir.c_str(), 1);
  }
  void TearDown() override { platform::FailNextProfileWrite(platform::ProfileWriteFault::None); }
  void Put(const std::string& bytes) {
    mkdir((root + "/config").c_str(), 0700);
    mkdir(windir.c_str(), 0700);
    std::ofstream(ini, std::ios::binary) << bytes;
  }
  std::string Contents() const {
    std::ifstream in(ini, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(windir.c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.' || std::string(e->d_name).size() > 2)
          if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            names.push_back(e->d_name);
      closedir(d);
    }
    return names;
  }
  std::string Get(const char* section, const char* key, const char* def = "<default>",
                  int size = 256) {
    char buf[256];
    int n = GetPrivateProfileString(section, key, def, buf, size, "QUORVEL.INI");
    EXPECT_EQ(n, static_cast<int>(std::string(buf).size()));
    return buf;
  }
};

TEST_F(Profile, ReadingAMissingFileGivesDefaultsAndCreatesNothing) {
  EXPECT_EQ(Get("Midi", "Speed"), "<default>");
  EXPECT_EQ(GetPrivateProfileInt("Midi", "Speed", 120, "QUORVEL.INI"), 120u);
  EXPECT_EQ(GetProfileInt("Desktop", "TileWallPaper", 3), 3u);
  struct stat st {};
  EXPECT_NE(stat((root + "/config").c_str(), &st), 0) << "not even the directory";
  EXPECT_TRUE(WritePrivateProfileString("Midi", "Speed", nullptr, "QUORVEL.INI"));
  EXPECT_TRUE(WritePrivateProfileString("Midi", nullptr, nullptr, "QUORVEL.INI"));
  EXPECT_NE(stat((root + "/config").c_str(), &st), 0) << "deleting from nothing makes nothing";
}

TEST_F(Profile, LookupRules) {
  Put("; settings\n"
      "top=before any section\n"
      "[Midi]\n"
      "  Speed =  1 2 0  \n"
      "Empty=\n"
      "Eq = a = b\n"
      "; Volume=99\n"
      "no equals sign\n"
      "tab\t=\tx\t\n"
      "[ Font ]\n"
      "FaceName=Arial\n");
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"Midi", "Speed", "1 2 0"},
      {"MIDI", "speed", "1 2 0"},
      {"midi", "Empty", ""},
      {"Midi", "Eq", "a = b"},
      {"Midi", "Volume", "<default>"},
      {"Midi", "; Volume", "<default>"},
      {"Midi", "no equals sign", "<default>"},
      {"Midi", "tab", "x"},
      {"Font", "FaceName", "Arial"},
      {"Midi", "FaceName", "<default>"},
      {"Display", "Speed", "<default>"},
      {"", "top", "<default>"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Get(c.section, c.key), c.expected) << c.section << "/" << c.key;
  EXPECT_EQ(GetPrivateProfileInt("Midi", "Eq", 9, "QUORVEL.INI"), 0u) << "not a number";
  EXPECT_EQ(GetPrivateProfileInt("Font", "Absent", 9, "QUORVEL.INI"), 9u);
}

TEST_F(Profile, ResultsAreCutToTheBufferWithTheZero) {
  Put("[Font]\nFaceName=Times New Roman\n");
  char buf[8];
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(GetPrivateProfileString("Font", "FaceName", "", buf, 6, "QUORVEL.INI"), 5);
  EXPECT_STREQ(buf, "Times");
  EXPECT_EQ(buf[6], '#');
  EXPECT_EQ(GetPrivateProfileString("Font", "Missing", "Arial", buf, 4, "QUORVEL.INI"), 3);
  EXPECT_STREQ(buf, "Ari");
  EXPECT_EQ(GetPrivateProfileString("Font", "Missing", nullptr, buf, 8, "QUORVEL.INI"), 0);
  EXPECT_STREQ(buf, "");
}

TEST_F(Profile, NullKeyAndNullSectionListNames) {
  Put("[Alarm]\nStart0=1\nstart0=2\nText0=x\n[Midi]\nSpeed=1\n[alarm]\nText1=y\n");
  char buf[64];
  int n = GetPrivateProfileString("Alarm", nullptr, "", buf, sizeof buf, "QUORVEL.INI");
  EXPECT_EQ(std::string(buf, n + 1), std::string("Start0\0Text0\0Text1\0", 20));
  n = GetPrivateProfileString(nullptr, nullptr, "", buf, sizeof buf, "QUORVEL.INI");
  EXPECT_EQ(std::string(buf, n + 1), std::string("Alarm\0Midi\0", 12));
  n = GetPrivateProfileString("Alarm", nullptr, "", buf, 9, "QUORVEL.INI");
  EXPECT_EQ(n, 7);
  EXPECT_EQ(buf[7], 0);
  EXPECT_EQ(buf[8], 0);
}

TEST_F(Profile, ANameListIsCutInsideTheBufferAtEverySize) {
  // "AB\0C\0\0" in full; cut, the list still ends with two zeros inside the buffer.
  Put("[AB]\nAB=1\nC=2\n[C]\n");
  const struct {
    int size, length;
    std::string list;
  } cases[] = {{1, 0, ""},          {2, 0, std::string("\0", 1)}, {3, 1, {"A\0", 2}},
               {4, 2, {"AB\0", 3}}, {5, 3, {"AB\0\0", 4}},        {6, 5, {"AB\0C\0", 5}}};
  for (const char* section : {"AB", static_cast<const char*>(nullptr)}) {
    for (const auto& c : cases) {
      char buf[16];
      std::memset(buf, '#', sizeof buf);
      int n = GetPrivateProfileString(section, nullptr, "", buf, c.size, "QUORVEL.INI");
      EXPECT_EQ(n, c.length) << c.size;
      EXPECT_EQ(std::string(buf, size_t(c.size) - 1), c.list) << c.size;
      EXPECT_EQ(buf[c.size - 1], 0) << c.size;
      EXPECT_EQ(std::string(buf + c.size, sizeof buf - size_t(c.size)),
                std::string(sizeof buf - size_t(c.size), '#'))
          << c.size << ": written past the buffer";
    }
  }
}

TEST_F(Profile, FirstWriteMakesTheDirectoryOwnerOnly) {
  ASSERT_TRUE(WritePrivateProfileString("Midi", "Speed", "120", "QUORVEL.INI"));
  struct stat st {};
  ASSERT_EQ(stat(windir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(ini.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Contents(), "[Midi]\nSpeed=120\n");
  ASSERT_TRUE(WritePrivateProfileString("Font", "PointSize", "36", "QUORVEL.INI"));
  EXPECT_EQ(Contents(), "[Midi]\nSpeed=120\n\n[Font]\nPointSize=36\n");
}

TEST_F(Profile, WritesKeepCommentsBlankLinesUnknownKeysAndOrder) {
  Put("; my clock\n\n[Display]\nClockPosition=1\n; keep me\nUnknown = yes\n\n[Midi]\nSpeed = 60\n");
  ASSERT_TRUE(WritePrivateProfileString("display", "CLOCKPOSITION", "4", "QUORVEL.INI"));
  ASSERT_TRUE(WritePrivateProfileString("Midi", "speed", "180", "QUORVEL.INI"));
  ASSERT_TRUE(WritePrivateProfileString("Display", "ClockText", "2", "QUORVEL.INI"));
  EXPECT_EQ(Contents(),
            "; my clock\n\n[Display]\nClockPosition=4\n; keep me\nUnknown = yes\nClockText=2\n\n"
            "[Midi]\nSpeed = 180\n");
}

TEST_F(Profile, DeletingAKeyKeepsTheRestOfTheSection) {
  Put("[Alarm]\nStart3=100\nText3=Tea\nWave3=a.wav\n[Midi]\nSpeed=60\n");
  ASSERT_TRUE(WritePrivateProfileString("ALARM", "text3", nullptr, "QUORVEL.INI"));
  EXPECT_EQ(Contents(), "[Alarm]\nStart3=100\nWave3=a.wav\n[Midi]\nSpeed=60\n");
  ASSERT_TRUE(WritePrivateProfileString("alarm", nullptr, nullptr, "QUORVEL.INI"));
  EXPECT_EQ(Contents(), "[Midi]\nSpeed=60\n");
}

TEST_F(Profile, CrlfFilesKeepTheirLineEndings) {
  Put("[Midi]\r\nSpeed=60\r\nTune=1\r\n");
  EXPECT_EQ(Get("Midi", "Speed"), "60");
  ASSERT_TRUE(WritePrivateProfileString("Midi", "Speed", "90", "QUORVEL.INI"));
  ASSERT_TRUE(WritePrivateProfileString("Midi", "Pitch", "24", "QUORVEL.INI"));
  ASSERT_TRUE(WritePrivateProfileString("Font", "Weight", "700", "QUORVEL.INI"));
  EXPECT_EQ(Contents(), "[Midi]\r\nSpeed=90\r\nTune=1\r\nPitch=24\r\n\r\n[Font]\r\nWeight=700\r\n");
}

TEST_F(Profile, ALastLineWithoutAnEndingIsEndedBeforeAdding) {
  Put("[Midi]\nSpeed=60");
  ASSERT_TRUE(WritePrivateProfileString("Midi", "Tune", "2", "QUORVEL.INI"));
  EXPECT_EQ(Contents(), "[Midi]\nSpeed=60\nTune=2\n");
}

TEST_F(Profile, BinaryGarbageNeverCrashesAndYieldsWhatCanBeRead) {
  std::string bytes("\x00\xff\xfe[Midi\n", 9);
  bytes += std::string(1 << 20, '\xc3');  // one very long line of broken UTF-8
  bytes += std::string("\n[Midi]\nSpeed=12\0 34\nVolume=\xe2\x82\n[\n=\n[x\r\r\n", 40);
  bytes += std::string("Tune=2\0", 7);
  Put(bytes);
  EXPECT_EQ(Get("Midi", "Speed"), "12") << "cut at the NUL";
  EXPECT_EQ(Get("Midi", "Volume"), "\xe2\x82");
  ASSERT_TRUE(WritePrivateProfileString("Midi", "Chord", "3", "QUORVEL.INI"));
  EXPECT_EQ(Get("Midi", "Chord"), "3");
  EXPECT_EQ(Contents().substr(0, bytes.size() - 10), bytes.substr(0, bytes.size() - 10));
}

TEST_F(Profile, AFailedWriteLeavesTheOldFileByteForByte) {
  const std::string old = "; keep\r\n[Midi]\r\nSpeed=60\r\n[Alarm]\nStart0=5\n";
  for (auto fault : {platform::ProfileWriteFault::Write, platform::ProfileWriteFault::Flush,
                     platform::ProfileWriteFault::Rename}) {
    Put(old);
    platform::FailNextProfileWrite(fault);
    EXPECT_FALSE(WritePrivateProfileString("Midi", "Speed", "180", "QUORVEL.INI"));
    EXPECT_EQ(Contents(), old) << static_cast<int>(fault);
    EXPECT_EQ(Entries(), std::vector<std::string>{"QUORVEL.INI"}) << "no temporary file left";
    // The fault was for one write only.
    EXPECT_TRUE(WritePrivateProfileString("Midi", "Speed", "180", "QUORVEL.INI"));
    EXPECT_EQ(Get("Midi", "Speed"), "180");
  }
}

TEST_F(Profile, AFailedFirstWriteLeavesNoFile) {
  platform::FailNextProfileWrite(platform::ProfileWriteFault::Rename);
  EXPECT_FALSE(WritePrivateProfileString("Midi", "Speed", "180", "QUORVEL.INI"));
  EXPECT_TRUE(Entries().empty());
}

TEST_F(Profile, ValuesAndNamesThatWouldBreakTheFileAreRefused) {
  Put("[Midi]\nSpeed=60\n");
  EXPECT_FALSE(WritePrivateProfileString("Midi", "Speed", "1\n[Evil]\nx=1", "QUORVEL.INI"));
  EXPECT_FALSE(WritePrivateProfileString("Midi", "a=b", "1", "QUORVEL.INI"));
  EXPECT_FALSE(WritePrivateProfileString("Mi]di", "a", "1", "QUORVEL.INI"));
  EXPECT_FALSE(WritePrivateProfileString("Midi", "", "1", "QUORVEL.INI"));
  EXPECT_EQ(Contents(), "[Midi]\nSpeed=60\n");
}

TEST_F(Profile, APathIsUsedAsGivenAndALinkStaysALink) {
  std::string own = root + "/own.ini";
  ASSERT_TRUE(WritePrivateProfileString("A", "b", "c", own.c_str()));
  char buf[8];
  GetPrivateProfileString("a", "B", "", buf, sizeof buf, own.c_str());
  EXPECT_STREQ(buf, "c");
  Put("");
  unlink(ini.c_str());
  ASSERT_EQ(symlink(own.c_str(), ini.c_str()), 0);
  ASSERT_TRUE(WritePrivateProfileString("A", "b", "d", "QUORVEL.INI"));
  struct stat st {};
  ASSERT_EQ(lstat(ini.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  GetPrivateProfileString("A", "b", "", buf, sizeof buf, own.c_str());
  EXPECT_STREQ(buf, "d");
}

TEST_F(Profile, DuplicateSectionsAndKeysOfAHandEditedFile) {
  // The first entry in file order is the one read, written and, with its twins, deleted.
  Put("[Midi]\nSpeed=60\nspeed=90\n[Font]\nWeight=400\n[MIDI]\nTune=2\n");
  EXPECT_EQ(Get("Midi", "Speed"), "60");
  EXPECT_EQ(Get("Midi", "Tune"), "2") << "the second [Midi] is read too";
  ASSERT_TRUE(WritePrivateProfileString("Midi", "Tune", "1", "QUORVEL.INI"));
  ASSERT_TRUE(WritePrivateProfileString("Midi", "Speed", "120", "QUORVEL.INI"));
  ASSERT_TRUE(WritePrivateProfileString("Midi", "Pitch", "30", "QUORVEL.INI"));
  EXPECT_EQ(Get("Midi", "Tune"), "1");
  EXPECT_EQ(Get("Midi", "Speed"), "120");
  EXPECT_EQ(Get("Midi", "Pitch"), "30");
  EXPECT_EQ(Contents(),
            "[Midi]\nSpeed=120\nspeed=90\nPitch=30\n[Font]\nWeight=400\n[MIDI]\nTune=1\n");
  ASSERT_TRUE(WritePrivateProfileString("Midi", "Speed", nullptr, "QUORVEL.INI"));
  EXPECT_EQ(Get("Midi", "Speed"), "<default>") << "no older twin comes back";
  ASSERT_TRUE(WritePrivateProfileString("midi", nullptr, nullptr, "QUORVEL.INI"));
  EXPECT_EQ(Contents(), "[Font]\nWeight=400\n");
}

TEST_F(Profile, LinesBeforeAnySectionSurviveEveryEdit) {
  Put("orphan=1\n; about\n[Midi]\nSpeed=60\n");
  ASSERT_TRUE(WritePrivateProfileString("Midi", "Speed", "61", "QUORVEL.INI"));
  ASSERT_TRUE(WritePrivateProfileString("Midi", "orphan", "2", "QUORVEL.INI"));
  EXPECT_EQ(Contents(), "orphan=1\n; about\n[Midi]\nSpeed=61\norphan=2\n");
  ASSERT_TRUE(WritePrivateProfileString("Midi", nullptr, nullptr, "QUORVEL.INI"));
  EXPECT_EQ(Contents(), "orphan=1\n; about\n");
}

TEST_F(Profile, ValuesWithEqualsSignsAndVeryLongLinesRoundTrip) {
  const std::string values[] = {"a=b=c", "=", " x = y ", std::string(100000, 'v') + "=end"};
  for (const std::string& value : values) {
    ASSERT_TRUE(WritePrivateProfileString("Font", "FaceName", value.c_str(), "QUORVEL.INI"));
    std::vector<char> buf(value.size() + 1);
    int n =
        GetPrivateProfileString("Font", "FaceName", "", buf.data(), int(buf.size()), "QUORVEL.INI");
    std::string trimmed = value == " x = y " ? "x = y" : value;
    EXPECT_EQ(std::string(buf.data(), size_t(n)), trimmed) << value.substr(0, 10);
  }
  EXPECT_EQ(Get("Font", "FaceName").size(), 255u) << "cut to the buffer";
}

// Runs `body` as a user whose file permissions count (root's do not), in a child process.
void AsUnprivileged(const std::function<bool()>& body) {
  if (getuid() != 0) {
    EXPECT_TRUE(body());
    return;
  }
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bool ok = setgid(65534) == 0 && setuid(65534) == 0 && body();
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(Profile, AReadOnlyDirectoryOrFileIsNotWrittenAndReadsStillWork) {
  const std::string old = "[Midi]\nSpeed=60\n";
  for (bool readOnlyDirectory : {true, false}) {
    Put(old);
    chmod(root.c_str(), 0755);
    chmod((root + "/config").c_str(), 0755);
    if (getuid() == 0) {
      // The unprivileged user owns them, so that only the modes stand in its way.
      EXPECT_EQ(chown(windir.c_str(), 65534, 65534), 0);
      EXPECT_EQ(chown(ini.c_str(), 65534, 65534), 0);
    }
    chmod(windir.c_str(), readOnlyDirectory ? 0555 : 0755);
    chmod(ini.c_str(), readOnlyDirectory ? 0644 : 0444);
    AsUnprivileged([] {
      char buf[16];
      GetPrivateProfileString("Midi", "Speed", "", buf, sizeof buf, "QUORVEL.INI");
      return !WritePrivateProfileString("Midi", "Speed", "180", "QUORVEL.INI") &&
             std::string(buf) == "60";
    });
    chmod(windir.c_str(), 0700);
    EXPECT_EQ(Contents(), old) << readOnlyDirectory;
    EXPECT_EQ(Entries(), std::vector<std::string>{"QUORVEL.INI"}) << readOnlyDirectory;
    chmod(ini.c_str(), 0600);
  }
}

TEST_F(Profile, WinIniLivesInTheWindowsDirectory) {
  ASSERT_TRUE(WriteProfileString("Desktop", "WallPaper", "(none)"));
  std::ifstream in(windir + "/WIN.INI");
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "[Desktop]");
  char buf[16];
  EXPECT_EQ(GetProfileString("desktop", "wallpaper", "", buf, sizeof buf), 6);
  EXPECT_STREQ(buf, "(none)");
}

}  // namespace

/*
 * Exercises the profile (INI file) calls on real files in a throwaway directory and checks both
 * what they return and the exact bytes left on disk. The fixture points QUORVEL_WINDIR at a
 * directory that does not exist until Put or a first write makes it; a test then runs the calls
 * and looks at the result through Get, Contents and Entries. Several tests fork a child, which
 * shares the files but not the memory, so a verdict comes back through exit status, stderr or the
 * files. The window tests expect writes made while handling a message to be held until the next
 * message is fetched.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "drivers/headless/headless_driver.h"
#include "platform/kernel.h"
#include "platform/windows.h"
#include "support/temp_dir.h"

namespace {

struct Profile : ::testing::Test {
  // Must stay ahead of root, which is built from temp.path(); members are initialised in the order
  // of their declaration.
  quorvel::test::TempDir temp{"quorvel-profile"};
  std::string root = temp.path(), windir, ini;
  // Sets paths and the environment but makes no directory, so that a test can see whether a read
  // or a first write creates one.
  void SetUp() override {
    windir = root + "/config/quorvel";
    ini = windir + "/QUORVEL.INI";
    setenv("QUORVEL_WINDIR", windir.c_str(), 1);
  }
  // Disarms a fault that no write used up; it would otherwise hit the first write of a later test
  // in the same process.
  void TearDown() override { platform::FailNextProfileWrite(platform::ProfileWriteFault::None); }
  // Replaces the whole file with `bytes`, creating both directory levels if needed. On a second
  // call the mkdir calls fail because the directories exist, which does no harm.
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
  // Lists the directory without "." and "..", hidden files included, so a leftover lock or
  // temporary copy shows up. A missing directory gives an empty list. readdir promises no order,
  // so the tests compare lists of at most one name.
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
  // Reads one value; `size` may not exceed the 256 bytes of buf. The returned count must equal the
  // length up to the first zero, which holds for single values but not for name lists, where zeros
  // separate the names.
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
  // A null value deletes a key and a null key a whole section. Both report success even when there
  // is nothing to delete.
  EXPECT_TRUE(WritePrivateProfileString("Midi", "Speed", nullptr, "QUORVEL.INI"));
  EXPECT_TRUE(WritePrivateProfileString("Midi", nullptr, nullptr, "QUORVEL.INI"));
  EXPECT_NE(stat((root + "/config").c_str(), &st), 0) << "deleting from nothing makes nothing";
}

TEST_F(Profile, LookupRules) {
  // Names match without regard to case, and blanks around names and values are dropped while inner
  // ones stay. A line splits at its first equals sign, so `Eq = a = b` gives "a = b". Lines
  // starting with a semicolon, lines without an equals sign and lines above the first header
  // cannot be looked up.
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
  // The default is for a missing key only: "a = b" is found but has no leading digits, so the
  // result is 0 and not 9.
  EXPECT_EQ(GetPrivateProfileInt("Midi", "Eq", 9, "QUORVEL.INI"), 0u) << "not a number";
  EXPECT_EQ(GetPrivateProfileInt("Font", "Absent", 9, "QUORVEL.INI"), 9u);
}

TEST_F(Profile, ResultsAreCutToTheBufferWithTheZero) {
  Put("[Font]\nFaceName=Times New Roman\n");
  char buf[8];
  std::memset(buf, '#', sizeof buf);
  // The size counts the closing zero: 6 leaves room for the five letters of "Times", with the zero
  // in buf[5], so buf[6] must keep its filler.
  EXPECT_EQ(GetPrivateProfileString("Font", "FaceName", "", buf, 6, "QUORVEL.INI"), 5);
  EXPECT_STREQ(buf, "Times");
  EXPECT_EQ(buf[6], '#');
  // A default is cut by the same rule as a stored value, and a null default acts as an empty
  // string.
  EXPECT_EQ(GetPrivateProfileString("Font", "Missing", "Arial", buf, 4, "QUORVEL.INI"), 3);
  EXPECT_STREQ(buf, "Ari");
  EXPECT_EQ(GetPrivateProfileString("Font", "Missing", nullptr, buf, 8, "QUORVEL.INI"), 0);
  EXPECT_STREQ(buf, "");
}

TEST_F(Profile, NullKeyAndNullSectionListNames) {
  Put("[Alarm]\nStart0=1\nstart0=2\nText0=x\n[Midi]\nSpeed=1\n[alarm]\nText1=y\n");
  char buf[64];
  // Each name ends with a zero and one more zero ends the list. The count leaves out that last
  // zero: 7 + 6 + 6 = 19, hence n + 1 = 20 bytes compared. start0 is dropped as a twin of Start0,
  // and Text1 comes from the second [alarm] header.
  int n = GetPrivateProfileString("Alarm", nullptr, "", buf, sizeof buf, "QUORVEL.INI");
  EXPECT_EQ(std::string(buf, n + 1), std::string("Start0\0Text0\0Text1\0", 20));
  n = GetPrivateProfileString(nullptr, nullptr, "", buf, sizeof buf, "QUORVEL.INI");
  EXPECT_EQ(std::string(buf, n + 1), std::string("Alarm\0Midi\0", 12));
  // The full list needs 20 bytes. Cut to 9, it returns size - 2 = 7, the bytes of "Start0" and its
  // zero, and both remaining bytes are zeros.
  n = GetPrivateProfileString("Alarm", nullptr, "", buf, 9, "QUORVEL.INI");
  EXPECT_EQ(n, 7);
  EXPECT_EQ(buf[7], 0);
  EXPECT_EQ(buf[8], 0);
}

TEST_F(Profile, ANameListIsCutInsideTheBufferAtEverySize) {
  // "AB\0C\0\0" in full; cut, the list still ends with two zeros inside the buffer.
  Put("[AB]\nAB=1\nC=2\n[C]\n");
  // Size 6 holds the whole list and returns 5, while a cut list returns size - 2: at size 4, "AB"
  // and two zeros give 2. Size 1 has room for a single zero and returns 0.
  const struct {
    int size, length;
    std::string list;
  } cases[] = {{1, 0, ""},          {2, 0, std::string("\0", 1)}, {3, 1, {"A\0", 2}},
               {4, 2, {"AB\0", 3}}, {5, 3, {"AB\0\0", 4}},        {6, 5, {"AB\0C\0", 5}}};
  // The file is built so that the keys of [AB] and the section names are the same list, AB and C,
  // which lets one table check both kinds of listing.
  for (const char* section : {"AB", static_cast<const char*>(nullptr)}) {
    for (const auto& c : cases) {
      char buf[16];
      std::memset(buf, '#', sizeof buf);
      int n = GetPrivateProfileString(section, nullptr, "", buf, c.size, "QUORVEL.INI");
      EXPECT_EQ(n, c.length) << c.size;
      // Compares the first size - 1 bytes, zeros included; the last byte of the buffer and the
      // filler behind it are checked separately below.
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
  // A new section goes to the end of the file with one blank line before it; the first section of
  // a new file gets none.
  ASSERT_TRUE(WritePrivateProfileString("Font", "PointSize", "36", "QUORVEL.INI"));
  EXPECT_EQ(Contents(), "[Midi]\nSpeed=120\n\n[Font]\nPointSize=36\n");
}

TEST_F(Profile, WritesKeepCommentsBlankLinesUnknownKeysAndOrder) {
  // Changing a value keeps the spelling and spacing already in the file: writing "speed" turns
  // `Speed = 60` into `Speed = 180`. A new key goes after the last line of its section that is not
  // blank, so ClockText lands before the gap and not after it.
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
  // Removing a section takes its header and the lines up to the next header.
  ASSERT_TRUE(WritePrivateProfileString("alarm", nullptr, nullptr, "QUORVEL.INI"));
  EXPECT_EQ(Contents(), "[Midi]\nSpeed=60\n");
}

TEST_F(Profile, CrlfFilesKeepTheirLineEndings) {
  Put("[Midi]\r\nSpeed=60\r\nTune=1\r\n");
  EXPECT_EQ(Get("Midi", "Speed"), "60");
  // Added lines, and the blank line before a new section, take the CRLF ending the file already
  // uses, so the endings never become mixed.
  ASSERT_TRUE(WritePrivateProfileString("Midi", "Speed", "90", "QUORVEL.INI"));
  ASSERT_TRUE(WritePrivateProfileString("Midi", "Pitch", "24", "QUORVEL.INI"));
  ASSERT_TRUE(WritePrivateProfileString("Font", "Weight", "700", "QUORVEL.INI"));
  EXPECT_EQ(Contents(), "[Midi]\r\nSpeed=90\r\nTune=1\r\nPitch=24\r\n\r\n[Font]\r\nWeight=700\r\n");
}

TEST_F(Profile, ALastLineWithoutAnEndingIsEndedBeforeAdding) {
  // Without the added line ending, the new key would run on from the old value as
  // `Speed=60Tune=2`.
  Put("[Midi]\nSpeed=60");
  ASSERT_TRUE(WritePrivateProfileString("Midi", "Tune", "2", "QUORVEL.INI"));
  EXPECT_EQ(Contents(), "[Midi]\nSpeed=60\nTune=2\n");
}

TEST_F(Profile, BinaryGarbageNeverCrashesAndYieldsWhatCanBeRead) {
  // These literals contain zero bytes, so each length is given; a string built from the pointer
  // alone would stop at the first zero. A length must be changed together with its literal.
  std::string bytes("\x00\xff\xfe[Midi\n", 9);
  bytes += std::string(1 << 20, '\xc3');  // one very long line of broken UTF-8
  bytes += std::string("\n[Midi]\nSpeed=12\0 34\nVolume=\xe2\x82\n[\n=\n[x\r\r\n", 40);
  bytes += std::string("Tune=2\0", 7);
  Put(bytes);
  EXPECT_EQ(Get("Midi", "Speed"), "12") << "cut at the NUL";
  EXPECT_EQ(Get("Midi", "Volume"), "\xe2\x82");
  ASSERT_TRUE(WritePrivateProfileString("Midi", "Chord", "3", "QUORVEL.INI"));
  EXPECT_EQ(Get("Midi", "Chord"), "3");
  // Leaves out the last ten bytes, `\r\r\n` and `Tune=2` with its zero. All bytes up to and
  // including `[x` must be unchanged, so the new key cannot have been put in before them.
  EXPECT_EQ(Contents().substr(0, bytes.size() - 10), bytes.substr(0, bytes.size() - 10));
}

TEST_F(Profile, AFailedWriteLeavesTheOldFileByteForByte) {
  const std::string old = "; keep\r\n[Midi]\r\nSpeed=60\r\n[Alarm]\nStart0=5\n";
  for (auto fault : {platform::ProfileWriteFault::Write, platform::ProfileWriteFault::Flush,
                     platform::ProfileWriteFault::Rename}) {
    // Restores the old text in each round, since the successful write at the end of the previous
    // round changed Speed.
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
  // Written as it stands, this value would add a section of its own to the file. The names below
  // would likewise be read back differently: "a=b" would split into key a, and "Mi]di" holds the
  // character that closes a header.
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
  // Put followed by unlink leaves the directory in place with no file in it, so that symlink can
  // use the name.
  Put("");
  unlink(ini.c_str());
  ASSERT_EQ(symlink(own.c_str(), ini.c_str()), 0);
  ASSERT_TRUE(WritePrivateProfileString("A", "b", "d", "QUORVEL.INI"));
  struct stat st {};
  // lstat looks at the link itself. Replacing QUORVEL.INI by a rename over the link would leave a
  // regular file here and the old value in own.ini.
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
  // Pitch is new, so it joins the first [Midi] section, while Tune was changed where it stood, in
  // the later [MIDI].
  ASSERT_TRUE(WritePrivateProfileString("Midi", "Pitch", "30", "QUORVEL.INI"));
  EXPECT_EQ(Get("Midi", "Tune"), "1");
  EXPECT_EQ(Get("Midi", "Speed"), "120");
  EXPECT_EQ(Get("Midi", "Pitch"), "30");
  EXPECT_EQ(Contents(),
            "[Midi]\nSpeed=120\nspeed=90\nPitch=30\n[Font]\nWeight=400\n[MIDI]\nTune=1\n");
  ASSERT_TRUE(WritePrivateProfileString("Midi", "Speed", nullptr, "QUORVEL.INI"));
  EXPECT_EQ(Get("Midi", "Speed"), "<default>") << "no older twin comes back";
  // Deletes both sections of that name, [Midi] and [MIDI], so no key of either can turn up again.
  ASSERT_TRUE(WritePrivateProfileString("midi", nullptr, nullptr, "QUORVEL.INI"));
  EXPECT_EQ(Contents(), "[Font]\nWeight=400\n");
}

TEST_F(Profile, LinesBeforeAnySectionSurviveEveryEdit) {
  Put("orphan=1\n; about\n[Midi]\nSpeed=60\n");
  ASSERT_TRUE(WritePrivateProfileString("Midi", "Speed", "61", "QUORVEL.INI"));
  // The orphan line belongs to no section, so this adds a key to [Midi] and leaves the first line
  // alone.
  ASSERT_TRUE(WritePrivateProfileString("Midi", "orphan", "2", "QUORVEL.INI"));
  EXPECT_EQ(Contents(), "orphan=1\n; about\n[Midi]\nSpeed=61\norphan=2\n");
  ASSERT_TRUE(WritePrivateProfileString("Midi", nullptr, nullptr, "QUORVEL.INI"));
  EXPECT_EQ(Contents(), "orphan=1\n; about\n");
}

TEST_F(Profile, ValuesWithEqualsSignsAndVeryLongLinesRoundTrip) {
  const std::string values[] = {"a=b=c", "=", " x = y ", std::string(100000, 'v') + "=end"};
  for (const std::string& value : values) {
    ASSERT_TRUE(WritePrivateProfileString("Font", "FaceName", value.c_str(), "QUORVEL.INI"));
    // Exactly enough room for the value and its zero, so a result that comes back short was not
    // cut by the buffer.
    std::vector<char> buf(value.size() + 1);
    int n =
        GetPrivateProfileString("Font", "FaceName", "", buf.data(), int(buf.size()), "QUORVEL.INI");
    // Blanks at either end of a value do not survive the round trip; those around the inner equals
    // sign do.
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
    // The group has to change first, because after setuid the process may no longer change it. A
    // failed EXPECT inside `body` would not reach the parent, so its bool result becomes the exit
    // status.
    bool ok = setgid(65534) == 0 && setuid(65534) == 0 && body();
    // _exit keeps the child from going on with the remaining tests and from flushing its copy of
    // the parent's output buffers.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(Profile, AReadOnlyDirectoryOrFileIsNotWrittenAndReadsStillWork) {
  const std::string old = "[Midi]\nSpeed=60\n";
  // Each round blocks one thing: first the directory is 0555 with a writable file, then the file
  // is 0444 in a writable directory. Either alone must be enough to refuse the write.
  for (bool readOnlyDirectory : {true, false}) {
    Put(old);
    // The other user needs search permission on each directory above the file; otherwise even the
    // read would fail.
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
    // Gives the owner write access again, so that the next round's Put and the final cleanup can
    // work.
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


// What a child process wrote on stderr, and whether it ended with 0 within `seconds`.
struct ChildRun {
  bool ok = false;
  std::string err;
};
// Runs `body` in a forked copy with stderr sent into a pipe. Changes `body` makes to captured
// variables are lost with the child; file changes, its bool result and its stderr are what the
// parent sees. Death by signal, SIGALRM included, leaves ok false.
ChildRun InChild(const std::function<bool()>& body, unsigned seconds = 20) {
  int pipeFds[2];
  EXPECT_EQ(pipe(pipeFds), 0);
  pid_t child = fork();
  if (child == 0) {
    alarm(seconds);  // a hang ends the child, and the test fails
    dup2(pipeFds[1], 2);
    close(pipeFds[0]);
    _exit(body() ? 0 : 1);
  }
  // read reports the end only when no write end is open, so the parent's own copy must be closed
  // or the loop below would never finish. Reading before waitpid also keeps a child with much
  // output from blocking on a full pipe.
  close(pipeFds[1]);
  ChildRun run;
  char buf[512];
  ssize_t n;
  while ((n = read(pipeFds[0], buf, sizeof buf)) > 0) run.err.append(buf, size_t(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// Steps on by one character after a match, so overlapping matches count: "aa" occurs twice in
// "aaa".
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(Profile, TwoProcessesWritingAtOnceKeepEveryKey) {
  Put("[Alarm]\n");
  constexpr int kEach = 300;
  std::vector<pid_t> children;
  for (const char* prefix : {"A", "B"}) {
    // Each write has to read, change and replace the file as one step. If both children started
    // from the same old text, the later replacement would drop the other's key and `kept` would
    // fall below 600.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      bool ok = true;
      for (int i = 0; i < kEach; ++i) {
        std::string key = prefix + std::to_string(i);
        // The call stands before `&& ok`, so the loop goes on writing after a failure.
        ok = WritePrivateProfileString("Alarm", key.c_str(), "1", "QUORVEL.INI") && ok;
      }
      _exit(ok ? 0 : 1);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  int kept = 0;
  for (const char* prefix : {"A", "B"})
    for (int i = 0; i < kEach; ++i)
      kept += Get("Alarm", (prefix + std::to_string(i)).c_str()) == "1";
  EXPECT_EQ(kept, 2 * kEach);
  EXPECT_EQ(Entries(), std::vector<std::string>{"QUORVEL.INI"});
}

// A program whose every message writes one whole section: 30 keys carrying the message's number.
constexpr int kSectionKeys = 30;
// The number arrives in wParam and becomes the value of each key, which lets a reader tell which
// message a key came from.
LRESULT SectionWriterProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_USER) return DefWindowProc(hwnd, message, wParam, lParam);
  std::string value = std::to_string(wParam);
  for (int k = 0; k < kSectionKeys; ++k) {
    std::string key = "Key" + std::to_string(k);
    WritePrivateProfileString("Alarm", key.c_str(), value.c_str(), "QUORVEL.INI");
  }
  // What the handler wrote, it reads back at once.
  char buf[16];
  GetPrivateProfileString("Alarm", "Key0", "", buf, sizeof buf, "QUORVEL.INI");
  // Ends the process with a nonzero status, because the window procedure's result is not looked at
  // by the tests.
  if (value != buf) _exit(3);
  return 0;
}

// Called in child processes only, so the driver and window class never enter the test process
// itself.
HWND StartSectionWriter() {
  platform::SetCurrentDriver(std::make_unique<platform::HeadlessDriver>());
  WNDCLASS wc{};
  wc.lpfnWndProc = SectionWriterProc;
  wc.lpszClassName = "SectionWriter";
  RegisterClass(&wc);
  return CreateWindow("SectionWriter", "", WS_POPUP, 0, 0, 10, 10, HWND(), HMENU(), HINSTANCE(),
                      nullptr);
}

// The values of the section's keys, counted by value ("" for a missing key).
std::map<std::string, int> SectionValues(Profile& p) {
  // One map entry means that the keys agree. A section not yet written also gives one entry, ""
  // with 30, so it counts as whole.
  std::map<std::string, int> values;
  for (int k = 0; k < kSectionKeys; ++k)
    ++values[p.Get("Alarm", ("Key" + std::to_string(k)).c_str(), "")];
  return values;
}

TEST_F(Profile, WritesOfOneMessageReachTheFileTogetherBeforeTheNextMessage) {
  Put("[Alarm]\nKey0=old\n");
  ChildRun run = InChild([&] {
    HWND w = StartSectionWriter();
    PostMessage(w, WM_USER, 7, 0);
    // Gives the second GetMessage something to return; with an empty queue it would wait.
    PostMessage(w, WM_USER + 1, 0, 0);
    MSG msg;
    GetMessage(&msg, HWND(), 0, 0);
    DispatchMessage(&msg);
    // Contents reads the file directly, so it must not show the 30 held values yet. The next
    // GetMessage brings them out, after which the map is 7 with a count of 30.
    std::string before = Contents();  // handled, but the next message not yet taken
    GetMessage(&msg, HWND(), 0, 0);
    std::map<std::string, int> after = SectionValues(*this);
    return Count(before, "=7") == 0 && after.size() == 1 && after["7"] == kSectionKeys;
  });
  EXPECT_TRUE(run.ok) << run.err;
  EXPECT_EQ(Count(Contents(), "=7"), size_t(kSectionKeys));
}

TEST_F(Profile, KilledWritersLeaveNoTemporaryCopyAndNoMixedSection) {
  // A large file, so that a kill often lands inside a write.
  Put("[Filler]\nText=" + std::string(256 * 1024, 'x') + "\n[Alarm]\n");
  // A fixed seed, so that the delays do not differ from run to run.
  std::mt19937 random(24);
  int interrupted = 0;  // kills that left a write's temporary copy or lock behind
  for (int kill = 0; kill < 250; ++kill) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      HWND w = StartSectionWriter();
      for (WPARAM n = 1;; ++n) {
        // No two messages share a value: the third one of round 2 writes 2000003. Keys left from
        // an earlier round or message therefore cannot pass for new ones.
        PostMessage(w, WM_USER, n + WPARAM(kill) * 1000000, 0);
        MSG msg;
        GetMessage(&msg, HWND(), 0, 0);
        DispatchMessage(&msg);
      }
    }
    // A random delay of up to 4 ms spreads the kills over startup, message handling and file
    // writing.
    usleep(std::uniform_int_distribution<useconds_t>(0, 4000)(random));
    ::kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    // Any name besides QUORVEL.INI means that the child died in the middle of a write.
    interrupted += Entries().size() > 1;
    std::map<std::string, int> values = SectionValues(*this);
    ASSERT_EQ(values.size(), 1u) << "a section partly new and partly old after kill " << kill;
  }
  // Without enough such kills, the checks in the loop would pass while proving nothing.
  EXPECT_GT(interrupted, 10) << "the kills landed inside writes";
  // One completed write also has to clear away what the killed processes left behind.
  ASSERT_TRUE(WritePrivateProfileString("Alarm", "Key0", "last", "QUORVEL.INI"));
  EXPECT_EQ(Entries(), std::vector<std::string>{"QUORVEL.INI"}) << "no temporary copy left";
  EXPECT_EQ(Get("Filler", "Text").size(), 255u) << "the rest of the file kept";
}

TEST_F(Profile, AByteOrderMarkIsSkippedOnReadingAndKeptOnWriting) {
  // If the three mark bytes counted as part of the first line, that line would not be seen as a
  // header, and a write would add another [Midi].
  Put("\xEF\xBB\xBF[Midi]\nSpeed=60\n");
  EXPECT_EQ(Get("Midi", "Speed"), "60");
  char names[32];
  GetPrivateProfileString(nullptr, nullptr, "", names, sizeof names, "QUORVEL.INI");
  EXPECT_STREQ(names, "Midi");
  ASSERT_TRUE(WritePrivateProfileString("Midi", "Speed", "90", "QUORVEL.INI"));
  ASSERT_TRUE(WritePrivateProfileString("Midi", "Tune", "1", "QUORVEL.INI"));
  EXPECT_EQ(Contents(), "\xEF\xBB\xBF[Midi]\nSpeed=90\nTune=1\n") << "no second [Midi]";
}

// A settings file that is no regular file, or far too big to be one.
struct BadFile {
  const char* name;
  // Creates the object at the given path, which must be free. An ASSERT in it ends just this
  // function; the lstat after the call catches an object that was not made.
  std::function<void(const std::string& ini)> make;
};

TEST_F(Profile, WhatIsNoSettingsFileReadsAsDefaultsIsReportedOnceAndIsNotWritten) {
  const BadFile kCases[] = {
      {"fifo", [](const std::string& ini) { ASSERT_EQ(mkfifo(ini.c_str(), 0600), 0); }},
      {"directory", [](const std::string& ini) { ASSERT_EQ(mkdir(ini.c_str(), 0700), 0); }},
      {"link to /dev/zero",
       [](const std::string& ini) { ASSERT_EQ(symlink("/dev/zero", ini.c_str()), 0); }},
      {"64 GB sparse file",
       [](const std::string& ini) {
         int fd = open(ini.c_str(), O_WRONLY | O_CREAT, 0600);
         ASSERT_GE(fd, 0);
         // 64 * 2^30 bytes in length, though a sparse file takes up hardly any disk space.
         ASSERT_EQ(ftruncate(fd, off_t{64} << 30), 0);
         close(fd);
       }},
  };
  for (const BadFile& c : kCases) {
    Put("");
    unlink(ini.c_str());
    c.make(ini);
    struct stat before {};
    ASSERT_EQ(lstat(ini.c_str(), &before), 0);
    // A plain open of a FIFO waits for a writer and /dev/zero never ends, so the child's time
    // limit turns a hang into a failure. Three rounds in one process must give one message for
    // reading and one for writing; a new child for each case starts without the reports of the
    // previous one.
    ChildRun run = InChild([&] {
      bool ok = true;
      for (int i = 0; i < 3; ++i) {
        ok = Get("Midi", "Speed") == "<default>" && ok;
        ok = !WritePrivateProfileString("Midi", "Speed", "90", "QUORVEL.INI") && ok;
      }
      return ok;
    });
    EXPECT_TRUE(run.ok) << c.name << ": " << run.err;
    EXPECT_EQ(Count(run.err, "quorvel: cannot read " + ini), 1u) << c.name << ": " << run.err;
    EXPECT_EQ(Count(run.err, "quorvel: cannot write " + ini), 1u) << c.name << ": " << run.err;
    struct stat after {};
    ASSERT_EQ(lstat(ini.c_str(), &after), 0);
    // The same inode and size show that the object was neither replaced nor filled. For the link,
    // lstat compares the link itself.
    EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
    EXPECT_EQ(after.st_size, before.st_size) << c.name;
    EXPECT_EQ(Entries(), std::vector<std::string>{"QUORVEL.INI"}) << c.name;
    // Also removes a directory, which unlink cannot. A FIFO left here would block the next round's
    // Put when it opens the file.
    std::system(("rm -rf '" + ini + "'").c_str());
  }
}

TEST_F(Profile, AReadOnlyFileIsNotReplacedEvenByItsOwnerOrRoot) {
  const std::string old = "[Midi]\nSpeed=60\n";
  Put(old);
  // Replacing a file by rename needs write permission on the directory alone, and root passes mode
  // checks, so the refusal has to come from looking at the file's own mode.
  chmod(ini.c_str(), 0444);
  ChildRun run = InChild([] { return !WritePrivateProfileString("Midi", "Speed", "90", "QUORVEL.INI"); });
  EXPECT_TRUE(run.ok);
  EXPECT_NE(run.err.find(ini), std::string::npos) << run.err;
  EXPECT_EQ(Contents(), old);
}

TEST_F(Profile, AWriteThroughALinkThatLeadsNowhereIsRefusedAndSaid) {
  Put("");
  unlink(ini.c_str());
  ASSERT_EQ(symlink((root + "/missing/quorvel.ini").c_str(), ini.c_str()), 0);
  ChildRun run = InChild([] { return !WritePrivateProfileString("Midi", "Speed", "90", "QUORVEL.INI"); });
  EXPECT_TRUE(run.ok);
  EXPECT_NE(run.err.find("quorvel: cannot write " + ini), std::string::npos) << run.err;
}

// A writer that stopped while it held the lock (a clock under SIGSTOP) freezes nobody: a
// write gives up after a while and says so; held writes wait for a later flush.
TEST_F(Profile, ALockHeldByAStoppedWriterDelaysWritesWithoutLosingThem) {
  Put("[Midi]\nSpeed=60\n");
  // A flock belongs to the open file description, which fork shares. The child can therefore
  // release this lock through its inherited descriptor, although the parent took it.
  int other = open((ini + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  ChildRun run = InChild([&] {
    // A write that is not held gives up and returns false, and its value is dropped: Speed is
    // still 60 at the end.
    if (WritePrivateProfileString("Midi", "Speed", "90", "QUORVEL.INI")) return false;
    bool ok = true;
    std::thread([&] {
      platform::HoldProfileWrites();
      WritePrivateProfileString("Midi", "Tune", "2", "QUORVEL.INI");
      platform::FlushProfileWrites();  // still locked: kept
      platform::FlushProfileWrites();
      // A read sees the held value although the file does not have it yet.
      ok = Get("Midi", "Tune") == "2" && Count(Contents(), "Tune") == 0;
      flock(other, LOCK_UN);  // the other writer goes on
      platform::FlushProfileWrites();
    }).join();
    return ok && Count(Contents(), "Tune=2") == 1;
  });
  EXPECT_TRUE(run.ok) << run.err;
  EXPECT_NE(run.err.find("another program holds " + ini + ".lock"), std::string::npos) << run.err;
  // The direct write and two flushes all met the lock, yet the failure is reported once.
  EXPECT_EQ(Count(run.err, "quorvel: cannot write"), 1u) << run.err;
  close(other);
  EXPECT_EQ(Contents(), "[Midi]\nSpeed=60\nTune=2\n");
}

}  // namespace

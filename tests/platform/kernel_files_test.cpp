/*
 * Runs the Windows file calls against real files in a temporary folder and checks the results
 * through POSIX calls and the standard library. The fixture points TMPDIR and QUORVEL_WINDIR into
 * that folder, and single tests then change these variables or the current directory to reach
 * other cases. An OFSTRUCT links the calls: an open by name fills in the path and stamp, and a
 * later reopen with verify compares the file with them.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/kernel.h"
#include "support/temp_dir.h"

namespace {

struct Files : ::testing::Test {
  // The order of these members matters: dir is read from temp, and tmpdir from dir. They are
  // destroyed in reverse, so the folder outlives tmpdir.
  quorvel::test::TempDir temp{"quorvel-files"};
  std::string dir = temp.path();
  quorvel::test::ScopedTmpdir tmpdir{dir};  // the tests point it elsewhere too
  // Only the name is set. The windows folder does not exist until a test makes it.
  void SetUp() override { setenv("QUORVEL_WINDIR", (dir + "/windows").c_str(), 1); }
};

TEST_F(Files, TempFileIsMadeOwnerOnlyWithTheMidPrefix) {
  char name[144];
  UINT number = GetTempFileName(0, "MID", 0, name);
  EXPECT_NE(number, 0u);
  std::string path = name;
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(path.rfind(dir + "/~MID", 0), 0u) << path;
  EXPECT_EQ(path.substr(path.size() - 4), ".TMP");
  struct stat st {};
  ASSERT_EQ(stat(name, &st), 0) << "the file exists";
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  char other[144];
  // The first file is still there, so the same arguments must lead to a new name.
  GetTempFileName(0, "MID", 0, other);
  EXPECT_STRNE(name, other);
}

TEST_F(Files, TempFileFailsWithoutTheDirectory) {
  setenv("TMPDIR", (dir + "/gone").c_str(), 1);
  char name[144] = "kept";
  EXPECT_EQ(GetTempFileName(0, "MID", 0, name), 0u);
  // On failure the caller's buffer keeps what it held.
  EXPECT_STREQ(name, "kept");
}

TEST_F(Files, EveryTempFileMadeCanBeDeletedAgain) {
  // A deep $TMPDIR: names up to 127 characters are made; a longer one could never be given to
  // OpenFile again, so none is made at all (and no file is left behind).
  for (size_t length : {120, 127, 128, 143, 160}) {
    std::string deep = dir + "/";
    // Everything in the final path but the padding. With a dir of 40 characters this is 41 + 15 =
    // 56, so a length of 120 takes 64 letters d, and the finished name has exactly 120 characters.
    size_t fixed = deep.size() + std::strlen("/~MIDxxxxxx.TMP");
    deep += std::string(length - fixed, 'd');
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    setenv("TMPDIR", deep.c_str(), 1);
    char name[144] = "kept";
    UINT number = GetTempFileName(0, "MID", 0, name);
    // The limit counts the end zero, so 127 is the longest name that passes and 128 the first that
    // fails.
    if (length < OFS_MAXPATHNAME) {
      EXPECT_NE(number, 0u) << length;
      EXPECT_EQ(std::strlen(name), length);
      OFSTRUCT rec;
      EXPECT_NE(OpenFile(name, &rec, OF_DELETE), HFILE_ERROR) << length;
    } else {
      EXPECT_EQ(number, 0u) << length;
      EXPECT_STREQ(name, "kept");
    }
    EXPECT_TRUE(std::filesystem::is_empty(deep)) << length << ": a file is left over";
    rmdir(deep.c_str());
  }
}

TEST_F(Files, CreateWriteCloseAndReadBack) {
  std::string path = dir + "/chime.mid";
  HFILE f = _lcreat(path.c_str(), 0);
  ASSERT_NE(f, HFILE_ERROR);
  EXPECT_EQ(_lwrite(f, "MThd", 4), 4u);
  EXPECT_EQ(_lclose(f), 0);
  f = _lopen(path.c_str(), READ);
  char buf[8] = {};
  EXPECT_EQ(_lread(f, buf, sizeof buf), 4u);
  EXPECT_STREQ(buf, "MThd");
  // The last argument is the origin: 0 counts from the start, 2 from the end. Seeking 0 from the
  // end therefore gives the size, 4.
  EXPECT_EQ(_llseek(f, 1, 0), 1);
  EXPECT_EQ(_llseek(f, 0, 2), 4);
  _lclose(f);
  EXPECT_EQ(_lcreat((dir + "/no/such/dir").c_str(), 0), HFILE_ERROR);
}

TEST_F(Files, OpenFileDeleteExistAndParse) {
  std::string path = dir + "/x.tmp";
  std::ofstream(path) << "x";
  OFSTRUCT rec;
  EXPECT_NE(OpenFile(path.c_str(), &rec, OF_EXIST), HFILE_ERROR);
  EXPECT_STREQ(rec.szPathName, path.c_str());
  EXPECT_NE(OpenFile(path.c_str(), &rec, OF_DELETE), HFILE_ERROR);
  EXPECT_NE(access(path.c_str(), F_OK), 0);
  EXPECT_EQ(OpenFile(path.c_str(), &rec, OF_DELETE), HFILE_ERROR);
  EXPECT_EQ(rec.nErrCode, OFERR_FILE_NOT_FOUND);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  // OF_PARSE only completes the path in rec; rel.txt doesn't exist and needn't.
  EXPECT_EQ(OpenFile("rel.txt", &rec, OF_PARSE), 0);
  EXPECT_EQ(std::string(rec.szPathName), dir + "/rel.txt");
}

TEST_F(Files, ReopenWithVerifyFailsWhenTheFileChangedOrWent) {
  std::string path = dir + "/wall.bmp";
  std::ofstream(path) << "old";
  // Access and modification time are set by hand, so the result doesn't hang on how quickly the
  // test runs.
  struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  OFSTRUCT rec;
  HFILE f = OpenFile(path.c_str(), &rec, OF_READ | OF_SHARE_DENY_NONE);
  ASSERT_NE(f, HFILE_ERROR);
  _lclose(f);
  f = OpenFile(nullptr, &rec, OF_REOPEN | OF_VERIFY | OF_SHARE_DENY_NONE);
  EXPECT_NE(f, HFILE_ERROR) << "unchanged";
  _lclose(f);
  times[0].tv_sec = times[1].tv_sec = 1000000002;
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  EXPECT_EQ(OpenFile(nullptr, &rec, OF_REOPEN | OF_VERIFY | OF_SHARE_DENY_NONE), HFILE_ERROR);
  EXPECT_EQ(rec.nErrCode, OFERR_FILE_CHANGED);
  f = OpenFile(path.c_str(), &rec, OF_READ);  // renews the record
  _lclose(f);
  unlink(path.c_str());
  EXPECT_EQ(OpenFile(nullptr, &rec, OF_REOPEN | OF_VERIFY), HFILE_ERROR);
}

TEST_F(Files, APlainNameIsAlsoFoundInTheWindowsDirectory) {
  ASSERT_EQ(mkdir((dir + "/windows").c_str(), 0700), 0);
  std::ofstream(dir + "/windows/CARS.BMP") << "bmp";
  // Leaves the current directory somewhere without CARS.BMP, so that the match must come from the
  // windows folder.
  ASSERT_EQ(chdir("/"), 0);
  OFSTRUCT rec;
  HFILE f = OpenFile("CARS.BMP", &rec, OF_READ);
  ASSERT_NE(f, HFILE_ERROR);
  _lclose(f);
  EXPECT_EQ(std::string(rec.szPathName), dir + "/windows/CARS.BMP");
}

TEST_F(Files, WindowsDirectoryChoice) {
  char buf[256];
  UINT n = GetWindowsDirectory(buf, sizeof buf);
  EXPECT_EQ(std::string(buf, n), dir + "/windows");
  // A buffer that is too small gets the size with the end zero, n + 1, while success returns the
  // length without it.
  EXPECT_EQ(GetWindowsDirectory(buf, 3), n + 1) << "the size needed";
  // From here each variable is removed to uncover the next choice: QUORVEL_WINDIR, then
  // XDG_CONFIG_HOME, then .config under HOME.
  unsetenv("QUORVEL_WINDIR");
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  GetWindowsDirectory(buf, sizeof buf);
  EXPECT_STREQ(buf, "/cfg/quorvel");
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", "/home/someone", 1);
  GetWindowsDirectory(buf, sizeof buf);
  EXPECT_STREQ(buf, "/home/someone/.config/quorvel");
}

}  // namespace

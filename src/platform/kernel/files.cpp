// Files: OpenFile with its reopen record, the _l* calls, temporary names, the Windows directory.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "drivers/driver.h"
#include "kernel/paths.h"
#include "platform/kernel.h"
#include "platform/program_identity.h"

namespace platform::kernel {

// HOME unset or empty falls back to the password entry's directory, then to "/". getpwuid's result
// lies in static storage, so it is copied into the returned string before anything else can
// overwrite it.
std::string ConfigHome() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') return config;
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    const passwd* pw = getpwuid(getuid());
    home = pw ? pw->pw_dir : "/";
  }
  return std::string(home) + "/.config";
}

// The variable is read again on every call, so a change takes effect at once. Its value is used as
// it stands, even a relative one, and nothing is created here.
std::string WindowsDirectory() {
  const ProgramIdentity& program = CurrentProgramIdentity();
  const char* dir = std::getenv(program.windowsDirVariable);
  if (dir && *dir) return dir;
  return ConfigHome() + "/" + program.name;
}

// Something already at the path settles the answer at once: true for a directory, false for
// anything else.
bool MakeWindowsDirectory() {
  std::string dir = WindowsDirectory();
  struct stat st {};
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  // Each missing part is made owner-only, as a configuration directory should be.
  for (size_t at = 1; at <= dir.size(); ++at) {
    // A prefix ends at each slash and at the full length: "/home/u/.config" tries "/home",
    // "/home/u" and then the whole path. Starting at 1 skips the empty prefix before a leading
    // slash.
    if (at != dir.size() && dir[at] != '/') continue;
    std::string part = dir.substr(0, at);
    // EEXIST is normal for parents that are already there. It also lets a plain file in the way
    // pass, which then makes the next mkdir or the closing stat fail.
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ProfilePath(const char* fileName) {
  if (std::strchr(fileName, '/')) return fileName;
  return WindowsDirectory() + "/" + fileName;
}

}  // namespace platform::kernel

namespace {

// An errno without a case of its own is passed on as its plain number. Callers must hand errno
// over before another call can change it.
WORD ErrorCode(int error) {
  switch (error) {
    case ENOENT:
      return OFERR_FILE_NOT_FOUND;
    case ENOTDIR:
      return OFERR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return OFERR_ACCESS_DENIED;
    case ENAMETOOLONG:
      return OFERR_INVALID_NAME;
    default:
      return static_cast<WORD>(error);
  }
}

// Works on the text alone: the file need not exist, and links and ".." stay unresolved. In
// /home/u, "./a.txt" becomes "/home/u/a.txt". The name comes back unchanged when the current
// directory cannot be read.
std::string FullPath(const std::string& name) {
  if (name.empty() || name[0] == '/') return name;
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return name;
  std::string dir = cwd;
  std::string rest = name;
  while (rest.rfind("./", 0) == 0) rest.erase(0, 2);
  return dir == "/" ? "/" + rest : dir + "/" + rest;
}

// The modification time as the record keeps it (seconds, low word first).
void StampRecord(OFSTRUCT& record, uint32_t stamp) {
  // A stamp of 0x12345678 is kept as 0x5678 and 0x1234; SameStamp must split it the same way.
  record.reserved1 = static_cast<WORD>(stamp & 0xFFFF);
  record.reserved2 = static_cast<WORD>(stamp >> 16);
}

bool SameStamp(const OFSTRUCT& record, uint32_t stamp) {
  return record.reserved1 == (stamp & 0xFFFF) && record.reserved2 == (stamp >> 16);
}

// Whole seconds cut to 32 bits, to fit the record's two words. Two changes within the same second
// therefore give equal stamps.
uint32_t Stamp(const struct stat& st) {
  return static_cast<uint32_t>(st.st_mtim.tv_sec);
}

HFILE Fail(OFSTRUCT& record, WORD code) {
  record.nErrCode = code;
  return HFILE_ERROR;
}

// A plain name that is not in the current directory is looked for in the Windows directory.
std::string Locate(const char* name) {
  // When the file is in neither place, the path in the current directory is returned, so that is
  // the path recorded and the one the open fails on.
  std::string path = name;
  if (std::strchr(name, '/') || access(name, F_OK) == 0) return FullPath(path);
  std::string inWindows = platform::kernel::WindowsDirectory() + "/" + path;
  if (access(inWindows.c_str(), F_OK) == 0) return inWindows;
  return FullPath(path);
}

// The comparison is bounded by `size` because a record's path field may hold no NUL. Requiring a
// driver here is what lets OpenDesktopPicture call CurrentDriver without asking again.
bool NamesDesktopPicture(const char* name, size_t size) {
  return platform::HaveCurrentDriver() && strncmp(name, platform::kDesktopPicture, size) == 0;
}

// The desktop's picture where it is no file (the X root's pixmap): an empty file to read,
// stamped with the desktop's generation instead of a modification time.
HFILE OpenDesktopPicture(OFSTRUCT& rec, UINT style) {
  rec.cBytes = sizeof(OFSTRUCT);
  rec.fFixedDisk = 1;
  rec.nErrCode = 0;
  std::memset(rec.szPathName, 0, sizeof rec.szPathName);
  std::memcpy(rec.szPathName, platform::kDesktopPicture, sizeof platform::kDesktopPicture);
  if (style & OF_PARSE) return 0;
  // The picture can only be read. OF_PARSE has returned by now, so parsing the name succeeds
  // whatever access is asked for.
  if ((style & (OF_DELETE | OF_CREATE)) || (style & 3) != OF_READ)
    return Fail(rec, OFERR_ACCESS_DENIED);
  uint32_t generation = platform::CurrentDriver().Desktop().generation;
  // Must come before StampRecord, which overwrites the generation being compared.
  if ((style & OF_REOPEN) && (style & OF_VERIFY) && !SameStamp(rec, generation))
    return Fail(rec, OFERR_FILE_CHANGED);
  StampRecord(rec, generation);
  if (style & OF_EXIST) return 0;
  // A real descriptor, so _lread finds end of file at once and _lclose works as on any other file.
  int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  return fd < 0 ? Fail(rec, ErrorCode(errno)) : fd;
}

}  // namespace

// Settles the path, fills the record, then parses, deletes or opens, in that order. With OF_REOPEN
// the path comes from the record and fileName is ignored. Failures put a code in nErrCode and
// return HFILE_ERROR.
HFILE OpenFile(LPCSTR fileName, LPOFSTRUCT record, UINT style) {
  OFSTRUCT scratch;
  OFSTRUCT& rec = record ? *record : scratch;
  if ((style & OF_REOPEN) ? NamesDesktopPicture(rec.szPathName, sizeof rec.szPathName)
                          : fileName && NamesDesktopPicture(fileName, sizeof rec.szPathName))
    return OpenDesktopPicture(rec, style);
  std::string path;
  if (style & OF_REOPEN) {
    path.assign(rec.szPathName, strnlen(rec.szPathName, sizeof rec.szPathName));
  } else {
    if (!fileName || !*fileName) return Fail(rec, OFERR_INVALID_NAME);
    // Only an existing file is searched for. A file to be created goes exactly where the name
    // says, never over one of the same name in the Windows directory.
    path = (style & (OF_CREATE | OF_PARSE)) ? FullPath(fileName) : Locate(fileName);
  }
  // Equal length is refused too, since the record needs one byte for the closing NUL.
  if (path.empty() || path.size() >= sizeof rec.szPathName) return Fail(rec, OFERR_INVALID_NAME);
  rec.cBytes = sizeof(OFSTRUCT);
  rec.fFixedDisk = 1;
  rec.nErrCode = 0;
  // On a reopen the record is itself the source of the path, so it is left as it is.
  if (!(style & OF_REOPEN)) {
    std::memset(rec.szPathName, 0, sizeof rec.szPathName);
    std::memcpy(rec.szPathName, path.data(), path.size());
  }
  if (style & OF_PARSE) return 0;

  // There is no descriptor to hand back, so success is 1. The record still names the file that was
  // removed.
  if (style & OF_DELETE) {
    if (unlink(path.c_str()) != 0) return Fail(rec, ErrorCode(errno));
    return 1;
  }

  int flags = O_CLOEXEC;
  // Creating with OF_READ still opens for reading and writing, so the new file can be filled
  // through the same descriptor.
  if (style & OF_CREATE)
    flags |= O_CREAT | O_TRUNC | ((style & 3) == OF_WRITE ? O_WRONLY : O_RDWR);
  else if ((style & 3) == OF_WRITE)
    flags |= O_WRONLY;
  else if ((style & 3) == OF_READWRITE)
    flags |= O_RDWR;
  else
    flags |= O_RDONLY;
  int fd = open(path.c_str(), flags, 0666);
  if (fd < 0) return Fail(rec, ErrorCode(errno));
  struct stat st {};
  // open accepts a directory for reading, so it has to be turned away here. Using fstat on the
  // descriptor ties the stamp to the file actually opened, even if the path is replaced meanwhile.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return Fail(rec, OFERR_ACCESS_DENIED);
  }
  // The old stamp is compared before StampRecord replaces it with the current one.
  if ((style & OF_REOPEN) && (style & OF_VERIFY) && !SameStamp(rec, Stamp(st))) {
    close(fd);
    return Fail(rec, OFERR_FILE_CHANGED);
  }
  StampRecord(rec, Stamp(st));
  // Existence is tested by really opening the file, so one that may not be opened in the requested
  // mode counts as a failure. The 0 returned is no descriptor to close.
  if (style & OF_EXIST) {
    close(fd);
    return 0;
  }
  return fd;
}

HFILE _lcreat(LPCSTR path, int attribute) {
  if (!path) return HFILE_ERROR;
  // The mode counts only for a file made now and is narrowed by the umask. The descriptor returned
  // can write even to a file created read-only; an existing file is emptied and keeps its
  // permissions.
  mode_t mode = (attribute & 1) ? 0444 : 0666;  // 1: read-only
  int fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  return fd < 0 ? HFILE_ERROR : fd;
}

// Only the low two bits choose the access, and values other than WRITE and READ_WRITE open for
// reading. The path is used as given, with no search of the Windows directory.
HFILE _lopen(LPCSTR path, int readWrite) {
  if (!path) return HFILE_ERROR;
  int access = (readWrite & 3) == WRITE        ? O_WRONLY
               : (readWrite & 3) == READ_WRITE ? O_RDWR
                                               : O_RDONLY;
  int fd = open(path, access | O_CLOEXEC);
  return fd < 0 ? HFILE_ERROR : fd;
}

// read may deliver less than was asked, so it is repeated until the buffer is full or the file
// ends. An error after some bytes returns the count so far; only an error before the first byte
// gives HFILE_ERROR.
UINT _lread(HFILE file, void* buffer, UINT bytes) {
  UINT done = 0;
  while (done < bytes) {
    ssize_t n = read(file, static_cast<char*>(buffer) + done, bytes - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return done ? done : static_cast<UINT>(HFILE_ERROR);
    if (n == 0) break;
    done += static_cast<UINT>(n);
  }
  return done;
}

UINT _lwrite(HFILE file, const void* buffer, UINT bytes) {
  if (bytes == 0) {
    // Writing nothing cuts the file at the current place.
    off_t here = lseek(file, 0, SEEK_CUR);
    if (here < 0 || ftruncate(file, here) != 0) return static_cast<UINT>(HFILE_ERROR);
    return 0;
  }
  // Repeats short writes and reports errors the way _lread does, so a result below `bytes` means
  // the write stopped early.
  UINT done = 0;
  while (done < bytes) {
    ssize_t n = write(file, static_cast<const char*>(buffer) + done, bytes - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return done ? done : static_cast<UINT>(HFILE_ERROR);
    if (n == 0) break;
    done += static_cast<UINT>(n);
  }
  return done;
}

// Origins other than 1 and 2 count from the start. A position beyond INT32_MAX does not fit the
// result and is reported as an error.
LONG _llseek(HFILE file, LONG offset, int origin) {
  int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
  off_t at = lseek(file, offset, whence);
  if (at < 0 || at > INT32_MAX) return HFILE_ERROR;
  return static_cast<LONG>(at);
}

HFILE _lclose(HFILE file) {
  return close(file) == 0 ? 0 : HFILE_ERROR;
}

// A nonzero `unique` only builds a name and creates nothing: prefix "abcd" with 0x1234 gives
// "/tmp/~abc001234.TMP" when TMPDIR is unset. Zero makes an empty file under a fresh name. A
// return of 0 means failure.
UINT GetTempFileName(BYTE drive, LPCSTR prefix, UINT unique, LPSTR tempFile) {
  if (!tempFile) return 0;
  const char* dir = std::getenv("TMPDIR");
  if (!dir || !*dir) dir = "/tmp";
  std::string name = dir;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  name += "/~";
  for (int i = 0; prefix && i < 3 && prefix[i]; ++i) name += prefix[i];
  size_t numberAt = name.size();
  if (unique != 0) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%06X", unique & 0xFFFFu);
    name += digits;
    name += ".TMP";
  } else {
    name += "XXXXXX.TMP";
  }
  // The caller's buffer holds 144 bytes, but a name OpenFile cannot take could never be
  // deleted again.
  if (name.size() >= OFS_MAXPATHNAME) return 0;
  if (unique == 0) {
    // The 4 is the length of ".TMP", which must stay behind the six X's. mkstemps creates the file
    // as it picks the name, so no other process can take that name in between.
    int fd = mkstemps(name.data(), 4);
    if (fd < 0) return 0;
    close(fd);
    // The number is made of the name's six fresh characters; never 0.
    unique = 0;
    // This is a hash of the name, which cannot be rebuilt from it; the caller has to keep
    // tempFile.
    for (size_t i = numberAt; i < numberAt + 6; ++i)
      unique = unique * 31 + static_cast<unsigned char>(name[i]);
    unique = (unique & 0xFFFF) ? (unique & 0xFFFF) : 1;
  }
  std::memcpy(tempFile, name.c_str(), name.size() + 1);
  return unique;
}

UINT GetWindowsDirectory(LPSTR buffer, UINT size) {
  std::string dir = platform::kernel::WindowsDirectory();
  // Success returns the length without the NUL, a missing or short buffer the size needed with it.
  // For a 12-character path, size 13 copies and returns 12, while size 12 writes nothing and
  // returns 13.
  if (!buffer || size <= dir.size()) return static_cast<UINT>(dir.size() + 1);
  std::memcpy(buffer, dir.c_str(), dir.size() + 1);
  return static_cast<UINT>(dir.size());
}

// The profile functions on the INI engine: reading, and atomic replacement on writing.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "drivers/driver.h"
#include "kernel/ini_engine.h"
#include "kernel/paths.h"
#include "platform/kernel.h"

namespace platform {

namespace {
std::atomic<ProfileWriteFault> nextFault{ProfileWriteFault::None};

bool Faulted(ProfileWriteFault step) {
  ProfileWriteFault expected = step;
  return nextFault.compare_exchange_strong(expected, ProfileWriteFault::None);
}
}  // namespace

void FailNextProfileWrite(ProfileWriteFault fault) {
  nextFault = fault;
}

}  // namespace platform

namespace {

using platform::ProfileWriteFault;
namespace ini = platform::ini;

// Far above any real settings file; a bigger one is treated as absent and never rewritten.
constexpr size_t kMaxProfileBytes = size_t{16} << 20;

// A settings file that cannot be read or written is said once per file and reason.
void Report(const std::string& path, const char* doing, const std::string& reason) {
  static std::mutex lock;
  static std::set<std::string> said;
  std::lock_guard guard(lock);
  if (!said.insert(path + '\n' + doing + '\n' + reason).second) return;
  std::fprintf(stderr, "quorvel: cannot %s %s: %s\n", doing, path.c_str(), reason.c_str());
}

enum class ReadResult { Ok, Missing, Error };

// Regular files only, opened without blocking (a FIFO would wait for a writer forever), and no
// more than kMaxProfileBytes of them. `why` says what went wrong; `st` is the file's status.
ReadResult ReadWhole(const std::string& path, std::string& out, std::string& why,
                     struct stat& st) {
  out.clear();
  // Looked at before the open too: opening some devices does something by itself.
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    why = "not a regular file";
    return ReadResult::Error;
  }
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return ReadResult::Missing;
    why = std::strerror(errno);
    return ReadResult::Error;
  }
  ReadResult result = ReadResult::Ok;
  if (fstat(fd, &st) != 0) {
    why = std::strerror(errno);
    result = ReadResult::Error;
  } else if (!S_ISREG(st.st_mode)) {
    why = "not a regular file";
    result = ReadResult::Error;
  } else if (static_cast<uint64_t>(st.st_size) > kMaxProfileBytes) {
    why = "larger than 16 MB";
    result = ReadResult::Error;
  }
  if (result == ReadResult::Ok) {
    out.reserve(static_cast<size_t>(st.st_size));
    char chunk[16384];
    for (;;) {
      ssize_t n = read(fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        why = std::strerror(errno);
        result = ReadResult::Error;
        break;
      }
      if (n == 0) break;
      out.append(chunk, static_cast<size_t>(n));
      if (out.size() > kMaxProfileBytes) {  // grew while we read
        why = "larger than 16 MB";
        result = ReadResult::Error;
        break;
      }
    }
  }
  close(fd);
  if (result != ReadResult::Ok) out.clear();
  return result;
}

// One change of a profile write.
struct Edit {
  enum Kind { Set, RemoveKey, RemoveSection } kind = Set;
  std::string section, key, value;
};

bool Apply(ini::Document& doc, const Edit& e) {
  switch (e.kind) {
    case Edit::Set:
      return ini::SetValue(doc, e.section, e.key, e.value);
    case Edit::RemoveKey:
      return ini::RemoveKey(doc, e.section, e.key);
    case Edit::RemoveSection:
      return ini::RemoveSection(doc, e.section);
  }
  return false;
}

// Writes held for FlushProfileWrites, per file in the order made. Reads of a file with held
// writes see them.
struct HeldFile {
  std::string path;  // as ProfilePath gives it
  bool inWindowsDirectory = false;
  std::vector<Edit> edits;
  bool busy = false;  // its lock was held by another program at the last flush
};
std::mutex heldLock;
std::vector<HeldFile> held;
thread_local bool holding = false;

std::string Load(const char* fileName) {
  std::string bytes;
  if (!fileName || !*fileName) return bytes;
  std::string path = platform::kernel::ProfilePath(fileName);
  std::string why;
  struct stat st {};
  if (ReadWhole(path, bytes, why, st) == ReadResult::Error) Report(path, "read", why);
  std::lock_guard guard(heldLock);
  for (const HeldFile& h : held) {
    if (h.path != path) continue;
    ini::Document doc = ini::Parse(bytes);
    for (const Edit& e : h.edits) Apply(doc, e);
    bytes = ini::Serialize(doc);
  }
  return bytes;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  // Under fault injection half of the file goes out before the write fails.
  size_t limit = platform::Faulted(ProfileWriteFault::Write) ? bytes.size() / 2 : SIZE_MAX;
  while (done < bytes.size()) {
    if (done >= limit) {
      errno = ENOSPC;
      return false;
    }
    ssize_t n = write(fd, bytes.data() + done, std::min(bytes.size(), limit) - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes `bytes` to the temporary copy beside `path` (one fixed name, so a copy an interrupted
// write left behind is replaced by the next one), flushes it and renames it over `path`: a
// crash or a full disk leaves the old file or the new one, never part of either.
bool ReplaceFile(const std::string& path, const std::string& bytes, mode_t mode,
                 std::string& why) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash ? slash : 1);
  std::string temp = path + ".tmp";
  unlink(temp.c_str());  // a leftover, or whatever someone put there
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, bytes) &&
            !platform::Faulted(ProfileWriteFault::Flush) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && !platform::Faulted(ProfileWriteFault::Rename) &&
       rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    why = std::strerror(errno ? errno : EIO);
    unlink(temp.c_str());
    return false;
  }
  // The rename itself reaches the disk with the directory.
  int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  return true;
}

// The lock file beside a settings file, held for one read-modify-replace, so that two clocks
// writing the same file never lose each other's keys. It is removed while held; whoever waited
// on the removed one takes the lock again on a fresh file.
class FileLock {
 public:
  // A writer that stopped while holding the lock (a clock under SIGSTOP) must not freeze this
  // one: after kLockWaitMs the write gives up and says the file is busy.
  static constexpr int kLockWaitMs = 2000;

  enum Result { Taken, Busy, Failed };
  Result Take(const std::string& target, int waitMs, std::string& why) {
    path_ = target + ".lock";
    for (int waited = 0;;) {
      fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd_ < 0) {
        why = std::strerror(errno);
        return Failed;
      }
      int r;
      while ((r = flock(fd_, LOCK_EX | LOCK_NB)) != 0 && errno == EWOULDBLOCK &&
             waited < waitMs) {
        usleep(10000);
        waited += 10;
      }
      struct stat mine {}, there {};
      if (r == 0 && fstat(fd_, &mine) == 0 && lstat(path_.c_str(), &there) == 0 &&
          mine.st_ino == there.st_ino && mine.st_dev == there.st_dev)
        return Taken;
      const int error = errno;
      close(fd_);
      fd_ = -1;
      if (r != 0 && error == EWOULDBLOCK) {
        why = "another program holds " + path_;
        return Busy;
      }
      if (r != 0) {
        why = std::strerror(error);
        return Failed;
      }
      // The holder removed the lock file while we waited: take the one made next.
    }
  }
  ~FileLock() {
    if (fd_ < 0) return;
    unlink(path_.c_str());
    close(fd_);
  }

 private:
  std::string path_;
  int fd_ = -1;
};

// The file a write goes to: the settings file, or the regular file its link names (dotfile
// managers keep settings that way). False with the reason when there is none to write.
bool WriteTarget(const std::string& path, std::string& target, std::string& why) {
  target = path;
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return true;  // a new file
  if (S_ISLNK(st.st_mode)) {
    char* real = realpath(path.c_str(), nullptr);
    if (!real) {
      why = std::string("the link leads nowhere (") + std::strerror(errno) + ")";
      return false;
    }
    target = real;
    std::free(real);
    if (stat(target.c_str(), &st) != 0) return true;
  }
  if (!S_ISREG(st.st_mode)) {
    why = "not a regular file";
    return false;
  }
  // Replacing by rename would get round a file made read-only, even for root.
  if ((st.st_mode & 0222) == 0 || faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    why = "the file is read-only";
    return false;
  }
  return true;
}

enum class Outcome { Written, Busy, Failed };

// Reads, edits and replaces the file under its lock, all edits in one replacement.
Outcome Replace(const std::string& path, bool inWindowsDirectory, const std::vector<Edit>& edits,
                int lockWaitMs = FileLock::kLockWaitMs) {
  std::string target, why;
  if (!WriteTarget(path, target, why)) {
    Report(path, "write", why);
    return Outcome::Failed;
  }
  struct stat st {};
  if (lstat(target.c_str(), &st) != 0) {
    // Deleting from a file that is not there makes neither the file nor its folder.
    ini::Document empty;
    if (std::none_of(edits.begin(), edits.end(), [&](const Edit& e) { return Apply(empty, e); }))
      return Outcome::Written;
  }
  if (inWindowsDirectory && !platform::kernel::MakeWindowsDirectory()) {
    Report(path, "write", "the folder cannot be made");
    return Outcome::Failed;
  }
  FileLock lock;
  if (FileLock::Result taken = lock.Take(target, lockWaitMs, why); taken != FileLock::Taken) {
    Report(path, "write", why);
    return taken == FileLock::Busy ? Outcome::Busy : Outcome::Failed;
  }
  std::string bytes;
  ReadResult read = ReadWhole(target, bytes, why, st);
  if (read == ReadResult::Error || (read == ReadResult::Ok && !WriteTarget(target, target, why))) {
    Report(path, "write", why);
    return Outcome::Failed;
  }
  ini::Document doc = ini::Parse(bytes);
  bool changed = false;
  for (const Edit& e : edits) changed = Apply(doc, e) || changed;
  if (!changed) return Outcome::Written;  // nothing to change: the file (or its absence) stays
  mode_t mode = read == ReadResult::Ok ? (st.st_mode & 07777) : 0600;
  if (!ReplaceFile(target, ini::Serialize(doc), mode, why)) {
    Report(path, "write", why);
    return Outcome::Failed;
  }
  return Outcome::Written;
}

// Writes now, or holds them until FlushProfileWrites on a thread that holds its writes.
BOOL Write(const char* fileName, Edit edit) {
  if (!fileName || !*fileName) return FALSE;
  std::string path = platform::kernel::ProfilePath(fileName);
  const bool inWindowsDirectory = !std::strchr(fileName, '/');
  if (!holding) return Replace(path, inWindowsDirectory, {edit}) == Outcome::Written ? TRUE : FALSE;
  std::string target, why;
  if (!WriteTarget(path, target, why)) {
    Report(path, "write", why);
    return FALSE;
  }
  std::lock_guard guard(heldLock);
  auto it = std::find_if(held.begin(), held.end(), [&](const HeldFile& h) { return h.path == path; });
  if (it == held.end()) it = held.insert(held.end(), HeldFile{path, inWindowsDirectory, {}});
  it->edits.push_back(std::move(edit));
  return TRUE;
}

// Names one after another, each ended by a zero, and one more zero; cut to the buffer.
int CopyNames(const std::vector<std::string>& names, LPSTR buffer, int size) {
  if (size < 2) {
    if (size == 1) buffer[0] = 0;
    return 0;
  }
  int at = 0;
  for (const std::string& name : names) {
    size_t n = strnlen(name.c_str(), name.size());
    if (at + static_cast<int>(n) + 1 > size - 1) {
      // Too long: as much as fits, then the two zeros, the last two bytes of the buffer.
      int room = size - 2 - at;
      if (room > 0) std::memcpy(buffer + at, name.data(), static_cast<size_t>(room));
      buffer[size - 2] = 0;
      buffer[size - 1] = 0;
      return size - 2;
    }
    std::memcpy(buffer + at, name.data(), n);
    at += static_cast<int>(n);
    buffer[at++] = 0;
  }
  buffer[at] = 0;
  return at;
}

int CopyText(const char* text, LPSTR buffer, int size) {
  lstrcpyn(buffer, text, size);
  return lstrlen(buffer);
}

UINT ParseInt(const std::string& text) {
  const char* p = text.c_str();
  bool negative = *p == '-';
  if (negative || *p == '+') ++p;
  uint32_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10 + static_cast<uint32_t>(*p - '0');
  return negative ? 0u - value : value;
}

// [Desktop] keys that the display driver answers for while a session runs.
std::optional<std::string> DesktopValue(LPCSTR section, LPCSTR key) {
  if (!platform::HaveCurrentDriver() || !section || !key || lstrcmpi(section, "Desktop") != 0)
    return std::nullopt;
  if (lstrcmpi(key, "WallPaper") == 0) return platform::CurrentDriver().Desktop().wallpaper;
  if (lstrcmpi(key, "Pattern") == 0) return platform::CurrentDriver().Desktop().pattern;
  if (lstrcmpi(key, "TileWallPaper") == 0)
    return std::string(platform::CurrentDriver().Desktop().tile ? "1" : "0");
  return std::nullopt;
}

constexpr const char* kWinIni = "WIN.INI";

}  // namespace

int GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer,
                            int bufferSize, LPCSTR fileName) {
  if (!buffer || bufferSize <= 0) return 0;
  std::string doc = Load(fileName);
  if (!section) return CopyNames(ini::SectionNames(doc), buffer, bufferSize);
  if (!key) return CopyNames(ini::KeyNames(doc, section), buffer, bufferSize);
  std::optional<std::string> value = ini::Find(doc, section, key);
  return CopyText(value ? value->c_str() : (defaultText ? defaultText : ""), buffer, bufferSize);
}

UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR fileName) {
  if (!section || !key) return static_cast<UINT>(defaultValue);
  std::optional<std::string> value = ini::Find(Load(fileName), section, key);
  return value ? ParseInt(*value) : static_cast<UINT>(defaultValue);
}

BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
  if (!section || !ini::ValidSection(section)) return FALSE;
  if (!key) return Write(fileName, Edit{Edit::RemoveSection, section, {}, {}});
  if (!ini::ValidKey(key)) return FALSE;
  if (!value) return Write(fileName, Edit{Edit::RemoveKey, section, key, {}});
  if (!ini::ValidValue(value)) return FALSE;
  return Write(fileName, Edit{Edit::Set, section, key, value});
}

int GetProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer, int bufferSize) {
  if (!buffer || bufferSize <= 0) return 0;
  if (auto desktop = DesktopValue(section, key))
    return CopyText(desktop->c_str(), buffer, bufferSize);
  return GetPrivateProfileString(section, key, defaultText, buffer, bufferSize, kWinIni);
}

UINT GetProfileInt(LPCSTR section, LPCSTR key, int defaultValue) {
  if (auto desktop = DesktopValue(section, key)) return ParseInt(*desktop);
  return GetPrivateProfileInt(section, key, defaultValue, kWinIni);
}

BOOL WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value) {
  return WritePrivateProfileString(section, key, value, kWinIni);
}

namespace platform {

void HoldProfileWrites() {
  holding = true;
}

void FlushProfileWrites() {
  std::vector<HeldFile> due;
  {
    std::lock_guard guard(heldLock);
    if (held.empty()) return;
    // Only this thread's writes are held, so taking them all is taking its own.
    due.swap(held);
  }
  std::vector<HeldFile> busy;
  for (HeldFile& h : due) {
    // Waited for once; afterwards each flush only tries, so the loop goes on meanwhile.
    const int wait = h.busy ? 0 : FileLock::kLockWaitMs;
    if (Replace(h.path, h.inWindowsDirectory, h.edits, wait) != Outcome::Busy) continue;
    h.busy = true;
    busy.push_back(std::move(h));
  }
  if (busy.empty()) return;
  // Kept for the next flush, before whatever was held since.
  std::lock_guard guard(heldLock);
  for (HeldFile& h : busy) {
    auto it = std::find_if(held.begin(), held.end(), [&](const HeldFile& n) { return n.path == h.path; });
    if (it != held.end()) {
      h.edits.insert(h.edits.end(), it->edits.begin(), it->edits.end());
      *it = std::move(h);
    } else {
      held.push_back(std::move(h));
    }
  }
}

}  // namespace platform

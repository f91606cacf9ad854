// The profile functions on the INI engine: reading, and atomic replacement on writing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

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

enum class ReadResult { Ok, Missing, Error };

ReadResult ReadWhole(const std::string& path, std::string& out) {
  out.clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? ReadResult::Missing : ReadResult::Error;
  struct stat st {};
  if (fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  char chunk[16384];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return ReadResult::Error;
    }
    if (n == 0) break;
    out.append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  return ReadResult::Ok;
}

std::string Load(const char* fileName) {
  std::string bytes;
  if (fileName) ReadWhole(platform::kernel::ProfilePath(fileName), bytes);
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

// Writes `bytes` to a temporary file beside `path`, flushes it and renames it over `path`:
// a crash or a full disk leaves the old file or the new one, never part of either.
bool ReplaceFile(const std::string& path, const std::string& bytes, mode_t mode) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash ? slash : 1);
  std::string temp = path + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, bytes) &&
            !platform::Faulted(ProfileWriteFault::Flush) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && !platform::Faulted(ProfileWriteFault::Rename) &&
       rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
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

template <class Edit>
BOOL Update(const char* fileName, Edit edit) {
  if (!fileName || !*fileName) return FALSE;
  std::string path = platform::kernel::ProfilePath(fileName);
  // A settings file that is a link (kept with other dotfiles) stays a link: replace its target.
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return FALSE;
    path = real;
    std::free(real);
  }
  std::string bytes;
  ReadResult read = ReadWhole(path, bytes);
  if (read == ReadResult::Error) return FALSE;
  // Replacing by rename would get round a file the user made read-only.
  if (read == ReadResult::Ok && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
    return FALSE;
  ini::Document doc = ini::Parse(bytes);
  if (!edit(doc)) return TRUE;  // nothing to change: the file (or its absence) stays
  mode_t mode = 0600;
  if (read == ReadResult::Ok && stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
  if (!std::strchr(fileName, '/') && !platform::kernel::MakeWindowsDirectory()) return FALSE;
  return ReplaceFile(path, ini::Serialize(doc), mode) ? TRUE : FALSE;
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
  if (!key)
    return Update(fileName, [&](ini::Document& d) { return ini::RemoveSection(d, section); });
  if (!ini::ValidKey(key)) return FALSE;
  if (!value)
    return Update(fileName, [&](ini::Document& d) { return ini::RemoveKey(d, section, key); });
  if (!ini::ValidValue(value)) return FALSE;
  return Update(fileName, [&](ini::Document& d) { return ini::SetValue(d, section, key, value); });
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

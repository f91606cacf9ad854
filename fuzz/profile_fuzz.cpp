// libFuzzer target for the profile functions on a real file: a settings file of any bytes is
// read and written through GetPrivateProfileString and WritePrivateProfileString, now or held
// until a flush (as the message loop does), in the order the input says. A written key reads
// back, a deleted one is gone, a deleted section has no keys, and no write leaves anything
// beside the file.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "platform/kernel.h"
#include "platform/program_identity.h"

namespace {

std::string windir;
const char kFile[] = "QUORVEL.INI";

// The input read front to back; what runs out reads as zeros.
struct Input {
  const uint8_t* data;
  size_t size;
  uint8_t Byte() {
    if (!size) return 0;
    --size;
    return *data++;
  }
  // A text of up to `most` bytes, without NULs (the functions take C strings).
  std::string Text(size_t most) {
    size_t n = Byte() % (most + 1);
    std::string s;
    for (size_t i = 0; i < n && size; ++i) {
      char c = static_cast<char>(Byte());
      if (c) s += c;
    }
    return s;
  }
};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string Read(const std::string& section, const char* key, const char* fallback) {
  char buf[4096];
  int n = GetPrivateProfileString(section.c_str(), key, fallback, buf, sizeof buf, kFile);
  if (n < 0 || n >= static_cast<int>(sizeof buf)) std::abort();
  return std::string(buf, static_cast<size_t>(n));
}

void Script(Input in) {
  while (in.size) {
    uint8_t op = in.Byte() % 6;
    std::string section = in.Text(8), key = in.Text(8), value = in.Text(48);
    switch (op) {
      case 0:
        if (WritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(), kFile) &&
            Read(section, key.c_str(), "\x01") != Trim(value))
          std::abort();  // a key written reads back
        break;
      case 1:
        if (WritePrivateProfileString(section.c_str(), key.c_str(), nullptr, kFile) &&
            Read(section, key.c_str(), "\x01") != "\x01")
          std::abort();  // a key deleted is gone
        break;
      case 2:
        if (WritePrivateProfileString(section.c_str(), nullptr, nullptr, kFile) &&
            !Read(section, nullptr, "").empty())
          std::abort();  // a section deleted has no keys
        break;
      case 3:
        Read(section, nullptr, "");
        Read(section, key.c_str(), "");
        break;
      case 4: {
        char names[64];
        GetPrivateProfileString(nullptr, nullptr, "", names, sizeof names, kFile);
        (void)GetPrivateProfileInt(section.c_str(), key.c_str(), 7, kFile);
        break;
      }
      case 5:
        platform::FlushProfileWrites();
        break;
    }
  }
  platform::FlushProfileWrites();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The platform names its folder and messages after a program; the Windows directory is
  // given outright below.
  static const platform::ProgramIdentity kFuzzer{.name = "profile-fuzz",
                                                 .title = "Profile fuzz",
                                                 .windowsDirVariable = "QUORVEL_WINDIR",
                                                 .traceMessagesVariable = "PROFILE_FUZZ_TRACE",
                                                 .lastActivePopupAtom = ""};
  platform::SetProgramIdentity(&kFuzzer);
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) std::abort();
  windir = std::string(cwd) + "/profile-fuzz";
  mkdir(windir.c_str(), 0700);
  setenv("QUORVEL_WINDIR", windir.c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  const bool held = in.Byte() & 1;
  size_t fileSize = in.Byte() * 16u;
  fileSize = fileSize < in.size ? fileSize : in.size;
  std::ofstream(windir + "/" + kFile, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(in.data), static_cast<std::streamsize>(fileSize));
  in.data += fileSize;
  in.size -= fileSize;
  if (held) {
    // Held writes belong to the thread that holds them: one of its own for this input.
    std::thread([&] {
      platform::HoldProfileWrites();
      Script(in);
    }).join();
  } else {
    Script(in);
  }
  // Nothing beside the settings file: no temporary copy, no lock.
  if (DIR* d = opendir(windir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..") &&
          std::strcmp(e->d_name, kFile))
        std::abort();
    closedir(d);
  }
  return 0;
}

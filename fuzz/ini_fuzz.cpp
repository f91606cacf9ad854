// libFuzzer target for the INI reader: any bytes parse, look up, edit and write back without
// a crash, and a file that is only read comes back byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kernel/ini_engine.h"

namespace ini = platform::ini;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ini::Document doc = ini::Parse(bytes);
  if (ini::Serialize(doc) != bytes) std::abort();

  // Names taken from the input itself, so that the lookups meet what is there.
  std::string_view section = bytes.substr(0, std::min<size_t>(size, 8));
  std::string_view key = bytes.substr(std::min<size_t>(size, 8), 8);
  for (const std::string& s : ini::SectionNames(bytes)) {
    for (const std::string& k : ini::KeyNames(bytes, s))
      if (!ini::Find(bytes, s, k)) std::abort();  // a listed key must be found
  }
  (void)ini::Find(bytes, section, key);
  (void)ini::Find(bytes, "Midi", "Speed");

  if (ini::ValidSection(section) && ini::ValidKey(key) && ini::ValidValue(key)) {
    ini::SetValue(doc, section, key, key);
    std::string written = ini::Serialize(doc);
    ini::Document again = ini::Parse(written);
    if (!ini::Find(written, section, key)) std::abort();  // a written key must be readable
    ini::RemoveKey(again, section, key);
    ini::RemoveSection(again, section);
  }
  ini::RemoveKey(doc, "Midi", "Speed");
  ini::RemoveSection(doc, "Alarm");
  (void)ini::Serialize(doc);
  return 0;
}

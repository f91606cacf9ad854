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
  for (const std::string& s : ini::SectionNames(doc)) {
    for (const std::string& k : ini::KeyNames(doc, s)) (void)ini::Find(doc, s, k);
  }
  (void)ini::Find(doc, section, key);
  (void)ini::Find(doc, "Midi", "Speed");

  if (ini::ValidSection(section) && ini::ValidKey(key) && ini::ValidValue(key)) {
    ini::SetValue(doc, section, key, key);
    ini::Document again = ini::Parse(ini::Serialize(doc));
    auto value = ini::Find(again, section, key);
    if (!value) std::abort();  // a written key must be readable
    ini::RemoveKey(again, section, key);
    ini::RemoveSection(again, section);
  }
  ini::RemoveKey(doc, "Midi", "Speed");
  ini::RemoveSection(doc, "Alarm");
  (void)ini::Serialize(doc);
  return 0;
}

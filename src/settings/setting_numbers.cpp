// Numbers in the settings file: decimal digits only, with the wrap of their width.
#include "settings/setting_numbers.h"

#include "common/text_ring.h"
#include "platform/windows.h"

namespace {

// The value text of a key with its spaces removed; false when there is nothing to read.
bool ReadDigits(LPCSTR section, LPCSTR key, char* text, int size) {
  if (GetPrivateProfileString(section, key, "", text, size, kSettingsFileName) == 0) return false;
  StripSpaces(text);
  return text[0] != '\0';
}

// Decimal digits only, accumulated with the wrap of T; false on any other character.
template <class T>
bool ParseDigits(const char* text, T* value) {
  T v = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = static_cast<T>(v * 10u + static_cast<T>(*p - '0'));
  }
  *value = v;
  return true;
}

}  // namespace

uint16_t ReadSettingInt(LPCSTR section, LPCSTR key, uint16_t def, uint16_t low, uint16_t high) {
  char text[128];
  uint16_t value = 0;
  if (!ReadDigits(section, key, text, sizeof text) || !ParseDigits(text, &value)) return def;
  return (value >= low && value <= high) ? value : def;
}

uint32_t ReadSettingLong(LPCSTR section, LPCSTR key, uint32_t def, uint32_t low, uint32_t high) {
  char text[128];
  uint32_t value = 0;
  if (!ReadDigits(section, key, text, sizeof text) || !ParseDigits(text, &value)) return def;
  return (value >= low && value <= high) ? value : def;
}

void WriteSettingInt(LPCSTR section, LPCSTR key, uint16_t value) {
  LPSTR text = NextTextBuffer();
  wsprintf(text, "%u", static_cast<unsigned>(value));
  WritePrivateProfileString(section, key, text, kSettingsFileName);
}

void WriteSettingLong(LPCSTR section, LPCSTR key, uint32_t value) {
  LPSTR text = NextTextBuffer();
  wsprintf(text, "%lu", static_cast<DWORD>(value));
  WritePrivateProfileString(section, key, text, kSettingsFileName);
}

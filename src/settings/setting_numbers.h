// The settings file's name and the rules by which its numbers are read and written; every
// section, [Alarm] included, goes through them.
#pragma once

#include <cstdint>

#include "platform/types.h"

// Always named without a directory, so the profile functions put it in the Windows directory.
inline constexpr const char kSettingsFileName[] = "QUORVEL.INI";

// Only decimal digits (spaces ignored), built with unsigned wrap, then checked against
// low..high; anything else gives the default.
uint16_t ReadSettingInt(LPCSTR section, LPCSTR key, uint16_t def, uint16_t low, uint16_t high);
uint32_t ReadSettingLong(LPCSTR section, LPCSTR key, uint32_t def, uint32_t low, uint32_t high);
// Unsigned decimal, formatted in a TextRing buffer.
void WriteSettingInt(LPCSTR section, LPCSTR key, uint16_t value);
void WriteSettingLong(LPCSTR section, LPCSTR key, uint32_t value);

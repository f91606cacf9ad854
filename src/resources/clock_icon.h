// The program's icon, resource 360: a white clock face showing ten past ten.
#pragma once

#include <array>
#include <cstdint>

namespace resources {

inline constexpr int kClockIconId = 360;
inline constexpr int kClockIconSize = 32;

// 32 x 32 pixels, rows top first, 0xAARRGGBB; alpha 0 where the desktop shows through.
extern const std::array<uint32_t, kClockIconSize * kClockIconSize> kClockIconPixels;

// The same picture as an .ico file image (one 32-bit image with its AND mask), the form the
// icon resource holds.
inline constexpr int kClockIconFileSize =
    6 + 16 + 40 + kClockIconSize * kClockIconSize * 4 + kClockIconSize * kClockIconSize / 8;
extern const std::array<uint8_t, kClockIconFileSize> kClockIconFile;

}  // namespace resources

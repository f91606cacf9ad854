// The icon drawn as a character map, turned into pixels at compile time.
#include "resources/clock_icon.h"

#include <array>

namespace resources {
namespace {

// . clear, o rim (dark blue), w face (white), k ticks and hands (black), r hub (red)
// clang-format off
constexpr const char* kIconMap[kClockIconSize] = {
    "..............oooo..............",
    "..........oooooooooooo..........",
    "........oooooowwwwoooooo........",
    ".......oooowwwwkkwwwwoooo.......",
    ".....oooowwwwwwkkwwwwwwoooo.....",
    "....ooowwkkwwwwkkwwwwkkwwooo....",
    "....oowwwwwwwwwwwwwwwwwwwwoo....",
    "...oowwwwwwwwwwwwwwwwwwwwwwoo...",
    "..ooowwwwwwwwwwwwwwwwwwwwwwooo..",
    "..oowkwwwwwwwwwwwwwwwwwwwwkwoo..",
    ".ooowkwwwwwwwwwwwwwwwwwwkkkwooo.",
    ".oowwwwwwkkkwwwwwwwwwwkkkwwwwoo.",
    ".oowwwwwwkkkkwwwwwwwkkkkwwwwwoo.",
    ".oowwwwwwwkkkkkwwwwkkkwwwwwwwoo.",
    "oowwwwwwwwwwkkkrrkkkwwwwwwwwwwoo",
    "oowkkkwwwwwwwkrrrrwwwwwwwwkkkwoo",
    "oowkkkwwwwwwwwrrrrwwwwwwwwkkkwoo",
    "oowwwwwwwwwwwwwrrwwwwwwwwwwwwwoo",
    ".oowwwwwwwwwwwwwwwwwwwwwwwwwwoo.",
    ".oowwwwwwwwwwwwwwwwwwwwwwwwwwoo.",
    ".oowwwwwwwwwwwwwwwwwwwwwwwwwwoo.",
    ".ooowkwwwwwwwwwwwwwwwwwwwwkwooo.",
    "..oowkwwwwwwwwwwwwwwwwwwwwkwoo..",
    "..ooowwwwwwwwwwwwwwwwwwwwwwooo..",
    "...oowwwwwwwwwwwwwwwwwwwwwwoo...",
    "....oowwwwwwwwwwwwwwwwwwwwoo....",
    "....ooowwkkwwwwkkwwwwkkwwooo....",
    ".....oooowwwwwwkkwwwwwwoooo.....",
    ".......oooowwwwkkwwwwoooo.......",
    "........oooooowwwwoooooo........",
    "..........oooooooooooo..........",
    "..............oooo..............",
};
// clang-format on

constexpr uint32_t ColourOf(char c) {
  switch (c) {
    case 'o':
      return 0xFF1F3A6Eu;
    case 'w':
      return 0xFFFFFFFFu;
    case 'k':
      return 0xFF101010u;
    case 'r':
      return 0xFFC02020u;
    default:
      return 0x00000000u;
  }
}

constexpr std::array<uint32_t, kClockIconSize * kClockIconSize> Paint() {
  std::array<uint32_t, kClockIconSize * kClockIconSize> px{};
  for (int y = 0; y < kClockIconSize; ++y)
    for (int x = 0; x < kClockIconSize; ++x) px[y * kClockIconSize + x] = ColourOf(kIconMap[y][x]);
  return px;
}

constexpr void Put16(std::array<uint8_t, kClockIconFileSize>& f, int at, uint32_t v) {
  f[at] = static_cast<uint8_t>(v);
  f[at + 1] = static_cast<uint8_t>(v >> 8);
}
constexpr void Put32(std::array<uint8_t, kClockIconFileSize>& f, int at, uint32_t v) {
  Put16(f, at, v & 0xFFFF);
  Put16(f, at + 2, v >> 16);
}

// Icon directory, one entry, then the image: header (height doubled for the mask), the
// bottom-up BGRA rows, and the AND mask rows (1 = transparent), also bottom-up.
constexpr std::array<uint8_t, kClockIconFileSize> IcoFile() {
  constexpr int n = kClockIconSize;
  constexpr int imageBytes = kClockIconFileSize - 22;
  const auto px = Paint();
  std::array<uint8_t, kClockIconFileSize> f{};
  Put16(f, 2, 1);  // type: icon
  Put16(f, 4, 1);  // one image
  f[6] = n;
  f[7] = n;
  Put16(f, 10, 1);   // planes
  Put16(f, 12, 32);  // bits per pixel
  Put32(f, 14, imageBytes);
  Put32(f, 18, 22);  // offset of the image
  int at = 22;
  Put32(f, at, 40);
  Put32(f, at + 4, n);
  Put32(f, at + 8, 2 * n);
  Put16(f, at + 12, 1);
  Put16(f, at + 14, 32);
  Put32(f, at + 20, n * n * 4 + n * n / 8);
  at += 40;
  for (int y = n - 1; y >= 0; --y) {
    for (int x = 0; x < n; ++x) {
      const uint32_t c = px[y * n + x];
      f[at++] = static_cast<uint8_t>(c);
      f[at++] = static_cast<uint8_t>(c >> 8);
      f[at++] = static_cast<uint8_t>(c >> 16);
      f[at++] = static_cast<uint8_t>(c >> 24);
    }
  }
  for (int y = n - 1; y >= 0; --y) {
    for (int x = 0; x < n; ++x) {
      if ((px[y * n + x] >> 24) == 0) f[at + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    at += n / 8;
  }
  return f;
}

}  // namespace

const std::array<uint32_t, kClockIconSize* kClockIconSize> kClockIconPixels = Paint();
const std::array<uint8_t, kClockIconFileSize> kClockIconFile = IcoFile();

}  // namespace resources

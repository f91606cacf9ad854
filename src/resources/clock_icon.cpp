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

}  // namespace

const std::array<uint32_t, kClockIconSize* kClockIconSize> kClockIconPixels = Paint();

}  // namespace resources

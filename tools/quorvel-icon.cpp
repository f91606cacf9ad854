// quorvel-icon: the program's icon (resource 360) as a PNG of a given size, for the desktop's
// icon theme.
//
//   quorvel-icon SIZE FILE.png
//
// Each pixel of the result is the average of the part of the 32 x 32 picture it covers, with
// the colours weighted by their opacity, so 16 pixels halve it smoothly, 48 blend the edges
// and 128 give clean 4 x 4 blocks.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/windows.h"
#include "resources/clock_icon.h"

namespace {

std::vector<uint32_t> Scaled(int size) {
  constexpr int n = resources::kClockIconSize;
  std::vector<uint32_t> out(static_cast<size_t>(size) * size);
  // In units of 1/(n*size) of the picture, so that every edge falls on a whole number.
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double a = 0, r = 0, g = 0, b = 0;
      for (int sy = y * n / size; sy * size < (y + 1) * n; ++sy) {
        const int hy = std::min((sy + 1) * size, (y + 1) * n) - std::max(sy * size, y * n);
        for (int sx = x * n / size; sx * size < (x + 1) * n; ++sx) {
          const int wx = std::min((sx + 1) * size, (x + 1) * n) - std::max(sx * size, x * n);
          const uint32_t p = resources::kClockIconPixels[sy * n + sx];
          const double w = double(hy) * wx * (p >> 24) / 255.0;
          a += w;
          r += w * ((p >> 16) & 0xFF);
          g += w * ((p >> 8) & 0xFF);
          b += w * (p & 0xFF);
        }
      }
      const double area = double(n) * n;
      if (a <= 0) continue;  // fully clear
      auto byte = [](double v) { return static_cast<uint32_t>(std::lround(std::min(v, 255.0))); };
      out[static_cast<size_t>(y) * size + x] =
          byte(a / area * 255.0) << 24 | byte(r / a) << 16 | byte(g / a) << 8 | byte(b / a);
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  char* end = nullptr;
  const long size = argc == 3 ? std::strtol(argv[1], &end, 10) : 0;
  if (argc != 3 || *end || size < 1 || size > 1024) {
    std::fputs("usage: quorvel-icon SIZE FILE.png   (SIZE 1-1024 pixels)\n", stderr);
    return 2;
  }
  const std::vector<uint32_t> pixels = Scaled(static_cast<int>(size));
  if (!SaveArgbPng(argv[2], pixels.data(), static_cast<int>(size), static_cast<int>(size))) {
    std::fprintf(stderr, "quorvel-icon: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}

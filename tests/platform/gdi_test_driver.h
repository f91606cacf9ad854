// A small screen for the drawing tests: a configurable screen whose pixels a test sets, so that
// screen reads and device capabilities can be checked without the headless session.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "drivers/driver.h"
#include "platform/windows.h"

namespace gdi_test {

// Provides an in-memory screen driver, a fixture that installs it, and helpers that turn bitmaps
// into values a test can compare. UseScreen builds the driver and hands it to the platform,
// keeping a plain pointer through which a test can set pixels; ReadScreen then copies from those
// pixels. Window calls do nothing, no events arrive and the clock stands at zero, so results do
// not depend on timing or a real desktop.
struct TestScreen : platform::Driver {
  platform::ScreenInfo info;
  // Row by row from the top, one 32-bit value a pixel and no padding: (x, y) is at y * width + x.
  std::vector<uint32_t> pixels;
  explicit TestScreen(platform::ScreenInfo i) : info(i), pixels(size_t(i.width) * i.height, 0) {}
  platform::ScreenInfo Screen() override { return info; }
  void CreateSurface(platform::SurfaceId, const platform::SurfaceDesc&) override {}
  void SetSurfaceTitle(platform::SurfaceId, const std::string&) override {}
  void ConfigureSurface(platform::SurfaceId, const platform::Rect&, bool) override {}
  void RestackSurface(platform::SurfaceId, const platform::StackPlace&) override {}
  void Present(platform::SurfaceId, const uint32_t*, int, const platform::Rect&) override {}
  void DestroySurface(platform::SurfaceId) override {}
  void FocusSurface(platform::SurfaceId) override {}
  // The rectangle must lie within the screen, as nothing is clipped here. The stride counts
  // pixels, not bytes. On a 640-wide screen, left 10 and top 2 start at index 1290.
  bool ReadScreen(const platform::Rect& r, uint32_t* out, int stride) override {
    for (int y = r.top; y < r.bottom; ++y)
      std::memcpy(out + size_t(y - r.top) * stride, &pixels[size_t(y) * info.width + r.left],
                  size_t(r.Width()) * 4);
    return true;
  }
  std::vector<platform::StackEntry> Stacking() override { return {}; }
  std::optional<platform::StackEntry> FindTopLevel(const std::string&,
                                                   const std::string&) override {
    return std::nullopt;
  }
  void RaiseForeign(platform::ForeignId) override {}
  platform::DesktopInfo Desktop() override { return {}; }
  bool KeyIsDown(int) override { return false; }
  void Beep(unsigned) override {}
  int64_t NowMs() override { return 0; }
  uint32_t TickCount() override { return 0; }
  bool PollEvent(platform::Event&) override { return false; }
  void Wait(std::optional<uint32_t>) override {}
  void Wake() override {}
};

// Installs a true-colour (or, with palette, an 8-bit palette) screen for each test.
class GdiTest : public ::testing::Test {
 protected:
  // Not owned: it is valid only while the driver installed by the latest UseScreen is still in
  // place.
  TestScreen* screen = nullptr;
  void UseScreen(int width, int height, bool palette = false, int dpiX = 96, int dpiY = 96) {
    platform::ScreenInfo i;
    i.width = width;
    i.height = height;
    i.dpiX = dpiX;
    i.dpiY = dpiY;
    i.palette = palette;
    i.bitsPerPixel = palette ? 8 : 32;
    auto d = std::make_unique<TestScreen>(i);
    // Taken before the move, which leaves d null.
    screen = d.get();
    platform::SetCurrentDriver(std::move(d));
  }
  // Runs before each test, so a screen changed by one test does not carry over to the next. A test
  // that needs another screen calls UseScreen again.
  void SetUp() override { UseScreen(640, 480); }
};

// A monochrome bitmap as rows of '#' (0, black) and '.' (1, white).
inline HBITMAP MonoFromText(const std::vector<const char*>& rows) {
  // The first row sets the width, so there must be at least one row and none may be shorter.
  int w = static_cast<int>(std::strlen(rows[0])), h = static_cast<int>(rows.size());
  // CreateBitmap expects rows padded to 16 bits: width 6 takes 2 bytes and width 17 takes 4.
  int stride = ((w + 15) / 16) * 2;
  // Zero bits are black, so only '.' has to set one. The leftmost pixel is the high bit: x 9 is
  // 0x40 in byte 1.
  std::vector<uint8_t> bits(size_t(stride) * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (rows[y][x] == '.') bits[y * stride + x / 8] |= uint8_t(0x80 >> (x % 8));
  return CreateBitmap(w, h, 1, 1, bits.data());
}

// The monochrome bitmap's pixels as rows of '#' and '.'.
inline std::vector<std::string> MonoToText(HBITMAP bm) {
  BITMAP info;
  GetObject(bm, sizeof info, &info);
  std::vector<uint8_t> bits(size_t(info.bmWidthBytes) * info.bmHeight);
  GetBitmapBits(bm, static_cast<LONG>(bits.size()), bits.data());
  std::vector<std::string> rows;
  for (int y = 0; y < info.bmHeight; ++y) {
    std::string r;
    // Stops at the pixel width, so padding bits never reach the text.
    for (int x = 0; x < info.bmWidth; ++x)
      r += (bits[y * info.bmWidthBytes + x / 8] >> (7 - x % 8)) & 1 ? '.' : '#';
    rows.push_back(r);
  }
  return rows;
}

// The 32-bit pixels of a colour bitmap, XRGB without the unused byte.
inline std::vector<uint32_t> ColourPixels(HBITMAP bm) {
  BITMAP info;
  GetObject(bm, sizeof info, &info);
  // Rows of 32-bit pixels need no padding, so width times height holds the whole bitmap; other
  // depths do not fit this layout.
  std::vector<uint32_t> px(size_t(info.bmWidth) * info.bmHeight);
  GetBitmapBits(bm, static_cast<LONG>(px.size() * 4), px.data());
  for (uint32_t& p : px) p &= 0xFFFFFF;
  return px;
}

}  // namespace gdi_test

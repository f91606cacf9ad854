/*
 * Reads the clock's state and bitmaps out of the running program and works out, pixel by pixel,
 * what its window should look like. A ClockSession starts the program and finds its window;
 * Picture then copies layout, settings and text ink in one visit to the program and derives where
 * the image sits. ExpectedWindow paints that picture over a given backdrop without calling any
 * drawing code, so the result can be compared with real screen pixels. The free functions convert
 * between bitmaps and plain pixel vectors and serve tests directly as well.
 */
#include "display_harness.h"

#include <cstring>

#include "platform/gdi.h"

namespace display_test {

std::vector<uint32_t> ColourPixels(HBITMAP bitmap, int width, int height) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  LONG size = static_cast<LONG>(pixels.size() * 4);
  EXPECT_EQ(GetBitmapBits(bitmap, size, pixels.data()), size);
  // The top byte carries no colour, so it is cleared to let pixels compare equal to plain 0xRRGGBB
  // values.
  for (uint32_t& p : pixels) p &= 0xFFFFFF;
  return pixels;
}

std::vector<bool> MonoInk(HBITMAP bitmap, int width, int height) {
  // Rows of a device-dependent bitmap are padded to 16 bits: a width of 17 gives 32 / 16 * 2 = 4
  // bytes.
  int rowBytes = (width + 15) / 16 * 2;
  std::vector<uint8_t> bits(static_cast<size_t>(rowBytes) * height);
  LONG size = static_cast<LONG>(bits.size());
  EXPECT_EQ(GetBitmapBits(bitmap, size, bits.data()), size);
  std::vector<bool> ink(static_cast<size_t>(width) * height);
  // The leftmost pixel is the highest bit of its byte, so x = 9 is tested with 0x40 in byte 1.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      ink[y * width + x] = !(bits[y * rowBytes + x / 8] & (0x80 >> (x % 8)));
  return ink;
}

void FillBitmap(HBITMAP bitmap, const RECT& rect, COLORREF colour) {
  HDC dc = CreateCompatibleDC(HDC());
  HGDIOBJ previous = SelectObject(dc, bitmap);
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
  // The bitmap must leave this DC, since it can't be selected into another one while it is still
  // held here.
  SelectObject(dc, previous);
  DeleteDC(dc);
}

ClockSession::ClockSession(const std::string& ini, SessionOptions options) {
  // The INI file has to be among the options before the Session is made, because that runs
  // WinMain.
  if (!ini.empty()) options.windowsFiles.push_back({"QUORVEL.INI", ini});
  session_ = std::make_unique<Session>(WinMain, options);
  clock_ = session_->FindWindow("QuorvelClass", "Quorvel");
}

ClockPicture ClockSession::Picture() {
  ClockPicture p;
  p.window = session_->WindowRect(clock_);
  session_->OnProgram([&] {
    p.layout = ClockLayout;
    p.shadowDx = Drawing.shadowDx;
    p.shadowDy = Drawing.shadowDy;
    p.position = static_cast<int16_t>(DisplaySettings.ClockPosition);
    p.textMode = static_cast<int16_t>(DisplaySettings.ClockText);
    p.ink = MonoInk(Layout.TextBitmap, ClockLayout.textWidth, ClockLayout.textHeight);
  });
  int windowWidth = p.window.right - p.window.left;
  int windowHeight = p.window.bottom - p.window.top;
  int imageWidth = p.layout.drawnWidth + p.shadowDx;
  // Positions run row by row, three to a row: 0 to 2 lie at the top, the rest at the bottom.
  // Position 5 has column 2, so it is the bottom right corner.
  int column = p.position % 3;
  p.origin.x = column == 0   ? 0
               : column == 1 ? (windowWidth - imageWidth) / 2
                             : windowWidth - imageWidth;
  p.origin.y = p.position < 3 ? 0 : windowHeight - p.layout.imageHeight;
  return p;
}

namespace {

constexpr uint8_t kShadowRows[8] = {0x22, 0x88, 0x22, 0x88, 0x44, 0x11, 0x44, 0x11};
constexpr uint8_t kSilkRows[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};

// A set bit means white. The pattern repeats every 8 pixels both ways; x and y must not be
// negative.
bool PatternWhite(const uint8_t (&rows)[8], int x, int y) {
  return rows[y % 8] & (0x80 >> (x % 8));
}

}  // namespace

std::vector<uint32_t> ClockSession::ExpectedWindow(const ClockPicture& p,
                                                   const std::vector<uint32_t>& backdrop) {
  int windowWidth = p.window.right - p.window.left;
  int windowHeight = p.window.bottom - p.window.top;
  const int textWidth = p.layout.textWidth, textHeight = p.layout.textHeight;
  // The text bitmap may be wider than the part drawn, which is taken from its middle: 200 wide
  // with 120 drawn skips 40 columns on the left.
  const int sourceX = (textWidth - p.layout.drawnWidth) / 2;
  const int imageWidth = p.layout.drawnWidth + p.shadowDx;
  // The bounds check is needed because the shadow lookup reaches left of and above the bitmap by
  // the shadow offset.
  auto inkAt = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < textWidth && y < textHeight && p.ink[y * textWidth + x];
  };
  std::vector<uint32_t> expected = backdrop;
  for (int wy = 0; wy < windowHeight; ++wy) {
    for (int wx = 0; wx < windowWidth; ++wx) {
      int ix = wx - p.origin.x, iy = wy - p.origin.y;
      if (ix < 0 || iy < 0 || ix >= imageWidth || iy >= p.layout.imageHeight) continue;
      int mx = ix + sourceX, my = iy;  // mask and text coordinates
      uint32_t& out = expected[wy * windowWidth + wx];
      // The last shadowDx columns of the image can hold only shadow, never text.
      bool ink = ix < p.layout.drawnWidth && inkAt(mx, my);
      switch (p.textMode) {
        // Text wins over its own shadow. The shadow is black only where the pattern bit is clear;
        // elsewhere the backdrop shows through.
        case 0:
          if (ink)
            out = kTextGrey;
          else if (inkAt(mx - p.shadowDx, my - p.shadowDy) && !PatternWhite(kShadowRows, mx, my))
            out = 0;
          break;
        case 1:
          if (ink) out = kTextGrey;
          break;
        default:
          if (ink && !PatternWhite(kSilkRows, mx, my)) out = kTextGrey;
          break;
      }
    }
  }
  return expected;
}

// If no pixel has the colour, the box keeps its starting values and empty() is true. The index
// gives the position: 25 in a width of 10 is x 5, y 2.
Box BoxOf(const std::vector<uint32_t>& pixels, int width, uint32_t colour) {
  Box box;
  for (size_t i = 0; i < pixels.size(); ++i) {
    if (pixels[i] != colour) continue;
    int x = static_cast<int>(i % width), y = static_cast<int>(i / width);
    box.left = std::min(box.left, x);
    box.right = std::max(box.right, x);
    box.top = std::min(box.top, y);
    box.bottom = std::max(box.bottom, y);
  }
  return box;
}

}  // namespace display_test

// Palettes on true-colour and palette screens, and device-independent copies of bitmaps.
#include <set>

#include "gdi_test_driver.h"

using gdi_test::GdiTest;

namespace {

struct Pal {
  std::vector<uint8_t> mem;
  LOGPALETTE* lp;
  explicit Pal(std::vector<PALETTEENTRY> entries)
      : mem(sizeof(LOGPALETTE) + entries.size() * sizeof(PALETTEENTRY)),
        lp(reinterpret_cast<LOGPALETTE*>(mem.data())) {
    lp->palVersion = 0x300;
    lp->palNumEntries = static_cast<WORD>(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) lp->palPalEntry[i] = entries[i];
  }
};

TEST_F(GdiTest, OnATrueColourScreenRealizingChangesNothing) {
  Pal p({{10, 20, 30, 0}, {40, 50, 60, 0}});
  HPALETTE pal = CreatePalette(p.lp);
  ASSERT_TRUE(pal);
  HDC screen = GetDC(HWND());
  EXPECT_FALSE(GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE);
  HPALETTE old = SelectPalette(screen, pal, FALSE);
  EXPECT_TRUE(old);
  EXPECT_EQ(RealizePalette(screen), 0u);
  PALETTEENTRY sys[256];
  EXPECT_EQ(GetSystemPaletteEntries(screen, 0, 256, sys), 0u);
  SelectPalette(screen, old, TRUE);
  ReleaseDC(HWND(), screen);
  EXPECT_TRUE(DeleteObject(pal));
}

TEST_F(GdiTest, OnAPaletteScreenTheForegroundPaletteTakesFreeEntries) {
  UseScreen(640, 480, true);
  HDC screen = GetDC(HWND());
  ASSERT_TRUE(GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE);
  PALETTEENTRY before[256];
  ASSERT_EQ(GetSystemPaletteEntries(screen, 0, 256, before), 256u);
  // The reserved colours: black first, white last.
  EXPECT_EQ(before[0].peRed + before[0].peGreen + before[0].peBlue, 0);
  EXPECT_EQ(before[255].peRed & before[255].peGreen & before[255].peBlue, 255);

  Pal p({{0, 0, 0, 0}, {11, 22, 33, 0}, {44, 55, 66, 0}, {77, 88, 99, 0}});
  HPALETTE pal = CreatePalette(p.lp);
  HPALETTE old = SelectPalette(screen, pal, FALSE);
  // Black is already there; three new colours take three entries.
  EXPECT_EQ(RealizePalette(screen), 3u);
  EXPECT_EQ(RealizePalette(screen), 0u);
  PALETTEENTRY after[256];
  GetSystemPaletteEntries(screen, 0, 256, after);
  std::set<uint32_t> colours;
  for (const PALETTEENTRY& e : after) colours.insert(RGB(e.peRed, e.peGreen, e.peBlue));
  for (COLORREF c : {RGB(11, 22, 33), RGB(44, 55, 66), RGB(77, 88, 99)})
    EXPECT_TRUE(colours.count(c));

  // Resized and refilled, as a capture does it.
  ASSERT_TRUE(ResizePalette(pal, 2));
  PALETTEENTRY fresh[2] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
  EXPECT_EQ(SetPaletteEntries(pal, 0, 2, fresh), 2u);
  EXPECT_EQ(GetPaletteEntries(pal, 0, 0, nullptr), 2u);
  EXPECT_EQ(GetNearestPaletteIndex(pal, RGB(4, 5, 7)), 1u);
  EXPECT_EQ(RealizePalette(screen), 2u);
  SelectPalette(screen, old, TRUE);
  // Selected palettes stay; a deselected one may go.
  ReleaseDC(HWND(), screen);
  EXPECT_TRUE(DeleteObject(pal));
}

TEST_F(GdiTest, EightBitDibsTakeTheirColourTableFromTheDCsPalette) {
  Pal p({{0, 0, 0, 0}, {200, 10, 10, 0}, {10, 200, 10, 0}, {10, 10, 200, 0}});
  HPALETTE pal = CreatePalette(p.lp);
  HDC dc = CreateCompatibleDC(HDC());
  HDC screen = GetDC(HWND());
  const int W = 5, H = 2;
  HBITMAP bm = CreateCompatibleBitmap(screen, W, H);
  ReleaseDC(HWND(), screen);
  // Top row: black, red, green, blue, red; bottom row: near-blue (maps to blue), then black.
  uint32_t px[W * H] = {0, 0xC80A0A, 0x0AC80A, 0x0A0AC8, 0xC80A0A, 0x0A0AC7, 0, 0, 0, 0};
  SetBitmapBits(bm, sizeof px, px);
  HPALETTE oldPal = SelectPalette(dc, pal, FALSE);
  HGDIOBJ oldBm = SelectObject(dc, bm);  // selected, as during a capture

  std::vector<uint8_t> block(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
  auto* info = reinterpret_cast<BITMAPINFO*>(block.data());
  info->bmiHeader.biSize = 40;
  info->bmiHeader.biWidth = W;
  info->bmiHeader.biHeight = H;
  info->bmiHeader.biPlanes = 1;
  info->bmiHeader.biBitCount = 8;
  const int rowBytes = (W * 8 + 31) / 32 * 4;
  info->bmiHeader.biSizeImage = rowBytes * H;
  std::vector<uint8_t> bits(rowBytes * H + 1, 0xEE);
  EXPECT_EQ(GetDIBits(dc, bm, 0, H, bits.data(), info, DIB_RGB_COLORS), H);
  EXPECT_EQ(info->bmiColors[1].rgbRed, 200);
  EXPECT_EQ(info->bmiColors[1].rgbGreen, 10);
  EXPECT_EQ(info->bmiColors[3].rgbBlue, 200);
  // Bottom-up: the first row of the DIB is the bitmap's last; rows padded to four bytes.
  EXPECT_EQ(std::vector<uint8_t>(bits.begin(), bits.begin() + rowBytes),
            (std::vector<uint8_t>{3, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(bits.begin() + rowBytes, bits.begin() + 2 * rowBytes),
            (std::vector<uint8_t>{0, 1, 2, 3, 1, 0, 0, 0}));
  EXPECT_EQ(bits[rowBytes * H], 0xEE);  // nothing beyond the image

  // 32 bits per pixel: blue, green, red, 0.
  info->bmiHeader.biBitCount = 32;
  std::vector<uint32_t> deep(W * H);
  EXPECT_EQ(GetDIBits(dc, bm, 0, H, deep.data(), info, DIB_RGB_COLORS), H);
  EXPECT_EQ(deep[W + 1], 0xC80A0Au);  // top row, second pixel
  EXPECT_EQ(deep[0], 0x0A0AC7u);
  // Asking for more lines than there are gives what there is.
  EXPECT_EQ(GetDIBits(dc, bm, 1, 10, deep.data(), info, DIB_RGB_COLORS), 1);

  SelectObject(dc, oldBm);
  SelectPalette(dc, oldPal, TRUE);
  DeleteDC(dc);
  EXPECT_TRUE(DeleteObject(bm));
  EXPECT_TRUE(DeleteObject(pal));
}

}  // namespace

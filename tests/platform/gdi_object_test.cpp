// Drawing objects: selection, deletion, saved DC states, failing creation; PNG output.
#include <png.h>

#include <cstdio>
#include <functional>

#include "gdi_test_driver.h"
#include "platform/kernel.h"

using gdi_test::ColourPixels;
using gdi_test::GdiTest;

namespace {

TEST_F(GdiTest, SelectObjectReturnsWhatItReplaced) {
  HDC dc = CreateCompatibleDC(HDC());
  HBRUSH a = CreateSolidBrush(RGB(1, 2, 3)), b = CreateSolidBrush(RGB(4, 5, 6));
  HGDIOBJ first = SelectObject(dc, a);
  EXPECT_EQ(first, GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(SelectObject(dc, b), HGDIOBJ(a));
  EXPECT_EQ(SelectObject(dc, first), HGDIOBJ(b));
  HBITMAP bm = CreateBitmap(4, 4, 1, 1, nullptr);
  HGDIOBJ defaultBitmap = SelectObject(dc, bm);
  EXPECT_TRUE(defaultBitmap);
  EXPECT_EQ(SelectObject(dc, defaultBitmap), HGDIOBJ(bm));
  EXPECT_FALSE(SelectObject(dc, HGDIOBJ()));
  DeleteDC(dc);
  for (HGDIOBJ o : {HGDIOBJ(a), HGDIOBJ(b), HGDIOBJ(bm)}) EXPECT_TRUE(DeleteObject(o));
}

TEST_F(GdiTest, SelectedObjectsAreNotDeleted) {
  HDC dc = CreateCompatibleDC(HDC()), other = CreateCompatibleDC(HDC());
  HBRUSH brush = CreateSolidBrush(RGB(9, 9, 9));
  HBITMAP bm = CreateBitmap(8, 8, 1, 32, nullptr);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  HGDIOBJ oldBitmap = SelectObject(dc, bm);
  EXPECT_FALSE(DeleteObject(brush));
  EXPECT_FALSE(DeleteObject(bm));
  // A bitmap is in one DC at a time.
  EXPECT_FALSE(SelectObject(other, bm));
  // Still there and usable.
  RECT r{0, 0, 8, 8};
  EXPECT_TRUE(FillRect(dc, &r, brush));
  EXPECT_EQ(ColourPixels(bm)[63], 0x090909u);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldBitmap);
  EXPECT_TRUE(SelectObject(other, bm));
  SelectObject(other, oldBitmap);
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_TRUE(DeleteObject(bm));
  DeleteDC(dc);
  DeleteDC(other);
}

TEST_F(GdiTest, DeletingNothingOrTwiceIsHarmless) {
  EXPECT_FALSE(DeleteObject(HGDIOBJ()));
  HBRUSH a = CreateSolidBrush(RGB(1, 1, 1));
  EXPECT_TRUE(DeleteObject(a));
  EXPECT_FALSE(DeleteObject(a));
  // A new object may take the old place, but never the old handle.
  HBRUSH b = CreateSolidBrush(RGB(2, 2, 2));
  EXPECT_NE(a, b);
  LOGBRUSH lb;
  EXPECT_EQ(GetObject(a, sizeof lb, &lb), 0);
  EXPECT_EQ(GetObject(b, sizeof lb, &lb), static_cast<int>(sizeof lb));
  EXPECT_EQ(lb.lbColor, RGB(2, 2, 2));
  // Stock objects survive being deleted.
  HGDIOBJ white = GetStockObject(WHITE_BRUSH);
  DeleteObject(white);
  EXPECT_EQ(GetObject(white, sizeof lb, &lb), static_cast<int>(sizeof lb));
  EXPECT_EQ(lb.lbColor, RGB(255, 255, 255));
  EXPECT_FALSE(DeleteDC(HDC()));
  EXPECT_TRUE(DeleteObject(b));
}

TEST_F(GdiTest, SaveDCAndRestoreDCBringBackTheAttributes) {
  HDC dc = CreateCompatibleDC(HDC());
  HBRUSH brush = CreateSolidBrush(RGB(7, 7, 7));
  SetTextColor(dc, RGB(1, 0, 0));
  int level = SaveDC(dc);
  EXPECT_EQ(level, 1);
  HGDIOBJ old = SelectObject(dc, brush);
  SetTextColor(dc, RGB(2, 0, 0));
  SetBkColor(dc, RGB(3, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_BASELINE);
  EXPECT_EQ(SaveDC(dc), 2);
  SetTextColor(dc, RGB(4, 0, 0));
  EXPECT_TRUE(RestoreDC(dc, -1));
  EXPECT_EQ(GetTextColor(dc), RGB(2, 0, 0));
  EXPECT_TRUE(RestoreDC(dc, level));
  EXPECT_EQ(GetTextColor(dc), RGB(1, 0, 0));
  EXPECT_EQ(GetBkColor(dc), RGB(255, 255, 255));
  EXPECT_EQ(GetBkMode(dc), OPAQUE);
  EXPECT_EQ(GetTextAlign(dc), TA_LEFT | TA_TOP);
  EXPECT_FALSE(RestoreDC(dc, 1));  // nothing saved any more
  // The brush went with the restore, so it may go.
  EXPECT_NE(SelectObject(dc, old), HGDIOBJ(brush));
  EXPECT_TRUE(DeleteObject(brush));
  DeleteDC(dc);
}

TEST_F(GdiTest, EveryCreationCanFailThroughTheSwitch) {
  HBITMAP pattern = CreateBitmap(8, 8, 1, 1, nullptr);
  HDC screen = GetDC(HWND());
  LOGFONT lf;
  lf.lfHeight = -12;
  std::strcpy(lf.lfFaceName, "Arial");
  struct {
    PALETTEENTRY e[1];
  } entries;
  LOGPALETTE lp;
  lp.palNumEntries = 1;
  lp.palPalEntry[0] = entries.e[0];
  const std::pair<const char*, std::function<uint32_t()>> creations[] = {
      {"CreateCompatibleDC", [&] { return CreateCompatibleDC(screen).value; }},
      {"GetDC", [&] { return GetDC(HWND()).value; }},
      {"CreateBitmap", [&] { return CreateBitmap(8, 8, 1, 1, nullptr).value; }},
      {"CreateCompatibleBitmap", [&] { return CreateCompatibleBitmap(screen, 8, 8).value; }},
      {"CreateSolidBrush", [&] { return CreateSolidBrush(0).value; }},
      {"CreatePatternBrush", [&] { return CreatePatternBrush(pattern).value; }},
      {"CreatePen", [&] { return CreatePen(PS_SOLID, 1, 0).value; }},
      {"CreateFontIndirect", [&] { return CreateFontIndirect(&lf).value; }},
      {"CreateRectRgn", [&] { return CreateRectRgn(0, 0, 1, 1).value; }},
      {"CreatePalette", [&] { return CreatePalette(&lp).value; }},
  };
  for (const auto& [name, create] : creations) {
    SCOPED_TRACE(name);
    platform::FailNthResourceCreation(1);
    EXPECT_EQ(create(), 0u);
    EXPECT_EQ(platform::ResourceCreationCount(), 1u);
    // The next one succeeds, and nothing of the failed one is left behind.
    uint32_t made = create();
    EXPECT_NE(made, 0u);
    EXPECT_EQ(platform::ResourceCreationCount(), 2u);
    if (std::string(name) == "GetDC")
      ReleaseDC(HWND(), HDC(made));
    else if (std::string(name) == "CreateCompatibleDC")
      DeleteDC(HDC(made));
    else
      EXPECT_TRUE(DeleteObject(HGDIOBJ(made)));
  }
  platform::FailNthResourceCreation(0);
  ReleaseDC(HWND(), screen);
  DeleteObject(pattern);
}

TEST_F(GdiTest, OversizedOrOddBitmapsAreRefused) {
  EXPECT_FALSE(CreateBitmap(-1, 4, 1, 1, nullptr));
  EXPECT_FALSE(CreateBitmap(100000, 4, 1, 1, nullptr));
  EXPECT_FALSE(CreateBitmap(30000, 30000, 1, 32, nullptr));
  EXPECT_FALSE(CreateBitmap(4, 4, 1, 4, nullptr));
  HBITMAP tiny = CreateBitmap(0, 0, 1, 32, nullptr);  // a 1 x 1 monochrome bitmap
  BITMAP info;
  ASSERT_EQ(GetObject(tiny, sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmWidth, 1);
  EXPECT_EQ(info.bmBitsPixel, 1);
  DeleteObject(tiny);
}

TEST_F(GdiTest, MonochromeBitsArePaddedToSixteenBitsLeftmostPixelHigh) {
  const uint8_t bits[] = {0x80, 0x01, 0xAA, 0x55, 0xFF, 0x00};  // 3 rows of 9 pixels
  HBITMAP bm = CreateBitmap(9, 3, 1, 1, bits);
  BITMAP info;
  GetObject(bm, sizeof info, &info);
  EXPECT_EQ(info.bmWidthBytes, 2);
  auto rows = gdi_test::MonoToText(bm);
  EXPECT_EQ(rows, (std::vector<std::string>{".########", ".#.#.#.##", "........#"}));
  uint8_t back[6] = {};
  EXPECT_EQ(GetBitmapBits(bm, sizeof back, back), 6);
  EXPECT_EQ(std::memcmp(back, bits, 6), 0);
  DeleteObject(bm);
}

std::vector<uint32_t> ReadPng(const char* path, int& w, int& h) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  std::vector<uint32_t> px;
  if (!png_image_begin_read_from_file(&image, path)) return px;
  image.format = PNG_FORMAT_BGRA;
  w = image.width;
  h = image.height;
  px.resize(size_t(w) * h);
  png_image_finish_read(&image, nullptr, px.data(), 0, nullptr);
  for (uint32_t& p : px) p &= 0xFFFFFF;
  return px;
}

TEST_F(GdiTest, BitmapsAndDCsAreWrittenAsPng) {
  HBITMAP bm = CreateBitmap(3, 2, 1, 32, nullptr);
  uint32_t px[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xFFFFFF, 0};
  SetBitmapBits(bm, sizeof px, px);
  std::string path = ::testing::TempDir() + "gdi_png_test.png";
  ASSERT_TRUE(SaveBitmapPng(bm, path.c_str()));
  int w = 0, h = 0;
  EXPECT_EQ(ReadPng(path.c_str(), w, h), std::vector<uint32_t>(px, px + 6));
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);

  HBITMAP mono = gdi_test::MonoFromText({"#.", ".#"});
  HDC dc = CreateCompatibleDC(HDC());
  HGDIOBJ old = SelectObject(dc, mono);
  ASSERT_TRUE(SaveDCPng(dc, path.c_str()));
  EXPECT_EQ(ReadPng(path.c_str(), w, h), (std::vector<uint32_t>{0, 0xFFFFFF, 0xFFFFFF, 0}));
  SelectObject(dc, old);
  DeleteDC(dc);
  EXPECT_FALSE(SaveBitmapPng(bm, "/nonexistent-dir/x.png"));
  std::remove(path.c_str());
  DeleteObject(bm);
  DeleteObject(mono);
}

}  // namespace

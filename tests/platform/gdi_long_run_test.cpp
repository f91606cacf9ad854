// A clock runs for days: creating and deleting drawing objects over and over must not make the
// process grow. Counted in heap bytes in use, which covers FreeType and fontconfig too.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "drivers/headless/headless_driver.h"
#include "gdi_test_driver.h"
#include "platform/windows.h"

using gdi_test::GdiTest;

namespace {

// One round of what the clock and the controls do, varied by `i` over a short cycle.
void OneRound(int i) {
  static const char* const kFaces[] = {"Arial", "Times New Roman", "DejaVu Sans", "System"};
  LOGFONT lf;
  lf.lfHeight = static_cast<int16_t>(i % 3 == 0 ? 13 + i % 4 : -(20 + i % 4 * 7));
  lf.lfWeight = static_cast<int16_t>(i & 1 ? FW_BOLD : FW_NORMAL);
  lf.lfItalic = (i >> 1) & 1;
  std::strncpy(lf.lfFaceName, kFaces[(i >> 2) & 3], LF_FACESIZE - 1);
  HFONT font = CreateFontIndirect(&lf);
  HDC screen = GetDC(HWND());
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP mono = CreateBitmap(96, 40, 1, 1, nullptr);
  HBITMAP colour = CreateCompatibleBitmap(screen, 96, 40);
  ReleaseDC(HWND(), screen);
  SaveDC(dc);  // left unrestored: deleting the DC must drop it too
  HGDIOBJ oldFont = SelectObject(dc, font);
  HGDIOBJ oldBitmap = SelectObject(dc, i & 8 ? colour : mono);
  PatBlt(dc, 0, 0, 96, 40, WHITENESS);
  TextOut(dc, 2, 1, "12:59", 5);
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  ABC abc[10];
  GetCharABCWidths(dc, '0', '9', abc);
  GetTextExtent(dc, "Wednesday", 9);
  char face[LF_FACESIZE];
  GetTextFace(dc, sizeof face, face);
  if (i % 16 == 0)  // as the font chooser lists the families
    EnumFontFamilies(
        dc, i % 32 ? nullptr : "DejaVu Sans",
        [](const LOGFONT*, const TEXTMETRIC*, int, LPARAM) { return 1; }, 0);

  uint8_t rows[16] = {0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0};
  HBITMAP patternBits = CreateBitmap(8, 8, 1, 1, rows);
  HBRUSH pattern = CreatePatternBrush(patternBits);
  DeleteObject(patternBits);
  HRGN a = CreateRectRgn(0, 0, 40 + i % 5, 30), b = CreateRectRgn(10, 10, 90, 20);
  CombineRgn(a, a, b, RGN_XOR);
  FillRgn(dc, a, pattern);
  SelectClipRgn(dc, b);
  BitBlt(dc, 0, 0, 96, 40, dc, 1, 1, SRCCOPY);

  LOGPALETTE lp;
  lp.palNumEntries = 1;
  HPALETTE palette = CreatePalette(&lp);
  ResizePalette(palette, 16 + i % 3);
  HPALETTE oldPalette = SelectPalette(dc, palette, FALSE);
  RealizePalette(dc);
  SelectPalette(dc, oldPalette, TRUE);

  SelectObject(dc, oldFont);
  SelectObject(dc, oldBitmap);
  DeleteDC(dc);
  for (HGDIOBJ o : {HGDIOBJ(font), HGDIOBJ(mono), HGDIOBJ(colour), HGDIOBJ(pattern), HGDIOBJ(a),
                    HGDIOBJ(b), HGDIOBJ(palette)})
    EXPECT_TRUE(DeleteObject(o));
}

size_t HeapInUse() {
  return mallinfo2().uordblks;
}

// A window's paint: its DC, a fill, anti-aliased text, and the screen read back through it.
LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return DefWindowProc(hwnd, msg, wp, lp);
}

void WindowRound(int i) {
  static HWND window = [] {
    platform::HeadlessOptions o;
    o.screen.width = 320;
    o.screen.height = 240;
    platform::SetCurrentDriver(std::make_unique<platform::HeadlessDriver>(o));
    WNDCLASS wc;
    wc.lpfnWndProc = WindowProc;
    wc.lpszClassName = "GdiLongRun";
    RegisterClass(&wc);
    HWND w = CreateWindow("GdiLongRun", "gdi", WS_POPUP, 40, 30, 64, 32, HWND(), HMENU(),
                          HINSTANCE(), nullptr);
    ShowWindow(w, SW_SHOWNA);
    return w;
  }();
  HDC dc = GetDC(window);
  RECT all{0, 0, 64, 32};
  FillRect(dc, &all, HBRUSH(GetStockObject(i & 1 ? WHITE_BRUSH : LTGRAY_BRUSH)));
  LOGFONT lf;
  lf.lfHeight = static_cast<int16_t>(-(12 + i % 4));
  std::strncpy(lf.lfFaceName, "Arial", LF_FACESIZE - 1);
  HFONT font = CreateFontIndirect(&lf);
  HGDIOBJ oldFont = SelectObject(dc, font);
  TextOut(dc, 2, 2, "Alarm 12:59", 11);
  SelectObject(dc, oldFont);
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP capture = CreateCompatibleBitmap(dc, 64, 32);
  HGDIOBJ oldBitmap = SelectObject(mem, capture);
  BitBlt(mem, 0, 0, 64, 32, dc, 0, 0, SRCCOPY);
  SelectObject(mem, oldBitmap);
  DeleteDC(mem);
  ReleaseDC(window, dc);
  EXPECT_TRUE(DeleteObject(font));
  EXPECT_TRUE(DeleteObject(capture));
}

// Runs the rounds in a child started without glibc's per-thread cache, which keeps freed
// blocks counted as in use; there the figures are exact. The child exits 0 when nothing grew.
void ExpectNoGrowth(void (*round)(int)) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setenv("GLIBC_TUNABLES", "glibc.malloc.tcache_count=0", 1);
  EXPECT_EXIT(
      {
        // Under a sanitizer's allocator there are no figures; its leak check covers this.
        if (HeapInUse() == 0) std::exit(0);
        // Two cycles reach the steady state of every cache (glyphs, fontconfig's, the table).
        for (int i = 0; i < 64; ++i) round(i);
        const size_t settled = HeapInUse();
        for (int i = 0; i < 800; ++i) round(i);
        const size_t after = HeapInUse();
        std::fprintf(stderr, "settled at %zu, after the rounds %zu\n", settled, after);
        std::exit(after <= settled + 256 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  unsetenv("GLIBC_TUNABLES");
}

using GdiLongRunDeathTest = GdiTest;

TEST_F(GdiLongRunDeathTest, CreatingAndDeletingObjectsForDaysDoesNotGrow) {
  ExpectNoGrowth(OneRound);
}

TEST_F(GdiLongRunDeathTest, PaintingAWindowForDaysDoesNotGrow) {
  ExpectNoGrowth(WindowRound);
}

}  // namespace

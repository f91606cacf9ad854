// Window and screen DCs over the headless driver: drawing reaches the window's pixels on the
// screen, and a window DC used as a source reads the screen under the window.
#include <gtest/gtest.h>

#include "drivers/headless/headless_driver.h"
#include "gdi_test_driver.h"
#include "platform/windows.h"

namespace {

LRESULT TestProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return DefWindowProc(hwnd, msg, wp, lp);
}

// The headless screen, noting each rectangle the platform presents.
struct PresentLog : platform::HeadlessDriver {
  using HeadlessDriver::HeadlessDriver;
  std::vector<platform::Rect> presented;
  void Present(platform::SurfaceId id, const uint32_t* pixels, int stride,
               const platform::Rect& dirty) override {
    presented.push_back(dirty);
    HeadlessDriver::Present(id, pixels, stride, dirty);
  }
};

class WindowDC : public ::testing::Test {
 protected:
  PresentLog* driver = nullptr;
  HWND window;
  static constexpr int kX = 40, kY = 30, kW = 64, kH = 32;

  void Start(bool palette = false) {
    platform::HeadlessOptions o;
    o.screen.width = 320;
    o.screen.height = 240;
    o.screen.palette = palette;
    o.screen.bitsPerPixel = palette ? 8 : 32;
    auto d = std::make_unique<PresentLog>(o);
    driver = d.get();
    platform::SetCurrentDriver(std::move(d));
    driver->SetWallpaperColor(0x123456);
    static bool registered = false;
    if (!registered) {
      WNDCLASS wc;
      wc.lpfnWndProc = TestProc;
      wc.lpszClassName = "GdiTestWindow";
      ASSERT_TRUE(RegisterClass(&wc));
      registered = true;
    }
    window = CreateWindow("GdiTestWindow", "gdi", WS_POPUP, kX, kY, kW, kH, HWND(), HMENU(),
                          HINSTANCE(), nullptr);
    ASSERT_TRUE(window);
  }
  void SetUp() override { Start(); }
  void TearDown() override {
    if (window) DestroyWindow(window);
  }
};

TEST_F(WindowDC, DrawingReachesTheScreenWhenTheDCIsReleased) {
  ShowWindow(window, SW_SHOWNA);
  HDC dc = GetDC(window);
  ASSERT_TRUE(dc);
  RECT all{0, 0, kW, kH}, part{4, 2, 10, 8};
  FillRect(dc, &all, HBRUSH(GetStockObject(WHITE_BRUSH)));
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &part, red);
  // Beyond the client area nothing is drawn.
  RECT outside{-20, -20, kW + 20, 1};
  FillRect(dc, &outside, red);
  EXPECT_EQ(ReleaseDC(window, dc), 1);
  EXPECT_EQ(driver->PixelAt(kX + 4, kY + 2), 0xFF0000u);
  EXPECT_EQ(driver->PixelAt(kX + 9, kY + 7), 0xFF0000u);
  EXPECT_EQ(driver->PixelAt(kX + 10, kY + 8), 0xFFFFFFu);
  EXPECT_EQ(driver->PixelAt(kX + 20, kY), 0xFF0000u);
  EXPECT_EQ(driver->PixelAt(kX - 1, kY - 1), 0x123456u);
  EXPECT_EQ(driver->PixelAt(kX + kW, kY), 0x123456u);
  EXPECT_TRUE(DeleteObject(red));
}

// A program that redraws its whole window from a bitmap each time has only the pixels that
// differ sent to the screen; a new or resized window's store is sent whole once.
TEST_F(WindowDC, ACopyIntoTheWindowPresentsOnlyWhatChanged) {
  ShowWindow(window, SW_SHOWNA);
  HDC dc = GetDC(window);
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP picture = CreateCompatibleBitmap(dc, kW + 8, kH);
  HGDIOBJ old = SelectObject(mem, picture);
  RECT all{0, 0, kW + 8, kH};
  FillRect(mem, &all, HBRUSH(GetStockObject(WHITE_BRUSH)));
  auto copyIn = [&] {
    driver->presented.clear();
    HDC wdc = GetDC(window);
    BitBlt(wdc, 0, 0, kW + 8, kH, mem, 0, 0, SRCCOPY);
    ReleaseDC(window, wdc);
  };
  using R = platform::Rect;
  auto same = [](const std::vector<R>& v, std::vector<R> want) {
    if (v.size() != want.size()) return false;
    for (size_t i = 0; i < v.size(); ++i)
      if (v[i].left != want[i].left || v[i].top != want[i].top || v[i].right != want[i].right ||
          v[i].bottom != want[i].bottom)
        return false;
    return true;
  };
  ReleaseDC(window, dc);
  copyIn();
  EXPECT_TRUE(same(driver->presented, {R{0, 0, kW, kH}}));
  EXPECT_EQ(driver->PixelAt(kX + kW - 1, kY + kH - 1), 0xFFFFFFu);

  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT dot{5, 3, 8, 5};
  FillRect(mem, &dot, red);
  copyIn();
  EXPECT_TRUE(same(driver->presented, {R{5, 3, 8, 5}}));
  EXPECT_EQ(driver->PixelAt(kX + 5, kY + 3), 0xFF0000u);
  EXPECT_EQ(driver->PixelAt(kX + 7, kY + 4), 0xFF0000u);
  EXPECT_EQ(driver->PixelAt(kX + 8, kY + 4), 0xFFFFFFu);

  copyIn();
  EXPECT_TRUE(driver->presented.empty());

  // Wider: the old part is unchanged in the store, but the screen has not shown the new one.
  SetWindowPos(window, HWND(), 0, 0, kW + 8, kH, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  copyIn();
  EXPECT_TRUE(same(driver->presented, {R{0, 0, kW + 8, kH}}));
  EXPECT_EQ(driver->PixelAt(kX + kW + 7, kY), 0xFFFFFFu);

  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(picture);
  DeleteObject(red);
}

TEST_F(WindowDC, AsASourceItReadsTheScreenUnderTheHiddenWindow) {
  ShowWindow(window, SW_SHOWNA);
  HDC dc = GetDC(window);
  RECT all{0, 0, kW, kH};
  FillRect(dc, &all, HBRUSH(GetStockObject(BLACK_BRUSH)));
  ReleaseDC(window, dc);
  // Another program's window over the right half of ours.
  driver->AddForeign({kX + kW / 2, kY - 10, kX + kW + 10, kY + kH + 10}, 0x00FF00, "Other", "o");
  ShowWindow(window, SW_HIDE);

  dc = GetDC(window);
  ASSERT_TRUE(dc);
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP capture = CreateCompatibleBitmap(dc, kW, kH);
  HGDIOBJ old = SelectObject(mem, capture);
  ASSERT_TRUE(BitBlt(mem, 0, 0, kW, kH, dc, 0, 0, SRCCOPY));
  SelectObject(mem, old);
  DeleteDC(mem);
  ReleaseDC(window, dc);
  std::vector<uint32_t> px = gdi_test::ColourPixels(capture);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      ASSERT_EQ(px[y * kW + x], x < kW / 2 ? 0x123456u : 0x00FF00u) << x << "," << y;
  DeleteObject(capture);
}

// The driver hears before the screen is read under a hidden window, so that it can let the
// programs the hide uncovered repaint; a read under a shown window needs no such wait.
TEST_F(WindowDC, AReadUnderTheHiddenWindowIsAnnouncedToTheDriver) {
  for (bool shown : {true, false}) {
    ShowWindow(window, shown ? SW_SHOWNA : SW_HIDE);
    size_t before = driver->Captures().size();
    HDC dc = GetDC(window);
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP capture = CreateCompatibleBitmap(dc, kW, kH);
    HGDIOBJ old = SelectObject(mem, capture);
    ASSERT_TRUE(BitBlt(mem, 0, 0, kW, kH, dc, 0, 0, SRCCOPY));
    SelectObject(mem, old);
    DeleteDC(mem);
    ReleaseDC(window, dc);
    DeleteObject(capture);
    std::vector<platform::Rect> captures = driver->Captures();
    if (shown) {
      EXPECT_EQ(captures.size(), before) << "the window itself is on the screen";
      continue;
    }
    ASSERT_EQ(captures.size(), before + 1);
    const platform::Rect& r = captures.back();
    EXPECT_EQ(r.left, kX);
    EXPECT_EQ(r.top, kY);
    EXPECT_EQ(r.right, kX + kW);
    EXPECT_EQ(r.bottom, kY + kH);
  }
}

TEST_F(WindowDC, TheScreenDCReadsTheScreenAndAnswersItsCapabilities) {
  HDC screen = GetDC(HWND());
  ASSERT_TRUE(screen);
  EXPECT_EQ(GetDeviceCaps(screen, HORZRES), 320);
  EXPECT_EQ(GetDeviceCaps(screen, VERTRES), 240);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96);
  EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 32);
  EXPECT_EQ(GetDeviceCaps(screen, PLANES), 1);
  int caps = GetDeviceCaps(screen, RASTERCAPS);
  EXPECT_TRUE(caps & RC_DI_BITMAP);
  EXPECT_FALSE(caps & RC_PALETTE);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bm = CreateCompatibleBitmap(screen, 4, 4);
  HGDIOBJ old = SelectObject(mem, bm);
  // Partly off the screen: what lies beyond stays as it was.
  PatBlt(mem, 0, 0, 4, 4, WHITENESS);
  BitBlt(mem, 0, 0, 4, 4, screen, 318, 238, SRCCOPY);
  SelectObject(mem, old);
  const uint32_t S = 0x123456, W = 0xFFFFFF;
  EXPECT_EQ(gdi_test::ColourPixels(bm),
            (std::vector<uint32_t>{S, S, W, W, S, S, W, W, W, W, W, W, W, W, W, W}));
  DeleteObject(bm);
  DeleteDC(mem);
  ReleaseDC(HWND(), screen);
}

TEST_F(WindowDC, PaletteCapabilityOnlyOnAPaletteScreen) {
  DestroyWindow(window);
  window = HWND();
  Start(true);
  HDC dc = GetDC(window);
  EXPECT_TRUE(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE);
  EXPECT_EQ(GetDeviceCaps(dc, SIZEPALETTE), 256);
  ReleaseDC(window, dc);
}

}  // namespace

// Creates and frees the drawing state shared by the clock's layout, rendering and backdrop.
#include "display/drawing_state.h"

#include <initializer_list>

#include "common/low_resources.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/user.h"

// Fills the one shared global in two stages: screen measurements, which can be taken again
// whenever the screen changes, and GDI handles, which are created once per window. Creation stops
// at the first failure and leaves the earlier handles in place. Teardown therefore tests each
// handle, so it also copes with a half-built state.
DrawingState Drawing;

namespace {

// A one-entry palette (black); the backdrop capture resizes it.
HPALETTE CreateInitialPalette() {
  LOGPALETTE palette{};
  palette.palVersion = 0x300;
  palette.palNumEntries = 1;
  return CreatePalette(&palette);
}

int SystemFontHeight(HDC dc) {
  HGDIOBJ previous = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  TEXTMETRIC metrics{};
  int height = GetTextMetrics(dc, &metrics) ? metrics.tmHeight : 0;
  SelectObject(dc, previous);
  return height;
}

}  // namespace

void ReadScreenMetrics(HDC dc) {
  Drawing.screenWidth = static_cast<int16_t>(GetSystemMetrics(SM_CXSCREEN));
  Drawing.screenHeight = static_cast<int16_t>(GetSystemMetrics(SM_CYSCREEN));
  // The offset is 5 pixels at a width of 1024 and scales with the screen, rounded: 1920 gives
  // 9.375, so 9.
  Drawing.shadowDx = static_cast<int16_t>(MulDiv(5, Drawing.screenWidth, 1024));
  Drawing.logPixelsY = static_cast<int16_t>(GetDeviceCaps(dc, LOGPIXELSY));
  // Scaling by the ratio of the two resolutions keeps both offsets physically equal on non-square
  // pixels; at 96 by 96 they are the same number.
  Drawing.shadowDy = static_cast<int16_t>(
      MulDiv(Drawing.shadowDx, Drawing.logPixelsY, GetDeviceCaps(dc, LOGPIXELSX)));
}

int InitDisplay(HWND window) {
  HDC dc = GetDC(window);
  if (!dc) return AbortOnLowResources();
  ReadScreenMetrics(dc);
  Drawing.DrawDC = CreateCompatibleDC(dc);
  Drawing.SourceDC = CreateCompatibleDC(dc);
  if (!Drawing.DrawDC || !Drawing.SourceDC) return ReleaseDcAndAbort(window, dc);

  int caps = GetDeviceCaps(dc, RASTERCAPS);
  Drawing.paletteDevice = (caps & RC_PALETTE) != 0;
  Drawing.dibDevice = (caps & RC_DI_BITMAP) != 0;

  int systemFontHeight = SystemFontHeight(dc);
  WINDEBUGINFO debugInfo;
  // Only the call's success counts; the contents of debugInfo are not read.
  Drawing.debugMargin =
      static_cast<int16_t>(GetWinDebugInfo(&debugInfo, WDI_OPTIONS) ? systemFontHeight : 0);

  Drawing.ClockPalette = CreateInitialPalette();
  if (!Drawing.ClockPalette) return ReleaseDcAndAbort(window, dc);
  ReleaseDC(window, dc);

  for (HRGN* region : {&Drawing.CoveredRegion, &Drawing.CapturedRegion, &Drawing.scratchRegion,
                       &Drawing.fillRegion}) {
    *region = CreateRectRgn(0, 0, 0, 0);
    // The window's DC is already released here, so this failure path must not release it again.
    if (!*region) return AbortOnLowResources();
  }
  return 1;
}

void FreeDisplay() {
  DeleteIfAny(Drawing.CoveredRegion);
  DeleteIfAny(Drawing.CapturedRegion);
  DeleteIfAny(Drawing.scratchRegion);
  DeleteIfAny(Drawing.fillRegion);
  DeleteIfAny(Drawing.ClockPalette);
  // Memory DCs need DeleteDC rather than DeleteObject, so DeleteIfAny does not fit them.
  if (Drawing.DrawDC) DeleteDC(Drawing.DrawDC);
  if (Drawing.SourceDC) DeleteDC(Drawing.SourceDC);
  Drawing.DrawDC = HDC();
  Drawing.SourceDC = HDC();
}

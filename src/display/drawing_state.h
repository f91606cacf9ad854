// The drawing state that the clock's layout, rendering and backdrop share: screen metrics,
// shadow offsets, two memory device contexts, the clock palette and four regions.
#pragma once

#include <cstdint>

#include "platform/gdi.h"
#include "platform/types.h"

struct DrawingState {
  int16_t screenWidth = 0;
  int16_t screenHeight = 0;
  int16_t shadowDx = 0;
  int16_t shadowDy = 0;
  int16_t logPixelsY = 0;  // LOGPIXELSY, for the font heights
  HDC DrawDC;
  HDC SourceDC;
  int16_t paletteDevice = 0;  // RASTERCAPS has RC_PALETTE
  int16_t dibDevice = 0;      // RASTERCAPS has RC_DI_BITMAP
  int16_t debugMargin = 0;
  HPALETTE ClockPalette;
  HRGN CoveredRegion;
  HRGN CapturedRegion;
  HRGN scratchRegion;
  HRGN fillRegion;
};

extern DrawingState Drawing;

// Deletes a drawing object of the display if there is one and forgets its handle.
template <class H>
void DeleteIfAny(H& object) {
  if (object) DeleteObject(object);
  object = H();
}

// Called from the window's creation handler; nonzero on success.
int InitDisplay(HWND window);
// The screen's size, the shadow offsets and the resolution, from the screen as it is now.
void ReadScreenMetrics(HDC dc);
// Deletes what exists of the drawing state.
void FreeDisplay();

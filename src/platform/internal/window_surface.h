// Inside the platform: how drawing (gdi) reaches a window's pixels (user).
// user owns every top-level window's 32-bit backing store; gdi draws into it through this.
#pragma once

#include <cstdint>

#include "drivers/driver.h"
#include "platform/types.h"

namespace platform::internal {

struct PixelSurface {
  uint32_t* pixels = nullptr;  // 32-bit XRGB
  int width = 0;
  int height = 0;
  int stride = 0;  // in pixels
};

// Where a window draws: the backing store of its top-level window, the window's client origin
// in that store, and the part of the store the window may draw into (its visible client area).
struct WindowCanvas {
  PixelSurface store;
  POINT origin;
  RECT clip;
  HWND topLevel;
};

// Implemented by user. False for a window that does not exist.
bool GetWindowCanvas(HWND hwnd, WindowCanvas& out);
// Implemented by user: `dirty` (in the top-level's store coordinates) changed; show it.
void PresentCanvas(HWND topLevel, const RECT& dirty);

}  // namespace platform::internal

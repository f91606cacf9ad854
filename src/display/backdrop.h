// The desktop backdrop under the ClockWindow, the window's size and place on the screen and
// in the stacking order, and the watch over the desktop settings and overlapping windows.
#pragma once

#include <cstdint>

#include "platform/kernel.h"
#include "platform/types.h"

constexpr DWORD kCoverPollFast = 3000;
constexpr DWORD kCoverPollSlow = 60000;

struct PlacementState {
  int16_t windowWidth = 0;
  int16_t windowHeight = 0;
  RECT windowRect;
  int16_t lastPosition = -1;  // none before the first placement
  int32_t coveredArea = 0;
  int32_t areaBelow = 0;
  DWORD lastCoverageCheck = 0;
  HBITMAP CaptureBitmap;
  HBITMAP BackdropBitmap;
  HBITMAP ComposeBitmap;
};
extern PlacementState Placement;

constexpr int kWallPaperSize = 144;
constexpr int kPatternSize = 32;
constexpr int kTileWallPaperSize = 6;

// What the last DesktopChanged saw; all empty at start-up.
struct DesktopStateRecord {
  char WallPaper[kWallPaperSize] = {};
  OFSTRUCT wallpaperFile;  // the reopen record: full path and modification time
  char Pattern[kPatternSize] = {};
  char TileWallPaper[kTileWallPaperSize] = {};
  COLORREF backgroundColour = 0;
  COLORREF windowTextColour = 0;
};
extern DesktopStateRecord DesktopState;

int CreateWindowBitmaps(HWND window);
int PlaceClockWindow(HWND window);
int RefreshBackdrop(HWND window, int force);
void FillCovered();
void ShowClockWindow(HWND window);
void HideClockWindow(HWND window);
HWND InsertAfterWindow();
int CheckCoverage(int rebuild);
DWORD CoverPollInterval();
int DesktopChanged(int force);
void ExtractUsedColours(HDC windowDC);
void CaptureScreen(HDC windowDC);
void RestoreBackdrop(HWND window);

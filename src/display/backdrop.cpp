// The desktop under the ClockWindow: capturing it while the window is hidden, greying the parts
// other windows cover, watching the desktop settings, and the window's size, place and rank in
// the stacking order.
#include "display/backdrop.h"

#include <algorithm>
#include <initializer_list>

#include "common/app_state.h"
#include "common/low_resources.h"
#include "display/clock_layout.h"
#include "display/drawing_state.h"
#include "platform/dialogs.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/user.h"
#include "settings/settings_file.h"

// Keeps a picture of the desktop behind the window and decides when it must be taken again.
// PlaceClockWindow settles size and position, then RefreshBackdrop checks the desktop settings,
// rebuilds the covered region and, if bare desktop is still uncaptured, hides the window and
// copies the screen into CaptureBitmap. RestoreBackdrop derives BackdropBitmap from that copy,
// greys the covered parts and shows the window. CapturedRegion lasts from one refresh to the next,
// while CoveredRegion is emptied when the window is shown, so greying must come first. Both
// regions are in screen coordinates.
PlacementState Placement;
DesktopStateRecord DesktopState;

namespace {

void EmptyRegion(HRGN region) {
  SetRectRgn(region, 0, 0, 0, 0);
}

void SetRegionToWindow(HRGN region) {
  const RECT& r = Placement.windowRect;
  SetRectRgn(region, r.left, r.top, r.right, r.bottom);
}

HBRUSH GrayBrush() {
  return static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
}

struct PositionRule {
  int horizontal;  // 0 left margin, 1 centred, 2 at the right edge
  int vertical;    // 0 top margin, 1 at the bottom edge, 2 above the debug margin
};
constexpr PositionRule kPositions[6] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 2}};
constexpr int kEdgeMargin = 4;

// Needs the final windowWidth: on a 1024-pixel screen a 200-pixel window starts at 4, 412 or 824.
int WindowLeft(int position) {
  int free = Drawing.screenWidth - Placement.windowWidth;
  switch (kPositions[position].horizontal) {
    case 0:
      return kEdgeMargin;
    case 1:
      return free / 2;
    default:
      return free;
  }
}

int WindowTop(int position) {
  int free = Drawing.screenHeight - Placement.windowHeight;
  switch (kPositions[position].vertical) {
    case 0:
      return kEdgeMargin;
    case 1:
      return free;
    default:
      return free - Drawing.debugMargin;
  }
}

// EnumWindows runs from the top of the stacking order down, so the last visible window stored
// before the walk stops is the one directly above the clock.
BOOL FindWindowAbove(HWND window, LPARAM) {
  if (window == AppState.clockWindow) return FALSE;
  if (IsWindowVisible(window)) AppState.placeBehindWindow = window;
  return TRUE;
}

struct CoverageWalk {
  int rebuild = 0;
  bool belowClock = false;
};

// Windows met after the clock in the top-down walk lie below it. Areas are added window by window,
// so two overlapping windows count their shared part twice; the sums serve to detect change, and
// only CoveredRegion gives the true shape.
BOOL AddCoverage(HWND window, LPARAM data) {
  auto* walk = reinterpret_cast<CoverageWalk*>(data);
  if (window == AppState.clockWindow) {
    walk->belowClock = true;
    return TRUE;
  }
  if (!IsWindowVisible(window)) return TRUE;
  RECT bounds, overlap;
  GetWindowRect(window, &bounds);
  // Clipping to windowRect lets RefreshBackdrop recognise full cover by comparing CoveredRegion
  // with the window's own rectangle.
  if (!IntersectRect(&overlap, &bounds, &Placement.windowRect)) return TRUE;
  if (walk->rebuild) {
    SetRectRgn(Drawing.scratchRegion, overlap.left, overlap.top, overlap.right, overlap.bottom);
    CombineRgn(Drawing.CoveredRegion, Drawing.CoveredRegion, Drawing.scratchRegion, RGN_OR);
  }
  int32_t area = (overlap.right - overlap.left) * (overlap.bottom - overlap.top);
  Placement.coveredArea += area;
  if (walk->belowClock) Placement.areaBelow += area;
  return TRUE;
}

// Opens the wallpaper by name so that its record holds the path and modification time.
void RecordWallpaperFile() {
  HFILE file =
      OpenFile(DesktopState.WallPaper, &DesktopState.wallpaperFile, OF_READ | OF_SHARE_DENY_NONE);
  if (file != HFILE_ERROR) _lclose(file);
}

// A new name or a file that fails verification gives 1 whatever `force` is; otherwise `force`
// itself comes back, which is how DesktopChanged passes on a forced refresh.
int WallpaperChanged(int force) {
  char old[kWallPaperSize];
  lstrcpy(old, DesktopState.WallPaper);
  GetProfileString("Desktop", "WallPaper", "", DesktopState.WallPaper, kWallPaperSize);
  int none = lstrcmpi(DesktopState.WallPaper, "(none)") == 0;
  if (lstrcmpi(old, DesktopState.WallPaper) != 0) {
    if (!none) RecordWallpaperFile();
    return 1;
  }
  if (none) return force;
  // Same name: a file rewritten since (or gone) counts as a change.
  HFILE file =
      OpenFile(nullptr, &DesktopState.wallpaperFile, OF_REOPEN | OF_VERIFY | OF_SHARE_DENY_NONE);
  if (file != HFILE_ERROR) {
    _lclose(file);
    return force;
  }
  // Takes the record afresh, so that a rewritten file is compared with its new time at the next
  // check.
  RecordWallpaperFile();
  return 1;
}

// `seen` holds `size` bytes. The value is read as `seen` keeps it (cut to the smaller of the
// two buffers), so an unchanged long value compares equal.
int ProfileValueChanged(LPCSTR key, char* seen, int size) {
  char now[kPatternSize];
  GetProfileString("Desktop", key, "", now, std::min(size, kPatternSize));
  const int changed = lstrcmpi(now, seen) != 0;
  lstrcpyn(seen, now, size);
  return changed;
}

int ColourChanged(int index, COLORREF& seen) {
  COLORREF now = GetSysColor(index);
  int changed = now != seen;
  seen = now;
  return changed;
}

}  // namespace

int CreateWindowBitmaps(HWND window) {
  HDC dc = GetDC(window);
  if (!dc) return AbortOnLowResources();
  for (HBITMAP* bitmap :
       {&Placement.CaptureBitmap, &Placement.BackdropBitmap, &Placement.ComposeBitmap}) {
    // The old bitmap goes first, because storing the new handle over it would leak it.
    DeleteIfAny(*bitmap);
    *bitmap = CreateCompatibleBitmap(dc, Placement.windowWidth, Placement.windowHeight);
    if (!*bitmap) return ReleaseDcAndAbort(window, dc);
  }
  ReleaseDC(window, dc);
  return 1;
}

// Returns 1 at once if position and image size are unchanged. Otherwise it resizes and moves the
// window hidden, and passes on the result of the refresh that shows it again.
int PlaceClockWindow(HWND window) {
  int position = std::clamp<int>(DisplaySettings.ClockPosition, 0, 5);
  bool samePosition = position == Placement.lastPosition;
  if (samePosition && Placement.windowWidth == ClockLayout.imageWidth &&
      Placement.windowHeight == ClockLayout.imageHeight)
    return 1;
  // Starting from 0 makes the window fit the image exactly. With the SetupDialog open and the
  // position unchanged, the old size stays as a minimum: a 200 x 60 window and a 240 x 50 image
  // give 240 x 60.
  if (!OpenDialogs.setupDialog || !samePosition) {
    Placement.windowWidth = 0;
    Placement.windowHeight = 0;
  } else if (Placement.windowWidth >= ClockLayout.imageWidth &&
             Placement.windowHeight >= ClockLayout.imageHeight) {
    return 1;  // while the SetupDialog is open the window only grows
  }
  Placement.windowWidth = std::max(Placement.windowWidth, ClockLayout.imageWidth);
  Placement.windowHeight = std::max(Placement.windowHeight, ClockLayout.imageHeight);
  // Worked out after the new size, on which the centred, right and bottom places depend.
  int left = WindowLeft(position);
  int top = WindowTop(position);

  Placement.lastPosition = static_cast<int16_t>(position);
  Layout.imageShown = 0;
  if (!CreateWindowBitmaps(window)) return 0;
  SetWindowPos(window, InsertAfterWindow(), left, top, Placement.windowWidth,
               Placement.windowHeight, SWP_HIDEWINDOW | SWP_NOACTIVATE);
  // Must precede RefreshBackdrop, whose coverage test and regions are built on this rectangle.
  GetWindowRect(window, &Placement.windowRect);
  // Forced, since the bitmaps were just recreated and CapturedRegion no longer describes their
  // contents.
  return RefreshBackdrop(window, 1);
}

// Captures only when needed: a settings change or `force` discards the earlier capture, and after
// that only bare desktop not yet in CaptureBitmap causes a new one. Returns 0 once the program is
// no longer alive.
int RefreshBackdrop(HWND window, int force) {
  Layout.imageShown = 0;
  if (DesktopChanged(force)) EmptyRegion(Drawing.CapturedRegion);
  if (!AppState.alive) return 0;
  CheckCoverage(1);

  SetRegionToWindow(Drawing.scratchRegion);
  if (EqualRgn(Drawing.CoveredRegion, Drawing.scratchRegion)) {
    // Covered all over: nothing to capture, and nothing of the desktop shows.
    HGDIOBJ previous = SelectObject(Drawing.DrawDC, Placement.BackdropBitmap);
    RECT all = {0, 0, Placement.windowWidth, Placement.windowHeight};
    FillRect(Drawing.DrawDC, &all, GrayBrush());
    SelectObject(Drawing.DrawDC, previous);
    ShowClockWindow(window);
    return AppState.alive;
  }

  // What remains is window minus captured minus covered. If columns 0 to 120 of 200 are captured
  // and 150 to 200 are covered, columns 120 to 150 still call for a capture.
  CombineRgn(Drawing.scratchRegion, Drawing.scratchRegion, Drawing.CapturedRegion, RGN_DIFF);
  if (CombineRgn(Drawing.scratchRegion, Drawing.scratchRegion, Drawing.CoveredRegion, RGN_DIFF) !=
      NULLREGION) {
    // Hidden first, so that the clock's own picture does not end up in the capture.
    HideClockWindow(window);
    HDC dc = GetDC(window);
    if (!dc) return AbortOnLowResources();
    // On a palette device ClockPalette takes over the system's current colours, so that the
    // capture can keep them.
    if (Drawing.paletteDevice) {
      PALETTEENTRY entries[256];
      UINT count = GetSystemPaletteEntries(dc, 0, 256, entries);
      if (count > 0 && count <= 256) {
        ResizePalette(Drawing.ClockPalette, count);
        SetPaletteEntries(Drawing.ClockPalette, 0, count, entries);
      }
    }
    HPALETTE previousDraw = SelectPalette(Drawing.DrawDC, Drawing.ClockPalette, FALSE);
    HPALETTE previousWindow = SelectPalette(dc, Drawing.ClockPalette, FALSE);
    RealizePalette(dc);
    CaptureScreen(dc);
    // Has to run while ClockPalette is still selected in both contexts, because it reduces that
    // palette and captures again.
    if (Drawing.paletteDevice && Drawing.dibDevice) ExtractUsedColours(dc);
    SelectPalette(Drawing.DrawDC, previousDraw, TRUE);
    SelectPalette(dc, previousWindow, TRUE);
    RealizePalette(dc);
    ReleaseDC(window, dc);
    // ExtractUsedColours returns no result, so the state is tested here, once the palettes and the
    // DC have been given back.
    if (!AppState.alive) return 0;
    // Set anew rather than added to: the capture overwrote the whole bitmap, and parts now covered
    // hold grey even if they held desktop before.
    SetRegionToWindow(Drawing.CapturedRegion);
    CombineRgn(Drawing.CapturedRegion, Drawing.CapturedRegion, Drawing.CoveredRegion, RGN_DIFF);
  }
  // Also reached without a new capture, because the covered parts may have moved and the grey must
  // be laid over the kept capture again.
  RestoreBackdrop(window);
  return AppState.alive;
}

// Paints into whichever bitmap the caller has selected in DrawDC.
void FillCovered() {
  if (CombineRgn(Drawing.fillRegion, Drawing.CoveredRegion, HRGN(), RGN_COPY) == NULLREGION) return;
  // Bitmaps start at the window's corner: with the window at 824, screen column 900 becomes column
  // 76. The shift is made on a copy because OffsetRgn alters its region and CoveredRegion must
  // stay in screen coordinates.
  OffsetRgn(Drawing.fillRegion, -Placement.windowRect.left, -Placement.windowRect.top);
  FillRgn(Drawing.DrawDC, Drawing.fillRegion, GrayBrush());
}

// Ends a refresh. CoveredRegion is emptied here, so FillCovered paints nothing afterwards until
// CheckCoverage(1) has rebuilt it.
void ShowClockWindow(HWND window) {
  EmptyRegion(Drawing.CoveredRegion);
  EmptyRegion(Drawing.scratchRegion);
  EmptyRegion(Drawing.fillRegion);
  if (!IsWindowVisible(window))
    SetWindowPos(window, InsertAfterWindow(), 0, 0, 0, 0,
                 SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
  ValidateRect(window, nullptr);
}

void HideClockWindow(HWND window) {
  if (IsWindowVisible(window))
    SetWindowPos(window, InsertAfterWindow(), 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
}

// An open dialog comes first, so the clock stays behind it. A visible clock looks up the window
// above it afresh; a hidden one uses the window remembered when it was hidden, which returns it to
// its old rank.
HWND InsertAfterWindow() {
  if (OpenDialogs.setupDialog) return OpenDialogs.setupDialog;
  if (OpenDialogs.alarmSetupDialog) return OpenDialogs.alarmSetupDialog;
  if (IsWindowVisible(AppState.clockWindow)) {
    AppState.placeBehindWindow = HWND();
    EnumWindows(FindWindowAbove, 0);
  }
  if (!AppState.placeBehindWindow) return HWND_TOP;
  // The remembered window may have been destroyed in the meantime.
  if (!IsWindow(AppState.placeBehindWindow)) return HWND_BOTTOM;
  return AppState.placeBehindWindow;
}

// With `rebuild` it always walks the windows and collects CoveredRegion; without, it only compares
// areas, at most once in 3000 ms. The unsigned tick difference stays right when GetTickCount
// wraps.
int CheckCoverage(int rebuild) {
  if (rebuild)
    EmptyRegion(Drawing.CoveredRegion);
  else if (GetTickCount() - Placement.lastCoverageCheck < kCoverPollFast)
    return AppState.alive;

  int32_t oldCovered = Placement.coveredArea;
  int32_t oldBelow = Placement.areaBelow;
  Placement.coveredArea = 0;
  Placement.areaBelow = 0;
  CoverageWalk walk;
  walk.rebuild = rebuild;
  EnumWindows(AddCoverage, reinterpret_cast<LPARAM>(&walk));
  Placement.lastCoverageCheck = GetTickCount();
  // A 0 needs both sums to move. A 500-pixel overlap vanishing below the clock lowers both; the
  // same overlap vanishing above it leaves areaBelow alone and counts as no change.
  if (Placement.coveredArea != oldCovered && Placement.areaBelow != oldBelow) return 0;
  return AppState.alive;
}

// Three seconds while some window below overlaps the clock, otherwise a minute.
DWORD CoverPollInterval() {
  return Placement.areaBelow ? kCoverPollFast : kCoverPollSlow;
}

// Joined with |= so that each check runs and stores what it saw; stopping at the first change
// would leave old values to be reported as further changes later.
int DesktopChanged(int force) {
  int changed = WallpaperChanged(force);
  changed |= ProfileValueChanged("Pattern", DesktopState.Pattern, kPatternSize);
  changed |= ProfileValueChanged("TileWallPaper", DesktopState.TileWallPaper, kTileWallPaperSize);
  changed |= ColourChanged(COLOR_BACKGROUND, DesktopState.backgroundColour);
  changed |= ColourChanged(COLOR_WINDOWTEXT, DesktopState.windowTextColour);
  return changed;
}

// Cuts ClockPalette down to the colours the capture uses, by reading CaptureBitmap as an 8-bit
// image and marking the indices that occur. The bitmap must not be selected in a DC meanwhile,
// which CaptureScreen ensures.
void ExtractUsedColours(HDC windowDC) {
  const int width = Placement.windowWidth;
  const int height = Placement.windowHeight;
  // DIB rows fill whole 32-bit words: a width of 101 would take 104 bytes.
  const DWORD rowBytes = static_cast<DWORD>((width * 8 + 31) / 32 * 4);
  const DWORD imageSize = rowBytes * static_cast<DWORD>(height);

  HGLOBAL infoBlock =
      GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
  if (!infoBlock) {
    AbortOnLowResources();
    return;
  }
  HGLOBAL bitsBlock = GlobalAlloc(GMEM_MOVEABLE, imageSize + 1);
  if (!bitsBlock) {
    GlobalFree(infoBlock);
    AbortOnLowResources();
    return;
  }
  auto* info = static_cast<BITMAPINFO*>(GlobalLock(infoBlock));
  auto* bits = static_cast<BYTE*>(GlobalLock(bitsBlock));
  info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info->bmiHeader.biWidth = width;
  info->bmiHeader.biHeight = height;
  info->bmiHeader.biPlanes = 1;
  info->bmiHeader.biBitCount = 8;
  info->bmiHeader.biCompression = BI_RGB;
  info->bmiHeader.biSizeImage = imageSize;

  int lines = GetDIBits(windowDC, Placement.CaptureBitmap, 0, static_cast<UINT>(height), bits, info,
                        DIB_RGB_COLORS);
  // After a short read the full palette and the first capture stay in use.
  if (lines >= height) {
    bool used[256] = {};
    // Walks the rows as one run of bytes. Window widths come from image widths, which are
    // multiples of four, so there is no row padding to mark a false colour.
    for (DWORD i = 0; i < imageSize; ++i) used[bits[i]] = true;
    PALETTEENTRY entries[256];
    UINT count = 0;
    for (int index = 0; index < 256; ++index) {
      if (!used[index]) continue;
      const RGBQUAD& colour = info->bmiColors[index];
      entries[count++] = {colour.rgbRed, colour.rgbGreen, colour.rgbBlue, 0};
    }
    ResizePalette(Drawing.ClockPalette, count);
    SetPaletteEntries(Drawing.ClockPalette, 0, count, entries);
    SelectPalette(Drawing.DrawDC, Drawing.ClockPalette, FALSE);
    SelectPalette(windowDC, Drawing.ClockPalette, FALSE);
    RealizePalette(windowDC);
    // Again, so that the capture holds the screen as the reduced palette shows it.
    CaptureScreen(windowDC);
  }
  GlobalUnlock(bitsBlock);
  GlobalUnlock(infoBlock);
  GlobalFree(bitsBlock);
  GlobalFree(infoBlock);
}

// Deselects CaptureBitmap at the end, since a bitmap can be selected in only one DC at a time and
// RestoreBackdrop selects it in SourceDC.
void CaptureScreen(HDC windowDC) {
  HGDIOBJ previous = SelectObject(Drawing.DrawDC, Placement.CaptureBitmap);
  BitBlt(Drawing.DrawDC, 0, 0, Placement.windowWidth, Placement.windowHeight, windowDC, 0, 0,
         SRCCOPY);
  FillCovered();
  SelectObject(Drawing.DrawDC, previous);
}

// Composes on a copy, leaving CaptureBitmap as the source for later refreshes.
void RestoreBackdrop(HWND window) {
  HPALETTE previousDrawPalette = SelectPalette(Drawing.DrawDC, Drawing.ClockPalette, FALSE);
  HPALETTE previousSourcePalette = SelectPalette(Drawing.SourceDC, Drawing.ClockPalette, FALSE);
  HGDIOBJ previousDraw = SelectObject(Drawing.DrawDC, Placement.BackdropBitmap);
  HGDIOBJ previousSource = SelectObject(Drawing.SourceDC, Placement.CaptureBitmap);
  BitBlt(Drawing.DrawDC, 0, 0, Placement.windowWidth, Placement.windowHeight, Drawing.SourceDC, 0,
         0, SRCCOPY);
  FillCovered();
  SelectObject(Drawing.SourceDC, previousSource);
  SelectObject(Drawing.DrawDC, previousDraw);
  SelectPalette(Drawing.SourceDC, previousSourcePalette, TRUE);
  SelectPalette(Drawing.DrawDC, previousDrawPalette, TRUE);
  ShowClockWindow(window);
}

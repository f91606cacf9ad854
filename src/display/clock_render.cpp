// Draws the changed clock lines into the text bitmap, builds the mask of the text mode and
// composes the picture over the backdrop onto the ClockWindow.
#include "display/clock_render.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <utility>

#include "common/app_state.h"
#include "common/dialog_services.h"
#include "common/low_resources.h"
#include "display/backdrop.h"
#include "display/clock_layout.h"
#include "display/clock_text.h"
#include "display/drawing_state.h"
#include "platform/gdi.h"
#include "platform/user.h"
#include "schedule/tick_scheduler.h"
#include "schedule/time_snapshot.h"
#include "settings/settings_file.h"

RenderObjects Render;

namespace {

// 8x8 patterns, each row padded to 16 bits; the leftmost pixel is the high bit, 1 is white.
constexpr BYTE kShadowPattern[16] = {0x22, 0, 0x88, 0, 0x22, 0, 0x88, 0,
                                     0x44, 0, 0x11, 0, 0x44, 0, 0x11, 0};
constexpr BYTE kSilkPattern[16] = {0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0,
                                   0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0};

void SnapshotFields(int16_t (&fields)[kTimeFieldCount]) {
  const TimeFields& t = TimeSnapshot.local;
  const int16_t values[kTimeFieldCount] = {t.tm_sec,  t.tm_min,  t.tm_hour, t.tm_mday, t.tm_mon,
                                           t.tm_year, t.tm_wday, t.tm_yday, t.tm_isdst};
  std::copy(std::begin(values), std::end(values), fields);
}

// Rows of the composition, in TextBitmap's rows; the whole picture unless only some lines
// changed.
struct Rows {
  int top, bottom;
};
constexpr Rows kAllRows = {INT16_MIN, INT16_MAX};

void NoteRedrawn(int top, int height) {
  if (height <= 0) return;
  if (Render.redrawnBottom <= Render.redrawnTop) {
    Render.redrawnTop = static_cast<int16_t>(top);
    Render.redrawnBottom = static_cast<int16_t>(top + height);
    return;
  }
  Render.redrawnTop = static_cast<int16_t>(std::min<int>(Render.redrawnTop, top));
  Render.redrawnBottom = static_cast<int16_t>(std::max<int>(Render.redrawnBottom, top + height));
}

// The rows a redrawing pass changed on the screen: the lines drawn and, in the shadow mode,
// their shadow below. `textOrigin` is where TextBitmap's corner falls in the window. Any other
// change since the picture was last composed makes it the whole picture: the text moved
// (a wider or narrower widest line can shift the others by a pixel), or a new mode or colour.
// The columns need no care: every line lies inside the widest one's, and outside its ink the
// mask and the text leave the backdrop as it is.
Rows RedrawnRows(POINT textOrigin) {
  if (!Layout.imageShown || Render.redrawnBottom <= Render.redrawnTop ||
      Render.composedLeft != textOrigin.x || Render.composedTop != textOrigin.y ||
      Render.composedMode != DisplaySettings.ClockText ||
      Render.composedColor != FontSettings.TextColor)
    return kAllRows;
  return {Render.redrawnTop, Render.redrawnBottom + Drawing.shadowDy};
}

bool FieldsDrawn(int16_t (&now)[kTimeFieldCount], std::initializer_list<TimeField> fields) {
  for (TimeField f : fields)
    if (now[f] != Layout.lastDrawn[f]) return false;
  return true;
}

// The date or weekday line: measured by rendering, then centred at the top of its slot.
void DrawTextLine(const char* text, int16_t& drawnWidth, int16_t slotTop, int16_t slotHeight) {
  HGDIOBJ previousFont = SelectObject(Drawing.DrawDC, Layout.SmallFont);
  int measured = MeasureInk(text);
  SelectObject(Drawing.DrawDC, previousFont);
  if (!measured) return;

  drawnWidth = InkMeasure.inkWidth;
  if (InkMeasure.inkWidth > ClockLayout.textWidth || InkMeasure.inkHeight > slotHeight) {
    Render.lineOverflow = 1;
    return;
  }
  HGDIOBJ previousDest = SelectObject(Drawing.DrawDC, Layout.TextBitmap);
  HGDIOBJ previousSource = SelectObject(Drawing.SourceDC, Layout.InkBitmap);
  PatBlt(Drawing.DrawDC, 0, slotTop, ClockLayout.textWidth, slotHeight, WHITENESS);
  NoteRedrawn(slotTop, slotHeight);
  BitBlt(Drawing.DrawDC, (ClockLayout.textWidth - InkMeasure.inkWidth) / 2, slotTop,
         InkMeasure.inkWidth, InkMeasure.inkHeight, Drawing.SourceDC, 0, InkMeasure.topTrim,
         SRCCOPY);
  SelectObject(Drawing.SourceDC, previousSource);
  SelectObject(Drawing.DrawDC, previousDest);
  YieldToOtherTasks();
}

// Where the image stands in the window: anchored to the side the window keeps to the screen.
POINT ImageOrigin(int imageWidth) {
  int position = DisplaySettings.ClockPosition;
  POINT origin;
  int column = position % 3;
  if (column == 1)
    origin.x = (Placement.windowWidth - imageWidth) / 2;
  else if (column == 2)
    origin.x = Placement.windowWidth - imageWidth;
  origin.y = position >= 3 ? Placement.windowHeight - ClockLayout.imageHeight : 0;
  return origin;
}

// Composes the picture and copies it to the window: after a pass that redrew lines, only their
// rows, as the rest of ComposeBitmap and of the window already shows the same picture.
void ComposeClock(HWND window, bool redrawn) {
  const int sourceX = (ClockLayout.textWidth - ClockLayout.drawnWidth) / 2;
  const int imageWidth = ClockLayout.drawnWidth + Drawing.shadowDx;
  const POINT at = ImageOrigin(imageWidth);
  const POINT textOrigin = {at.x - sourceX, at.y};
  const Rows rows = redrawn ? RedrawnRows(textOrigin) : kAllRows;
  const int bandTop = rows.top + at.y, bandBottom = rows.bottom + at.y;
  // The part of `height` rows from window row `y` inside the band: its first row and count.
  auto inBand = [&](int y, int height) {
    int top = std::max(y, bandTop), bottom = std::min(y + height, bandBottom);
    return std::make_pair(top, std::max(bottom - top, 0));
  };
  const auto [windowTop, windowRows] = inBand(0, Placement.windowHeight);
  const auto [maskTop, maskRows] = inBand(at.y, ClockLayout.imageHeight);
  const auto [textTop, textRows] = inBand(at.y, ClockLayout.textHeight);

  HDC dc = GetDC(window);
  if (!dc) {
    AbortOnLowResources();
    return;
  }
  HPALETTE previousDrawPalette = SelectPalette(Drawing.DrawDC, Drawing.ClockPalette, FALSE);
  HPALETTE previousSourcePalette = SelectPalette(Drawing.SourceDC, Drawing.ClockPalette, FALSE);
  HPALETTE previousWindowPalette = SelectPalette(dc, Drawing.ClockPalette, FALSE);
  RealizePalette(dc);

  HGDIOBJ previousDraw = SelectObject(Drawing.DrawDC, Placement.ComposeBitmap);
  HGDIOBJ previousSource = SelectObject(Drawing.SourceDC, Placement.BackdropBitmap);
  BitBlt(Drawing.DrawDC, 0, windowTop, Placement.windowWidth, windowRows, Drawing.SourceDC, 0,
         windowTop, SRCCOPY);
  // Mask 0 bits blacken the backdrop, 1 bits leave it.
  SelectObject(Drawing.SourceDC, Layout.MaskBitmap);
  BitBlt(Drawing.DrawDC, at.x, maskTop, imageWidth, maskRows, Drawing.SourceDC, sourceX,
         maskTop - at.y, SRCAND);
  // Then the text colour is ORed into the blackened ink pixels.
  if (DisplaySettings.ClockText != 2) SelectObject(Drawing.SourceDC, Layout.TextBitmap);
  COLORREF previousText = SetTextColor(Drawing.DrawDC, FontSettings.TextColor);
  COLORREF previousBack = SetBkColor(Drawing.DrawDC, RGB(0, 0, 0));
  BitBlt(Drawing.DrawDC, at.x, textTop, ClockLayout.drawnWidth, textRows, Drawing.SourceDC, sourceX,
         textTop - at.y, SRCPAINT);
  SetTextColor(Drawing.DrawDC, previousText);
  SetBkColor(Drawing.DrawDC, previousBack);

  BitBlt(dc, 0, windowTop, Placement.windowWidth, windowRows, Drawing.DrawDC, 0, windowTop,
         SRCCOPY);

  SelectObject(Drawing.SourceDC, previousSource);
  SelectObject(Drawing.DrawDC, previousDraw);
  SelectPalette(Drawing.DrawDC, previousDrawPalette, TRUE);
  SelectPalette(Drawing.SourceDC, previousSourcePalette, TRUE);
  SelectPalette(dc, previousWindowPalette, TRUE);
  RealizePalette(dc);
  ReleaseDC(window, dc);
  Layout.imageShown = 1;
  Render.composedLeft = static_cast<int16_t>(textOrigin.x);
  Render.composedTop = static_cast<int16_t>(textOrigin.y);
  Render.composedMode = static_cast<int16_t>(DisplaySettings.ClockText);
  Render.composedColor = FontSettings.TextColor;
  YieldToOtherTasks();
}

int CreatePatternBrushFrom(const BYTE (&pattern)[16], HBRUSH& brush) {
  DeleteIfAny(brush);
  HBITMAP bitmap = CreateBitmap(8, 8, 1, 1, pattern);
  if (!bitmap) return AbortOnLowResources();
  brush = CreatePatternBrush(bitmap);
  DeleteObject(bitmap);
  if (!brush) return AbortOnLowResources();
  return 1;
}

}  // namespace

int UpdateClockLines() {
  int16_t now[kTimeFieldCount];
  SnapshotFields(now);
  Layout.lastDrawn[kFieldSecond] = now[kFieldSecond];  // seconds never count as a change
  if (std::equal(std::begin(now), std::end(now), std::begin(Layout.lastDrawn)))
    return kLinesUnchanged;

  Render.lineOverflow = 0;
  Render.redrawnTop = Render.redrawnBottom = 0;
  if (ClockLayout.dateHeight) DrawDateLine();
  if (ClockLayout.weekdayHeight) DrawWeekdayLine();
  DrawTimeLine();
  ClockLayout.drawnWidth =
      std::max({ClockLayout.timeWidth, ClockLayout.dateWidth, ClockLayout.weekdayWidth});
  if (Render.lineOverflow) return kLinesOverflow;

  std::copy(std::begin(now), std::end(now), std::begin(Layout.lastDrawn));
  BuildMask();
  YieldToOtherTasks();
  return kLinesRedrawn;
}

void DrawDateLine() {
  int16_t now[kTimeFieldCount];
  SnapshotFields(now);
  if (FieldsDrawn(now, {kFieldMonthDay, kFieldMonth, kFieldYear})) return;
  DrawTextLine(FormatDate(static_cast<int16_t>(DisplaySettings.DateFormat)), ClockLayout.dateWidth,
               ClockLayout.dateTop, ClockLayout.dateHeight);
}

void DrawWeekdayLine() {
  int16_t now[kTimeFieldCount];
  SnapshotFields(now);
  if (FieldsDrawn(now, {kFieldWeekday})) return;
  DrawTextLine(WeekdayName(), ClockLayout.weekdayWidth, ClockLayout.weekdayTop,
               ClockLayout.weekdayHeight);
}

void DrawTimeLine() {
  int16_t now[kTimeFieldCount];
  SnapshotFields(now);
  if (FieldsDrawn(now, {kFieldHour, kFieldMinute})) return;

  HDC dc = Drawing.DrawDC;
  HGDIOBJ previousBitmap = SelectObject(dc, Layout.TextBitmap);
  HGDIOBJ previousFont = SelectObject(dc, Layout.LargeFont);
  int previousMode = SetBkMode(dc, TRANSPARENT);  // only the ink, never the cell
  PatBlt(dc, 0, ClockLayout.timeTop, ClockLayout.textWidth, ClockLayout.timeHeight, WHITENESS);
  NoteRedrawn(ClockLayout.timeTop, ClockLayout.timeHeight);

  int16_t suffixIndex = kSuffixNone;
  const char* digits = FormatTime(static_cast<int16_t>(DisplaySettings.TimeFormat), &suffixIndex);
  int length = static_cast<int>(std::strlen(digits));
  int digitsWidth = InkWidth(digits);
  int firstOverhang = InkMeasure.firstOverhang;
  const SuffixImage* suffix = suffixIndex == kSuffixNone ? nullptr : &SuffixImages[suffixIndex];
  int width = suffix ? digitsWidth + suffix->width + Drawing.shadowDx : digitsWidth;
  ClockLayout.timeWidth = static_cast<int16_t>(width);
  if (width > ClockLayout.textWidth) {
    Render.lineOverflow = 1;
  } else {
    int left = (ClockLayout.textWidth - width) / 2;
    TextOut(dc, left - firstOverhang, ClockLayout.timeTextY, digits, length);
    if (suffix && suffix->bitmap) {
      // Right-aligned in the line, shadowDx pixels after the digits' ink.
      HGDIOBJ previousSource = SelectObject(Drawing.SourceDC, suffix->bitmap);
      BitBlt(dc, left + width - suffix->width, suffix->top, suffix->width, suffix->height,
             Drawing.SourceDC, 0, 0, SRCCOPY);
      NoteRedrawn(suffix->top, suffix->height);
      SelectObject(Drawing.SourceDC, previousSource);
    }
  }
  SetBkMode(dc, previousMode);
  SelectObject(dc, previousFont);
  SelectObject(dc, previousBitmap);
  YieldToOtherTasks();
}

void BuildMask() {
  const int w = ClockLayout.textWidth;
  const int h = ClockLayout.textHeight;
  HDC mask = Drawing.SourceDC;
  HDC text = Drawing.DrawDC;
  HGDIOBJ previousMask = SelectObject(mask, Layout.MaskBitmap);
  HGDIOBJ previousText = SelectObject(text, Layout.TextBitmap);
  HGDIOBJ previousBrush = SelectObject(mask, GetStockObject(WHITE_BRUSH));
  PatBlt(mask, 0, 0, ClockLayout.imageWidth, ClockLayout.imageHeight, WHITENESS);
  switch (DisplaySettings.ClockText) {
    case 0:  // the ink black over its stippled shadow
      SelectObject(mask, Render.ShadowBrush);
      PatBlt(mask, Drawing.shadowDx, Drawing.shadowDy, w, h, PATCOPY);
      BitBlt(mask, Drawing.shadowDx, Drawing.shadowDy, w, h, text, 0, 0, SRCPAINT);
      BitBlt(mask, 0, 0, w, h, text, 0, 0, SRCAND);
      break;
    case 1:
      BitBlt(mask, 0, 0, w, h, text, 0, 0, SRCCOPY);
      break;
    default:  // every other ink pixel
      SelectObject(mask, Render.SilkBrush);
      PatBlt(mask, 0, 0, w, h, PATCOPY);
      BitBlt(mask, 0, 0, w, h, text, 0, 0, SRCPAINT);
      break;
  }
  SelectObject(mask, previousBrush);
  SelectObject(text, previousText);
  SelectObject(mask, previousMask);
}

void RenderClock(HWND window) {
  TickInterval();
  int result = UpdateClockLines();
  if (result == kLinesOverflow) {
    // The new minimum covers the line that did not fit; the slots are measured afresh.
    if (!LayoutClock(std::max(ClockLayout.drawnWidth, ClockLayout.textWidth))) return;
    if (!PlaceClockWindow(window)) return;
    UpdateClockLines();
  } else if (result == kLinesUnchanged && Layout.imageShown) {
    return;
  }
  if (!AppState.alive) return;  // a line could not be measured: the program is ending
  ComposeClock(window, result == kLinesRedrawn);
}

void RepaintClock(HDC dc) {
  if (!Layout.imageShown) return;
  HDC memory = CreateCompatibleDC(dc);
  if (!memory) return;
  HPALETTE previousPalette = SelectPalette(memory, Drawing.ClockPalette, FALSE);
  HGDIOBJ previousBitmap = SelectObject(memory, Placement.ComposeBitmap);
  BitBlt(dc, 0, 0, Placement.windowWidth, Placement.windowHeight, memory, 0, 0, SRCCOPY);
  SelectObject(memory, previousBitmap);
  SelectPalette(memory, previousPalette, TRUE);
  DeleteDC(memory);
}

namespace {

void LayOutPlaceAndRender(HWND window) {
  if (CreateClockFonts() && LayoutClock(0) && FitClockToScreen() && PlaceClockWindow(window))
    RenderClock(window);
}

}  // namespace

int StartClockDisplay(HWND window) {
  if (CreatePatternBrushFrom(kShadowPattern, Render.ShadowBrush) &&
      CreatePatternBrushFrom(kSilkPattern, Render.SilkBrush))
    LayOutPlaceAndRender(window);
  return AppState.alive;
}

int FollowDisplayChange(HWND window) {
  HDC dc = GetDC(window);
  if (!dc) return AbortOnLowResources();
  ReadScreenMetrics(dc);
  ReleaseDC(window, dc);
  Layout.ownWidth = 0;
  Placement.lastPosition = -1;  // the same position is another place now
  LayOutPlaceAndRender(window);
  return AppState.alive;
}

void FreeClockGraphics() {
  DeleteIfAny(Layout.MaskBitmap);
  DeleteIfAny(Layout.TextBitmap);
  DeleteIfAny(Placement.CaptureBitmap);
  DeleteIfAny(Placement.BackdropBitmap);
  DeleteIfAny(Placement.ComposeBitmap);
  DeleteIfAny(Layout.InkBitmap);
  for (SuffixImage& suffix : SuffixImages) DeleteIfAny(suffix.bitmap);
  DeleteIfAny(Render.ShadowBrush);
  DeleteIfAny(Render.SilkBrush);
  DeleteIfAny(Layout.LargeFont);
  DeleteIfAny(Layout.SmallFont);
}

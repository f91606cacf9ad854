// The clock's fonts, tight ink measurement of its texts, the stacking of its lines and the
// two monochrome bitmaps it is drawn into.
#pragma once

#include <cstdint>

#include "platform/types.h"

// Results of the last measurement.
struct InkMeasureRecord {
  int16_t inkWidth = 0;
  int16_t firstOverhang = 0;
  int16_t lastOverhang = 0;
  int16_t ascent = 0;
  int16_t topTrim = 0;
  int16_t bottomTrim = 0;
  int16_t inkHeight = 0;
};
extern InkMeasureRecord InkMeasure;

// The trimmed ink of "AM" or "PM" in the small font.
struct SuffixImage {
  const char* text = nullptr;
  HBITMAP bitmap{};
  int16_t width = 0;
  int16_t height = 0;
  int16_t rise = 0;
  int16_t drop = 0;
  int16_t top = 0;
};
extern SuffixImage SuffixImages[2];  // "AM", then "PM"

struct ClockLayoutRecord {
  int16_t textWidth = 0;
  int16_t textHeight = 0;
  int16_t lineGap = 0;
  int16_t dateTop = 0;
  int16_t dateHeight = 0;
  int16_t timeTop = 0;
  int16_t timeHeight = 0;
  int16_t timeTextY = 0;
  int16_t weekdayTop = 0;
  int16_t weekdayHeight = 0;
  int16_t imageWidth = 0;
  int16_t imageHeight = 0;
  int16_t dateWidth = 0;
  int16_t timeWidth = 0;
  int16_t weekdayWidth = 0;
  int16_t drawnWidth = 0;
};
extern ClockLayoutRecord ClockLayout;

// The nine broken-down time fields in the snapshot's order.
enum TimeField {
  kFieldSecond,
  kFieldMinute,
  kFieldHour,
  kFieldMonthDay,
  kFieldMonth,
  kFieldYear,
  kFieldWeekday,
  kFieldYearDay,
  kFieldDaylight,
  kTimeFieldCount
};

struct LayoutObjects {
  HFONT LargeFont;
  HFONT SmallFont;
  HBITMAP InkBitmap;
  HBITMAP TextBitmap;
  HBITMAP MaskBitmap;
  int16_t lastDrawn[kTimeFieldCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
  int16_t imageShown = 0;
  int16_t ownWidth = 0;  // 1: the fonts ignore lfWidth, which made the clock wider than the screen
};
extern LayoutObjects Layout;

// The InkBitmap is at most this wide; a row is compared against a white row of its bytes.
constexpr int kInkBitmapMaxWidth = 2048;

constexpr int kTimeTemplate12 = 465;
constexpr int kTimeTemplate24 = 466;
constexpr int kTimeDigitsText = 467;

int CreateClockFonts();
int16_t InkWidth(const char* text);
int MeasureInk(const char* text);
int16_t WidestTimeWidth(int templateId);
int LayoutClock(int16_t minimumWidth);
// Lays the clock out again in the typeface's own width when the stretched width of [Font]
// made it wider than the screen; the setting itself is kept.
int FitClockToScreen();
int CreateClockBitmaps();

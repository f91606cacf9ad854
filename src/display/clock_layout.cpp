// The clock's two fonts, the tight measurement of its texts and the stacking of its lines.
#include "display/clock_layout.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/low_resources.h"
#include "common/text_ring.h"
#include "display/clock_text.h"
#include "display/drawing_state.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "settings/settings_file.h"

// Works out where each line of the clock goes and how large its image must be, from the ink of the
// texts rather than their font cells. LayoutClock takes the lines in display order, measures each
// with MeasureInk in the font selected in DrawDC, and ends by creating bitmaps of the resulting
// size. InkMeasure holds only the latest measurement, so its values must be used before the next
// text is measured. CreateClockFonts has to come before LayoutClock, and FitClockToScreen, which
// reads the width found, after it.
InkMeasureRecord InkMeasure;
SuffixImage SuffixImages[2] = {{.text = "AM"}, {.text = "PM"}};
ClockLayoutRecord ClockLayout;
LayoutObjects Layout;

namespace {

int16_t Max16(int a, int b) {
  return static_cast<int16_t>(std::max(a, b));
}

// A 1 bit is white, so a blank row is all 0xFF. `bytes` must not exceed the size of the comparison
// row, which MeasureInk ensures by limiting the width.
bool IsWhiteRow(const BYTE* row, int bytes) {
  static const auto kWhiteRow = [] {
    std::array<BYTE, kInkBitmapMaxWidth / 8> white;
    white.fill(0xFF);
    return white;
  }();
  return std::memcmp(row, kWhiteRow.data(), bytes) == 0;
}

// Counts the blank rows above and below the ink of the InkBitmap's bits.
void TrimRows(const BYTE* bits, int rowBytes, int rows) {
  InkMeasure.topTrim = 0;
  // With 20 rows, 4 blank above and 3 below, inkHeight goes from 20 to 16 to 13. An entirely blank
  // bitmap stops at topTrim = rows, leaving height 0 and nothing for the second loop.
  while (InkMeasure.topTrim < rows && IsWhiteRow(bits + InkMeasure.topTrim * rowBytes, rowBytes))
    ++InkMeasure.topTrim;
  InkMeasure.inkHeight = static_cast<int16_t>(InkMeasure.inkHeight - InkMeasure.topTrim);
  int last = rows - 1;
  while (InkMeasure.bottomTrim < InkMeasure.inkHeight &&
         IsWhiteRow(bits + (last - InkMeasure.bottomTrim) * rowBytes, rowBytes))
    ++InkMeasure.bottomTrim;
  InkMeasure.inkHeight = static_cast<int16_t>(InkMeasure.inkHeight - InkMeasure.bottomTrim);
}

// The date or weekday line: its slot takes the trimmed height of the current text.
int LayoutTextLine(const char* text, int16_t& slotTop, int16_t& slotHeight, int16_t& height) {
  if (!MeasureInk(text)) return 0;
  slotTop = height;
  slotHeight = InkMeasure.inkHeight;
  // `height` is the running top of the next line, so it already includes a gap that LayoutClock
  // removes after the last one.
  height = static_cast<int16_t>(height + InkMeasure.inkHeight + ClockLayout.lineGap);
  ClockLayout.textWidth = Max16(ClockLayout.textWidth, InkMeasure.inkWidth);
  return 1;
}

// The time line without a suffix: its height is that of every digit and the colon.
int LayoutPlainTimeLine(int templateId, int16_t& height) {
  SelectObject(Drawing.DrawDC, Layout.LargeFont);
  int ok = MeasureInk(StringTableText(kTimeDigitsText));
  if (ok) {
    ClockLayout.timeTop = height;
    // Text is drawn from the top of its cell, so starting higher by the blank rows puts the first
    // ink row on the slot top: slot 30 with 5 blank rows gives 25.
    ClockLayout.timeTextY = static_cast<int16_t>(height - InkMeasure.topTrim);
    ClockLayout.timeHeight = InkMeasure.inkHeight;
    height = static_cast<int16_t>(height + InkMeasure.inkHeight + ClockLayout.lineGap);
    // Measured while LargeFont is still selected, and last, because it overwrites the widths in
    // InkMeasure.
    ClockLayout.textWidth = Max16(ClockLayout.textWidth, WidestTimeWidth(templateId));
  }
  // Put back on failure too: the other lines expect SmallFont to be selected.
  SelectObject(Drawing.DrawDC, Layout.SmallFont);
  return ok;
}

// Measures "AM" or "PM" and keeps its trimmed ink in its own bitmap.
int MakeSuffixImage(SuffixImage& suffix) {
  if (!MeasureInk(suffix.text)) return 0;
  suffix.width = InkMeasure.inkWidth;
  suffix.height = InkMeasure.inkHeight;
  // Rows of ink above and below the baseline, adding up to the height. Ascent 16, trim 4 and ink
  // height 12 give rise 12 and drop 0; ink ending above the baseline gives a negative drop.
  suffix.rise = static_cast<int16_t>(InkMeasure.ascent - InkMeasure.topTrim);
  suffix.drop = static_cast<int16_t>(InkMeasure.topTrim + InkMeasure.inkHeight - InkMeasure.ascent);
  DeleteIfAny(suffix.bitmap);
  if (suffix.width <= 0 || suffix.height <= 0) return 1;  // no ink: nothing to place
  suffix.bitmap = CreateBitmap(suffix.width, suffix.height, 1, 1, nullptr);
  if (!suffix.bitmap) return AbortOnLowResources();
  HGDIOBJ previousDest = SelectObject(Drawing.DrawDC, suffix.bitmap);
  HGDIOBJ previousInk = SelectObject(Drawing.SourceDC, Layout.InkBitmap);
  // MeasureInk has just left this text in InkBitmap with its ink starting at column 0, so only the
  // blank rows above need skipping.
  BitBlt(Drawing.DrawDC, 0, 0, suffix.width, suffix.height, Drawing.SourceDC, 0, InkMeasure.topTrim,
         SRCCOPY);
  SelectObject(Drawing.SourceDC, previousInk);
  SelectObject(Drawing.DrawDC, previousDest);
  return 1;
}

// The time line with its AM/PM suffix, the two sharing a baseline (or, when none of the three
// reaches the baseline, the bottom row of their ink).
int LayoutSuffixedTimeLine(int16_t& height) {
  // Done first, while SmallFont is selected and before the digits overwrite InkMeasure.
  for (SuffixImage& suffix : SuffixImages)
    if (!MakeSuffixImage(suffix)) return 0;

  SelectObject(Drawing.DrawDC, Layout.LargeFont);
  if (!MeasureInk(StringTableText(kTimeDigitsText))) {
    SelectObject(Drawing.DrawDC, Layout.SmallFont);
    return 0;
  }

  SuffixImage& am = SuffixImages[kSuffixAm];
  SuffixImage& pm = SuffixImages[kSuffixPm];
  int digitRise = InkMeasure.ascent - InkMeasure.topTrim;
  int digitDrop = InkMeasure.topTrim + InkMeasure.inkHeight - InkMeasure.ascent;
  // Moves the baseline up to the last ink row of each text: rise 10 and drop -2 become rise 8 and
  // drop 0, so no empty rows are counted below the line.
  if (am.drop < 0 && pm.drop < 0 && digitDrop < 0) {
    am.rise = static_cast<int16_t>(am.rise + am.drop);
    pm.rise = static_cast<int16_t>(pm.rise + pm.drop);
    digitRise += digitDrop;
    am.drop = pm.drop = 0;
    digitDrop = 0;
  }
  int suffixRise = std::max(am.rise, pm.rise);
  int lineRise = std::max(digitRise, suffixRise);
  // The tallest rise plus the deepest drop: digits rising 24, suffixes rising 12 and no drops give
  // 24, with the suffixes 12 rows below the slot top.
  ClockLayout.timeHeight =
      static_cast<int16_t>(std::max({int(am.drop), int(pm.drop), digitDrop}) + lineRise);
  ClockLayout.timeTop = height;
  // Digits lower than the suffix move down by the difference, so that the baselines meet.
  ClockLayout.timeTextY =
      static_cast<int16_t>(height + std::max(0, suffixRise - digitRise) - InkMeasure.topTrim);
  // Each suffix hangs from the common baseline, lineRise rows below the slot top.
  for (SuffixImage& suffix : SuffixImages)
    suffix.top = static_cast<int16_t>(ClockLayout.timeTop + lineRise - suffix.rise);
  height = static_cast<int16_t>(height + ClockLayout.timeHeight + ClockLayout.lineGap);
  // The suffix stands shadowDx pixels to the right of the digits.
  int widest = WidestTimeWidth(kTimeTemplate12) + std::max(am.width, pm.width) + Drawing.shadowDx;
  ClockLayout.textWidth = Max16(ClockLayout.textWidth, widest);
  SelectObject(Drawing.DrawDC, Layout.SmallFont);
  return 1;
}

}  // namespace

// The fonts must not be selected in a DC when this deletes them; LayoutClock restores the earlier
// font before returning for that reason.
int CreateClockFonts() {
  DeleteIfAny(Layout.LargeFont);
  DeleteIfAny(Layout.SmallFont);
  LOGFONT font = FontSettings.font;
  // Width 0 lets the system choose the natural width for the height. Only the local copy changes,
  // so the user's setting is kept.
  if (Layout.ownWidth) font.lfWidth = 0;
  // A negative height asks for character height without internal leading. At 96 dpi, 36 points
  // give -48 here and -24 for the small font.
  font.lfHeight = static_cast<int16_t>(MulDiv(Drawing.logPixelsY, FontSettings.PointSize, -72));
  Layout.LargeFont = CreateFontIndirect(&font);
  if (!Layout.LargeFont) return AbortOnLowResources();
  font.lfHeight = static_cast<int16_t>(MulDiv(Drawing.logPixelsY, FontSettings.PointSize, -144));
  Layout.SmallFont = CreateFontIndirect(&font);
  if (!Layout.SmallFont) return AbortOnLowResources();
  return 1;
}

// Takes the blank space before the first glyph and after the last off the text's extent: extent 60
// with 2 before and 1 after gives 57. Negative values, where a glyph overhangs, widen the result.
// If the font supplies no ABC widths, both count as 0.
int16_t InkWidth(const char* text) {
  InkMeasure.inkWidth = 0;
  InkMeasure.firstOverhang = 0;
  InkMeasure.lastOverhang = 0;
  int length = static_cast<int>(std::strlen(text));
  if (length == 0) return 0;
  ABC abc;
  UINT first = static_cast<unsigned char>(text[0]);
  if (GetCharABCWidths(Drawing.DrawDC, first, first, &abc))
    InkMeasure.firstOverhang = static_cast<int16_t>(abc.abcA);
  UINT last = static_cast<unsigned char>(text[length - 1]);
  if (GetCharABCWidths(Drawing.DrawDC, last, last, &abc))
    InkMeasure.lastOverhang = static_cast<int16_t>(abc.abcC);
  int extent = LOWORD(GetTextExtent(Drawing.DrawDC, text, length));
  InkMeasure.inkWidth =
      static_cast<int16_t>(extent - InkMeasure.lastOverhang - InkMeasure.firstOverhang);
  return InkMeasure.inkWidth;
}

// Draws the text black on white in InkBitmap and trims the blank rows. Returns 0 only when memory
// or a bitmap cannot be had; an empty text succeeds with width 0 and the full font height. A width
// of 37 gives a 48-pixel bitmap with rows of 6 bytes.
int MeasureInk(const char* text) {
  // Rows are whole 16-bit words, so a row is w / 8 bytes with no padding.
  uint16_t w = static_cast<uint16_t>((InkWidth(text) + 15) & ~15);
  InkMeasure.ascent = 0;
  InkMeasure.topTrim = 0;
  InkMeasure.bottomTrim = 0;
  InkMeasure.inkHeight = 0;
  TEXTMETRIC metrics;
  if (!GetTextMetrics(Drawing.DrawDC, &metrics)) return 1;
  InkMeasure.ascent = static_cast<int16_t>(metrics.tmAscent);
  InkMeasure.inkHeight = static_cast<int16_t>(metrics.tmHeight);
  int rows = metrics.tmHeight;
  if (w == 0 || rows <= 0) return 1;
  // Longer text is cut in the bitmap only; inkWidth keeps the full width.
  if (w > kInkBitmapMaxWidth) w = kInkBitmapMaxWidth;
  int rowBytes = w / 8;
  DWORD size = static_cast<DWORD>(rowBytes) * static_cast<DWORD>(rows);

  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!block) return AbortOnLowResources();
  DeleteIfAny(Layout.InkBitmap);
  Layout.InkBitmap = CreateBitmap(w, rows, 1, 1, nullptr);
  if (!Layout.InkBitmap) {
    GlobalFree(block);
    return AbortOnLowResources();
  }
  HGDIOBJ previous = SelectObject(Drawing.DrawDC, Layout.InkBitmap);
  PatBlt(Drawing.DrawDC, 0, 0, w, rows, WHITENESS);
  // Shifted left by the leading blank space, or right by an overhang, so that the ink starts at
  // column 0.
  TextOut(Drawing.DrawDC, -InkMeasure.firstOverhang, 0, text, static_cast<int>(std::strlen(text)));
  SelectObject(Drawing.DrawDC, previous);

  BYTE* bits = static_cast<BYTE*>(GlobalLock(block));
  // If the bits cannot be read, the height stays untrimmed.
  if (bits &&
      GetBitmapBits(Layout.InkBitmap, static_cast<LONG>(size), bits) == static_cast<LONG>(size))
    TrimRows(bits, rowBytes, rows);
  GlobalUnlock(block);
  GlobalFree(block);
  return 1;
}

// Finds the room needed by the widest time a template allows. The template holds the lowest and
// highest character for each place, separated by a tab; the widest digit of each range goes into a
// sample text, which is then measured in the current font.
int16_t WidestTimeWidth(int templateId) {
  int advance[10] = {};
  ABC abc[10] = {};
  // With zero widths no digit beats another, so the low text itself is measured.
  if (!GetCharWidth(Drawing.DrawDC, '0', '9', advance)) std::fill(advance, advance + 10, 0);
  if (!GetCharABCWidths(Drawing.DrawDC, '0', '9', abc)) std::fill(abc, abc + 10, ABC{});

  const char* low = StringTableText(templateId);
  const char* tab = std::strchr(low, '\t');
  const char* high = tab ? tab + 1 : "";
  int lowLength = tab ? static_cast<int>(tab - low) : static_cast<int>(std::strlen(low));
  // The limit of 7 leaves the last byte of `built` as its terminator; without a tab the length is
  // 0, and so is the width.
  int length = std::min<int>({lowLength, static_cast<int>(std::strlen(high)), 7});

  // A colon follows '9' in the character code, so it fails this test and is copied unchanged.
  auto isDigitRange = [&](int i) { return low[i] >= '0' && high[i] <= '9'; };
  char built[8] = {};
  for (int i = 0; i < length; ++i) {
    char best = low[i];
    if (isDigitRange(i))
      for (char d = low[i]; d <= high[i]; ++d)
        if (advance[d - '0'] > advance[best - '0']) best = d;
    built[i] = best;
  }

  int width = InkWidth(built);
  if (length == 0) return static_cast<int16_t>(width);
  // The outer glyphs of another time in the range may reach further than the built ones.
  auto smallest = [&](int i, auto side) {
    int least = side(abc[low[i] - '0']);
    for (char d = low[i]; d <= high[i]; ++d) least = std::min(least, side(abc[d - '0']));
    return least;
  };
  // Replaces the side space InkWidth subtracted with the least in the range: if the chosen digit
  // has 3 blank pixels in front and another only 1, the width grows by 2.
  if (isDigitRange(0) && low[0] <= high[0])
    width += InkMeasure.firstOverhang - smallest(0, [](const ABC& a) { return a.abcA; });
  if (isDigitRange(length - 1) && low[length - 1] <= high[length - 1])
    width += InkMeasure.lastOverhang - smallest(length - 1, [](const ABC& a) { return a.abcC; });
  return static_cast<int16_t>(width);
}

// `minimumWidth` is the starting width, which lines can only raise. Stops at the first line that
// fails and returns 0.
int LayoutClock(int16_t minimumWidth) {
  ClockLayout.textWidth = minimumWidth;
  int16_t height = 0;
  // A date or weekday line absent from the chosen order keeps height 0.
  ClockLayout.dateHeight = 0;
  ClockLayout.weekdayHeight = 0;
  // One and a half times the shadow's height, rounded by MulDiv: 4 gives 6 and 3 gives 5.
  ClockLayout.lineGap = static_cast<int16_t>(MulDiv(3, Drawing.shadowDy, 2));

  HGDIOBJ kept = SelectObject(Drawing.DrawDC, Layout.SmallFont);
  int ok = 1;
  int16_t order = static_cast<int16_t>(DisplaySettings.DisplayOrder);
  if (order < 0 || order >= kDisplayOrderCount) order = 8;
  for (ClockLine line : DisplayOrderTable[order]) {
    if (line == kLineDate)
      ok = LayoutTextLine(FormatDate(static_cast<int16_t>(DisplaySettings.DateFormat)),
                          ClockLayout.dateTop, ClockLayout.dateHeight, height);
    else if (line == kLineWeekday)
      ok = LayoutTextLine(WeekdayName(), ClockLayout.weekdayTop, ClockLayout.weekdayHeight, height);
    else if (line == kLineTime)
      ok = DisplaySettings.TimeFormat == 0
               ? LayoutSuffixedTimeLine(height)
               : LayoutPlainTimeLine(
                     DisplaySettings.TimeFormat == 1 ? kTimeTemplate12 : kTimeTemplate24, height);
    if (!ok) break;
  }
  SelectObject(Drawing.DrawDC, kept);
  if (!ok) return 0;

  ClockLayout.textHeight = static_cast<int16_t>(height - ClockLayout.lineGap);
  if (!CreateClockBitmaps()) return 0;
  Layout.imageShown = 0;
  return 1;
}

// Call after LayoutClock. If the text is wider than the screen and the font has a set width, fonts
// and layout are made once more with the natural width; the outcome is not measured against the
// screen again.
int FitClockToScreen() {
  Layout.ownWidth = 0;
  if (ClockLayout.textWidth <= Drawing.screenWidth || FontSettings.font.lfWidth == 0)
    return 1;
  Layout.ownWidth = 1;
  return CreateClockFonts() && LayoutClock(0);
}

int CreateClockBitmaps() {
  // -1 marks nothing as drawn yet, since the new bitmaps hold none of the old texts.
  std::fill(std::begin(Layout.lastDrawn), std::end(Layout.lastDrawn), int16_t(-1));
  ClockLayout.dateWidth = 0;
  ClockLayout.timeWidth = 0;
  ClockLayout.weekdayWidth = 0;

  // Rounds up to a multiple of four and gives the extra pixels back to the text: text 101 and
  // shadow 2 make an image of 104 and a text width of 102.
  ClockLayout.imageWidth =
      static_cast<int16_t>((ClockLayout.textWidth + Drawing.shadowDx + 3) & ~3);
  ClockLayout.textWidth = static_cast<int16_t>(ClockLayout.imageWidth - Drawing.shadowDx);
  ClockLayout.imageHeight = static_cast<int16_t>(ClockLayout.textHeight + Drawing.shadowDy);

  DeleteIfAny(Layout.MaskBitmap);
  Layout.MaskBitmap = CreateBitmap(ClockLayout.imageWidth, ClockLayout.imageHeight, 1, 1, nullptr);
  if (!Layout.MaskBitmap) return AbortOnLowResources();
  DeleteIfAny(Layout.TextBitmap);
  Layout.TextBitmap = CreateBitmap(ClockLayout.textWidth, ClockLayout.textHeight, 1, 1, nullptr);
  if (!Layout.TextBitmap) return AbortOnLowResources();
  HGDIOBJ previous = SelectObject(Drawing.DrawDC, Layout.TextBitmap);
  // A bitmap created without bits has undefined contents, so it is whitened before use.
  PatBlt(Drawing.DrawDC, 0, 0, ClockLayout.textWidth, ClockLayout.textHeight, WHITENESS);
  SelectObject(Drawing.DrawDC, previous);
  return 1;
}

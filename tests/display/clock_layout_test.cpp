// The clock's fonts, the tight measurement of its texts and the stacking of its lines.
#include "display/clock_layout.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "display_harness.h"
#include "platform/gdi.h"
#include "platform/kernel.h"

namespace display_test {
namespace {

// Runs the clock in a session of its own per test and compares the layout records it leaves behind
// with one another and with known pixel values. The lambdas handed to OnProgram work on the
// program's shared globals, such as Layout, ClockLayout and InkMeasure, and hand back copies for
// the expectations. Text is measured in whichever font is selected into Drawing.DrawDC, so a test
// that depends on the large font selects it first and restores the previous object afterwards.
struct FontCase {
  int dpiY, pointSize, large, small;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of FontCase.
void PrintTo(const FontCase& s, std::ostream* out) {
  *out << s.pointSize << " pt at " << s.dpiY << " dpi";
}

class FontHeightTest : public ::testing::TestWithParam<FontCase> {};

TEST_P(FontHeightTest, HeightsFromPointSizeAndResolution) {
  const FontCase& c = GetParam();
  SessionOptions options;
  options.screen.dpiX = c.dpiY;
  options.screen.dpiY = c.dpiY;
  ClockSession clock("[Font]\r\nPointSize=" + std::to_string(c.pointSize) + "\r\n", options);
  auto heights = clock.session().OnProgram([] {
    LOGFONT large, small;
    GetObject(Layout.LargeFont, sizeof(LOGFONT), &large);
    GetObject(Layout.SmallFont, sizeof(LOGFONT), &small);
    return std::pair<int, int>(large.lfHeight, small.lfHeight);
  });
  EXPECT_EQ(heights.first, c.large);
  EXPECT_EQ(heights.second, c.small);
}

// The large height is minus pointSize * dpiY / 72 and the small one half of it: 36 pt at 96 dpi
// gives -48 and -24, 18 pt at 120 dpi gives -30 and -15. A negative lfHeight asks GDI for a
// character height instead of a cell height.
INSTANTIATE_TEST_SUITE_P(Sizes, FontHeightTest,
                         ::testing::Values(FontCase{96, 36, -48, -24}, FontCase{72, 36, -36, -18},
                                           FontCase{120, 18, -30, -15}),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores here, and
                           // each name must be unique within the suite.
                           return std::to_string(info.param.dpiY) + "dpi_" +
                                  std::to_string(info.param.pointSize) + "pt";
                         });

// Lays the clock out again for a display order; returns the layout.
ClockLayoutRecord LayoutFor(ClockSession& clock, int order, int timeFormat = 0) {
  // The settings stay changed in the session, so each call sets both, and timeFormat falls back to
  // 0 unless passed. The layout is returned by value, so a later call leaves earlier results
  // alone.
  return clock.session().OnProgram([&] {
    DisplaySettings.DisplayOrder = static_cast<uint16_t>(order);
    DisplaySettings.TimeFormat = static_cast<uint16_t>(timeFormat);
    EXPECT_EQ(LayoutClock(0), 1);
    return ClockLayout;
  });
}

TEST(ClockLayoutTest, TextHeightForOneTwoAndThreeLines) {
  ClockSession clock;
  // Order 3 shows the time alone: the absent lines have no height and add no gap.
  ClockLayoutRecord one = LayoutFor(clock, 3);
  EXPECT_EQ(one.dateHeight, 0);
  EXPECT_EQ(one.weekdayHeight, 0);
  EXPECT_EQ(one.timeTop, 0);
  EXPECT_EQ(one.textHeight, one.timeHeight);

  ClockLayoutRecord two = LayoutFor(clock, 0);  // date, time
  EXPECT_EQ(two.dateTop, 0);
  EXPECT_GT(two.dateHeight, 0);
  EXPECT_EQ(two.weekdayHeight, 0);
  EXPECT_EQ(two.timeTop, two.dateHeight + two.lineGap);
  EXPECT_EQ(two.textHeight, two.dateHeight + two.timeHeight + two.lineGap);

  ClockLayoutRecord three = LayoutFor(clock, 8);  // weekday, date, time
  EXPECT_EQ(three.weekdayTop, 0);
  EXPECT_EQ(three.dateTop, three.weekdayHeight + three.lineGap);
  EXPECT_EQ(three.timeTop, three.dateTop + three.dateHeight + three.lineGap);
  EXPECT_EQ(three.textHeight,
            three.weekdayHeight + three.dateHeight + three.timeHeight + 2 * three.lineGap);
  EXPECT_EQ(three.imageHeight, three.textHeight + 5);  // shadowDy at 1024 x 768, 96 dpi
  EXPECT_EQ(three.imageWidth % 4, 0);

  ClockLayoutRecord last = LayoutFor(clock, 10);  // weekday, time, date
  EXPECT_EQ(last.timeTop, last.weekdayHeight + last.lineGap);
  EXPECT_EQ(last.dateTop, last.timeTop + last.timeHeight + last.lineGap);
}

TEST(ClockLayoutTest, DigitsTwiceAsHighAsTheDate) {
  ClockSession clock;
  // The heights are those of the ink, which varies with the letters of the date, hence the
  // tolerance: a date 24 pixels high allows 10 either side of 48.
  ClockLayoutRecord layout = LayoutFor(clock, 0, 2);
  // "0123456789:" in the large font against a date in the small one.
  EXPECT_NEAR(layout.timeHeight, 2 * layout.dateHeight, layout.dateHeight / 3 + 2);
}

TEST(ClockLayoutTest, ImageWidthRoundsUpToFour) {
  ClockSession clock;
  auto widths = clock.session().OnProgram([] {
    std::vector<std::pair<int, int>> result;
    for (int sum : {101, 100, 103, 104}) {
      // Makes textWidth + shadowDx equal to sum, the width that is to be rounded.
      ClockLayout.textWidth = static_cast<int16_t>(sum - Drawing.shadowDx);
      EXPECT_EQ(CreateClockBitmaps(), 1);
      result.push_back({ClockLayout.imageWidth, ClockLayout.textWidth + Drawing.shadowDx});
      // New bitmaps hold none of the earlier text, so nothing may still count as drawn.
      for (int16_t field : Layout.lastDrawn) EXPECT_EQ(field, -1);
      EXPECT_EQ(ClockLayout.timeWidth, 0);
    }
    return result;
  });
  // The second numbers are not the sums put in: CreateClockBitmaps also widens textWidth by what
  // the rounding added. A sum of 101 gives an image of 104, and text plus shadow then fill all
  // 104.
  std::vector<std::pair<int, int>> expected = {{104, 104}, {100, 100}, {104, 104}, {104, 104}};
  EXPECT_EQ(widths, expected);
}

TEST(ClockLayoutTest, MeasuredInkIsTight) {
  ClockSession clock;
  auto measured = clock.session().OnProgram([] {
    HGDIOBJ previous = SelectObject(Drawing.DrawDC, Layout.LargeFont);
    EXPECT_EQ(MeasureInk("0123456789:"), 1);
    // Copied at once, because the next measurement overwrites the shared record.
    InkMeasureRecord digits = InkMeasure;
    TEXTMETRIC metrics;
    GetTextMetrics(Drawing.DrawDC, &metrics);
    // The ink bitmap's width is the ink width rounded up to a multiple of 16, so 245 becomes 256.
    // The same width must serve as the row length when the pixels are indexed below.
    std::vector<bool> ink =
        MonoInk(Layout.InkBitmap, (digits.inkWidth + 15) & ~15, metrics.tmHeight);
    SelectObject(Drawing.DrawDC, previous);
    return std::make_tuple(digits, metrics.tmHeight, ink);
  });
  const auto& [digits, cellHeight, ink] = measured;
  const int width = (digits.inkWidth + 15) & ~15;
  EXPECT_EQ(digits.inkHeight + digits.topTrim + digits.bottomTrim, cellHeight);
  EXPECT_GT(digits.topTrim, 0);
  auto rowHasInk = [&](int y) {
    for (int x = 0; x < width; ++x)
      if (ink[y * width + x]) return true;
    return false;
  };
  auto columnHasInk = [&](int x) {
    for (int y = 0; y < cellHeight; ++y)
      if (ink[y * width + x]) return true;
    return false;
  };
  // The first and last rows of the trimmed ink hold ink; the rows beyond do not.
  EXPECT_TRUE(rowHasInk(digits.topTrim));
  // With a cell of 56 rows, a top trim of 10 and ink 34 high, the last ink row is 43; the bottom
  // trim is then 12 and the first blank row 56 - 12 = 44.
  EXPECT_TRUE(rowHasInk(digits.topTrim + digits.inkHeight - 1));
  EXPECT_FALSE(rowHasInk(digits.topTrim - 1));
  // Without a bottom trim, row cellHeight would lie past the end of the pixels.
  if (digits.bottomTrim > 0) {
    EXPECT_FALSE(rowHasInk(cellHeight - digits.bottomTrim));
  }
  // The ink begins at column 0 and ends about inkWidth columns later.
  EXPECT_TRUE(columnHasInk(0) || columnHasInk(1));
  int lastColumn = width - 1;
  while (lastColumn > 0 && !columnHasInk(lastColumn)) --lastColumn;
  EXPECT_NEAR(lastColumn + 1, digits.inkWidth, 1);
}

TEST(ClockLayoutTest, BlanksHaveNoInk) {
  ClockSession clock;
  InkMeasureRecord blanks = clock.session().OnProgram([] {
    HGDIOBJ previous = SelectObject(Drawing.DrawDC, Layout.LargeFont);
    EXPECT_EQ(MeasureInk("      "), 1);
    SelectObject(Drawing.DrawDC, previous);
    return InkMeasure;
  });
  // Either outcome is valid, depending on the width measured for the blanks. If it rounds to zero
  // columns there is nothing to scan and the height stays whole; otherwise every row is trimmed as
  // blank, which leaves no ink height.
  if (((blanks.inkWidth + 15) & ~15) == 0) {
    EXPECT_EQ(blanks.topTrim, 0);  // measured untrimmed
    EXPECT_GT(blanks.inkHeight, 0);
  } else {
    EXPECT_EQ(blanks.inkHeight, 0);
    EXPECT_GT(blanks.topTrim, 0);
  }
  // No font is selected here, since any font gives empty text no width and an untrimmed height
  // above zero.
  InkMeasureRecord empty = clock.session().OnProgram([] {
    EXPECT_EQ(MeasureInk(""), 1);
    return InkMeasure;
  });
  EXPECT_EQ(empty.inkWidth, 0);
  EXPECT_EQ(empty.topTrim, 0);
  EXPECT_GT(empty.inkHeight, 0);
}

TEST(ClockLayoutTest, WideTextMeasuredInAtMost2048Columns) {
  ClockSession clock;
  auto measured = clock.session().OnProgram([] {
    HGDIOBJ previous = SelectObject(Drawing.DrawDC, Layout.LargeFont);
    EXPECT_EQ(MeasureInk("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"), 1);
    SelectObject(Drawing.DrawDC, previous);
    BITMAP bitmap;
    GetObject(Layout.InkBitmap, sizeof(BITMAP), &bitmap);
    return std::pair<int, int>(InkMeasure.inkWidth, bitmap.bmWidth);
  });
  // The reported width is the full one; only the bitmap stops at 2048 columns.
  EXPECT_GT(measured.first, 2048);
  EXPECT_EQ(measured.second, 2048);
}

TEST(ClockLayoutTest, SuffixSharesTheDigitsBaseline) {
  ClockSession clock;  // TimeFormat 0 by default
  auto layout = clock.session().OnProgram([] {
    HGDIOBJ previous = SelectObject(Drawing.DrawDC, Layout.LargeFont);
    TEXTMETRIC metrics;
    GetTextMetrics(Drawing.DrawDC, &metrics);
    SelectObject(Drawing.DrawDC, previous);
    return std::make_tuple(ClockLayout, SuffixImages[0], SuffixImages[1], metrics.tmAscent);
  });
  const auto& [l, am, pm, ascent] = layout;
  // The ascent leads from the top of the text cell to the baseline, and rise does the same for a
  // suffix image. With timeTextY 40 and an ascent of 45 the baseline is 85, so a suffix with a
  // rise of 17 must have its top at 68.
  const int baseline = l.timeTextY + ascent;
  EXPECT_EQ(am.top + am.rise, baseline);
  EXPECT_EQ(pm.top + pm.rise, baseline);
  EXPECT_GT(am.width, 0);
  EXPECT_GT(am.height, 0);
  EXPECT_LT(am.height, l.timeHeight);
  // A suffix outside these rows would reach into a neighbouring line.
  EXPECT_GE(am.top, l.timeTop);
  EXPECT_LE(am.top + am.height, l.timeTop + l.timeHeight);
  // The slot holds the widest 12-hour time, its suffix and the gap between them.
  int widest = clock.session().OnProgram([] {
    HGDIOBJ previous = SelectObject(Drawing.DrawDC, Layout.LargeFont);
    int width = WidestTimeWidth(kTimeTemplate12);
    SelectObject(Drawing.DrawDC, previous);
    return width;
  });
  // The wider suffix counts, so the change from AM to PM needs no wider slot: 230 for the time, 40
  // and 38 for the suffixes and a gap of 5 need 275.
  EXPECT_GE(l.textWidth, widest + std::max(am.width, pm.width) + 5);
}

TEST(ClockLayoutTest, WidestTwelveHourTimeCoversEveryTime) {
  ClockSession clock;
  auto widths = clock.session().OnProgram([] {
    HGDIOBJ previous = SelectObject(Drawing.DrawDC, Layout.LargeFont);
    // Both widths must be taken with the same font selected, or they could not be compared.
    int widest12 = WidestTimeWidth(kTimeTemplate12);
    int most12 = 0;
    char text[8];
    for (int h = 0; h < 24; ++h)
      for (int m = 0; m < 60; ++m) {
        // Maps 0 and 12 to 12, 13 to 1 and 23 to 11. The longest text, such as 12:59, takes six
        // bytes with its terminator.
        wsprintf(text, "%d:%02d", (h + 11) % 12 + 1, m);
        most12 = std::max<int>(most12, InkWidth(text));
      }
    SelectObject(Drawing.DrawDC, previous);
    return std::make_pair(widest12, most12);
  });
  const auto& [widest12, most12] = widths;
  EXPECT_GE(widest12, most12);
  // The template may exceed the widest real time by a few pixels, but not so far that the slot
  // becomes needlessly wide.
  EXPECT_LE(widest12 - most12, 12);
}

}  // namespace
}  // namespace display_test

// The clock on the headless screen: the three text modes, the six positions, the minute redraw
// and the re-layout of lines that outgrow their slots.
#include "display/clock_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <ostream>
#include <string>
#include <tuple>

#include "display_harness.h"
#include "platform/gdi.h"
#include "platform/user.h"
#include "schedule/time_snapshot.h"

namespace display_test {
namespace {

int Width(const RECT& r) {
  return r.right - r.left;
}
int Height(const RECT& r) {
  return r.bottom - r.top;
}

std::string DisplayIni(const std::string& keys) {
  return "[Display]\r\n" + keys;
}

// Compares two window-sized pictures and names the first few differing pixels.
void ExpectSamePixels(const std::vector<uint32_t>& actual, const std::vector<uint32_t>& expected,
                      int width) {
  ASSERT_EQ(actual.size(), expected.size());
  int reported = 0, differing = 0;
  for (size_t i = 0; i < actual.size(); ++i) {
    if (actual[i] == expected[i]) continue;
    ++differing;
    if (reported++ < 5)
      ADD_FAILURE() << "pixel (" << i % width << ", " << i / width << ") is " << std::hex
                    << actual[i] << ", expected " << expected[i];
  }
  EXPECT_EQ(differing, 0);
}

int CountColour(const std::vector<uint32_t>& pixels, uint32_t colour) {
  return static_cast<int>(std::count(pixels.begin(), pixels.end(), colour));
}

class TextModeTest : public ::testing::TestWithParam<int> {};

TEST_P(TextModeTest, TextColourOnlyOnTheInkAndTheModeAroundIt) {
  const int mode = GetParam();
  ClockSession clock(DisplayIni("ClockText=" + std::to_string(mode) + "\r\n"));
  ASSERT_TRUE(clock.clock());
  ASSERT_TRUE(clock.session().IsVisible(clock.clock()));
  ClockPicture picture = clock.Picture();
  ASSERT_EQ(picture.textMode, mode);
  ASSERT_GT(std::count(picture.ink.begin(), picture.ink.end(), true), 100);

  std::vector<uint32_t> screen = clock.Screen(picture.window);
  std::vector<uint32_t> backdrop(screen.size(), kWallpaper);
  ExpectSamePixels(screen, clock.ExpectedWindow(picture, backdrop), Width(picture.window));

  int inkPixels = static_cast<int>(std::count(picture.ink.begin(), picture.ink.end(), true));
  int grey = CountColour(screen, kTextGrey);
  int black = CountColour(screen, 0);
  switch (mode) {
    case 0:  // the whole ink, and a shadow of mostly black stipple
      EXPECT_EQ(grey, inkPixels);
      EXPECT_GT(black, inkPixels / 4);
      break;
    case 1:
      EXPECT_EQ(grey, inkPixels);
      EXPECT_EQ(black, 0);
      break;
    default:  // half the ink, nothing black
      EXPECT_NEAR(grey, inkPixels / 2, inkPixels / 10);
      EXPECT_EQ(black, 0);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, TextModeTest, ::testing::Values(0, 1, 2));

// A minute composes only the rows of the line it redrew: after every minute of a day (and
// into the next, which redraws the date and weekday too), the window shows exactly what a
// composition of the whole picture shows.
class DayOfMinutesTest : public ::testing::TestWithParam<int> {};

TEST_P(DayOfMinutesTest, EachMinuteShowsWhatAWholeCompositionShows) {
  const int64_t midnight = kMonday0900 - 9 * kHourMs;
  SessionOptions options;
  options.startMs = midnight;
  ClockSession clock(DisplayIni("ClockText=" + std::to_string(GetParam()) + "\r\n"), options);
  ASSERT_TRUE(clock.clock());
  auto windowRect = [&] { return clock.session().OnProgram([] { return Placement.windowRect; }); };
  int mismatches = 0;
  for (int minute = 1; minute <= 24 * 60 + 1 && mismatches < 3; ++minute) {
    clock.session().AdvanceTo(midnight + minute * kMinuteMs + 2000);  // past the minute's tick
    const RECT window = windowRect();
    const std::vector<uint32_t> shown = clock.Screen(window);
    clock.session().OnProgram([&] {
      Layout.imageShown = 0;  // composes the whole picture again
      RenderClock(clock.clock());
    });
    ASSERT_EQ(windowRect().left, window.left);
    ASSERT_EQ(windowRect().top, window.top);
    const std::vector<uint32_t> whole = clock.Screen(window);
    if (shown != whole) {
      ++mismatches;
      SCOPED_TRACE("minute " + std::to_string(minute) + " of the day");
      ExpectSamePixels(shown, whole, Width(window));
    }
  }
  EXPECT_EQ(mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, DayOfMinutesTest, ::testing::Values(0, 1, 2));

// The rows outside the redrawn line are left as they were composed; a new day, which redraws
// the date line as well, composes the whole picture. (24-hour digits of one width keep the
// widest line's width, so the text stays where it was.)
TEST(ClockRenderTest, AMinuteComposesOnlyTheTimeLinesRows) {
  const int64_t beforeMidnight = kMonday0900 - 9 * kHourMs - kMinuteMs;  // Sunday 23:59
  SessionOptions options;
  options.startMs = beforeMidnight;
  ClockSession clock(DisplayIni("DisplayOrder=0\r\nTimeFormat=2\r\n"), options);
  ClockPicture picture = clock.Picture();
  ASSERT_GT(picture.layout.dateHeight, 0);
  const int timeTop = picture.origin.y + picture.layout.timeTop;
  const int timeBottom =
      picture.origin.y + picture.layout.timeTop + picture.layout.timeHeight + picture.shadowDy;
  // A mark on the composed picture's first row and one on its last, and one in the time line.
  auto mark = [&] {
    clock.session().OnProgram([&] {
      FillBitmap(Placement.ComposeBitmap, {0, 0, 1, 1}, RGB(255, 0, 0));
      FillBitmap(Placement.ComposeBitmap,
                 {0, Placement.windowHeight - 1, 1, Placement.windowHeight}, RGB(255, 0, 0));
      FillBitmap(Placement.ComposeBitmap, {0, timeTop, 1, timeTop + 1}, RGB(255, 0, 0));
    });
  };
  auto marks = [&] {
    return clock.session().OnProgram([&] {
      std::vector<uint32_t> p =
          ColourPixels(Placement.ComposeBitmap, Placement.windowWidth, Placement.windowHeight);
      const size_t w = Placement.windowWidth;
      return std::make_tuple(p[0], p[(Placement.windowHeight - 1) * w], p[timeTop * w]);
    });
  };
  ASSERT_TRUE(timeTop > 0 || timeBottom < picture.window.bottom - picture.window.top);
  mark();
  // The ticks approach the minute in whole seconds of the snapshot: 2 s past is past one.
  clock.session().AdvanceTo(beforeMidnight + kMinuteMs + 2000);  // Monday 00:00: a new day
  EXPECT_EQ(marks(), std::make_tuple(kWallpaper, kWallpaper, kWallpaper));
  mark();
  clock.session().AdvanceTo(beforeMidnight + 2 * kMinuteMs + 2000);  // 00:01
  auto [first, last, time] = marks();
  EXPECT_NE(time, 0xFF0000u);  // composed again
  if (timeTop > 0) {
    EXPECT_EQ(first, 0xFF0000u);
  }
  if (timeBottom < picture.window.bottom - picture.window.top) {
    EXPECT_EQ(last, 0xFF0000u);
  }
}

// Screens whose two resolutions differ give a shadow offset of a different width and height,
// so a shadow drawn with the two offsets swapped shows.
struct ResolutionCase {
  int dpiX, dpiY;
  int16_t shadowDx, shadowDy;
};

void PrintTo(const ResolutionCase& c, std::ostream* out) {
  *out << c.dpiX << " x " << c.dpiY << " dpi";
}

class ShadowResolutionTest : public ::testing::TestWithParam<ResolutionCase> {};

TEST_P(ShadowResolutionTest, ShadowLiesDxRightAndDyBelowTheText) {
  const ResolutionCase& c = GetParam();
  SessionOptions options;
  options.screen.dpiX = c.dpiX;
  options.screen.dpiY = c.dpiY;
  ClockSession clock(DisplayIni("ClockText=0\r\n"), options);
  ASSERT_TRUE(clock.clock());
  ClockPicture picture = clock.Picture();
  ASSERT_EQ(picture.shadowDx, c.shadowDx);
  ASSERT_EQ(picture.shadowDy, c.shadowDy);
  EXPECT_EQ(picture.layout.imageHeight, picture.layout.textHeight + c.shadowDy);
  EXPECT_EQ(picture.layout.imageWidth % 4, 0);
  EXPECT_GE(picture.layout.imageWidth, picture.layout.textWidth + c.shadowDx);

  std::vector<uint32_t> screen = clock.Screen(picture.window);
  std::vector<uint32_t> backdrop(screen.size(), kWallpaper);
  ExpectSamePixels(screen, clock.ExpectedWindow(picture, backdrop), Width(picture.window));
  // The stipple's lowest row lies dy rows below the ink's.
  Box ink = BoxOf(screen, Width(picture.window), kTextGrey);
  Box shadow = BoxOf(screen, Width(picture.window), 0);
  ASSERT_FALSE(ink.empty());
  ASSERT_FALSE(shadow.empty());
  EXPECT_LE(shadow.bottom, ink.bottom + c.shadowDy);
  EXPECT_GT(shadow.bottom, ink.bottom + c.shadowDy - 2);
}

INSTANTIATE_TEST_SUITE_P(Resolutions, ShadowResolutionTest,
                         ::testing::Values(ResolutionCase{96, 72, 5, 4},
                                           ResolutionCase{72, 96, 5, 7},
                                           ResolutionCase{96, 96, 5, 5}),
                         [](const auto& info) {
                           return std::to_string(info.param.dpiX) + "x" +
                                  std::to_string(info.param.dpiY);
                         });

TEST(ClockRenderTest, BlackTextDrawsTextAndShadowAlike) {
  ClockSession clock("[Font]\r\nTextColor=0\r\n");
  ClockPicture picture = clock.Picture();
  std::vector<uint32_t> screen = clock.Screen(picture.window);
  EXPECT_EQ(CountColour(screen, kTextGrey), 0);
  // Every pixel is the wallpaper or black; the ink is black all over.
  EXPECT_EQ(CountColour(screen, 0) + CountColour(screen, kWallpaper),
            static_cast<int>(screen.size()));
  int inkPixels = static_cast<int>(std::count(picture.ink.begin(), picture.ink.end(), true));
  EXPECT_GT(CountColour(screen, 0), inkPixels);
}

class PositionTest : public ::testing::TestWithParam<int> {};

TEST_P(PositionTest, WindowEdgesAndImageAnchoring) {
  const int position = GetParam();
  ClockSession clock(DisplayIni("ClockPosition=" + std::to_string(position) + "\r\n"));
  ClockPicture picture = clock.Picture();
  const RECT& w = picture.window;
  const int screenWidth = 1024, screenHeight = 768;
  EXPECT_EQ(Width(w), picture.layout.imageWidth);
  EXPECT_EQ(Height(w), picture.layout.imageHeight);
  const int lefts[3] = {4, (screenWidth - Width(w)) / 2, screenWidth - Width(w)};
  EXPECT_EQ(w.left, lefts[position % 3]);
  EXPECT_EQ(w.top, position < 3 ? 4 : screenHeight - Height(w));
  if (position % 3 == 2) {
    EXPECT_EQ(w.right, screenWidth);
  }
  if (position >= 3) {
    EXPECT_EQ(w.bottom, screenHeight);
  }

  std::vector<uint32_t> screen = clock.Screen(w);
  std::vector<uint32_t> backdrop(screen.size(), kWallpaper);
  ExpectSamePixels(screen, clock.ExpectedWindow(picture, backdrop), Width(w));
  // The widest line starts at the left edge, or ends with its shadow at the right edge.
  Box ink = BoxOf(screen, Width(w), kTextGrey);
  ASSERT_FALSE(ink.empty());
  if (position % 3 == 0) {
    EXPECT_EQ(ink.left, 0);
  }
  if (position % 3 == 2) {
    EXPECT_EQ(ink.right, Width(w) - picture.shadowDx - 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Positions, PositionTest, ::testing::Range(0, 6));

TEST(ClockPlacementTest, DebugMarginRaisesOnlyTheBottomRightPosition) {
  ClockSession clock;
  auto bottoms = clock.session().OnProgram([&] {
    Drawing.debugMargin = 16;  // as on a debugging system: one system-font height
    std::vector<int> result;
    for (int position : {3, 4, 5}) {
      DisplaySettings.ClockPosition = static_cast<uint16_t>(position);
      EXPECT_EQ(PlaceClockWindow(clock.clock()), 1);
      result.push_back(Placement.windowRect.bottom);
    }
    return result;
  });
  EXPECT_EQ(bottoms, (std::vector<int>{768, 768, 768 - 16}));
}

LRESULT PlainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(window, message, wParam, lParam);
}

// A stand-in for the SetupDialog: while it is open the clock window only grows.
HWND OpenStandInSetupDialog() {
  WNDCLASS wc;
  wc.lpfnWndProc = PlainWindowProc;
  wc.lpszClassName = "StandInSetup";
  RegisterClass(&wc);
  HWND dialog = CreateWindow("StandInSetup", "Setup", WS_POPUP, 300, 200, 100, 50, HWND(), HMENU(),
                             HINSTANCE(), nullptr);
  OpenDialogs.setupDialog = dialog;
  return dialog;
}

class LargerWindowTest : public ::testing::TestWithParam<int> {};

TEST_P(LargerWindowTest, ImageKeepsToTheAnchoredSide) {
  const int position = GetParam();
  ClockSession clock(DisplayIni("ClockPosition=" + std::to_string(position) + "\r\n"));
  RECT before = clock.Picture().window;
  int placed = clock.session().OnProgram([&] {
    OpenStandInSetupDialog();
    FontSettings.PointSize = 24;
    if (!CreateClockFonts() || !LayoutClock(0) || !PlaceClockWindow(clock.clock())) return 0;
    RenderClock(clock.clock());
    return 1;
  });
  ASSERT_EQ(placed, 1);
  ClockPicture picture = clock.Picture();
  EXPECT_EQ(Width(picture.window), Width(before));
  EXPECT_EQ(Height(picture.window), Height(before));
  ASSERT_LT(picture.layout.imageWidth, Width(before));
  ASSERT_LT(picture.layout.imageHeight, Height(before));

  std::vector<uint32_t> screen = clock.Screen(picture.window);
  std::vector<uint32_t> backdrop(screen.size(), kWallpaper);
  ExpectSamePixels(screen, clock.ExpectedWindow(picture, backdrop), Width(picture.window));
  Box ink = BoxOf(screen, Width(picture.window), kTextGrey);
  if (position == 5) {
    EXPECT_EQ(ink.right, Width(picture.window) - picture.shadowDx - 1);
    EXPECT_EQ(ink.top, Height(picture.window) - picture.layout.imageHeight);
  } else {
    EXPECT_EQ(ink.left, 0);
    EXPECT_EQ(ink.top, 0);
  }

  // Once the dialog has closed, the next placement gives the window the image's size.
  RECT after = clock.session().OnProgram([&] {
    OpenDialogs.setupDialog = HWND();
    PlaceClockWindow(clock.clock());
    return Placement.windowRect;
  });
  EXPECT_EQ(Width(after), picture.layout.imageWidth);
  EXPECT_EQ(Height(after), picture.layout.imageHeight);
}

INSTANTIATE_TEST_SUITE_P(Corners, LargerWindowTest, ::testing::Values(0, 5));

TEST(ClockRenderTest, AMinuteRedrawsOnlyTheTimeLine) {
  SessionOptions options;
  options.startMs = kMonday0900 + 30000;  // 09:00:30
  ClockSession clock("", options);
  ClockPicture before = clock.Picture();
  ASSERT_GT(before.layout.dateHeight, 0);
  ASSERT_GT(before.layout.weekdayHeight, 0);
  // Blacken the whole text area: what the minute redraws turns white again.
  clock.session().OnProgram([&] {
    FillBitmap(Layout.TextBitmap, {0, 0, ClockLayout.textWidth, ClockLayout.textHeight},
               RGB(0, 0, 0));
  });
  clock.session().AdvanceTo(kMonday0900 + kMinuteMs + 100);
  ClockPicture after = clock.Picture();
  ASSERT_EQ(after.layout.textWidth, before.layout.textWidth);
  const int w = after.layout.textWidth;
  auto slotAllInk = [&](int top, int height, bool wanted) {
    int matching = 0;
    for (int y = top; y < top + height; ++y)
      for (int x = 0; x < w; ++x) matching += after.ink[y * w + x] == wanted;
    return matching;
  };
  EXPECT_EQ(slotAllInk(after.layout.dateTop, after.layout.dateHeight, true),
            w * after.layout.dateHeight);
  EXPECT_EQ(slotAllInk(after.layout.weekdayTop, after.layout.weekdayHeight, true),
            w * after.layout.weekdayHeight);
  EXPECT_GT(slotAllInk(after.layout.timeTop, after.layout.timeHeight, false),
            w * after.layout.timeHeight / 2);
  EXPECT_EQ(clock.session().OnProgram([] { return TimeSnapshot.local.tm_min; }), 1);
}

TEST(ClockRenderTest, DayOfYearAloneComposesWithoutRedrawingALine) {
  ClockSession clock;
  auto result = clock.session().OnProgram([&] {
    const RECT all = {0, 0, ClockLayout.textWidth, ClockLayout.textHeight};
    FillBitmap(Layout.TextBitmap, all, RGB(0, 0, 0));
    FillBitmap(Placement.ComposeBitmap, {0, 0, 4, 4}, RGB(255, 0, 0));
    Layout.lastDrawn[kFieldYearDay] = -5;
    RenderClock(clock.clock());
    std::vector<bool> ink =
        MonoInk(Layout.TextBitmap, ClockLayout.textWidth, ClockLayout.textHeight);
    std::vector<uint32_t> compose =
        ColourPixels(Placement.ComposeBitmap, Placement.windowWidth, Placement.windowHeight);
    return std::make_pair(std::count(ink.begin(), ink.end(), false), compose[0]);
  });
  EXPECT_EQ(result.first, 0);           // no line drawn: the text area is still all black
  EXPECT_NE(result.second, 0xFF0000u);  // but the picture was composed again
}

TEST(ClockRenderTest, RepaintCopiesTheComposedPictureOnceItWasShown) {
  ClockSession clock;
  RECT window = clock.Picture().window;
  auto paint = [&](int shown) {
    clock.session().OnProgram([&] {
      FillBitmap(Placement.ComposeBitmap, {0, 0, 4, 4}, RGB(255, 0, 0));
      Layout.imageShown = static_cast<int16_t>(shown);
      HDC dc = GetDC(clock.clock());
      SelectPalette(dc, Drawing.ClockPalette, FALSE);
      RealizePalette(dc);
      RepaintClock(dc);
      ReleaseDC(clock.clock(), dc);
    });
    return clock.session().PixelAt(window.left, window.top);
  };
  EXPECT_EQ(paint(0), kWallpaper);  // nothing composed since the last layout or refresh
  EXPECT_EQ(paint(1), 0xFF0000u);
}

// The columns of a slot of the text bitmap that hold ink.
Box InkColumns(const ClockPicture& p, int top, int height) {
  Box box;
  for (int y = top; y < top + height; ++y)
    for (int x = 0; x < p.layout.textWidth; ++x)
      if (p.ink[y * p.layout.textWidth + x]) {
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x);
      }
  return box;
}

TEST(ClockRenderTest, NineFiftyNineToTenRedrawsWiderInTheSameSlot) {
  SessionOptions options;
  options.startMs = kMonday0900 + 59 * kMinuteMs;  // 09:59
  ClockSession clock(DisplayIni("TimeFormat=1\r\n"), options);
  ClockPicture nine = clock.Picture();
  clock.session().AdvanceTo(kMonday0900 + kHourMs + 100);  // 10:00
  ClockPicture ten = clock.Picture();
  EXPECT_EQ(ten.layout.textWidth, nine.layout.textWidth);
  EXPECT_EQ(ten.layout.timeTop, nine.layout.timeTop);
  EXPECT_EQ(ten.layout.timeHeight, nine.layout.timeHeight);
  EXPECT_GT(ten.layout.timeWidth, nine.layout.timeWidth);
  EXPECT_EQ(ten.window.left, nine.window.left);
  // Centred: the ink begins where half of the free width ends (give or take the glyph's edge).
  Box nineInk = InkColumns(nine, nine.layout.timeTop, nine.layout.timeHeight);
  Box tenInk = InkColumns(ten, ten.layout.timeTop, ten.layout.timeHeight);
  EXPECT_NEAR(nineInk.left, (nine.layout.textWidth - nine.layout.timeWidth) / 2, 1);
  EXPECT_NEAR(tenInk.left, (ten.layout.textWidth - ten.layout.timeWidth) / 2, 1);
  EXPECT_LT(tenInk.left, nineInk.left);
}

TEST(ClockRenderTest, JulyFirstDescenderGrowsTheDateSlot) {
  SessionOptions options;
  options.startMs = 1782863940000;  // Tuesday 2026-06-30 23:59:00 UTC
  ClockSession clock(DisplayIni("DateFormat=3\r\n"), options);
  ClockPicture june = clock.Picture();
  clock.session().AdvanceTo(1782864000000 + 100);  // July 1, 00:00
  ClockPicture july = clock.Picture();
  EXPECT_GT(july.layout.dateHeight, june.layout.dateHeight);
  EXPECT_EQ(july.layout.imageHeight - june.layout.imageHeight,
            july.layout.dateHeight - june.layout.dateHeight);
  // Placed again in the same tick: the window has the new image's size, at the bottom.
  EXPECT_EQ(Height(july.window), july.layout.imageHeight);
  EXPECT_EQ(july.window.bottom, 768);
  std::vector<uint32_t> screen = clock.Screen(july.window);
  std::vector<uint32_t> backdrop(screen.size(), kWallpaper);
  ExpectSamePixels(screen, clock.ExpectedWindow(july, backdrop), Width(july.window));
  EXPECT_EQ(clock.session().OnProgram([] { return Layout.imageShown; }), 1);
}

TEST(ClockRenderTest, TimeLineThatOutgrowsTheLayoutIsLaidOutAgainInTheSameTick) {
  SessionOptions options;
  options.startMs = kMonday0900 + 10 * kHourMs + 57 * kMinuteMs;  // 19:57
  ClockSession clock(DisplayIni("TimeFormat=2\r\nDisplayOrder=3\r\n"), options);
  // The installed fonts have digits of one width, so 19:58 never outgrows the 24-hour template;
  // a text area narrowed below its width stands for a font whose 9 is wider than 0 to 3.
  auto before = clock.session().OnProgram([&] {
    HGDIOBJ previous = SelectObject(Drawing.DrawDC, Layout.LargeFont);
    int needed = InkWidth("19:58");
    SelectObject(Drawing.DrawDC, previous);
    ClockLayout.textWidth = static_cast<int16_t>(needed - 8);
    EXPECT_EQ(CreateClockBitmaps(), 1);
    EXPECT_EQ(PlaceClockWindow(clock.clock()), 1);
    // As if 19:57 had been drawn in the narrow layout.
    const TimeFields& t = TimeSnapshot.local;
    const int16_t drawn[kTimeFieldCount] = {t.tm_sec,  t.tm_min,  t.tm_hour, t.tm_mday, t.tm_mon,
                                            t.tm_year, t.tm_wday, t.tm_yday, t.tm_isdst};
    std::copy(std::begin(drawn), std::end(drawn), Layout.lastDrawn);
    return std::make_pair(needed, ClockLayout.textWidth);
  });
  ASSERT_LT(before.second, before.first);
  // The ticks approach the minute in whole seconds of the snapshot: 19:58:02 is past one.
  clock.session().AdvanceTo(kMonday0900 + 10 * kHourMs + 58 * kMinuteMs + 2000);
  ClockPicture after = clock.Picture();
  EXPECT_GE(after.layout.textWidth, before.first);
  EXPECT_EQ(after.layout.timeWidth, before.first);
  EXPECT_EQ(after.layout.drawnWidth, before.first);
  EXPECT_EQ(Width(after.window), after.layout.imageWidth);
  EXPECT_EQ(after.window.right, 1024);
  std::vector<uint32_t> screen = clock.Screen(after.window);
  std::vector<uint32_t> backdrop(screen.size(), kWallpaper);
  ExpectSamePixels(screen, clock.ExpectedWindow(after, backdrop), Width(after.window));
  EXPECT_EQ(clock.session().OnProgram([] { return Layout.imageShown; }), 1);
}

// Later in the same minute only the seconds have changed: the tick redraws, composes and
// presents nothing.
TEST(ClockRenderTest, ATickLaterInTheSameMinuteComposesNothing) {
  ClockSession clock;  // 09:00:00
  ASSERT_TRUE(clock.clock());
  clock.session().OnProgram([&] {
    FillBitmap(Layout.MaskBitmap, {0, 0, 4, 4}, RGB(0, 0, 0));
    FillBitmap(Placement.ComposeBitmap, {0, 0, 4, 4}, RGB(255, 0, 0));
  });
  const RECT window = clock.Picture().window;
  const std::vector<uint32_t> shown = clock.Screen(window);
  for (int seconds : {1, 30, 59}) {
    clock.session().AdvanceTo(kMonday0900 + seconds * 1000);
    auto seen = clock.session().OnProgram([&] {
      RenderClock(clock.clock());
      std::vector<bool> mask =
          MonoInk(Layout.MaskBitmap, ClockLayout.imageWidth, ClockLayout.imageHeight);
      std::vector<uint32_t> compose =
          ColourPixels(Placement.ComposeBitmap, Placement.windowWidth, Placement.windowHeight);
      return std::make_tuple(TimeSnapshot.local.tm_sec, TimeSnapshot.local.tm_min,
                             static_cast<bool>(mask[0]), compose[0]);
    });
    SCOPED_TRACE(std::to_string(seconds) + " s past 09:00");
    EXPECT_EQ(std::get<0>(seen), seconds);  // the tick took a new snapshot
    EXPECT_EQ(std::get<1>(seen), 0);
    EXPECT_TRUE(std::get<2>(seen));           // the mask was not built again
    EXPECT_EQ(std::get<3>(seen), 0xFF0000u);  // nor the picture composed
    EXPECT_EQ(clock.Screen(window), shown);   // nor anything presented
  }
}

TEST(ClockRenderTest, UnchangedTickDrawsNothing) {
  SessionOptions options;
  options.startMs = kMonday0900;
  ClockSession clock("", options);
  // Mark the composed picture: a tick within the minute must not compose again.
  clock.session().OnProgram([&] {
    FillBitmap(Placement.ComposeBitmap, {0, 0, 4, 4}, RGB(255, 0, 0));
    RenderClock(clock.clock());
  });
  std::vector<uint32_t> compose = clock.session().OnProgram([] {
    return ColourPixels(Placement.ComposeBitmap, Placement.windowWidth, Placement.windowHeight);
  });
  EXPECT_EQ(compose[0], 0xFF0000u);
}

}  // namespace
}  // namespace display_test

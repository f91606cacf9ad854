// The drawing state set up at start: shadow offsets by screen width and resolution, device
// flags, and the objects the display shares.
#include "display/drawing_state.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "display_harness.h"
#include "platform/gdi.h"

namespace display_test {
namespace {

// One simulated screen and the offsets and line gap expected on it.
struct ScreenCase {
  int width, height, dpiX, dpiY;
  int shadowDx, shadowDy, lineGap;
};

// Found by GoogleTest through the type's namespace, so a failing case is reported by its screen
// and not as raw bytes.
void PrintTo(const ScreenCase& s, std::ostream* out) {
  *out << s.width << " px at " << s.dpiX << "x" << s.dpiY << " dpi";
}

class ShadowOffsetTest : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ShadowOffsetTest, OffsetsFollowWidthAndResolution) {
  const ScreenCase& c = GetParam();
  SessionOptions options;
  options.screen.width = c.width;
  options.screen.height = c.height;
  options.screen.dpiX = c.dpiX;
  options.screen.dpiY = c.dpiY;
  // The screen must be described before the session starts, since the offsets are set up at start.
  ClockSession clock("", options);
  ASSERT_TRUE(clock.clock());
  // Copies the whole state on the program's side, so the checks below all look at one moment.
  DrawingState state = clock.session().OnProgram([] { return Drawing; });
  EXPECT_EQ(state.screenWidth, c.width);
  EXPECT_EQ(state.screenHeight, c.height);
  EXPECT_EQ(state.shadowDx, c.shadowDx);
  EXPECT_EQ(state.shadowDy, c.shadowDy);
  EXPECT_EQ(state.logPixelsY, c.dpiY);
  EXPECT_EQ(state.debugMargin, 0);  // a retail system
  EXPECT_EQ(clock.session().OnProgram([] { return ClockLayout.lineGap; }), c.lineGap);
}

// The last case differs from the third in vertical resolution only: at 72 dpi the horizontal
// offset stays 5, while the vertical one drops from 5 to 4 and the line gap from 8 to 6.
INSTANTIATE_TEST_SUITE_P(Screens, ShadowOffsetTest,
                         ::testing::Values(ScreenCase{640, 480, 96, 96, 3, 3, 5},
                                           ScreenCase{800, 600, 96, 96, 4, 4, 6},
                                           ScreenCase{1024, 768, 96, 96, 5, 5, 8},
                                           ScreenCase{1280, 1024, 96, 96, 6, 6, 9},
                                           ScreenCase{1024, 768, 96, 72, 5, 4, 6}),
                         [](const auto& info) {
                           const ScreenCase& c = info.param;
                           // Test names must be unique and may hold only letters, digits and
                           // underscores. Width alone would clash, as 1024 occurs twice; the
                           // resolution tells 1024_96x96 from 1024_96x72.
                           return std::to_string(c.width) + "_" + std::to_string(c.dpiX) + "x" +
                                  std::to_string(c.dpiY);
                         });

TEST(DrawingStateTest, TrueColourScreenIsNoPaletteDevice) {
  ClockSession clock;
  DrawingState state = clock.session().OnProgram([] { return Drawing; });
  EXPECT_EQ(state.paletteDevice, 0);
  EXPECT_EQ(state.dibDevice, 1);
  EXPECT_TRUE(state.DrawDC);
  EXPECT_TRUE(state.SourceDC);
  EXPECT_TRUE(state.ClockPalette);
  for (HRGN region :
       {state.CoveredRegion, state.CapturedRegion, state.scratchRegion, state.fillRegion})
    EXPECT_TRUE(region);
}

// Only paletteDevice changes against the true-colour screen; dibDevice stays 1 on both.
TEST(DrawingStateTest, PaletteScreenIsAPaletteDevice) {
  SessionOptions options;
  options.screen.bitsPerPixel = 8;
  options.screen.palette = true;
  ClockSession clock("", options);
  DrawingState state = clock.session().OnProgram([] { return Drawing; });
  EXPECT_EQ(state.paletteDevice, 1);
  EXPECT_EQ(state.dibDevice, 1);
}

// The handles must be null after the first call, so that the second finds nothing to delete.
// InitDisplay then has to succeed on the existing window, which shows that the state can be
// rebuilt after being freed and leaves the session with its drawing objects again.
TEST(DrawingStateTest, FreeDisplayDeletesWhatExistsOnce) {
  ClockSession clock;
  clock.session().OnProgram([] {
    FreeDisplay();
    EXPECT_FALSE(Drawing.DrawDC);
    EXPECT_FALSE(Drawing.ClockPalette);
    EXPECT_FALSE(Drawing.CoveredRegion);
    FreeDisplay();  // nothing left to delete
    EXPECT_EQ(InitDisplay(AppState.clockWindow), 1);
  });
}

}  // namespace
}  // namespace display_test

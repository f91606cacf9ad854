// A drawing object or memory block of the display that cannot be had ends the program through
// the one low-resources message, and what was made so far is freed on the way out.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "display_harness.h"
#include "platform/kernel.h"
#include "platform/user.h"

namespace display_test {
namespace {

struct FailingStep {
  const char* name;
  std::function<int(HWND)> run;
};

void PrintTo(const FailingStep& s, std::ostream* out) {
  *out << s.name;
}

class LowResourcesTest : public ::testing::TestWithParam<FailingStep> {};

TEST_P(LowResourcesTest, FirstFailedCreationEndsTheProgram) {
  ClockSession clock;
  ASSERT_TRUE(clock.clock());
  auto outcome = clock.session().OnProgram([&] {
    platform::FailNthResourceCreation(1);
    int result = GetParam().run(clock.clock());
    platform::FailNthResourceCreation(0);
    return std::make_pair(result, static_cast<int>(AppState.alive));
  });
  EXPECT_EQ(outcome.first, 0);
  EXPECT_EQ(outcome.second, 0);
  // The message box waits for its OK; then the clock is destroyed and the program ends.
  ASSERT_FALSE(clock.session().Finished());
  HWND box;
  for (HWND w : clock.session().OurTopLevels())
    if (w != clock.clock() && clock.session().WindowText(w) == "Quorvel") box = w;
  ASSERT_TRUE(box);
  clock.session().PressKey(VK_RETURN);
  EXPECT_TRUE(clock.session().Finished());
  EXPECT_EQ(clock.session().ExitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, LowResourcesTest,
    ::testing::Values(FailingStep{"Fonts", [](HWND) { return CreateClockFonts(); }},
                      FailingStep{"Layout", [](HWND) { return LayoutClock(0); }},
                      FailingStep{"ClockBitmaps", [](HWND) { return CreateClockBitmaps(); }},
                      FailingStep{"WindowBitmaps", [](HWND w) { return CreateWindowBitmaps(w); }},
                      FailingStep{"Placement",
                                  [](HWND w) {
                                    DisplaySettings.ClockPosition = 0;
                                    return PlaceClockWindow(w);
                                  }},
                      FailingStep{"Brushes", [](HWND w) { return StartClockDisplay(w); }},
                      FailingStep{"NewDay",
                                  [](HWND w) {
                                    std::fill(std::begin(Layout.lastDrawn),
                                              std::end(Layout.lastDrawn), int16_t(-1));
                                    RenderClock(w);
                                    return static_cast<int>(AppState.alive);
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// Once termination has begun the render tick stops: no new picture reaches the window.
TEST(LowResourcesRenderTest, AFailedRedrawComposesNothing) {
  ClockSession clock;
  ASSERT_TRUE(clock.clock());
  auto composed = clock.session().OnProgram([&] {
    FillBitmap(Placement.ComposeBitmap, {0, 0, 4, 4}, RGB(255, 0, 0));
    std::fill(std::begin(Layout.lastDrawn), std::end(Layout.lastDrawn), int16_t(-1));
    platform::FailNthResourceCreation(1);  // the new date's measurement
    RenderClock(clock.clock());
    platform::FailNthResourceCreation(0);
    std::vector<uint32_t> pixels =
        ColourPixels(Placement.ComposeBitmap, Placement.windowWidth, Placement.windowHeight);
    return std::make_pair(static_cast<int>(AppState.alive), pixels[0]);
  });
  EXPECT_EQ(composed.first, 0);
  EXPECT_EQ(composed.second, 0xFF0000u);
}

}  // namespace
}  // namespace display_test

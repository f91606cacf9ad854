// A headless session running the real program, with views of the clock's bitmaps and a model
// of what each text mode puts on the screen.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/clock_window.h"
#include "common/app_state.h"
#include "display/backdrop.h"
#include "display/clock_layout.h"
#include "display/clock_render.h"
#include "display/drawing_state.h"
#include "settings/settings_file.h"
#include "support/session.h"

namespace display_test {

using quorvel::test::Session;
using quorvel::test::SessionOptions;

constexpr uint32_t kWallpaper = 0x008080;  // the headless desktop's colour
constexpr uint32_t kTextGrey = 0xC0C0C0;   // the default TextColor
constexpr uint32_t kCoverGrey = 0x808080;  // GRAY_BRUSH

// 2026-01-05 is a Monday; times are UTC.
constexpr int64_t kMonday0900 = quorvel::test::kDefaultStartMs;
constexpr int64_t kMinuteMs = 60000;
constexpr int64_t kHourMs = 60 * kMinuteMs;
constexpr int64_t kDayMs = 24 * kHourMs;

// Pixels of a 32-bit bitmap, row by row (XRGB).
std::vector<uint32_t> ColourPixels(HBITMAP bitmap, int width, int height);
// Ink of a monochrome bitmap: true where the bit is 0 (black).
std::vector<bool> MonoInk(HBITMAP bitmap, int width, int height);
// Fills a rectangle of a bitmap with a solid colour (black for a monochrome one).
void FillBitmap(HBITMAP bitmap, const RECT& rect, COLORREF colour);

// What the clock shows, read while the program is parked.
struct ClockPicture {
  RECT window;  // screen rectangle of the ClockWindow
  ClockLayoutRecord layout;
  int16_t shadowDx = 0, shadowDy = 0;
  int16_t position = 0, textMode = 0;
  std::vector<bool> ink;  // TextBitmap, textWidth x textHeight
  POINT origin;           // the image's top-left corner in the window
};

class ClockSession {
 public:
  explicit ClockSession(const std::string& ini = "", SessionOptions options = {});
  Session& session() { return *session_; }
  HWND clock() const { return clock_; }
  ClockPicture Picture();
  // Window pixels as the text mode must make them over a backdrop given per window pixel.
  std::vector<uint32_t> ExpectedWindow(const ClockPicture& picture,
                                       const std::vector<uint32_t>& backdrop);
  std::vector<uint32_t> Screen(const RECT& rect) { return session_->ReadScreen(rect); }

 private:
  std::unique_ptr<Session> session_;
  HWND clock_;
};

// A bounding box of the pixels of one colour.
struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
  bool empty() const { return right < 0; }
};
Box BoxOf(const std::vector<uint32_t>& pixels, int width, uint32_t colour);

}  // namespace display_test

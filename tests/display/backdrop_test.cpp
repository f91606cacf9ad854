// The backdrop under the clock: covered parts, the poll period, desktop changes, the palette.
#include "display/backdrop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "display_harness.h"
#include "platform/dialogs.h"
#include "platform/gdi.h"
#include "platform/user.h"

namespace display_test {
namespace {

constexpr uint32_t kMarker = 0x123456;  // painted into CaptureBitmap: survives if no capture

// The driver has a rectangle type of its own, with the same four edges.
platform::Rect ForeignRect(const RECT& r) {
  return {r.left, r.top, r.right, r.bottom};
}

int Width(const RECT& r) {
  return r.right - r.left;
}
int Height(const RECT& r) {
  return r.bottom - r.top;
}

// The tests tell two bitmaps apart: CaptureBitmap keeps the desktop behind the clock, and
// BackdropBitmap is built from it with covered parts in grey. Painting a marker colour into the
// capture shows where a backdrop came from: the marker means the old capture was used, the
// wallpaper colour means a new one was taken.
class BackdropTest : public ::testing::Test {
 protected:
  ClockSession clock;
  // The clock's place on the screen, read once in SetUp. The tests position other windows relative
  // to it.
  RECT window{};
  void SetUp() override {
    ASSERT_TRUE(clock.clock());
    window = clock.session().WindowRect(clock.clock());
  }
  void MarkCapture() {
    clock.session().OnProgram([&] {
      // RGB packs red into the low byte, whereas kMarker is written with red highest, as the
      // pixels are read back. Both are the same colour.
      FillBitmap(Placement.CaptureBitmap, {0, 0, Width(window), Height(window)},
                 RGB(0x12, 0x34, 0x56));
    });
  }
  // The member pointer picks which bitmap of Placement to read. Pixels come row by row, so (x, y)
  // is at y * width + x.
  std::vector<uint32_t> Bitmap(HBITMAP PlacementState::*which) {
    return clock.session().OnProgram([&] {
      return ColourPixels(Placement.*which, Placement.windowWidth, Placement.windowHeight);
    });
  }
  // Refreshes the backdrop and draws the clock over it only if there is a new one. With force 0
  // the existing capture is used where it will do, and with 1 the screen is captured again.
  int Refresh(int force) {
    return clock.session().OnProgram([&] {
      int result = RefreshBackdrop(clock.clock(), force);
      if (result) RenderClock(clock.clock());
      return result;
    });
  }
};

TEST_F(BackdropTest, CapturedPartTurnsGreyWithoutACapture) {
  // A foreign window over the left half of the clock.
  RECT half = {window.left, window.top, window.left + Width(window) / 2, window.bottom};
  platform::ForeignId other =
      clock.session().Driver().AddForeign(ForeignRect(half), 0xFF0000, "Other", "Other");
  clock.session().Settle();
  // Comes after Settle, when the program has dealt with the new window, so the marker isn't
  // overwritten by work still waiting.
  MarkCapture();
  ASSERT_EQ(Refresh(0), 1);
  std::vector<uint32_t> backdrop = Bitmap(&PlacementState::BackdropBitmap);
  std::vector<uint32_t> capture = Bitmap(&PlacementState::CaptureBitmap);
  const int w = Width(window);
  // Every third pixel in each direction is enough, as both halves are plain areas.
  for (int y = 0; y < Height(window); y += 3) {
    for (int x = 0; x < w; x += 3) {
      bool covered = x < w / 2;
      ASSERT_EQ(backdrop[y * w + x], covered ? kCoverGrey : kMarker) << x << "," << y;
      // The grey goes into the backdrop only. The capture keeps its marker under the covered half
      // as well, which is what lets that half come back later without another capture.
      ASSERT_EQ(capture[y * w + x], kMarker) << x << "," << y;
    }
  }
  EXPECT_TRUE(clock.session().IsVisible(clock.clock()));
  // Uncovered again, the paint request brings the part back from the capture.
  clock.session().Driver().RemoveForeign(other);
  clock.session().Settle();
  EXPECT_TRUE(clock.session().IsVisible(clock.clock()));
  backdrop = Bitmap(&PlacementState::BackdropBitmap);
  // Nothing but marker: the uncovered half was filled from the old capture and the screen wasn't
  // read again.
  EXPECT_EQ(std::count(backdrop.begin(), backdrop.end(), kMarker),
            static_cast<long>(backdrop.size()));
}

TEST_F(BackdropTest, PartCoveredAtTheCaptureIsCapturedWhenUncovered) {
  RECT half = {window.left, window.top, window.left + Width(window) / 2, window.bottom};
  platform::ForeignId other =
      clock.session().Driver().AddForeign(ForeignRect(half), 0xFF0000, "Other", "Other");
  clock.session().Settle();
  // Unlike the test before, the capture is taken while the left half is covered, so it holds no
  // desktop for that half.
  ASSERT_EQ(Refresh(1), 1);  // forced: captures the right half only
  MarkCapture();
  clock.session().Driver().RemoveForeign(other);  // the uncovering paint captures
  clock.session().Settle();
  // Not forced, so the backdrop shows what the uncovering paint left in the capture.
  ASSERT_EQ(Refresh(0), 1);
  std::vector<uint32_t> backdrop = Bitmap(&PlacementState::BackdropBitmap);
  // The whole window was captured again: the wallpaper replaced the marker.
  EXPECT_EQ(std::count(backdrop.begin(), backdrop.end(), kMarker), 0);
  EXPECT_EQ(backdrop[0], kWallpaper);
}

TEST_F(BackdropTest, FullyCoveredWindowGetsAGreyBackdropAndNoCapture) {
  // Reaches past the clock at the left and top and ends flush with it at the right and bottom,
  // leaving no pixel free.
  RECT over = {window.left - 10, window.top - 10, window.right, window.bottom};
  clock.session().Driver().AddForeign(ForeignRect(over), 0xFF0000, "Other", "Other");
  clock.session().Settle();
  MarkCapture();
  // Even a forced refresh captures nothing here, since no part of the desktop behind the clock can
  // be seen.
  ASSERT_EQ(Refresh(1), 1);
  std::vector<uint32_t> backdrop = Bitmap(&PlacementState::BackdropBitmap);
  std::vector<uint32_t> capture = Bitmap(&PlacementState::CaptureBitmap);
  EXPECT_EQ(std::count(backdrop.begin(), backdrop.end(), kCoverGrey),
            static_cast<long>(backdrop.size()));
  EXPECT_EQ(std::count(capture.begin(), capture.end(), kMarker), static_cast<long>(capture.size()));
}

TEST_F(BackdropTest, WindowAboveTheClockDoesNotRefreshOnTheTimer) {
  RECT part = {window.left + 5, window.top + 5, window.left + 40, window.top + 30};
  clock.session().Driver().AddForeign(ForeignRect(part), 0xFF0000, "Other", "Other");
  clock.session().Settle();
  MarkCapture();
  clock.session().AdvanceBy(std::chrono::milliseconds(61000));  // at least one tick
  // Both areas are read in one call, so they come from the same coverage check.
  auto areas = clock.session().OnProgram(
      [] { return std::make_pair(Placement.coveredArea, Placement.areaBelow); });
  // The window spans 5 to 40 across and 5 to 30 down inside the clock, which makes 875 pixels.
  EXPECT_EQ(areas.first, 35 * 25);
  EXPECT_EQ(areas.second, 0);
  std::vector<uint32_t> backdrop = Bitmap(&PlacementState::BackdropBitmap);
  // A refresh by the timer would have brought the marker from the capture into the backdrop.
  EXPECT_EQ(std::count(backdrop.begin(), backdrop.end(), kMarker), 0);
  // The fast poll is only for windows below the clock. One above it causes a paint when it moves
  // away, so nothing has to be watched.
  EXPECT_EQ(clock.session().OnProgram([] { return CoverPollInterval(); }), kCoverPollSlow);
}

// A window below the clock that moves over it exposes nothing of the clock: only the timer's
// coverage check can see it.
platform::ForeignId AddWindowBelowElsewhere(ClockSession& clock) {
  // Starts in the corner of the screen, so that a test can later move it under the clock.
  platform::ForeignId below =
      clock.session().Driver().AddForeign({0, 0, 40, 30}, 0xFF0000, "Other", "Other");
  // A new window comes in on top, so it has to be lowered to get below the clock.
  clock.session().Driver().LowerForeign(below);
  clock.session().Settle();
  return below;
}

TEST_F(BackdropTest, WindowBelowTheClockPollsEveryThreeSeconds) {
  EXPECT_EQ(clock.session().OnProgram([] { return CoverPollInterval(); }), kCoverPollSlow);
  platform::ForeignId below = AddWindowBelowElsewhere(clock);
  MarkCapture();
  // Starts 20 pixels outside the clock at the left and top, so 40 by 30 of it overlap.
  clock.session().Driver().MoveForeign(
      below, {window.left - 20, window.top - 20, window.left + 40, window.top + 30});
  clock.session().Settle();
  clock.session().AdvanceBy(std::chrono::milliseconds(61000));
  auto areas = clock.session().OnProgram(
      [] { return std::make_pair(Placement.coveredArea, Placement.areaBelow); });
  EXPECT_EQ(areas.first, 40 * 30);
  // Equal to the covered area, as the whole overlap comes from below the clock. This is what
  // selects the fast poll.
  EXPECT_EQ(areas.second, 40 * 30);
  EXPECT_EQ(clock.session().OnProgram([] { return CoverPollInterval(); }), kCoverPollFast);
  // The timer saw the change and refreshed the backdrop (from the marked capture).
  std::vector<uint32_t> backdrop = Bitmap(&PlacementState::BackdropBitmap);
  EXPECT_GT(std::count(backdrop.begin(), backdrop.end(), kMarker), 0);
  std::optional<uint32_t> next = clock.session().NextDeadline();
  ASSERT_TRUE(next.has_value());
  // The program's next wake-up is at most one fast poll away, so the shorter period is really in
  // use.
  EXPECT_LE(*next - clock.session().Tick(), 3000u);

  // Gone again: back to the slow poll at the next check, three seconds later.
  clock.session().Driver().RemoveForeign(below);
  clock.session().Settle();
  // Slightly more than the three seconds of the fast poll, so one further check has run.
  clock.session().AdvanceBy(std::chrono::milliseconds(3100));
  EXPECT_EQ(clock.session().OnProgram([] { return CoverPollInterval(); }), kCoverPollSlow);
}

TEST_F(BackdropTest, CoverageIsCheckedAtMostEveryThreeSeconds) {
  platform::ForeignId below = AddWindowBelowElsewhere(clock);
  // Lets the last check grow older than three seconds, so that the next call really looks at the
  // windows.
  clock.session().AdvanceBy(std::chrono::milliseconds(3100));
  auto first = clock.session().OnProgram([] {
    int result = CheckCoverage(0);
    // A check that looks at the windows stamps the current tick, while one that returns early
    // leaves the old stamp.
    return std::make_pair(result, Placement.lastCoverageCheck == GetTickCount());
  });
  EXPECT_EQ(first.first, 1);
  EXPECT_TRUE(first.second);  // enumerated now
  // Looking again would find 40 * 30 pixels of overlap, so an area of 0 shows that the call relied
  // on the earlier check.
  clock.session().Driver().MoveForeign(
      below, {window.left - 20, window.top - 20, window.left + 40, window.top + 30});
  clock.session().Settle();
  auto second = clock.session().OnProgram(
      [] { return std::make_pair(CheckCoverage(0), Placement.areaBelow); });
  EXPECT_EQ(second.first, 1);  // returned at once: the window below is not seen yet
  EXPECT_EQ(second.second, 0);
}

// Position from the top, where 0 is the topmost window. A window that isn't in the list gets the
// list's length and so ranks below all others.
int Rank(Session& session, HWND window) {
  std::vector<HWND> order = session.ZOrder();
  return static_cast<int>(std::find(order.begin(), order.end(), window) - order.begin());
}

LRESULT PlainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(window, message, wParam, lParam);
}

// Call this on the program's thread, as a window belongs to the thread that creates it.
HWND MakePlainWindow(DWORD style) {
  WNDCLASS wc;
  wc.lpfnWndProc = PlainWindowProc;
  wc.lpszClassName = "PlainTestWindow";
  RegisterClass(&wc);
  return CreateWindow("PlainTestWindow", "Plain", style, 10, 10, 100, 60, HWND(), HMENU(),
                      HINSTANCE(), nullptr);
}

// Another program opens a window on top, away from the clock, and is the active one.
void ActivateOtherProgram(ClockSession& clock) {
  platform::ForeignId other =
      clock.session().Driver().AddForeign({0, 0, 100, 100}, 0xFF0000, "Other", "Other");
  clock.session().Driver().ActivateForeign(other);
  clock.session().Settle();
}

TEST_F(BackdropTest, HidingToCaptureKeepsThePlaceBelowAWindowAbove) {
  ActivateOtherProgram(clock);
  // The other program's window has a handle here like any window, which lets its rank be compared
  // with the clock's.
  HWND other = clock.session().FindWindow("Other", "Other");
  ASSERT_TRUE(other);
  // The premise of the test: without a window above the clock there would be no place to keep.
  ASSERT_LT(Rank(clock.session(), other), Rank(clock.session(), clock.clock()));
  ASSERT_EQ(Refresh(1), 1);  // hides, captures and shows the clock
  EXPECT_TRUE(clock.session().IsVisible(clock.clock()));
  EXPECT_LT(Rank(clock.session(), other), Rank(clock.session(), clock.clock()));
  // The window directly above is remembered as the anchor, and showing the clock again puts it
  // behind that window.
  EXPECT_EQ(clock.session().OnProgram([] { return AppState.placeBehindWindow; }), other);
}

TEST_F(BackdropTest, WhileTheSetupDialogIsOpenTheClockSitsDirectlyUnderIt) {
  ActivateOtherProgram(clock);
  HWND dialog = clock.session().OnProgram([&] {
    HWND stand = MakePlainWindow(WS_POPUP | WS_VISIBLE);
    SetWindowPos(stand, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // The placement code goes by this slot, so any window put here counts as the open setup
    // dialog.
    OpenDialogs.setupDialog = stand;
    DisplaySettings.ClockPosition = 0;
    EXPECT_EQ(PlaceClockWindow(clock.clock()), 1);
    return stand;
  });
  // One rank below the dialog leaves no room for the other program's window between them.
  EXPECT_EQ(Rank(clock.session(), clock.clock()), Rank(clock.session(), dialog) + 1);
}

TEST_F(BackdropTest, AnAnchorThatIsGoneSendsTheClockToTheBottom) {
  ActivateOtherProgram(clock);
  HWND inserted = clock.session().OnProgram([&] {
    // The anchor is replaced while the clock is hidden, between the two steps that normally set
    // and use it.
    HideClockWindow(clock.clock());
    HWND gone = MakePlainWindow(WS_POPUP);
    DestroyWindow(gone);
    // The handle still has a value but no longer names a window, so a test for null alone wouldn't
    // catch it.
    AppState.placeBehindWindow = gone;
    HWND after = InsertAfterWindow();
    ShowClockWindow(clock.clock());
    return after;
  });
  EXPECT_EQ(inserted, HWND_BOTTOM);
  std::vector<HWND> order = clock.session().ZOrder();
  // ZOrder runs from top to bottom, so the last entry is the lowest window.
  EXPECT_EQ(order.back(), clock.clock());
}

// DesktopChanged cases on the program thread, against the driver's desktop.
class DesktopChangeTest : public BackdropTest {
 protected:
  // Each call also remembers the desktop it saw, so a second call without a change gives 0. Tests
  // that start with a bare Changed() use it to set that baseline.
  int Changed(int force = 0) {
    return clock.session().OnProgram([&] { return DesktopChanged(force); });
  }
  void SetDesktop(const platform::DesktopInfo& info) {
    // Passes false so that the program isn't notified. It would otherwise test for the change
    // itself and leave none for Changed to find.
    clock.session().Driver().SetDesktop(info, false);
  }
  std::string WriteWallpaper(const std::string& name, const std::string& bytes) {
    std::string path = clock.session().WindowsDir() + "/" + name;
    // The stream closes at the end of the statement, so the file and its modification time are
    // settled before the path is used.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
};

TEST_F(DesktopChangeTest, NothingChangedIsNoChangeUnlessForced) {
  Changed();
  EXPECT_EQ(Changed(), 0);
  EXPECT_EQ(Changed(1), 1);
}

TEST_F(DesktopChangeTest, NoneInAnyCase) {
  platform::DesktopInfo info;
  info.wallpaper = "(none)";
  SetDesktop(info);
  Changed();
  // Only the case differs from the name before, and that isn't a change.
  info.wallpaper = "(NONE)";
  SetDesktop(info);
  EXPECT_EQ(Changed(), 0);
  info.wallpaper = "(None)";
  SetDesktop(info);
  // The forced call gives 1 although the name still means the same.
  EXPECT_EQ(Changed(1), 1);
}

TEST_F(DesktopChangeTest, WallpaperNameAndFile) {
  std::string first = WriteWallpaper("first.bmp", "one");
  std::string second = WriteWallpaper("second.bmp", "two");
  platform::DesktopInfo info;
  info.wallpaper = first;
  SetDesktop(info);
  EXPECT_EQ(Changed(), 1);  // a new name
  EXPECT_EQ(Changed(), 0);  // the same file, unchanged
  info.wallpaper = second;
  SetDesktop(info);
  EXPECT_EQ(Changed(), 1);
  EXPECT_EQ(Changed(), 0);
  // Overwritten under the same name with a new modification time.
  WriteWallpaper("second.bmp", "three");
  // Two writes close together may get the same time stamp, so it is moved on by five seconds to
  // make sure it differs.
  auto later = std::filesystem::last_write_time(second) + std::chrono::seconds(5);
  std::filesystem::last_write_time(second, later);
  EXPECT_EQ(Changed(), 1);
  EXPECT_EQ(Changed(), 0);
  // Gone: a change every time.
  std::filesystem::remove(second);
  // With no file there is no modification time to compare, so the wallpaper can't be taken as
  // unchanged.
  EXPECT_EQ(Changed(), 1);
  EXPECT_EQ(Changed(), 1);
}

TEST_F(DesktopChangeTest, APictureThatIsNoFileChangesWithTheDesktopsGeneration) {
  platform::DesktopInfo info;
  info.wallpaper = platform::kDesktopPicture;
  SetDesktop(info);
  EXPECT_EQ(Changed(), 1);  // a new name
  EXPECT_EQ(Changed(), 0);  // the same picture
  // The contents of info are the same as before. Setting the desktop again is itself what counts
  // as a new picture.
  SetDesktop(info);         // a new picture under the same name
  EXPECT_EQ(Changed(), 1);
  EXPECT_EQ(Changed(), 0);
}

TEST_F(DesktopChangeTest, NoWallpaperEntryIsAlwaysAChange) {
  platform::DesktopInfo info;
  info.wallpaper = "";
  SetDesktop(info);
  Changed();
  EXPECT_EQ(Changed(), 1);
  EXPECT_EQ(Changed(), 1);
}

TEST_F(DesktopChangeTest, PatternTilingAndColours) {
  platform::DesktopInfo info;
  SetDesktop(info);
  Changed();
  // Confirms that the baseline has settled, so each 1 below comes from the one value changed just
  // before it.
  ASSERT_EQ(Changed(), 0);
  info.pattern = "170 85 170 85 170 85 170 85";
  SetDesktop(info);
  EXPECT_EQ(Changed(), 1);
  EXPECT_EQ(Changed(), 0);
  // Flipped rather than set, so it is a change whatever the default is.
  info.tile = !info.tile;
  SetDesktop(info);
  EXPECT_EQ(Changed(), 1);
  EXPECT_EQ(Changed(), 0);
  // A new system colour reaches the clock as WM_SYSCOLORCHANGE, which tests for a change at
  // once: the clock hides and a refresh is posted.
  for (int index : {COLOR_BACKGROUND, COLOR_WINDOWTEXT}) {
    auto seen = clock.session().OnProgram([&] {
      // The exclusive-or with a nonzero value gives a colour that always differs from the present
      // one.
      COLORREF colour = GetSysColor(index) ^ 0x00112233;
      SetSysColors(1, &index, &colour);
      // Read in the same call as the change, before the posted refresh can run and show the clock
      // again.
      return std::make_pair(AppState.refreshPending, IsWindowVisible(clock.clock()));
    });
    EXPECT_EQ(seen.first, 1) << index;
    EXPECT_FALSE(seen.second) << index;
    clock.session().Settle();
    EXPECT_EQ(clock.session().OnProgram([] { return AppState.refreshPending; }), 0);
    EXPECT_TRUE(clock.session().IsVisible(clock.clock()));
    // The program's own test has already remembered the new colour, so nothing is left to report.
    EXPECT_EQ(Changed(), 0) << index;
  }
}

TEST_F(BackdropTest, WallpaperChangeRecapturesThroughTheNotification) {
  // Set before the notification goes out, so that the capture it causes finds the new colour on
  // the screen.
  clock.session().Driver().SetWallpaperColor(0x402010);
  platform::DesktopInfo info;
  info.wallpaper = clock.session().WindowsDir() + "/forest.bmp";  // a new name, no such file
  // Passes true, so the program hears of the change and has to act on it without a call from the
  // test.
  clock.session().Driver().SetDesktop(info, true);
  clock.session().Settle();
  EXPECT_TRUE(clock.session().IsVisible(clock.clock()));
  // The clock's top left pixel shows its backdrop, so the new colour there proves a fresh capture.
  EXPECT_EQ(clock.session().PixelAt(window.left, window.top), 0x402010u);
  EXPECT_EQ(clock.session().OnProgram([] { return AppState.refreshPending; }), 0);
}

TEST(PaletteTest, ClockPaletteHoldsTheCapturedColours) {
  SessionOptions options;
  // On a screen with 8 bits per pixel, colours are entries of a palette, so the clock needs one
  // holding the colours of its backdrop.
  options.screen.bitsPerPixel = 8;
  options.screen.palette = true;
  ClockSession clock("", options);
  ASSERT_TRUE(clock.clock());
  // Returns the number of entries along with the distinct colours. If the two agree, no colour
  // takes up more than one entry.
  auto entries = [&] {
    return clock.session().OnProgram([] {
      PALETTEENTRY palette[256];
      UINT count = GetPaletteEntries(Drawing.ClockPalette, 0, 256, palette);
      std::set<uint32_t> colours;
      for (UINT i = 0; i < count; ++i)
        colours.insert(palette[i].peRed << 16 | palette[i].peGreen << 8 | palette[i].peBlue);
      return std::make_pair(count, colours);
    });
  };
  auto [count, colours] = entries();
  // The captured desktop is plain wallpaper, so a single entry is enough.
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(colours, std::set<uint32_t>{kWallpaper});

  // A window over part of the clock adds the grey of the covered part.
  RECT window = clock.session().WindowRect(clock.clock());
  RECT half = {window.left, window.top, window.left + Width(window) / 2, window.bottom};
  clock.session().Driver().AddForeign(ForeignRect(half), 0xFF0000, "Other", "Other");
  clock.session().Settle();
  clock.session().OnProgram([&] {
    // Forced, so the free half is captured and the covered half turns grey. The palette is made
    // again for these two colours.
    if (RefreshBackdrop(clock.clock(), 1)) RenderClock(clock.clock());
  });
  std::tie(count, colours) = entries();
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(colours, (std::set<uint32_t>{kWallpaper, kCoverGrey}));
  // The clock still shows its text over the wallpaper on the palette screen.
  std::vector<uint32_t> screen =
      clock.Screen({window.left + Width(window) / 2, window.top, window.right, window.bottom});
  EXPECT_GT(std::count(screen.begin(), screen.end(), kTextGrey), 0);
}

}  // namespace
}  // namespace display_test

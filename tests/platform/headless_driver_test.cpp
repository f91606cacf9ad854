// The headless driver on its own: composing the screen, foreign windows, clocks, input.
#include "drivers/headless/headless_driver.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "support/temp_dir.h"

using namespace platform;

namespace {

// The tests play both sides of the driver with no program behind it: they create surfaces, present
// pixels, wait and poll events as a program would, and they move foreign windows, inject input and
// advance the clocks as the outside world. Surfaces and foreign windows share one stacking order,
// which decides both the composed pixels and where mouse input goes. Results are read from the
// screen or from the event queue. The queue keeps earlier events, so tests empty it before the
// step they want to observe. Wait blocks its caller, so waits that must be ended from outside run
// on a second thread.
HeadlessOptions Clocks(int64_t startMs, uint32_t startTick) {
  HeadlessOptions o;
  o.startMs = startMs;
  o.startTick = startTick;
  return o;
}

HeadlessOptions Sized(int width, int height, int bits = 32, bool palette = false) {
  HeadlessOptions o;
  o.screen.width = width;
  o.screen.height = height;
  o.screen.bitsPerPixel = bits;
  o.screen.palette = palette;
  return o;
}

// A surface of one colour at a place.
void AddSurface(HeadlessDriver& d, SurfaceId id, const Rect& r, uint32_t color, bool visible) {
  // A new surface goes on top of the stack. Its title is built from the id, for example S2, so
  // that stacking tests can name it.
  SurfaceDesc desc;
  desc.className = "Ours";
  desc.title = "S" + std::to_string(id);
  d.CreateSurface(id, desc);
  d.ConfigureSurface(id, r, visible);
  // The rows are packed without gaps, so the width also serves as the stride in Present. The cast
  // makes the multiplication run in size_t instead of int.
  std::vector<uint32_t> pixels(static_cast<size_t>(r.Width()) * r.Height(), color);
  // Pixels are presented even when the surface is hidden, so a later ConfigureSurface that shows
  // it needs no new Present. The rectangle is relative to the surface, not to the screen.
  d.Present(id, pixels.data(), r.Width(), Rect{0, 0, r.Width(), r.Height()});
}

TEST(HeadlessDriver, DefaultsToA1024By768TrueColourScreenAt96Dpi) {
  HeadlessDriver d;
  ScreenInfo s = d.Screen();
  EXPECT_EQ(s.width, 1024);
  EXPECT_EQ(s.height, 768);
  EXPECT_EQ(s.dpiX, 96);
  EXPECT_EQ(s.dpiY, 96);
  EXPECT_EQ(s.bitsPerPixel, 32);
  EXPECT_FALSE(s.palette);
  HeadlessDriver p(Sized(640, 480, 8, true));
  EXPECT_EQ(p.Screen().width, 640);
  EXPECT_TRUE(p.Screen().palette);
}

TEST(HeadlessDriver, ComposesWallpaperForeignWindowsAndSurfacesInStackingOrder) {
  HeadlessDriver d;
  d.SetWallpaperColor(0x112233);
  AddSurface(d, 7, Rect{0, 0, 100, 100}, 0x0000FF, true);
  ForeignId f = d.AddForeign(Rect{50, 50, 150, 150}, 0xFF0000, "Editor", "Notes");  // on top
  AddSurface(d, 8, Rect{140, 140, 200, 200}, 0x00FF00, false);                      // hidden
  struct Probe {
    int x, y;
    uint32_t color;
  };
  // (60, 60) lies in surface 7 and in the foreign window above it, so the foreign colour wins.
  // (145, 145) also lies in surface 8, which is hidden and adds nothing, and (190, 190) lies only
  // in that hidden surface, so the wallpaper shows.
  const Probe before[] = {{10, 10, 0x0000FF},
                          {60, 60, 0xFF0000},
                          {145, 145, 0xFF0000},
                          {190, 190, 0x112233},
                          {500, 500, 0x112233}};
  for (const Probe& p : before) EXPECT_EQ(d.PixelAt(p.x, p.y), p.color) << p.x << "," << p.y;
  d.LowerForeign(f);  // below everything: our surface shows over it
  d.ConfigureSurface(8, Rect{140, 140, 200, 200}, true);
  // With the foreign window at the bottom it shows only where no visible surface covers it, as at
  // (120, 120). At (145, 145) surface 8 now covers it.
  const Probe after[] = {{60, 60, 0x0000FF}, {120, 120, 0xFF0000}, {145, 145, 0x00FF00}};
  for (const Probe& p : after) EXPECT_EQ(d.PixelAt(p.x, p.y), p.color) << p.x << "," << p.y;
  // What a hidden window covers is read as if it were not there.
  d.ConfigureSurface(7, Rect{0, 0, 100, 100}, false);
  std::vector<uint32_t> under(4);
  // The last argument is the stride in pixels: two rows of two fill the four elements.
  ASSERT_TRUE(d.ReadScreen(Rect{58, 58, 60, 60}, under.data(), 2));
  EXPECT_EQ(under, (std::vector<uint32_t>(4, 0xFF0000)));
  EXPECT_EQ(d.PixelAt(-5, 10), 0u);  // off the screen
}

TEST(HeadlessDriver, StackingListsBothKindsTopFirstAndRestacksAfterEither) {
  HeadlessDriver d;
  AddSurface(d, 1, Rect{0, 0, 10, 10}, 0, true);
  ForeignId f = d.AddForeign(Rect{0, 0, 10, 10}, 0, "F", "Foreign");
  AddSurface(d, 2, Rect{0, 0, 10, 10}, 0, true);
  auto names = [&] {
    std::vector<std::string> out;
    for (const StackEntry& e : d.Stacking()) out.push_back(e.title);
    return out;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"S2", "Foreign", "S1"}));
  // A StackPlace holds the kind, then one of our surface ids, then a foreign id. Only the id that
  // matches the kind counts, and the surface lands directly below that window.
  d.RestackSurface(2, StackPlace{StackPlace::AfterForeign, 0, f});
  EXPECT_EQ(names(), (std::vector<std::string>{"Foreign", "S2", "S1"}));
  // Surface 1 is already directly below surface 2, so the order does not change.
  d.RestackSurface(1, StackPlace{StackPlace::AfterOurs, 2, 0});
  EXPECT_EQ(names(), (std::vector<std::string>{"Foreign", "S2", "S1"}));
  // A default StackPlace means the top of the whole stack, above foreign windows too.
  d.RestackSurface(1, StackPlace{});
  EXPECT_EQ(names(), (std::vector<std::string>{"S1", "Foreign", "S2"}));
  d.RaiseForeign(f);
  EXPECT_EQ(names(), (std::vector<std::string>{"Foreign", "S1", "S2"}));
  d.RemoveForeign(f);
  d.DestroySurface(1);
  EXPECT_EQ(names(), (std::vector<std::string>{"S2"}));
  // Class and title are matched without regard to case: the surface was made as "Ours" and "S2".
  auto found = d.FindTopLevel("ours", "s2");
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->ours);
  EXPECT_EQ(found->surface, 2u);
}

TEST(HeadlessDriver, ScreenshotsArePngsOfTheComposedScreen) {
  HeadlessDriver d(Sized(64, 48));
  d.SetWallpaperColor(0x336699);
  d.AddForeign(Rect{8, 8, 24, 16}, 0xFFCC00, "F", "F");
  quorvel::test::TempDir dir("quorvel-headless");
  const std::string shot = dir / "shot.png";
  ASSERT_TRUE(d.WriteScreenshot(shot));
  // Read it back as a wallpaper of another screen: the same pixels.
  HeadlessDriver back(Sized(64, 48));
  // The image is as large as the screen, so centring it leaves no border, and the wallpaper alone
  // must reproduce the foreign window drawn in the first screen.
  ASSERT_TRUE(back.SetWallpaperImage(shot, false));
  EXPECT_EQ(back.Compose(Rect{0, 0, 64, 48}), d.Compose(Rect{0, 0, 64, 48}));
  std::filesystem::remove(shot);
  EXPECT_FALSE(back.SetWallpaperImage(shot, false));  // gone: refused, nothing changes
}

TEST(HeadlessDriver, AWallpaperImageIsTiledOrCentred) {
  // A 2 x 2 image: red, green / blue, white.
  HeadlessDriver source(Sized(2, 2));
  source.AddForeign(Rect{0, 0, 1, 1}, 0xFF0000, "", "");
  source.AddForeign(Rect{1, 0, 2, 1}, 0x00FF00, "", "");
  source.AddForeign(Rect{0, 1, 1, 2}, 0x0000FF, "", "");
  source.AddForeign(Rect{1, 1, 2, 2}, 0xFFFFFF, "", "");
  quorvel::test::TempDir dir("quorvel-headless");
  const std::string image = dir / "tile.png";
  ASSERT_TRUE(source.WriteScreenshot(image));

  HeadlessDriver tiled(Sized(10, 6));
  // Tiles start at the top left corner, so a pixel repeats the image at (x mod 2, y mod 2): (5, 0)
  // takes (1, 0), green, and (4, 5) takes (0, 1), blue.
  ASSERT_TRUE(tiled.SetWallpaperImage(image, true));
  EXPECT_EQ(tiled.PixelAt(0, 0), 0xFF0000u);
  EXPECT_EQ(tiled.PixelAt(5, 0), 0x00FF00u);
  EXPECT_EQ(tiled.PixelAt(4, 5), 0x0000FFu);
  EXPECT_EQ(tiled.PixelAt(9, 5), 0xFFFFFFu);

  HeadlessDriver centred(Sized(10, 6));
  centred.SetWallpaperColor(0x123456);
  // The image starts at ((10 - 2) / 2, (6 - 2) / 2) = (4, 2) and covers x 4 to 5 and y 2 to 3.
  // Around it the colour set before remains, so (6, 3) is the first column past its right edge.
  ASSERT_TRUE(centred.SetWallpaperImage(image, false));
  EXPECT_EQ(centred.PixelAt(0, 0), 0x123456u);
  EXPECT_EQ(centred.PixelAt(4, 2), 0xFF0000u);
  EXPECT_EQ(centred.PixelAt(5, 3), 0xFFFFFFu);
  EXPECT_EQ(centred.PixelAt(6, 3), 0x123456u);
}

TEST(HeadlessDriver, TheClocksStartWhereToldAndMoveOnlyWhenTold) {
  HeadlessDriver d(Clocks(1700000000000, 20000));
  EXPECT_EQ(d.NowMs(), 1700000000000);
  EXPECT_EQ(d.TickCount(), 20000u);
  // Real time passes here, to show that the driver's clocks do not follow it.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(d.TickCount(), 20000u);
  d.Advance(1500);
  EXPECT_EQ(d.NowMs(), 1700000001500);
  EXPECT_EQ(d.TickCount(), 21500u);
  // A jump of the wall clock leaves the tick count and tells the program.
  d.SetWallClock(1600000000000);
  EXPECT_EQ(d.TickCount(), 21500u);
  Event e;
  // This is the first event in the queue, so the Advance above reported nothing; only the jump of
  // the wall clock does.
  ASSERT_TRUE(d.PollEvent(e));
  EXPECT_EQ(e.kind, EventKind::TimeChanged);
  EXPECT_FALSE(d.PollEvent(e));
  // The tick count wraps like a 32-bit counter.
  HeadlessDriver w(Clocks(0, 0xFFFFFF00u));
  // 0xFFFFFF00 + 0x200 exceeds 32 bits by 0x100, which is what remains.
  w.Advance(0x200);
  EXPECT_EQ(w.TickCount(), 0x100u);
}

TEST(HeadlessDriver, WaitReturnsAtTheDeadlineOnAnEventOrOnWake) {
  HeadlessDriver d(Clocks(0, 1000));
  // Deadlines are tick counts, not durations: the clock stands at 1000. The call is made on the
  // test thread, where a wait that blocked would never be ended.
  d.Wait(999u);  // already due: returns at once
  std::thread program([&] { d.Wait(2000u); });
  // The clock may be advanced only after the thread has parked, otherwise the wait could start
  // with its deadline already past. The five seconds are real time.
  ASSERT_TRUE(d.WaitUntilParked(std::chrono::seconds(5), [] { return false; }));
  EXPECT_EQ(d.ParkDeadline(), 2000u);
  // This brings the tick to 1500; the second step reaches 2000 and ends the wait.
  d.Advance(500);  // not yet
  EXPECT_TRUE(d.Parked());
  d.Advance(500);
  program.join();
  EXPECT_FALSE(d.Parked());

  std::thread woken([&] { d.Wait(std::nullopt); });
  ASSERT_TRUE(d.WaitUntilParked(std::chrono::seconds(5), [] { return false; }));
  d.Wake();
  woken.join();

  bool ran = false;
  std::thread tasked([&] { d.Wait(std::nullopt); });
  ASSERT_TRUE(d.WaitUntilParked(std::chrono::seconds(5), [] { return false; }));
  // The wait has no deadline and nothing calls Wake, so the join returning shows that a task ends
  // the wait by itself. `ran` is read only after that join.
  d.RunInWait([&] { ran = true; });
  tasked.join();
  EXPECT_TRUE(ran);
}

TEST(HeadlessDriver, InputGoesToOurTopmostSurfaceUnderThePoint) {
  HeadlessDriver d;
  AddSurface(d, 1, Rect{0, 0, 100, 100}, 0, true);
  AddSurface(d, 2, Rect{50, 50, 150, 150}, 0, true);
  // Both surfaces are candidates for the coming presses, and the topmost one under the point wins.
  // Positions are reported relative to the surface: (60, 70) in surface 2 at (50, 50) becomes (10,
  // 20).
  d.InjectMouse(EventKind::MouseDown, 60, 70, 0);
  // The held button keeps the input on surface 2 although the pointer is over surface 1, so the
  // position turns negative: 10 - 50 = -40.
  d.InjectMouse(EventKind::MouseMove, 10, 10, 0);  // held: still the surface of the press
  d.InjectMouse(EventKind::MouseUp, 10, 10, 0);
  // The left button has been released, so this press of the other button is directed by position
  // again and reaches surface 1.
  d.InjectMouse(EventKind::MouseDown, 10, 10, 1);
  Event e;
  std::vector<std::tuple<EventKind, SurfaceId, int, int>> got;
  while (d.PollEvent(e)) got.emplace_back(e.kind, e.surface, e.x, e.y);
  const std::vector<std::tuple<EventKind, SurfaceId, int, int>> expected = {
      {EventKind::MouseDown, 2, 10, 20},
      {EventKind::MouseMove, 2, -40, -40},
      {EventKind::MouseUp, 2, -40, -40},
      {EventKind::MouseDown, 1, 10, 10},
  };
  EXPECT_EQ(got, expected);
  EXPECT_TRUE(d.KeyIsDown(0x02));  // the right button is still held
  // A press on another program's window goes there: it takes the focus.
  d.FocusSurface(1);
  ForeignId f = d.AddForeign(Rect{300, 300, 400, 400}, 0, "F", "F");
  // The right button is released and the queue emptied, so that the next event can come only from
  // the press on the foreign window.
  d.InjectMouse(EventKind::MouseUp, 10, 10, 1);
  while (d.PollEvent(e)) {
  }
  d.InjectMouse(EventKind::MouseDown, 350, 350, 0);
  ASSERT_TRUE(d.PollEvent(e));
  EXPECT_EQ(e.kind, EventKind::FocusOut);
  EXPECT_EQ(d.ActiveForeign(), f);
  EXPECT_FALSE(d.FocusedSurface());
  // Keys go to the focused surface only.
  d.InjectKey(EventKind::KeyDown, 'A');
  // The empty queue shows two things: the key was not delivered without a focused surface, and the
  // press on the foreign window gave us no MouseDown after the FocusOut.
  EXPECT_FALSE(d.PollEvent(e));
  d.FocusSurface(2);
  d.InjectKey(EventKind::KeyDown, 'B');
  ASSERT_TRUE(d.PollEvent(e));
  EXPECT_EQ(e.kind, EventKind::FocusIn) << "the focus given is reported, as a server does";
  EXPECT_EQ(e.surface, 2u);
  ASSERT_TRUE(d.PollEvent(e));
  EXPECT_EQ(e.kind, EventKind::KeyDown);
  EXPECT_EQ(e.surface, 2u);
  EXPECT_EQ(e.key, static_cast<uint32_t>('B'));
  // The key state is kept apart from delivery: A counts as held although no surface received its
  // KeyDown.
  EXPECT_TRUE(d.KeyIsDown('A'));
}

TEST(HeadlessDriver, DesktopInfoIsSettableAndAChangeIsAnEvent) {
  HeadlessDriver d;
  EXPECT_EQ(d.Desktop().wallpaper, "(none)");
  DesktopInfo info;
  info.wallpaper = "C:\\WINDOWS\\ARCADE.BMP";
  info.pattern = "170 85 170 85 170 85 170 85";
  info.tile = true;
  d.SetDesktop(info);
  EXPECT_EQ(d.Desktop().wallpaper, info.wallpaper);
  EXPECT_EQ(d.Desktop().pattern, info.pattern);
  EXPECT_TRUE(d.Desktop().tile);
  Event e;
  ASSERT_TRUE(d.PollEvent(e));
  EXPECT_EQ(e.kind, EventKind::DesktopChanged);
  // With false as the second argument the settings change without an event.
  d.SetDesktop(DesktopInfo{}, false);
  EXPECT_FALSE(d.PollEvent(e));
}

}  // namespace

namespace {

TEST(HeadlessDriver, AWindowGoingAwayExposesOnlyOurSurfacesBelowIt) {
  HeadlessDriver d;
  AddSurface(d, 1, Rect{0, 0, 100, 100}, 0, true);
  ForeignId f = d.AddForeign(Rect{50, 60, 150, 160}, 0, "F", "F");
  AddSurface(d, 2, Rect{120, 120, 200, 200}, 0, true);  // above the foreign window
  Event e;
  // Setting up the windows may have queued events, which would otherwise be taken for the result
  // of the move.
  while (d.PollEvent(e)) {
  }
  d.MoveForeign(f, Rect{500, 500, 600, 600});
  std::vector<std::tuple<SurfaceId, int, int, int, int>> got;
  while (d.PollEvent(e)) {
    ASSERT_EQ(e.kind, EventKind::Expose);
    got.emplace_back(e.surface, e.x, e.y, e.width, e.height);
  }
  // The foreign window covered x 50 to 150 and y 60 to 160, and surface 1 ends at 100, so the
  // uncovered part is 50 wide and 40 high. Surface 2 overlaps the foreign window too, but lies
  // above it and was never covered, so it gets no event.
  EXPECT_EQ(got, (std::vector<std::tuple<SurfaceId, int, int, int, int>>{{1, 50, 60, 50, 40}}));
  // Our own surface hiding exposes what lies below it, not what lies far away.
  d.ConfigureSurface(2, Rect{120, 120, 200, 200}, false);
  // Surface 2 starts at 120, beyond the edge of surface 1 at 100, and so uncovered nothing of
  // ours.
  EXPECT_FALSE(d.PollEvent(e));
  d.ConfigureSurface(2, Rect{80, 80, 120, 120}, true);
  // Destroying a visible surface exposes what lies below just as hiding does. The surfaces overlap
  // from 80 to 100 in both directions, which gives the 20 by 20 area.
  d.DestroySurface(2);
  ASSERT_TRUE(d.PollEvent(e));
  EXPECT_EQ(std::make_tuple(e.surface, e.x, e.y, e.width, e.height),
            std::make_tuple(SurfaceId{1}, 80, 80, 20, 20));
}

}  // namespace

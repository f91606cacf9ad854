// What every driver promises the platform, as one set of cases run against each driver: the
// headless one (in the platform tests) and the X11 one (in the X11 tests, on a real server).
// Every program test trusts the headless driver; these cases hold it to the real one.
//
// A world gives a case its driver and the things around it that only the world can do: other
// programs' windows, the pixels the user sees, a click.
//
//   struct World {
//     World();                        // a driver on a screen whose background is kBackground
//     platform::Driver& driver();
//     // Another program's window of one colour at `r`, raised; the id the driver lists it by.
//     platform::ForeignId AddForeign(const platform::Rect& r, uint32_t rgb, const char* klass,
//                                    const char* title);
//     void RemoveForeign(platform::ForeignId id);   // that program closes its window
//     // Whether the user sees `rgb` at (x, y) (within a bounded wait where the screen is real).
//     bool Shows(int x, int y, uint32_t rgb);
//     void Click(int x, int y);       // the left button, pressed and released
//     // The driver's next event of `kind` (within a bounded wait where the screen is real).
//     bool NextEvent(platform::EventKind kind, platform::Event& out);
//   };
//
// Instantiate with INSTANTIATE_TYPED_TEST_SUITE_P(Name, DriverContract, ::testing::Types<W>).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "drivers/driver.h"

namespace contract {

inline constexpr uint32_t kBackground = 0x204060;

template <class World>
class DriverContract : public ::testing::Test {
 protected:
  World world;
  platform::Driver& driver() { return world.driver(); }

  // A popup of ours at `r`, on top, shown and filled with one colour.
  void ShowPopup(platform::SurfaceId id, const platform::Rect& r, uint32_t rgb,
                 const char* title = "Contract") {
    platform::SurfaceDesc desc;
    desc.className = "ContractClass";
    desc.title = title;
    driver().CreateSurface(id, desc);
    driver().RestackSurface(id, {platform::StackPlace::Top});
    driver().ConfigureSurface(id, r, true);
    Fill(id, r, rgb);
  }
  void Fill(platform::SurfaceId id, const platform::Rect& r, uint32_t rgb) {
    std::vector<uint32_t> px(static_cast<size_t>(r.Width()) * r.Height(), rgb);
    driver().Present(id, px.data(), r.Width(), {0, 0, r.Width(), r.Height()});
  }
  std::vector<uint32_t> Read(const platform::Rect& r) {
    std::vector<uint32_t> out(static_cast<size_t>(r.Width()) * r.Height(), 0xDEADBE);
    EXPECT_TRUE(driver().ReadScreen(r, out.data(), r.Width()));
    return out;
  }
  // The stacking order, top first, of our surface `ours` and the foreign windows `others`
  // only: a real desktop has windows of its own (the window manager's) around them.
  std::vector<uint64_t> OrderOf(platform::SurfaceId ours, std::vector<platform::ForeignId> others) {
    std::vector<uint64_t> order;
    for (const platform::StackEntry& e : driver().Stacking()) {
      if (e.ours && e.surface == ours) order.push_back(0);
      if (!e.ours && std::find(others.begin(), others.end(), e.foreign) != others.end())
        order.push_back(e.foreign);
    }
    return order;
  }
};

TYPED_TEST_SUITE_P(DriverContract);

TYPED_TEST_P(DriverContract, ASurfaceShowsWhereItIsConfiguredAndGoesWhenDestroyed) {
  const platform::Rect first{100, 100, 220, 180}, second{400, 300, 520, 380};
  this->ShowPopup(1, first, 0xC03020);
  EXPECT_TRUE(this->world.Shows(150, 150, 0xC03020));
  this->driver().ConfigureSurface(1, second, true);
  EXPECT_TRUE(this->world.Shows(450, 350, 0xC03020)) << "its pixels go with it";
  EXPECT_TRUE(this->world.Shows(150, 150, kBackground)) << "nothing left where it was";
  this->driver().ConfigureSurface(1, second, false);
  EXPECT_TRUE(this->world.Shows(450, 350, kBackground)) << "hidden";
  bool listed = false;
  for (const platform::StackEntry& e : this->driver().Stacking())
    if (e.ours && e.surface == 1) listed = !e.visible;
  EXPECT_TRUE(listed) << "a hidden surface is listed, as hidden";
  this->driver().ConfigureSurface(1, second, true);
  EXPECT_TRUE(this->world.Shows(450, 350, 0xC03020)) << "shown again without a new present";
  this->driver().DestroySurface(1);
  EXPECT_TRUE(this->world.Shows(450, 350, kBackground));
  for (const platform::StackEntry& e : this->driver().Stacking())
    EXPECT_FALSE(e.ours && e.surface == 1) << "destroyed, yet listed";
}

TYPED_TEST_P(DriverContract, APresentShowsOnlyItsDirtyRectangle) {
  const platform::Rect r{100, 100, 300, 200};
  this->ShowPopup(1, r, 0xC03020);
  ASSERT_TRUE(this->world.Shows(150, 150, 0xC03020));
  std::vector<uint32_t> px(200 * 100, 0x10E010);
  this->driver().Present(1, px.data(), 200, {0, 0, 50, 50});
  EXPECT_TRUE(this->world.Shows(110, 110, 0x10E010));
  EXPECT_TRUE(this->world.Shows(149, 149, 0x10E010));
  EXPECT_TRUE(this->world.Shows(150, 150, 0xC03020)) << "outside the dirty rectangle";
  EXPECT_TRUE(this->world.Shows(250, 180, 0xC03020));
}

TYPED_TEST_P(DriverContract, TheScreenReadLeavesHiddenSurfacesOut) {
  const platform::Rect r{600, 400, 720, 480};
  // Another program's window under the left half of ours.
  this->world.AddForeign({560, 380, 660, 500}, 0x30A030, "UnderClass", "Under");
  this->ShowPopup(1, r, 0xFF0000);
  ASSERT_TRUE(this->world.Shows(700, 450, 0xFF0000));
  std::vector<uint32_t> shown = this->Read(r);
  EXPECT_EQ(shown[40 * 120 + 100], 0xFF0000u) << "a shown surface is on the screen";
  this->driver().ConfigureSurface(1, r, false);
  this->driver().PrepareCapture(r);
  std::vector<uint32_t> under = this->Read(r);
  EXPECT_EQ(under[40 * 120 + 20], 0x30A030u) << "the other program's window";
  EXPECT_EQ(under[40 * 120 + 100], kBackground) << "the desktop";
}

TYPED_TEST_P(DriverContract, StackingListsOtherProgramsWindowsTopFirstAndRestacksAmongThem) {
  platform::ForeignId a = this->world.AddForeign({300, 200, 500, 300}, 0x0000FF, "AlphaClass",
                                                 "Alpha window");
  platform::ForeignId b = this->world.AddForeign({350, 250, 550, 350}, 0x00FF00, "BetaClass",
                                                 "Beta window");
  this->ShowPopup(1, {320, 220, 420, 320}, 0xFF0000);
  using Order = std::vector<uint64_t>;
  EXPECT_EQ(this->OrderOf(1, {a, b}), (Order{0, b, a})) << "ours on top, the later one next";
  bool named = false;
  for (const platform::StackEntry& e : this->driver().Stacking())
    if (!e.ours && e.foreign == a)
      named = e.className == "AlphaClass" && e.title == "Alpha window" && e.visible &&
              e.rect.left <= 300 && e.rect.right >= 500;
  EXPECT_TRUE(named) << "another program's window with its class, title and place";

  this->driver().RestackSurface(1, {platform::StackPlace::AfterForeign, 0, a});
  EXPECT_EQ(this->OrderOf(1, {a, b}), (Order{b, a, 0})) << "directly below Alpha";
  EXPECT_TRUE(this->world.Shows(330, 230, 0x0000FF)) << "Alpha covers it";
  this->driver().RestackSurface(1, {platform::StackPlace::AfterForeign, 0, b});
  EXPECT_EQ(this->OrderOf(1, {a, b}), (Order{b, 0, a}));
  EXPECT_TRUE(this->world.Shows(330, 230, 0xFF0000)) << "above Alpha now";
  this->driver().RestackSurface(1, {platform::StackPlace::Bottom});
  EXPECT_EQ(this->OrderOf(1, {a, b}), (Order{b, a, 0}));
  this->driver().RestackSurface(1, {platform::StackPlace::Top});
  EXPECT_EQ(this->OrderOf(1, {a, b}), (Order{0, b, a}));
  EXPECT_TRUE(this->world.Shows(400, 280, 0xFF0000));
}

TYPED_TEST_P(DriverContract, AClickReachesTheSurfaceUnderThePointer) {
  this->ShowPopup(1, {200, 200, 300, 260}, 0x202020, "Lower");
  this->ShowPopup(2, {250, 230, 350, 290}, 0x808080, "Upper");
  ASSERT_TRUE(this->world.Shows(260, 240, 0x808080));
  struct Case {
    int x, y;
    platform::SurfaceId surface;
  } cases[] = {{210, 215, 1}, {260, 240, 2}, {340, 280, 2}};
  for (const Case& c : cases) {
    this->world.Click(c.x, c.y);
    platform::Event e;
    ASSERT_TRUE(this->world.NextEvent(platform::EventKind::MouseDown, e)) << c.x << "," << c.y;
    EXPECT_EQ(e.surface, c.surface) << c.x << "," << c.y;
    EXPECT_EQ(e.button, 0);
    platform::Rect at = c.surface == 1 ? platform::Rect{200, 200, 300, 260}
                                       : platform::Rect{250, 230, 350, 290};
    EXPECT_EQ(e.x, c.x - at.left) << "relative to the surface";
    EXPECT_EQ(e.y, c.y - at.top);
    ASSERT_TRUE(this->world.NextEvent(platform::EventKind::MouseUp, e));
    EXPECT_EQ(e.surface, c.surface);
  }
}

TYPED_TEST_P(DriverContract, AWindowThatGoesAwayFromOverOursIsAPaintRequest) {
  const platform::Rect ours{300, 300, 420, 380}, over{340, 320, 400, 360};
  platform::ForeignId a = this->world.AddForeign(over, 0x00FFFF, "OverClass", "Over");
  this->ShowPopup(1, ours, 0x903030);
  this->driver().RestackSurface(1, {platform::StackPlace::AfterForeign, 0, a});
  ASSERT_TRUE(this->world.Shows(350, 330, 0x00FFFF));
  ASSERT_TRUE(this->world.Shows(310, 310, 0x903030));
  this->world.RemoveForeign(a);
  platform::Event e;
  ASSERT_TRUE(this->world.NextEvent(platform::EventKind::Expose, e));
  EXPECT_EQ(e.surface, 1u);
  // The part uncovered, in the surface's coordinates: inside it, over where the window was.
  EXPECT_GE(e.x, 0);
  EXPECT_GE(e.y, 0);
  EXPECT_LE(e.x + e.width, ours.Width());
  EXPECT_LE(e.y + e.height, ours.Height());
  EXPECT_TRUE(e.x < over.right - ours.left && e.x + e.width > over.left - ours.left &&
              e.y < over.bottom - ours.top && e.y + e.height > over.top - ours.top)
      << e.x << "," << e.y << " " << e.width << "x" << e.height;
  EXPECT_TRUE(this->world.Shows(350, 330, 0x903030)) << "our last pixels are shown there";
}

// The platform tells the echo of its own focus request from a change made outside by these
// reports, so both drivers give them as the server does: the loser first, then the winner.
TYPED_TEST_P(DriverContract, FocusGivenOrTakenIsReportedTheLoserFirst) {
  // First, as a window manager may give a new window the focus (and Shows drains events).
  this->world.AddForeign({600, 400, 800, 500}, 0x30A030, "EditorClass", "Editor");
  this->ShowPopup(1, {100, 100, 200, 160}, 0xC03020, "First");
  this->ShowPopup(2, {300, 100, 400, 160}, 0x3020C0, "Second");
  ASSERT_TRUE(this->world.Shows(700, 450, 0x30A030));
  ASSERT_TRUE(this->world.Shows(150, 130, 0xC03020));
  ASSERT_TRUE(this->world.Shows(350, 130, 0x3020C0));
  platform::Event e;
  this->driver().FocusSurface(1);
  ASSERT_TRUE(this->world.NextEvent(platform::EventKind::FocusIn, e));
  EXPECT_EQ(e.surface, 1u);

  this->driver().FocusSurface(2);
  // A FocusIn before the FocusOut is passed over here, and the FocusIn below is not found.
  ASSERT_TRUE(this->world.NextEvent(platform::EventKind::FocusOut, e));
  EXPECT_EQ(e.surface, 1u) << "the surface that had the focus";
  ASSERT_TRUE(this->world.NextEvent(platform::EventKind::FocusIn, e)) << "after the FocusOut";
  EXPECT_EQ(e.surface, 2u);

  // The user gives the focus to another program's window: ours hears that it lost it.
  this->world.Click(700, 450);
  ASSERT_TRUE(this->world.NextEvent(platform::EventKind::FocusOut, e));
  EXPECT_EQ(e.surface, 2u);

  // A focused surface that is hidden loses the focus with a report too.
  this->driver().FocusSurface(1);
  ASSERT_TRUE(this->world.NextEvent(platform::EventKind::FocusIn, e));
  EXPECT_EQ(e.surface, 1u);
  this->driver().ConfigureSurface(1, {100, 100, 200, 160}, false);
  ASSERT_TRUE(this->world.NextEvent(platform::EventKind::FocusOut, e));
  EXPECT_EQ(e.surface, 1u);
}

REGISTER_TYPED_TEST_SUITE_P(DriverContract,
                            ASurfaceShowsWhereItIsConfiguredAndGoesWhenDestroyed,
                            APresentShowsOnlyItsDirtyRectangle,
                            TheScreenReadLeavesHiddenSurfacesOut,
                            StackingListsOtherProgramsWindowsTopFirstAndRestacksAmongThem,
                            AClickReachesTheSurfaceUnderThePointer,
                            AWindowThatGoesAwayFromOverOursIsAPaintRequest,
                            FocusGivenOrTakenIsReportedTheLoserFirst);

}  // namespace contract

// The driver contract on the headless driver: the virtual screen behaves as a real one.
#include "support/driver_contract.h"

#include "drivers/headless/headless_driver.h"

namespace {

// Adapts the headless driver to the interface the shared driver contract tests use. The tests
// place foreign windows, click and read pixels through it, and the suite is instantiated for this
// one type at the end. Its screen is 1280 x 800 and starts with the contract's background colour.
struct HeadlessWorld {
  platform::HeadlessDriver headless{Options()};
  HeadlessWorld() { headless.SetWallpaperColor(contract::kBackground); }
  static platform::HeadlessOptions Options() {
    platform::HeadlessOptions o;
    o.screen.width = 1280;
    o.screen.height = 800;
    return o;
  }
  platform::Driver& driver() { return headless; }
  platform::ForeignId AddForeign(const platform::Rect& r, uint32_t rgb, const char* klass,
                                 const char* title) {
    return headless.AddForeign(r, rgb, klass, title);
  }
  void RemoveForeign(platform::ForeignId id) { headless.RemoveForeign(id); }
  bool Shows(int x, int y, uint32_t rgb) { return headless.PixelAt(x, y) == rgb; }
  void Click(int x, int y) {
    headless.InjectMouse(platform::EventKind::MouseDown, x, y, 0);
    headless.InjectMouse(platform::EventKind::MouseUp, x, y, 0);
  }
  bool NextEvent(platform::EventKind kind, platform::Event& out) {
    // Events of other kinds are taken off the queue and lost; false means that the queue ran
    // empty.
    while (headless.PollEvent(out))
      if (out.kind == kind) return true;
    return false;
  }
};

}  // namespace

namespace contract {
INSTANTIATE_TYPED_TEST_SUITE_P(HeadlessContract, DriverContract, ::testing::Types<HeadlessWorld>);
}  // namespace contract

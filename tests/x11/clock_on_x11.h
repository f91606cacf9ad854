// The fixture of the tests that run the real clock on the tests' display (run-x11-tests
// starts Xvfb with openbox): the test's own connection, and a plain wallpaper.
#pragma once

// clang-format off
#include <gtest/gtest.h>  // before Xlib, whose macros clash with its names
#include "x11/real_clock.h"
// clang-format on

#include <cstdint>
#include <cstdlib>

class QuorvelOnX11 : public ::testing::Test, protected xtest::ClockScreen {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run through scripts/run-x11-tests";
    ASSERT_TRUE(Open());
    xtest::SetRootPixmap(kWallpaper);
  }
  // Before the members go: a desktop of the test's own ends with them.
  void TearDown() override { Close(); }

  static constexpr uint32_t kWallpaper = 0x305070;
  static constexpr uint32_t kText = 0xFF0000;  // TextColor=255 of the runs' settings
};

// Keysyms to virtual-key codes: the table the driver translates key presses with.
#include "drivers/x11/x11_keys.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>

using platform::x11::KeysymsOf;
using platform::x11::VirtualKeyOf;

// The second column is the keysym the same key gives unshifted, and the pairs show why both
// arguments matter: XK_exclam with XK_1 must give 0x31, the code of the digit key, and XK_KP_7
// with XK_KP_Home gives 0x67 while XK_KP_Home alone gives 0x24.
TEST(X11Keys, KeysymsMapToTheirVirtualKeys) {
  struct Case {
    unsigned long sym, unshifted;
    uint32_t vk;
  } cases[] = {
      {XK_a, XK_a, 0x41},
      {XK_A, XK_a, 0x41},
      {XK_exclam, XK_1, 0x31},
      {XK_Return, XK_Return, 0x0D},
      {XK_KP_Enter, XK_KP_Enter, 0x0D},
      {XK_Escape, XK_Escape, 0x1B},
      {XK_Tab, XK_Tab, 0x09},
      {XK_ISO_Left_Tab, XK_Tab, 0x09},
      {XK_F1, XK_F1, 0x70},
      {XK_F12, XK_F12, 0x7B},
      {XK_Left, XK_Left, 0x25},
      {XK_KP_7, XK_KP_Home, 0x67},
      {XK_KP_Home, XK_KP_Home, 0x24},
      {XK_colon, XK_semicolon, 0xBA},
      {XK_Shift_R, XK_Shift_R, 0x10},
      {XK_Delete, XK_Delete, 0x2E},
      {XK_space, XK_space, 0x20},
  };
  for (const Case& c : cases) EXPECT_EQ(VirtualKeyOf(c.sym, c.unshifted), c.vk) << c.sym;
  EXPECT_EQ(VirtualKeyOf(XK_Multi_key, XK_Multi_key), 0u) << "a key without a virtual key";
}

TEST(X11Keys, EveryVirtualKeyOfTheTableLeadsBackToItsKeysyms) {
  for (uint32_t vk : {0x10u, 0x41u, 0x5Au, 0x30u, 0x70u, 0x0Du, 0x2Eu}) {
    auto syms = KeysymsOf(vk);
    // An empty list would let the inner loop pass without checking anything, so it ends the test
    // here.
    ASSERT_FALSE(syms.empty()) << vk;
    // Each keysym is passed as its own unshifted one.
    for (unsigned long s : syms) EXPECT_EQ(VirtualKeyOf(s, s), vk) << vk << " " << s;
  }
}

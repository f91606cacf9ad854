// Keys of the X keyboard as the platform's virtual-key codes. No X11 types here: a keysym is
// passed as an unsigned long, as Xlib defines it.
#pragma once

#include <cstdint>
#include <vector>

namespace platform::x11 {

// The virtual-key code of a keysym (0 when the key has none). `unshifted` is the key's
// keysym without modifiers, used for letters and digits so that Shift+1 is still key '1'.
uint32_t VirtualKeyOf(unsigned long keysym, unsigned long unshifted);

// Every keysym that produces the virtual key, for asking the server whether it is down.
std::vector<unsigned long> KeysymsOf(uint32_t virtualKey);

// Whether the key's character, if any, is passed on as a character (Delete yields none).
bool KeyGivesChar(unsigned long keysym);

}  // namespace platform::x11

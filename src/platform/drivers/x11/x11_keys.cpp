/*
 * Turns X keysyms into virtual-key codes and back, using one table for single keys and arithmetic
 * for runs of consecutive codes. OnKey takes the forward way for each press and release; KeyIsDown
 * takes the reverse way and asks the server about each keysym it gets. Both directions repeat the
 * same ranges, so a range changed in one must change in the other. Nothing here keeps state, and 0
 * means that no key matched.
 */
#include "drivers/x11/x11_keys.h"

#include <X11/keysym.h>

#include <iterator>

namespace platform::x11 {

namespace {

struct KeyRow {
  unsigned long keysym;
  uint32_t vk;
};

// Keys with a fixed meaning; letters, digits and the keypad digits are ranges (below).
constexpr KeyRow kKeys[] = {
    {XK_BackSpace, 0x08},    {XK_Tab, 0x09},
    {XK_ISO_Left_Tab, 0x09}, {XK_Clear, 0x0C},
    {XK_KP_Begin, 0x0C},     {XK_Return, 0x0D},
    {XK_KP_Enter, 0x0D},     {XK_Shift_L, 0x10},
    {XK_Shift_R, 0x10},      {XK_Control_L, 0x11},
    {XK_Control_R, 0x11},    {XK_Alt_L, 0x12},
    {XK_Alt_R, 0x12},        {XK_Meta_L, 0x12},
    {XK_Meta_R, 0x12},       {XK_ISO_Level3_Shift, 0x12},
    {XK_Pause, 0x13},        {XK_Caps_Lock, 0x14},
    {XK_Escape, 0x1B},       {XK_space, 0x20},
    {XK_KP_Space, 0x20},     {XK_Prior, 0x21},
    {XK_KP_Prior, 0x21},     {XK_Next, 0x22},
    {XK_KP_Next, 0x22},      {XK_End, 0x23},
    {XK_KP_End, 0x23},       {XK_Home, 0x24},
    {XK_KP_Home, 0x24},      {XK_Left, 0x25},
    {XK_KP_Left, 0x25},      {XK_Up, 0x26},
    {XK_KP_Up, 0x26},        {XK_Right, 0x27},
    {XK_KP_Right, 0x27},     {XK_Down, 0x28},
    {XK_KP_Down, 0x28},      {XK_Select, 0x29},
    {XK_Print, 0x2C},        {XK_Insert, 0x2D},
    {XK_KP_Insert, 0x2D},    {XK_Delete, 0x2E},
    {XK_KP_Delete, 0x2E},    {XK_Help, 0x2F},
    {XK_KP_Multiply, 0x6A},  {XK_KP_Add, 0x6B},
    {XK_KP_Separator, 0x6C}, {XK_KP_Subtract, 0x6D},
    {XK_KP_Decimal, 0x6E},   {XK_KP_Divide, 0x6F},
    {XK_Num_Lock, 0x90},     {XK_Scroll_Lock, 0x91},
    {XK_semicolon, 0xBA},    {XK_colon, 0xBA},
    {XK_equal, 0xBB},        {XK_plus, 0xBB},
    {XK_comma, 0xBC},        {XK_less, 0xBC},
    {XK_minus, 0xBD},        {XK_underscore, 0xBD},
    {XK_period, 0xBE},       {XK_greater, 0xBE},
    {XK_slash, 0xBF},        {XK_question, 0xBF},
    {XK_grave, 0xC0},        {XK_asciitilde, 0xC0},
    {XK_bracketleft, 0xDB},  {XK_braceleft, 0xDB},
    {XK_backslash, 0xDC},    {XK_bar, 0xDC},
    {XK_bracketright, 0xDD}, {XK_braceright, 0xDD},
    {XK_apostrophe, 0xDE},   {XK_quotedbl, 0xDE},
};

// Both cases of a letter share one code: XK_c and XK_C give 0x41 + 2 = 0x43. Keypad digits stay
// apart from the main row: XK_3 gives 0x33, XK_KP_3 gives 0x63.
uint32_t RangeKey(unsigned long k) {
  if (k >= XK_a && k <= XK_z) return 0x41 + static_cast<uint32_t>(k - XK_a);
  if (k >= XK_A && k <= XK_Z) return 0x41 + static_cast<uint32_t>(k - XK_A);
  if (k >= XK_0 && k <= XK_9) return 0x30 + static_cast<uint32_t>(k - XK_0);
  if (k >= XK_KP_0 && k <= XK_KP_9) return 0x60 + static_cast<uint32_t>(k - XK_KP_0);
  if (k >= XK_F1 && k <= XK_F24) return 0x70 + static_cast<uint32_t>(k - XK_F1);
  return 0;
}

uint32_t TableKey(unsigned long k) {
  for (const KeyRow& row : kKeys)
    if (row.keysym == k) return row.vk;
  return 0;
}

}  // namespace

uint32_t VirtualKeyOf(unsigned long keysym, unsigned long unshifted) {
  // The keypad follows Num Lock (the shifted keysym); every other key is named by its
  // unshifted symbol, so a layout's letters and digits keep their keys.
  if (keysym >= XK_KP_Space && keysym <= XK_KP_9) {
    // With Num Lock on, keypad 7 arrives as XK_KP_7 and gives 0x67; off, it arrives as XK_KP_Home
    // and the table gives 0x24.
    if (uint32_t vk = RangeKey(keysym)) return vk;
    return TableKey(keysym);
  }
  // The unshifted symbol goes first: where Shift+7 types a slash, the key stays 0x37 and does not
  // become 0xBF.
  if (uint32_t vk = RangeKey(unshifted)) return vk;
  if (uint32_t vk = TableKey(unshifted)) return vk;
  // Reached when the unshifted symbol has no code: a key with ampersand below and 1 above gives
  // 0x31 while shifted.
  if (uint32_t vk = RangeKey(keysym)) return vk;
  return TableKey(keysym);
}

std::vector<unsigned long> KeysymsOf(uint32_t vk) {
  std::vector<unsigned long> out;
  for (const KeyRow& row : kKeys)
    if (row.vk == vk) out.push_back(row.keysym);
  // Lower case is enough, since the capital normally sits on the same key.
  if (vk >= 0x41 && vk <= 0x5A) out.push_back(XK_a + (vk - 0x41));
  if (vk >= 0x30 && vk <= 0x39) out.push_back(XK_0 + (vk - 0x30));
  if (vk >= 0x60 && vk <= 0x69) out.push_back(XK_KP_0 + (vk - 0x60));
  if (vk >= 0x70 && vk <= 0x87) out.push_back(XK_F1 + (vk - 0x70));
  return out;
}

// Xlib's text for XK_Delete is the control character 0x7F, which OnKey would otherwise send as
// typed text.
bool KeyGivesChar(unsigned long keysym) {
  return keysym != XK_Delete && keysym != XK_KP_Delete;
}

}  // namespace platform::x11

// System colours: the standard scheme, overridden by WIN.INI [colors] ("R G B" per key), and
// SetSysColors, which tells every top-level window with WM_SYSCOLORCHANGE.
#include <array>
#include <cstdio>

#include "drivers/driver.h"
#include "platform/kernel.h"
#include "user/dialog_internal.h"

namespace {

// Keeps one table of current colours, filled from the built-in scheme on first use and filled
// again by ReloadSysColors. GetSysColor reads that table, except that the desktop's colour comes
// from the driver when it reports one. SetSysColors writes into the table and calls
// DropSysColorBrushes before it notifies windows, so that a handler which repaints at once works
// with the new colours.
struct SchemeEntry {
  const char* key;  // WIN.INI [colors]
  COLORREF color;
};

// Indexed by COLOR_*.
constexpr std::array<SchemeEntry, kSysColorCount> kStandardScheme = {{
    {"Scrollbar", RGB(192, 192, 192)},     {"Background", RGB(192, 192, 192)},
    {"ActiveTitle", RGB(0, 0, 128)},       {"InactiveTitle", RGB(255, 255, 255)},
    {"Menu", RGB(255, 255, 255)},          {"Window", RGB(255, 255, 255)},
    {"WindowFrame", RGB(0, 0, 0)},         {"MenuText", RGB(0, 0, 0)},
    {"WindowText", RGB(0, 0, 0)},          {"TitleText", RGB(255, 255, 255)},
    {"ActiveBorder", RGB(192, 192, 192)},  {"InactiveBorder", RGB(192, 192, 192)},
    {"AppWorkspace", RGB(255, 255, 255)},  {"Hilight", RGB(0, 0, 128)},
    {"HilightText", RGB(255, 255, 255)},   {"ButtonFace", RGB(192, 192, 192)},
    {"ButtonShadow", RGB(128, 128, 128)},  {"GrayText", RGB(128, 128, 128)},
    {"ButtonText", RGB(0, 0, 0)},          {"InactiveTitleText", RGB(0, 0, 0)},
    {"ButtonHilight", RGB(255, 255, 255)},
}};

std::array<COLORREF, kSysColorCount> colors;
bool loaded = false;

void Load() {
  // Each slot is first reset to its standard colour, so a reload also discards what SetSysColors
  // had stored.
  for (int i = 0; i < kSysColorCount; ++i) {
    colors[i] = kStandardScheme[i].color;
    char text[64];
    if (GetProfileString("colors", kStandardScheme[i].key, "", text, sizeof text) <= 0) continue;
    int r, g, b;
    char extra;
    // Exactly three conversions must succeed: "0 0 128" gives 3 and is taken, while "0 0 128 x"
    // gives 4 through the trailing %c and "0 0" gives 2. Those, or a component such as 256, leave
    // the standard colour.
    if (std::sscanf(text, "%d %d %d %c", &r, &g, &b, &extra) == 3 && r >= 0 && r <= 255 && g >= 0 &&
        g <= 255 && b >= 0 && b <= 255)
      colors[i] = RGB(r, g, b);
  }
  loaded = true;
}

BOOL CALLBACK TellWindow(HWND hwnd, LPARAM) {
  SendMessage(hwnd, WM_SYSCOLORCHANGE, 0, 0);
  return TRUE;
}

}  // namespace

namespace platform::dialogs {

void ReloadSysColors() {
  Load();
  DropSysColorBrushes();
}

}  // namespace platform::dialogs

COLORREF GetSysColor(int index) {
  if (index < 0 || index >= kSysColorCount) return 0;
  if (!loaded) Load();
  // The desktop's colour is the screen's own where the display knows it (a solid root).
  if (index == COLOR_BACKGROUND && platform::HaveCurrentDriver()) {
    platform::DesktopInfo desktop = platform::CurrentDriver().Desktop();
    if (desktop.hasColor) return desktop.color & 0x00FFFFFF;
  }
  return colors[index];
}

void SetSysColors(int count, const int* indexes, const COLORREF* values) {
  // Loading has to come first: a Load after the writes below would overwrite them.
  if (!loaded) Load();
  if (count <= 0 || indexes == nullptr || values == nullptr) return;
  bool changed = false;
  for (int i = 0; i < count; ++i) {
    // A bad index is skipped without failing the rest; if no index is valid, nobody is notified.
    if (indexes[i] < 0 || indexes[i] >= kSysColorCount) continue;
    colors[indexes[i]] = values[i] & 0x00FFFFFF;
    changed = true;
  }
  if (!changed) return;
  platform::dialogs::DropSysColorBrushes();
  EnumWindows(TellWindow, 0);
}

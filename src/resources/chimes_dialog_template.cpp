// Dialog 357: the ChimesSetupDialog. The settings on the left, the buttons on the right, the
// hint line along the bottom.
#include "resources/chimes_dialog_template.h"

#include <iterator>

namespace resources {
namespace {

constexpr DWORD kTab = WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kLabel = WS_VISIBLE | SS_LEFT;
constexpr DWORD kCheck = kTab | BS_AUTOCHECKBOX;
// A list without CBS_SORT keeps the order in which it is filled; the voice list, 286, adds that
// style.
constexpr DWORD kList = kTab | WS_VSCROLL | CBS_DROPDOWNLIST;
// The tab stop lets the keyboard reach the bar, where the arrow keys then move it.
constexpr DWORD kBar = kTab | SBS_HORZ;
constexpr DWORD kButton = kTab | BS_PUSHBUTTON;

// WS_GROUP on 280, 1 and 300 splits the rows into settings, buttons and hint line; a row put
// between them joins the group above it. Each list or bar follows its label, so that Alt+V reaches
// bar 296. The digits 1, 2 and 3 serve as mnemonics too, beside E, T, D, C, N, M, V, S, P, K, O,
// U, H and L.
const DialogControl kControls[] = {
    {kButtonClass, "Chimes &Enabled", 280, kCheck | WS_GROUP, 2, 2, 76, 10},
    {kStaticClass, "&Tune:", -1, kLabel, 2, 18, 24, 8},
    {kComboBoxClass, "", 295, kList, 28, 14, 126, 42},
    {kStaticClass, "Chor&d:", -1, kLabel, 2, 32, 24, 8},
    {kComboBoxClass, "", 279, kList, 28, 28, 126, 78},
    {kStaticClass, "Voi&ce:", -1, kLabel, 2, 46, 24, 8},
    {kComboBoxClass, "", 286, kList | CBS_SORT, 28, 42, 126, 86},
    {kButtonClass, "Sort Voices &Numerically", 288, kCheck, 28, 54, 98, 10},
    {kButtonClass, "&Mute Chimes during nighttime hours from", 282, kCheck, 2, 66, 148, 10},
    {kComboBoxClass, "", 283, kList, 10, 78, 64, 58},
    {kStaticClass, "to", -1, WS_VISIBLE | SS_CENTER, 76, 82, 12, 8},
    {kComboBoxClass, "", 284, kList, 90, 78, 64, 58},
    {kStaticClass, "&Volume:", -1, kLabel, 2, 96, 28, 8},
    {kScrollBarClass, "", 296, kBar, 32, 94, 122, 9},
    {kStaticClass, "&Speed:", -1, kLabel, 2, 108, 28, 8},
    {kScrollBarClass, "", 289, kBar, 32, 106, 122, 9},
    {kStaticClass, "&Pitch:", -1, kLabel, 2, 120, 28, 8},
    {kScrollBarClass, "", 287, kBar, 32, 118, 122, 9},
    {kButtonClass, "O&K", 1, kTab | WS_GROUP | BS_DEFPUSHBUTTON, 158, 2, 76, 14},
    {kButtonClass, "Test &1/4 Hour", 292, kButton, 158, 18, 76, 14},
    {kButtonClass, "Test 1/&2 Hour", 293, kButton, 158, 34, 76, 14},
    {kButtonClass, "Test &3/4 Hour", 294, kButton, 158, 50, 76, 14},
    {kButtonClass, "Test T&op of Hour", 291, kButton, 158, 66, 76, 14},
    {kButtonClass, "Stop So&und", 290, kButton, 158, 82, 76, 14},
    {kButtonClass, "&Help", 281, kButton, 158, 98, 76, 14},
    {kButtonClass, "Cance&l", 2, kButton, 158, 114, 76, 14},
    {kStaticClass, "", 300, kLabel | WS_GROUP, 0, 130, 238, 8},
};

}  // namespace

// Lists and bars end at 154 and the buttons start at 158. The buttons are 16 units apart, so the
// eighth starts at 2 + 7 * 16 = 114 and ends at 128, just above the hint line at 130.
const DialogTemplate kChimesSetupDialogTemplate = {
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
    6,
    6,
    238,
    138,
    "Quorvel Chimes Setup",
    "System",
    10,
    kControls,
    static_cast<int>(std::size(kControls)),
};

}  // namespace resources

// Dialog 356: the AlarmSetupDialog. AM and PM form a group of their own, so the arrow keys
// move between the two and no further.
#include "resources/alarm_setup_template.h"

#include <iterator>

namespace resources {
namespace {

constexpr DWORD kLabel = WS_VISIBLE | SS_LEFT;
// ES_AUTOHSCROLL lets a text grow past the width of its box; without it, typing stops at the edge.
constexpr DWORD kField = WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD kButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
// The height given with a drop-down counts its opened list, so 102 units do not cover the rows
// below while it is closed.
constexpr DWORD kDropDown = WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;

// The order of the rows is the tab order, and a label's mnemonic goes to the next control that
// takes the focus, so a label stays right before its field: "&Setting:" leads to 264. The WS_GROUP
// on 267 closes the group that 257 opens. A new mnemonic must differ from those in use: E, F, S,
// A, P, O, R, K, N, C, W, T, H and L. Box 271 has no CBS_HASSTRINGS, so its owner is asked to
// compare and draw the items.
const DialogControl kControls[] = {
    {kStaticClass, "S&elect Alarm to be Set or Cleared:", -1, kLabel, 2, 4, 118, 8},
    {kComboBoxClass, "", 271, kDropDown | CBS_SORT | CBS_OWNERDRAWFIXED, 2, 14, 188, 102},
    {kStaticClass, "Alarm &Frequency:", -1, kLabel, 2, 34, 60, 8},
    {kComboBoxClass, "", 262, kDropDown, 64, 30, 126, 92},
    {kStaticClass, "&Setting:", -1, kLabel, 2, 52, 28, 8},
    {kEditClass, "", 264, kField, 32, 48, 12, 12},
    {kStaticClass, ":", -1, kLabel, 46, 50, 3, 8},
    {kEditClass, "", 266, kField, 50, 48, 12, 12},
    {kButtonClass, "&AM", 257, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 68, 50,
     20, 10},
    {kButtonClass, "&PM", 258, WS_VISIBLE | BS_AUTORADIOBUTTON, 94, 50, 20, 10},
    {kEditClass, "", 267, kField | WS_GROUP, 134, 48, 12, 12},
    {kStaticClass, "/", 273, kLabel, 148, 50, 3, 8},
    {kEditClass, "", 261, kField, 152, 48, 12, 12},
    {kStaticClass, "/", 274, kLabel, 166, 50, 3, 8},
    {kEditClass, "", 277, kField, 170, 48, 20, 12},
    {kStaticClass, "&or in", -1, kLabel, 2, 70, 18, 8},
    {kEditClass, "", 268, kField, 32, 66, 20, 12},
    {kStaticClass, "minutes", -1, kLabel, 54, 70, 28, 8},
    {kStaticClass, "&Reminder:", -1, kLabel, 2, 88, 36, 8},
    {kEditClass, "", 270, kField, 40, 84, 150, 12},
    {kStaticClass, "Wave File:", -1, kLabel, 2, 102, 36, 8},
    // A path is the user's text: an "&" in it is no mnemonic.
    {kStaticClass, "", 276, kLabel | SS_NOPREFIX, 40, 102, 150, 8},
    {kButtonClass, "O&K", 1, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 194, 2, 76, 14},
    {kButtonClass, "Add A&nother Alarm", 256, kButton, 194, 18, 76, 14},
    {kButtonClass, "&Clear This Alarm", 260, kButton, 194, 34, 76, 14},
    {kButtonClass, "Set &Wave File", 272, kButton, 194, 50, 76, 14},
    {kButtonClass, "&Test Wave File", 275, kButton, 194, 66, 76, 14},
    {kButtonClass, "&Help", 263, kButton, 194, 82, 76, 14},
    {kButtonClass, "Cance&l", 2, kButton, 194, 98, 76, 14},
    {kStaticClass, "", 300, kLabel, 0, 114, 272, 8},
};

}  // namespace

// The hint line, control 300, ends at 114 + 8 = 122, the dialog's height, so a new row must move
// both.
const DialogTemplate kAlarmSetupTemplate = {
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
    6,
    6,
    272,
    122,
    "Quorvel Alarm Setup",
    "System",
    10,
    kControls,
    static_cast<int>(std::size(kControls)),
};

}  // namespace resources

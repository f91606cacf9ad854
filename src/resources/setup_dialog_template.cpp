// Dialog 359: the SetupDialog. The five display lists on the left, the buttons on the right,
// the version box under the lists and the hint line along the bottom.
#include "resources/setup_dialog_template.h"

#include <iterator>

namespace resources {
namespace {

constexpr DWORD kLabel = WS_VISIBLE | SS_LEFT;
constexpr DWORD kList = WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
constexpr DWORD kButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

const DialogControl kControls[] = {
    {kStaticClass, "Display &Order:", -1, kLabel, 2, 6, 50, 8},
    {kComboBoxClass, "", 316, kList | WS_GROUP, 56, 2, 98, 104},
    {kStaticClass, "&Time Format:", -1, kLabel, 2, 20, 50, 8},
    {kComboBoxClass, "", 320, kList, 56, 16, 98, 38},
    {kStaticClass, "&Date Format:", -1, kLabel, 2, 34, 50, 8},
    {kComboBoxClass, "", 312, kList, 56, 30, 98, 60},
    {kStaticClass, "&Clock Position:", -1, kLabel, 2, 48, 50, 8},
    {kComboBoxClass, "", 317, kList, 56, 44, 98, 60},
    {kStaticClass, "Te&xt Mode:", -1, kLabel, 2, 62, 50, 8},
    {kComboBoxClass, "", 319, kList, 56, 58, 98, 38},
    {kButtonClass, "O&K", 1, kButton | WS_GROUP | BS_DEFPUSHBUTTON, 158, 2, 76, 14},
    {kButtonClass, "Setup &Font && Color", 313, kButton, 158, 18, 76, 14},
    {kButtonClass, "Setup Chi&mes", 310, kButton, 158, 34, 76, 14},
    {kButtonClass, "Setup &Alarms", 308, kButton, 158, 50, 76, 14},
    {kButtonClass, "Sh&utdown Clock", 318, kButton, 158, 66, 76, 14},
    {kButtonClass, "&Help", 314, kButton, 158, 82, 76, 14},
    {kButtonClass, "A&bout", 307, kButton, 158, 98, 76, 14},
    {kButtonClass, "Cance&l", 2, kButton, 158, 114, 76, 14},
    // A white box with a black frame and a black shadow two units down and right.
    {kStaticClass, "", -1, WS_VISIBLE | SS_BLACKRECT | WS_GROUP, 4, 74, 152, 54},
    {kStaticClass, "", -1, WS_VISIBLE | SS_WHITERECT, 2, 72, 152, 54},
    {kStaticClass, "", -1, WS_VISIBLE | SS_BLACKFRAME, 2, 72, 152, 54},
    {kStaticClass, "#360", -1, WS_VISIBLE | SS_ICON, 6, 92, 13, 13},
    {kStaticClass, "", 311, WS_VISIBLE | SS_CENTER | SS_NOPREFIX, 28, 74, 100, 50},
    {kStaticClass, "", 300, kLabel | WS_GROUP, 0, 130, 238, 8},
};

}  // namespace

const DialogTemplate kSetupDialogTemplate = {
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
    16,
    22,
    238,
    138,
    "Quorvel Setup",
    "System",
    10,
    kControls,
    static_cast<int>(std::size(kControls)),
};

}  // namespace resources

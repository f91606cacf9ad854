// Dialog 358: the AlarmDialog. OK is the first tab stop; the snooze scroll bar is one too.
#include "resources/alarm_dialog_template.h"

#include <iterator>

namespace resources {
namespace {

// The alarm's description and reminder are the user's text: an "&" in them is no mnemonic.
constexpr DWORD kUserText = WS_VISIBLE | SS_LEFT | SS_NOPREFIX;

const DialogControl kControls[] = {
    {kStaticClass, "Alarm Time:", -1, WS_VISIBLE | SS_LEFT, 4, 12, 42, 8},
    {kStaticClass, "", 305, kUserText, 50, 12, 218, 8},
    {kStaticClass, "Reminder:", -1, WS_VISIBLE | SS_LEFT, 4, 26, 38, 8},
    {kStaticClass, "", 303, kUserText, 50, 26, 218, 8},
    {kButtonClass, "O&K", 1, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 2, 42, 76,
     14},
    {kButtonClass, "", 301, WS_TABSTOP | BS_PUSHBUTTON, 82, 42, 186, 14},
    {kButtonClass, "", 306, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 2, 58, 76, 14},
    {kStaticClass, "&Adjust Snooze Time:", -1, WS_VISIBLE | WS_GROUP | SS_RIGHT, 88, 64, 70, 8},
    {kScrollBarClass, "", 304, WS_VISIBLE | WS_TABSTOP | SBS_HORZ, 160, 62, 108, 9},
    {kStaticClass, "", 300, WS_VISIBLE | WS_GROUP | SS_LEFT, 0, 74, 272, 8},
};

}  // namespace

const DialogTemplate kAlarmDialogTemplate = {
    WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME,
    0,
    0,
    272,
    82,
    "Quorvel Alarm",
    "System",
    10,
    kControls,
    static_cast<int>(std::size(kControls)),
};

}  // namespace resources

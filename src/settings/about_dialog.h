// The AboutDialog: the program's name, version and where its settings and alarms are kept.
#pragma once

#include "platform/types.h"

// Runs the dialog modally over `owner` unless it is open already.
void OpenAboutDialog(HWND owner);
BOOL AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Helpers of the session tests of the shell and the dialog services: a small modal dialog with
// the hint line, and the texts of a window's children.
#pragma once

#include <string>
#include <vector>

#include "platform/windows.h"
#include "support/session.h"

namespace apptest {

// Controls: edits 264 (hour), 277 (year) and 266 (minute), OK, Cancel and the hint line 300.
// It stores its handle in *slot while open (as the real dialogs keep OpenDialogs), ends with
// -2 on WM_CLOCK_ABORT and with the button id on OK or Cancel.
int RunTestDialog(HWND owner, HWND* slot);

// The texts of all the window's children, in child order.
std::vector<std::string> ChildTexts(HWND window);

// Our top-level window with this title that is not `except`, or 0.
HWND FindTopLevel(quorvel::test::Session& session, const char* title, HWND except = HWND());

}  // namespace apptest

// The opening of the four main dialogs: the F1 hook around the modal loop, the dialog's slot
// in OpenDialogs cleared however it ended, and a dialog that could not be made taken as the
// low-resource end.
#pragma once

#include "platform/windows.h"

// Runs dialog `templateId` modally under `owner`; `slot` is the dialog's field of OpenDialogs,
// which its procedure sets at WM_INITDIALOG. Returns the dialog's result.
int RunMainDialog(HWND& slot, int templateId, HWND owner, DLGPROC proc);

// Help: the viewer at a control's context, F1 in the main dialogs, and the help ids of the
// dialogs' OK and Cancel buttons.
#pragma once

#include <cstdint>

#include "platform/types.h"

struct HelpStateRecord {
  uint16_t helpUsed = 0;  // help was opened since the last HELP_QUIT
  HHOOK f1Hook;
  uint16_t f1HookInstalled = 0;
};

extern HelpStateRecord HelpState;

// The help and hint id of OK (1) or Cancel (2) in one of the four main dialogs;
// any other window gives the button id back unchanged.
int OkCancelHelpId(HWND dialog, int buttonId);
// Opens help at a context; OK and Cancel are mapped for the last active dialog first. Ids
// below 256 (as signed numbers) ask for no help.
void ShowHelp(int id);
// Closes the viewer if this program opened it.
void QuitHelp();
// Bracket every run of a main dialog: F1 then asks for help on the focused control. The hook
// stays while dialogs are nested and goes, with the viewer, when the last one has closed.
void InstallF1Hook();
void RemoveF1Hook();
LRESULT F1FilterProc(int code, WPARAM wParam, LPARAM lParam);

// Back to the initial state (a fresh session in the same process); unhooks what is installed.
void ResetHelp();

// Help ids of the dialogs' OK and Cancel buttons.
#pragma once

#include "platform/types.h"

// The help and hint id of OK (1) or Cancel (2) in one of the four main dialogs;
// any other window gives the button id back unchanged.
int OkCancelHelpId(HWND dialog, int buttonId);

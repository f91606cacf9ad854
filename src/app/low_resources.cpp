// Termination when memory or a drawing object cannot be had: stop everything once, end the
// open dialogs, tell the user, and let the ClockWindow go.
#include "app/low_resources.h"

#include "app/app_state.h"
#include "app/dialog_services.h"
#include "platform/dialogs.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/user.h"

const char kLowResourcesText[] = "Running Low on Memory or Resources; Program Terminating";

int AbortOnLowResources() {
  if (!AppState.alive) return 0;
  AppState.alive = 0;
  SetWaitCursor(HWND());
  const HWND dialogs[] = {OpenDialogs.alarmDialog, OpenDialogs.alarmSetupDialog,
                          OpenDialogs.aboutDialog, OpenDialogs.chimesSetupDialog,
                          OpenDialogs.setupDialog};
  for (HWND dialog : dialogs) {
    if (dialog) PostMessage(dialog, WM_CLOCK_ABORT, 0, 0);
  }
  if (!AppState.creating) {
    PostMessage(AppState.clockWindow, WM_CLOCK_ABORT, 0, 0);
  } else if (!InSendMessage()) {
    // The window is still being made: no loop runs yet to take a posted message.
    MessageBox(AppState.clockWindow, kLowResourcesText, kMessageCaption,
               MB_OK | MB_ICONHAND | MB_SYSTEMMODAL);
  }
  return 0;
}

int ReleaseDcAndAbort(HWND window, HDC dc) {
  ReleaseDC(window, dc);
  return AbortOnLowResources();
}

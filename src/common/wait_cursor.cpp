// The wait cursor: calls are not counted, so a 0 ends the wait whatever started it.
#include "common/wait_cursor.h"

#include "platform/user.h"

WaitCursorRecord WaitCursor;

void SetWaitCursor(HWND window) {
  if (WaitCursor.captureWindow) {
    SetCursor(WaitCursor.savedCursor);
    ReleaseCapture();
    WaitCursor.captureWindow = HWND();
  }
  if (window) {
    SetCapture(window);
    WaitCursor.savedCursor = SetCursor(LoadCursor(HINSTANCE(), IDC_WAIT));
    WaitCursor.captureWindow = window;
  }
}

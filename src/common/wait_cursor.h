// The wait cursor of long operations; the low-resource end releases it too.
#pragma once

#include "platform/types.h"

struct WaitCursorRecord {
  HWND captureWindow;  // holds the mouse capture while the wait cursor shows
  HCURSOR savedCursor;
};

extern WaitCursorRecord WaitCursor;

// With a window: capture and the wait cursor. With 0: back to the saved cursor.
void SetWaitCursor(HWND window);

// The task and the debugging interface of a retail system.
#include <unistd.h>

#include "platform/kernel.h"

// One task per process: the process id names it.
HTASK GetCurrentTask() {
  return HTASK(static_cast<uint32_t>(getpid()));
}

BOOL GetWinDebugInfo(LPWINDEBUGINFO, UINT) {
  return FALSE;
}

// CommDlgExtendedError: why the last common dialog returned FALSE.
#include "commdlg/commdlg_internal.h"

namespace {
DWORD lastError = 0;
}

void platform::commdlg::SetExtendedError(DWORD error) {
  lastError = error;
}

DWORD CommDlgExtendedError() {
  return lastError;
}

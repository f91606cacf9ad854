// What the common dialogs share: running one, and CommDlgExtendedError, why the last one
// returned FALSE.
#include "commdlg/commdlg_internal.h"

namespace {
DWORD lastError = 0;
}

void platform::commdlg::SetExtendedError(DWORD error) {
  lastError = error;
}

BOOL platform::commdlg::RunCommonDialog(HINSTANCE instance, HWND owner, const char* caption,
                                        SIZE size, const std::vector<DialogControl>& controls,
                                        DLGPROC proc, LPARAM state) {
  DialogTemplate t{};
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.x = 10;
  t.y = 10;
  t.cx = size.cx;
  t.cy = size.cy;
  t.caption = caption;
  t.fontName = "System";
  t.pointSize = 10;
  t.controls = controls.data();
  t.controlCount = static_cast<int>(controls.size());
  int result = DialogBoxFromTemplate(instance, &t, owner, proc, state);
  // Cancelling and failing both come back as FALSE. Of the two, just a dialog that could not be
  // made (-1) records an error here; after a cancel the 0 stored by RecordOfItsSize still stands,
  // and that is how a caller tells them apart.
  if (result == -1) SetExtendedError(CDERR_DIALOGFAILURE);
  return result == IDOK ? TRUE : FALSE;
}

DWORD CommDlgExtendedError() {
  return lastError;
}

#include "common/main_dialog.h"

#include "common/app_state.h"
#include "common/help.h"
#include "common/low_resources.h"

int RunMainDialog(HWND& slot, int templateId, HWND owner, DLGPROC proc) {
  InstallF1Hook();
  const int result = DialogBox(AppState.instance, MAKEINTRESOURCE(templateId), owner, proc);
  // Ended or never made, the dialog is gone; the hook goes only once no main dialog is open.
  // One that could not be made would leave its work undone (an alarm pending, never announced
  // again), so that is the low-resource end.
  slot = HWND();
  RemoveF1Hook();
  if (result == -1) AbortOnLowResources();
  return result;
}

// The help and hint ids of the OK and Cancel buttons of the four main dialogs.
#include "common/help.h"

#include "common/app_state.h"

int OkCancelHelpId(HWND dialog, int buttonId) {
  struct Row {
    HWND dialog;
    int ok, cancel;
  };
  const Row rows[] = {
      {OpenDialogs.alarmSetupDialog, 269, 259},
      {OpenDialogs.chimesSetupDialog, 285, 278},
      {OpenDialogs.alarmDialog, 302, 0},
      {OpenDialogs.setupDialog, 315, 309},
  };
  if (!dialog || (buttonId != 1 && buttonId != 2)) return buttonId;
  for (const Row& row : rows) {
    if (row.dialog == dialog) return buttonId == 1 ? row.ok : row.cancel;
  }
  return buttonId;
}

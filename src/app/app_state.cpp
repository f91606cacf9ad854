// The shell's records.
#include "app/app_state.h"

AppStateRecord AppState;
OpenDialogsRecord OpenDialogs;

// Fresh records also forget the window handles; no window is closed here.
void ResetAppState() {
  AppState = AppStateRecord{};
  OpenDialogs = OpenDialogsRecord{};
}

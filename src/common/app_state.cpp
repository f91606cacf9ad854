// The shell's records.
#include "common/app_state.h"

// Holds the shared records; a reset replaces both with fresh initial values.
AppStateRecord AppState;
OpenDialogsRecord OpenDialogs;

void ResetAppState() {
  AppState = AppStateRecord{};
  OpenDialogs = OpenDialogsRecord{};
}

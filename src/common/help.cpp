// Help: the viewer at a control's context, F1 in the main dialogs, and the help ids of the
// dialogs' OK and Cancel buttons.
#include "common/help.h"

#include "common/app_state.h"
#include "platform/dialogs.h"
#include "platform/help.h"
#include "platform/kernel.h"
#include "platform/user.h"

// Opens help by context id and turns F1 in a main dialog into a request for the focused control.
// F1FilterProc does not open the viewer itself but posts WM_CLOCK_HELP to the clock window.
// HelpState remembers the hook and whether the viewer was used; RemoveF1Hook gives up both, but
// only when no main dialog is registered, so a closing dialog must clear its OpenDialogs field
// first.
HelpStateRecord HelpState;

namespace {

constexpr const char kHelpFile[] = "QUORVEL.HLP";
constexpr int kFirstHelpContext = 256;

bool IsMainDialog(HWND window) {
  return window && (window == OpenDialogs.alarmSetupDialog ||
                    window == OpenDialogs.chimesSetupDialog ||
                    window == OpenDialogs.alarmDialog || window == OpenDialogs.setupDialog);
}

bool AnyMainDialogOpen() {
  return OpenDialogs.alarmSetupDialog || OpenDialogs.chimesSetupDialog ||
         OpenDialogs.alarmDialog || OpenDialogs.setupDialog;
}

}  // namespace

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
  // A null dialog must be turned away here, since the rows of closed dialogs are null too and
  // would match it.
  if (!dialog || (buttonId != 1 && buttonId != 2)) return buttonId;
  for (const Row& row : rows) {
    if (row.dialog == dialog) return buttonId == 1 ? row.ok : row.cancel;
  }
  return buttonId;
}

void ShowHelp(int id) {
  // The button ids are below the first context, so without this mapping they would be refused. In
  // the chimes dialog, OK (1) becomes 285; a mapping to 0 still opens nothing.
  if (id == 1 || id == 2) id = OkCancelHelpId(GetLastActivePopup(AppState.clockWindow), id);
  if (id < kFirstHelpContext) return;
  if (WinHelp(AppState.clockWindow, kHelpFile, HELP_CONTEXT, static_cast<DWORD>(id))) {
    HelpState.helpUsed = 1;
  }
}

void QuitHelp() {
  if (!HelpState.helpUsed) return;
  WinHelp(AppState.clockWindow, kHelpFile, HELP_QUIT, 0);
  HelpState.helpUsed = 0;
}

void InstallF1Hook() {
  if (HelpState.f1HookInstalled) return;
  const HHOOK hook = SetWindowsHookEx(WH_MSGFILTER, F1FilterProc, AppState.instance,
                                      GetCurrentTask());
  if (!hook) return;  // F1 then does nothing in the dialogs
  HelpState.f1Hook = hook;
  HelpState.f1HookInstalled = 1;
}

void RemoveF1Hook() {
  if (!HelpState.f1HookInstalled || AnyMainDialogOpen()) return;
  UnhookWindowsHookEx(HelpState.f1Hook);
  HelpState.f1HookInstalled = 0;
  QuitHelp();
}

LRESULT F1FilterProc(int code, WPARAM wParam, LPARAM lParam) {
  // Hook rules require negative codes to be passed on untouched.
  if (code < 0) return CallNextHookEx(HelpState.f1Hook, code, wParam, lParam);
  const auto* msg = reinterpret_cast<const MSG*>(lParam);
  if (code != MSGF_DIALOGBOX || !msg || msg->message != WM_KEYDOWN || msg->wParam != VK_F1) {
    return 0;
  }
  const HWND focus = GetFocus();
  // Tests the direct parent, so the focused window must be an immediate child of a main dialog.
  if (!focus || !IsMainDialog(GetParent(focus))) return 0;
  PostMessage(AppState.clockWindow, WM_CLOCK_HELP, static_cast<WPARAM>(focus.value), 0);
  // Swallows the key, so the dialog does not process F1 as well.
  return 1;
}

void ResetHelp() {
  // Must come before the record is cleared, which would lose the hook handle.
  if (HelpState.f1HookInstalled) UnhookWindowsHookEx(HelpState.f1Hook);
  HelpState = HelpStateRecord{};
}

// What the common dialogs share: the check of the caller's record, their state in the
// dialog's DWL_USER, the hook's first turn at each message, running the dialog, and the reason
// the last one failed.
#pragma once

#include <vector>

#include "platform/commdlg.h"

namespace platform::commdlg {

constexpr DWORD kTab = WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kList = kTab | WS_BORDER | WS_VSCROLL | LBS_NOTIFY;

void SetExtendedError(DWORD error);

// The start of each call: the last failure forgotten, and the caller's record of its size.
template <class Record>
bool RecordOfItsSize(const Record* record) {
  SetExtendedError(0);
  if (record && record->lStructSize == sizeof(Record)) return true;
  SetExtendedError(CDERR_STRUCTSIZE);
  return false;
}

// Runs a common dialog of `size` dialog units in the system font, with these controls and its
// procedure, which gets `state` with WM_INITDIALOG; TRUE when it ended with OK. A dialog that
// cannot be made sets CDERR_DIALOGFAILURE.
BOOL RunCommonDialog(HINSTANCE instance, HWND owner, const char* caption, SIZE size,
                     const std::vector<DialogControl>& controls, DLGPROC proc, LPARAM state);

using CommonHookProc = UINT (*)(HWND, UINT, WPARAM, LPARAM);

// What the state of each common dialog starts with: the caller's record and its hook.
struct HookedDialog {
  template <class Record>
  HookedDialog(Record* record, DWORD enableHookFlag)
      : caller(reinterpret_cast<LPARAM>(record)),
        hook(record->Flags & enableHookFlag ? record->lpfnHook : nullptr) {}

  LPARAM caller;  // the OPENFILENAME or CHOOSEFONT, which the hook gets with WM_INITDIALOG
  CommonHookProc hook;
  bool hookActive = false;  // from WM_INITDIALOG on
};

// The hook sees a message before the dialog; its nonzero answer means handled (for
// WM_CTLCOLOR the answer is the brush).
inline bool HookHandled(CommonHookProc hook, HWND dialog, UINT message, WPARAM wParam,
                        LPARAM lParam, BOOL* answer) {
  if (!hook) return false;
  *answer = static_cast<BOOL>(hook(dialog, message, wParam, lParam));
  return *answer != 0;
}

// The turn every common dialog's procedure starts with. WM_INITDIALOG brings the state: it is
// kept in the dialog's DWL_USER until WM_DESTROY and set up by `init` (which gives the focus),
// then the hook gets WM_INITDIALOG with the caller's record, and from then on the first look
// at every message. Returns the state for the dialog's own handling of the message, or null
// when the message is answered with `*answer`.
template <class State>
State* CommonDialogTurn(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam,
                        void (*init)(HWND, State&), BOOL* answer) {
  *answer = FALSE;
  if (message == WM_INITDIALOG) {
    auto* d = reinterpret_cast<State*>(lParam);
    SetWindowLongPtr(dialog, DWL_USER, lParam);
    init(dialog, *d);
    d->hookActive = true;
    BOOL ignored = 0;
    HookHandled(d->hook, dialog, message, wParam, d->caller, &ignored);
    return nullptr;
  }
  auto* d = reinterpret_cast<State*>(GetWindowLongPtr(dialog, DWL_USER));
  if (!d) return nullptr;
  // What comes after WM_DESTROY finds no state: neither the dialog nor the hook acts on it.
  if (message == WM_DESTROY) SetWindowLongPtr(dialog, DWL_USER, 0);
  if (d->hookActive && HookHandled(d->hook, dialog, message, wParam, lParam, answer))
    return nullptr;
  return d;
}

}  // namespace platform::commdlg

// What the common dialogs share: the hook's first turn at each message, the record of the open
// dialogs, and the reason the last one failed.
#pragma once

#include <unordered_map>

#include "platform/commdlg.h"

namespace platform::commdlg {

void SetExtendedError(DWORD error);

// The caller's state of each open dialog, found from the dialog's handle.
template <class State>
class OpenDialogs {
 public:
  void Add(HWND dialog, State* state) { map_[dialog.value] = state; }
  void Remove(HWND dialog) { map_.erase(dialog.value); }
  State* Find(HWND dialog) const {
    auto it = map_.find(dialog.value);
    return it == map_.end() ? nullptr : it->second;
  }

 private:
  std::unordered_map<uint32_t, State*> map_;
};

// The hook sees a message before the dialog; its nonzero answer means handled (for
// WM_CTLCOLOR the answer is the brush).
inline bool HookHandled(UINT (*hook)(HWND, UINT, WPARAM, LPARAM), HWND dialog, UINT message,
                        WPARAM wParam, LPARAM lParam, BOOL* answer) {
  if (!hook) return false;
  *answer = static_cast<BOOL>(hook(dialog, message, wParam, lParam));
  return *answer != 0;
}

}  // namespace platform::commdlg

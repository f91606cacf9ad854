// Services the dialogs share: the hint line, focus, centring, the one locked resource, and
// yielding during long work.
#include "common/dialog_services.h"

#include "common/app_state.h"
#include "common/help.h"
#include "common/text_ring.h"
#include "common/wait_cursor.h"
#include "platform/dialogs.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/user.h"

// Keeps one hint state and one resource lock for all the dialogs. A dialog's idle message goes
// through ForwardIdleToClock to the clock window; UpdateHintLine picks the text for the focused
// control, ShowHint sets text and colour, and HintLineColor applies that colour when the control
// is painted. A nonzero colour means an error is showing, and it holds back idle hints until
// ShowHint is given a text without '*'.
HintLineRecord HintLine;
ResourceLockRecord ResourceLock;

namespace {

constexpr COLORREF kHintBackground = 0xC0C0C0;  // light grey
constexpr int kHourHintId = 264;
constexpr int kHour24HintId = 265;
constexpr int kYearHintId = 277;

int IsMainDialog(HWND dialog) {
  return dialog &&
         (dialog == OpenDialogs.alarmSetupDialog || dialog == OpenDialogs.chimesSetupDialog ||
          dialog == OpenDialogs.alarmDialog || dialog == OpenDialogs.setupDialog);
}

// Shows the hint for a control id; the year hint carries the given year.
void ShowControlHint(HWND dialog, int id, bool twentyFourHour, int year) {
  // OK and Cancel have the same ids in every dialog, so the dialog decides which text they get.
  if (id == 1 || id == 2) {
    ShowHint(dialog, StringTableText(OkCancelHelpId(dialog, id)));
  } else if (id == kHourHintId && twentyFourHour) {
    ShowHint(dialog, StringTableText(kHour24HintId));
  } else if (id == kYearHintId) {
    char text[128];
    // This string is a format with a place for the year, unlike the other hints.
    wsprintf(text, StringTableText(kYearHintId), year);
    ShowHint(dialog, text);
  } else {
    ShowHint(dialog, StringTableText(id));
  }
}

}  // namespace

// The colour is set before the text because setting the text repaints the control, which then asks
// for the colour. A lone "*" beeps and marks an error but leaves the old words standing.
void ShowHint(HWND dialog, LPCSTR text) {
  if (text[0] == '*') {
    MessageBeep(0);
    HintLine.hintColor = kHintErrorColor;
    ++text;
  } else {
    HintLine.hintColor = 0;
  }
  if (text[0] != '\0') SetDlgItemText(dialog, kHintLineId, text);
}

HBRUSH HintLineColor(HDC dc, HWND control, UINT kind) {
  if (kind != CTLCOLOR_STATIC || GetWindowWord(control, GWW_ID) != kHintLineId) return HBRUSH();
  SetTextColor(dc, HintLine.hintColor);
  SetBkColor(dc, kHintBackground);
  return static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
}

// A dialog procedure answers WM_CTLCOLOR with the brush handle itself; a null brush becomes 0 and
// leaves the colouring to the default.
BOOL HintLineColorAnswer(WPARAM wParam, LPARAM lParam) {
  return static_cast<BOOL>(HintLineColor(HDC(static_cast<uint32_t>(wParam)),
                                         HWND(static_cast<uint32_t>(LOWORD(lParam))),
                                         static_cast<UINT>(HIWORD(lParam)))
                               .value);
}

void UpdateHintLine(WPARAM idleSource, HWND dialog, bool twentyFourHour, int year) {
  if (idleSource != MSGF_DIALOGBOX || !IsMainDialog(dialog)) return;
  if (HintLine.hintColor != 0 || !GetDlgItem(dialog, kHintLineId)) {
    // Forgetting the control makes its hint count as new once the error is gone, even if the focus
    // has not moved.
    HintLine.hintDialog = HWND();
    HintLine.hintControl = HWND();
    return;
  }
  const HWND focus = GetFocus();
  if (!focus || !IsChild(dialog, focus)) return;
  // Idle messages keep coming while nothing happens, so an unchanged focus must not rewrite the
  // line.
  if (dialog == HintLine.hintDialog && focus == HintLine.hintControl) return;
  HintLine.hintDialog = dialog;
  HintLine.hintControl = focus;
  ShowControlHint(dialog, static_cast<int16_t>(GetWindowWord(focus, GWW_ID)), twentyFourHour,
                  year);
}

void FocusControl(HWND dialog, int controlId) {
  if (!AppState.alive) return;
  // The final 1 says that wParam is a window handle. Posting lets the current message finish
  // before the focus moves.
  PostMessage(dialog, WM_NEXTDLGCTL, static_cast<WPARAM>(GetDlgItem(dialog, controlId)), 1);
}

void ForwardIdleToClock(WPARAM idleSource, LPARAM lParam) {
  SendMessage(AppState.clockWindow, WM_ENTERIDLE, idleSource, lParam);
}

bool RunDialogCommand(HWND dialog, int id, std::span<const DialogCommand> table) {
  for (const DialogCommand& command : table) {
    if (command.id != id) continue;
    command.run(dialog);
    // Runs after the command, so a command that ends the dialog needs focus 0 in its row.
    if (command.focus) FocusControl(dialog, command.focus);
    return true;
  }
  return false;
}

void CentreWindow(HWND window) {
  RECT r;
  GetWindowRect(window, &r);
  // A window 300 wide on a 640 wide screen gets x = (640 - 300) / 2 = 170. SWP_NOSIZE makes the
  // zero sizes below irrelevant.
  const int x = (GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2;
  SetWindowPos(window, HWND_TOP, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
}

const void* LockResourceData(int id, LPCSTR type, DWORD* size) {
  if (size) *size = 0;
  // The old resource goes first, whatever follows, so an earlier pointer is dead even when the new
  // resource is not found.
  if (ResourceLock.held) {
    GlobalUnlock(ResourceLock.held);
    FreeResource(ResourceLock.held);
    ResourceLock.held = HGLOBAL();
  }
  if (id == 0) return nullptr;
  const HRSRC found = FindResource(AppState.instance, MAKEINTRESOURCE(id), type);
  if (!found) return nullptr;
  const HGLOBAL loaded = LoadResource(AppState.instance, found);
  if (!loaded) return nullptr;
  ResourceLock.held = loaded;
  const void* data = LockResource(loaded);
  if (!data) {
    // Nothing was locked, so it is only freed; clearing the handle keeps the next call from
    // freeing it twice.
    FreeResource(loaded);
    ResourceLock.held = HGLOBAL();
  } else if (size) {
    *size = SizeofResource(AppState.instance, found);
  }
  return data;
}

void YieldToOtherTasks() {
  if (AppState.appActive || InSendMessage()) return;
  MSG msg;
  // The peek gives other tasks their turn. Its filter names a message that is never posted, so
  // none of our own messages are taken out or handled here.
  PeekMessage(&msg, HWND(), WM_CLOCK_YIELD, WM_CLOCK_YIELD, PM_NOREMOVE);
}

void ResetDialogServices() {
  // The lock is released through its own function, which also clears the handle.
  LockResourceData(0, nullptr);
  HintLine = HintLineRecord{};
  WaitCursor = WaitCursorRecord{};
}

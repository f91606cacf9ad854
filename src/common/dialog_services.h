// Services every dialog uses: the hint line, focus, centring, one locked resource, and
// yielding during long work (the wait cursor has a file of its own).
#pragma once

#include <cstdint>
#include <span>

#include "platform/types.h"

inline constexpr int kHintLineId = 300;
inline constexpr COLORREF kHintErrorColor = 0x000080;  // dark red

struct HintLineRecord {
  COLORREF hintColor = 0;  // 0 for a hint, kHintErrorColor while an error shows
  HWND hintDialog;         // the dialog and control whose hint the line shows now
  HWND hintControl;
};

struct ResourceLockRecord {
  HGLOBAL held;  // the one loaded and locked resource
};

extern HintLineRecord HintLine;
extern ResourceLockRecord ResourceLock;

// A leading '*' marks an error: beep, dark red, the '*' not shown. An empty rest keeps the text.
void ShowHint(HWND dialog, LPCSTR text);
// For WM_CTLCOLOR: colours control 300 and returns the light grey brush; else 0.
HBRUSH HintLineColor(HDC dc, HWND control, UINT kind);
// The same answered from a dialog procedure's WM_CTLCOLOR parameters, as its result.
BOOL HintLineColorAnswer(WPARAM wParam, LPARAM lParam);
// For WM_ENTERIDLE: shows the focused control's hint in one of the four main dialogs. The
// hour hint follows twentyFourHour (0 to 23 instead of 1 to 12); the year hint names `year`.
void UpdateHintLine(WPARAM idleSource, HWND dialog, bool twentyFourHour, int year);
// Moves the focus after the current message; nothing once termination has begun.
void FocusControl(HWND dialog, int controlId);
// A dialog's WM_ENTERIDLE handed to the ClockWindow, which gives the hint line the time format
// and the year.
void ForwardIdleToClock(WPARAM idleSource, LPARAM lParam);

// A dialog's buttons as a table: what a command runs, and the control that gets the focus
// afterwards (0: none).
struct DialogCommand {
  int id;
  void (*run)(HWND dialog);
  int focus;
};
// Runs the table's entry for `id`; false when the table has none.
bool RunDialogCommand(HWND dialog, int id, std::span<const DialogCommand> table);
void CentreWindow(HWND window);
// The bytes of a resource, valid until the next call; null when missing. Id 0 only releases.
// With `size`, its byte count is stored there (0 when null is returned).
const void* LockResourceData(int id, LPCSTR type, DWORD* size = nullptr);
// Lets other programs run while we are not the active one.
void YieldToOtherTasks();

void ResetDialogServices();

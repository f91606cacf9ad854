// The shell's process-wide state, the handles of the open dialogs and the private messages.
#pragma once

#include <cstdint>

#include "platform/types.h"
#include "platform/user.h"

// Posted messages of the program's own; WM_CLOCK_YIELD is never posted, only named in a peek.
inline constexpr UINT WM_CLOCK_YIELD = 2024;
inline constexpr UINT WM_CLOCK_ABORT = 2025;
inline constexpr UINT WM_CLOCK_ALARM = 2026;
inline constexpr UINT WM_CLOCK_HELP = 2027;
inline constexpr UINT WM_CLOCK_REFRESH = 2028;
inline constexpr UINT WM_CLOCK_CHIME = 2029;

// Their names for the message trace, with what each wParam carries.
inline constexpr MESSAGENAME kClockMessageNames[] = {
    {WM_CLOCK_YIELD, "WM_CLOCK_YIELD", nullptr},     {WM_CLOCK_ABORT, "WM_CLOCK_ABORT", nullptr},
    {WM_CLOCK_ALARM, "WM_CLOCK_ALARM", "slot"},      {WM_CLOCK_HELP, "WM_CLOCK_HELP", "control"},
    {WM_CLOCK_REFRESH, "WM_CLOCK_REFRESH", nullptr}, {WM_CLOCK_CHIME, "WM_CLOCK_CHIME", "quarter"},
};

inline constexpr const char kClockClassName[] = "QuorvelClass";
inline constexpr const char kClockWindowTitle[] = "Quorvel";
inline constexpr const char kMessageCaption[] = "Quorvel";

struct AppStateRecord {
  HINSTANCE instance;
  HWND clockWindow;
  uint16_t alive = 1;             // cleared once and for good by AbortOnLowResources
  uint16_t creating = 0;          // 1 while OnCreate runs
  uint16_t appActive = 0;         // the last WM_ACTIVATEAPP said we are the active program
  uint16_t recaptureOnPaint = 0;  // the "-c" switch
  uint16_t refreshPending = 0;    // a WM_CLOCK_REFRESH is posted and not yet handled
  HWND placeBehindWindow;         // z-order anchor while the clock is hidden
};

// 0 while the dialog is closed; each dialog sets and clears its own field.
struct OpenDialogsRecord {
  HWND alarmSetupDialog;
  HWND chimesSetupDialog;
  HWND alarmDialog;
  HWND setupDialog;
  HWND aboutDialog;
};

extern AppStateRecord AppState;
extern OpenDialogsRecord OpenDialogs;

// Both records back to their initial values (a fresh session in the same process).
void ResetAppState();

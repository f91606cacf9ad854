// The SetupDialog (dialog 359): display order, time and date format, clock position and text
// mode previewed on the clock at once; the font chooser; the other setup screens, help, the
// AboutDialog and the clock's shutdown.
#pragma once

#include <cstdint>

#include "platform/types.h"

inline constexpr int kSetupOrderListId = 316;
inline constexpr int kSetupTimeListId = 320;
inline constexpr int kSetupDateListId = 312;
inline constexpr int kSetupPositionListId = 317;
inline constexpr int kSetupTextModeListId = 319;
inline constexpr int kSetupFontButtonId = 313;
inline constexpr int kSetupChimesButtonId = 310;
inline constexpr int kSetupAlarmsButtonId = 308;
inline constexpr int kSetupShutdownButtonId = 318;
inline constexpr int kSetupHelpButtonId = 314;
inline constexpr int kSetupAboutButtonId = 307;
inline constexpr int kSetupBannerControlId = 311;
inline constexpr int kFontDialogHelpContext = 297;

// What a change rebuilds, added up in pendingDisplayChanges (with bit 0) until the next opening.
inline constexpr uint16_t ChangePosition = 1;  // placed and drawn again only
inline constexpr uint16_t ChangeLayout = 2;    // the layout
inline constexpr uint16_t ChangeFont = 4;      // the fonts, then the layout
inline constexpr uint16_t ChangeTextMode = 8;  // the clock bitmaps

extern uint16_t pendingDisplayChanges;

// Runs the dialog modally over `owner` (the ClockWindow) unless it is open already. After OK
// the clock is placed once more; after Cancel what was previewed is rebuilt from the file;
// after "Shutdown Clock" the owner is destroyed, which ends the program.
void OpenSetupDialog(HWND owner);
BOOL SetupDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Rebuilds what `flags` need and draws the clock, with the wait cursor over `window`.
void ApplyDisplayChange(HWND window, uint16_t flags);

// The font chooser over the SetupDialog: OK keeps and saves the choice, Cancel reads [Font]
// back (undoing any Apply).
void ChooseClockFont(HWND setupDialog);
UINT FontDialogHook(HWND fontDialog, UINT message, WPARAM wParam, LPARAM lParam);
// Apply: the chooser's current font and colour shown on the clock, not saved.
void ApplyFontFromDialog(HWND fontDialog);

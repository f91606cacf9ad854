// The SetupDialog: every choice goes into DisplaySettings and onto the clock at once; OK
// writes [Display], Cancel reads it back. The font chooser writes [Font] itself.
#include "settings/setup_dialog.h"

#include <algorithm>

#include "alarms/alarm_setup_dialog.h"
#include "chimes/chimes_setup_dialog.h"
#include "common/app_state.h"
#include "common/dialog_services.h"
#include "common/help.h"
#include "common/main_dialog.h"
#include "common/text_ring.h"
#include "common/wait_cursor.h"
#include "display/backdrop.h"
#include "display/clock_layout.h"
#include "display/clock_render.h"
#include "display/clock_text.h"
#include "display/drawing_state.h"
#include "platform/commdlg.h"
#include "platform/windows.h"
#include "resources/about_resources.h"
#include "resources/setup_dialog_template.h"
#include "settings/about_dialog.h"
#include "settings/settings_file.h"

uint16_t pendingDisplayChanges = 0;

namespace {

constexpr int kMinPointSize = 18;
constexpr int kMaxPointSize = 72;
constexpr int kFontDialogOffset = 20;  // the chooser's corner from the SetupDialog's
constexpr DWORD kFontFlags = CF_SCREENFONTS | CF_SHOWHELP | CF_ENABLEHOOK | CF_INITTOLOGFONTSTRUCT |
                             CF_EFFECTS | CF_APPLY | CF_LIMITSIZE | CF_TTONLY;
static_assert(kFontFlags == 0x4234D);

// The five lists; an entry's index is the setting's value. The date list shows today's date
// in each format instead of names.
struct DisplayList {
  int id;
  int firstText;  // 0: the date formats
  int count;
  uint16_t DisplaySettingsRecord::*setting;
  uint16_t change;
};
constexpr DisplayList kDisplayLists[] = {
    {kSetupOrderListId, 423, 11, &DisplaySettingsRecord::DisplayOrder, ChangeLayout},
    {kSetupTimeListId, 443, 3, &DisplaySettingsRecord::TimeFormat, ChangeLayout},
    {kSetupDateListId, 0, 6, &DisplaySettingsRecord::DateFormat, ChangeLayout},
    {kSetupPositionListId, 434, 6, &DisplaySettingsRecord::ClockPosition, ChangePosition},
    {kSetupTextModeListId, 440, 3, &DisplaySettingsRecord::ClockText, ChangeTextMode},
};

void EndSetupDialog(HWND dialog, int result) {
  if (OpenDialogs.setupDialog == dialog) OpenDialogs.setupDialog = HWND();
  EndDialog(dialog, result);
}

void InitSetupDialog(HWND dialog) {
  // Known first, so that a low-resource end from here on reaches it too.
  OpenDialogs.setupDialog = dialog;
  const char* banner =
      static_cast<const char*>(LockCompiledResource(resources::kSetupBannerId, RT_RCDATA));
  if (banner) SetDlgItemText(dialog, kSetupBannerControlId, banner);
  LockResourceData(0, nullptr);
  CentreWindow(dialog);
  for (const DisplayList& list : kDisplayLists) {
    for (int i = 0; i < list.count; ++i) {
      const char* text = list.firstText ? StringTableText(list.firstText + i)
                                        : FormatDate(static_cast<int16_t>(i));
      SendDlgItemMessage(dialog, list.id, CB_ADDSTRING, 0,
                         static_cast<LPARAM>(reinterpret_cast<uintptr_t>(text)));
    }
    SendDlgItemMessage(dialog, list.id, CB_SETCURSEL,
                       static_cast<WPARAM>(DisplaySettings.*list.setting), 0);
  }
  EnableWindow(GetDlgItem(dialog, kSetupChimesButtonId), midiOutGetNumDevs() > 0);
}

// The banner sits in the white box; the hint line has colours of its own.
BOOL SetupColorAnswer(WPARAM wParam, LPARAM lParam) {
  const HWND control(static_cast<uint32_t>(LOWORD(lParam)));
  if (HIWORD(lParam) != CTLCOLOR_STATIC ||
      GetWindowWord(control, GWW_ID) != kSetupBannerControlId) {
    return HintLineColorAnswer(wParam, lParam);
  }
  const HDC dc(static_cast<uint32_t>(wParam));
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkColor(dc, RGB(255, 255, 255));
  return static_cast<BOOL>(static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)).value);
}

// ---- Commands; the table says where the focus goes afterwards. ----

void OnOk(HWND dialog) {
  SaveDisplaySettings();
  EndSetupDialog(dialog, IDOK);
}

void OnCancel(HWND dialog) {
  LoadDisplaySettings();
  EndSetupDialog(dialog, IDCANCEL);
}

void OnShutdown(HWND dialog) {
  SaveDisplaySettings();
  EndSetupDialog(dialog, 0);
}

void OnChimes(HWND dialog) {
  OpenChimesSetupDialog(dialog);
}

void OnAlarms(HWND dialog) {
  OpenAlarmSetup(dialog);
}

void OnAbout(HWND dialog) {
  OpenAboutDialog(dialog);
}

void OnHelp(HWND) {
  ShowHelp(kSetupHelpButtonId);
}

constexpr DialogCommand kCommands[] = {
    {IDOK, OnOk, 0},
    {IDCANCEL, OnCancel, 0},
    {kSetupShutdownButtonId, OnShutdown, 0},
    {kSetupFontButtonId, ChooseClockFont, IDOK},
    {kSetupChimesButtonId, OnChimes, IDOK},
    {kSetupAlarmsButtonId, OnAlarms, IDOK},
    {kSetupAboutButtonId, OnAbout, IDOK},
    {kSetupHelpButtonId, OnHelp, IDOK},
};

BOOL OnSetupCommand(HWND dialog, int id, UINT notice) {
  if (RunDialogCommand(dialog, id, kCommands)) return TRUE;
  for (const DisplayList& list : kDisplayLists) {
    if (list.id != id) continue;
    if (notice != CBN_SELCHANGE) return FALSE;
    const int index = static_cast<int>(SendDlgItemMessage(dialog, id, CB_GETCURSEL, 0, 0));
    if (index < 0 || index >= list.count) return TRUE;
    DisplaySettings.*list.setting = static_cast<uint16_t>(index);
    ApplyDisplayChange(dialog, list.change);
    return TRUE;
  }
  return FALSE;
}

// The rebuild of ApplyDisplayChange; stops at the first step that fails, which has reported
// its failure itself.
void RebuildClock(uint16_t flags) {
  const HWND clock = AppState.clockWindow;
  if (flags & (ChangeLayout | ChangeFont)) {
    // A font narrowed to fit the screen is tried at its own width again: the new layout may
    // fit it now. Too wide, FitClockToScreen narrows it once more.
    if ((flags & ChangeFont) || Layout.ownWidth) {
      Layout.ownWidth = 0;
      if (!CreateClockFonts()) return;
    }
    if (!LayoutClock(0) || !FitClockToScreen()) return;
  }
  if ((flags & ChangeTextMode) && !CreateClockBitmaps()) return;
  if (!PlaceClockWindow(clock)) return;
  RenderClock(clock);
}

}  // namespace

void OpenSetupDialog(HWND owner) {
  if (OpenDialogs.setupDialog) return;
  pendingDisplayChanges = 0;
  const int result =
      RunMainDialog(OpenDialogs.setupDialog, resources::kSetupDialogId, owner, SetupDialogProc);
  switch (result) {
    case 0:
      DestroyWindow(owner);
      break;
    case IDOK:
      // Placed once more: while the dialog was open the window only grew.
      if (pendingDisplayChanges) ApplyDisplayChange(owner, ChangePosition);
      break;
    case IDCANCEL:
      if (pendingDisplayChanges) ApplyDisplayChange(owner, pendingDisplayChanges);
      break;
    default:  // -2: the program is ending
      break;
  }
}

void ApplyDisplayChange(HWND window, uint16_t flags) {
  pendingDisplayChanges |= flags | 1;
  SetWaitCursor(window);
  RebuildClock(flags);
  SetWaitCursor(HWND());
}

BOOL SetupDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      InitSetupDialog(dialog);
      return TRUE;
    case WM_COMMAND:
      return OnSetupCommand(dialog, static_cast<int>(LOWORD(wParam)),
                            static_cast<UINT>(HIWORD(lParam)));
    case WM_CTLCOLOR:
      return SetupColorAnswer(wParam, lParam);
    case WM_ENTERIDLE:
      ForwardIdleToClock(wParam, lParam);
      return TRUE;
    case WM_CLOCK_ABORT:
      EndSetupDialog(dialog, -2);
      return TRUE;
    case WM_DESTROY:
      // Destroyed with its owner at the program's end.
      if (OpenDialogs.setupDialog == dialog) OpenDialogs.setupDialog = HWND();
      return FALSE;
    default:
      return FALSE;
  }
}

void ChooseClockFont(HWND setupDialog) {
  LOGFONT font = FontSettings.font;
  font.lfHeight = static_cast<int16_t>(MulDiv(Drawing.logPixelsY, FontSettings.PointSize, -72));
  CHOOSEFONT cf;
  cf.hwndOwner = setupDialog;
  cf.hDC = HDC();
  cf.lpLogFont = &font;
  cf.Flags = kFontFlags;
  cf.rgbColors = FontSettings.TextColor;
  cf.lpfnHook = FontDialogHook;
  cf.hInstance = AppState.instance;
  cf.nFontType = SCREEN_FONTTYPE;
  cf.nSizeMin = kMinPointSize;
  cf.nSizeMax = kMaxPointSize;
  if (ChooseFont(&cf)) {
    FontSettings.font = font;
    // Kept within the range the file accepts, or the next start would read 36 instead.
    FontSettings.PointSize = static_cast<uint16_t>(
        std::clamp(MulDiv(1, cf.iPointSize, 10), kMinPointSize, kMaxPointSize));
    FontSettings.TextColor = cf.rgbColors;
    SaveFontSettings();
  } else {
    LoadFontSettings();  // also undoes what Apply showed
  }
  ApplyDisplayChange(setupDialog, ChangeFont);
}

UINT FontDialogHook(HWND fontDialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      const auto* cf = reinterpret_cast<const CHOOSEFONT*>(lParam);
      RECT owner;
      if (cf && GetWindowRect(cf->hwndOwner, &owner)) {
        SetWindowPos(fontDialog, HWND(), owner.left + kFontDialogOffset,
                     owner.top + kFontDialogOffset, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return 0;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == kFontApplyId) {
        ApplyFontFromDialog(fontDialog);
        return 1;
      }
      if (LOWORD(wParam) == kHelpButtonId) {
        ShowHelp(kFontDialogHelpContext);
        return 1;
      }
      return 0;
    case WM_ENTERIDLE:
      ForwardIdleToClock(wParam, lParam);
      return 0;
    default:
      return 0;
  }
}

void ApplyFontFromDialog(HWND fontDialog) {
  SendMessage(fontDialog, WM_CHOOSEFONT_GETLOGFONT, 0,
              static_cast<LPARAM>(reinterpret_cast<uintptr_t>(&FontSettings.font)));
  FontSettings.PointSize = static_cast<uint16_t>(std::clamp(
      MulDiv(-72, FontSettings.font.lfHeight, Drawing.logPixelsY), kMinPointSize, kMaxPointSize));
  const LRESULT colour = SendDlgItemMessage(fontDialog, kFontColorComboId, CB_GETCURSEL, 0, 0);
  if (colour >= 0) {
    FontSettings.TextColor = static_cast<COLORREF>(SendDlgItemMessage(
        fontDialog, kFontColorComboId, CB_GETITEMDATA, static_cast<WPARAM>(colour), 0));
  }
  ApplyDisplayChange(fontDialog, ChangeFont);
}

// The AboutDialog, made at run time from its template and texts, each copied from the
// resources into a global block of its own.
#include "settings/about_dialog.h"

#include <cstdio>
#include <cstring>

#include "common/app_state.h"
#include "common/dialog_services.h"
#include "common/low_resources.h"
#include "platform/windows.h"
#include "resources/about_resources.h"
#include "resources/clock_icon.h"
#include "settings/setting_numbers.h"

namespace {

// The text blocks between the opening and WM_INITDIALOG, which frees each after use; whatever
// is left when the dialog has ended (it could not be made) goes then.
struct AboutBlocksRecord {
  HGLOBAL caption;
  HGLOBAL text;
  HGLOBAL details;
};
AboutBlocksRecord AboutBlocks;

// A copy of a resource in a new global block; 0 when it is missing, or (after the low-resource
// end has begun) when no block can be had.
HGLOBAL CopyResource(int id, LPCSTR type) {
  DWORD size = 0;
  const void* data = LockCompiledResource(id, type, &size);
  HGLOBAL block;
  if (data && size) {
    block = GlobalAlloc(GMEM_MOVEABLE, size);
    void* to = block ? GlobalLock(block) : nullptr;
    if (to) {
      std::memcpy(to, data, size);
      GlobalUnlock(block);
    } else {
      if (block) GlobalFree(block);
      block = HGLOBAL();
      AbortOnLowResources();
    }
  }
  LockResourceData(0, nullptr);
  return block;
}

void FreeBlock(HGLOBAL& block) {
  if (block) GlobalFree(block);
  block = HGLOBAL();
}

// Hands the block's text to `use` and frees the block; a missing block leaves the template's
// text as it is.
template <class Use>
void TakeText(HGLOBAL& block, Use use) {
  if (const char* text = block ? static_cast<const char*>(GlobalLock(block)) : nullptr) {
    use(text);
    GlobalUnlock(block);
  }
  FreeBlock(block);
}

// The details with the settings file's full name in place of their "%s".
void SetDetails(HWND dialog, const char* text) {
  char directory[512];
  if (GetWindowsDirectory(directory, sizeof directory) >= sizeof directory) directory[0] = 0;
  char shown[1024];
  const char* at = std::strstr(text, "%s");
  if (at) {
    std::snprintf(shown, sizeof shown, "%.*s%s/%s%s", static_cast<int>(at - text), text, directory,
                  kSettingsFileName, at + 2);
  } else {
    std::snprintf(shown, sizeof shown, "%s", text);
  }
  SetDlgItemText(dialog, resources::kAboutDetailsControlId, shown);
}

void InitAboutDialog(HWND dialog) {
  OpenDialogs.aboutDialog = dialog;
  CentreWindow(dialog);
  TakeText(AboutBlocks.caption, [&](const char* text) { SetWindowText(dialog, text); });
  TakeText(AboutBlocks.text,
           [&](const char* text) { SetDlgItemText(dialog, resources::kAboutTextControlId, text); });
  TakeText(AboutBlocks.details, [&](const char* text) { SetDetails(dialog, text); });
  const HICON icon = LoadIcon(AppState.instance, MAKEINTRESOURCE(resources::kClockIconId));
  if (!icon) {
    AbortOnLowResources();  // the icon is compiled in: only memory fails
    return;
  }
  SendDlgItemMessage(dialog, resources::kAboutIconControlId, STM_SETICON,
                     static_cast<WPARAM>(icon.value), 0);
}

void EndAboutDialog(HWND dialog, int result) {
  if (OpenDialogs.aboutDialog == dialog) OpenDialogs.aboutDialog = HWND();
  EndDialog(dialog, result);
}

}  // namespace

const void* LockCompiledResource(int id, LPCSTR type, DWORD* size) {
  if (!FindResource(AppState.instance, MAKEINTRESOURCE(id), type)) {
    LockResourceData(0, nullptr);
    if (size) *size = 0;
    return nullptr;
  }
  const void* data = LockResourceData(id, type, size);
  if (!data) AbortOnLowResources();  // there, but it cannot be loaded: memory has run out
  return data;
}

void OpenAboutDialog(HWND owner) {
  if (OpenDialogs.aboutDialog || !AppState.alive) return;
  HGLOBAL dialogTemplate = CopyResource(resources::kAboutTemplateId, RT_DIALOG);
  if (!dialogTemplate) {
    if (AppState.alive) MessageBeep(0);  // no such template: nothing to show
    return;
  }
  AboutBlocks.caption = CopyResource(resources::kAboutCaptionId, RT_RCDATA);
  AboutBlocks.text = CopyResource(resources::kAboutTextId, RT_RCDATA);
  AboutBlocks.details = CopyResource(resources::kAboutDetailsId, RT_RCDATA);
  // A block that could not be had has begun the program's end: no dialog then.
  const int result =
      AppState.alive ? DialogBoxIndirect(AppState.instance, dialogTemplate, owner, AboutDialogProc)
                     : -2;
  OpenDialogs.aboutDialog = HWND();
  FreeBlock(AboutBlocks.caption);
  FreeBlock(AboutBlocks.text);
  FreeBlock(AboutBlocks.details);
  FreeBlock(dialogTemplate);
  if (result == -1) AbortOnLowResources();  // the dialog could not be made
}

BOOL AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      InitAboutDialog(dialog);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) != IDOK && LOWORD(wParam) != IDCANCEL) return FALSE;
      EndAboutDialog(dialog, 0);
      return TRUE;
    case WM_ENTERIDLE:
      ForwardIdleToClock(wParam, lParam);
      return TRUE;
    case WM_CLOCK_ABORT:
      EndAboutDialog(dialog, -2);
      return TRUE;
    case WM_DESTROY:
      if (OpenDialogs.aboutDialog == dialog) OpenDialogs.aboutDialog = HWND();
      return FALSE;
    default:
      return FALSE;
  }
}

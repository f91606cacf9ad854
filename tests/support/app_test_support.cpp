/*
 * Gives tests a small modal dialog built from a template in memory, and finds windows and their
 * texts. RunTestDialog passes the caller's slot along as the init parameter; the dialog procedure
 * fills it on WM_INITDIALOG and clears it when the dialog ends. In between, a map shared by all
 * these dialogs ties each handle to its slot.
 */
#include "support/app_test_support.h"

#include <map>

#include "common/app_state.h"

namespace apptest {
namespace {

const DialogControl kControls[] = {
    {kEditClass, "", 264, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 4, 4, 20, 12},
    {kEditClass, "", 277, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 30, 4, 30, 12},
    {kEditClass, "", 266, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 66, 4, 20, 12},
    {kButtonClass, "O&K", 1, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 4, 22, 40, 14},
    {kButtonClass, "Cance&l", 2, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 50, 22, 40, 14},
    {kStaticClass, "", 300, WS_VISIBLE | SS_LEFT, 0, 42, 160, 8},
};

const DialogTemplate kTemplate = {
    WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME,
    10,
    10,
    160,
    52,
    "Test Dialog",
    "System",
    10,
    kControls,
    static_cast<int>(sizeof(kControls) / sizeof(kControls[0])),
};

std::map<uint32_t, HWND*> slots;

// The slot is cleared and its entry dropped before EndDialog, so the caller finds no stale handle
// once RunTestDialog returns. A dialog without an entry is simply ended.
void End(HWND dialog, int result) {
  auto it = slots.find(dialog.value);
  if (it != slots.end()) {
    *it->second = HWND();
    slots.erase(it);
  }
  EndDialog(dialog, result);
}

BOOL TestDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      HWND* slot = reinterpret_cast<HWND*>(lParam);
      *slot = dialog;
      slots[dialog.value] = slot;
      return 1;
    }
    case WM_CLOCK_ABORT:
      // -2 keeps an abort apart from the results of the two buttons, 1 and 2.
      End(dialog, -2);
      return 1;
    case WM_COMMAND:
      if (HIWORD(lParam) == BN_CLICKED && (wParam == IDOK || wParam == IDCANCEL)) {
        End(dialog, static_cast<int>(wParam));
        return 1;
      }
      return 0;
    default:
      return 0;
  }
}

BOOL CALLBACK CollectText(HWND child, LPARAM lParam) {
  char text[256] = {};
  GetWindowText(child, text, sizeof(text));
  reinterpret_cast<std::vector<std::string>*>(lParam)->push_back(text);
  return TRUE;
}

}  // namespace

int RunTestDialog(HWND owner, HWND* slot) {
  return DialogBoxFromTemplate(AppState.instance, &kTemplate, owner, TestDialogProc,
                               reinterpret_cast<LPARAM>(slot));
}

std::vector<std::string> ChildTexts(HWND window) {
  std::vector<std::string> texts;
  EnumChildWindows(window, CollectText, reinterpret_cast<LPARAM>(&texts));
  return texts;
}

// Skipping one window lets a caller find a second one with the same title. The result is a null
// handle if none matches.
HWND FindTopLevel(quorvel::test::Session& session, const char* title, HWND except) {
  for (HWND w : session.OurTopLevels()) {
    if (w != except && session.WindowText(w) == title) return w;
  }
  return HWND();
}

}  // namespace apptest

// The dialog manager: dialogs made from templates, the modal loop with its hooks and idle
// messages, the dialog keyboard, and the dialog item functions.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/kernel.h"
#include "user/control_state.h"
#include "user/dialog_internal.h"

namespace platform::dialogs {

namespace {

// How a dialog ended; the modal loop keeps it, since the dialog may be destroyed under it.
struct DialogEnd {
  // Set by EndDialog and also by WM_NCDESTROY, so the modal loop stops whether the dialog was
  // ended or simply destroyed.
  bool ended = false;
  // Stays 0 when the window goes away, or WM_QUIT arrives, without a call to EndDialog.
  int result = 0;
};

// A dialog's font is the state's `font`.
struct DialogState : StateOfKind<ControlKind::Dialog> {
  DLGPROC proc = nullptr;
  LPARAM initParam = 0;  // WM_INITDIALOG's
  // True only for a font made for this dialog, which WM_NCDESTROY deletes; the system dialog font
  // is shared and must not be deleted with a dialog.
  bool ownFont = false;
  // Pixels in 4 horizontal and 8 vertical dialog units. With 8 by 16, a control 50 units wide and
  // 14 high is 100 by 28 pixels.
  SIZE units{8, 16};
  std::vector<HWND> controls;  // in template order: the tab and group order
  // Shared with RunModalLoop, which keeps its own reference and can still read the result after
  // the window and this state are gone.
  std::shared_ptr<DialogEnd> end = std::make_shared<DialogEnd>();
  // Enter sends IDOK unless the template has a default push button or DM_SETDEFID names another.
  int defId = IDOK;
  HWND savedFocus;
};

DialogState* DialogOf(HWND dialog) {
  return StateOf<DialogState>(dialog);
}

// The state of a dialog being created: its first messages arrive before CreateWindow returns,
// and the first of them hands it to the window.
std::unique_ptr<DialogState> pendingState;

// DefDlgProc calls this instead of DialogOf so that the first message of a new window claims the
// pending state. The move empties pendingState, so a later window cannot take the same state.
DialogState* DialogOrPending(HWND dialog) {
  if (DialogState* st = DialogOf(dialog)) return st;
  if (!pendingState || !IsWindow(dialog)) return nullptr;
  return static_cast<DialogState*>(AttachControlState(dialog, std::move(pendingState)));
}

// Asks a control which keys it wants. With a message the control can answer for that very key;
// without one the answer describes its kind (button, static, edit). A null window wants nothing.
UINT DlgCode(HWND hwnd, const MSG* msg = nullptr) {
  if (!hwnd) return 0;
  return static_cast<UINT>(SendMessage(hwnd, WM_GETDLGCODE, 0, reinterpret_cast<LPARAM>(msg)));
}

DWORD StyleOf(HWND hwnd) {
  return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
}

// The controls of a dialog in tab order.
std::vector<HWND> ControlsOf(HWND dialog) {
  std::vector<HWND> list;
  // The template's order comes first because the window order is no use for it: each new control
  // is raised to the top, so a template A, B, C is stacked C, B, A.
  if (const DialogState* st = DialogOf(dialog)) {
    for (HWND c : st->controls)
      if (IsWindow(c)) list.push_back(c);
  }
  // Children added outside the template, for instance in WM_INITDIALOG, follow in window order. A
  // window without dialog state gets all its children this way.
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (std::find(list.begin(), list.end(), c) == list.end()) list.push_back(c);
  return list;
}

bool CanFocus(HWND c) {
  return IsWindowVisible(c) && IsWindowEnabled(c);
}

bool IsPushButton(HWND c) {
  return (DlgCode(c) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

// The control of the dialog that holds `hwnd` (itself, or a direct child holding it).
HWND DirectChild(HWND dialog, HWND hwnd) {
  // Climbs from a window nested inside a control to the control itself, so that tab and group
  // searches find it in their list. The style test stops at a window that is no child: the dialog
  // itself, a popup, gives 0.
  while (hwnd && GetParent(hwnd) != dialog) {
    if (!(StyleOf(hwnd) & WS_CHILD)) return HWND();
    hwnd = GetParent(hwnd);
  }
  return hwnd;
}

// Sends the command even when the dialog has no such button, with a null handle in lParam; that is
// how Escape reports IDCANCEL in a dialog without a Cancel button. Only a button that exists and
// is disabled blocks it, with a beep.
void ClickCommand(HWND dialog, int id) {
  HWND button = GetDlgItem(dialog, id);
  if (button && !IsWindowEnabled(button)) {
    MessageBeep(0);
    return;
  }
  SendMessage(dialog, WM_COMMAND, static_cast<WPARAM>(static_cast<WORD>(id)),
              MAKELPARAM(button.value, BN_CLICKED));
}

// What a mnemonic character leads to, from the control after the focus onwards.
HWND FindMnemonic(HWND dialog, HWND focus, char ch) {
  auto list = ControlsOf(dialog);
  if (list.empty()) return HWND();
  // Starting one past the focus lets repeated presses cycle through controls that share a
  // mnemonic. With five controls and the focus on index 3 the order is 4, 0, 1, 2, 3. A focus not
  // in the list starts at 0.
  size_t start = 0;
  auto at = std::find(list.begin(), list.end(), focus);
  if (at != list.end()) start = static_cast<size_t>(at - list.begin()) + 1;
  for (size_t n = 0; n < list.size(); ++n) {
    HWND c = list[(start + n) % list.size()];
    if (!IsWindowVisible(c)) continue;
    UINT code = DlgCode(c);
    DWORD style = StyleOf(c);
    if (code & DLGC_STATIC) {
      DWORD kind = style & 0x0F;
      // The low four bits are the static's kind; only left, centred and right text count here,
      // since other kinds use their text differently or have none to underline.
      if ((style & SS_NOPREFIX) || kind > SS_RIGHT) continue;
    } else if (!(code & DLGC_BUTTON)) {
      // The text of an edit or list is content, not a caption, so an '&' in it must not count as a
      // mnemonic.
      continue;
    }
    if (MnemonicOf(WindowTextOf(c)) != ch) continue;
    if (code & DLGC_STATIC) {
      // A label leads to the next control that can take the focus.
      size_t i = static_cast<size_t>(std::find(list.begin(), list.end(), c) - list.begin());
      for (size_t k = 1; k < list.size(); ++k) {
        HWND next = list[(i + k) % list.size()];
        if (CanFocus(next) && !(DlgCode(next) & DLGC_STATIC)) return next;
      }
      // The first matching label decides: if nothing after it can take the focus, the search ends
      // rather than trying another control with the same letter.
      return HWND();
    }
    // A disabled button is passed over, so a later control with the same letter can still answer.
    if (!IsWindowEnabled(c)) continue;
    return c;
  }
  return HWND();
}

// A push button only has its command sent and the focus stays where it was. Other targets get the
// focus, and check boxes and radio buttons are then clicked as well.
void ActivateMnemonic(HWND dialog, HWND target) {
  UINT code = DlgCode(target);
  if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
    ClickCommand(dialog, GetDlgCtrlID(target));
    return;
  }
  DialogSetFocus(dialog, target);
  if (code & DLGC_BUTTON) SendMessage(target, kButtonClick, 0, 0);
}

bool KeyDown(int vk) {
  return (GetKeyState(vk) & 0x8000) != 0;
}

bool IsInputMessage(UINT m) {
  return (m >= WM_KEYFIRST && m <= WM_KEYLAST) || (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST);
}

}  // namespace

bool IsDialogWindow(HWND hwnd) {
  return DialogOf(hwnd) != nullptr;
}

LPARAM DialogParamOf(HWND dialog, DLGPROC proc) {
  const DialogState* st = DialogOf(dialog);
  return st && st->proc == proc ? st->initParam : 0;
}

std::vector<HWND> GroupOf(HWND control) {
  HWND parent = GetParent(control);
  if (!parent) return {control};
  auto list = ControlsOf(parent);
  auto at = std::find(list.begin(), list.end(), control);
  if (at == list.end()) return {control};
  size_t i = static_cast<size_t>(at - list.begin());
  // Walks back to the nearest control with WS_GROUP, which may be the control itself, and forward
  // to just before the next one. With WS_GROUP on indexes 0 and 3 of five controls, index 1 gives
  // 0 to 2 and index 4 gives 3 to 4. With no WS_GROUP before it, the group starts at the first
  // control.
  size_t first = i;
  while (first > 0 && !(StyleOf(list[first]) & WS_GROUP)) --first;
  size_t last = i;
  while (last + 1 < list.size() && !(StyleOf(list[last + 1]) & WS_GROUP)) ++last;
  return std::vector<HWND>(list.begin() + static_cast<long>(first),
                           list.begin() + static_cast<long>(last) + 1);
}

POINT MousePoint(LPARAM lParam) {
  return POINT{static_cast<int32_t>(LOWORD(lParam)), static_cast<int32_t>(HIWORD(lParam))};
}

HFONT DialogFontOf(HWND dialog) {
  const DialogState* st = DialogOf(dialog);
  return st ? st->font : HFONT();
}

HWND TopLevelOf(HWND hwnd) {
  // The style is tested before asking for the parent because GetParent of a popup returns its
  // owner, and the climb must stop at the popup.
  while (hwnd && (StyleOf(hwnd) & WS_CHILD)) {
    HWND parent = GetParent(hwnd);
    if (!parent) break;
    hwnd = parent;
  }
  return hwnd;
}

void DialogSetFocus(HWND dialog, HWND control) {
  if (!control) return;
  UINT code = DlgCode(control);
  // Start 0 and end 0xFFFF, the low half of the value given, select the whole text, so typing
  // replaces it. Controls without DLGC_HASSETSEL must not get this message.
  if (code & DLGC_HASSETSEL) SendMessage(control, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFFFFFFu));
  SetFocus(control);
  (void)dialog;
}

void RegisterDialogClasses() {
  static bool done = false;
  if (done) return;
  WNDCLASS wc;
  wc.style = CS_GLOBALCLASS | CS_SAVEBITS;
  wc.lpfnWndProc = DefDlgProc;
  wc.cbWndExtra = DLGWINDOWEXTRA;
  wc.hCursor = LoadCursor(HINSTANCE(), IDC_ARROW);
  wc.lpszClassName = kDialogClass;
  // Marked done only on success, so a failed registration is tried again at the next dialog.
  if (RegisterClass(&wc)) done = true;
  RegisterControlClasses();
}

HWND CreateDialogWindow(HINSTANCE instance, const DialogTemplate& t, HWND owner, DLGPROC proc,
                        LPARAM initParam, BOOL* initResult) {
  RegisterDialogClasses();
  auto made = std::make_unique<DialogState>();
  // Ownership passes from here to pendingState and then to the window; the raw pointer keeps
  // reaching the same object through both moves.
  DialogState* st = made.get();
  st->proc = proc;
  st->initParam = initParam;
  // No font name, or System at size 10 or 0, means the shared system dialog font. Any other font
  // is created here, and if that fails the shared one steps in with ownFont still false.
  if (t.fontName != nullptr && t.fontName[0] != 0 &&
      !(lstrcmpi(t.fontName, "System") == 0 && (t.pointSize == 10 || t.pointSize == 0))) {
    st->font = CreateDialogFont(t.fontName, t.pointSize);
    st->ownFont = static_cast<bool>(st->font);
  }
  if (!st->font) st->font = SystemDialogFont();
  st->units = FontBaseUnits(st->font);

  RECT r{t.x, t.y, t.x + t.cx, t.y + t.cy};
  // Both edges are scaled and the size is their difference, which can round differently from
  // scaling the size. With units.cx 7, x 1 and cx 2, the edges become 2 and 5, so the width is 3,
  // while 2 units alone would give 4.
  r.left = MulDiv(r.left, st->units.cx, 4);
  r.right = MulDiv(r.right, st->units.cx, 4);
  r.top = MulDiv(r.top, st->units.cy, 8);
  r.bottom = MulDiv(r.bottom, st->units.cy, 8);
  int width = r.right - r.left, height = r.bottom - r.top;
  POINT origin{r.left, r.top};
  HWND ownerTop = TopLevelOf(owner);
  // Template coordinates are relative to the owner's client area unless DS_ABSALIGN makes them
  // screen coordinates.
  if (ownerTop && !(t.style & DS_ABSALIGN)) ClientToScreen(ownerTop, &origin);
  // Keep a new dialog on the screen.
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  // The right and bottom limits come before the clamp to 0, so a dialog too large for the screen
  // keeps its top left corner visible: 700 wide on a 640 screen gives -60, then 0.
  if (sw > 0 && origin.x + width > sw) origin.x = sw - width;
  if (sh > 0 && origin.y + height > sh) origin.y = sh - height;
  origin.x = std::max(origin.x, 0);
  origin.y = std::max(origin.y, 0);

  // Created hidden even if the template asks for WS_VISIBLE, so the controls and WM_INITDIALOG are
  // finished before RunModalLoop shows it. It is made a popup so that TopLevelOf stops at the
  // dialog.
  DWORD style = (t.style & ~(WS_VISIBLE | WS_CHILD)) | WS_POPUP;
  DWORD exStyle = (t.style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0;
  // Must be set immediately before CreateWindowEx, whose first messages already go through
  // DefDlgProc and need the procedure and font.
  pendingState = std::move(made);
  HWND dialog = CreateWindowEx(exStyle, kDialogClass, t.caption ? t.caption : "", style, origin.x,
                               origin.y, width, height, ownerTop, HMENU(), instance, nullptr);
  made = std::move(pendingState);  // still here when no window took it
  if (!dialog) {
    // A window that took the state and went again freed the font at WM_NCDESTROY.
    if (made && made->ownFont) DeleteObject(made->font);
    return HWND();
  }
  if (made) AttachControlState(dialog, std::move(made));

  for (int i = 0; i < t.controlCount; ++i) {
    const DialogControl& c = t.controls[i];
    int x = MulDiv(c.x, st->units.cx, 4), y = MulDiv(c.y, st->units.cy, 8);
    int w = MulDiv(c.cx, st->units.cx, 4), h = MulDiv(c.cy, st->units.cy, 8);
    HWND control = CreateWindowEx(
        0, c.className, c.text ? c.text : "", (c.style & ~WS_POPUP) | WS_CHILD, x, y, w, h, dialog,
        HMENU(static_cast<uint32_t>(static_cast<WORD>(c.id))), instance, nullptr);
    // One control that cannot be made fails the whole dialog. Destroying the window also releases
    // its font and state through WM_NCDESTROY.
    if (!control) {
      DestroyWindow(dialog);
      return HWND();
    }
    st->controls.push_back(control);
    // A later control lies over the earlier ones it overlaps (a box drawn from a shadow, a
    // white rectangle and a frame, with an icon in it); the tab order stays the template's.
    SetWindowPos(control, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SendMessage(control, WM_SETFONT, static_cast<WPARAM>(st->font.value), 0);
    // The class is checked too, because the same low style bits mean something else in other
    // control classes. With several default buttons the last one in the template wins.
    if ((c.style & 0x0F) == BS_DEFPUSHBUTTON && lstrcmpi(c.className, kButtonClass) == 0)
      st->defId = c.id;
  }

  HWND first = GetNextDlgTabItem(dialog, HWND(), FALSE);
  BOOL r0 = static_cast<BOOL>(
      SendMessage(dialog, WM_INITDIALOG, static_cast<WPARAM>(first.value), initParam));
  if (initResult) *initResult = r0;
  return dialog;
}

int RunModalLoop(HWND dialog, HWND owner, int filterCode, BOOL focusFirst, bool systemModal) {
  const DialogState* st = DialogOf(dialog);
  // A dialog destroyed during its creation messages has no state left, and the caller gets -1 as
  // for a failed creation.
  if (!st) return -1;
  const std::shared_ptr<DialogEnd> end = st->end;
  HWND ownerTop = TopLevelOf(owner);
  bool ownerDisabled = false;
  std::vector<HWND> disabledOthers;
  // EndDialog may already have been called in WM_INITDIALOG; then the dialog is never shown, the
  // owner is left alone and the result is returned at once.
  if (!end->ended) {
    // Only an owner that was enabled is disabled and later restored; one that another dialog had
    // already disabled stays so.
    if (ownerTop && IsWindowEnabled(ownerTop)) {
      EnableWindow(ownerTop, FALSE);
      ownerDisabled = true;
    }
    if (systemModal) {
      // Every other window of ours waits for this one.
      EnumWindows(
          [](HWND w, LPARAM data) -> BOOL {
            auto* list = reinterpret_cast<std::vector<HWND>*>(data);
            // The windows are only collected here and disabled afterwards, so message handlers run
            // by EnableWindow cannot disturb the enumeration.
            list->push_back(w);
            return TRUE;
          },
          reinterpret_cast<LPARAM>(&disabledOthers));
      // Keeps just the windows this call disabled, so the end of the loop does not enable ones
      // that were disabled before. The owner is not among them; ownerDisabled covers it.
      std::vector<HWND> changed;
      for (HWND w : disabledOthers)
        if (w != dialog && GetWindowLong(w, GWL_STYLE) != 0 && IsWindowEnabled(w)) {
          EnableWindow(w, FALSE);
          changed.push_back(w);
        }
      disabledOthers = changed;
    }
    ShowWindow(dialog, SW_SHOWNORMAL);
    if (focusFirst && !end->ended) {
      // Looked up after ShowWindow because CanFocus requires a visible control, and WM_INITDIALOG
      // may have hidden or disabled some.
      HWND first = GetNextDlgTabItem(dialog, HWND(), FALSE);
      if (first) DialogSetFocus(dialog, first);
    }
  }

  bool idleSent = false;
  while (!end->ended && IsWindow(dialog)) {
    MSG msg;
    // Peeking first shows when the queue has run dry. The owner hears of it once per dry spell,
    // then the loop goes round again, since the idle handler may have ended the dialog or posted
    // messages; the second empty peek goes on to wait in GetMessage.
    if (!PeekMessage(&msg, HWND(), 0, 0, PM_NOREMOVE)) {
      if (!idleSent) {
        idleSent = true;
        if (ownerTop && !(StyleOf(dialog) & DS_NOIDLEMSG))
          SendMessage(ownerTop, WM_ENTERIDLE, MSGF_DIALOGBOX, MAKELPARAM(dialog.value, 0));
        continue;
      }
    }
    if (!GetMessage(&msg, HWND(), 0, 0)) {
      // WM_QUIT was meant for the application's main loop, so it is posted again with its exit
      // code for the loop outside to find.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    idleSent = false;
    // Input for a disabled window (the owner, or all others under a system-modal box) is lost.
    if (IsInputMessage(msg.message) && msg.hwnd) {
      HWND top = TopLevelOf(msg.hwnd);
      if (!IsWindowEnabled(top) || !IsWindowEnabled(msg.hwnd)) continue;
    }
    // A hook that returns nonzero has consumed the message, so neither the dialog keyboard nor the
    // window sees it.
    if (CallMsgFilter(&msg, filterCode)) continue;
    if (!IsDialogMessage(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }

  int result = end->result;
  // The owner is enabled before the dialog is destroyed so that activation can return to it, and
  // before DialogBoxFromTemplate checks whether the old focus may be restored.
  if (ownerDisabled) EnableWindow(ownerTop, TRUE);
  for (HWND w : disabledOthers)
    if (IsWindow(w)) EnableWindow(w, TRUE);
  if (IsWindow(dialog)) DestroyWindow(dialog);
  return result;
}

}  // namespace platform::dialogs

using namespace platform::dialogs;

// ---- The dialog window procedure ----

LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogState* st = DialogOrPending(dialog);
  if (st && st->proc) {
    // The dialog procedure sees each message first. Nonzero generally means handled, and zero
    // falls through to the default handling below.
    BOOL r = st->proc(dialog, message, wParam, lParam);
    st = DialogOf(dialog);  // the procedure may have destroyed its dialog
    switch (message) {
      case WM_CTLCOLOR:
        if (r) return r;
        break;
      case WM_COMPAREITEM:
      case WM_VKEYTOITEM:
      case WM_CHARTOITEM:
      case WM_INITDIALOG:
      case WM_QUERYDRAGICON:
        // For these messages the result is itself the answer, so zero is returned too instead of
        // leading to the default handling.
        return r;
      default:
        if (r) return r;
    }
  }
  switch (message) {
    case WM_ERASEBKGND: {
      HDC dc(static_cast<uint32_t>(wParam));
      RECT rc;
      GetClientRect(dialog, &rc);
      // The dialog sends the colour message to itself so that its procedure can choose the
      // background brush; otherwise the WM_CTLCOLOR case below supplies the default.
      LRESULT b = SendMessage(dialog, WM_CTLCOLOR, wParam, MAKELPARAM(dialog.value, CTLCOLOR_DLG));
      HBRUSH brush(static_cast<uint32_t>(b));
      if (!brush) brush = SysColorBrush(COLOR_BTNFACE);
      FillRect(dc, &rc, brush);
      return 1;
    }
    case WM_CTLCOLOR:
      return static_cast<LRESULT>(
          DefaultControlColors(HDC(static_cast<uint32_t>(wParam)), HIWORD(lParam)).value);
    case WM_NEXTDLGCTL: {
      HWND target;
      // A nonzero low word means wParam is the control to focus; otherwise wParam is the
      // direction, nonzero for the previous tab stop.
      if (LOWORD(lParam))
        target = HWND(static_cast<uint32_t>(wParam));
      else
        target = GetNextDlgTabItem(dialog, GetFocus(), wParam != 0);
      if (target && IsWindow(target)) DialogSetFocus(dialog, target);
      return 0;
    }
    case DM_GETDEFID:
      // The id is in the low word, where the Enter key handling reads it; DC_HASDEFID in the high
      // word marks it as valid.
      return st ? static_cast<LRESULT>(MAKELONG(static_cast<WORD>(st->defId), DC_HASDEFID)) : 0;
    case DM_SETDEFID:
      if (st) {
        // The old button is found before defId changes, and both are repainted afterwards so that
        // each is drawn with the new default in force.
        HWND old = GetDlgItem(dialog, st->defId);
        st->defId = static_cast<int>(wParam);
        if (old) InvalidateRect(old, nullptr, FALSE);
        HWND now = GetDlgItem(dialog, st->defId);
        if (now) InvalidateRect(now, nullptr, FALSE);
      }
      return 1;
    case WM_GETFONT:
      return st ? static_cast<LRESULT>(st->font.value) : 0;
    case WM_CLOSE: {
      // Closing a dialog is the same as its Cancel button.
      HWND cancel = GetDlgItem(dialog, IDCANCEL);
      if (!cancel || IsWindowEnabled(cancel))
        PostMessage(dialog, WM_COMMAND, IDCANCEL, MAKELPARAM(cancel.value, BN_CLICKED));
      return 0;
    }
    case WM_ACTIVATE:
      if (st) {
        if (LOWORD(wParam) == WA_INACTIVE) {
          HWND f = GetFocus();
          // Remembers the focused control while the dialog is inactive; reactivation checks that
          // it still exists and is still inside the dialog before returning to it.
          if (f && IsChild(dialog, f)) st->savedFocus = f;
        } else {
          // Back to the control that had the focus, else at least away from other windows.
          HWND f = GetFocus();
          if (!f || f == dialog || !IsChild(dialog, f)) {
            if (st->savedFocus && IsWindow(st->savedFocus) && IsChild(dialog, st->savedFocus))
              SetFocus(st->savedFocus);
            else if (f != dialog)
              SetFocus(dialog);
          }
        }
      }
      return 0;
    case WM_MEASUREITEM: {
      auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      // A height that the dialog procedure filled in is kept; only 0 is replaced by the height of
      // the dialog font.
      if (mi && mi->itemHeight == 0) mi->itemHeight = static_cast<UINT>(st ? st->units.cy : 16);
      return 1;
    }
    case WM_NCDESTROY: {
      // The state itself goes with the window.
      if (st) {
        if (st->ownFont) DeleteObject(st->font);
        st->ownFont = false;
        // Ends a modal loop whose dialog was destroyed without EndDialog; a result set earlier is
        // kept.
        st->end->ended = true;
      }
      return DefWindowProc(dialog, message, wParam, lParam);
    }
    default:
      return DefWindowProc(dialog, message, wParam, lParam);
  }
}

// ---- Modal dialogs ----

int DialogBoxFromTemplate(HINSTANCE instance, const DialogTemplate* t, HWND owner, DLGPROC proc,
                          LPARAM initParam) {
  if (t == nullptr || (t->controlCount > 0 && t->controls == nullptr)) return -1;
  HWND previousFocus = GetFocus();
  BOOL focusFirst = FALSE;
  HWND dialog = CreateDialogWindow(instance, *t, owner, proc, initParam, &focusFirst);
  if (!dialog) return -1;
  bool systemModal = (t->style & DS_SYSMODAL) != 0;
  int result = RunModalLoop(dialog, owner, MSGF_DIALOGBOX, focusFirst, systemModal);
  // The earlier focus may have been destroyed, hidden or disabled by what the dialog did, so it
  // gets the focus back only if it can still use it.
  if (previousFocus && IsWindow(previousFocus) && IsWindowVisible(previousFocus) &&
      IsWindowEnabled(TopLevelOf(previousFocus)))
    SetFocus(previousFocus);
  return result;
}

int DialogBoxParam(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
  HRSRC found = FindResource(instance, name, RT_DIALOG);
  if (!found) return -1;
  if (SizeofResource(instance, found) < sizeof(DialogTemplate)) return -1;
  HGLOBAL loaded = LoadResource(instance, found);
  if (!loaded) return -1;
  auto* t = static_cast<const DialogTemplate*>(LockResource(loaded));
  // The resource stays locked for the dialog's whole life, because DialogBoxFromTemplate still
  // reads the template's style after creating the window.
  int result = t ? DialogBoxFromTemplate(instance, t, owner, proc, param) : -1;
  if (t) GlobalUnlock(loaded);
  FreeResource(loaded);
  return result;
}

int DialogBox(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc) {
  return DialogBoxParam(instance, name, owner, proc, 0);
}

int DialogBoxIndirectParam(HINSTANCE instance, HGLOBAL block, HWND owner, DLGPROC proc,
                           LPARAM param) {
  if (!block || GlobalSize(block) < sizeof(DialogTemplate)) return -1;
  auto* t = static_cast<const DialogTemplate*>(GlobalLock(block));
  if (!t) return -1;
  int result = DialogBoxFromTemplate(instance, t, owner, proc, param);
  GlobalUnlock(block);
  return result;
}

int DialogBoxIndirect(HINSTANCE instance, HGLOBAL block, HWND owner, DLGPROC proc) {
  return DialogBoxIndirectParam(instance, block, owner, proc, 0);
}

void EndDialog(HWND dialog, int result) {
  DialogState* st = DialogOf(dialog);
  if (!st) return;
  // Only notes the end: the window lives on until the running handler returns to the modal loop,
  // which then destroys it. A second call replaces the result.
  st->end->ended = true;
  st->end->result = result;
}

// ---- The dialog keyboard ----

BOOL IsDialogMessage(HWND dialog, LPMSG msg) {
  // TRUE means the message was used up and must not be translated or dispatched; FALSE leaves it
  // to the caller.
  if (msg == nullptr || !IsWindow(dialog)) return FALSE;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  HWND focus = GetFocus();
  // A focus outside this dialog counts as none, so the searches below start from the beginning.
  if (focus && focus != dialog && !IsChild(dialog, focus)) focus = HWND();
  switch (msg->message) {
    case WM_KEYDOWN: {
      int vk = static_cast<int>(msg->wParam);
      UINT code = DlgCode(msg->hwnd, msg);
      if (code & DLGC_WANTALLKEYS) return FALSE;
      switch (vk) {
        case VK_TAB: {
          if (code & DLGC_WANTTAB) return FALSE;
          HWND next = GetNextDlgTabItem(dialog, DirectChild(dialog, focus), KeyDown(VK_SHIFT));
          if (next) DialogSetFocus(dialog, next);
          return TRUE;
        }
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
          if (code & DLGC_WANTARROWS) return FALSE;
          HWND from = DirectChild(dialog, focus);
          if (!from) return FALSE;
          HWND next = GetNextDlgGroupItem(dialog, from, vk == VK_LEFT || vk == VK_UP);
          // GetNextDlgGroupItem gives back the control itself when no other can take the focus;
          // then nothing changes, though the key still counts as used.
          if (next && next != from) {
            DialogSetFocus(dialog, next);
            if (DlgCode(next) & DLGC_RADIOBUTTON) SendMessage(next, kButtonClick, 0, 0);
          }
          return TRUE;
        }
        case VK_RETURN: {
          int id;
          HWND from = DirectChild(dialog, focus);
          // A focused push button takes Enter ahead of the default button.
          if (from && IsPushButton(from))
            id = GetDlgCtrlID(from);
          else
            id = LOWORD(static_cast<DWORD>(SendMessage(dialog, DM_GETDEFID, 0, 0)));
          ClickCommand(dialog, id);
          return TRUE;
        }
        case VK_ESCAPE:
          ClickCommand(dialog, IDCANCEL);
          return TRUE;
        default:
          return FALSE;
      }
    }
    case WM_CHAR:
    case WM_SYSCHAR: {
      auto ch = static_cast<unsigned char>(msg->wParam);
      // Backspace, Tab, Enter and Escape arrive as characters below 32 and are no mnemonics.
      if (ch < 32) return FALSE;
      if (msg->message == WM_CHAR) {
        UINT code = DlgCode(msg->hwnd, msg);
        // In a control that takes characters, such as an edit, a plain letter is typing.
        // WM_SYSCHAR, sent with Alt, skips this test, so mnemonics work from there too.
        if (code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS)) return FALSE;
      }
      HWND target =
          FindMnemonic(dialog, DirectChild(dialog, focus), static_cast<char>(std::tolower(ch)));
      if (!target) {
        if (msg->message == WM_SYSCHAR) {
          MessageBeep(0);
          return TRUE;
        }
        return FALSE;
      }
      ActivateMnemonic(dialog, target);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// ---- Items ----

HWND GetDlgItem(HWND dialog, int id) {
  if (!dialog) return HWND();
  // Ids are compared as 16 bits, the form in which CreateDialogWindow stores them: -1 is looked
  // for as 65535. Among controls with the same id the topmost is found.
  WORD want = static_cast<WORD>(id);
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (GetWindowWord(c, GWW_ID) == want) return c;
  return HWND();
}

int GetDlgCtrlID(HWND control) {
  return control ? GetWindowWord(control, GWW_ID) : 0;
}

void SetDlgItemText(HWND dialog, int id, LPCSTR text) {
  HWND c = GetDlgItem(dialog, id);
  if (c) SetWindowText(c, text ? text : "");
}

int GetDlgItemText(HWND dialog, int id, LPSTR buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  // Emptied before the search, so a missing control leaves an empty string rather than old
  // contents.
  buffer[0] = 0;
  HWND c = GetDlgItem(dialog, id);
  if (!c) return 0;
  return GetWindowText(c, buffer, size);
}

void SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  // The longest text is "-2147483648", 11 characters and the terminator.
  char text[16];
  if (isSigned)
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  else
    std::snprintf(text, sizeof text, "%u", value);
  SetDlgItemText(dialog, id, text);
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  char text[32];
  // Cleared first so that each early return reports failure; a returned 0 alone could also be the
  // number 0.
  if (translated) *translated = FALSE;
  GetDlgItemText(dialog, id, text, sizeof text);
  char* p = text;
  while (*p == ' ') ++p;
  if (*p == 0) return 0;
  char* end = nullptr;
  // A 64-bit value holds both the signed and unsigned ranges, and longer numbers saturate and then
  // fail the range checks. " 42 " gives 42, "12a" is refused for its trailing letter, and "-5"
  // passes only as signed, returned as 0xFFFFFFFB.
  long long v = std::strtoll(p, &end, 10);
  while (end && *end == ' ') ++end;
  if (end == p || (end && *end != 0)) return 0;
  if (!isSigned && (v < 0 || v > 0xFFFFFFFFLL)) return 0;
  if (isSigned && (v < INT32_MIN || v > INT32_MAX)) return 0;
  if (translated) *translated = TRUE;
  return static_cast<UINT>(v);
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SendMessage(c, message, wParam, lParam) : 0;
}

void CheckDlgButton(HWND dialog, int id, UINT check) {
  SendDlgItemMessage(dialog, id, BM_SETCHECK, check, 0);
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  return static_cast<UINT>(SendDlgItemMessage(dialog, id, BM_GETCHECK, 0, 0));
}

void CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId) {
  // Both ends are included, and ids without a control are passed over. A checkId outside the range
  // clears the whole range.
  for (int id = firstId; id <= lastId; ++id)
    SendDlgItemMessage(dialog, id, BM_SETCHECK, id == checkId ? 1 : 0, 0);
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  auto list = ControlsOf(dialog);
  if (list.empty()) return HWND();
  auto at = std::find(list.begin(), list.end(), control);
  size_t n = list.size();
  // For a control not in the list the start is chosen so that the first step lands on an end:
  // forward from n - 1 wraps to 0, backward from 0 wraps to n - 1.
  size_t start = at == list.end() ? (previous ? 0 : n - 1) : static_cast<size_t>(at - list.begin());
  // Runs up to n, so the starting control is tried last and is returned when it is the only usable
  // tab stop.
  for (size_t k = 1; k <= n; ++k) {
    size_t i = previous ? (start + n - k) % n : (start + k) % n;
    HWND c = list[i];
    if ((StyleOf(c) & WS_TABSTOP) && CanFocus(c)) return c;
  }
  return HWND();
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  if (!control || GetParent(control) != dialog) return HWND();
  auto group = GroupOf(control);
  auto at = std::find(group.begin(), group.end(), control);
  size_t i = static_cast<size_t>(at - group.begin());
  size_t n = group.size();
  // Stops short of n so the control itself is not tested, and wraps inside the group: in a group
  // of three, forward from index 2 goes to 0.
  for (size_t k = 1; k < n; ++k) {
    size_t j = previous ? (i + n - k) % n : (i + k) % n;
    if (CanFocus(group[j])) return group[j];
  }
  return control;
}

void MapDialogRect(HWND dialog, LPRECT rect) {
  if (rect == nullptr) return;
  // The system font's units serve a window that has no dialog state; a dialog uses those of its
  // own font, matching how its controls were placed.
  SIZE u = FontBaseUnits(SystemDialogFont());
  if (const DialogState* st = DialogOf(dialog)) u = st->units;
  rect->left = MulDiv(rect->left, u.cx, 4);
  rect->right = MulDiv(rect->right, u.cx, 4);
  rect->top = MulDiv(rect->top, u.cy, 8);
  rect->bottom = MulDiv(rect->bottom, u.cy, 8);
}

DWORD GetDialogBaseUnits() {
  // Measured once, at the first call, and kept; the width goes in the low word and the height in
  // the high word.
  static SIZE u = FontBaseUnits(SystemDialogFont());
  return MAKELONG(static_cast<uint32_t>(u.cx), static_cast<uint32_t>(u.cy));
}

// MessageBox: a modal dialog made on the spot, centred on the screen, with the text wrapped to
// a readable width, the icon of its style (and that icon's beep), and its buttons.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "user/dialog_internal.h"

namespace platform::dialogs {

namespace {

// Builds a dialog template in memory, runs it modally and returns the id of the button that ended
// it. MessageBox keeps the description in a local BoxInfo and passes its address as the dialog
// parameter; MessageBoxProc receives it with WM_INITDIALOG and later finds it again through BoxOf.
// That works because MessageBox does not return before RunModalLoop has finished with the box. The
// controls are created without sizes, and Layout places them once the dialog's font can be
// measured.
constexpr int kTextId = 0xFFFF;
// Layout finds the controls by id, so this and kTextId must differ from each button's id.
constexpr int kIconId = 0x0014;

// `buttons` is never empty and `defaultIndex` always lies within it once MessageBox has filled
// this in; WM_INITDIALOG indexes without checking.
struct BoxInfo {
  std::string text;
  UINT style = 0;
  std::vector<int> buttons;
  int defaultIndex = 0;
};

// The order of the ids is the order on screen from left to right, and the one that the
// default-button style counts in.
struct ButtonSet {
  UINT type;
  std::vector<int> ids;
};

const ButtonSet kButtonSets[] = {
    {MB_OK, {IDOK}},
    {MB_OKCANCEL, {IDOK, IDCANCEL}},
    {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}},
    {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}},
    {MB_YESNO, {IDYES, IDNO}},
    {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}},
};

const char* LabelOf(int id) {
  switch (id) {
    case IDOK:
      return "OK";
    case IDCANCEL:
      return "Cancel";
    case IDABORT:
      return "&Abort";
    case IDRETRY:
      return "&Retry";
    case IDIGNORE:
      return "&Ignore";
    case IDYES:
      return "&Yes";
    default:
      return "&No";
  }
}

BOOL CALLBACK MessageBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam);

// A box's description is the parameter its dialog was made with.
const BoxInfo* BoxOf(HWND box) {
  // A null result means that the window is not a message box; IsMessageBox rests on this.
  return reinterpret_cast<const BoxInfo*>(DialogParamOf(box, MessageBoxProc));
}

void Layout(HWND box, const BoxInfo& info) {
  HFONT font = DialogFontOf(box);
  SIZE u = FontBaseUnits(font);
  HDC dc = GetDC(box);
  HGDIOBJ old = SelectObject(dc, font);
  int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
  int margin = MulDiv(8, u.cy, 8) * 3 / 4 + 4;
  int maxText = std::max(60 * u.cx, 200);
  // The text may be 60 average characters wide, but no more than three fifths of the screen. With
  // u.cx = 8 on a 640-pixel screen that is min(480, 384) = 384.
  maxText = std::min(maxText, std::max(screenW * 3 / 5, 160));
  SIZE text = MeasureControlText(dc, info.text, maxText, kTextWrap | kTextNoPrefix);
  text.cx = std::max(text.cx + 2, 1);
  // Keeps at least one line of height, so an empty text still leaves a normal box.
  text.cy = std::max(text.cy, static_cast<int>(u.cy));
  int labelWidth = 0;
  for (int id : info.buttons)
    labelWidth = std::max(labelWidth, TextWidth(dc, StripPrefix(LabelOf(id))));
  // The old font goes back in before the DC is released, so the DC does not keep the dialog's font
  // selected.
  SelectObject(dc, old);
  ReleaseDC(box, dc);

  HWND icon = GetDlgItem(box, kIconId);
  int iconW = icon ? GetSystemMetrics(SM_CXICON) : 0;
  int iconH = icon ? GetSystemMetrics(SM_CYICON) : 0;
  int iconGap = icon ? margin : 0;
  // All buttons share one width, which fits the widest label. With u.cx = 8 and a label of 40
  // pixels it is max(88, 72) = 88.
  int buttonW = std::max(MulDiv(44, u.cx, 4), labelWidth + 4 * u.cx);
  int buttonH = MulDiv(14, u.cy, 8);
  int gap = std::max(u.cx * 3 / 2, 6);
  int n = static_cast<int>(info.buttons.size());
  int buttonsW = n * buttonW + (n - 1) * gap;
  int contentW = iconW + iconGap + text.cx;
  int clientW = std::max(contentW, buttonsW) + 2 * margin;
  int contentH = std::max(iconH, static_cast<int>(text.cy));
  int clientH = margin + contentH + margin + buttonH + margin;

  // Centres icon and text when the button row is wider. Content of 100 in a client width of 320
  // with margins of 16 starts at 16 + 188 / 2 = 110.
  int contentLeft = margin + (clientW - 2 * margin - contentW) / 2;
  if (icon) MoveWindow(icon, contentLeft, margin + (contentH - iconH) / 2, iconW, iconH, FALSE);
  HWND label = GetDlgItem(box, kTextId);
  MoveWindow(label, contentLeft + iconW + iconGap, margin + (contentH - text.cy) / 2, text.cx,
             text.cy, FALSE);
  int x = (clientW - buttonsW) / 2, y = margin + contentH + margin;
  for (int id : info.buttons) {
    MoveWindow(GetDlgItem(box, id), x, y, buttonW, buttonH, FALSE);
    x += buttonW + gap;
  }
  // A box larger than the screen is held at 0, so its top left corner stays visible.
  int left = std::max(0, (screenW - clientW) / 2), top = std::max(0, (screenH - clientH) / 2);
  SetWindowPos(box, HWND_TOP, left, top, clientW, clientH, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CALLBACK MessageBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      auto* info = reinterpret_cast<const BoxInfo*>(lParam);
      HWND icon = GetDlgItem(box, kIconId);
      if (icon)
        SendMessage(icon, STM_SETICON, static_cast<WPARAM>(SystemIcon(info->style).value), 0);
      Layout(box, *info);
      HWND def = GetDlgItem(box, info->buttons[static_cast<size_t>(info->defaultIndex)]);
      // After the box is shown, the default button takes the focus.
      PostMessage(box, WM_NEXTDLGCTL, static_cast<WPARAM>(def.value), TRUE);
      MessageBeep(info->style & MB_ICONMASK);
      // FALSE tells the dialog code not to choose a focus itself; the posted WM_NEXTDLGCTL does
      // that.
      return FALSE;
    }
    case WM_COMMAND: {
      const BoxInfo* found = BoxOf(box);
      if (!found) return FALSE;
      const BoxInfo& info = *found;
      int id = static_cast<int>(LOWORD(wParam));
      // An id counts only if the box has that button. IDCANCEL is therefore ignored in a Yes/No
      // box, which stays open until it is answered.
      bool present = std::find(info.buttons.begin(), info.buttons.end(), id) != info.buttons.end();
      if (present) {
        EndDialog(box, id);
      } else if (id == IDCANCEL && (info.style & MB_TYPEMASK) == MB_OK) {
        EndDialog(box, IDOK);  // Escape closes a box that has only OK
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

bool IsMessageBox(HWND hwnd) { return BoxOf(hwnd) != nullptr; }

}  // namespace platform::dialogs

using namespace platform::dialogs;

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
  RegisterDialogClasses();
  BoxInfo info;
  info.text = text ? text : "";
  info.style = style;
  UINT type = style & MB_TYPEMASK;
  for (const auto& set : kButtonSets)
    if (set.type == type) info.buttons = set.ids;
  // A type without an entry in the table gets a single OK button.
  if (info.buttons.empty()) info.buttons = {IDOK};
  // The default-button bits, shifted down, give an index from 0. MB_DEFBUTTON3 on an OK/Cancel box
  // gives min(2, 1) = 1, so Cancel is the default.
  info.defaultIndex = std::min(static_cast<int>((style & MB_DEFMASK) >> 8),
                               static_cast<int>(info.buttons.size()) - 1);

  std::vector<DialogControl> controls;
  if (style & MB_ICONMASK)
    controls.push_back({kStaticClass, "", kIconId, WS_VISIBLE | SS_ICON, 0, 0, 0, 0});
  // The control points into info.text, so that string must not change until the dialog has been
  // created.
  controls.push_back(
      {kStaticClass, info.text.c_str(), kTextId, WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0});
  for (size_t i = 0; i < info.buttons.size(); ++i) {
    int id = info.buttons[i];
    DWORD kind = static_cast<int>(i) == info.defaultIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    controls.push_back({kButtonClass, LabelOf(id), id,
                        WS_VISIBLE | WS_TABSTOP | kind | (i == 0 ? WS_GROUP : 0), 0, 0, 0, 0});
  }
  DialogTemplate t{};
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_ABSALIGN |
            ((style & MB_SYSTEMMODAL) ? DS_SYSMODAL : 0);
  // Provisional size: Layout sets the real one during WM_INITDIALOG.
  t.cx = 100;
  t.cy = 40;
  t.caption = caption ? caption : "Error";
  t.fontName = "System";
  t.pointSize = 10;
  t.controls = controls.data();
  t.controlCount = static_cast<int>(controls.size());

  // Noted before the box exists, since creating and running it moves the focus.
  HWND previousFocus = GetFocus();
  BOOL focusFirst = FALSE;
  HWND box = CreateDialogWindow(HINSTANCE(), t, owner, MessageBoxProc,
                                reinterpret_cast<LPARAM>(&info), &focusFirst);
  if (!box) return 0;
  SendMessage(box, DM_SETDEFID,
              static_cast<WPARAM>(info.buttons[static_cast<size_t>(info.defaultIndex)]), 0);
  int result = RunModalLoop(box, owner, MSGF_MESSAGEBOX, FALSE, (style & MB_SYSTEMMODAL) != 0);
  // The earlier focus may have been destroyed, hidden or disabled meanwhile. SetFocus also
  // activates the top-level window, so that one must be enabled.
  if (previousFocus && IsWindow(previousFocus) && IsWindowVisible(previousFocus) &&
      IsWindowEnabled(TopLevelOf(previousFocus)))
    SetFocus(previousFocus);
  return result;
}

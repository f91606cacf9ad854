// Inside the dialog manager and the controls: what their files share.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dialogs.h"
#include "platform/gdi.h"
#include "platform/user.h"

namespace platform::dialogs {

// Registers the dialog class and the control classes once; every entry point that makes a
// dialog or a control calls it.
void RegisterDialogClasses();
void RegisterControlClasses();  // control_*.cpp

// Window procedures of the classes.
LRESULT CALLBACK StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ComboProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListBoxProc(HWND, UINT, WPARAM, LPARAM);         // the combo box's drop-down list
LRESULT CALLBACK ListBoxControlProc(HWND, UINT, WPARAM, LPARAM);  // the list box control
LRESULT CALLBACK ScrollBarProc(HWND, UINT, WPARAM, LPARAM);

// The class of the combo box's drop-down list (a popup list box).
inline constexpr const char* kComboListClass = "ComboLBox";

// ---- The dialog manager (dialog_manager.cpp) ----

// Makes the dialog window (hidden) and its controls and sends WM_INITDIALOG, whose result
// lands in initResult; 0 on failure.
HWND CreateDialogWindow(HINSTANCE instance, const DialogTemplate& t, HWND owner, DLGPROC proc,
                        LPARAM initParam, BOOL* initResult);
// Disables the owner, shows the dialog (focusing its first tab stop when focusFirst) and runs
// the modal loop with the hook code; destroys the dialog and returns the EndDialog result.
int RunModalLoop(HWND dialog, HWND owner, int filterCode, BOOL focusFirst, bool systemModal);
// Every control of the WS_GROUP group that `control` is in, hidden and disabled ones too.
std::vector<HWND> GroupOf(HWND control);
// The point of a mouse message's lParam (client coordinates).
POINT MousePoint(LPARAM lParam);
// The font of a dialog, 0 for another window.
HFONT DialogFontOf(HWND dialog);

// A click made by the keyboard (mnemonic, arrow into a radio button): the button acts as if
// clicked by the mouse.
inline constexpr UINT kButtonClick = WM_USER + 0x7F0;
// Focus a control the way the dialog keyboard does (an edit gets its whole text selected).
void DialogSetFocus(HWND dialog, HWND control);
// True for a window of the dialog class.
bool IsDialogWindow(HWND hwnd);
// WM_INITDIALOG's parameter of a dialog whose procedure is `proc`; 0 for any other window.
LPARAM DialogParamOf(HWND dialog, DLGPROC proc);
// The top-level window a window belongs to.
HWND TopLevelOf(HWND hwnd);

// ---- What tests read of a combo box (control_combo.cpp) ----
HWND DropDownOf(HWND combo);  // the open drop-down list, 0 while closed
struct DropDownInfo {
  int top = 0;   // first entry shown
  int rows = 0;  // entries shown at once
  int itemHeight = 0;
};
DropDownInfo DropDownRows(HWND combo);

// ---- Drawing (control_draw.cpp) ----

// The font a control draws with: its own WM_SETFONT font, else the dialog font.
HFONT ControlFont(HWND control);
void SetControlFont(HWND control, HFONT font);
// The font "System" 10 stands for, and the font for a template's face and size.
HFONT SystemDialogFont();
HFONT CreateDialogFont(const char* face, int pointSize);
// Average character width and height of a font, the base of dialog units.
SIZE FontBaseUnits(HFONT font);

// A cached solid brush of a system colour (renewed when the colours change).
HBRUSH SysColorBrush(int index);
void DropSysColorBrushes();

// Asks the parent for the colours of a control (WM_CTLCOLOR); without an answer sets the
// defaults of the kind into the DC and returns the default brush.
HBRUSH ControlColors(HWND control, HDC dc, UINT kind);
// The defaults of WM_CTLCOLOR for a kind (DefWindowProc's and DefDlgProc's answer).
HBRUSH DefaultControlColors(HDC dc, UINT kind);

enum TextFlags : unsigned {
  kTextLeft = 0,
  kTextCenter = 1,
  kTextRight = 2,
  kTextAlignMask = 3,
  kTextWrap = 4,      // break lines at spaces to fit the width
  kTextNoPrefix = 8,  // '&' is an ordinary character
  kTextVCenter = 16,  // single line centred vertically
};

// Draws text in the DC's font and text colour, transparent, with '&' underlining the next
// character unless kTextNoPrefix ("&&" is one '&'). Returns the height used.
int DrawControlText(HDC dc, std::string_view text, const RECT& box, unsigned flags);
// Size the text needs, wrapped to `width` when kTextWrap is given.
SIZE MeasureControlText(HDC dc, std::string_view text, int width, unsigned flags);
// Lines of the text wrapped to width (prefix characters kept).
std::vector<std::string> WrapText(HDC dc, std::string_view text, int width, unsigned flags);
int TextWidth(HDC dc, std::string_view text);
// The mnemonic character of a text (lower case), 0 for none.
char MnemonicOf(std::string_view text);
// The text without its prefix characters.
std::string StripPrefix(std::string_view text);

// Window text as a std::string.
std::string WindowTextOf(HWND hwnd);

void FillSolid(HDC dc, const RECT& r, COLORREF color);
void FrameSolid(HDC dc, const RECT& r, COLORREF color);
// A filled triangle pointing in a direction (0 left, 1 right, 2 up, 3 down) centred in r.
void DrawArrowGlyph(HDC dc, const RECT& r, int direction, COLORREF color);

// What every control does alike, for the messages its own procedure leaves: its font and
// painting whole (the background erase does nothing); the rest goes to DefWindowProc. Its
// state goes with its window.
LRESULT ControlDefault(HWND control, UINT message, WPARAM wParam, LPARAM lParam,
                       void (*paint)(HWND, HDC));

// Sends WM_COMMAND with a notification code to the control's parent.
void NotifyParent(HWND control, UINT code);
// A mouse press on a control takes the focus first; false when the control does not hold it
// afterwards (the control that lost it took it back in its EN_KILLFOCUS), and the press must
// then do nothing.
bool FocusForPress(HWND control);

// True for a window made by MessageBox.
bool IsMessageBox(HWND hwnd);

// ---- System colours and icons ----
void ReloadSysColors();              // sys_colors.cpp: reads WIN.INI [colors] again
HICON SystemIcon(UINT mbIconStyle);  // icons.cpp: the message-box icon of an MB_ICON style
// icons.cpp: an icon's pixels (ARGB, straight alpha, rows top-down); false for no icon.
bool IconPixels(HICON icon, std::vector<uint32_t>& argb, int& width, int& height);

}  // namespace platform::dialogs

// Dialogs and controls: the dialog manager, dialog templates, the control classes and their
// messages, message boxes, message-filter hooks, system colours and icons.
//
// Message words follow the platform rule for packed lParams: where Windows 3.1 put a handle
// and a code into the two 16-bit words of lParam, the two 32-bit halves of our lParam carry
// them (WM_COMMAND: LOWORD = control, HIWORD = notification code; WM_CTLCOLOR: LOWORD =
// control, HIWORD = CTLCOLOR_ kind; WM_HSCROLL: LOWORD = thumb position, HIWORD = scroll bar;
// WM_ENTERIDLE: LOWORD = the idle dialog; EM_SETSEL/EM_GETSEL: start and end).
#pragma once

#include "platform/types.h"
#include "platform/user.h"

// ---------------------------------------------------------------------------------------------
// Dialog templates: plain data. A template in the program's resources is found by
// FindResource(instance, name, RT_DIALOG), whose locked bytes are a DialogTemplate. For
// DialogBoxIndirect the global block starts with a DialogTemplate; its pointers may point into
// the block itself (a block never moves while it is locked).

// A template in src/resources looks like this, and is listed as an RT_DIALOG item:
//
//   const DialogControl kAboutControls[] = {
//       {kStaticClass, "#360", 100, WS_VISIBLE | SS_ICON, 6, 6, 16, 16},
//       {kStaticClass, "&Name:", -1, WS_VISIBLE | SS_LEFT, 28, 8, 40, 8},
//       {kEditClass, "", 101, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 70, 6, 60, 12},
//       {kButtonClass, "OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 70, 24, 40, 14},
//   };
//   const DialogTemplate kAbout = {WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
//                                  10, 10, 140, 44, "About", "System", 10, kAboutControls, 4};
//
// Tab order and groups follow the order of the controls; where controls overlap, a later one
// lies over an earlier one.
//
// Position and size are in dialog units: x units are a quarter of the dialog font's average
// character width, y units an eighth of its height.
struct DialogControl {
  const char* className;  // "BUTTON", "EDIT", "STATIC", "COMBOBOX", "LISTBOX", "SCROLLBAR"
  const char* text;       // may be null; "#360" names an icon for SS_ICON
  int id;                 // -1 for controls that are never addressed
  DWORD style;            // WS_CHILD is implied; WS_VISIBLE must be given as usual
  int x, y, cx, cy;
};

struct DialogTemplate {
  DWORD style;       // WS_POPUP | WS_CAPTION | DS_MODALFRAME ...
  int x, y, cx, cy;  // dialog units, relative to the owner's client origin
  const char* caption;
  const char* fontName;  // "System" maps to the sans-serif user-interface font
  int pointSize;
  const DialogControl* controls;
  int controlCount;
};

// The class names of the controls.
inline constexpr const char* kButtonClass = "BUTTON";
inline constexpr const char* kEditClass = "EDIT";
inline constexpr const char* kStaticClass = "STATIC";
inline constexpr const char* kComboBoxClass = "COMBOBOX";
inline constexpr const char* kScrollBarClass = "SCROLLBAR";
inline constexpr const char* kListBoxClass = "LISTBOX";
// The class of every dialog window (Windows' "#32770").
inline constexpr const char* kDialogClass = "#32770";

// The extra bytes of every dialog window. DWL_USER is the dialog procedure's own slot, free
// for its data and gone with the window: a LONG through SetWindowLong, a pointer through
// SetWindowLongPtr.
constexpr int DLGWINDOWEXTRA = 30;
constexpr int DWL_USER = 8;

// Dialog styles.
constexpr DWORD DS_ABSALIGN = 0x01;
constexpr DWORD DS_SYSMODAL = 0x02;
constexpr DWORD DS_LOCALEDIT = 0x20;
constexpr DWORD DS_SETFONT = 0x40;
constexpr DWORD DS_MODALFRAME = 0x80;
constexpr DWORD DS_NOIDLEMSG = 0x100;

// ---------------------------------------------------------------------------------------------
// Messages of dialogs and controls (WM_INITDIALOG, WM_CTLCOLOR, WM_ENTERIDLE, WM_NEXTDLGCTL,
// WM_DRAWITEM, WM_MEASUREITEM, WM_COMPAREITEM, WM_GETDLGCODE ...) are in platform/user.h.
constexpr UINT DM_GETDEFID = 0x0400;
constexpr UINT DM_SETDEFID = 0x0401;
constexpr UINT DC_HASDEFID = 0x534B;  // high word of DM_GETDEFID's result

// WM_GETDLGCODE results.
constexpr UINT DLGC_WANTARROWS = 0x0001;
constexpr UINT DLGC_WANTTAB = 0x0002;
constexpr UINT DLGC_WANTALLKEYS = 0x0004;
constexpr UINT DLGC_WANTMESSAGE = 0x0004;
constexpr UINT DLGC_HASSETSEL = 0x0008;
constexpr UINT DLGC_DEFPUSHBUTTON = 0x0010;
constexpr UINT DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr UINT DLGC_RADIOBUTTON = 0x0040;
constexpr UINT DLGC_WANTCHARS = 0x0080;
constexpr UINT DLGC_STATIC = 0x0100;
constexpr UINT DLGC_BUTTON = 0x2000;

// WM_CTLCOLOR kinds (HIWORD of lParam).
constexpr UINT CTLCOLOR_MSGBOX = 0;
constexpr UINT CTLCOLOR_EDIT = 1;
constexpr UINT CTLCOLOR_LISTBOX = 2;
constexpr UINT CTLCOLOR_BTN = 3;
constexpr UINT CTLCOLOR_DLG = 4;
constexpr UINT CTLCOLOR_SCROLLBAR = 5;
constexpr UINT CTLCOLOR_STATIC = 6;

// ---------------------------------------------------------------------------------------------
// Static controls.
constexpr DWORD SS_LEFT = 0x00;
constexpr DWORD SS_CENTER = 0x01;
constexpr DWORD SS_RIGHT = 0x02;
constexpr DWORD SS_ICON = 0x03;
constexpr DWORD SS_BLACKRECT = 0x04;
constexpr DWORD SS_GRAYRECT = 0x05;
constexpr DWORD SS_WHITERECT = 0x06;
constexpr DWORD SS_BLACKFRAME = 0x07;
constexpr DWORD SS_GRAYFRAME = 0x08;
constexpr DWORD SS_WHITEFRAME = 0x09;
constexpr DWORD SS_SIMPLE = 0x0B;
constexpr DWORD SS_LEFTNOWORDWRAP = 0x0C;
constexpr DWORD SS_NOPREFIX = 0x80;

constexpr UINT STM_SETICON = 1024;  // wParam: HICON; returns the previous icon
constexpr UINT STM_GETICON = 1025;

// ---------------------------------------------------------------------------------------------
// Buttons.
constexpr DWORD BS_PUSHBUTTON = 0x00;
constexpr DWORD BS_DEFPUSHBUTTON = 0x01;
constexpr DWORD BS_CHECKBOX = 0x02;
constexpr DWORD BS_AUTOCHECKBOX = 0x03;
constexpr DWORD BS_RADIOBUTTON = 0x04;
constexpr DWORD BS_3STATE = 0x05;
constexpr DWORD BS_AUTO3STATE = 0x06;
constexpr DWORD BS_GROUPBOX = 0x07;
constexpr DWORD BS_USERBUTTON = 0x08;
constexpr DWORD BS_AUTORADIOBUTTON = 0x09;
constexpr DWORD BS_OWNERDRAW = 0x0B;
constexpr DWORD BS_LEFTTEXT = 0x20;

constexpr UINT BM_GETCHECK = 0x0400;
constexpr UINT BM_SETCHECK = 0x0401;
constexpr UINT BM_GETSTATE = 0x0402;
constexpr UINT BM_SETSTATE = 0x0403;
constexpr UINT BM_SETSTYLE = 0x0404;

constexpr UINT BST_UNCHECKED = 0;
constexpr UINT BST_CHECKED = 1;
constexpr UINT BST_INDETERMINATE = 2;
constexpr UINT BST_PUSHED = 4;
constexpr UINT BST_FOCUS = 8;

constexpr UINT BN_CLICKED = 0;
constexpr UINT BN_PAINT = 1;
constexpr UINT BN_HILITE = 2;
constexpr UINT BN_UNHILITE = 3;
constexpr UINT BN_DISABLE = 4;
constexpr UINT BN_DOUBLECLICKED = 5;

// ---------------------------------------------------------------------------------------------
// Edit controls (single line).
constexpr DWORD ES_LEFT = 0x0000;
constexpr DWORD ES_CENTER = 0x0001;
constexpr DWORD ES_RIGHT = 0x0002;
constexpr DWORD ES_MULTILINE = 0x0004;
constexpr DWORD ES_UPPERCASE = 0x0008;
constexpr DWORD ES_LOWERCASE = 0x0010;
constexpr DWORD ES_PASSWORD = 0x0020;
constexpr DWORD ES_AUTOVSCROLL = 0x0040;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD ES_NOHIDESEL = 0x0100;
constexpr DWORD ES_OEMCONVERT = 0x0400;
constexpr DWORD ES_READONLY = 0x0800;
constexpr DWORD ES_WANTRETURN = 0x1000;

constexpr UINT EM_GETSEL = 0x0400;  // returns MAKELPARAM(start, end)
constexpr UINT EM_SETSEL = 0x0401;  // lParam MAKELPARAM(start, end); end -1: to the end
constexpr UINT EM_GETRECT = 0x0402;
constexpr UINT EM_GETMODIFY = 0x0408;
constexpr UINT EM_SETMODIFY = 0x0409;
constexpr UINT EM_LINELENGTH = 0x0411;
constexpr UINT EM_REPLACESEL = 0x0412;  // lParam: LPCSTR
constexpr UINT EM_LIMITTEXT = 0x0415;   // wParam: characters, 0 = the default maximum
constexpr UINT EM_CANUNDO = 0x0416;
constexpr UINT EM_UNDO = 0x0417;
constexpr UINT EM_SETREADONLY = 0x041F;

constexpr UINT EN_SETFOCUS = 0x0100;
constexpr UINT EN_KILLFOCUS = 0x0200;
constexpr UINT EN_CHANGE = 0x0300;
constexpr UINT EN_UPDATE = 0x0400;
constexpr UINT EN_ERRSPACE = 0x0500;
constexpr UINT EN_MAXTEXT = 0x0501;
constexpr UINT EN_HSCROLL = 0x0601;
constexpr UINT EN_VSCROLL = 0x0602;

// ---------------------------------------------------------------------------------------------
// Combo boxes (the drop-down list kind).
constexpr DWORD CBS_SIMPLE = 0x0001;
constexpr DWORD CBS_DROPDOWN = 0x0002;
constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
constexpr DWORD CBS_OWNERDRAWFIXED = 0x0010;
constexpr DWORD CBS_OWNERDRAWVARIABLE = 0x0020;
constexpr DWORD CBS_AUTOHSCROLL = 0x0040;
constexpr DWORD CBS_OEMCONVERT = 0x0080;
constexpr DWORD CBS_SORT = 0x0100;
constexpr DWORD CBS_HASSTRINGS = 0x0200;
constexpr DWORD CBS_NOINTEGRALHEIGHT = 0x0400;
constexpr DWORD CBS_DISABLENOSCROLL = 0x0800;

constexpr UINT CB_GETEDITSEL = 0x0400;
constexpr UINT CB_LIMITTEXT = 0x0401;
constexpr UINT CB_SETEDITSEL = 0x0402;
constexpr UINT CB_ADDSTRING = 0x0403;     // lParam: LPCSTR, or item data without CBS_HASSTRINGS
constexpr UINT CB_DELETESTRING = 0x0404;  // wParam: index; returns the remaining count
constexpr UINT CB_GETCOUNT = 0x0406;
constexpr UINT CB_GETCURSEL = 0x0407;
constexpr UINT CB_GETLBTEXT = 0x0408;  // wParam: index, lParam: LPSTR; returns the length
constexpr UINT CB_GETLBTEXTLEN = 0x0409;
constexpr UINT CB_INSERTSTRING = 0x040A;  // wParam: index (-1: at the end), lParam as ADDSTRING
constexpr UINT CB_RESETCONTENT = 0x040B;
constexpr UINT CB_FINDSTRING = 0x040C;  // wParam: start after (-1: from the top); prefix, any case
constexpr UINT CB_SELECTSTRING = 0x040D;  // as CB_FINDSTRING, and selects what it finds
constexpr UINT CB_SETCURSEL = 0x040E;     // wParam: index, -1 for none
constexpr UINT CB_SHOWDROPDOWN = 0x040F;  // wParam: TRUE opens, FALSE closes
constexpr UINT CB_GETITEMDATA = 0x0410;
constexpr UINT CB_SETITEMDATA = 0x0411;
constexpr UINT CB_GETDROPPEDCONTROLRECT = 0x0412;
constexpr UINT CB_SETITEMHEIGHT = 0x0413;
constexpr UINT CB_GETITEMHEIGHT = 0x0414;
constexpr UINT CB_GETDROPPEDSTATE = 0x0417;
constexpr UINT CB_FINDSTRINGEXACT = 0x0418;

constexpr LRESULT CB_OKAY = 0;
constexpr LRESULT CB_ERR = -1;
constexpr LRESULT CB_ERRSPACE = -2;

constexpr int CBN_ERRSPACE = -1;
constexpr UINT CBN_SELCHANGE = 1;
constexpr UINT CBN_DBLCLK = 2;
constexpr UINT CBN_SETFOCUS = 3;
constexpr UINT CBN_KILLFOCUS = 4;
constexpr UINT CBN_EDITCHANGE = 5;
constexpr UINT CBN_EDITUPDATE = 6;
constexpr UINT CBN_DROPDOWN = 7;
constexpr UINT CBN_CLOSEUP = 8;

// ---------------------------------------------------------------------------------------------
// List boxes (single selection), the list of a combo box standing on its own.
constexpr DWORD LBS_NOTIFY = 0x0001;  // LBN_ notifications to the parent
constexpr DWORD LBS_SORT = 0x0002;
constexpr DWORD LBS_NOREDRAW = 0x0004;
constexpr DWORD LBS_OWNERDRAWFIXED = 0x0010;
constexpr DWORD LBS_HASSTRINGS = 0x0040;
constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x0100;
constexpr DWORD LBS_STANDARD = LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER;

constexpr UINT LB_ADDSTRING = 0x0401;     // lParam: LPCSTR, or item data without strings
constexpr UINT LB_INSERTSTRING = 0x0402;  // wParam: index (-1: at the end)
constexpr UINT LB_DELETESTRING = 0x0403;  // returns the remaining count
constexpr UINT LB_RESETCONTENT = 0x0405;
constexpr UINT LB_SETCURSEL = 0x0407;  // wParam: index, -1 for none
constexpr UINT LB_GETCURSEL = 0x0409;
constexpr UINT LB_GETTEXT = 0x040A;  // wParam: index, lParam: LPSTR; returns the length
constexpr UINT LB_GETTEXTLEN = 0x040B;
constexpr UINT LB_GETCOUNT = 0x040C;
constexpr UINT LB_SELECTSTRING = 0x040D;  // as LB_FINDSTRING, and selects what it finds
constexpr UINT LB_GETTOPINDEX = 0x040F;
constexpr UINT LB_FINDSTRING = 0x0410;  // wParam: start after; prefix, any case
constexpr UINT LB_SETTOPINDEX = 0x0418;
constexpr UINT LB_GETITEMRECT = 0x0419;  // lParam: RECT*
constexpr UINT LB_GETITEMDATA = 0x041A;
constexpr UINT LB_SETITEMDATA = 0x041B;
constexpr UINT LB_SETITEMHEIGHT = 0x0421;
constexpr UINT LB_GETITEMHEIGHT = 0x0422;
constexpr UINT LB_FINDSTRINGEXACT = 0x0423;

constexpr LRESULT LB_OKAY = 0;
constexpr LRESULT LB_ERR = -1;
constexpr LRESULT LB_ERRSPACE = -2;

constexpr UINT LBN_SELCHANGE = 1;
constexpr UINT LBN_DBLCLK = 2;
constexpr UINT LBN_SETFOCUS = 4;
constexpr UINT LBN_KILLFOCUS = 5;

// ---------------------------------------------------------------------------------------------
// Owner-drawn items.
constexpr UINT ODT_MENU = 1;
constexpr UINT ODT_LISTBOX = 2;
constexpr UINT ODT_COMBOBOX = 3;
constexpr UINT ODT_BUTTON = 4;

constexpr UINT ODA_DRAWENTIRE = 0x0001;
constexpr UINT ODA_SELECT = 0x0002;
constexpr UINT ODA_FOCUS = 0x0004;

constexpr UINT ODS_SELECTED = 0x0001;
constexpr UINT ODS_GRAYED = 0x0002;
constexpr UINT ODS_DISABLED = 0x0004;
constexpr UINT ODS_CHECKED = 0x0008;
constexpr UINT ODS_FOCUS = 0x0010;

// Item data is pointer-sized so an item can refer to a record.
struct DRAWITEMSTRUCT {
  UINT CtlType = 0;
  UINT CtlID = 0;
  int itemID = -1;  // -1 for an empty list's focus rectangle
  UINT itemAction = 0;
  UINT itemState = 0;
  HWND hwndItem;
  HDC hDC;
  RECT rcItem;
  LPARAM itemData = 0;
};
struct MEASUREITEMSTRUCT {
  UINT CtlType = 0;
  UINT CtlID = 0;
  int itemID = 0;
  UINT itemWidth = 0;
  UINT itemHeight = 0;  // the owner sets it; fixed-height items are measured once
  LPARAM itemData = 0;
};
struct COMPAREITEMSTRUCT {
  UINT CtlType = 0;
  UINT CtlID = 0;
  HWND hwndItem;
  int itemID1 = 0;
  LPARAM itemData1 = 0;
  int itemID2 = 0;
  LPARAM itemData2 = 0;
};
struct DELETEITEMSTRUCT {
  UINT CtlType = 0;
  UINT CtlID = 0;
  int itemID = 0;
  HWND hwndItem;
  LPARAM itemData = 0;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;
using LPMEASUREITEMSTRUCT = MEASUREITEMSTRUCT*;
using LPCOMPAREITEMSTRUCT = COMPAREITEMSTRUCT*;
using LPDELETEITEMSTRUCT = DELETEITEMSTRUCT*;

// ---------------------------------------------------------------------------------------------
// Scroll bars.
constexpr DWORD SBS_HORZ = 0x0000;
constexpr DWORD SBS_VERT = 0x0001;
constexpr DWORD SBS_TOPALIGN = 0x0002;
constexpr DWORD SBS_LEFTALIGN = 0x0002;
constexpr DWORD SBS_BOTTOMALIGN = 0x0004;
constexpr DWORD SBS_RIGHTALIGN = 0x0004;
constexpr DWORD SBS_SIZEBOX = 0x0008;

// Which bar the scroll functions address: the control itself is SB_CTL.
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_CTL = 2;
constexpr int SB_BOTH = 3;

// WM_HSCROLL / WM_VSCROLL codes (wParam).
constexpr UINT SB_LINEUP = 0;
constexpr UINT SB_LINELEFT = 0;
constexpr UINT SB_LINEDOWN = 1;
constexpr UINT SB_LINERIGHT = 1;
constexpr UINT SB_PAGEUP = 2;
constexpr UINT SB_PAGELEFT = 2;
constexpr UINT SB_PAGEDOWN = 3;
constexpr UINT SB_PAGERIGHT = 3;
constexpr UINT SB_THUMBPOSITION = 4;
constexpr UINT SB_THUMBTRACK = 5;
constexpr UINT SB_TOP = 6;
constexpr UINT SB_LEFT = 6;
constexpr UINT SB_BOTTOM = 7;
constexpr UINT SB_RIGHT = 7;
constexpr UINT SB_ENDSCROLL = 8;

// Set the position (kept inside the range); returns the previous position.
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND hwnd, int bar);
void SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw);
void GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos);

// ---------------------------------------------------------------------------------------------
// The dialog manager.

// Modal dialogs. The result is what EndDialog was given, or -1 when the dialog could not be
// made. The owner is disabled while the dialog runs and enabled again before the call returns.
int DialogBox(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc);
int DialogBoxParam(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc,
                   LPARAM initParam);
int DialogBoxIndirect(HINSTANCE instance, HGLOBAL templateBlock, HWND owner, DLGPROC proc);
int DialogBoxIndirectParam(HINSTANCE instance, HGLOBAL templateBlock, HWND owner, DLGPROC proc,
                           LPARAM initParam);
// The same from a template in memory (what the two above resolve to).
int DialogBoxFromTemplate(HINSTANCE instance, const DialogTemplate* dialogTemplate, HWND owner,
                          DLGPROC proc, LPARAM initParam);
// Ends the modal loop after the message being handled; the dialog is destroyed then.
void EndDialog(HWND dialog, int result);

// The window procedure behind every dialog: calls the dialog procedure first. A dialog
// procedure returns nonzero for a message it handled; for WM_CTLCOLOR it returns the brush's
// handle value (0 leaves the default colours), for WM_COMPAREITEM -1, 0 or 1.
LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Dialog keyboard for a message of the dialog's loop; true when it was handled.
BOOL IsDialogMessage(HWND dialog, LPMSG msg);
// Runs the WH_MSGFILTER hooks; true when one of them swallowed the message.
BOOL CallMsgFilter(LPMSG msg, int code);

HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND control);
void SetDlgItemText(HWND dialog, int id, LPCSTR text);
int GetDlgItemText(HWND dialog, int id, LPSTR buffer, int bufferSize);
void SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
void CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
void CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId);
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
// Dialog units to pixels for the dialog's font.
void MapDialogRect(HWND dialog, LPRECT rect);
// The base units of the system dialog font: MAKELONG(average width, height) in pixels.
DWORD GetDialogBaseUnits();

// ---------------------------------------------------------------------------------------------
// Message boxes.
constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x0002;
constexpr UINT MB_YESNOCANCEL = 0x0003;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_RETRYCANCEL = 0x0005;
constexpr UINT MB_ICONHAND = 0x0010;
constexpr UINT MB_ICONSTOP = 0x0010;
constexpr UINT MB_ICONQUESTION = 0x0020;
constexpr UINT MB_ICONEXCLAMATION = 0x0030;
constexpr UINT MB_ICONASTERISK = 0x0040;
constexpr UINT MB_ICONINFORMATION = 0x0040;
constexpr UINT MB_DEFBUTTON1 = 0x0000;
constexpr UINT MB_DEFBUTTON2 = 0x0100;
constexpr UINT MB_DEFBUTTON3 = 0x0200;
constexpr UINT MB_APPLMODAL = 0x0000;
constexpr UINT MB_SYSTEMMODAL = 0x1000;
constexpr UINT MB_TASKMODAL = 0x2000;
constexpr UINT MB_NOFOCUS = 0x8000;
constexpr UINT MB_TYPEMASK = 0x000F;
constexpr UINT MB_ICONMASK = 0x00F0;
constexpr UINT MB_DEFMASK = 0x0F00;
constexpr UINT MB_MODEMASK = 0x3000;
constexpr UINT MB_MISCMASK = 0xC000;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// A modal dialog centred on the screen; returns the ID of the button chosen, 0 on failure.
int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style);

// ---------------------------------------------------------------------------------------------
// Hooks. A WH_MSGFILTER procedure gets (code, 0, LPARAM of an LPMSG); a nonzero result
// swallows the message. Hooks installed later are called first.
constexpr int WH_MSGFILTER = -1;
constexpr int WH_KEYBOARD = 2;
constexpr int WH_GETMESSAGE = 3;
constexpr int WH_CALLWNDPROC = 4;
constexpr int WH_CBT = 5;
constexpr int WH_SYSMSGFILTER = 6;
constexpr int WH_MOUSE = 7;

constexpr int HC_ACTION = 0;
constexpr int MSGF_DIALOGBOX = 0;
constexpr int MSGF_MESSAGEBOX = 1;
constexpr int MSGF_MENU = 2;
constexpr int MSGF_MOVE = 3;
constexpr int MSGF_SIZE = 4;
constexpr int MSGF_SCROLLBAR = 5;
constexpr int MSGF_NEXTWINDOW = 6;

// Only WH_MSGFILTER is supported; other kinds give 0.
HHOOK SetWindowsHookEx(int kind, HOOKPROC proc, HINSTANCE instance, HTASK task);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
BOOL UnhookWindowsHookEx(HHOOK hook);

// ---------------------------------------------------------------------------------------------
// System colours: a scheme (the Windows 3.1 standard one) that WIN.INI [colors] overrides
// with "R G B" values under the standard key names (Window=255 255 255, ButtonFace=...).
constexpr int COLOR_SCROLLBAR = 0;
constexpr int COLOR_BACKGROUND = 1;
constexpr int COLOR_ACTIVECAPTION = 2;
constexpr int COLOR_INACTIVECAPTION = 3;
constexpr int COLOR_MENU = 4;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWFRAME = 6;
constexpr int COLOR_MENUTEXT = 7;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_CAPTIONTEXT = 9;
constexpr int COLOR_ACTIVEBORDER = 10;
constexpr int COLOR_INACTIVEBORDER = 11;
constexpr int COLOR_APPWORKSPACE = 12;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int kSysColorCount = 21;

// 0 for an index outside the table.
COLORREF GetSysColor(int index);
// Changes colours and sends WM_SYSCOLORCHANGE to every top-level window.
void SetSysColors(int count, const int* indexes, const COLORREF* colors);

// ---------------------------------------------------------------------------------------------
// Icons. A program icon is an RT_ICON or RT_GROUP_ICON resource holding an .ico file image
// (1, 4, 8, 24 or 32 bits per pixel with its mask); LoadIcon(0, IDI_...) gives the system
// icons, which are drawn by the platform.
#define IDI_APPLICATION MAKEINTRESOURCE(32512)
#define IDI_HAND MAKEINTRESOURCE(32513)
#define IDI_QUESTION MAKEINTRESOURCE(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCE(32515)
#define IDI_ASTERISK MAKEINTRESOURCE(32516)

HICON LoadIcon(HINSTANCE instance, LPCSTR name);
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
BOOL DestroyIcon(HICON icon);

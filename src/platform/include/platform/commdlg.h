// Common dialogs: choosing a file to open or a name to save under, and choosing a font.
// Each is a modal dialog of the platform's dialog manager, so the owner's timers, WM_ENTERIDLE,
// the message-filter hooks and F1 keep working while it is open.
#pragma once

#include "platform/dialogs.h"
#include "platform/gdi.h"
#include "platform/types.h"
#include "platform/user.h"

// A hook sees every message of the dialog before the dialog does, from WM_INITDIALOG on (whose
// lParam is the caller's OPENFILENAME or CHOOSEFONT); a nonzero result means it handled it.
using LPOFNHOOKPROC = UINT (*)(HWND, UINT, WPARAM, LPARAM);
using LPCFHOOKPROC = UINT (*)(HWND, UINT, WPARAM, LPARAM);

// ---------------------------------------------------------------------------------------------
// Open and save.
constexpr DWORD OFN_READONLY = 0x0001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x0002;
constexpr DWORD OFN_HIDEREADONLY = 0x0004;
constexpr DWORD OFN_NOCHANGEDIR = 0x0008;
constexpr DWORD OFN_SHOWHELP = 0x0010;
constexpr DWORD OFN_ENABLEHOOK = 0x0020;
constexpr DWORD OFN_NOVALIDATE = 0x0100;
constexpr DWORD OFN_PATHMUSTEXIST = 0x0800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x1000;

struct OPENFILENAME {
  DWORD lStructSize = sizeof(OPENFILENAME);
  HWND hwndOwner;
  HINSTANCE hInstance;
  // Pairs of NUL-terminated texts (description, patterns separated by ';'), ended by an empty
  // text; the patterns match names without regard to case.
  LPCSTR lpstrFilter = nullptr;
  LPSTR lpstrCustomFilter = nullptr;
  DWORD nMaxCustFilter = 0;
  DWORD nFilterIndex = 0;  // 1 = the first pair; set to the pair in use on return
  // In: a name or path offered first (may be empty). Out: the full path chosen. Never more
  // than nMaxFile bytes are written, and nothing on cancel or error.
  LPSTR lpstrFile = nullptr;
  DWORD nMaxFile = 0;
  LPSTR lpstrFileTitle = nullptr;  // out: the name without its folder (may be null)
  DWORD nMaxFileTitle = 0;
  LPCSTR lpstrInitialDir = nullptr;  // null, or missing: the home directory
  LPCSTR lpstrTitle = nullptr;       // null: "Open" or "Save As"
  DWORD Flags = 0;
  WORD nFileOffset = 0;     // out: where the name starts in lpstrFile
  WORD nFileExtension = 0;  // out: where the extension starts (after the dot); the NUL if none
  LPCSTR lpstrDefExt = nullptr;  // added to a name typed without an extension
  LPARAM lCustData = 0;
  LPOFNHOOKPROC lpfnHook = nullptr;
  LPCSTR lpTemplateName = nullptr;
};
using LPOPENFILENAME = OPENFILENAME*;

BOOL GetOpenFileName(LPOPENFILENAME ofn);
BOOL GetSaveFileName(LPOPENFILENAME ofn);

// Control ids of the file dialogs.
constexpr int kFileNameEditId = 1152;    // "File Name:" edit
constexpr int kFileListId = 1120;        // the files of the folder that match the type
constexpr int kFolderListId = 1121;      // ".." and the folder's sub-folders
constexpr int kFileTypeComboId = 1136;   // "List Files of Type:"
constexpr int kFolderLabelId = 1088;     // the folder shown
constexpr int kReadOnlyCheckId = 1040;   // hidden by OFN_HIDEREADONLY
constexpr int kHelpButtonId = 1038;      // the Help button of every common dialog

// ---------------------------------------------------------------------------------------------
// Fonts.
constexpr DWORD CF_SCREENFONTS = 0x00000001;
constexpr DWORD CF_PRINTERFONTS = 0x00000002;
constexpr DWORD CF_SHOWHELP = 0x00000004;
constexpr DWORD CF_ENABLEHOOK = 0x00000008;
constexpr DWORD CF_INITTOLOGFONTSTRUCT = 0x00000040;
constexpr DWORD CF_USESTYLE = 0x00000080;
constexpr DWORD CF_EFFECTS = 0x00000100;
constexpr DWORD CF_APPLY = 0x00000200;
constexpr DWORD CF_LIMITSIZE = 0x00002000;
constexpr DWORD CF_TTONLY = 0x00040000;

constexpr WORD BOLD_FONTTYPE = 0x0100;
constexpr WORD ITALIC_FONTTYPE = 0x0200;
constexpr WORD REGULAR_FONTTYPE = 0x0400;
constexpr WORD SCREEN_FONTTYPE = 0x2000;

// lParam: a LOGFONT to fill with the dialog's current choice; answered at any moment.
constexpr UINT WM_CHOOSEFONT_GETLOGFONT = WM_USER + 1;

struct CHOOSEFONT {
  DWORD lStructSize = sizeof(CHOOSEFONT);
  HWND hwndOwner;
  HDC hDC;
  LPLOGFONT lpLogFont = nullptr;  // in with CF_INITTOLOGFONTSTRUCT; out: the choice
  int iPointSize = 0;             // out: tenths of a point
  DWORD Flags = 0;
  COLORREF rgbColors = 0;  // in and out with CF_EFFECTS
  LPARAM lCustData = 0;
  LPCFHOOKPROC lpfnHook = nullptr;
  LPCSTR lpTemplateName = nullptr;
  HINSTANCE hInstance;
  LPSTR lpszStyle = nullptr;
  WORD nFontType = 0;  // out: SCREEN_FONTTYPE with BOLD_, ITALIC_ or REGULAR_FONTTYPE
  int nSizeMin = 0;    // with CF_LIMITSIZE, in points
  int nSizeMax = 0;
};
using LPCHOOSEFONT = CHOOSEFONT*;

BOOL ChooseFont(LPCHOOSEFONT cf);

// Control ids of the font dialog.
constexpr int kFontFaceListId = 1136;
constexpr int kFontStyleListId = 1137;
constexpr int kFontSizeListId = 1138;
constexpr int kFontSizeEditId = 1155;
constexpr int kFontColorComboId = 1139;  // item data: each colour's RGB
constexpr int kFontStrikeOutId = 1040;
constexpr int kFontUnderlineId = 1041;
constexpr int kFontSampleId = 1092;
constexpr int kFontSampleNoteId = 1093;  // says which font stands in for one not installed
constexpr int kFontApplyId = 1026;

// ---------------------------------------------------------------------------------------------
// Why the last common dialog returned FALSE: 0 when the user cancelled.
constexpr DWORD CDERR_STRUCTSIZE = 0x0001;
constexpr DWORD CDERR_INITIALIZATION = 0x0002;
constexpr DWORD CDERR_DIALOGFAILURE = 0xFFFF;
constexpr DWORD CFERR_NOFONTS = 0x2001;
constexpr DWORD CFERR_MAXLESSTHANMIN = 0x2002;
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

DWORD CommDlgExtendedError();

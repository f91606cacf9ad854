// quorvel-dialog-gallery: draws a test dialog with every kind of control, the same dialog with
// a drop-down list open, a message box, the three common dialogs and a help topic on the
// headless screen, and saves them as PNG files, so their look can be checked by eye.
//
//   quorvel-dialog-gallery [DIRECTORY]
//
// writes DIRECTORY/dialog-gallery.png, dialog-gallery-dropdown.png, message-box.png,
// open-file.png, save-file.png, font.png and help.png (DIRECTORY defaults to the current one
// and is made when missing). The file dialogs browse a folder of sample sounds made for the
// purpose in $TMPDIR and removed afterwards. The headless screen has
// no window manager, so the pictures get a plain title bar and frame drawn around the dialog,
// where a window manager would put its own.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "drivers/driver.h"
#include "drivers/headless/headless_driver.h"
#include "platform/commdlg.h"
#include "platform/help.h"
#include "platform/resources.h"
#include "platform/windows.h"
#include "resources/resources.h"

namespace {

constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE;
// Base style of the controls that Tab stops at. The second and third radio buttons leave
// WS_TABSTOP out, as arrow keys move within a group.
constexpr DWORD kTab = WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kEdit = kTab | WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD kDropList = kTab | WS_VSCROLL | CBS_DROPDOWNLIST;

// The three radio ids must stay consecutive, because CheckRadioButton is given the first and the
// last and clears what lies between.
enum : int {
  kIdName = 101,
  kIdLong,
  kIdDisabledEdit,
  kIdCheck,
  kIdCheck2,
  kIdRadio1,
  kIdRadio2,
  kIdRadio3,
  kIdCombo,
  kIdOwnerCombo,
  kIdScroll,
  kIdIcon,
  kIdDisabledButton,
  kIdList,
  kIdHint = 300,
};

// The order matters. A label's mnemonic moves the focus to the control after it, WS_GROUP on "&AM"
// opens the radio group and WS_GROUP on "&Tune:" ends it. The black rectangle comes before the
// white one, which is set 2 units up and left of it, so a strip of black remains as a shadow; the
// outline and the icon follow on top.
const DialogControl kControls[] = {
    {kStaticClass, "&Name:", -1, WS_VISIBLE | SS_LEFT, 6, 8, 34, 8},
    {kEditClass, "Quarter chimes", kIdName, kEdit, 44, 6, 92, 12},
    {kStaticClass, "&Reminder:", -1, WS_VISIBLE | SS_LEFT, 6, 24, 36, 8},
    {kEditClass, "A text longer than its field scrolls sideways", kIdLong, kEdit, 44, 22, 92, 12},
    {kStaticClass, "Disabled:", -1, WS_VISIBLE | SS_LEFT, 6, 40, 36, 8},
    {kEditClass, "greyed", kIdDisabledEdit, kEdit | WS_DISABLED, 44, 38, 92, 12},
    {kButtonClass, "Chimes &Enabled", kIdCheck, kTab | BS_AUTOCHECKBOX, 6, 56, 76, 10},
    {kButtonClass, "&Mute at night", kIdCheck2, kTab | BS_AUTOCHECKBOX, 6, 68, 76, 10},
    {kButtonClass, "&AM", kIdRadio1, kTab | WS_GROUP | BS_AUTORADIOBUTTON, 88, 56, 30, 10},
    {kButtonClass, "&PM", kIdRadio2, WS_VISIBLE | BS_AUTORADIOBUTTON, 88, 68, 30, 10},
    {kButtonClass, "24 &h", kIdRadio3, WS_VISIBLE | BS_AUTORADIOBUTTON, 88, 80, 30, 10},
    {kStaticClass, "&Tune:", -1, WS_VISIBLE | SS_LEFT | WS_GROUP, 6, 98, 24, 8},
    {kComboBoxClass, "", kIdCombo, kDropList, 44, 96, 92, 60},
    {kStaticClass, "A&larm:", -1, WS_VISIBLE | SS_LEFT, 6, 114, 24, 8},
    {kComboBoxClass, "", kIdOwnerCombo, kDropList | CBS_OWNERDRAWFIXED | CBS_SORT, 44, 112, 92, 60},
    {kStaticClass, "&Volume:", -1, WS_VISIBLE | SS_RIGHT, 6, 130, 34, 8},
    {kScrollBarClass, "", kIdScroll, kTab | SBS_HORZ, 44, 129, 92, 9},
    {kStaticClass, "Left", -1, WS_VISIBLE | SS_LEFT, 6, 144, 40, 8},
    {kStaticClass, "Centred", -1, WS_VISIBLE | SS_CENTER, 50, 144, 40, 8},
    {kStaticClass, "Right", -1, WS_VISIBLE | SS_RIGHT, 96, 144, 40, 8},
    {kStaticClass, "", -1, WS_VISIBLE | SS_BLACKRECT, 146, 78, 80, 50},
    {kStaticClass, "", -1, WS_VISIBLE | SS_WHITERECT, 144, 76, 80, 50},
    {kStaticClass, "", -1, WS_VISIBLE | SS_BLACKFRAME, 144, 76, 80, 50},
    {kStaticClass, "", kIdIcon, WS_VISIBLE | SS_ICON, 150, 82, 16, 16},
    {kButtonClass, "O&K", IDOK, kTab | BS_DEFPUSHBUTTON, 150, 6, 70, 14},
    {kButtonClass, "Test &Wave", 120, kTab, 150, 22, 70, 14},
    {kButtonClass, "Disabled", kIdDisabledButton, kTab | WS_DISABLED, 150, 38, 70, 14},
    {kButtonClass, "Cance&l", IDCANCEL, kTab, 150, 54, 70, 14},
    {kStaticClass, "&Voices:", -1, WS_VISIBLE | SS_LEFT, 230, 6, 60, 8},
    {kListBoxClass, "", kIdList, kTab | WS_BORDER | LBS_NOTIFY | LBS_SORT, 230, 16, 64, 112},
    {kStaticClass, "Selects one of three chime tunes", kIdHint, WS_VISIBLE | SS_LEFT, 0, 158, 300,
     8},
};

// clang-format off
const DialogTemplate kGallery = {kDialogStyle, 20, 20, 300, 166, "Dialog Gallery", "System", 10,
                                 kControls, static_cast<int>(sizeof kControls / sizeof kControls[0])};
// clang-format on

const char* const kAlarms[] = {"07:30 Daily", "06:45 Weekdays", "12:00 Sat", "Not set"};

// The two titles are passed to the file dialogs and compared again in OwnerProc, which tells the
// dialogs apart by caption.
constexpr const char* kOpenTitle = "Select Wave File";
constexpr const char* kSaveTitle = "MIDI File Save As";

// Does not own the driver: main hands that to the platform and keeps this pointer for composing
// pictures and setting the wallpaper.
platform::HeadlessDriver* driver;
std::string directory = ".";
// Read when the dialog is filled and again when it is photographed, so it changes between the two
// runs, not during one.
bool openDropDown = false;
// Cleared by a failed step and turned into the exit code at the end, so one failure does not stop
// the remaining pictures.
bool ok = true;

// The screen under a window with a title bar and frame drawn around it, as a PNG file.
void SaveFramed(HWND window, const std::string& name, int extraBelow) {
  // The caller's extraBelow adds screen below the window, for a dropped list that hangs out of it;
  // the drawn frame leaves that part outside.
  RECT r;
  GetWindowRect(window, &r);
  char caption[128] = {};
  GetWindowText(window, caption, sizeof caption);
  const int frame = 1, title = 20;
  // The size has to equal that of the composed area, since the bitmap is built from its pixels. A
  // 200x100 window with nothing extra gives 202x122: one pixel of frame on each side and 20 rows
  // of title.
  int w = r.right - r.left + 2 * frame, h = r.bottom - r.top + 2 * frame + title + extraBelow;
  platform::Rect area{r.left - frame, r.top - frame - title, r.right + frame,
                      r.bottom + frame + extraBelow};
  std::vector<uint32_t> pixels = driver->Compose(area);
  HBITMAP bitmap = CreateBitmap(w, h, 1, 32, pixels.data());
  HDC dc = CreateCompatibleDC(HDC());
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  // The bar also covers the top row of the frame, so the outline has to be drawn after it.
  RECT bar{0, 0, w, title + frame};
  HBRUSH titleBrush = CreateSolidBrush(GetSysColor(COLOR_ACTIVECAPTION));
  FillRect(dc, &bar, titleBrush);
  RECT outline{0, 0, w, r.bottom - r.top + 2 * frame + title};
  HBRUSH black = CreateSolidBrush(GetSysColor(COLOR_WINDOWFRAME));
  FrameRect(dc, &outline, black);
  HFONT font = CreateFont(-13, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "sans-serif");
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  // Centres the caption in the bar's 21 rows; a font 15 pixels high starts at row 3.
  TextOut(dc, 8, (title + frame - tm.tmHeight) / 2, caption, lstrlen(caption));
  // The old objects go back in before anything is saved or deleted, because a bitmap or font still
  // selected into a device context should not be deleted.
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBitmap);
  std::string path = directory + "/" + name;
  if (!SaveBitmapPng(bitmap, path.c_str())) {
    std::fprintf(stderr, "quorvel-dialog-gallery: cannot write %s\n", path.c_str());
    ok = false;
  } else {
    std::printf("%s\n", path.c_str());
  }
  DeleteObject(font);
  DeleteObject(titleBrush);
  DeleteObject(black);
  DeleteDC(dc);
  DeleteObject(bitmap);
}

// Fills the controls once, then answers the owner-drawn list's questions about order and painting.
// Its items are plain indexes into kAlarms, so that table serves both the comparison and the
// drawing.
BOOL CALLBACK GalleryProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      SendDlgItemMessage(dialog, kIdIcon, STM_SETICON,
                         static_cast<WPARAM>(LoadIcon(HINSTANCE(), IDI_ASTERISK).value), 0);
      for (const char* tune :
           {"Westminster", "St. Michael", "Whittington", "Melody Only", "Major Root", "Minor Root",
            "Major 1st Inversion", "Minor 1st Inversion", "Minor Two Octave"})
        SendDlgItemMessage(dialog, kIdCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(tune));
      SendDlgItemMessage(dialog, kIdCombo, CB_SETCURSEL, 0, 0);
      // Without CBS_HASSTRINGS the combo box keeps the number itself as item data instead of
      // reading it as a string pointer.
      for (intptr_t i = 0; i < 4; ++i)
        SendDlgItemMessage(dialog, kIdOwnerCombo, CB_ADDSTRING, 0, i);
      // Counts in sorted order, not in the order added. The comparison below puts "06:45 Weekdays"
      // first, so position 1 is "07:30 Daily", which is kAlarms[0].
      SendDlgItemMessage(dialog, kIdOwnerCombo, CB_SETCURSEL, 1, 0);
      for (const char* voice :
           {"Tubular Bells", "Church Organ", "Celesta", "Glockenspiel", "Music Box", "Vibraphone",
            "Marimba", "Xylophone", "Harpsichord", "Dulcimer", "Tinkle Bell", "Choir Aahs", "Agogo",
            "Steel Drums", "Koto"})
        SendDlgItemMessage(dialog, kIdList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(voice));
      // Searches the whole list by prefix, so "Tubular" finds "Tubular Bells" wherever sorting has
      // put it.
      SendDlgItemMessage(dialog, kIdList, LB_SELECTSTRING, static_cast<WPARAM>(-1),
                         reinterpret_cast<LPARAM>("Tubular"));
      HWND scroll = GetDlgItem(dialog, kIdScroll);
      // The range comes first, since a position is held to the range in force when it is set.
      SetScrollRange(scroll, SB_CTL, 1, 127, FALSE);
      SetScrollPos(scroll, SB_CTL, 90, TRUE);
      CheckDlgButton(dialog, kIdCheck, BST_CHECKED);
      CheckRadioButton(dialog, kIdRadio1, kIdRadio3, kIdRadio2);
      HWND focus = GetDlgItem(dialog, openDropDown ? kIdCombo : kIdName);
      // Selects characters 0 up to 7, the word "Quarter" in the name field, with start and end
      // packed into lParam.
      SendMessage(focus, EM_SETSEL, 0, MAKELPARAM(0, 7));
      SetFocus(focus);
      if (openDropDown) SendMessage(focus, CB_SHOWDROPDOWN, TRUE, 0);
      // FALSE tells the dialog manager that the focus has been set here; TRUE would move it to the
      // first control.
      return FALSE;
    }
    case WM_CTLCOLOR:
      // The low word of lParam is the control and the high word its kind, so just the hint line at
      // the bottom is recoloured.
      if (HIWORD(lParam) == CTLCOLOR_STATIC &&
          GetDlgCtrlID(HWND(static_cast<uint32_t>(LOWORD(lParam)))) == kIdHint) {
        HDC dc(static_cast<uint32_t>(wParam));
        SetTextColor(dc, RGB(0, 0, 0));
        SetBkColor(dc, RGB(192, 192, 192));
        // The brush paints the control's area and the background colour fills in behind the
        // letters. Both are the same light grey, so the text shows no boxes of another colour.
        return static_cast<BOOL>(GetStockObject(LTGRAY_BRUSH).value);
      }
      return FALSE;
    case WM_COMPAREITEM: {
      auto* ci = reinterpret_cast<COMPAREITEMSTRUCT*>(lParam);
      int a = lstrcmpi(kAlarms[ci->itemData1], kAlarms[ci->itemData2]);
      // Reduced to -1, 0 or 1, the results a sorted owner-drawn list expects.
      return a < 0 ? -1 : a > 0 ? 1 : 0;
    }
    case WM_DRAWITEM: {
      auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      RECT r = di->rcItem;
      // A full draw paints the item from nothing, then adds the marks for its present state. The
      // other branch handles a mere change of state.
      if (di->itemAction & ODA_DRAWENTIRE) {
        HBRUSH window = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
        FillRect(di->hDC, &r, window);
        DeleteObject(window);
        // An empty combo box asks for item -1, which has no entry in kAlarms; just its background
        // and focus are drawn.
        if (di->itemID >= 0) {
          SetBkMode(di->hDC, TRANSPARENT);
          SetTextColor(di->hDC, GetSysColor(COLOR_WINDOWTEXT));
          const char* text = kAlarms[di->itemData];
          TextOut(di->hDC, r.left + 2, r.top, text, lstrlen(text));
        }
        if (di->itemState & ODS_SELECTED) InvertRect(di->hDC, &r);
        InflateRect(&r, 1, 1);
        if (di->itemState & ODS_FOCUS) DrawFocusRect(di->hDC, &r);
      } else {
        // Inverting and focus drawing both undo themselves when repeated, so the same calls add a
        // mark or remove it. This relies on the item still showing what the last draw left there.
        if (di->itemAction & ODA_SELECT) InvertRect(di->hDC, &r);
        InflateRect(&r, 1, 1);
        if (di->itemAction & ODA_FOCUS) DrawFocusRect(di->hDC, &r);
      }
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, LOWORD(wParam));
      return TRUE;
    default:
      return FALSE;
  }
}

// Once a dialog has nothing left to do (everything painted), photograph it and close it.
LRESULT CALLBACK OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // A modal dialog sends this to its owner when its queue runs empty, which is why the dialogs are
  // given the hidden owner window. The dialog's handle is in lParam.
  if (message == WM_ENTERIDLE) {
    HWND dialog(static_cast<uint32_t>(LOWORD(lParam)));
    char caption[64] = {};
    GetWindowText(dialog, caption, sizeof caption);
    const std::string shown = caption;
    // The caption selects the file name and the way to close. A caption not listed here is taken
    // for the message box.
    if (shown == "Dialog Gallery") {
      SaveFramed(dialog, openDropDown ? "dialog-gallery-dropdown.png" : "dialog-gallery.png",
                 openDropDown ? 60 : 0);
      EndDialog(dialog, IDOK);
    } else if (shown == kOpenTitle || shown == kSaveTitle || shown == "Font") {
      SaveFramed(dialog, shown == kOpenTitle   ? "open-file.png"
                         : shown == kSaveTitle ? "save-file.png"
                                               : "font.png",
                 0);
      // These dialogs run procedures of their own, so they are closed as a user would do it, by a
      // button command. Posting it lets this handler return first.
      PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    } else {
      SaveFramed(dialog, "message-box.png", 0);
      PostMessage(dialog, WM_COMMAND, IDNO, 0);
    }
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// A folder like one a user keeps sounds in, for the file dialogs to show.
std::filesystem::path MakeSoundFolder() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset, which avoids a folder directly under the root directory.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorvel-gallery-XXXXXX";
  // mkdtemp writes the chosen name over the X characters, so it needs a writable buffer with a
  // terminating zero.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back(0);
  // The empty path is the failure sign that ShowCommonDialogs tests for.
  if (!mkdtemp(name.data())) return {};
  std::filesystem::path folder = name.data();
  // The files are empty, as the dialogs are just to list them. Mixed case, other extensions and
  // subfolders give the filter and the folder list something to work on.
  for (const char* f : {"alarm.wav", "Bells.WAV", "cuckoo.wav", "rooster.wav", "wake-up.wav",
                        "westminster.mid", "notes.txt", "Birds/robin.wav", "Chimes/bell.wav",
                        "Recordings/kitchen.wav"}) {
    std::filesystem::create_directories((folder / f).parent_path());
    std::FILE* file = std::fopen((folder / f).c_str(), "w");
    if (file) std::fclose(file);
  }
  return folder;
}

// Each chooser blocks until OwnerProc has saved its picture and cancelled it, so the calls run in
// turn and their results are of no use. Without the sample folder the font dialog is skipped too.
void ShowCommonDialogs(HWND owner) {
  std::filesystem::path folder = MakeSoundFolder();
  if (folder.empty()) {
    std::fprintf(stderr, "quorvel-dialog-gallery: cannot make a sample folder\n");
    ok = false;
    return;
  }
  // Starts empty so that the open dialog proposes no name, and is filled in again for the save
  // dialog through the same pointer.
  char file[144] = {};
  OPENFILENAME ofn;
  ofn.hwndOwner = owner;
  // The filter is a list of label and pattern pairs ended by an empty string; the literal's own
  // terminator supplies that last zero.
  ofn.lpstrFilter = "Wave Files(*.WAV)\0*.wav\0";
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  // A named string, because the structure keeps a bare pointer to its characters while the dialog
  // runs.
  std::string initial = folder.string();
  ofn.lpstrInitialDir = initial.c_str();
  ofn.lpstrTitle = kOpenTitle;
  ofn.lpstrDefExt = "WAV";
  ofn.Flags = OFN_HIDEREADONLY | OFN_SHOWHELP | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  GetOpenFileName(&ofn);
  // The full path gives the save dialog its folder and its proposed name, so the initial directory
  // is cleared below.
  std::snprintf(file, sizeof file, "%s/westminster.mid", initial.c_str());
  ofn.lpstrFilter = "Midi Files(*.MID)\0*.mid\0";
  ofn.lpstrInitialDir = nullptr;
  ofn.lpstrTitle = kSaveTitle;
  ofn.lpstrDefExt = "MID";
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_SHOWHELP | OFN_PATHMUSTEXIST;
  GetSaveFileName(&ofn);
  std::error_code error;
  // With an error code a failed removal does not throw, and the rest of the gallery still gets
  // drawn.
  std::filesystem::remove_all(folder, error);

  // The clock's font chooser, asked for a face that Debian does not have.
  LOGFONT lf;
  lstrcpy(lf.lfFaceName, "Arial");
  // A negative height asks for the height of the characters rather than of the whole line cell.
  lf.lfHeight = -48;
  lf.lfWeight = FW_BOLD;
  CHOOSEFONT cf;
  cf.hwndOwner = owner;
  cf.lpLogFont = &lf;
  // CF_INITTOLOGFONTSTRUCT makes the dialog start from lf, and CF_LIMITSIZE puts the two size
  // limits below into effect.
  cf.Flags = CF_SCREENFONTS | CF_SHOWHELP | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS | CF_APPLY |
             CF_LIMITSIZE | CF_TTONLY;
  cf.rgbColors = RGB(128, 0, 0);
  cf.nSizeMin = 18;
  cf.nSizeMax = 72;
  ChooseFont(&cf);
}

// A help topic, once the viewer has painted it.
void ShowHelpTopic(HWND owner) {
  // The viewer is not modal and no idle message announces it. The loop after this call therefore
  // dispatches what is queued, painting included, until nothing is left, and then the picture is
  // taken.
  WinHelp(owner, "QUORVEL.HLP", HELP_CONTEXT, 281);
  MSG msg;
  while (PeekMessage(&msg, HWND(), 0, 0, PM_REMOVE)) DispatchMessage(&msg);
  HWND viewer = FindWindow(kHelpViewerClass, nullptr);
  if (!viewer) {
    std::fprintf(stderr, "quorvel-dialog-gallery: the help viewer did not open\n");
    ok = false;
    return;
  }
  SaveFramed(viewer, "help.png", 0);
  WinHelp(owner, "QUORVEL.HLP", HELP_QUIT, 0);
}

}  // namespace

// The driver has to be installed before the first window is made. After that the order is free
// except for openDropDown, which is set between the two runs of the gallery dialog.
int main(int argc, char** argv) {
  resources::InstallProgram();
  if (argc > 1) directory = argv[1];
  std::error_code error;
  // The error is not looked at here; a directory that could not be made shows up when the first
  // picture cannot be written.
  std::filesystem::create_directories(directory, error);
  platform::HeadlessOptions options;
  options.screen.width = 800;
  options.screen.height = 600;
  auto headless = std::make_unique<platform::HeadlessDriver>(options);
  // Taken before the move, which leaves the unique_ptr empty.
  driver = headless.get();
  platform::SetCurrentDriver(std::move(headless));
  driver->SetWallpaperColor(0x008080);

  WNDCLASS wc;
  wc.lpfnWndProc = OwnerProc;
  wc.lpszClassName = "GalleryOwner";
  RegisterClass(&wc);
  // Made without WS_VISIBLE, so it stays out of the pictures; it exists to receive the idle
  // messages of the dialogs it owns.
  HWND owner = CreateWindow("GalleryOwner", "Gallery", WS_POPUP, 0, 0, 10, 10, HWND(), HMENU(),
                            HINSTANCE(), nullptr);
  DialogBoxFromTemplate(HINSTANCE(), &kGallery, owner, GalleryProc, 0);
  openDropDown = true;
  DialogBoxFromTemplate(HINSTANCE(), &kGallery, owner, GalleryProc, 0);
  MessageBox(owner,
             "2 alarm changes will be undone; Are you sure you wish to proceed? The text of a "
             "message box is wrapped to a sensible width.",
             "Quorvel", MB_YESNOCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON2);
  ShowCommonDialogs(owner);
  ShowHelpTopic(owner);
  DestroyWindow(owner);
  return ok ? 0 : 1;
}

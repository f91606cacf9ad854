// GetOpenFileName and GetSaveFileName: a directory browser made of the platform's own dialog
// and controls. The file list shows the folder's files that match the chosen type (without
// regard to case: Linux names are case-sensitive, the patterns "*.wav" of the callers are
// not); the folder list has ".." and the sub-folders; the name field takes a name, a path
// relative to the folder shown, an absolute path, "~" for the home folder, or a pattern.
// The caller's buffer is written only with a path that fits, and only when one is chosen.
#include <fnmatch.h>
#include <pwd.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "commdlg/commdlg_internal.h"
#include "platform/kernel.h"

namespace fs = std::filesystem;

namespace platform::commdlg {
namespace {

// Opens the folder selected in the folder list, once the list has finished with the click.
constexpr UINT kOpenSelectedFolder = WM_USER + 100;

// Lives on the stack of RunFileDialog while the modal dialog runs; the dialog's window holds a
// plain pointer to it. `folder` and `patterns` decide what Fill lists, so code that changes either
// must call Fill again, or the lists show the old state.
struct FileDialog : HookedDialog {
  FileDialog(OPENFILENAME* record, bool saving)
      : HookedDialog(record, OFN_ENABLEHOOK), ofn(record), save(saving) {}

  OPENFILENAME* ofn;
  bool save;
  std::string title;
  std::vector<std::pair<std::string, std::string>> filters;  // description, patterns
  // Counts from 0, while nFilterIndex in the caller's record counts from 1; RunFileDialog and
  // Accept convert between them.
  size_t filterIndex = 0;
  fs::path folder;
  // Starts as the patterns of the chosen filter, but a pattern typed in the name field replaces it
  // without touching filterIndex.
  std::string patterns;
};

// Takes $HOME when it is set and not empty, then the user's entry in the password database, and
// the root as the last resort.
std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

// The error_code overload keeps a failed lookup from throwing; a failure simply reads as "not a
// folder".
bool IsFolder(const fs::path& p) {
  std::error_code error;
  return fs::is_directory(p, error);
}

bool Exists(const fs::path& p) {
  std::error_code error;
  return fs::exists(p, error);
}

bool HasWildcard(const std::string& s) {
  return s.find_first_of("*?") != std::string::npos;
}

// "*.*" means every file, as it always has, also one whose name has no dot.
bool Matches(const std::string& patterns, const std::string& name) {
  // Walks the list split at semicolons. With "*.wav; *.mid" the first round takes "*.wav" and sets
  // i to 6; the second takes " *.mid", trimmed below, and leaves i past the end. An empty list
  // also gets one round, in which the empty pattern matches nothing.
  size_t i = 0;
  while (i <= patterns.size()) {
    size_t end = patterns.find(';', i);
    if (end == std::string::npos) end = patterns.size();
    std::string p = patterns.substr(i, end - i);
    // For a piece made of spaces alone both searches return npos: the first erase empties the
    // string, and in the second npos + 1 wraps to 0.
    p.erase(0, p.find_first_not_of(' '));
    p.erase(p.find_last_not_of(' ') + 1);
    if (p == "*.*") p = "*";
    if (!p.empty() && fnmatch(p.c_str(), name.c_str(), FNM_CASEFOLD) == 0) return true;
    i = end + 1;
  }
  return false;
}

// Names that differ only in case, such as "Song" and "song", fall back to byte order. Without that
// they would compare equal, and std::sort promises no particular order for equal elements.
bool NameBefore(const std::string& a, const std::string& b) {
  int c = strcasecmp(a.c_str(), b.c_str());
  return c != 0 ? c < 0 : a < b;
}

// A typed path as a full one: "~" is the home folder, a relative path starts at the folder
// shown.
fs::path Resolve(const FileDialog& d, std::string text) {
  fs::path p;
  // For "~" alone, min keeps the offset at 1, the end of the string, since substr(2) would throw;
  // "~/music" leaves "music". "~ann" is not taken for a home folder but for a name in the folder
  // shown.
  if (text == "~" || text.rfind("~/", 0) == 0)
    p = fs::path(HomeFolder()) / text.substr(std::min<size_t>(2, text.size()));
  else if (!text.empty() && text[0] == '/')
    p = text;
  else
    p = d.folder / text;
  // Works on the text alone: "a/../b" becomes "b" without asking the disk. So names that do not
  // exist yet can be resolved, and a symbolic link in front of ".." is not followed.
  p = p.lexically_normal();
  // lexically_normal keeps a trailing slash, and parent_path and filename would then split
  // "/home/ann/" into "/home/ann" and an empty name. The root keeps its single slash.
  std::string s = p.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// The slash in the comparison stops /home/anna from being shown as "~a" when the home folder is
// /home/ann. A home folder of "/" is not shortened, or each absolute path would get a "~".
std::string Shown(const fs::path& folder) {
  std::string s = folder.string(), home = HomeFolder();
  if (home.size() > 1 && (s == home || s.rfind(home + "/", 0) == 0))
    return "~" + s.substr(home.size());
  return s;
}

// Rebuilds both lists and the folder label from the state; what the name field should show is left
// to the caller.
void Fill(HWND dialog, FileDialog& d) {
  std::vector<std::string> files, folders;
  std::error_code error;
  // A folder that cannot be opened gives empty lists, and an error halfway ends the loop with the
  // names read so far. Neither is reported to the user.
  for (fs::directory_iterator it(d.folder, fs::directory_options::skip_permission_denied, error),
       end;
       !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    // Names with a leading dot, hidden by Unix convention, stay out of both lists, but can still
    // be typed in the name field.
    if (name.empty() || name[0] == '.') continue;
    // Kept apart from `error`, which would end the loop: an entry whose kind cannot be read is
    // treated as a file, and the listing goes on.
    std::error_code kindError;
    if (it->is_directory(kindError))
      folders.push_back(name);
    else if (Matches(d.patterns, name))
      files.push_back(name);
  }
  std::sort(files.begin(), files.end(), NameBefore);
  std::sort(folders.begin(), folders.end(), NameBefore);
  // Inserted after the sort so that it stays on top. The root has no relative part and therefore
  // gets no "..".
  if (d.folder.has_relative_path()) folders.insert(folders.begin(), "..");

  auto refill = [&](int id, const std::vector<std::string>& names) {
    SendDlgItemMessage(dialog, id, LB_RESETCONTENT, 0, 0);
    for (const std::string& n : names)
      SendDlgItemMessage(dialog, id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n.c_str()));
  };
  refill(kFileListId, files);
  refill(kFolderListId, folders);
  SetDlgItemText(dialog, kFolderLabelId, Shown(d.folder).c_str());
}

// EM_SETSEL takes its range packed in lParam, and 0 to -1 is the whole text, so the next key typed
// replaces it.
void SetNameField(HWND dialog, const std::string& text) {
  SetDlgItemText(dialog, kFileNameEditId, text.c_str());
  SendDlgItemMessage(dialog, kFileNameEditId, EM_SETSEL, 0, MAKELPARAM(0, -1));
}

// Does not test the folder itself; the callers check IsFolder first. The name field gets the
// pattern in force, so a name typed there is dropped.
void OpenFolder(HWND dialog, FileDialog& d, const fs::path& folder) {
  d.folder = folder;
  Fill(dialog, d);
  SetNameField(dialog, d.patterns);
}

std::string ListText(HWND dialog, int id, int index) {
  char text[512] = {};
  // Gives an empty string when nothing is selected (LB_GETCURSEL is then negative) and for an
  // entry of 511 bytes or more: LB_GETTEXT is told no buffer size and would write past the end.
  if (index < 0 || SendDlgItemMessage(dialog, id, LB_GETTEXTLEN, index, 0) >= 511) return "";
  SendDlgItemMessage(dialog, id, LB_GETTEXT, index, reinterpret_cast<LPARAM>(text));
  return text;
}

void OpenSelectedFolder(HWND dialog, FileDialog& d) {
  int sel = static_cast<int>(SendDlgItemMessage(dialog, kFolderListId, LB_GETCURSEL, 0, 0));
  std::string name = ListText(dialog, kFolderListId, sel);
  if (name.empty()) return;
  // The list holds bare names, so each has to be joined to the folder shown, and ".." turned into
  // its parent. The IsFolder test below covers a folder that has gone since the list was filled.
  fs::path next = name == ".." ? d.folder.parent_path() : d.folder / name;
  if (IsFolder(next)) OpenFolder(dialog, d, next);
}

void Refuse(HWND dialog, const FileDialog& d, const std::string& text) {
  MessageBox(dialog, text.c_str(), d.title.c_str(), MB_OK | MB_ICONEXCLAMATION);
  HWND edit = GetDlgItem(dialog, kFileNameEditId);
  SetFocus(edit);
  SendMessage(edit, EM_SETSEL, 0, MAKELPARAM(0, -1));
}

// The name typed without an extension gets the default one (in lower case on save, as names
// are written here; on open the file that exists is taken).
fs::path WithDefaultExtension(const FileDialog& d, const fs::path& p) {
  const char* ext = d.ofn->lpstrDefExt;
  std::string name = p.filename().string();
  // The search starts at 1, so the leading dot of a name like ".profile" does not count as the
  // start of an extension.
  if (!ext || !*ext || name.find('.', 1) != std::string::npos) return p;
  std::string lower = ext;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // With "WAV" as the default, "song" gives "song.WAV" and "song.wav". Saving takes the second.
  // Opening prefers "song" itself, then "song.wav", then "song.WAV"; when none exists the
  // lower-case name is returned, and OnOk decides whether that is acceptable.
  fs::path asGiven = p.string() + "." + ext, inLower = p.string() + "." + lower;
  if (!d.save) {
    if (Exists(p)) return p;
    if (!Exists(inLower) && Exists(asGiven)) return asGiven;
  }
  return inLower;
}

// The last step of a choice. Both buffers are checked before either is written, so after a refusal
// the caller's record is unchanged and the dialog stays open.
bool Accept(HWND dialog, FileDialog& d, const fs::path& chosen) {
  OPENFILENAME& ofn = *d.ofn;
  std::string full = chosen.string(), name = chosen.filename().string();
  // Sizes count bytes including the NUL: "/tmp/a.wav" has 10 and needs an nMaxFile of at least 11.
  if (full.size() + 1 > ofn.nMaxFile) {
    Refuse(dialog, d,
           full + "\nThis path is too long: it has " + std::to_string(full.size()) +
               " characters, and at most " + std::to_string(ofn.nMaxFile ? ofn.nMaxFile - 1 : 0) +
               " fit. Choose a shorter name or folder.");
    return false;
  }
  if (ofn.lpstrFileTitle && name.size() + 1 > ofn.nMaxFileTitle) {
    Refuse(dialog, d, name + "\nThis name is too long; choose a shorter one.");
    return false;
  }
  std::memcpy(ofn.lpstrFile, full.c_str(), full.size() + 1);
  if (ofn.lpstrFileTitle) std::memcpy(ofn.lpstrFileTitle, name.c_str(), name.size() + 1);
  // For "/home/ann/song.wav", 18 bytes with a name of 8, the offset is 10. The dot is at 4 within
  // the name, so nFileExtension becomes 10 + 4 + 1 = 15, the "w".
  ofn.nFileOffset = static_cast<WORD>(full.size() - name.size());
  size_t dot = name.rfind('.');
  // Without an extension it points at the terminating NUL.
  ofn.nFileExtension = dot == std::string::npos || dot == 0
                           ? static_cast<WORD>(full.size())
                           : static_cast<WORD>(ofn.nFileOffset + dot + 1);
  ofn.nFilterIndex = static_cast<DWORD>(d.filterIndex + 1);
  // The check box is missing under OFN_HIDEREADONLY; the caller's OFN_READONLY bit then stays as
  // it came.
  if (HWND readOnly = GetDlgItem(dialog, kReadOnlyCheckId)) {
    bool checked = SendMessage(readOnly, BM_GETCHECK, 0, 0) == BST_CHECKED;
    ofn.Flags = checked ? (ofn.Flags | OFN_READONLY) : (ofn.Flags & ~OFN_READONLY);
  }
  EndDialog(dialog, IDOK);
  return true;
}

// Decides what OK means, in this order: open the folder selected in the list, go to a folder that
// was typed, apply a typed pattern, or accept a file. Each refusal returns with the dialog still
// open.
void OnOk(HWND dialog, FileDialog& d) {
  // Enter in the folder list arrives as IDOK with the focus still in the list. A click on the OK
  // button moves the focus to the button first, and then the name field counts.
  if (GetFocus() == GetDlgItem(dialog, kFolderListId)) {
    OpenSelectedFolder(dialog, d);
    return;
  }
  char buffer[4096] = {};
  GetDlgItemText(dialog, kFileNameEditId, buffer, sizeof buffer);
  std::string text = buffer;
  text.erase(0, text.find_first_not_of(' '));
  text.erase(text.find_last_not_of(' ') + 1);
  if (text.empty()) {
    MessageBeep(0);
    return;
  }
  fs::path p = Resolve(d, text);
  if (IsFolder(p)) {
    OpenFolder(dialog, d, p);
    return;
  }
  fs::path folder = p.parent_path();
  std::string name = p.filename().string();
  // Only the last part of the path is looked at for wildcards. The folder test comes before this,
  // so an existing folder with "*" or "?" in its name is opened instead.
  if (HasWildcard(name)) {
    // A pattern: list what it matches, in the folder it names.
    if (!IsFolder(folder)) {
      Refuse(dialog, d, Shown(folder) + "\nThis folder does not exist.");
      return;
    }
    // Stays in force while the user moves through folders, until another pattern or file type
    // replaces it.
    d.patterns = name;
    OpenFolder(dialog, d, folder);
    return;
  }
  if (!IsFolder(folder) && (d.ofn->Flags & OFN_PATHMUSTEXIST)) {
    Refuse(dialog, d, Shown(folder) + "\nThis folder does not exist. Check the path.");
    return;
  }
  // The extension is added before the checks that follow, so existence and overwriting are tested
  // on the name the caller will really get.
  p = WithDefaultExtension(d, p);
  bool exists = Exists(p);
  if (!d.save && !exists && (d.ofn->Flags & OFN_FILEMUSTEXIST)) {
    Refuse(dialog, d,
           Shown(p) + "\nThis file does not exist. Check the name and the folder, and try again.");
    return;
  }
  // An answer other than Yes goes back to the dialog with the typed name still in the field.
  if (d.save && exists && (d.ofn->Flags & OFN_OVERWRITEPROMPT)) {
    std::string ask = Shown(p) + " already exists.\nDo you want to replace it?";
    if (MessageBox(dialog, ask.c_str(), d.title.c_str(), MB_YESNO | MB_ICONEXCLAMATION) !=
        IDYES)
      return;
  }
  // Making a new file needs write permission on its folder, while writing to an existing one does
  // not, so this is tested for new names alone.
  if (d.save && !exists && IsFolder(folder) && access(folder.c_str(), W_OK) != 0) {
    Refuse(dialog, d, Shown(folder) + "\nA file cannot be made in this folder. Choose another.");
    return;
  }
  Accept(dialog, d, p);
}

void OnFileType(HWND dialog, FileDialog& d) {
  auto sel = SendDlgItemMessage(dialog, kFileTypeComboId, CB_GETCURSEL, 0, 0);
  if (sel < 0 || static_cast<size_t>(sel) >= d.filters.size()) return;
  d.filterIndex = static_cast<size_t>(sel);
  d.patterns = d.filters[d.filterIndex].second;
  char buffer[512] = {};
  GetDlgItemText(dialog, kFileNameEditId, buffer, sizeof buffer);
  Fill(dialog, d);
  // A name the user has typed survives a change of type; an empty field or an old pattern gives
  // way to the new pattern.
  if (!buffer[0] || HasWildcard(buffer)) SetNameField(dialog, d.patterns);
}

void OnCommand(HWND dialog, FileDialog& d, int id, UINT code) {
  switch (id) {
    case IDOK:
      OnOk(dialog, d);
      break;
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      break;
    case kFileListId:
      if (code == LBN_SELCHANGE || code == LBN_DBLCLK) {
        int sel = static_cast<int>(SendDlgItemMessage(dialog, kFileListId, LB_GETCURSEL, 0, 0));
        std::string name = ListText(dialog, kFileListId, sel);
        if (!name.empty()) SetDlgItemText(dialog, kFileNameEditId, name.c_str());
        // OnOk reads the name back from the field filled just above, so a double-click passes the
        // same checks as a typed name.
        if (code == LBN_DBLCLK) OnOk(dialog, d);
      }
      break;
    case kFolderListId:
      // A click opens a folder (the keyboard's arrows only move the selection; Enter opens).
      if ((code == LBN_SELCHANGE && GetKeyState(VK_LBUTTON) < 0) || code == LBN_DBLCLK)
        PostMessage(dialog, kOpenSelectedFolder, 0, 0);
      break;
    case kFileTypeComboId:
      if (code == CBN_SELCHANGE) OnFileType(dialog, d);
      break;
    default:
      break;
  }
}

// CommonDialogTurn calls this before it gives the hook WM_INITDIALOG, so a hook finds the lists
// and fields filled and can still change them.
void Init(HWND dialog, FileDialog& d) {
  OPENFILENAME& ofn = *d.ofn;
  for (HWND combo = GetDlgItem(dialog, kFileTypeComboId); const auto& f : d.filters)
    SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.first.c_str()));
  SendDlgItemMessage(dialog, kFileTypeComboId, CB_SETCURSEL, d.filterIndex, 0);
  if (ofn.Flags & OFN_READONLY) CheckDlgButton(dialog, kReadOnlyCheckId, BST_CHECKED);

  // The folder: that of a path offered in the buffer, else the initial one, else home.
  std::string offered(ofn.lpstrFile, strnlen(ofn.lpstrFile, ofn.nMaxFile));
  std::string name = offered;
  // Set before Resolve is called below, because a relative path in the buffer starts at d.folder.
  d.folder = HomeFolder();
  if (ofn.lpstrInitialDir && IsFolder(ofn.lpstrInitialDir))
    d.folder = fs::path(ofn.lpstrInitialDir).lexically_normal();
  // With /home/ann as the folder so far, "music/a.wav" gives the folder /home/ann/music and the
  // name "a.wav". If that folder does not exist, the whole offered text stays in the name field.
  if (offered.find('/') != std::string::npos || offered.rfind("~", 0) == 0) {
    fs::path p = Resolve(d, offered);
    if (IsFolder(p.parent_path())) {
      d.folder = p.parent_path();
      name = p.filename().string();
    }
  }
  Fill(dialog, d);
  HWND edit = GetDlgItem(dialog, kFileNameEditId);
  SendMessage(edit, EM_LIMITTEXT, 1023, 0);
  SetNameField(dialog, name.empty() || HasWildcard(name) ? d.patterns : name);
  SetFocus(edit);
}

BOOL CALLBACK FileDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Needs no value here: CommonDialogTurn sets it first thing, whatever the message.
  BOOL answer;
  FileDialog* d = CommonDialogTurn(dialog, message, wParam, lParam, Init, &answer);
  if (!d) return answer;
  switch (message) {
    case WM_COMMAND:
      // WM_COMMAND has the 16-bit Windows layout here: the notification code is in the high word
      // of lParam, not of wParam as in Win32.
      OnCommand(dialog, *d, static_cast<int>(LOWORD(wParam)),
                static_cast<UINT>(HIWORD(lParam)));
      return TRUE;
    case kOpenSelectedFolder:
      OpenSelectedFolder(dialog, *d);
      return TRUE;
    default:
      return FALSE;
  }
}

// Reads pairs of strings up to an empty one: "Waves", "*.wav", "All", "*.*" give two filters. A
// description without patterns ends the reading and is dropped. The result is never empty, which
// RunFileDialog relies on when it computes size() - 1.
std::vector<std::pair<std::string, std::string>> FiltersOf(LPCSTR filter) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const char* p = filter; p && *p;) {
    std::string description = p;
    p += description.size() + 1;
    if (!*p) break;
    std::string patterns = p;
    p += patterns.size() + 1;
    out.emplace_back(description, patterns);
  }
  if (out.empty()) out.emplace_back("All Files (*.*)", "*.*");
  return out;
}

BOOL RunFileDialog(LPOPENFILENAME ofn, bool save) {
  if (!RecordOfItsSize(ofn)) return FALSE;
  // Init reads this buffer and Accept writes it, so a call without one is turned down before a
  // window appears.
  if (!ofn->lpstrFile || ofn->nMaxFile == 0) {
    SetExtendedError(CDERR_INITIALIZATION);
    return FALSE;
  }
  FileDialog d(ofn, save);
  d.title = ofn->lpstrTitle && *ofn->lpstrTitle ? ofn->lpstrTitle : save ? "Save As" : "Open";
  d.filters = FiltersOf(ofn->lpstrFilter);
  // Both 0 (none given) and 1 pick the first filter, and a number past the end is held to the
  // last: 5 with two filters gives min(4, 1) = 1.
  d.filterIndex = std::min<size_t>(ofn->nFilterIndex ? ofn->nFilterIndex - 1 : 0,
                                   d.filters.size() - 1);
  d.patterns = d.filters[d.filterIndex].second;

  // The order is the Tab order, and the & letter of a label moves the focus to the next tab stop,
  // so a label must stay ahead of its control. Positions are in dialog units, inside the 270 by
  // 140 given below.
  std::vector<DialogControl> controls = {
      {kStaticClass, "File &Name:", -1, WS_VISIBLE | SS_LEFT, 6, 6, 90, 9},
      {kEditClass, "", kFileNameEditId, kTab | WS_BORDER | ES_AUTOHSCROLL, 6, 16, 100, 12},
      {kListBoxClass, "", kFileListId, kList, 6, 32, 100, 76},
      {kStaticClass, "&Folders:", -1, WS_VISIBLE | SS_LEFT | WS_GROUP, 114, 6, 92, 9},
      {kStaticClass, "", kFolderLabelId, WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX, 114, 18,
       92, 9},
      {kListBoxClass, "", kFolderListId, kList, 114, 32, 92, 76},
      {kStaticClass, "List Files of &Type:", -1, WS_VISIBLE | SS_LEFT | WS_GROUP, 6, 112, 100,
       9},
      {kComboBoxClass, "", kFileTypeComboId, kTab | WS_VSCROLL | CBS_DROPDOWNLIST, 6, 122, 100,
       60},
      {kButtonClass, "OK", IDOK, kTab | WS_GROUP | BS_DEFPUSHBUTTON, 214, 6, 50, 14},
      {kButtonClass, "Cancel", IDCANCEL, kTab, 214, 24, 50, 14},
  };
  if (ofn->Flags & OFN_SHOWHELP)
    controls.push_back({kButtonClass, "&Help", kHelpButtonId, kTab, 214, 46, 50, 14});
  if (!(ofn->Flags & OFN_HIDEREADONLY))
    controls.push_back(
        {kButtonClass, "&Read Only", kReadOnlyCheckId, kTab | BS_AUTOCHECKBOX, 114, 123, 92, 10});
  return RunCommonDialog(ofn->hInstance, ofn->hwndOwner, d.title.c_str(), SIZE{270, 140},
                         controls, FileDialogProc, reinterpret_cast<LPARAM>(&d));
}

}  // namespace
}  // namespace platform::commdlg

BOOL GetOpenFileName(LPOPENFILENAME ofn) {
  return platform::commdlg::RunFileDialog(ofn, false);
}

BOOL GetSaveFileName(LPOPENFILENAME ofn) {
  return platform::commdlg::RunFileDialog(ofn, true);
}

// GetOpenFileName and GetSaveFileName over a real folder: what the lists show, walking the
// folders, typed paths, the refusals, the overwrite question, the hook and the owner's timer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common_dialog_session.h"
#include "platform/commdlg.h"
#include "support/temp_dir.h"

using namespace dialog_test;
using namespace quorvel::test;
namespace fs = std::filesystem;

namespace {

// A folder of sound files for one test, removed with everything in it afterwards.
struct SoundFolder {
  // Must stay above path, which is initialised from it: members are built in the order of their
  // declaration.
  quorvel::test::TempDir dir{"commdlg-test"};
  const std::string path = dir.path();
  SoundFolder() {
    // Chosen to tell the filters apart: wave files in both letter cases, files of other types, one
    // hidden wave file, one name without an extension and two levels of sub-folders.
    for (const char* f : {"bell.wav", "SOUND.WAV", "notes.txt", "chime.mid", "sub/inner.wav",
                          "sub/deeper/x.wav", ".hidden.wav", "README"}) {
      // Makes the folders a nested name needs. For a name at the top the parent already exists,
      // which is not an error.
      fs::create_directories(fs::path(path + "/" + f).parent_path());
      std::ofstream(path + "/" + f) << "RIFF";
    }
  }
};

// Also the caption by which the tests look up the dialog's message boxes.
constexpr const char* kCaption = "Select Wave File";
constexpr DWORD kOpenFlags =
    OFN_HIDEREADONLY | OFN_SHOWHELP | OFN_ENABLEHOOK | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
// Leaves out OFN_FILEMUSTEXIST, because a new name is a normal answer when saving, and asks for
// the overwrite question instead.
constexpr DWORD kSaveFlags =
    OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_SHOWHELP | OFN_ENABLEHOOK | OFN_PATHMUSTEXIST;

// The program thread's side: the caller's record and buffer, and what the hook saw.
char fileBuffer[160];
// What the session sets up for the call is kept in globals because the call runs in the callback
// given to Start, and the tests read the record and buffer again once it has returned.
DWORD maxFile = sizeof fileBuffer;
OPENFILENAME ofn;
std::vector<std::pair<UINT, int>> hookSeen;  // message, control id for WM_COMMAND
// Owns the text that lpstrInitialDir points to, so the pointer stays good while the dialog is
// open.
std::string folderForTest;

std::vector<int> filterCodesOfF1;
HHOOK filterHook;

// Notes which filter code came with an F1 key press and passes each call on, so it observes
// without swallowing anything. The code is tested before the message is looked at, as negative
// codes have to go straight to the next hook.
LRESULT CALLBACK F1Filter(int code, WPARAM wParam, LPARAM lParam) {
  auto* msg = reinterpret_cast<MSG*>(lParam);
  if (code >= 0 && msg->message == WM_KEYDOWN && msg->wParam == VK_F1)
    filterCodesOfF1.push_back(code);
  return CallNextHookEx(filterHook, code, wParam, lParam);
}

// A return of 1 tells the dialog that the hook has dealt with the message. That is done for the
// Help button alone; with 0 for the rest, the dialog goes on with its own handling.
UINT CALLBACK RecordingHook(HWND, UINT message, WPARAM wParam, LPARAM) {
  hookSeen.push_back({message, message == WM_COMMAND ? static_cast<int>(LOWORD(wParam)) : 0});
  return message == WM_COMMAND && LOWORD(wParam) == kHelpButtonId ? 1 : 0;
}

// Opens one file dialog over a fresh SoundFolder and leaves it open for the test to drive. The
// constructor fills the globals before Start, whose callback reads them. programResult stays at
// -100 while the call has not returned, which is how tests tell an open dialog from a finished
// one.
struct FileDialogSession : CommonDialogSession {
  SoundFolder folder;

  // roomPastFolder: nMaxFile is the folder's length plus this (0: the whole buffer).
  FileDialogSession(bool save, const char* initialDir = nullptr, const char* offered = "",
                    size_t roomPastFolder = 0) {
    folderForTest = initialDir ? initialDir : folder.path;
    // With "/bell.wav" and its NUL as the room, this is the folder's length plus 10: bell.wav just
    // fits, while SOUND.WAV needs 11.
    maxFile = roomPastFolder ? static_cast<DWORD>(folder.path.size() + roomPastFolder)
                             : static_cast<DWORD>(sizeof fileBuffer);
    // The filler makes stray writes visible: any byte the dialog changes behind the offered text
    // no longer matches a copy taken earlier.
    std::memset(fileBuffer, '#', sizeof fileBuffer);
    std::strcpy(fileBuffer, offered);
    const char* title = save ? "MIDI File Save As" : kCaption;
    Start(title, [save, title](HWND o) {
      // Ticks once a second in the owner window, so a test can check that the modal dialog does
      // not stop the owner's timers.
      SetTimer(o, 7, 1000, nullptr);
      filterHook = SetWindowsHookEx(WH_MSGFILTER, F1Filter, HINSTANCE(), GetCurrentTask());
      ofn = OPENFILENAME();
      ofn.hwndOwner = o;
      // The filter is a list of description and pattern pairs that ends with an empty string. The
      // \0 written last and the literal's own terminator together make that end.
      ofn.lpstrFilter = save ? "Midi Files(*.MID)\0*.mid\0" : "Wave Files(*.WAV)\0*.wav\0";
      // Filters are counted from 1, so this picks the first and only pair.
      ofn.nFilterIndex = 1;
      ofn.lpstrFile = fileBuffer;
      ofn.nMaxFile = maxFile;
      ofn.lpstrInitialDir = folderForTest.c_str();
      ofn.lpstrTitle = title;
      ofn.lpstrDefExt = save ? "MID" : "WAV";
      ofn.Flags = save ? kSaveFlags : kOpenFlags;
      ofn.lpfnHook = RecordingHook;
      return save ? GetSaveFileName(&ofn) : GetOpenFileName(&ofn);
    });
  }
  // The body of a destructor runs before the members are destroyed, so the dialog is closed while
  // the folder it shows still exists.
  ~FileDialogSession() { End(); }  // the program ends before its folder goes
  void Enter(const std::string& text) {
    TypeOver(kFileNameEditId, text);
    Press(s(), VK_RETURN);
  }
  std::string Path(const std::string& rel) { return folder.path + "/" + rel; }
};

TEST(FileOpenDialog, ListsTheWaveFilesWhateverTheirCaseAndTheSubFolders) {
  FileDialogSession f(false);
  ASSERT_TRUE(f.Dialog());
  // Sorting ignores case: by byte value the capital S would come before the b. The hidden wave
  // file is left out although it matches the pattern.
  EXPECT_EQ(f.List(kFileListId), (std::vector<std::string>{"bell.wav", "SOUND.WAV"}));
  EXPECT_EQ(f.List(kFolderListId), (std::vector<std::string>{"..", "sub"}));
  EXPECT_EQ(ComboEntries(f.s(), f.Item(kFileTypeComboId)),
            std::vector<std::string>{"Wave Files(*.WAV)"});
  EXPECT_EQ(ControlText(f.s(), f.Item(kFileNameEditId)), "*.wav");
  EXPECT_TRUE(f.Item(kHelpButtonId)) << "OFN_SHOWHELP";
  EXPECT_FALSE(f.Item(kReadOnlyCheckId)) << "OFN_HIDEREADONLY";
  EXPECT_FALSE(f.s().IsEnabled(owner)) << "the dialog is modal";
}

TEST(FileOpenDialog, WalksIntoASubFolderAndBack) {
  FileDialogSession f(false);
  // Entry 0 is "..", which leads the list.
  f.ClickEntry(kFolderListId, 1);  // "sub"
  EXPECT_EQ(f.List(kFileListId), std::vector<std::string>{"inner.wav"});
  EXPECT_EQ(f.List(kFolderListId), (std::vector<std::string>{"..", "deeper"}));
  EXPECT_NE(ControlText(f.s(), f.Item(kFolderLabelId)).find("/sub"), std::string::npos);
  // Back up with the keyboard: the arrows move, Enter opens.
  ClickControl(f.s(), f.Item(kFileNameEditId));
  // Two tab stops lead from the name field to the folder list. The assertion after them guards the
  // key presses that follow, which would otherwise go to another control.
  Press(f.s(), VK_TAB);
  Press(f.s(), VK_TAB);
  ASSERT_TRUE(HasFocus(f.s(), f.Item(kFolderListId)));
  // Moves the selection to ".." at the top. The file list must still show the sub-folder, as
  // moving alone opens nothing.
  Press(f.s(), VK_HOME);
  EXPECT_EQ(f.List(kFileListId), std::vector<std::string>{"inner.wav"}) << "arrows do not open";
  Press(f.s(), VK_RETURN);
  EXPECT_EQ(f.List(kFileListId), (std::vector<std::string>{"bell.wav", "SOUND.WAV"}));
  EXPECT_TRUE(f.Dialog()) << "Enter in the folder list opens, it does not choose";
}

struct Typed {
  const char* text;
  const char* chosen;  // relative to the folder
};

// gtest finds this function by its name and uses it to show the typed text when a case fails, in
// place of the raw bytes of the struct.
void PrintTo(const Typed& t, std::ostream* os) {
  *os << '"' << t.text << '"';
}

class FileOpenTypedPath : public testing::TestWithParam<Typed> {};

TEST_P(FileOpenTypedPath, IsTakenFromTheFolderShown) {
  FileDialogSession f(false);
  std::string text = GetParam().text;
  // The test folder's name is not known when the parameter table is built, so "ABS" stands in for
  // it. substr(3) keeps the slash: "ABS/sub/deeper/x.wav" becomes the folder followed by
  // "/sub/deeper/x.wav".
  if (text.rfind("ABS/", 0) == 0) text = f.folder.path + text.substr(3);
  // Set after the dialog has opened, so the tilde has to be resolved when the name is entered.
  if (text.rfind("~", 0) == 0) setenv("HOME", f.folder.path.c_str(), 1);
  f.Enter(text);
  EXPECT_EQ(programResult, TRUE);
  std::string expected = f.Path(GetParam().chosen);
  EXPECT_STREQ(fileBuffer, expected.c_str());
  // The dot is looked for from the start of the name, so that one in a folder's name does not
  // count. For a folder /tmp/q, "/tmp/q/bell.wav" has its name at 7, its dot at 11 and its
  // extension at 12. "/tmp/q/README" has no dot, so the extension offset is its length, 13.
  size_t nameAt = expected.rfind('/') + 1, dot = expected.find('.', nameAt);
  EXPECT_EQ(ofn.nFileOffset, nameAt);
  EXPECT_EQ(ofn.nFileExtension, dot == std::string::npos ? expected.size() : dot + 1)
      << "after the dot, or at the NUL";
  EXPECT_EQ(ofn.nFilterIndex, 1u);
}

// Beyond plain names the cases cover a path with ".." that comes back folded, names completed with
// the default extension, one of them finding a file in capitals, and README, which exists as typed
// and is taken without an extension.
INSTANTIATE_TEST_SUITE_P(FileOpenDialog, FileOpenTypedPath,
                         testing::Values(Typed{"bell.wav", "bell.wav"},
                                         Typed{"sub/inner.wav", "sub/inner.wav"},
                                         Typed{"sub/deeper/../inner.wav", "sub/inner.wav"},
                                         Typed{"ABS/sub/deeper/x.wav", "sub/deeper/x.wav"},
                                         Typed{"~/SOUND.WAV", "SOUND.WAV"},
                                         Typed{"bell", "bell.wav"},
                                         Typed{"SOUND", "SOUND.WAV"},
                                         Typed{"README", "README"}));

TEST(FileOpenDialog, TypedFolderOrPatternChangesTheList) {
  FileDialogSession f(false);
  f.Enter("sub");
  EXPECT_EQ(f.List(kFileListId), std::vector<std::string>{"inner.wav"});
  // Counts from the folder now shown, which is sub, so it goes up one level and changes the
  // pattern in the same step. The capitals still match notes.txt.
  f.Enter("../*.TXT");
  EXPECT_EQ(f.List(kFileListId), std::vector<std::string>{"notes.txt"});
  EXPECT_TRUE(f.Dialog());
  EXPECT_EQ(fileBuffer[0], '\0') << "nothing chosen yet";
}

TEST(FileOpenDialog, RefusesAMissingFileAndKeepsTheBuffer) {
  FileDialogSession f(false);
  f.Enter("missing.wav");
  HWND box = TopMessageBox(f.s(), kCaption);
  ASSERT_TRUE(box);
  // 0xFFFF is -1 as a 16-bit id, the usual one for static text, and here it finds the box's
  // message.
  EXPECT_NE(ControlText(f.s(), DialogItem(f.s(), box, 0xFFFF)).find("missing.wav"),
            std::string::npos);
  AnswerMessageBox(f.s(), IDOK);
  EXPECT_TRUE(f.Dialog()) << "the dialog stays for another try";
  EXPECT_EQ(programResult, -100);
  // Here the folder is missing as well, so this reaches the path check and not just the one for
  // the file.
  f.Enter("nowhere/bell.wav");
  ASSERT_TRUE(TopMessageBox(f.s(), kCaption)) << "OFN_PATHMUSTEXIST";
  AnswerMessageBox(f.s(), IDOK);
  ClickControl(f.s(), f.Item(IDCANCEL));
  EXPECT_EQ(programResult, FALSE);
  EXPECT_EQ(fileBuffer[0], '\0');
  EXPECT_EQ(CommDlgExtendedError(), 0u) << "a cancel is no error";
}

TEST(FileOpenDialog, RefusesAPathLongerThanTheBufferAndWritesNothing) {
  // Room for the folder, "/bell.wav" and its NUL: "/SOUND.WAV" is one too long.
  FileDialogSession f(false, nullptr, "old.wav", std::strlen("/bell.wav") + 1);
  // Copied after the dialog has opened, so what is compared later is what the refused and the
  // accepted names did to the buffer.
  char before[sizeof fileBuffer];
  std::memcpy(before, fileBuffer, sizeof before);
  f.Enter("SOUND.WAV");
  HWND box = TopMessageBox(f.s(), kCaption);
  ASSERT_TRUE(box);
  EXPECT_NE(ControlText(f.s(), DialogItem(f.s(), box, 0xFFFF)).find("too long"),
            std::string::npos);
  AnswerMessageBox(f.s(), IDOK);
  EXPECT_TRUE(f.Dialog());
  EXPECT_EQ(std::memcmp(before, fileBuffer, sizeof before), 0);
  f.Enter("bell.wav");
  EXPECT_EQ(programResult, TRUE) << "a path that fits exactly is taken";
  EXPECT_EQ(std::string(fileBuffer), f.Path("bell.wav"));
  // Compares what lies behind the path and its NUL, up to the end of the real array. Those bytes
  // must be as they were before the call returned.
  EXPECT_EQ(std::memcmp(before + f.Path("bell.wav").size() + 1,
                        fileBuffer + f.Path("bell.wav").size() + 1,
                        sizeof before - f.Path("bell.wav").size() - 1),
            0)
      << "nothing written past nMaxFile";
}

TEST(FileOpenDialog, OffersThePathInTheBufferAndCancelWritesNothing) {
  // Declared before the session so that it is destroyed after it, and the dialog does not lose the
  // folder it is showing.
  SoundFolder other;
  std::string offered = other.path + "/sub/inner.wav";
  // The session's own folder is still passed as the initial one, yet the other folder's files are
  // listed: a path in the buffer takes precedence.
  FileDialogSession f(false, nullptr, offered.c_str());
  EXPECT_EQ(ControlText(f.s(), f.Item(kFileNameEditId)), "inner.wav");
  EXPECT_EQ(f.List(kFileListId), std::vector<std::string>{"inner.wav"});
  char before[sizeof fileBuffer];
  std::memcpy(before, fileBuffer, sizeof before);
  Press(f.s(), VK_ESCAPE);
  EXPECT_EQ(programResult, FALSE);
  EXPECT_EQ(std::memcmp(before, fileBuffer, sizeof before), 0);
}

TEST(FileOpenDialog, StartsInTheHomeFolderWhenTheInitialOneIsMissing) {
  SoundFolder home;
  // Needed before the session starts, as the fallback folder is settled while the dialog opens.
  setenv("HOME", home.path.c_str(), 1);
  FileDialogSession f(false, "/no/such/folder");
  EXPECT_EQ(ControlText(f.s(), f.Item(kFolderLabelId)), "~");
  EXPECT_EQ(f.List(kFileListId), (std::vector<std::string>{"bell.wav", "SOUND.WAV"}));
}

TEST(FileOpenDialog, HookSeesInitDialogFirstAndHandlesHelp) {
  FileDialogSession f(false);
  ASSERT_FALSE(hookSeen.empty());
  EXPECT_EQ(hookSeen.front().first, static_cast<UINT>(WM_INITDIALOG));
  ClickControl(f.s(), f.Item(kHelpButtonId));
  ASSERT_FALSE(hookSeen.empty());
  bool sawHelp = false;
  // The hook sees many other messages, so the whole record is searched for the Help command
  // instead of expecting it at a fixed place.
  for (auto [m, id] : hookSeen) sawHelp |= m == WM_COMMAND && id == kHelpButtonId;
  EXPECT_TRUE(sawHelp);
  EXPECT_TRUE(f.Dialog()) << "the hook handled Help; the dialog goes on";
  // A command the hook leaves alone reaches the dialog.
  ClickControl(f.s(), f.Item(IDCANCEL));
  EXPECT_FALSE(f.Dialog());
}

TEST(FileOpenDialog, OwnerTimerAndIdleMessagesGoOnWhileOpen) {
  FileDialogSession f(false);
  size_t before = OfKind(ownerSeen, WM_TIMER).size();
  f.s().AdvanceBy(std::chrono::milliseconds(5000));
  // Five seconds at one tick a second give at least five more timer messages, counted from those
  // seen before.
  EXPECT_GE(OfKind(ownerSeen, WM_TIMER).size(), before + 5);
  EXPECT_FALSE(OfKind(ownerSeen, WM_ENTERIDLE).empty());
}

TEST(FileOpenDialog, RunsTheMessageFilterHooksSoF1Reaches) {
  FileDialogSession f(false);
  Press(f.s(), VK_F1);
  // The exact comparison means that the filter ran once for the key press and was told that it
  // came from a dialog box.
  EXPECT_EQ(filterCodesOfF1, std::vector<int>{MSGF_DIALOGBOX});
}

TEST(FileSaveDialog, AsksBeforeReplacingAFileAndNamesIt) {
  FileDialogSession f(true);
  EXPECT_EQ(f.List(kFileListId), std::vector<std::string>{"chime.mid"});
  f.Enter("chime.mid");
  HWND box = TopMessageBox(f.s(), "MIDI File Save As");
  ASSERT_TRUE(box);
  EXPECT_NE(ControlText(f.s(), DialogItem(f.s(), box, 0xFFFF)).find("chime.mid already exists"),
            std::string::npos);
  // Answering No leads back to the dialog with the call still pending, so another name can be
  // tried.
  AnswerMessageBox(f.s(), IDNO);
  EXPECT_TRUE(f.Dialog());
  EXPECT_EQ(programResult, -100);
  // Without an extension no such file exists. The question appears because the name has become
  // chime.mid by the time the dialog looks for it.
  f.Enter("chime");
  ASSERT_TRUE(TopMessageBox(f.s(), "MIDI File Save As")) << "the default extension is added first";
  AnswerMessageBox(f.s(), IDYES);
  EXPECT_EQ(programResult, TRUE);
  EXPECT_EQ(std::string(fileBuffer), f.Path("chime.mid"));
}

TEST(FileSaveDialog, AddsTheDefaultExtensionToANewName) {
  FileDialogSession f(true);
  f.Enter("sub/quarter");
  EXPECT_EQ(programResult, TRUE);
  // The added ending is in lower case although lpstrDefExt says "MID".
  EXPECT_EQ(std::string(fileBuffer), f.Path("sub/quarter.mid"));
  EXPECT_FALSE(fs::exists(f.Path("sub/quarter.mid"))) << "choosing a name writes no file";
}

TEST(FileDialog, RefusesABadRecordWithTheReason) {
  OPENFILENAME bad;
  // No session is running here: both calls must return with their error before any dialog would
  // open.
  bad.lpstrFile = nullptr;
  EXPECT_FALSE(GetOpenFileName(&bad));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_INITIALIZATION);
  // The file pointer is still null at this point, so getting the size error shows that the
  // record's size is checked before its buffer.
  bad.lStructSize = 3;
  EXPECT_FALSE(GetSaveFileName(&bad));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
}

}  // namespace

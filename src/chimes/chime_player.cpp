#include "chimes/chime_player.h"

#include <cerrno>
#include <cstring>

#include "common/app_state.h"
#include "common/dialog_services.h"
#include "common/help.h"
#include "common/low_resources.h"
#include "common/text_ring.h"
#include "platform/commdlg.h"
#include "platform/dialogs.h"
#include "platform/kernel.h"
#include "platform/mmsystem.h"
#include "platform/user.h"
#include "schedule/time_snapshot.h"
#include "settings/settings_file.h"

ChimePlayerRecord ChimePlayer;
char* SaveAsPath = nullptr;

namespace {

constexpr uint16_t kUsableChannels = 0x71FF;  // the channels numbered 1-9 and 13-15
constexpr int kSaveFilterText = 421;
// The table's texts are those of the original program, which said nothing here.
constexpr char kSaveFailedText[] =
    "The MIDI file %s could not be written: %s. Nothing was saved under that name.";
constexpr int kSaveAsHelpContext = 299;
constexpr DWORD kSaveFlags =
    OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_SHOWHELP | OFN_ENABLEHOOK | OFN_PATHMUSTEXIST;

void ShowStop(HWND owner, LPCSTR text) {
  MessageBox(owner, text, kMessageCaption, MB_OK | MB_ICONSTOP);
}

UINT SaveDialogHook(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ENTERIDLE) {
    UpdateHintLine(wParam, HWND(static_cast<uint32_t>(LOWORD(lParam))),
                   DisplaySettings.TimeFormat == kTwentyFourHourFormat,
                   TimeSnapshot.local.tm_year + 1900);
  }
  if (message == WM_COMMAND && LOWORD(wParam) == kHelpButtonId) {
    ShowHelp(kSaveAsHelpContext);
    return 1;
  }
  return 0;
}

// An export the writer could not finish: the user chose the name, so the user is told.
void ReportSaveFailure(HWND dialog, int reason) {
  ChimePlayer.pendingTestQuarter = -1;
  char text[kTextBufferSize * 2];
  wsprintf(text, kSaveFailedText, ChimeFilePath, std::strerror(reason));
  ShowStop(dialog, text);
}

// Opens the written file, plays it with a notice to the clock and reads the port it plays to.
// 0 with the port; 1 after an error, which has been reported.
int StartSequencer(UINT& port) {
  YieldToOtherTasks();
  MCI_OPEN_PARMS open;
  open.lpstrDeviceType = "sequencer";
  open.lpstrElementName = ChimeFilePath;
  if (ReportMciError(mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT | MCI_WAIT,
                                    reinterpret_cast<DWORD_PTR>(&open))))
    return 1;
  ChimePlayer.isSequencerOpen = 1;
  YieldToOtherTasks();
  ChimePlayer.sequencerDevice = static_cast<uint16_t>(open.wDeviceID);
  MCI_PLAY_PARMS play;
  play.dwCallback = AppState.clockWindow.value;
  if (ReportMciError(mciSendCommand(ChimePlayer.sequencerDevice, MCI_PLAY, MCI_NOTIFY,
                                    reinterpret_cast<DWORD_PTR>(&play))))
    return 1;
  ChimePlayer.isChimePlaying = 1;
  YieldToOtherTasks();
  MCI_STATUS_PARMS status;
  status.dwItem = MCI_SEQ_STATUS_PORT;
  if (ReportMciError(mciSendCommand(ChimePlayer.sequencerDevice, MCI_STATUS,
                                    MCI_STATUS_ITEM | MCI_WAIT,
                                    reinterpret_cast<DWORD_PTR>(&status))))
    return 1;
  port = static_cast<UINT>(status.dwReturn);
  return 0;
}

}  // namespace

int InitChimePlayer(HWND) {
  const HLOCAL file = LocalAlloc(LPTR, kChimePathSize);
  const HLOCAL saveAs = file ? LocalAlloc(LPTR, kChimePathSize) : HLOCAL();
  if (!saveAs) {
    if (file) LocalFree(file);
    return AbortOnLowResources();
  }
  ChimeFilePath = static_cast<char*>(LocalLock(file));
  SaveAsPath = static_cast<char*>(LocalLock(saveAs));
  // Without a MIDI output the chimes are off until the program ends; the file is not told.
  if (ChimeSettings.Enable && midiOutGetNumDevs() == 0) ChimeSettings.Enable = 0;
  return AppState.alive;
}

int CheckChimeChannels(UINT port) {
  MIDIOUTCAPS caps;
  if (midiOutGetDevCaps(port, &caps, sizeof caps) != MMSYSERR_NOERROR) return -1;
  const uint16_t available = caps.wChannelMask & kUsableChannels;
  ChannelSlotTable.count = 0;
  for (uint8_t channel = 0; channel < 16; ++channel) {
    if (available & (1u << channel)) ChannelSlotTable.channels[ChannelSlotTable.count++] = channel;
  }
  return (available & ChannelsUsedMask) == ChannelsUsedMask ? 1 : 0;
}

int PlayChime(ChimeQuarter quarter, int automatic) {
  const HWND dialog = OpenDialogs.chimesSetupDialog;
  // While the setup dialog is open the clock does not cut a chime off: its quarter is dropped.
  if (dialog && automatic && ChimePlayer.isChimePlaying) return 0;
  StopChime();
  if (!ChimeFilePath) return 0;
  const bool chosen = !automatic && ChimePlayer.saveAsRequested && dialog;
  if (chosen) {
    if (!ChooseChimeSaveFile(dialog)) return 0;
    lstrcpy(ChimeFilePath, SaveAsPath);
  } else {
    ChimeFilePath[0] = 0;
  }
  // Twice at most: the second file uses only channels the port offered, unless the port
  // changed in between, and then it is not chased further.
  for (int pass = 0; pass < kChannelPasses; ++pass) {
    if (!WriteChimeFile(quarter)) {
      if (chosen) ReportSaveFailure(dialog, errno);
      return 0;
    }
    UINT port = 0;
    if (StartSequencer(port)) return 0;
    const int check = CheckChimeChannels(port);
    if (check != 0) return 1;  // every voice has its channel, or the port cannot tell
    StopChime();
    if (ChannelSlotTable.count == 0) break;
  }
  ChimePlayer.pendingTestQuarter = -1;
  if (dialog) ShowStop(dialog, StringTableText(kNoChannelsText));
  return 0;
}

void StopChime() {
  if (ChimePlayer.isChimePlaying) {
    MCI_GENERIC_PARMS stop;
    mciSendCommand(ChimePlayer.sequencerDevice, MCI_STOP, MCI_WAIT,
                   reinterpret_cast<DWORD_PTR>(&stop));
    ChimePlayer.isChimePlaying = 0;
  }
  if (ChimePlayer.isSequencerOpen) {
    MCI_GENERIC_PARMS close;
    mciSendCommand(ChimePlayer.sequencerDevice, MCI_CLOSE, MCI_WAIT,
                   reinterpret_cast<DWORD_PTR>(&close));
    ChimePlayer.isSequencerOpen = 0;
  }
  ChimePlayer.sequencerDevice = 0;
  DiscardChimeFile();
}

void OnChimeNotify(WPARAM flags, UINT device) {
  if (!ChimePlayer.isSequencerOpen || !ChimePlayer.isChimePlaying) return;
  if (device != ChimePlayer.sequencerDevice) return;
  // A failed output ends the chime as well: left open it would hold back every later chime
  // while the setup dialog is open, and keep its temporary file.
  if (flags != MCI_NOTIFY_SUCCESSFUL && flags != MCI_NOTIFY_FAILURE) return;
  ChimePlayer.isChimePlaying = 0;
  StopChime();
}

int ReportMciError(DWORD result) {
  if (result == 0) return 0;
  StopChime();
  const HWND dialog = OpenDialogs.chimesSetupDialog;
  if (dialog) {
    ChimePlayer.pendingTestQuarter = -1;
    char text[kTextBufferSize];
    if (mciGetErrorString(result, text, sizeof text)) ShowStop(dialog, text);
  }
  return 1;
}

int ChooseChimeSaveFile(HWND owner) {
  ChimePlayer.saveAsRequested = 0;
  char* filter = StringTableFilter(kSaveFilterText);
  OPENFILENAME ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = SaveAsPath;
  ofn.nMaxFile = kChimePathSize;
  ofn.lpstrTitle = "MIDI File Save As";
  ofn.lpstrDefExt = "MID";
  ofn.Flags = kSaveFlags;
  ofn.lpfnHook = SaveDialogHook;
  return GetSaveFileName(&ofn) ? 1 : 0;
}

void ResetChimePlayer() {
  ChimePlayer = ChimePlayerRecord{};
  ResetChimeFileState();
}

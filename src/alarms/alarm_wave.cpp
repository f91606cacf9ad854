// An alarm's wave file through the MCI "waveaudio" device.
#include "alarms/alarm_wave.h"

#include "common/app_state.h"
#include "common/dialog_services.h"
#include "platform/dialogs.h"
#include "platform/user.h"

WavePlayerRecord WavePlayer;

namespace {

constexpr UINT kErrorTextSize = 256;

// MCI_WAIT holds the call until the command is done, so a close cannot overtake the stop before
// it.
MCIERROR SendWait(UINT command) {
  MCI_GENERIC_PARMS parms;
  return mciSendCommand(WavePlayer.waveDeviceId, command, MCI_WAIT,
                        reinterpret_cast<DWORD_PTR>(&parms));
}

}  // namespace

BOOL PlayAlarmWave(const AlarmSlot* slot) {
  if (slot->waveFile[0] == '\0') return FALSE;
  StopAlarmWave();
  MCI_OPEN_PARMS open;
  open.lpstrDeviceType = "waveaudio";
  open.lpstrElementName = slot->waveFile;
  MCIERROR error = mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT | MCI_WAIT,
                                  reinterpret_cast<DWORD_PTR>(&open));
  if (error) {
    ReportWaveError(error);
    return FALSE;
  }
  WavePlayer.waveOpen = 1;
  YieldToOtherTasks();
  WavePlayer.waveDeviceId = open.wDeviceID;
  MCI_PLAY_PARMS play;
  // The notice of the end goes to the clock window. MCI_PLAY returns as soon as playing starts, so
  // TRUE from here does not mean the wave has finished.
  play.dwCallback = AppState.clockWindow.value;
  error = mciSendCommand(WavePlayer.waveDeviceId, MCI_PLAY, MCI_NOTIFY,
                         reinterpret_cast<DWORD_PTR>(&play));
  if (error) {
    // The device is already open at this point; ReportWaveError closes it.
    ReportWaveError(error);
    return FALSE;
  }
  WavePlayer.wavePlaying = 1;
  YieldToOtherTasks();
  return TRUE;
}

// The flags make this harmless when nothing is open. The device id is cleared last, because
// SendWait needs it.
void StopAlarmWave() {
  if (WavePlayer.wavePlaying) {
    SendWait(MCI_STOP);
    WavePlayer.wavePlaying = 0;
  }
  if (WavePlayer.waveOpen) {
    SendWait(MCI_CLOSE);
    WavePlayer.waveOpen = 0;
  }
  WavePlayer.waveDeviceId = 0;
}

void OnWaveNotify(WPARAM code, MCIDEVICEID device) {
  // Notices of an aborted or replaced play, or from another device, change nothing.
  if (!WavePlayer.waveOpen || !WavePlayer.wavePlaying || code != MCI_NOTIFY_SUCCESSFUL ||
      device != WavePlayer.waveDeviceId) {
    return;
  }
  // Cleared first, so StopAlarmWave skips the stop and only closes the device.
  WavePlayer.wavePlaying = 0;
  StopAlarmWave();
}

BOOL ReportWaveError(MCIERROR error) {
  if (error == 0) return FALSE;
  // Releases the device before the box can wait for the user.
  StopAlarmWave();
  char text[kErrorTextSize];
  if (OpenDialogs.alarmSetupDialog && mciGetErrorString(error, text, sizeof text)) {
    MessageBox(OpenDialogs.alarmSetupDialog, text, kMessageCaption, MB_OK | MB_ICONSTOP);
  }
  return TRUE;
}

void ResetAlarmWave() {
  WavePlayer = WavePlayerRecord{};
}

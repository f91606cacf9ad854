// An alarm's wave file through the MCI "waveaudio" device; one wave at a time, program-wide.
#pragma once

#include <cstdint>

#include "alarms/alarm_table.h"
#include "platform/mmsystem.h"
#include "platform/types.h"

struct WavePlayerRecord {
  MCIDEVICEID waveDeviceId = 0;  // 0 when none
  uint16_t waveOpen = 0;         // a "waveaudio" device is open
  uint16_t wavePlaying = 0;      // a play with notice was started and has not ended
};

extern WavePlayerRecord WavePlayer;

// Plays the slot's wave file, telling the ClockWindow when it ends; TRUE when it started.
BOOL PlayAlarmWave(const AlarmSlot* slot);
// Stops and closes the wave device.
void StopAlarmWave();
// MM_MCINOTIFY: closes the device once our wave has played to its end.
void OnWaveNotify(WPARAM code, MCIDEVICEID device);
// Closes the device after an MCI error; the reason shows in a box only while the
// AlarmSetupDialog is open (its test button). FALSE for no error.
BOOL ReportWaveError(MCIERROR error);

void ResetAlarmWave();

// Playing a chime through the MCI sequencer, the channel check of the output port, and the
// export of a test chime to a MIDI file the user names.
#pragma once

#include <cstdint>

#include "chimes/chime_file.h"
#include "platform/types.h"

struct ChimePlayerRecord {
  uint16_t isSequencerOpen = 0;  // the sequencer device is open
  uint16_t isChimePlaying = 0;   // a play was accepted and its end not yet seen
  uint16_t sequencerDevice = 0;  // MCI id of the open sequencer, 0 when none
  // Shared with the ChimesSetupDialog: the quarter its last test asked for (-1 none), and
  // whether Ctrl was held at that test click.
  int16_t pendingTestQuarter = -1;
  uint16_t saveAsRequested = 0;
};

extern ChimePlayerRecord ChimePlayer;

// The name last chosen in the save dialog (kChimePathSize bytes, allocated at start-up).
extern char* SaveAsPath;

// The creation-chain step: the two path buffers and the check for a MIDI output. Returns
// alive, or ends through AbortOnLowResources when memory is short.
int InitChimePlayer(HWND clockWindow);
// Plays the chime of `quarter`; automatic is 1 for the quarter-hour chime, 0 for a test.
// 1 when a chime is playing afterwards; callers need not look.
int PlayChime(ChimeQuarter quarter, int automatic);
// Stops and closes the sequencer and deletes a temporary chime file.
void StopChime();
// MM_MCINOTIFY: flags (wParam) and device id (low word of lParam).
void OnChimeNotify(WPARAM flags, UINT device);
// 0 for 0; otherwise stops the chime, shows the error in an open ChimesSetupDialog and
// returns 1.
int ReportMciError(DWORD result);
// The save dialog owned by `owner`; nonzero with the chosen name in SaveAsPath.
int ChooseChimeSaveFile(HWND owner);

// The player back to its initial state (a fresh session); the buffers are kept.
void ResetChimePlayer();

// The channel check of the port `port` plays to: rebuilds ChannelSlotTable from the channels it
// offers among 1-9 and 13-15 (entries beyond the new count keep their values) and returns
// 1 when every channel of the file last written is among them, else 0; -1 when the port's
// capabilities cannot be read (the chime goes unchecked).
int CheckChimeChannels(UINT port);
// How often a chime is written before the port's channels are given up on.
inline constexpr int kChannelPasses = 2;
// The text of a port without any usable channel.
inline constexpr int kNoChannelsText = 384;

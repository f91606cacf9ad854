// MMSYSTEM: the MCI "sequencer" and "waveaudio" devices, MIDI and wave output capabilities.
//
// Sound comes from a software synthesizer (FluidSynth with a General MIDI SoundFont) and from
// decoded wave files (libsndfile), mixed into one output that is open only while something
// plays. Completion notices (MM_MCINOTIFY) are posted to the window named at MCI_PLAY.
#pragma once

#include "platform/types.h"

using DWORD_PTR = uintptr_t;
using MCIERROR = DWORD;
using MCIDEVICEID = UINT;
using MMRESULT = UINT;

// ---- Commands and flags ----
constexpr UINT MCI_OPEN = 0x0803;
constexpr UINT MCI_CLOSE = 0x0804;
constexpr UINT MCI_PLAY = 0x0806;
constexpr UINT MCI_STOP = 0x0808;
constexpr UINT MCI_STATUS = 0x0814;

constexpr DWORD MCI_NOTIFY = 0x00000001;
constexpr DWORD MCI_WAIT = 0x00000002;
constexpr DWORD MCI_FROM = 0x00000004;
constexpr DWORD MCI_TO = 0x00000008;
constexpr DWORD MCI_OPEN_SHAREABLE = 0x00000100;
constexpr DWORD MCI_OPEN_ELEMENT = 0x00000200;
constexpr DWORD MCI_OPEN_ALIAS = 0x00000400;
constexpr DWORD MCI_OPEN_TYPE = 0x00002000;
constexpr DWORD MCI_STATUS_ITEM = 0x00000100;

// Items of MCI_STATUS.
constexpr DWORD MCI_STATUS_LENGTH = 0x00000001;
constexpr DWORD MCI_STATUS_MODE = 0x00000004;
constexpr DWORD MCI_SEQ_STATUS_PORT = 0x00004003;
// Modes MCI_STATUS_MODE answers.
constexpr DWORD MCI_MODE_STOP = 525;
constexpr DWORD MCI_MODE_PLAY = 526;

// ---- The completion notice ----
// wParam: one of the MCI_NOTIFY_* codes; the device id in the low half of lParam.
constexpr UINT MM_MCINOTIFY = 953;
constexpr WPARAM MCI_NOTIFY_SUCCESSFUL = 0x0001;
constexpr WPARAM MCI_NOTIFY_SUPERSEDED = 0x0002;
constexpr WPARAM MCI_NOTIFY_ABORTED = 0x0004;
constexpr WPARAM MCI_NOTIFY_FAILURE = 0x0008;

// ---- Parameter records ----
struct MCI_GENERIC_PARMS {
  DWORD_PTR dwCallback = 0;  // the window to notify (its handle's value)
};
struct MCI_OPEN_PARMS {
  DWORD_PTR dwCallback = 0;
  MCIDEVICEID wDeviceID = 0;          // returned: the new device's id
  LPCSTR lpstrDeviceType = nullptr;   // "sequencer" or "waveaudio"
  LPCSTR lpstrElementName = nullptr;  // the file
  LPCSTR lpstrAlias = nullptr;
};
struct MCI_PLAY_PARMS {
  DWORD_PTR dwCallback = 0;
  DWORD dwFrom = 0;
  DWORD dwTo = 0;
};
struct MCI_STATUS_PARMS {
  DWORD_PTR dwCallback = 0;
  DWORD_PTR dwReturn = 0;
  DWORD dwItem = 0;
  DWORD dwTrack = 0;
};
using LPMCI_OPEN_PARMS = MCI_OPEN_PARMS*;
using LPMCI_PLAY_PARMS = MCI_PLAY_PARMS*;
using LPMCI_STATUS_PARMS = MCI_STATUS_PARMS*;
using LPMCI_GENERIC_PARMS = MCI_GENERIC_PARMS*;

// Sends a command to a device (0 with MCI_OPEN). `parms` is the address of the command's
// record. MCI_PLAY returns at once; with MCI_NOTIFY, MM_MCINOTIFY follows: SUCCESSFUL when the
// sound has ended, ABORTED on MCI_STOP, SUPERSEDED on a new MCI_PLAY, FAILURE when the output
// failed; after MCI_CLOSE nothing more is posted for that device. Device ids are never reused.
// MCI_PLAY with MCI_WAIT blocks until the sound has ended (for programs without a message loop).
MCIERROR mciSendCommand(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR parms);
// A text for `error` that says what went wrong and what to do; FALSE for an unknown code.
BOOL mciGetErrorString(MCIERROR error, LPSTR buffer, UINT bufferSize);

// ---- Errors ----
constexpr MCIERROR MCIERR_BASE = 256;
constexpr MCIERROR MCIERR_INVALID_DEVICE_ID = MCIERR_BASE + 1;
constexpr MCIERROR MCIERR_UNRECOGNIZED_COMMAND = MCIERR_BASE + 5;
constexpr MCIERROR MCIERR_HARDWARE = MCIERR_BASE + 6;
constexpr MCIERROR MCIERR_INVALID_DEVICE_NAME = MCIERR_BASE + 7;
constexpr MCIERROR MCIERR_OUT_OF_MEMORY = MCIERR_BASE + 8;
constexpr MCIERROR MCIERR_DEVICE_OPEN = MCIERR_BASE + 9;
constexpr MCIERROR MCIERR_MISSING_PARAMETER = MCIERR_BASE + 17;
constexpr MCIERROR MCIERR_UNSUPPORTED_FUNCTION = MCIERR_BASE + 18;
constexpr MCIERROR MCIERR_FILE_NOT_FOUND = MCIERR_BASE + 19;
constexpr MCIERROR MCIERR_FLAGS_NOT_COMPATIBLE = MCIERR_BASE + 28;
constexpr MCIERROR MCIERR_DEVICE_TYPE_REQUIRED = MCIERR_BASE + 31;
constexpr MCIERROR MCIERR_BAD_CONSTANT = MCIERR_BASE + 34;
constexpr MCIERROR MCIERR_INVALID_FILE = MCIERR_BASE + 40;  // not a valid MIDI file
constexpr MCIERROR MCIERR_NULL_PARAMETER_BLOCK = MCIERR_BASE + 41;
constexpr MCIERROR MCIERR_FILENAME_REQUIRED = MCIERR_BASE + 48;
constexpr MCIERROR MCIERR_DEVICE_NOT_INSTALLED = MCIERR_BASE + 50;
constexpr MCIERROR MCIERR_FILE_READ = MCIERR_BASE + 92;
constexpr MCIERROR MCIERR_CUSTOM_DRIVER_BASE = MCIERR_BASE + 256;
// Our own, beside the standard ones.
constexpr MCIERROR MCIERR_INVALID_WAVE_FILE = MCIERR_CUSTOM_DRIVER_BASE + 1;
constexpr MCIERROR MCIERR_FILE_IS_DIRECTORY = MCIERR_CUSTOM_DRIVER_BASE + 2;
constexpr MCIERROR MCIERR_NOT_REGULAR_FILE = MCIERR_CUSTOM_DRIVER_BASE + 3;
constexpr MCIERROR MCIERR_NO_SOUNDFONT = MCIERR_CUSTOM_DRIVER_BASE + 4;
constexpr MCIERROR MCIERR_BAD_SOUNDFONT = MCIERR_CUSTOM_DRIVER_BASE + 5;
constexpr MCIERROR MCIERR_NO_SOUND_OUTPUT = MCIERR_CUSTOM_DRIVER_BASE + 6;
constexpr MCIERROR MCIERR_FILE_TOO_LARGE = MCIERR_CUSTOM_DRIVER_BASE + 7;
constexpr MCIERROR MCIERR_NO_SOUND_LIBRARY = MCIERR_CUSTOM_DRIVER_BASE + 8;

// ---- MIDI and wave output devices ----
constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr UINT MIDI_MAPPER = static_cast<UINT>(-1);

constexpr WORD MOD_SWSYNTH = 7;
constexpr DWORD MIDICAPS_VOLUME = 0x0001;
constexpr DWORD MIDICAPS_LRVOLUME = 0x0002;

struct MIDIOUTCAPS {
  WORD wMid = 0;
  WORD wPid = 0;
  UINT vDriverVersion = 0;
  char szPname[32] = {};
  WORD wTechnology = 0;
  WORD wVoices = 0;
  WORD wNotes = 0;
  WORD wChannelMask = 0;  // bit n: channel n (0-based) is offered
  DWORD dwSupport = 0;
};
using LPMIDIOUTCAPS = MIDIOUTCAPS*;

// The synthesizer counts as one MIDI output whenever a General MIDI SoundFont is found and
// FluidSynth has not already failed to load (it loads at the first sequencer open, not for the
// count); the mixer is one wave output. Both stay counted without a sound card, so a sound server
// that starts later is used from the next play on. Until then a play fails with
// MCIERR_NO_SOUND_OUTPUT, and so does the open of a sequencer where no server, card or setting
// could answer at all (before its synthesizer is loaded).
UINT midiOutGetNumDevs();
// wChannelMask comes from the platform's MidiChannels setting (all 16 channels by default).
MMRESULT midiOutGetDevCaps(UINT deviceId, LPMIDIOUTCAPS caps, UINT capsSize);
UINT waveOutGetNumDevs();

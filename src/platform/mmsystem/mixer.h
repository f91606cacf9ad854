// Inside mmsystem: the open devices, the synthesizer and the mix that an output pulls.
#pragma once

#include <string>

#include "internal/sound_output.h"
#include "platform/mmsystem.h"
#include "platform/types.h"

namespace platform::sound {

enum class DeviceKind { Sequencer, Wave };

// Checks and loads the file (and for a sequencer the synthesizer); the new id in `id`.
MCIERROR OpenDevice(DeviceKind kind, const char* path, MCIDEVICEID& id);
// Starts the device from its beginning, or lets a playing one go on with a new notice window
// (the old one gets SUPERSEDED). `wait`: returns when the sound has ended.
MCIERROR PlayDevice(MCIDEVICEID id, HWND notify, bool wait);
MCIERROR StopDevice(MCIDEVICEID id);   // a pending notice becomes ABORTED
MCIERROR CloseDevice(MCIDEVICEID id);  // stops without any notice
MCIERROR DeviceStatus(MCIDEVICEID id, DWORD item, DWORD_PTR& value);

// The registered output's test switches, if it has any.
TestSwitches* CurrentSwitches();
// Why the output could not be opened the last time it failed.
std::string LastOutputError();

// The SoundFont to load: the setting (QUORVEL_SOUNDFONT, else SoundFont in [Sound] of
// SYSTEM.INI) when given, else default-GM.sf2, else the first *.sf2 or *.sf3 in the two
// folders; empty when there is none (or the one set does not exist).
std::string FindSoundFont();
// The channels the synthesizer offers (bit n: channel n): all 16 unless the MidiChannels
// setting ("1-9,13-15") or a test switch names fewer. Notes on the others are not played.
uint16_t ChannelMask();
// A platform sound setting: the environment variable, else the key in [Sound] of SYSTEM.INI.
std::string SoundSetting(const char* environment, const char* key);

// The real output (sdl_output.cpp).
Output& SdlOutput();

}  // namespace platform::sound

// MCI: the command records of the "sequencer" and "waveaudio" devices, the error texts, the
// MIDI and wave output counts and capabilities, and the platform's sound settings.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mmsystem/mixer.h"
#include "mmsystem/sound_files.h"
#include "mmsystem/sound_libraries.h"
#include "platform/kernel.h"
#include "platform/mmsystem.h"
#include "platform/user.h"

namespace platform::sound {

namespace {

constexpr const char* kDefaultSoundFont = "/usr/share/sounds/sf2/default-GM.sf2";
const char* const kSoundFontFolders[] = {"/usr/share/sounds/sf2", "/usr/share/soundfonts"};

// Links are followed, so a link to a SoundFont counts as a file, while a folder or a dangling link
// does not.
bool IsReadableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool HasSoundFontExtension(const std::string& name) {
  // Without this check size() - 4 would wrap around for a short name and substr would throw.
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char holds for bytes above 127.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".sf2" || ext == ".sf3";
}

}  // namespace

std::string SoundSetting(const char* environment, const char* key) {
  // A variable that is set but empty counts as unset, so the value in SYSTEM.INI still applies.
  if (const char* v = std::getenv(environment); v && *v) return v;
  char text[1024] = {};
  GetPrivateProfileString("Sound", key, "", text, sizeof text, "SYSTEM.INI");
  return text;
}

// Tries the user's setting, then the default path, then the folders, and returns an empty string
// when none gives a file. Nothing is cached: midiOutGetNumDevs and LoadSynth each search again, so
// a font installed while the program runs is found at the next call.
std::string FindSoundFont() {
  // A SoundFont the user named is the only one: another one in its place would hide the mistake.
  const std::string chosen = SoundSetting("QUORVEL_SOUNDFONT", "SoundFont");
  if (!chosen.empty()) return IsReadableFile(chosen) ? chosen : std::string();
  if (IsReadableFile(kDefaultSoundFont)) return kDefaultSoundFont;
  // Names are sorted within one folder only, so any match in the first folder wins: b.sf2 there is
  // taken before a.sf2 in the second.
  for (const char* folder : kSoundFontFolders) {
    DIR* dir = opendir(folder);
    if (!dir) continue;
    std::vector<std::string> names;
    while (const dirent* e = readdir(dir))
      if (HasSoundFontExtension(e->d_name)) names.push_back(e->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());  // the same choice on every run
    for (const std::string& name : names)
      if (std::string path = std::string(folder) + "/" + name; IsReadableFile(path)) return path;
  }
  return {};
}

// Bit n stands for MIDI channel n counted from 0, as OnMidiEvent tests it: 0x71FF lets channels
// 0-8 and 12-14 through and drops the notes of the others. PlayDevice takes the mask when a play
// starts, so a change of the setting does not touch a play already running.
uint16_t ChannelMask() {
  if (TestSwitches* sw = CurrentSwitches(); sw && sw->channelMask) return *sw->channelMask;
  const std::string text = SoundSetting("QUORVEL_MIDI_CHANNELS", "MidiChannels");
  uint16_t mask = 0xFFFF;
  if (!text.empty() && !ParseChannelList(text, mask)) {
    // The setting is read again for each play and each capability query, so without this flag the
    // same message would be repeated.
    static bool told = false;
    if (!told)
      std::fprintf(stderr,
                   "quorvel: MidiChannels \"%s\" is not a list of channels 1-16 such as "
                   "1-9,13-15; all 16 are offered\n",
                   text.c_str());
    told = true;
    // Set again so that the fallback does not depend on what the failed parse left in the mask.
    mask = 0xFFFF;
  }
  return mask;
}

namespace {

struct ErrorText {
  MCIERROR code;
  const char* text;
};

// Searched from the top by mciGetErrorString. The texts of MCIERR_NO_SOUND_OUTPUT and
// MCIERR_NO_SOUND_LIBRARY have no full stop, because the reason and the stop are appended there.
const ErrorText kErrorTexts[] = {
    {MCIERR_INVALID_DEVICE_ID,
     "The device is not open: open it again (its id was closed or never given)."},
    {MCIERR_UNRECOGNIZED_COMMAND, "The sound device does not know this command."},
    {MCIERR_HARDWARE,
     "The sound output failed while playing: check the sound device and try again."},
    {MCIERR_INVALID_DEVICE_NAME,
     "The device type is unknown: the devices are \"sequencer\" and \"waveaudio\"."},
    {MCIERR_OUT_OF_MEMORY, "There is not enough memory to play the sound: close other programs."},
    {MCIERR_DEVICE_OPEN,
     "The MIDI sequencer is busy playing another file: stop and close that one first."},
    {MCIERR_MISSING_PARAMETER, "The command is missing a required part (its item or its file)."},
    {MCIERR_UNSUPPORTED_FUNCTION, "The sound device cannot do this."},
    {MCIERR_FILE_NOT_FOUND, "The sound file was not found: check its folder and name."},
    {MCIERR_FLAGS_NOT_COMPATIBLE, "The command's flags cannot be used together."},
    {MCIERR_DEVICE_TYPE_REQUIRED,
     "The device type is missing: give \"sequencer\" or \"waveaudio\"."},
    {MCIERR_BAD_CONSTANT, "The command names a value the device does not know."},
    {MCIERR_INVALID_FILE,
     "The file is not a valid MIDI file: a Standard MIDI File of format 0 or 1 with complete "
     "tracks is needed."},
    {MCIERR_NULL_PARAMETER_BLOCK, "The command's parameter record is missing."},
    {MCIERR_FILENAME_REQUIRED, "No sound file was named: choose a file to play."},
    {MCIERR_DEVICE_NOT_INSTALLED,
     "No such sound device is present: install the SoundFont package timgm6mb-soundfont for the "
     "MIDI synthesizer."},
    {MCIERR_FILE_READ, "The sound file cannot be read: check that you may read it."},
    {MCIERR_INVALID_WAVE_FILE,
     "The file is not a valid wave file (or another sound format libsndfile reads): choose a "
     "complete .wav file."},
    {MCIERR_FILE_IS_DIRECTORY, "The name is a folder, not a sound file: choose a file inside it."},
    {MCIERR_NOT_REGULAR_FILE,
     "The name is not an ordinary file (a pipe or a device): only files stored on disk can be "
     "played."},
    {MCIERR_NO_SOUNDFONT,
     "No General MIDI SoundFont was found: install timgm6mb-soundfont or fluid-soundfont-gm "
     "(apt-get install fluid-soundfont-gm), or set QUORVEL_SOUNDFONT (or SoundFont= in [Sound] "
     "of SYSTEM.INI) to an existing .sf2 file."},
    {MCIERR_BAD_SOUNDFONT,
     "The SoundFont cannot be loaded: it is damaged or not a SoundFont; reinstall "
     "timgm6mb-soundfont or fluid-soundfont-gm, or set QUORVEL_SOUNDFONT to another .sf2 file."},
    {MCIERR_NO_SOUND_OUTPUT,
     "No sound output could be opened: start the sound server (PipeWire or PulseAudio) or "
     "connect a sound card, or choose an output with SDL_AUDIODRIVER"},
    {MCIERR_FILE_TOO_LARGE, "The sound file is larger than 64 MB: choose a shorter sound."},
    {MCIERR_NO_SOUND_LIBRARY, "A sound library of the clock cannot be loaded"},
};

// Works for the record of any command, since each MCI record begins with dwCallback. The record
// must not be null; mciSendCommand checks that before a notice is asked for. Only the low 32 bits
// carry the window handle.
HWND CallbackWindow(DWORD_PTR parms) {
  return HWND(static_cast<uint32_t>(reinterpret_cast<const MCI_GENERIC_PARMS*>(parms)->dwCallback));
}

// The caller has already ruled out a null record. wDeviceID is written only on success, so a
// failed open leaves the record as it was.
MCIERROR Open(DWORD_PTR flags, MCI_OPEN_PARMS* p) {
  if (!(flags & MCI_OPEN_TYPE) || !p->lpstrDeviceType) return MCIERR_DEVICE_TYPE_REQUIRED;
  if (!(flags & MCI_OPEN_ELEMENT) || !p->lpstrElementName) return MCIERR_FILENAME_REQUIRED;
  if (flags & (MCI_OPEN_ALIAS | MCI_OPEN_SHAREABLE)) return MCIERR_UNSUPPORTED_FUNCTION;
  DeviceKind kind;
  // Case is ignored, so "Sequencer" opens the same device as "sequencer".
  if (lstrcmpi(p->lpstrDeviceType, "sequencer") == 0)
    kind = DeviceKind::Sequencer;
  else if (lstrcmpi(p->lpstrDeviceType, "waveaudio") == 0)
    kind = DeviceKind::Wave;
  else
    return MCIERR_INVALID_DEVICE_NAME;
  const TestSwitches* sw = CurrentSwitches();
  // Asks whether the switch is set, not what it holds: a switch set to 0 must be told apart from a
  // real lack of a SoundFont or library.
  const bool switched =
      sw && (kind == DeviceKind::Sequencer ? sw->midiDevices : sw->waveDevices).has_value();
  // Counted before OpenDevice reads the file, so a missing device is reported ahead of a missing
  // or damaged file.
  const UINT count = kind == DeviceKind::Sequencer ? midiOutGetNumDevs() : waveOutGetNumDevs();
  // Without a switch, only the synthesizer can be missing: its SoundFont or its library.
  if (count == 0)
    return switched              ? MCIERR_DEVICE_NOT_INSTALLED
           : FluidSynthMissing() ? MCIERR_NO_SOUND_LIBRARY
                                 : MCIERR_NO_SOUNDFONT;
  MCIDEVICEID id = 0;
  if (MCIERROR e = OpenDevice(kind, p->lpstrElementName, id)) return e;
  p->wDeviceID = id;
  return 0;
}

}  // namespace

}  // namespace platform::sound

using namespace platform::sound;

// Cases that set result go on to the shared notice at the end; cases that return directly post
// none there. Play must return directly, or its caller would get a success notice at the start and
// another at the end.
MCIERROR mciSendCommand(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR parms) {
  if (TestSwitches* sw = CurrentSwitches(); sw && sw->failNextCommand) {
    const MCIERROR e = sw->failNextCommand;
    // Cleared before returning, so the switch fails exactly one command, whatever its message.
    sw->failNextCommand = 0;
    return e;
  }
  // Stop, close and a play without a notice need no record, as on Windows.
  if (!parms && (message == MCI_OPEN || message == MCI_STATUS || (flags & MCI_NOTIFY)))
    return MCIERR_NULL_PARAMETER_BLOCK;
  MCIERROR result = 0;
  switch (message) {
    case MCI_OPEN:
      result = Open(flags, reinterpret_cast<MCI_OPEN_PARMS*>(parms));
      break;
    case MCI_PLAY:
      // A play begins at the start of the sound and runs to its end, so a range is refused rather
      // than ignored.
      if (flags & (MCI_FROM | MCI_TO)) return MCIERR_UNSUPPORTED_FUNCTION;
      // The play's own notice comes when it ends; no immediate one below.
      return PlayDevice(device, flags & MCI_NOTIFY ? CallbackWindow(parms) : HWND(),
                        (flags & MCI_WAIT) != 0);
    case MCI_STOP:
      // If a play was running with a notice, StopDevice posts MCI_NOTIFY_ABORTED for it first; the
      // stop's own success notice follows below.
      result = StopDevice(device);
      break;
    case MCI_CLOSE:
      return CloseDevice(device);  // nothing is posted for a closed device, this included
    case MCI_STATUS: {
      auto* p = reinterpret_cast<MCI_STATUS_PARMS*>(parms);
      if (!(flags & MCI_STATUS_ITEM)) return MCIERR_MISSING_PARAMETER;
      result = DeviceStatus(device, p->dwItem, p->dwReturn);
      break;
    }
    default:
      return MCIERR_UNRECOGNIZED_COMMAND;
  }
  if (result == 0 && (flags & MCI_NOTIFY)) {
    // On an open the device argument is not the new device, so the id comes from the record that
    // Open has just filled.
    const MCIDEVICEID id =
        message == MCI_OPEN ? reinterpret_cast<MCI_OPEN_PARMS*>(parms)->wDeviceID : device;
    PostMessage(CallbackWindow(parms), MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, MAKELPARAM(id, 0));
  }
  return result;
}

// An unknown code, 0 included unless the table lists it, gives FALSE and an empty string.
BOOL mciGetErrorString(MCIERROR error, LPSTR buffer, UINT bufferSize) {
  if (!buffer || bufferSize == 0) return FALSE;
  buffer[0] = '\0';
  for (const ErrorText& e : kErrorTexts) {
    if (e.code != error) continue;
    std::string text = e.text;
    // The output's or the loader's own words say what exactly failed.
    if (error == MCIERR_NO_SOUND_OUTPUT || error == MCIERR_NO_SOUND_LIBRARY) {
      // LastOutputError takes outputMutex, so this function must not be called with that lock
      // held.
      const std::string reason =
          error == MCIERR_NO_SOUND_OUTPUT ? LastOutputError() : LibraryError();
      // With the reason "no device" the text ends in " (no device)."; with none it gets just the
      // full stop.
      text += reason.empty() ? "." : " (" + reason + ").";
    }
    // A text that is too long is cut to bufferSize - 1 characters plus the terminator, and the
    // call still returns TRUE.
    lstrcpyn(buffer, text.c_str(), static_cast<int>(bufferSize));
    return TRUE;
  }
  return FALSE;
}

// Answered without loading the synthesizer: a SoundFont is found, and FluidSynth has not
// already failed to load (it is loaded at the first sequencer open).
UINT midiOutGetNumDevs() {
  if (TestSwitches* sw = CurrentSwitches(); sw && sw->midiDevices) return *sw->midiDevices;
  return FindSoundFont().empty() || FluidSynthMissing() ? 0 : 1;
}

MMRESULT midiOutGetDevCaps(UINT deviceId, LPMIDIOUTCAPS caps, UINT capsSize) {
  if (!caps || capsSize < sizeof(MIDIOUTCAPS)) return MMSYSERR_INVALPARAM;
  // The mapper passes even when there are no outputs; otherwise, with one output, only id 0 does.
  if (deviceId != MIDI_MAPPER && deviceId >= midiOutGetNumDevs()) return MMSYSERR_BADDEVICEID;
  *caps = MIDIOUTCAPS{};
  caps->wMid = 1;
  caps->wPid = 1;
  caps->vDriverVersion = 0x0100;
  lstrcpyn(caps->szPname, "FluidSynth", sizeof caps->szPname);
  caps->wTechnology = MOD_SWSYNTH;
  // LoadSynth leaves FluidSynth's polyphony at its default of 256 voices; a synth.polyphony
  // setting added there would have to be matched here.
  caps->wVoices = 256;
  caps->wNotes = 256;
  // The same source PlayDevice uses, so the channels offered here are those a play started under
  // the same settings lets through.
  caps->wChannelMask = ChannelMask();
  caps->dwSupport = MIDICAPS_VOLUME | MIDICAPS_LRVOLUME;
  return MMSYSERR_NOERROR;
}

UINT waveOutGetNumDevs() {
  if (TestSwitches* sw = CurrentSwitches(); sw && sw->waveDevices) return *sw->waveDevices;
  return 1;  // the mixer, sound card or not: a play without one says why it failed
}

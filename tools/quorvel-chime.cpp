// quorvel-chime: writes the MIDI file of one chime, as the clock would play it, to a file, or
// plays it through the platform's sound and waits for its end.
//
//   quorvel-chime [--tune N] [--chord N] [--patch N] [--volume N] [--speed N] [--pitch N]
//                 [--strikes N] QUARTER FILE.mid
//   quorvel-chime [the same options] --play QUARTER
//
// QUARTER: 0 top of the hour, 1 quarter past, 2 half past, 3 quarter to. The settings not given
// come from [Midi] of the settings file (QUORVEL.INI in the settings folder); the strikes at
// the top of the hour are those of the hour the clock shows now, unless --strikes says.
// --play exits 0 once the chime has sounded, or prints why it could not sound and exits 1.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "chimes/chime_file.h"
#include "chimes/chime_player.h"
#include "display/clock_text.h"
#include "resources/resources.h"
#include "platform/kernel.h"
#include "platform/mmsystem.h"
#include "schedule/time_snapshot.h"
#include "settings/settings_file.h"

namespace {

struct Option {
  const char* name;
  uint16_t ChimeSettingsRecord::*field;
  int low, high;
};

const Option kOptions[] = {
    {"--tune", &ChimeSettingsRecord::Tune, 0, 2},
    {"--chord", &ChimeSettingsRecord::Chord, 0, 7},
    {"--patch", &ChimeSettingsRecord::Patch, 0, 127},
    {"--volume", &ChimeSettingsRecord::Volume, 1, 127},
    {"--speed", &ChimeSettingsRecord::Speed, 60, 180},
    {"--pitch", &ChimeSettingsRecord::Pitch, 0, 48},
};

// Prints the usage to `out`; the result is the exit code of a refused command line.
int Usage(FILE* out) {
  char dir[PATH_MAX];
  GetWindowsDirectory(dir, sizeof dir);
  std::fprintf(
      out,
      "usage: quorvel-chime [--tune 0-2] [--chord 0-7] [--patch 0-127] [--volume 1-127]\n"
      "                     [--speed 60-180] [--pitch 0-48] [--strikes 0-23] QUARTER FILE.mid\n"
      "       quorvel-chime [the same options] --play QUARTER\n"
      "Writes the chime of one quarter as a Standard MIDI File, or with --play sounds it\n"
      "through the MIDI synthesizer and waits for its end.\n"
      "QUARTER: 0 top of the hour, 1 quarter past, 2 half past, 3 quarter to.\n"
      "Settings not given come from [Midi] of %s/QUORVEL.INI.\n"
      "See quorvel-chime(1).\n",
      dir);
  return 2;
}

bool Number(const char* text, int low, int high, int& out) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (!*text || *end || v < low || v > high) return false;
  out = static_cast<int>(v);
  return true;
}

int SoundError(MCIERROR error) {
  char text[256] = {};
  if (!mciGetErrorString(error, text, sizeof text))
    std::snprintf(text, sizeof text, "sound error %u", static_cast<unsigned>(error));
  std::fprintf(stderr, "quorvel-chime: %s\n", text);
  return 1;
}

// Plays the chime written to a temporary file; 0 once it has ended, 1 with the reason why not.
// The port's channels are checked before the play, which waits for its end, and the chime is
// rewritten on the channels it offers, as the clock does.
int PlayChimeFile(ChimeQuarter quarter) {
  static char path[kChimePathSize];
  ChimeFilePath = path;
  for (int pass = 0; pass < kChannelPasses; ++pass) {
    if (!WriteChimeFile(quarter)) {
      std::fprintf(stderr, "quorvel-chime: could not write a temporary chime file: %s\n",
                   std::strerror(errno));
      return 1;
    }
    MCI_OPEN_PARMS open;
    open.lpstrDeviceType = "sequencer";
    open.lpstrElementName = path;
    MCIERROR error = mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT | MCI_WAIT,
                                    reinterpret_cast<DWORD_PTR>(&open));
    if (error) {
      StopChime();
      return SoundError(error);
    }
    ChimePlayer.isSequencerOpen = 1;
    ChimePlayer.sequencerDevice = static_cast<uint16_t>(open.wDeviceID);
    MCI_STATUS_PARMS status;
    status.dwItem = MCI_SEQ_STATUS_PORT;
    error = mciSendCommand(open.wDeviceID, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT,
                           reinterpret_cast<DWORD_PTR>(&status));
    if (!error && CheckChimeChannels(static_cast<UINT>(status.dwReturn)) != 0) {
      MCI_PLAY_PARMS play;
      error = mciSendCommand(open.wDeviceID, MCI_PLAY, MCI_WAIT, reinterpret_cast<DWORD_PTR>(&play));
      StopChime();
      return error ? SoundError(error) : 0;
    }
    StopChime();
    if (error) return SoundError(error);
    if (ChannelSlotTable.count == 0) break;
  }
  char text[256] = {};
  LoadString(HINSTANCE(), kNoChannelsText, text, sizeof text);
  std::fprintf(stderr, "quorvel-chime: %s\n", text);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  resources::InstallProgram();
  LoadChimeSettings();
  LoadDisplaySettings();
  TakeTimeSnapshot();
  int strikes = -1;
  const char* positional[2] = {};
  int count = 0;
  const char* play = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!std::strcmp(arg, "-h") || !std::strcmp(arg, "--help")) return Usage(stdout), 0;
    if (arg[0] == '-' && arg[1] == '-') {
      if (i + 1 >= argc) return Usage(stderr);
      const char* value = argv[++i];
      int v = 0;
      if (!std::strcmp(arg, "--play")) {
        play = value;
        continue;
      }
      if (!std::strcmp(arg, "--strikes")) {
        if (!Number(value, 0, kMaxHourStrikes, strikes)) return Usage(stderr);
        continue;
      }
      const Option* found = nullptr;
      for (const Option& o : kOptions)
        if (!std::strcmp(arg, o.name)) found = &o;
      if (!found || !Number(value, found->low, found->high, v)) return Usage(stderr);
      ChimeSettings.*(found->field) = static_cast<uint16_t>(v);
      continue;
    }
    if (count == 2) return Usage(stderr);
    positional[count++] = arg;
  }
  int quarter = 0;
  // An empty name would make the writer pick a temporary file of its own.
  if (play ? count != 0 || !Number(play, 0, 3, quarter)
           : count != 2 || !Number(positional[0], 0, 3, quarter) || !*positional[1])
    return Usage(stderr);
  if (strikes >= 0) {
    // The 24-hour format strikes the hour itself, so the hour is the number of strikes.
    DisplaySettings.TimeFormat = 2;
    TimeSnapshot.local.tm_hour = static_cast<int16_t>(strikes);
  }
  if (play) return PlayChimeFile(static_cast<ChimeQuarter>(quarter));
  static char path[kChimePathSize];
  if (std::strlen(positional[1]) >= sizeof path) {
    std::fprintf(stderr, "quorvel-chime: the file name is longer than %d characters\n",
                 kChimePathSize - 1);
    return 1;
  }
  std::strcpy(path, positional[1]);
  ChimeFilePath = path;
  if (!WriteChimeFile(static_cast<ChimeQuarter>(quarter))) {
    std::fprintf(stderr, "quorvel-chime: could not write %s: %s\n", path, std::strerror(errno));
    return 1;
  }
  std::printf("%s: tune %u, chord %u, patch %u, volume %u, speed %u, pitch %u, %d strikes\n", path,
              ChimeSettings.Tune, ChimeSettings.Chord, ChimeSettings.Patch, ChimeSettings.Volume,
              ChimeSettings.Speed, ChimeSettings.Pitch, quarter == 0 ? ClockHour() : 0);
  return 0;
}

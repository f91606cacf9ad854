// Settings file costs: reading every [Font], [Display] and [Midi] key from a file that also
// holds 30 alarms, saving one alarm slot's six keys (each an atomic file replacement), and
// saving all 30 slots as one message does (every key held, one replacement at the end) beside
// the same 180 keys written one by one.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/kernel.h"
#include "resources/resources.h"
#include "support/temp_dir.h"

namespace {

const char* const kFontKeys[] = {"TextColor",    "PointSize",     "Width",   "Escapement",
                                 "Orientation",  "Weight",        "Italic",  "CharSet",
                                 "OutPrecision", "ClipPrecision", "Quality", "PitchAndFamily",
                                 "FaceName"};
const char* const kDisplayKeys[] = {"ClockPosition", "DateFormat", "DisplayOrder", "TimeFormat",
                                    "ClockText"};
const char* const kMidiKeys[] = {"Chord", "Enable", "Patch", "Pitch",    "Sort",  "Speed",
                                 "Tune",  "Volume", "Mute",  "MuteFrom", "MuteTo"};

using quorvel::test::TempDir;

// Makes `dir` the Windows directory, with a full settings file in it.
void FillSettingsDirectory(const TempDir& dir) {
  resources::InstallProgram();
  setenv("QUORVEL_WINDIR", dir.path().c_str(), 1);
  std::ofstream f(dir / "QUORVEL.INI");
  f << "[Font]\nTextColor=12632256\nPointSize=36\nWidth=0\nEscapement=0\nOrientation=0\n"
       "Weight=700\nItalic=0\nCharSet=0\nOutPrecision=3\nClipPrecision=2\nQuality=1\n"
       "PitchAndFamily=34\nFaceName=Arial\n\n[Display]\nClockPosition=5\nDateFormat=0\n"
       "DisplayOrder=8\nTimeFormat=0\nClockText=0\n\n[Alarm]\n";
  for (int i = 0; i < 30; ++i)
    f << "Perpetual" << i << "=" << 1440 + i * 30 << "\nNextAlarm" << i << "=" << 1767000000 + i
      << "\nOneShot" << i << "=" << 1767100000 + i << "\nSnooze" << i << "=" << 1767200000 + i
      << "\nReminder" << i << "=Reminder text number " << i << "\nWaveFile" << i
      << "=/home/user/sounds/alarm" << i << ".wav\n";
  f << "EventSnooze=5\n\n[Midi]\nChord=2\nEnable=1\nPatch=4\nPitch=24\nSort=0\nSpeed=120\n"
       "Tune=0\nVolume=64\nMute=0\nMuteFrom=23\nMuteTo=7\n";
}

void ReadFontDisplayMidi(benchmark::State& state) {
  TempDir dir("quorvel-bench");
  FillSettingsDirectory(dir);
  char buf[128];
  for (auto _ : state) {
    for (const char* key : kFontKeys)
      GetPrivateProfileString("Font", key, "", buf, sizeof buf, "QUORVEL.INI");
    for (const char* key : kDisplayKeys)
      GetPrivateProfileString("Display", key, "", buf, sizeof buf, "QUORVEL.INI");
    for (const char* key : kMidiKeys)
      GetPrivateProfileString("Midi", key, "", buf, sizeof buf, "QUORVEL.INI");
    benchmark::DoNotOptimize(buf);
  }
}
BENCHMARK(ReadFontDisplayMidi)->Unit(benchmark::kMicrosecond);

void SaveOneAlarmSlot(benchmark::State& state) {
  TempDir dir("quorvel-bench");
  FillSettingsDirectory(dir);
  char values[6][32];
  unsigned round = 0;
  for (auto _ : state) {
    // A value that differs every round, so that each write really replaces the file.
    ++round;
    wsprintf(values[0], "%u", 1440 + round % 1000);
    for (int i = 1; i < 4; ++i) wsprintf(values[i], "%lu", static_cast<DWORD>(1767000000 + round));
    wsprintf(values[4], "Tea %u", round);
    wsprintf(values[5], "/home/user/sounds/%u.wav", round);
    WritePrivateProfileString("Alarm", "Perpetual7", values[0], "QUORVEL.INI");
    WritePrivateProfileString("Alarm", "NextAlarm7", values[1], "QUORVEL.INI");
    WritePrivateProfileString("Alarm", "OneShot7", values[2], "QUORVEL.INI");
    WritePrivateProfileString("Alarm", "Snooze7", values[3], "QUORVEL.INI");
    WritePrivateProfileString("Alarm", "Reminder7", values[4], "QUORVEL.INI");
    WritePrivateProfileString("Alarm", "WaveFile7", values[5], "QUORVEL.INI");
  }
}
BENCHMARK(SaveOneAlarmSlot)->Unit(benchmark::kMicrosecond);

// The six keys of all 30 slots; state.range(0) 1: held and flushed once, as the message loop
// does. Holding stays on for the thread, so the held run is registered last.
void SaveThirtySlots(benchmark::State& state) {
  TempDir dir("quorvel-bench");
  FillSettingsDirectory(dir);
  if (state.range(0)) platform::HoldProfileWrites();
  const char* const names[] = {"Perpetual", "NextAlarm", "OneShot", "Snooze", "Reminder",
                               "WaveFile"};
  char key[32], value[32];
  unsigned round = 0;
  for (auto _ : state) {
    ++round;
    for (int slot = 0; slot < 30; ++slot)
      for (const char* name : names) {
        wsprintf(key, "%s%d", name, slot);
        wsprintf(value, "%u", 1767000000u + round);
        WritePrivateProfileString("Alarm", key, value, "QUORVEL.INI");
      }
    platform::FlushProfileWrites();
  }
}
BENCHMARK(SaveThirtySlots)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

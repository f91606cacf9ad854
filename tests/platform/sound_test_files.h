// Files for the sound tests (in a TempDir of the harness): chime files from the program's
// own writer, wave files written with libsndfile, and what FluidSynth's player reads in a file.
#pragma once

#include <fluidsynth.h>
#include <sndfile.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "chimes/chime_file.h"
#include "platform/mmsystem.h"
#include "schedule/time_snapshot.h"
#include "settings/settings_file.h"
#include "support/temp_dir.h"

namespace quorvel::test {

constexpr const char* kTestSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// The chime of `quarter` with the default settings (tune 0, chord 2), as the clock writes it.
inline std::string WriteTestChime(const TempDir& dir, int quarter = 1) {
  static char path[kChimePathSize];
  std::snprintf(path, sizeof path, "%s", (dir / "chime.mid").c_str());
  ChimeSettings = ChimeSettingsRecord{};
  DisplaySettings = DisplaySettingsRecord{};
  DisplaySettings.TimeFormat = 2;
  TimeSnapshot = TimeSnapshotRecord{};
  TimeSnapshot.local.tm_hour = 3;
  ResetChimeFileState();
  ChimeFilePath = path;
  const bool ok = WriteChimeFile(static_cast<ChimeQuarter>(quarter)) == 1;
  ChimeFilePath = nullptr;
  return ok ? path : "";
}

// A sine of `hz` at `amplitude`, mono, `ms` long at `rate`; 16-bit PCM.
inline std::string WriteTestWave(const TempDir& dir, const std::string& name, int rate, int ms,
                                 double hz = 440, double amplitude = 0.5) {
  const std::string path = dir / name;
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) return "";
  std::vector<float> samples(static_cast<size_t>(rate) * ms / 1000);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<float>(amplitude * std::sin(2 * M_PI * hz * i / rate));
  sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(file);
  return path;
}

// A note event as FluidSynth's own player reads it from a file, at its moment in ms.
struct FileNote {
  int channel, note, velocity;
  double ms;
};

// Every note event of a MIDI file, from FluidSynth's player run on a synthesizer without sound.
inline std::vector<FileNote> NotesOfFile(const std::string& path) {
  struct Run {
    std::vector<FileNote> notes;
    uint64_t frame = 0;
  } run;
  fluid_settings_t* settings = new_fluid_settings();
  fluid_settings_setstr(settings, "player.timing-source", "sample");
  fluid_settings_setnum(settings, "synth.sample-rate", 44100);
  fluid_synth_t* synth = new_fluid_synth(settings);
  fluid_player_t* player = new_fluid_player(synth);
  fluid_player_set_playback_callback(
      player,
      [](void* data, fluid_midi_event_t* e) {
        auto* r = static_cast<Run*>(data);
        const int type = fluid_midi_event_get_type(e);
        if (type == 0x90 || type == 0x80)
          r->notes.push_back({fluid_midi_event_get_channel(e), fluid_midi_event_get_key(e),
                              type == 0x90 ? fluid_midi_event_get_velocity(e) : 0,
                              r->frame * 1000.0 / 44100});
        return FLUID_OK;
      },
      &run);
  if (fluid_player_add(player, path.c_str()) == FLUID_OK && fluid_player_play(player) == FLUID_OK) {
    float left[64], right[64];
    for (int block = 0;
         block < 44100 * 120 / 64 && fluid_player_get_status(player) == FLUID_PLAYER_PLAYING;
         ++block) {
      fluid_synth_write_float(synth, 64, left, 0, 1, right, 0, 1);
      run.frame += 64;
    }
  }
  delete_fluid_player(player);
  delete_fluid_synth(synth);
  delete_fluid_settings(settings);
  return run.notes;
}

// The length of the default chime of quarter 1 in ms: its ticks (the notes and the rest the
// writer puts after them) at the default speed of 120 quarter notes a minute.
inline double DefaultQuarterOneMs() {
  const int ticks = 3 * 120 + 240 - 61 + 10 * 120;
  return ticks * 500.0 / 120;
}

inline double PeakDbfs(const std::vector<float>& samples) {
  float peak = 0;
  for (float v : samples) peak = std::max(peak, std::fabs(v));
  return peak > 0 ? 20 * std::log10(peak) : -200;
}

}  // namespace quorvel::test

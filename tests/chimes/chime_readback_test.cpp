// Every kind of chime file read back by an independent Standard MIDI File reader: FluidSynth's
// player loads it and plays it to the end on a synthesizer without an audio device.
#include <fluidsynth.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "chimes/chime_file.h"
#include "schedule/time_snapshot.h"
#include "settings/settings_file.h"
#include "support/temp_dir.h"

namespace {

// One note-on as the player delivered it. A velocity of 0 marks the end of a note, so a note that
// starts and stops leaves two of these.
struct Heard {
  int channel, key, velocity;
};

// Filled by the two callbacks while Play renders, then returned by value. If loading or starting
// fails, the defaults stay and done is false, which Check asserts on before it looks at anything
// else.
struct Playback {
  std::vector<Heard> noteOns;  // velocity 0 included (note-offs under running status)
  std::map<int, int> programOf, panOf;
  int lastEventTick = 0;
  int totalTicks = 0;
  bool done = false;
};

int OnEvent(void* data, fluid_midi_event_t* event) {
  auto* p = static_cast<Playback*>(data);
  int type = fluid_midi_event_get_type(event);
  int channel = fluid_midi_event_get_channel(event);
  // The player reports type and channel separately, so the type is compared without channel bits.
  if (type == 0x90)
    p->noteOns.push_back(
        {channel, fluid_midi_event_get_key(event), fluid_midi_event_get_velocity(event)});
  if (type == 0xC0) p->programOf[channel] = fluid_midi_event_get_program(event);
  // Controller 10 is pan. The first value on a channel is kept and later ones are ignored, whereas
  // for programs the last change wins.
  if (type == 0xB0 && fluid_midi_event_get_control(event) == 10 && !p->panOf.count(channel))
    p->panOf[channel] = fluid_midi_event_get_value(event);
  return FLUID_OK;
}

int OnTick(void* data, int tick) {
  static_cast<Playback*>(data)->lastEventTick = tick;
  return FLUID_OK;
}

void Quiet(int, const char*, void*) {}

// Loads and plays `path` to its end by rendering samples (the player's clock is the synth).
Playback Play(const std::string& path) {
  Playback p;
  fluid_settings_t* settings = new_fluid_settings();
  // With sample timing the player advances as samples are rendered, so the loop below drives it
  // faster than real time and needs no audio device.
  fluid_settings_setstr(settings, "player.timing-source", "sample");
  fluid_settings_setnum(settings, "synth.sample-rate", 8000);
  fluid_settings_setint(settings, "synth.lock-memory", 0);
  fluid_synth_t* synth = new_fluid_synth(settings);
  fluid_player_t* player = new_fluid_player(synth);
  // Both callbacks are set before playback starts so that the events at tick 0 are caught too.
  // They write into p, which outlives the player because the player is deleted before the return.
  fluid_player_set_playback_callback(player, OnEvent, &p);
  fluid_player_set_tick_callback(player, OnTick, &p);
  if (fluid_player_add(player, path.c_str()) == FLUID_OK && fluid_player_play(player) == FLUID_OK) {
    float left[512], right[512];
    // Bounded: the longest chime lasts under two minutes.
    for (int block = 0;
         block < 8000 * 180 / 512 && fluid_player_get_status(player) == FLUID_PLAYER_PLAYING;
         ++block) {
      fluid_synth_write_float(synth, 512, left, 0, 1, right, 0, 1);
    }
    // Tells a finished file from a loop that ran into its bound: 8000 * 180 / 512 gives 2812
    // blocks, about three minutes of sound at this sample rate.
    p.done = fluid_player_get_status(player) == FLUID_PLAYER_DONE;
    p.totalTicks = fluid_player_get_total_ticks(player);
  }
  // The reverse of the order of creation: the player uses the synth, and the synth uses the
  // settings.
  delete_fluid_player(player);
  delete_fluid_synth(synth);
  delete_fluid_settings(settings);
  return p;
}

struct Variant {
  uint16_t speed, pitch, volume, patch;
};

struct ChimeReadBack : ::testing::Test {
  quorvel::test::TempDir temp{"quorvel-readback"};
  std::string dir = temp.path();
  char path[kChimePathSize] = {};
  // The writer takes its input from globals, so each test starts from fresh records. ChimeFilePath
  // points into this fixture's buffer, which is why TearDown clears it.
  void SetUp() override {
    std::snprintf(path, sizeof path, "%s/chime.mid", dir.c_str());
    ChimeFilePath = path;
    ChimeSettings = ChimeSettingsRecord{};
    DisplaySettings = DisplaySettingsRecord{};
    DisplaySettings.TimeFormat = 2;  // 24-hour: the hour is the number of strikes
    TimeSnapshot = TimeSnapshotRecord{};
    ResetChimeFileState();
    fluid_set_log_function(FLUID_WARN, Quiet, nullptr);
    fluid_set_log_function(FLUID_ERR, Quiet, nullptr);
    fluid_set_log_function(FLUID_INFO, Quiet, nullptr);
  }
  void TearDown() override { ChimeFilePath = nullptr; }

  // What the tables imply, counted from the rhythm rules rather than from the bytes.
  static int ExpectedTicks(int tune, int quarter, int strikes, int speed) {
    const int phrases[kQuarterCount] = {4, 1, 2, 3};
    int perNote = tune == 0 ? 120 : 60, perEnd = tune == 0 ? 240 : 180;
    int notesPerPhrase = tune == 0 ? 4 : 8;
    int lastRest = tune == 0 ? 61 : 46;
    // The rest after the last note is not part of the length. Tune 0 at quarter 1 gives 3 * 120 +
    // 240 - 61 = 539 ticks, and speed 120 adds 1200 for 1739 in all.
    int ticks = phrases[quarter] * ((notesPerPhrase - 1) * perNote + perEnd) - lastRest;
    // Three strikes add 301 + 720 - 61 = 960 ticks. At zero strikes the whole term drops out,
    // lead-in included.
    if (strikes) ticks += 301 + strikes * 240 - 61;
    return ticks + 10 * speed;
  }

  void Check(int tune, int quarter, int chord, int strikes, const Variant& v) {
    ChimeSettings.Tune = uint16_t(tune);
    ChimeSettings.Chord = uint16_t(chord);
    ChimeSettings.Speed = v.speed;
    ChimeSettings.Pitch = v.pitch;
    ChimeSettings.Volume = v.volume;
    ChimeSettings.Patch = v.patch;
    TimeSnapshot.local.tm_hour = int16_t(strikes);
    ASSERT_EQ(WriteChimeFile(ChimeQuarter(quarter)), 1);
    std::string what = "tune " + std::to_string(tune) + " quarter " + std::to_string(quarter) +
                       " chord " + std::to_string(chord) + " strikes " + std::to_string(strikes) +
                       " speed " + std::to_string(v.speed) + " pitch " + std::to_string(v.pitch);
    Playback p = Play(path);
    ASSERT_TRUE(p.done) << what;
    int expected = ExpectedTicks(tune, quarter, quarter == 0 ? strikes : 0, v.speed);
    EXPECT_EQ(p.totalTicks, expected) << what;
    // The tick callback may report a tick past the last event, so this is a lower bound.
    EXPECT_GE(p.lastEventTick, expected) << what << ": played to the end";

    const ChordVoiceList& voices = ChordVoices[chord];
    int notes = (tune == 0 ? 4 : 8) * (quarter == 0 ? 4 : quarter) + (quarter == 0 ? strikes : 0);
    // Twice the notes, because each start is matched by a velocity 0 event. Tune 0 on the hour
    // with 3 strikes has 4 * 4 + 3 = 19 notes, so 38 events per voice.
    ASSERT_EQ(p.noteOns.size(), size_t(2 * notes * voices.count)) << what;
    for (int i = 0; i < voices.count; ++i) {
      int channel = ChannelSlotTable.channels[voices.voices[i].channelSlot];
      EXPECT_EQ(p.programOf[channel], v.patch) << what;
      EXPECT_EQ(p.panOf[channel], voices.voices[i].pan) << what;
    }
    std::map<int, int> velocityOf;  // what each voice's channel must sound at
    for (int i = 0; i < voices.count; ++i) {
      int percent = voices.voices[i].velocityPercent;
      velocityOf[ChannelSlotTable.channels[voices.voices[i].channelSlot]] =
          std::max(1, (percent * v.volume + 50) / 100);
    }
    for (const Heard& h : p.noteOns) {
      EXPECT_GE(h.key, 27) << what;
      EXPECT_LE(h.key, 112) << what;
      if (h.velocity != 0) {
        // A channel that belongs to no voice looks up as 0 here, so a stray note on it fails as
        // well.
        EXPECT_EQ(h.velocity, velocityOf[h.channel]) << what;
      }
    }
  }
};

TEST_F(ChimeReadBack, EveryTuneQuarterAndChordPlaysToItsLength) {
  const Variant defaults{120, 24, 64, 4};
  for (int tune = 0; tune < kTuneCount; ++tune)
    for (int quarter = 0; quarter < kQuarterCount; ++quarter)
      for (int chord = 0; chord < kChordCount; ++chord) Check(tune, quarter, chord, 3, defaults);
}

TEST_F(ChimeReadBack, StrikeCountsAndTheExtremesOfTheSettings) {
  std::vector<Variant> variants;
  for (uint16_t speed : {60, 180})
    for (uint16_t pitch : {0, 48})
      for (uint16_t volume : {1, 127})
        for (uint16_t patch : {0, 127}) variants.push_back({speed, pitch, volume, patch});
  int n = 0;
  for (int tune = 0; tune < kTuneCount; ++tune)
    for (int strikes : {0, 1, 12, 23})
      for (int chord : {0, 7}) Check(tune, 0, chord, strikes, variants[n++ % variants.size()]);
  for (const Variant& v : variants) Check(1, 3, 5, 0, v);
}

}  // namespace

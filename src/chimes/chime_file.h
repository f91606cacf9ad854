// The chime tunes, chords and channels, and the Standard MIDI File written for each chime.
#pragma once

#include <array>
#include <cstdint>

// Which chime of the hour: 0 top of the hour, 1 quarter past, 2 half past, 3 quarter to.
using ChimeQuarter = int16_t;

constexpr int kTuneCount = 3;
constexpr int kQuarterCount = 4;
constexpr int kChordCount = 8;
constexpr int kMaxChordVoices = 4;
constexpr int kMaxHourStrikes = 23;
constexpr int kChimePathSize = 144;
constexpr int kTicksPerQuarterNote = 120;

// One voice of a chord.
struct ChimeVoice {
  int16_t velocityPercent;  // of Volume
  int16_t pan;              // 0 left, 64 centre, 127 right
  int16_t pitchOffset;      // semitones added to every note
  int16_t channelSlot;      // index into ChannelSlotTable
};

struct ChordVoiceList {
  int16_t count;
  ChimeVoice voices[kMaxChordVoices];
};

// Indexed by the Chord setting; the order of the voices is the order of the tracks.
extern const ChordVoiceList ChordVoices[kChordCount];

// The MIDI channels (0-based) the voices' slots play on.
struct ChannelSlotTableRecord {
  uint16_t count = 12;
  uint8_t channels[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 13, 14};
};
extern ChannelSlotTableRecord ChannelSlotTable;

// Bit n set when channel n carries a voice of the file last written.
extern uint16_t ChannelsUsedMask;

// The file to write: a kChimePathSize-byte buffer that the chime player allocates at start-up
// (null until then); an empty text makes the next write use a fresh temporary file.
extern char* ChimeFilePath;
// Set when the writer named a temporary file, which is deleted once it has been played.
extern int16_t isTempFile;

// A tune's notes for one quarter, as the bytes of a track under running note-on status.
struct TuneStream {
  uint16_t length;
  uint8_t bytes[200];
};
// Indexed by Tune, then by ChimeQuarter; quarter 0 without its hour strikes.
extern const TuneStream TuneStreams[kTuneCount][kQuarterCount];

// A pause, then up to 23 strikes of middle C; h strikes are the first 7 * h + 1 bytes.
constexpr int kHourStrikesSize = 7 * kMaxHourStrikes + 1;
extern const std::array<uint8_t, kHourStrikesSize> HourStrikes;

// Writes the chime of `quarter` for the current ChimeSettings and ClockHour to ChimeFilePath
// (naming a temporary file first when it is empty). 1 on success; 0 when the file cannot be
// named or created, or a write comes out short (the file is then discarded), with errno telling
// why. A file the user named is replaced only by a complete one: on failure it is as before.
int WriteChimeFile(ChimeQuarter quarter);

// The file part of stopping a chime: deletes a temporary chime file, clears isTempFile and
// empties ChimeFilePath. A file the user named is kept.
void DiscardChimeFile();

// Puts the table, the mask and the flag back to their initial values (a fresh session).
void ResetChimeFileState();

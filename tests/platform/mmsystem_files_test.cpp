// The checks MCI_OPEN makes of a Standard MIDI File, and the length it measures, on small files
// written byte by byte.
#include <gtest/gtest.h>

#include <vector>

#include "mmsystem/sound_files.h"

using platform::sound::MeasureMidiFile;

namespace {

using Bytes = std::vector<uint8_t>;

// Builds the 14-byte MThd chunk. The length field is fixed at 6, and format and track count fill
// only the low byte of their two-byte fields, so they must stay below 256. The division is written
// high byte first: 0xE728 becomes E7 28, whose set top bit marks SMPTE time.
Bytes Header(int format, int tracks, int division) {
  return {'M',
          'T',
          'h',
          'd',
          0,
          0,
          0,
          6,
          0,
          static_cast<uint8_t>(format),
          0,
          static_cast<uint8_t>(tracks),
          static_cast<uint8_t>(division >> 8),
          static_cast<uint8_t>(division)};
}

// Wraps the events in an MTrk chunk whose length is taken from them, in the low two of its four
// bytes, so a track must stay under 65536 bytes. No end event is added; the caller supplies it.
Bytes Track(const Bytes& events) {
  Bytes t = {'M',
             'T',
             'r',
             'k',
             0,
             0,
             static_cast<uint8_t>(events.size() >> 8),
             static_cast<uint8_t>(events.size())};
  t.insert(t.end(), events.begin(), events.end());
  return t;
}

// Appends the chunks to its own copy of the header. The header's track count is not checked
// against the list, which lets a case announce three tracks and supply two.
Bytes File(Bytes header, const std::vector<Bytes>& tracks) {
  for (const Bytes& t : tracks) {
    Bytes chunk = Track(t);
    header.insert(header.end(), chunk.begin(), chunk.end());
  }
  return header;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A delta time of zero, then the end-of-track meta event with no data.
const Bytes kEnd = {0x00, 0xFF, 0x2F, 0x00};

// A note of one quarter note (division 120) under running status, then the end.
const Bytes kNote = {0x00, 0x90, 60, 100, 0x78, 60, 0, 0x00, 0xFF, 0x2F, 0x00};

struct Valid {
  const char* name;
  Bytes file;
  uint64_t lengthUs;
};

TEST(MidiFileCheck, MeasuresTheLastEventThroughTheTempoMap) {
  const Bytes tempo250k = {0x00, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90};   // 250000 us a quarter
  const Bytes tempoLater = {0x3C, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40};  // at tick 60: 1 s
  // The lengths follow from ticks / division * tempo. With a change at tick 60 of 120, half a
  // quarter at the default 500000 us gives 250000, and half at 1000000 us gives 500000. In the
  // rest case the delta 0x81 0x40 is 1 * 128 + 64 = 192 ticks, two quarters at division 96, so
  // time before the end event counts.
  const Valid cases[] = {
      {"one note at the default tempo", File(Header(0, 1, 120), {kNote}), 500000},
      {"a conductor track's tempo", File(Header(1, 2, 120), {tempo250k + kEnd, kNote}), 250000},
      {"a tempo change half way", File(Header(1, 2, 120), {tempoLater + kEnd, kNote}),
       250000 + 500000},
      {"a rest before the end",
       File(Header(0, 1, 96),
            {{0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x81, 0x40, 0xFF, 0x2F, 0x00}}),
       500000 + 1000000},
      {"sysex and meta text",
       File(Header(0, 1, 120), {{0x00, 0xF0, 0x02, 0x7E, 0xF7, 0x00, 0xFF, 0x01, 0x02, 'h', 'i',
                                 0x78, 0xC0, 0x05, 0x00, 0xFF, 0x2F, 0x00}}),
       500000},
      {"only the end", File(Header(0, 1, 120), {kEnd}), 0},
  };
  for (const Valid& c : cases) {
    // Starts at 1 so that the file of length 0 passes only if the result is really written.
    uint64_t us = 1;
    EXPECT_EQ(MeasureMidiFile(c.file, us), 0u) << c.name;
    EXPECT_EQ(us, c.lengthUs) << c.name;
  }
}

TEST(MidiFileCheck, RefusesWhatIsNotACompleteStandardMidiFile) {
  Bytes good = File(Header(1, 2, 120), {kEnd, kNote});
  Bytes cut = good;
  // Drops the last three bytes, FF 2F 00, while the track's length field still promises 11.
  cut.resize(cut.size() - 3);
  Bytes missingTrack = File(Header(1, 3, 120), {kEnd, kNote});
  Bytes afterEnd = File(Header(0, 1, 120), {{0x00, 0xFF, 0x2F, 0x00, 0x00, 0x90, 60, 1}});
  Bytes dataWithoutStatus = File(Header(0, 1, 120), {{0x00, 60, 100, 0x00, 0xFF, 0x2F, 0x00}});
  // The second 0x90 stands where a note number belongs, and data bytes must be below 0x80.
  Bytes statusAsData = File(Header(0, 1, 120), {{0x00, 0x90, 0x90, 100, 0x00, 0xFF, 0x2F, 0x00}});
  // The delta time runs to five bytes; the format allows four.
  Bytes longVlq = File(Header(0, 1, 120), {{0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x2F, 0x00}});
  Bytes badTempo =
      File(Header(0, 1, 120), {{0x00, 0xFF, 0x51, 0x02, 0x01, 0x02, 0x00, 0xFF, 0x2F, 0x00}});
  Bytes realTime = File(Header(0, 1, 120), {{0x00, 0xF8, 0x00, 0xFF, 0x2F, 0x00}});
  const std::pair<const char*, Bytes> cases[] = {
      {"empty", {}},
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!'}},
      {"cut in a track", cut},
      {"a track missing", missingTrack},
      {"events after the end", afterEnd},
      {"data without a status", dataWithoutStatus},
      {"a status where data goes", statusAsData},
      {"a five-byte number", longVlq},
      {"a tempo of two bytes", badTempo},
      {"a real-time message", realTime},
      {"format 2", File(Header(2, 1, 120), {kNote})},
      {"format 0 with two tracks", File(Header(0, 2, 120), {kNote, kNote})},
      {"no tracks", File(Header(1, 0, 120), {})},
      {"SMPTE time", File(Header(0, 1, 0xE728), {kNote})},
      {"division 0", File(Header(0, 1, 0), {kNote})},
  };
  for (const auto& [name, file] : cases) {
    uint64_t us = 0;
    EXPECT_EQ(MeasureMidiFile(file, us), MCIERR_INVALID_FILE) << name;
  }
  uint64_t us = 0;
  EXPECT_EQ(MeasureMidiFile(good, us), 0u) << "the file the broken ones come from";
}

}  // namespace

// The chime file, byte for byte.
#include "chimes/chime_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "schedule/time_snapshot.h"
#include "settings/settings_file.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Sets the chime's global settings, has WriteChimeFile write a file, and takes the bytes apart
// again. SetUp puts the shared records back to their defaults and points ChimeFilePath at the
// fixture's own buffer; a test then changes settings, calls Write, splits the result with
// VoiceTracks and reads notes with Notes and Pairs. Other tests compare the built-in tune streams
// with the phrases written out here, and the last ones make writing fail and look at what is left
// on disk and in the path.
struct ChimeFile : ::testing::Test {
  // The order of these members matters: dir is taken from temp, and tmpdir from dir.
  quorvel::test::TempDir temp{"quorvel-chime"};
  std::string dir = temp.path();
  quorvel::test::ScopedTmpdir tmpdir{dir};  // the chime's temporary files land here
  // Writable, because WriteChimeFile puts the name of a temporary file in here when the path is
  // empty.
  char path[kChimePathSize] = {};
  // These records are globals that outlive a test, so without the reset the settings of one test
  // would leak into the next.
  void SetUp() override {
    ChimeSettings = ChimeSettingsRecord{};
    DisplaySettings = DisplaySettingsRecord{};
    TimeSnapshot = TimeSnapshotRecord{};
    ResetChimeFileState();
    ChimeFilePath = path;
    Name("out.mid");
  }
  // The buffer goes away with the fixture, so the global must not keep pointing at it.
  void TearDown() override { ChimeFilePath = nullptr; }
  void Name(const std::string& name) {
    std::string full = dir + "/" + name;
    std::snprintf(path, sizeof path, "%s", full.c_str());
  }
  // A function that returns a value cannot use ASSERT, so after a failed write the test goes on
  // with whatever the file holds, possibly nothing.
  Bytes Write(ChimeQuarter q) {
    EXPECT_EQ(WriteChimeFile(q), 1);
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  // The voice tracks of a file: each from its "MTrk" to its end.
  static std::vector<Bytes> VoiceTracks(const Bytes& file) {
    std::vector<Bytes> tracks;
    // The voice tracks start after the 14-byte file header and the conductor track's 54 bytes.
    size_t at = 68;
    while (at + 8 <= file.size()) {
      // The length is four bytes, highest first, and does not count the 8 bytes of tag and length
      // themselves, hence the at + 8.
      size_t length = (size_t(file[at + 4]) << 24) | (size_t(file[at + 5]) << 16) |
                      (size_t(file[at + 6]) << 8) | file[at + 7];
      tracks.emplace_back(file.begin() + long(at),
                          file.begin() + long(std::min(file.size(), at + 8 + length)));
      at += 8 + length;
    }
    return tracks;
  }
  // The note bytes of a voice track (between its 25-byte head and 9-byte tail).
  static Bytes Notes(const Bytes& track) { return Bytes(track.begin() + 25, track.end() - 9); }
  // Every (note, velocity) pair of a note stream, skipping the delta times between.
  static std::vector<std::pair<int, int>> Pairs(const Bytes& notes) {
    std::vector<std::pair<int, int>> pairs;
    // 45 7F 59 45 00 1F gives the pairs (45, 7F) and (45, 00). The delay after a pair has one or
    // more bytes, those before its last having the high bit set; after the final pair there is
    // none.
    for (size_t at = 0; at + 1 < notes.size();) {
      pairs.emplace_back(notes[at], notes[at + 1]);
      at += 2;
      if (at < notes.size()) {
        while (notes[at] & 0x80) ++at;
        ++at;
      }
    }
    return pairs;
  }
};

// The part of the conductor track that is the same at each speed. The three tempo bytes follow
// directly, then the fixed ending the test adds.
const Bytes kConductor = {0x4D, 0x54, 0x72, 0x6B, 0x00, 0x00, 0x00, 0x2E, 0x00, 0xFF,
                          0x7F, 0x03, 0x00, 0x00, 0x41, 0x00, 0xFF, 0x59, 0x02, 0x00,
                          0x00, 0x00, 0xFF, 0x54, 0x05, 0x60, 0x00, 0x03, 0x00, 0x00,
                          0x00, 0xFF, 0x21, 0x01, 0x00, 0x00, 0xFF, 0x51, 0x03};

TEST_F(ChimeFile, HeaderConductorAndTailForEachSpeed) {
  struct Case {
    uint16_t speed;
    Bytes tempo;
    // The delay before the tail, as a variable-length number. Speed 120 gives 9 * 128 + 48 = 1200
    // ticks, which at 120 ticks a beat is 10 beats or 5 seconds.
    Bytes tail;
  } cases[] = {{60, {0x0F, 0x42, 0x40}, {0x84, 0x58}},
               {120, {0x07, 0xA1, 0x20}, {0x89, 0x30}},
               {180, {0x05, 0x16, 0x15}, {0x8E, 0x08}}};
  for (const Case& c : cases) {
    ChimeSettings.Speed = c.speed;
    ChimeSettings.Chord = 1;
    Bytes file = Write(1);
    Bytes expected = {0x4D, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 1, 0, 4, 0, 0x78};
    expected.insert(expected.end(), kConductor.begin(), kConductor.end());
    expected.insert(expected.end(), c.tempo.begin(), c.tempo.end());
    for (int b : {0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08, 0x00, 0xFF, 0x2F, 0x00})
      expected.push_back(uint8_t(b));
    ASSERT_EQ(expected.size(), 68u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 68), expected) << c.speed;
    for (const Bytes& track : VoiceTracks(file)) {
      // tail[2] is left out of the comparison because it carries the voice's channel.
      Bytes tail(track.end() - 9, track.end());
      EXPECT_EQ(tail[0], c.tail[0]) << c.speed;
      EXPECT_EQ(tail[1], c.tail[1]) << c.speed;
      EXPECT_EQ(Bytes(tail.begin() + 3, tail.end()), (Bytes{0x0A, 0x40, 0x00, 0xFF, 0x2F, 0x00}));
    }
  }
}

TEST_F(ChimeFile, QuarterOneOfWestminsterAndTheStreamLengths) {
  const Bytes quarter1 = {0x45, 0x7F, 0x59, 0x45, 0x00, 0x1F, 0x43, 0x7F, 0x59, 0x43, 0x00, 0x1F,
                          0x41, 0x7F, 0x59, 0x41, 0x00, 0x1F, 0x3C, 0x7F, 0x81, 0x33, 0x3C, 0x00};
  const TuneStream& s = TuneStreams[0][1];
  EXPECT_EQ(Bytes(s.bytes, s.bytes + s.length), quarter1);
  // A note takes 6 bytes. In tune 0 a phrase of four takes 24, the last rest being left off, and
  // each phrase joined on adds one byte of rest: 2 * 24 + 1 = 49 and 4 * 24 + 3 = 99. The other
  // tunes have eight notes a phrase: 48, 97 and 195.
  const int lengths[kTuneCount][kQuarterCount] = {
      {99, 24, 49, 74}, {195, 48, 97, 146}, {195, 48, 97, 146}};
  for (int tune = 0; tune < kTuneCount; ++tune)
    for (int q = 0; q < kQuarterCount; ++q)
      EXPECT_EQ(TuneStreams[tune][q].length, lengths[tune][q]) << tune << "/" << q;
  // A phrase end of tunes 1 and 2: note, 7F, 81 06, note, 00, 2E; a short note 2C and 10.
  const TuneStream& st = TuneStreams[1][1];
  EXPECT_EQ(Bytes(st.bytes, st.bytes + 6), (Bytes{72, 0x7F, 0x2C, 72, 0x00, 0x10}));
  EXPECT_EQ(Bytes(st.bytes + 42, st.bytes + 48), (Bytes{60, 0x7F, 0x81, 0x06, 60, 0x00}));
  EXPECT_EQ(Bytes(TuneStreams[1][2].bytes + 42, TuneStreams[1][2].bytes + 49),
            (Bytes{60, 0x7F, 0x81, 0x06, 60, 0x00, 0x2E}));
}

// The phrases as the tunes are written, and the phrases each quarter plays.
const std::vector<int> kTunePhrases[kTuneCount][5] = {
    {{65, 69, 67, 60}, {65, 67, 69, 65}, {69, 65, 67, 60}, {60, 67, 69, 65}, {69, 67, 65, 60}},
    {{72, 62, 64, 65, 71, 67, 69, 60},
     {67, 65, 64, 69, 62, 71, 72, 60},
     {71, 72, 64, 65, 62, 67, 69, 60},
     {67, 71, 64, 72, 65, 62, 69, 60},
     {72, 71, 69, 67, 65, 64, 62, 60}},
    {{72, 69, 65, 62, 71, 67, 64, 60},
     {62, 64, 65, 69, 67, 71, 72, 60},
     {72, 71, 62, 65, 69, 67, 64, 60},
     {62, 65, 69, 72, 71, 67, 64, 60},
     {72, 71, 69, 67, 65, 64, 62, 60}},
};
// The phrase numbers count from 1, so the reader subtracts 1. The first list is the full hour, the
// others quarter past, half past and quarter to.
const std::vector<int> kQuarterPhraseList[kQuarterCount] = {{1, 2, 3, 4}, {5}, {1, 2}, {3, 4, 5}};

// Reads a variable-length quantity at `at`, moving past it.
uint32_t Delta(const uint8_t* bytes, size_t& at) {
  uint32_t v = 0;
  // Each byte adds seven bits: 81 33 is 1 * 128 + 51 = 179. The condition tests the byte just
  // added and then steps past it, so at ends on the next item.
  do v = (v << 7) | (bytes[at] & 0x7F);
  while (bytes[at++] & 0x80);
  return v;
}

TEST_F(ChimeFile, EveryStreamPlaysItsPhrasesInItsRhythm) {
  // Sound and rest add up to whole steps: 89 + 31 = 120 ticks for a note and 179 + 61 = 240 for a
  // phrase end in tune 0; 60 and 180 in the other two.
  struct Rhythm {
    uint32_t sound, rest, endSound, endRest;
  } rhythm[kTuneCount] = {{89, 31, 179, 61}, {44, 16, 134, 46}, {44, 16, 134, 46}};
  for (int tune = 0; tune < kTuneCount; ++tune) {
    for (int q = 0; q < kQuarterCount; ++q) {
      const TuneStream& s = TuneStreams[tune][q];
      size_t at = 0;
      for (size_t p = 0; p < kQuarterPhraseList[q].size(); ++p) {
        const std::vector<int>& phrase = kTunePhrases[tune][kQuarterPhraseList[q][p] - 1];
        for (size_t i = 0; i < phrase.size(); ++i) {
          bool end = i + 1 == phrase.size();
          // The very last note of a stream has no rest after it; what follows, the strikes or the
          // tail, brings its own delay.
          bool last = end && p + 1 == kQuarterPhraseList[q].size();
          std::string where = std::to_string(tune) + "/" + std::to_string(q) + " note " +
                              std::to_string(p) + "." + std::to_string(i);
          // Checked before reading: the final note needs exactly these 6 bytes, and a stream that
          // is too short must not be read past its end.
          ASSERT_LE(at + 6, s.length) << where;
          EXPECT_EQ(s.bytes[at], phrase[i]) << where;
          EXPECT_EQ(s.bytes[at + 1], 0x7F) << where;
          at += 2;
          EXPECT_EQ(Delta(s.bytes, at), end ? rhythm[tune].endSound : rhythm[tune].sound) << where;
          EXPECT_EQ(s.bytes[at], phrase[i]) << where;
          EXPECT_EQ(s.bytes[at + 1], 0x00) << where;
          at += 2;
          if (!last) {
            EXPECT_EQ(Delta(s.bytes, at), end ? rhythm[tune].endRest : rhythm[tune].rest) << where;
          }
        }
      }
      EXPECT_EQ(at, s.length) << tune << "/" << q << ": no rest after the last note";
    }
  }
  // Quarter past in St. Michael and Whittington (the same falling phrase), byte for byte.
  const Bytes falling = {72, 0x7F, 0x2C, 72, 0, 0x10, 71, 0x7F, 0x2C, 71,   0,  0x10,
                         69, 0x7F, 0x2C, 69, 0, 0x10, 67, 0x7F, 0x2C, 67,   0,  0x10,
                         65, 0x7F, 0x2C, 65, 0, 0x10, 64, 0x7F, 0x2C, 64,   0,  0x10,
                         62, 0x7F, 0x2C, 62, 0, 0x10, 60, 0x7F, 0x81, 0x06, 60, 0};
  for (int tune : {1, 2})
    EXPECT_EQ(Bytes(TuneStreams[tune][1].bytes, TuneStreams[tune][1].bytes + 48), falling);
}

TEST_F(ChimeFile, EachChordsVoicesTheirTracksInOrder) {
  // Per voice: channel, pan, first note of quarter past in Westminster (69 + interval), and
  // the velocity at Volume 100.
  struct Voice {
    int channel, pan, note, velocity;
  };
  // A note of 81 is the melody's 69 an octave up. The pans put the second voice at one side, 0,
  // and the third at the other, 127.
  const std::vector<Voice> chords[kChordCount] = {
      {{0, 64, 69, 100}},
      {{0, 64, 69, 100}, {1, 0, 73, 100}, {2, 127, 76, 100}},
      {{0, 64, 69, 100}, {1, 0, 72, 100}, {2, 127, 76, 100}},
      {{0, 64, 81, 100}, {1, 0, 73, 100}, {2, 127, 76, 100}},
      {{0, 64, 81, 100}, {1, 0, 72, 100}, {2, 127, 76, 100}},
      {{0, 64, 81, 100}, {1, 0, 85, 100}, {2, 127, 76, 100}},
      {{0, 64, 81, 100}, {1, 0, 84, 100}, {2, 127, 76, 100}},
      {{0, 64, 69, 100}, {1, 0, 76, 80}, {3, 127, 81, 50}, {2, 64, 60, 80}},
  };
  ChimeSettings.Volume = 100;
  for (int chord = 0; chord < kChordCount; ++chord) {
    ChimeSettings.Chord = uint16_t(chord);
    Bytes file = Write(1);
    // The low byte of the track count: one track for each voice and one for the conductor.
    EXPECT_EQ(file[11], chords[chord].size() + 1) << chord;
    auto tracks = VoiceTracks(file);
    ASSERT_EQ(tracks.size(), chords[chord].size()) << chord;
    for (size_t v = 0; v < tracks.size(); ++v) {
      const Voice& want = chords[chord][v];
      // These offsets are fixed because each voice track has the same 25-byte head; 25 and 26 are
      // therefore the first note and its velocity.
      EXPECT_EQ(tracks[v][14], 0xC0 + want.channel) << chord << "." << v;
      EXPECT_EQ(tracks[v][22], want.pan) << chord << "." << v;
      EXPECT_EQ(tracks[v][25], want.note) << chord << "." << v;
      EXPECT_EQ(tracks[v][26], want.velocity) << chord << "." << v;
    }
  }
}

TEST_F(ChimeFile, TheStrikesOfEachVoiceByteForByte) {
  // Chord 7 at 3 o'clock: the strikes follow the stream's last note-off and take each voice's
  // interval and velocity.
  ChimeSettings.Chord = 7;
  TimeSnapshot.local.tm_hour = 3;
  auto tracks = VoiceTracks(Write(0));
  ASSERT_EQ(tracks.size(), 4u);
  // The strike is 60 plus the voice's interval of 0, 7, 12 or -9. The velocities are the default
  // volume of 64 at 100, 80, 50 and 80 percent.
  const int note[] = {60, 67, 72, 51}, velocity[] = {64, 51, 32, 51};
  for (int v = 0; v < 4; ++v) {
    // The melody of the full hour ends on 65, shifted by the same interval as the strikes.
    uint8_t n = uint8_t(note[v]), vel = uint8_t(velocity[v]), last = uint8_t(65 + note[v] - 60);
    // The last melody note, then 82 2D, a rest of 2 * 128 + 45 = 301 ticks before the first
    // strike.
    Bytes want = {last, vel, 0x81, 0x33, last, 0x00, 0x82, 0x2D};
    for (int strike = 0; strike < 3; ++strike) {
      for (uint8_t b : {n, vel, uint8_t(0x81), uint8_t(0x33), n, uint8_t(0)}) want.push_back(b);
      // No rest after the third strike, as with the end of a stream.
      if (strike < 2) want.push_back(0x3D);
    }
    Bytes notes = Notes(tracks[v]);
    // The strikes add 2 bytes of rest, three times 6 bytes of note and two rests between: 22.
    ASSERT_EQ(notes.size(), 99u + 22);
    EXPECT_EQ(Bytes(notes.end() - 28, notes.end()), want) << v;
  }
}

TEST_F(ChimeFile, VelocitiesAcrossTheVolumeRange) {
  // Chord 7's first three voices sound at 100, 80 and 50 percent; rounded, never below 1.
  struct Case {
    uint16_t volume;
    int at100, at80, at50;
  } cases[] = {{1, 1, 1, 1},     {2, 2, 2, 1},       {3, 3, 2, 2},
               {64, 64, 51, 32}, {100, 100, 80, 50}, {127, 127, 102, 64}};
  ChimeSettings.Chord = 7;
  // Halves round up: 50 percent of 127 is 63.5 and gives 64. 80 percent of 3 is 2.4 and gives 2.
  for (const Case& c : cases) {
    ChimeSettings.Volume = c.volume;
    auto tracks = VoiceTracks(Write(1));
    EXPECT_EQ(tracks[0][26], c.at100) << c.volume;
    EXPECT_EQ(tracks[1][26], c.at80) << c.volume;
    EXPECT_EQ(tracks[2][26], c.at50) << c.volume;
  }
}

TEST_F(ChimeFile, PatchAndTheFiveSecondTailAtEverySpeed) {
  for (uint16_t patch : {0, 1, 126, 127}) {
    ChimeSettings.Patch = patch;
    ChimeSettings.Chord = 1;
    for (const Bytes& track : VoiceTracks(Write(2))) EXPECT_EQ(track[15], patch);
  }
  ChimeSettings.Chord = 0;
  // Each speed from 60 to 180 is tried, because rounding the tempo could go wrong at a single one.
  for (uint16_t speed = 60; speed <= 180; ++speed) {
    ChimeSettings.Speed = speed;
    Bytes file = Write(1);
    uint32_t tempo = (uint32_t(file[53]) << 16) | (uint32_t(file[54]) << 8) | file[55];
    EXPECT_EQ(tempo, 60000000u / speed);
    Bytes track = VoiceTracks(file).at(0);
    // The delay runs from 600 to 1800 ticks, between 128 and 16383, so it takes two bytes and the
    // first has its high bit set.
    ASSERT_TRUE(track[track.size() - 9] & 0x80) << "a two-byte delay";
    uint32_t ticks = (uint32_t(track[track.size() - 9] & 0x7F) << 7) | track[track.size() - 8];
    double seconds = double(ticks) * tempo / kTicksPerQuarterNote / 1e6;
    // One tick lasts 2.8 to 8.3 milliseconds, so the tick count has to be exact; the tolerance
    // covers just the tempo being cut to whole microseconds, as in 333333 at speed 180.
    EXPECT_NEAR(seconds, 5.0, 0.001) << speed;
  }
}

TEST_F(ChimeFile, MelodyOnlyWithTheDefaultsIsExactlyThisFile) {
  ChimeSettings.Chord = 0;
  Bytes file = Write(1);
  // The file header and conductor track, the voice's head, the four notes of quarter past, and the
  // tail: 126 bytes.
  ASSERT_EQ(file.size(), 68u + 25 + 24 + 9);
  EXPECT_EQ(file[11], 2) << "two tracks";
  Bytes track(file.begin() + 68, file.end());
  const Bytes head = {0x4D, 0x54, 0x72, 0x6B, 0x00, 0x00, 0x00, 0x32, 0x00, 0xFF, 0x21, 0x01, 0x00,
                      0x00, 0xC0, 0x04, 0x00, 0xB0, 0x07, 0x7F, 0x00, 0x0A, 0x40, 0x00, 0x90};
  EXPECT_EQ(Bytes(track.begin(), track.begin() + 25), head);
  // The same notes as the built-in stream, with its velocity 7F replaced by the default volume, 40
  // in hex.
  const Bytes notes = {0x45, 0x40, 0x59, 0x45, 0x00, 0x1F, 0x43, 0x40, 0x59, 0x43, 0x00, 0x1F,
                       0x41, 0x40, 0x59, 0x41, 0x00, 0x1F, 0x3C, 0x40, 0x81, 0x33, 0x3C, 0x00};
  EXPECT_EQ(Notes(track), notes);
  EXPECT_EQ(Bytes(track.end() - 9, track.end()),
            (Bytes{0x89, 0x30, 0xB0, 0x0A, 0x40, 0x00, 0xFF, 0x2F, 0x00}));
  EXPECT_EQ(ChannelsUsedMask, 0x0001);
}

TEST_F(ChimeFile, HourStrikesFollowTheClockHour) {
  struct Case {
    int hour;
    uint16_t timeFormat;
    int strikes;
  } cases[] = {{15, 0, 3},  {15, 1, 3},  {0, 2, 0},  {0, 0, 12},  {0, 1, 12},  {12, 0, 12},
               {12, 2, 12}, {13, 2, 13}, {13, 1, 1}, {23, 2, 23}, {23, 0, 11}, {1, 2, 1}};
  // Format 2 strikes the hour as it stands, so 13 gives 13 and midnight none; formats 0 and 1
  // strike 1 to 12, and midnight gives 12.
  for (const Case& c : cases) {
    TimeSnapshot.local.tm_hour = int16_t(c.hour);
    DisplaySettings.TimeFormat = c.timeFormat;
    Bytes file = Write(0);
    for (const Bytes& track : VoiceTracks(file)) {
      Bytes notes = Notes(track);
      size_t strikeBytes = notes.size() - TuneStreams[0][0].length;
      // n strikes take 6n bytes, the rests between them n - 1 and the rest before the first 2,
      // together 7n + 1. With no strikes that first rest is left out too.
      EXPECT_EQ(strikeBytes, size_t(c.strikes ? 7 * c.strikes + 1 : 0))
          << c.hour << " " << c.timeFormat;
      uint32_t length = (uint32_t(track[6]) << 8) | track[7];
      // The length counts the 25-byte head without its 8 bytes of tag and length, plus the 9-byte
      // tail: 17 + 9 = 26.
      EXPECT_EQ(length, notes.size() + 26);
      if (c.strikes) {
        EXPECT_EQ(notes[99], 0x82);
        EXPECT_EQ(notes[100], 0x2D);
      }
    }
  }
  // HourStrikes begins with the rest after the melody, so the first strike is at offset 2.
  EXPECT_EQ(HourStrikes[0], 0x82);
  EXPECT_EQ(Bytes(HourStrikes.begin() + 2, HourStrikes.begin() + 9),
            (Bytes{60, 0x7F, 0x81, 0x33, 60, 0x00, 0x3D}));
  EXPECT_EQ(HourStrikes[kHourStrikesSize - 1], 0x00);
}

TEST_F(ChimeFile, PitchShiftsEveryNote) {
  ChimeSettings.Chord = 7;
  TimeSnapshot.local.tm_hour = 9;
  Bytes plain = Write(0);
  for (int pitch : {0, 48}) {
    ChimeSettings.Pitch = uint16_t(pitch);
    Bytes shifted = Write(0);
    // A shift changes note values and no lengths, so both files can be walked in step.
    ASSERT_EQ(shifted.size(), plain.size());
    auto a = VoiceTracks(plain), b = VoiceTracks(shifted);
    for (size_t t = 0; t < a.size(); ++t) {
      auto pa = Pairs(Notes(a[t])), pb = Pairs(Notes(b[t]));
      ASSERT_EQ(pa.size(), pb.size());
      for (size_t i = 0; i < pa.size(); ++i) {
        // 24 is the default and means no shift; 0 lowers and 48 raises each note by two octaves.
        EXPECT_EQ(pb[i].first, pa[i].first + pitch - 24);
        // The lowest note reached is the strike of the voice 9 below: 60 - 9 - 24 = 27.
        EXPECT_GE(pb[i].first, 27);
        EXPECT_LE(pb[i].first, 112);
      }
    }
  }
}

TEST_F(ChimeFile, VoiceVelocitiesPanAndChannelsOfChordSeven) {
  ChimeSettings.Chord = 7;
  ChimeSettings.Volume = 64;
  Bytes file = Write(2);
  auto tracks = VoiceTracks(file);
  ASSERT_EQ(tracks.size(), 4u);
  EXPECT_EQ(file[11], 5);
  const int velocity[] = {64, 51, 32, 51}, channel[] = {0, 1, 3, 2}, pan[] = {64, 0, 127, 64};
  const int offset[] = {0, 7, 12, -9};
  for (int v = 0; v < 4; ++v) {
    EXPECT_EQ(tracks[v][14], 0xC0 + channel[v]);
    EXPECT_EQ(tracks[v][17], 0xB0 + channel[v]);
    EXPECT_EQ(tracks[v][22], pan[v]);
    EXPECT_EQ(tracks[v][24], 0x90 + channel[v]);
    auto pairs = Pairs(Notes(tracks[v]));
    auto melody =
        Pairs(Bytes(TuneStreams[0][2].bytes, TuneStreams[0][2].bytes + TuneStreams[0][2].length));
    for (size_t i = 0; i < pairs.size(); ++i) {
      // Pairs alternate between note-on and note-off, so the odd ones are note-offs. Scaling those
      // by the volume would turn the 0 into a sounding note.
      EXPECT_EQ(pairs[i].second, i % 2 ? 0 : velocity[v]) << "note-offs keep 0";
      EXPECT_EQ(pairs[i].first, melody[i].first + offset[v]);
    }
  }
  EXPECT_EQ(ChannelsUsedMask, 0x000F);
  // At 50 percent, volume 1 would round down to silence without the lower limit.
  ChimeSettings.Volume = 1;
  tracks = VoiceTracks(Write(2));
  EXPECT_EQ(Pairs(Notes(tracks[2]))[0].second, 1) << "never below 1";
}

TEST_F(ChimeFile, ASlotBeyondTheTableTakesTheFirstEntryCentred) {
  // Chord 7's voices use slots 0, 1, 3 and 2 with pans 64, 0, 127 and 64.
  struct Case {
    uint16_t count;
    std::vector<uint8_t> table;
    int channel[4], pan[4];
  } cases[] = {
      {2, {12, 13}, {12, 13, 12, 12}, {64, 0, 64, 64}},
      {3, {3, 5, 9}, {3, 5, 3, 9}, {64, 0, 64, 64}},
      {4, {0, 1, 2, 4}, {0, 1, 4, 2}, {64, 0, 127, 64}},
      {1, {14}, {14, 14, 14, 14}, {64, 64, 64, 64}},
  };
  ChimeSettings.Chord = 7;
  for (const Case& c : cases) {
    // With two entries 12 and 13, slots 3 and 2 lie past the end; those voices take channel 12 and
    // pan 64, even the one otherwise panned to 127.
    ChannelSlotTable.count = c.count;
    std::copy(c.table.begin(), c.table.end(), ChannelSlotTable.channels);
    auto tracks = VoiceTracks(Write(1));
    uint16_t mask = 0;
    for (int v = 0; v < 4; ++v) {
      int ch = c.channel[v];
      EXPECT_EQ(tracks[v][14], 0xC0 + ch) << c.count << "." << v;
      EXPECT_EQ(tracks[v][17], 0xB0 + ch) << c.count << "." << v;
      EXPECT_EQ(tracks[v][24], 0x90 + ch) << c.count << "." << v;
      // The tail is 9 bytes long and its channel byte is the third, 7 from the end.
      EXPECT_EQ(tracks[v][tracks[v].size() - 7], 0xB0 + ch) << "the pan reset's channel";
      EXPECT_EQ(tracks[v][22], c.pan[v]) << c.count << "." << v;
      // Voices that share a channel set the same bit, so the table with the single entry 14 gives
      // 0x4000.
      mask = uint16_t(mask | (1 << ch));
    }
    EXPECT_EQ(ChannelsUsedMask, mask) << c.count;
  }
}

TEST_F(ChimeFile, ChannelsUsedMaskForEachChord) {
  // One bit for each channel: three voices on channels 0 to 2 give 7, and the four of chord 7 give
  // F.
  const uint16_t masks[kChordCount] = {0x1, 0x7, 0x7, 0x7, 0x7, 0x7, 0x7, 0xF};
  for (int chord = 0; chord < kChordCount; ++chord) {
    ChimeSettings.Chord = uint16_t(chord);
    Bytes file = Write(3);
    EXPECT_EQ(ChannelsUsedMask, masks[chord]) << chord;
    EXPECT_EQ(VoiceTracks(file).size(), size_t(ChordVoices[chord].count));
  }
}

TEST_F(ChimeFile, AnEmptyPathMakesATemporaryFileThatDiscardDeletes) {
  // An empty path asks for a temporary file; its name is written into this same buffer.
  path[0] = 0;
  EXPECT_EQ(WriteChimeFile(1), 1);
  EXPECT_EQ(isTempFile, 1);
  // Copied because DiscardChimeFile empties the path, and the file's absence is checked
  // afterwards.
  std::string made = path;
  EXPECT_EQ(made.rfind(dir + "/~MID", 0), 0u) << made;
  struct stat st {};
  ASSERT_EQ(stat(path, &st), 0);
  // The 126 bytes of a one-voice file and 58 for each of two more voices, 242 in all: the default
  // chord has three.
  EXPECT_EQ(st.st_size, 68 + 25 + 24 + 9 + 2 * 58);
  DiscardChimeFile();
  EXPECT_NE(stat(made.c_str(), &st), 0);
  EXPECT_EQ(isTempFile, 0);
  EXPECT_STREQ(path, "");
}

TEST_F(ChimeFile, AFileThatCannotBeCreatedReturnsZeroAndKeepsThePath) {
  Name("no/such/folder/x.mid");
  std::string before = path;
  EXPECT_EQ(WriteChimeFile(1), 0);
  EXPECT_EQ(std::string(path), before);
  EXPECT_EQ(isTempFile, 0);
}

TEST_F(ChimeFile, AShortWriteDiscardsTheTemporaryFile) {
  // A file-size limit makes the disk "full" after 100 bytes.
  signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit limit{100, old.rlim_max};  // the soft limit only, so that it can be put back
  path[0] = 0;
  // With SIGXFSZ ignored, a write past the limit fails with an error; otherwise the signal would
  // end the test program.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  int result = WriteChimeFile(0);
  // The limit holds for the whole process, so it is lifted before the checks, whose output may
  // itself go to a file.
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(isTempFile, 0);
  EXPECT_STREQ(path, "");
  // ls -A lists hidden names too, so a leftover under any name is counted.
  std::string command = "ls -A '" + dir + "' | wc -l";
  FILE* p = popen(command.c_str(), "r");
  int count = -1;
  ASSERT_EQ(fscanf(p, "%d", &count), 1);
  pclose(p);
  EXPECT_EQ(count, 0) << "the temporary file is gone";
}

TEST_F(ChimeFile, AShortWriteToAChosenFileKeepsItsName) {
  // /dev/full can be opened, but writing to it fails as on a full disk.
  std::snprintf(path, sizeof path, "/dev/full");
  EXPECT_EQ(WriteChimeFile(1), 0);
  // Unlike a temporary file's name, a path the user chose stays after a failure.
  EXPECT_STREQ(path, "/dev/full");
}

}  // namespace

namespace {

// A file that is missing or cannot be read gives an empty string.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST_F(ChimeFile, AChosenFileIsReplacedOnlyByACompleteOneAndKeepsItsPermissions) {
  const std::string chosen = path;
  { std::ofstream(chosen) << "the earlier export"; }
  // An unusual mode, so that a new file with default permissions put in its place would be
  // noticed.
  ASSERT_EQ(chmod(chosen.c_str(), 0640), 0);
  // The disk is "full" after 100 bytes: the earlier file stays as it was, nothing beside it.
  signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit limit{100, old.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const int cut = WriteChimeFile(1);
  // Copied at once, because the setrlimit call after it may change errno.
  const int reason = errno;
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(cut, 0);
  EXPECT_EQ(reason, EFBIG) << "errno tells why";
  EXPECT_EQ(Contents(chosen), "the earlier export");
  // The new contents must not be left behind under the name with .partial added, neither here nor
  // after the successful write below.
  EXPECT_NE(access((chosen + ".partial").c_str(), F_OK), 0);
  EXPECT_STREQ(path, chosen.c_str());

  ASSERT_EQ(WriteChimeFile(1), 1);
  // The same test then succeeds over the earlier export: 68 bytes and three voices of 58, 242 in
  // all.
  EXPECT_EQ(Contents(chosen).size(), 68u + 3 * (25 + 24 + 9));
  struct stat st {};
  ASSERT_EQ(stat(chosen.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_NE(access((chosen + ".partial").c_str(), F_OK), 0);
}

TEST_F(ChimeFile, AChosenFileBehindALinkIsReplacedAndTheLinkStays) {
  const std::string target = dir + "/real.mid";
  { std::ofstream(target) << "old"; }
  ASSERT_EQ(symlink(target.c_str(), path), 0);
  ASSERT_EQ(WriteChimeFile(2), 1);
  struct stat st {};
  // lstat looks at the link itself; stat would follow it and could not tell whether it had been
  // replaced by a plain file.
  ASSERT_EQ(lstat(path, &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // Reading through the target's own name shows that the new contents went to the file behind the
  // link.
  EXPECT_EQ(Contents(target).substr(0, 4), "MThd");
}

}  // namespace

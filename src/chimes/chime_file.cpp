#include "chimes/chime_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>

#include "display/clock_text.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "settings/settings_file.h"

const ChordVoiceList ChordVoices[kChordCount] = {
    {1, {{100, 64, 0, 0}}},
    {3, {{100, 64, 0, 0}, {100, 0, 4, 1}, {100, 127, 7, 2}}},
    {3, {{100, 64, 0, 0}, {100, 0, 3, 1}, {100, 127, 7, 2}}},
    {3, {{100, 64, 12, 0}, {100, 0, 4, 1}, {100, 127, 7, 2}}},
    {3, {{100, 64, 12, 0}, {100, 0, 3, 1}, {100, 127, 7, 2}}},
    {3, {{100, 64, 12, 0}, {100, 0, 16, 1}, {100, 127, 7, 2}}},
    {3, {{100, 64, 12, 0}, {100, 0, 15, 1}, {100, 127, 7, 2}}},
    {4, {{100, 64, 0, 0}, {80, 0, 7, 1}, {50, 127, 12, 3}, {80, 64, -9, 2}}},
};

ChannelSlotTableRecord ChannelSlotTable;
uint16_t ChannelsUsedMask = 0;
char* ChimeFilePath = nullptr;
int16_t isTempFile = 0;

void ResetChimeFileState() {
  ChannelSlotTable = ChannelSlotTableRecord{};
  ChannelsUsedMask = 0;
  isTempFile = 0;
}

namespace {

// The five phrases of each tune (tune 0 has four notes to a phrase, the others eight).
constexpr int kPhraseCount = 5;
constexpr uint8_t kPhrases[kTuneCount][kPhraseCount][8] = {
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
constexpr int kPhraseLength[kTuneCount] = {4, 8, 8};

// Ticks a note sounds and rests: an ordinary note, and the last note of a phrase.
struct Rhythm {
  uint16_t sound, rest, endSound, endRest;
};
constexpr Rhythm kRhythm[kTuneCount] = {{89, 31, 179, 61}, {44, 16, 134, 46}, {44, 16, 134, 46}};

// The phrases (1-based) each quarter plays, 0 ending the list.
constexpr int kQuarterPhrases[kQuarterCount][5] = {
    {1, 2, 3, 4, 0}, {5, 0}, {1, 2, 0}, {3, 4, 5, 0}};

template <size_t N>
constexpr void PutDelta(uint8_t (&out)[N], uint16_t& at, uint32_t ticks) {
  if (ticks >= 0x80) out[at++] = static_cast<uint8_t>(0x80 | (ticks >> 7));
  out[at++] = static_cast<uint8_t>(ticks & 0x7F);
}

constexpr TuneStream BuildStream(int tune, int quarter) {
  TuneStream s{};
  const int* phrases = kQuarterPhrases[quarter];
  for (int p = 0; phrases[p]; ++p) {
    for (int i = 0; i < kPhraseLength[tune]; ++i) {
      uint8_t note = kPhrases[tune][phrases[p] - 1][i];
      bool phraseEnd = i == kPhraseLength[tune] - 1;
      bool streamEnd = phraseEnd && phrases[p + 1] == 0;
      const Rhythm& r = kRhythm[tune];
      s.bytes[s.length++] = note;
      s.bytes[s.length++] = 0x7F;
      PutDelta(s.bytes, s.length, phraseEnd ? r.endSound : r.sound);
      s.bytes[s.length++] = note;
      s.bytes[s.length++] = 0x00;
      if (!streamEnd) PutDelta(s.bytes, s.length, phraseEnd ? r.endRest : r.rest);
    }
  }
  return s;
}

constexpr std::array<uint8_t, kHourStrikesSize> BuildStrikes() {
  std::array<uint8_t, kHourStrikesSize> b{};
  size_t at = 0;
  b[at++] = 0x82;  // 301 ticks before the first strike
  b[at++] = 0x2D;
  for (int i = 0; i < kMaxHourStrikes; ++i) {
    for (uint8_t byte :
         {uint8_t{60}, uint8_t{0x7F}, uint8_t{0x81}, uint8_t{0x33}, uint8_t{60}, uint8_t{0x00}})
      b[at++] = byte;
    if (i + 1 < kMaxHourStrikes) b[at++] = 0x3D;
  }
  return b;
}

// The header chunk and the conductor track; the track count and the tempo are filled in.
constexpr int kHeaderSize = 68;
constexpr int kTrackCountAt = 11;
constexpr int kTempoAt = 53;
constexpr uint8_t kHeader[kHeaderSize] = {
    0x4D, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x01, 0x00, 0x00, 0x00, 0x78, 0x4D,
    0x54, 0x72, 0x6B, 0x00, 0x00, 0x00, 0x2E, 0x00, 0xFF, 0x7F, 0x03, 0x00, 0x00, 0x41,  // sequencer-specific,
                                                                                         // id 00 00
                                                                                         // 41
    0x00, 0xFF, 0x59, 0x02, 0x00, 0x00,                    // key signature C major
    0x00, 0xFF, 0x54, 0x05, 0x60, 0x00, 0x03, 0x00, 0x00,  // SMPTE offset
    0x00, 0xFF, 0x21, 0x01, 0x00,                          // MIDI port 0
    0x00, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x00,              // tempo
    0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08,        // 4/4
    0x00, 0xFF, 0x2F, 0x00,                                // end of track
};

constexpr int kVoiceHeadSize = 25;
constexpr int kVoiceTailSize = 9;
// A voice track's overhead beyond its notes, as counted in its length field.
constexpr int kVoiceTrackOverhead = kVoiceHeadSize - 8 + kVoiceTailSize;

bool WriteBytes(HFILE file, const void* bytes, unsigned size) {
  return _lwrite(file, bytes, size) == size;
}

// Where the bytes of a named file go first. A file the user named is written beside itself and
// put in its place once complete, so a full disk never leaves a cut file under that name; a
// link keeps pointing at the file it names. A device or a pipe can only be written as it is.
struct WritingPlan {
  std::string target;   // the file that ends up holding the chime
  std::string written;  // where the bytes go: the target, or a sibling renamed over it
};

constexpr char kSiblingSuffix[] = ".partial";

WritingPlan PlanWriting(const char* path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path target = path;
  if (fs::is_symlink(fs::symlink_status(target, ec))) {
    target = fs::canonical(target, ec);
    if (ec) return {path, path};  // a dangling link: written through as it is
  }
  const fs::file_type type = fs::status(target, ec).type();
  if (type != fs::file_type::regular && type != fs::file_type::not_found) return {path, path};
  return {target.string(), target.string() + kSiblingSuffix};
}

// Replacing by rename would get round a file the user made read-only: an existing target must
// be writable as it is.
bool TargetWritable(const WritingPlan& plan) {
  std::error_code ec;
  if (plan.written == plan.target || !std::filesystem::exists(plan.target, ec)) return true;
  const HFILE probe = _lopen(plan.target.c_str(), WRITE);
  if (probe == HFILE_ERROR) return false;
  _lclose(probe);
  return true;
}

// Puts a completely written sibling in the target's place, with the target's permissions.
bool PutInPlace(const WritingPlan& plan) {
  if (plan.written == plan.target) return true;
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status old = fs::status(plan.target, ec);
  if (fs::exists(old)) fs::permissions(plan.written, old.permissions(), ec);
  if (std::rename(plan.written.c_str(), plan.target.c_str()) == 0) return true;
  const int reason = errno;
  std::remove(plan.written.c_str());
  errno = reason;
  return false;
}

}  // namespace

constinit const TuneStream TuneStreams[kTuneCount][kQuarterCount] = {
    {BuildStream(0, 0), BuildStream(0, 1), BuildStream(0, 2), BuildStream(0, 3)},
    {BuildStream(1, 0), BuildStream(1, 1), BuildStream(1, 2), BuildStream(1, 3)},
    {BuildStream(2, 0), BuildStream(2, 1), BuildStream(2, 2), BuildStream(2, 3)},
};

constinit const std::array<uint8_t, kHourStrikesSize> HourStrikes = BuildStrikes();

void DiscardChimeFile() {
  if (!isTempFile) return;
  OFSTRUCT record;
  if (ChimeFilePath) {
    OpenFile(ChimeFilePath, &record, OF_DELETE);
    ChimeFilePath[0] = 0;
  }
  isTempFile = 0;
}

int WriteChimeFile(ChimeQuarter quarter) {
  if (!ChimeFilePath) return 0;
  const ChordVoiceList& chord = ChordVoices[ChimeSettings.Chord];
  const TuneStream& stream = TuneStreams[ChimeSettings.Tune][quarter];
  int strikes = 0;
  if (quarter == 0) {
    int16_t hour = ClockHour();
    if (hour != 0) strikes = 7 * hour + 1;
  }
  int notes = stream.length + strikes;

  uint8_t header[kHeaderSize];
  std::copy(std::begin(kHeader), std::end(kHeader), header);
  header[kTrackCountAt] = static_cast<uint8_t>(chord.count + 1);
  uint32_t tempo = 60000000u / ChimeSettings.Speed;
  header[kTempoAt] = static_cast<uint8_t>(tempo >> 16);
  header[kTempoAt + 1] = static_cast<uint8_t>(tempo >> 8);
  header[kTempoAt + 2] = static_cast<uint8_t>(tempo);
  uint32_t tail = 10u * ChimeSettings.Speed;
  if (tail < 128) tail = 128;
  if (tail > 16383) tail = 16383;
  uint32_t trackLength = static_cast<uint32_t>(notes + kVoiceTrackOverhead);

  if (ChimeFilePath[0] == 0) {
    if (!GetTempFileName(0, "MID", 0, ChimeFilePath)) return 0;
    isTempFile = 1;
  }
  const WritingPlan plan =
      isTempFile ? WritingPlan{ChimeFilePath, ChimeFilePath} : PlanWriting(ChimeFilePath);
  if (!TargetWritable(plan)) return 0;
  HFILE file = _lcreat(plan.written.c_str(), 0);
  if (file == HFILE_ERROR) return 0;

  bool ok = WriteBytes(file, header, kHeaderSize);
  ChannelsUsedMask = 0;
  uint8_t scratch[1024];
  for (int v = 0; ok && v < chord.count; ++v) {
    const ChimeVoice& voice = chord.voices[v];
    int velocity = MulDiv(voice.velocityPercent, ChimeSettings.Volume, 100);
    if (velocity < 1) velocity = 1;
    int shift = voice.pitchOffset + ChimeSettings.Pitch - 24;
    int channel = ChannelSlotTable.channels[0];
    int pan = 64;
    if (static_cast<uint16_t>(voice.channelSlot) < ChannelSlotTable.count) {
      channel = ChannelSlotTable.channels[voice.channelSlot];
      pan = voice.pan;
    }
    ChannelsUsedMask |= static_cast<uint16_t>(1u << channel);

    const uint8_t head[kVoiceHeadSize] = {
        0x4D,
        0x54,
        0x72,
        0x6B,
        static_cast<uint8_t>(trackLength >> 24),
        static_cast<uint8_t>(trackLength >> 16),
        static_cast<uint8_t>(trackLength >> 8),
        static_cast<uint8_t>(trackLength),
        0x00,
        0xFF,
        0x21,
        0x01,
        0x00,
        0x00,
        static_cast<uint8_t>(0xC0 + channel),
        static_cast<uint8_t>(ChimeSettings.Patch),
        0x00,
        static_cast<uint8_t>(0xB0 + channel),
        0x07,
        0x7F,
        0x00,
        0x0A,
        static_cast<uint8_t>(pan),
        0x00,
        static_cast<uint8_t>(0x90 + channel),
    };
    ok = WriteBytes(file, head, kVoiceHeadSize);

    std::copy(stream.bytes, stream.bytes + stream.length, scratch);
    std::copy(HourStrikes.begin(), HourStrikes.begin() + strikes, scratch + stream.length);
    // Note and velocity pairs with a delta time between each two.
    for (int at = 0; at < notes;) {
      scratch[at] = static_cast<uint8_t>(scratch[at] + shift);
      if (scratch[at + 1] != 0) scratch[at + 1] = static_cast<uint8_t>(velocity);
      at += 2;
      if (at < notes) {
        while (scratch[at] & 0x80) ++at;
        ++at;
      }
    }
    ok = ok && WriteBytes(file, scratch, static_cast<unsigned>(notes));

    const uint8_t tailBytes[kVoiceTailSize] = {
        static_cast<uint8_t>(0x80 | (tail >> 7)),
        static_cast<uint8_t>(tail & 0x7F),
        static_cast<uint8_t>(0xB0 + channel),
        0x0A,
        0x40,
        0x00,
        0xFF,
        0x2F,
        0x00,
    };
    ok = ok && WriteBytes(file, tailBytes, kVoiceTailSize);
  }
  ok = _lclose(file) == 0 && ok;
  const int reason = errno;
  if (!ok && plan.written != plan.target) std::remove(plan.written.c_str());
  if (!ok) {
    // A short write (a full disk): the chime is not played and a temporary file goes.
    DiscardChimeFile();
    errno = reason;
    return 0;
  }
  return PutInPlace(plan) ? 1 : 0;
}

// Sound files: regular files only, Standard MIDI Files checked and measured, waves decoded.
#include "mmsystem/sound_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "mmsystem/sound_libraries.h"

namespace platform::sound {

// Type and size are read from the open descriptor rather than the path, so they describe the very
// file that is read below. A failure after the open empties `out`; the returns before it leave
// `out` as it was.
MCIERROR ReadRegularFile(const char* path, size_t limit, std::vector<uint8_t>& out) {
  if (!path || !*path) return MCIERR_FILENAME_REQUIRED;
  // O_NONBLOCK: opening a pipe must not wait for a writer; it is refused below anyway.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG) return MCIERR_FILE_NOT_FOUND;
    if (errno == EISDIR) return MCIERR_FILE_IS_DIRECTORY;
    return MCIERR_FILE_READ;
  }
  struct stat st {};
  MCIERROR result = 0;
  if (fstat(fd, &st) != 0) {
    result = MCIERR_FILE_READ;
  } else if (S_ISDIR(st.st_mode)) {
    result = MCIERR_FILE_IS_DIRECTORY;
  } else if (!S_ISREG(st.st_mode)) {
    result = MCIERR_NOT_REGULAR_FILE;
  } else if (static_cast<uint64_t>(st.st_size) > limit) {
    result = MCIERR_FILE_TOO_LARGE;
  } else {
    // An empty regular file succeeds with an empty vector; MeasureMidiFile refuses it later by its
    // size.
    out.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < out.size()) {
      ssize_t n = read(fd, out.data() + got, out.size() - got);
      // A read interrupted by a signal is tried again. A return of 0 means the file shrank after
      // fstat: the loop ends and the short count becomes an error below.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    if (got != out.size()) result = MCIERR_FILE_READ;
  }
  close(fd);
  if (result) out.clear();
  return result;
}

namespace {

// A cursor over bytes it does not own. Reading past the end gives 0 and clears `ok`, which then
// stays false, so a caller can read several values and test once. Copies move independently.
struct Reader {
  const uint8_t* p;
  const uint8_t* end;
  bool ok = true;
  size_t Left() const { return static_cast<size_t>(end - p); }
  uint32_t Byte() {
    if (p >= end) return ok = false, 0;
    return *p++;
  }
  // Most significant byte first: 01 E0 gives 0x01E0, which is 480.
  uint32_t Big(int bytes) {
    uint32_t v = 0;
    while (bytes--) v = (v << 8) | Byte();
    return v;
  }
  // A variable-length quantity: at most four bytes.
  uint32_t Vlq() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      uint32_t b = Byte();
      // Each byte brings seven bits, and its top bit says that another follows: 81 48 gives (1 <<
      // 7) | 0x48 = 200. A fourth byte that still has the top bit set is refused after the loop.
      v = (v << 7) | (b & 0x7F);
      if (!(b & 0x80)) return v;
    }
    return ok = false, 0;
  }
  void Skip(size_t n) {
    // Compares before moving, so that `p` cannot pass `end` however large a length the file
    // claims.
    if (n > Left())
      ok = false, p = end;
    else
      p += n;
  }
};

// Data bytes that follow a channel status.
int ChannelDataBytes(uint32_t status) {
  // The low four bits are the channel, so 0xC5 is looked up as 0xC0 and takes one data byte, while
  // 0x95 takes two.
  switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
      return 1;
    default:
      return 2;
  }
}

// One track's events; its length in ticks and its tempo changes. False when malformed.
bool ReadTrack(Reader r, uint64_t& endTick, std::map<uint64_t, uint32_t>& tempo) {
  // Absolute time, the sum of the deltas; 64 bits because many four-byte deltas could overflow 32.
  uint64_t tick = 0;
  uint32_t running = 0;
  while (r.ok && r.Left() > 0) {
    tick += r.Vlq();
    uint32_t status = r.Byte();
    if (!r.ok) return false;
    if (status < 0x80) {
      if (!running) return false;  // data without a status
      // Running status: this byte is already the first data byte, so it is put back and the last
      // channel status is used again. After 90 3C 40, the bytes 00 3E 40 are a delta of 0 and
      // another 90 event.
      --r.p;
      status = running;
    }
    if (status < 0xF0) {
      running = status;
      for (int i = ChannelDataBytes(status); i > 0; --i)
        if (r.Byte() >= 0x80) return false;
    } else if (status == 0xF0 || status == 0xF7) {
      // These events end running status, so a data byte straight after one is refused above.
      running = 0;
      r.Skip(r.Vlq());
    } else if (status == 0xFF) {
      running = 0;
      uint32_t type = r.Byte();
      uint32_t length = r.Vlq();
      if (!r.ok || length > r.Left()) return false;
      if (type == 0x51) {
        if (length != 3) return false;
        // A second reader takes the three bytes, so `r` still stands at the start of the data and
        // the Skip below serves every meta event alike.
        Reader t{r.p, r.p + 3};
        uint32_t us = t.Big(3);
        if (us == 0) return false;
        // The map is shared by the tracks and keyed by absolute tick; a change read later for the
        // same tick replaces the earlier one. The bytes 07 A1 20 give 500000.
        tempo[tick] = us;
      }
      r.Skip(length);
      if (type == 0x2F) {
        endTick = tick;
        return r.ok && r.Left() == 0;  // nothing may follow the end of the track
      }
    } else {
      return false;  // system common and real-time messages have no place in a file
    }
  }
  endTick = tick;
  return r.ok;
}

}  // namespace

// Reads the header, lets ReadTrack check each track while it gathers tempo changes in one map,
// then turns the latest end tick into time. `lengthUs` is written only on success.
MCIERROR MeasureMidiFile(const std::vector<uint8_t>& data, uint64_t& lengthUs) {
  Reader r{data.data(), data.data() + data.size()};
  if (data.size() < 14 || std::memcmp(data.data(), "MThd", 4) != 0) return MCIERR_INVALID_FILE;
  r.Skip(4);
  uint32_t headerLength = r.Big(4);
  if (headerLength < 6 || headerLength > r.Left()) return MCIERR_INVALID_FILE;
  uint32_t format = r.Big(2), tracks = r.Big(2), division = r.Big(2);
  // A header longer than the six bytes used here is accepted and its rest passed over.
  r.Skip(headerLength - 6);
  // SMPTE time (top bit of the division) and format 2 are not played.
  if (format > 1 || tracks == 0 || (format == 0 && tracks != 1) || division == 0 ||
      (division & 0x8000))
    return MCIERR_INVALID_FILE;

  std::map<uint64_t, uint32_t> tempo;
  uint64_t lastTick = 0;
  uint32_t found = 0;
  while (found < tracks) {
    if (r.Left() < 8) return MCIERR_INVALID_FILE;
    const uint8_t* id = r.p;
    r.Skip(4);
    uint32_t length = r.Big(4);
    // Tested before ReadTrack, whose reader is bounded by this length and must stay inside the
    // data.
    if (length > r.Left()) return MCIERR_INVALID_FILE;
    if (std::memcmp(id, "MTrk", 4) == 0) {
      uint64_t endTick = 0;
      // The track gets its own reader that ends with the chunk, so its events cannot run on into
      // the next one; `r` itself moves past the chunk below.
      if (!ReadTrack(Reader{r.p, r.p + length}, endTick, tempo)) return MCIERR_INVALID_FILE;
      lastTick = std::max(lastTick, endTick);
      ++found;
    }
    r.Skip(length);  // chunks of other kinds are passed over, as the format asks
  }

  // Ticks to microseconds through the tempo map (500000 us a quarter note until told).
  long double us = 0;
  uint64_t at = 0;
  uint32_t perQuarter = 500000;
  for (const auto& [tick, value] : tempo) {
    // A change at or after the last tick cannot alter the length, and stopping here keeps
    // `lastTick - at` from wrapping below zero.
    if (tick >= lastTick) break;
    // Each stretch is timed with the tempo in force before the change. With division 480, a change
    // to 250000 at tick 960 and the end at 1440, this adds 1000000 us and the line after the loop
    // 250000 us.
    us += static_cast<long double>(tick - at) * perQuarter / division;
    at = tick;
    perQuarter = value;
  }
  us += static_cast<long double>(lastTick - at) * perQuarter / division;
  lengthUs = static_cast<uint64_t>(us + 0.5L);
  return 0;
}

namespace {

// The borrowed file bytes and the read position. MemSeek and MemRead keep `at` between 0 and the
// size, so the bytes left are never a negative number.
struct Memory {
  const std::vector<uint8_t>* data;
  sf_count_t at = 0;
};

sf_count_t MemLength(void* user) {
  return static_cast<sf_count_t>(static_cast<Memory*>(user)->data->size());
}
sf_count_t MemSeek(sf_count_t offset, int whence, void* user) {
  auto* m = static_cast<Memory*>(user);
  sf_count_t size = static_cast<sf_count_t>(m->data->size());
  sf_count_t to = whence == SEEK_SET ? offset : whence == SEEK_CUR ? m->at + offset : size + offset;
  m->at = std::clamp<sf_count_t>(to, 0, size);
  return m->at;
}
sf_count_t MemRead(void* out, sf_count_t count, void* user) {
  auto* m = static_cast<Memory*>(user);
  // At the end of the data this is 0, which libsndfile takes as the end of the file.
  sf_count_t n = std::min(count, static_cast<sf_count_t>(m->data->size()) - m->at);
  std::memcpy(out, m->data->data() + m->at, static_cast<size_t>(n));
  m->at += n;
  return n;
}
sf_count_t MemWrite(const void*, sf_count_t, void*) {
  return 0;
}
sf_count_t MemTell(void* user) {
  return static_cast<Memory*>(user)->at;
}

}  // namespace

// Decodes the whole file in its own channels and rate first, then converts. `stereo` is touched
// only once decoding has succeeded.
MCIERROR DecodeWaveFile(const std::vector<uint8_t>& data, std::vector<float>& stereo) {
  const SndfileLibrary* lib = Sndfile();
  if (!lib) return MCIERR_NO_SOUND_LIBRARY;
  // `memory` is what the callbacks receive as `user`, so it must live until sf_close.
  Memory memory{&data};
  SF_VIRTUAL_IO io{MemLength, MemSeek, MemRead, MemWrite, MemTell};
  SF_INFO info{};
  SNDFILE* file = lib->sf_open_virtual(&io, SFM_READ, &info, &memory);
  if (!file) return MCIERR_INVALID_WAVE_FILE;
  MCIERROR result = 0;
  std::vector<float> decoded;
  if (info.channels < 1 || info.samplerate < 1 || info.frames < 0) {
    result = MCIERR_INVALID_WAVE_FILE;
  } else {
    // libsndfile counts in frames here, so the buffer needs frames times channels floats.
    decoded.resize(static_cast<size_t>(info.frames) * info.channels);
    sf_count_t got = lib->sf_readf_float(file, decoded.data(), info.frames);
    // A file cut short decodes fewer frames than its header promises: not a valid file.
    if (got != info.frames || lib->sf_error(file) != SF_ERR_NO_ERROR)
      result = MCIERR_INVALID_WAVE_FILE;
  }
  // Closed before the result is tested, so that both outcomes release the handle.
  lib->sf_close(file);
  if (result) return result;

  // To stereo (mono on both sides; beyond two channels, the first two), then to our rate.
  const size_t frames = static_cast<size_t>(info.frames);
  const int ch = info.channels;
  auto sample = [&](size_t frame, int side) { return decoded[frame * ch + (ch == 1 ? 0 : side)]; };
  if (info.samplerate == kSampleRate) {
    stereo.resize(frames * 2);
    for (size_t f = 0; f < frames; ++f) {
      stereo[2 * f] = sample(f, 0);
      stereo[2 * f + 1] = sample(f, 1);
    }
    return 0;
  }
  // Linear interpolation: alarm sounds, not music production.
  const double step = static_cast<double>(info.samplerate) / kSampleRate;
  // With no frames there is no output either, so the loop is not entered and `frames - 1` cannot
  // wrap.
  const size_t outFrames = frames ? static_cast<size_t>(static_cast<double>(frames) / step) : 0;
  stereo.resize(outFrames * 2);
  for (size_t f = 0; f < outFrames; ++f) {
    double at = f * step;
    size_t i = static_cast<size_t>(at);
    // The last source frame has no right neighbour and stands in for it: with 100 frames and step
    // 0.5, output frame 199 lies at 99.5 and both `i` and `j` are 99.
    size_t j = std::min(i + 1, frames - 1);
    float w = static_cast<float>(at - i);
    for (int side = 0; side < 2; ++side)
      stereo[2 * f + side] = sample(i, side) * (1 - w) + sample(j, side) * w;
  }
  return 0;
}

// Builds the bits aside and writes `mask` only when the whole text has parsed: "1-9,13-15" gives
// 0x71FF.
bool ParseChannelList(const std::string& text, uint16_t& mask) {
  uint32_t bits = 0;
  size_t at = 0;
  // Takes one number from 1 to 16 with spaces around it. At most three digits are read, so `v`
  // cannot overflow; a fourth digit is left over and fails the comma test.
  auto number = [&](int& v) {
    while (at < text.size() && text[at] == ' ') ++at;
    size_t start = at;
    v = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 3)
      v = v * 10 + (text[at++] - '0');
    while (at < text.size() && text[at] == ' ') ++at;
    return at > start && v >= 1 && v <= 16;
  };
  for (;;) {
    int low = 0, high = 0;
    if (!number(low)) return false;
    // A single number is a range of one.
    high = low;
    if (at < text.size() && text[at] == '-') {
      ++at;
      if (!number(high) || high < low) return false;
    }
    for (int c = low; c <= high; ++c) bits |= 1u << (c - 1);
    if (at == text.size()) break;
    // After a comma the loop wants another number, so a trailing comma is refused, as is an empty
    // text.
    if (text[at++] != ',') return false;
  }
  mask = static_cast<uint16_t>(bits);
  return true;
}

}  // namespace platform::sound

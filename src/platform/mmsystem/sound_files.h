// Inside mmsystem: reading the files a device opens, and checking them before anything plays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/mmsystem.h"

namespace platform::sound {

constexpr int kSampleRate = 44100;

// Reads a regular file whole. A missing name, a folder, a pipe or device file (which could
// block the program's only thread) and a file larger than `limit` bytes give their own errors.
MCIERROR ReadRegularFile(const char* path, size_t limit, std::vector<uint8_t>& out);

// Checks a Standard MIDI File (format 0 or 1, metrical time, every track complete and well
// formed) and measures it: the moment of its last event, tempo changes followed.
MCIERROR MeasureMidiFile(const std::vector<uint8_t>& data, uint64_t& lengthUs);

// Decodes a sound file that libsndfile reads into interleaved stereo float at kSampleRate.
MCIERROR DecodeWaveFile(const std::vector<uint8_t>& data, std::vector<float>& stereo);

// "1-9,13-15" into a channel mask (bit n for channel n + 1); false for anything else.
bool ParseChannelList(const std::string& text, uint16_t& mask);

}  // namespace platform::sound

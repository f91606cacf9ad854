// What SDL's "disk" audio driver wrote (SDL_DISKAUDIOFILE): interleaved stereo float at 44.1 kHz,
// as the real output handed it out, in whole buffers.
#pragma once

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "internal/sound_output.h"

namespace quorvel::test {

inline std::vector<float> ReadDiskOutput(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  return samples;
}

inline double DiskOutputMs(const std::vector<float>& stereo) {
  return stereo.size() / 2 * 1000.0 / 44100;
}

// How far past a chime's end its output may run: the rest of the buffer the end fell in and the
// one pulled before the output closed.
constexpr double kChimeOutputSlackMs = 2 * platform::sound::kChimeBufferFrames * 1000.0 / 44100;

}  // namespace quorvel::test

// What the sound benchmarks read of SDL's disk output (32-bit float stereo frames, written in
// real time from the open) and of the output's life.
#pragma once

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "internal/sound_output.h"

// Waits, at most 5 s, until the platform has closed its output once nothing sounds.
inline void WaitForOutputClosed() {
  for (int i = 0; i < 500 && platform::sound::OutputIsOpen(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// The index of the first frame of the disk output at or above -60 dBFS, or -1.
inline long FirstAudibleFrame(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  const size_t n = bytes.size() / sizeof(float);
  for (size_t i = 0; i < n; ++i) {
    float v;
    std::memcpy(&v, bytes.data() + i * sizeof v, sizeof v);
    if (std::fabs(v) >= 0.001f) return static_cast<long>(i / 2);
  }
  return -1;
}

// The voice names, RCDATA resource 362.
#pragma once

#include <cstddef>

namespace resources {

inline constexpr int kVoiceNamesId = 362;
inline constexpr int kVoiceCount = 128;

// 128 NUL-terminated names back to back (plus the literal's own final NUL).
extern const char kVoiceNames[];
extern const size_t kVoiceNamesSize;

}  // namespace resources

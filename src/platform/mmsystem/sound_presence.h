// Inside mmsystem: whether a sound output could be opened now, told without opening one.
//
// Opening an output where there is none costs more than the failure suggests: SDL's audio
// starts threads, ALSA parses its configuration and the sound server's client library looks
// for a server, and a chime first loads the synthesizer. A clock on a machine without sound
// would pay for that at every quarter. A few stats tell first whether anything could answer:
// a sound server's socket, a playback device, or a setting that sends the sound elsewhere.
// Anything unsure counts as present, so the real open has the last word.
#pragma once

#include <string>

namespace platform::sound {

// Where to look: the environment, and a folder that stands for "/" (empty: the real one).
struct SoundPlaces {
  const char* (*environment)(const char* name);
  std::string root;
};

// True when an output may be there; false with the reason when nothing could answer.
bool SoundOutputMayExist(const SoundPlaces& places, std::string& reason);
// The same for this process.
bool SoundOutputMayExist(std::string& reason);

}  // namespace platform::sound

// Inside mmsystem: the sound libraries, opened with dlopen at the first sound rather than linked.
// Linked, FluidSynth, SDL2 and libsndfile with what only they pull in (GLib, libinstpatch,
// PulseAudio, JACK, the codecs) would be mapped by every idle clock, about 12 MB of it; a clock
// that never sounds now maps none of them. Their headers still give the types.
//
// Each library is opened once, when first asked for, and kept for the life of the process; its
// functions are resolved together into one table. A library that cannot be opened, or lacks a
// function, leaves the table null and its reason in LibraryError().
#pragma once

#include <SDL.h>
#include <fluidsynth.h>
#include <sndfile.h>

#include <string>

namespace platform::sound {

// The functions used, library by library.
// clang-format off
#define QUORVEL_FLUIDSYNTH_FUNCTIONS(X)                                                        \
  X(new_fluid_settings) X(delete_fluid_settings) X(fluid_settings_setint)                     \
  X(fluid_settings_setnum) X(fluid_settings_setstr) X(new_fluid_synth) X(delete_fluid_synth)  \
  X(fluid_synth_sfload) X(fluid_synth_write_float) X(fluid_synth_handle_midi_event)           \
  X(fluid_synth_all_notes_off) X(fluid_synth_get_active_voice_count) X(new_fluid_player)     \
  X(delete_fluid_player) X(fluid_player_add_mem) X(fluid_player_play) X(fluid_player_stop)    \
  X(fluid_player_set_playback_callback) X(fluid_midi_event_get_type)                          \
  X(fluid_midi_event_get_channel) X(fluid_midi_event_get_key) X(fluid_midi_event_get_velocity) \
  X(fluid_set_log_function)
#define QUORVEL_SDL_FUNCTIONS(X)                                                               \
  X(SDL_SetHint) X(SDL_InitSubSystem) X(SDL_QuitSubSystem) X(SDL_GetError)                    \
  X(SDL_OpenAudioDevice) X(SDL_PauseAudioDevice) X(SDL_CloseAudioDevice)
#define QUORVEL_SNDFILE_FUNCTIONS(X) X(sf_open_virtual) X(sf_readf_float) X(sf_error) X(sf_close)
// clang-format on

#define QUORVEL_LIBRARY_SLOT(name) decltype(&::name) name = nullptr;
struct FluidSynthLibrary {
  QUORVEL_FLUIDSYNTH_FUNCTIONS(QUORVEL_LIBRARY_SLOT)
};
struct SdlLibrary {
  QUORVEL_SDL_FUNCTIONS(QUORVEL_LIBRARY_SLOT)
};
struct SndfileLibrary {
  QUORVEL_SNDFILE_FUNCTIONS(QUORVEL_LIBRARY_SLOT)
};
#undef QUORVEL_LIBRARY_SLOT

// Open the library at the first call (any thread); null when it cannot be had.
const FluidSynthLibrary* FluidSynth();
const SdlLibrary* Sdl();
const SndfileLibrary* Sndfile();

// A symbol outside the table, looked up in FluidSynth and what it pulls in (null if absent or
// FluidSynth is not open).
void* FluidSynthSymbol(const char* name);

// Whether opening FluidSynth was tried and failed, without trying.
bool FluidSynthMissing();

// Why the last library that failed could not be had: its file, the loader's words, the package.
std::string LibraryError();

// For tests: opens a library by file name with one required function, as the three are opened.
// True when both were found; else false with the reason in `error`.
bool TryLibrary(const char* file, const char* package, const char* function, std::string& error);

}  // namespace platform::sound

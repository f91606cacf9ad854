// The devices and the mix: FluidSynth plays the sequencer's file, waves play from memory, and
// one output (opened for a play, closed when nothing sounds) pulls the sum.
//
// Locks: `outputMutex` is held while the output or the synthesizer is made or let go (the
// SoundFont loads without stopping the mix); `mixMutex` guards everything the output's thread
// reads. The first is always taken before the second. Notices are posted under `mixMutex`, so
// a play has exactly one: its end, a stop or a new play, whichever comes first.
#include "mmsystem/mixer.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

#include "mmsystem/sound_files.h"
#include "mmsystem/sound_libraries.h"
#include "platform/user.h"

namespace platform::sound {

namespace {

constexpr size_t kFileLimit = 64u << 20;  // larger "sounds" are not what an alarm plays
constexpr int kSynthBlock = 64;           // FluidSynth's own block: its player moves per block
constexpr int64_t kSynthKeepMs = 30000;   // the synthesizer stays this long after the last sound
// The release of the last notes sounds on after the end for at most this long.
constexpr uint64_t kTailFrames = kSampleRate * 3 / 2;
// The default gain (0.2) leaves a chime at about -31 dBFS; this lifts it by 12 dB.
constexpr double kSynthGain = 0.8;
constexpr uint64_t kToneFrames = kSampleRate * 12 / 100;
constexpr double kToneHz = 1000.0;

struct Device {
  DeviceKind kind = DeviceKind::Wave;
  std::vector<uint8_t> midi;  // the file, for the sequencer
  std::vector<float> wave;    // stereo at kSampleRate
  uint64_t lengthFrames = 0;
  bool playing = false;
  bool failing = false;     // ends with a failure at its first frame
  uint64_t startFrame = 0;  // of the mix, where the play began
  HWND notify;              // who gets the notice of the play, if anyone
  WPARAM result = 0;        // how the last play ended
};

struct State {
  std::mutex outputMutex;
  std::mutex mixMutex;
  std::condition_variable playEnded;
  Output* registered = nullptr;
  Output* open = nullptr;  // the output pulling now
  std::string outputError;
  uint64_t mixFrame = 0;  // frames pulled since the output opened
  std::map<MCIDEVICEID, Device> devices;
  MCIDEVICEID nextId = 1;
  std::optional<int64_t> quietSince;

  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  fluid_player_t* player = nullptr;
  MCIDEVICEID playerDevice = 0;
  uint16_t channelMask = 0xFFFF;  // of the port the player plays to
  float blockLeft[kSynthBlock] = {}, blockRight[kSynthBlock] = {};
  int blockUsed = kSynthBlock;  // frames of the block already mixed
  uint64_t blockFrame = 0;      // the mix frame where the current block began
  bool tail = false;            // the synthesizer still rings after a play
  uint64_t tailEnd = 0;

  bool tone = false;
  uint64_t toneStart = 0;
  bool beepPending = false;  // a beep waits for the output the housekeeping opens
};

// Made once and never destroyed: the output's thread may still pull while the process ends.
State& St() {
  static State* state = new State;
  return *state;
}

Output& Clock(State& s) {
  return s.open ? *s.open : s.registered ? *s.registered : SdlOutput();
}

void Notify(MCIDEVICEID id, Device& d, WPARAM code) {
  if (d.notify) PostMessage(d.notify, MM_MCINOTIFY, code, MAKELPARAM(id, 0));
  d.notify = HWND();
}

// ---- The synthesizer ----

// Only where a synthesizer exists, so FluidSynth is open.
const FluidSynthLibrary& Fl() {
  return *FluidSynth();
}

void QuietFluid(int, const char*, void*) {}

int OnMidiEvent(void*, fluid_midi_event_t* event) {
  State& s = St();
  const int type = Fl().fluid_midi_event_get_type(event);
  if (type == 0x90 || type == 0x80) {
    const int channel = Fl().fluid_midi_event_get_channel(event);
    if (!(s.channelMask & (1u << channel))) return FLUID_OK;  // the port has no such channel
    const int velocity = type == 0x90 ? Fl().fluid_midi_event_get_velocity(event) : 0;
    if (s.open)
      s.open->NotePlayed(channel, Fl().fluid_midi_event_get_key(event), velocity, s.blockFrame);
  }
  return Fl().fluid_synth_handle_midi_event(s.synth, event);
}

void StopPlayerLocked(State& s, bool cut) {
  if (!s.player) return;
  Fl().fluid_player_stop(s.player);
  Fl().delete_fluid_player(s.player);
  s.player = nullptr;
  s.playerDevice = 0;
  // Stopped or ended, the notes ring out their release; a stop also lets go of held notes.
  if (cut) Fl().fluid_synth_all_notes_off(s.synth, -1);
  s.tail = true;
  s.tailEnd = s.mixFrame + kTailFrames;
}

bool StartPlayerLocked(State& s, MCIDEVICEID id, const Device& d) {
  StopPlayerLocked(s, true);
  s.player = Fl().new_fluid_player(s.synth);
  if (!s.player) return false;
  Fl().fluid_player_set_playback_callback(s.player, OnMidiEvent, nullptr);
  if (Fl().fluid_player_add_mem(s.player, d.midi.data(), d.midi.size()) != FLUID_OK ||
      Fl().fluid_player_play(s.player) != FLUID_OK) {
    Fl().delete_fluid_player(s.player);
    s.player = nullptr;
    return false;
  }
  s.playerDevice = id;
  s.tail = false;
  return true;
}

// FluidSynth loads a SoundFont's samples with OpenMP where it was built with it: a team of one
// thread per core that stays, idle, for the life of the process (about 250 kB of stacks and
// heaps on 15 cores), where one thread loads TimGM6mb as fast (21 ms against 25 ms). Only the
// parallel regions this thread starts are affected, and the program has no others.
void OneLoaderThread() {
  using SetNumThreads = void (*)(int);
  if (auto set = reinterpret_cast<SetNumThreads>(FluidSynthSymbol("omp_set_num_threads"))) set(1);
}

// Outside mixMutex (a SoundFont takes tens of milliseconds), inside outputMutex.
MCIERROR LoadSynth(State& s) {
  if (s.synth) return 0;
  const std::string font = FindSoundFont();
  if (font.empty()) return MCIERR_NO_SOUNDFONT;
  if (!FluidSynth()) return MCIERR_NO_SOUND_LIBRARY;
  for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
    Fl().fluid_set_log_function(level, QuietFluid, nullptr);
  fluid_settings_t* settings = Fl().new_fluid_settings();
  if (!settings) return MCIERR_OUT_OF_MEMORY;
  Fl().fluid_settings_setnum(settings, "synth.sample-rate", kSampleRate);
  Fl().fluid_settings_setnum(settings, "synth.gain", kSynthGain);
  Fl().fluid_settings_setstr(settings, "player.timing-source", "sample");
  Fl().fluid_settings_setint(settings, "synth.lock-memory", 0);
  Fl().fluid_settings_setint(settings, "synth.threadsafe-api", 0);  // our own lock guards it
  fluid_synth_t* synth = Fl().new_fluid_synth(settings);
  if (!synth) {
    Fl().delete_fluid_settings(settings);
    return MCIERR_OUT_OF_MEMORY;
  }
  OneLoaderThread();
  if (Fl().fluid_synth_sfload(synth, font.c_str(), 1) == FLUID_FAILED) {
    Fl().delete_fluid_synth(synth);
    Fl().delete_fluid_settings(settings);
    return MCIERR_BAD_SOUNDFONT;
  }
  std::lock_guard mix(s.mixMutex);
  s.settings = settings;
  s.synth = synth;
  s.blockUsed = kSynthBlock;
  s.tail = false;
  return 0;
}

void ReleaseSynthLocked(State& s) {
  StopPlayerLocked(s, true);
  Fl().delete_fluid_synth(s.synth);
  Fl().delete_fluid_settings(s.settings);
  s.synth = nullptr;
  s.settings = nullptr;
  s.tail = false;
  malloc_trim(0);  // the SoundFont's samples go back to the system, not just to the heap
}

// ---- The mix ----

bool SequencerOpenLocked(const State& s) {
  for (const auto& [id, d] : s.devices)
    if (d.kind == DeviceKind::Sequencer) return true;
  return false;
}

bool SoundingLocked(const State& s) {
  if (s.tail || s.tone) return true;
  for (const auto& [id, d] : s.devices)
    if (d.playing) return true;
  return false;
}

std::optional<uint64_t> NextFrameLocked(const State& s) {
  std::optional<uint64_t> next;
  auto consider = [&](uint64_t f) {
    if (!next || f < *next) next = f;
  };
  for (const auto& [id, d] : s.devices)
    if (d.playing) consider(d.failing ? d.startFrame : d.startFrame + d.lengthFrames);
  if (s.tail) consider(s.tailEnd);
  if (s.tone) consider(s.toneStart + kToneFrames);
  return next;
}

// Plays whose end has come, at the frame the mix has reached.
void EndPlaysLocked(State& s) {
  bool ended = false;
  for (auto& [id, d] : s.devices) {
    if (!d.playing) continue;
    WPARAM code = 0;
    if (d.failing && s.mixFrame >= d.startFrame)
      code = MCI_NOTIFY_FAILURE;
    else if (s.mixFrame >= d.startFrame + d.lengthFrames)
      code = MCI_NOTIFY_SUCCESSFUL;
    if (!code) continue;
    d.playing = false;
    d.result = code;
    if (s.playerDevice == id) StopPlayerLocked(s, code != MCI_NOTIFY_SUCCESSFUL);
    Notify(id, d, code);
    ended = true;
  }
  if (s.tail && (s.mixFrame >= s.tailEnd || Fl().fluid_synth_get_active_voice_count(s.synth) == 0))
    s.tail = false, ended = true;
  if (s.tone && s.mixFrame >= s.toneStart + kToneFrames) s.tone = false, ended = true;
  if (ended) {
    s.playEnded.notify_all();
    if (!SoundingLocked(s) && s.open) s.open->Wake();
  }
}

void MixLocked(State& s, float* out, int frames) {
  if (s.synth && (s.player || s.tail)) {
    for (int i = 0; i < frames; ++i) {
      if (s.blockUsed == kSynthBlock) {
        s.blockFrame = s.mixFrame + i;
        Fl().fluid_synth_write_float(s.synth, kSynthBlock, s.blockLeft, 0, 1, s.blockRight, 0, 1);
        s.blockUsed = 0;
      }
      out[2 * i] += s.blockLeft[s.blockUsed];
      out[2 * i + 1] += s.blockRight[s.blockUsed];
      ++s.blockUsed;
    }
  }
  for (auto& [id, d] : s.devices) {
    if (d.kind != DeviceKind::Wave || !d.playing || d.failing) continue;
    const uint64_t at = s.mixFrame - d.startFrame;
    const uint64_t n = std::min<uint64_t>(frames, d.lengthFrames - at);
    const float* in = d.wave.data() + 2 * at;
    for (uint64_t i = 0; i < 2 * n; ++i) out[i] += in[i];
  }
  if (s.tone) {
    for (int i = 0; i < frames; ++i) {
      const double t = static_cast<double>(s.mixFrame + i - s.toneStart) / kSampleRate;
      if (t * kSampleRate >= kToneFrames) break;
      const double envelope = std::min(1.0, t / 0.005) * std::exp(-t * 25.0);
      const float v = static_cast<float>(0.3 * envelope * std::sin(2 * M_PI * kToneHz * t));
      out[2 * i] += v;
      out[2 * i + 1] += v;
    }
  }
  for (int i = 0; i < 2 * frames; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

// Inside outputMutex with `mix` held (let go while the output opens, as the output's thread
// may already pull): opens `output` unless one is open.
MCIERROR OpenOutputLocked(State& s, Output& output, int bufferFrames,
                          std::unique_lock<std::mutex>& mix) {
  if (s.open) return 0;
  s.open = &output;
  s.mixFrame = 0;
  s.blockUsed = kSynthBlock;
  s.tail = false;
  s.tone = false;
  mix.unlock();
  std::string reason;
  const bool opened = output.Open(reason, bufferFrames);
  mix.lock();
  if (!opened) {
    s.open = nullptr;
    s.outputError = reason.empty() ? "no reason given" : reason;
    return MCIERR_NO_SOUND_OUTPUT;
  }
  return 0;
}

// Inside outputMutex: the open output, or whether the next one could open at all.
MCIERROR OutputMayOpen(State& s) {
  {
    std::lock_guard mix(s.mixMutex);
    if (s.open) return 0;
  }
  Output& output = s.registered ? *s.registered : SdlOutput();
  std::string reason;
  if (output.MayOpen(reason)) return 0;
  s.outputError = reason;
  return MCIERR_NO_SOUND_OUTPUT;
}

void StartToneLocked(State& s) {
  s.tone = true;
  s.toneStart = s.mixFrame;
  s.beepPending = false;
}

}  // namespace

// ---- For the output ----

void RegisterOutput(Output* output) {
  State& s = St();
  std::lock_guard lock(s.outputMutex);
  s.registered = output;
}

void UnregisterOutput(Output* output) {
  State& s = St();
  std::lock_guard lock(s.outputMutex);
  bool close = false;
  {
    std::lock_guard mix(s.mixMutex);
    if (s.open == output) {
      s.open = nullptr;
      close = true;
    }
    if (s.registered == output) s.registered = nullptr;
  }
  if (close) output->Close();
}

void RenderMix(float* out, int frames) {
  State& s = St();
  std::lock_guard lock(s.mixMutex);
  std::fill(out, out + 2 * frames, 0.0f);
  int done = 0;
  EndPlaysLocked(s);
  while (done < frames) {
    uint64_t n = static_cast<uint64_t>(frames - done);
    // A block ends where a play ends, so that its notice falls on its own frame.
    if (std::optional<uint64_t> next = NextFrameLocked(s); next && *next > s.mixFrame)
      n = std::min(n, *next - s.mixFrame);
    MixLocked(s, out + 2 * done, static_cast<int>(n));
    s.mixFrame += n;
    done += static_cast<int>(n);
    EndPlaysLocked(s);
  }
}

std::optional<uint64_t> NextMixFrame() {
  State& s = St();
  std::lock_guard lock(s.mixMutex);
  return s.open ? NextFrameLocked(s) : std::nullopt;
}

std::optional<int64_t> Housekeep() {
  State& s = St();
  std::lock_guard lock(s.outputMutex);
  Output* closing = nullptr;
  std::optional<int64_t> next;
  {
    std::unique_lock mix(s.mixMutex);
    if (s.beepPending) {
      // A failed open leaves the beep to the display's bell.
      if (OpenOutputLocked(s, Clock(s), kQuickBufferFrames, mix) == 0) StartToneLocked(s);
      s.beepPending = false;
    }
    if (SoundingLocked(s)) {
      s.quietSince.reset();
      return std::nullopt;  // the end of the sound wakes the housekeeping again
    }
    const int64_t now = Clock(s).NowMs();
    std::swap(closing, s.open);
    if (!s.quietSince) s.quietSince = now;
    if (s.synth && !SequencerOpenLocked(s)) {
      if (now - *s.quietSince >= kSynthKeepMs)
        ReleaseSynthLocked(s);
      else
        next = *s.quietSince + kSynthKeepMs;
    }
  }
  if (closing) {
    closing->Close();
    // A wave's samples, freed at its close, stay with the heap once the SoundFont's free has
    // raised glibc's mmap threshold: without this an alarm's wave stays resident for good.
    malloc_trim(0);
  }
  return next;
}

bool OutputIsOpen() {
  State& s = St();
  std::lock_guard lock(s.outputMutex);  // an output being closed is still open
  std::lock_guard mix(s.mixMutex);
  return s.open != nullptr;
}

bool SynthesizerLoaded() {
  State& s = St();
  std::lock_guard mix(s.mixMutex);
  return s.synth != nullptr;
}

void ReleaseSynthesizer() {
  State& s = St();
  std::lock_guard lock(s.outputMutex);
  std::lock_guard mix(s.mixMutex);
  if (s.synth && !SequencerOpenLocked(s) && !s.open) ReleaseSynthLocked(s);
}

void BeepTone() {
  State& s = St();
  std::lock_guard mix(s.mixMutex);
  if (s.open) {
    StartToneLocked(s);
    return;
  }
  // Opening an output can take tens of milliseconds: the housekeeping does it, not the caller.
  s.beepPending = true;
  Clock(s).Wake();
}

// ---- For MCI ----

TestSwitches* CurrentSwitches() {
  State& s = St();
  return s.registered ? s.registered->Switches() : nullptr;
}

std::string LastOutputError() {
  State& s = St();
  std::lock_guard lock(s.outputMutex);
  return s.outputError;
}

MCIERROR OpenDevice(DeviceKind kind, const char* path, MCIDEVICEID& id) {
  State& s = St();
  std::lock_guard lock(s.outputMutex);
  if (kind == DeviceKind::Sequencer) {
    std::lock_guard mix(s.mixMutex);
    if (SequencerOpenLocked(s)) return MCIERR_DEVICE_OPEN;  // one synthesizer, one file
  }
  Device d;
  d.kind = kind;
  std::vector<uint8_t> data;
  if (MCIERROR e = ReadRegularFile(path, kFileLimit, data)) return e;
  if (kind == DeviceKind::Sequencer) {
    uint64_t us = 0;
    if (MCIERROR e = MeasureMidiFile(data, us)) return e;
    d.lengthFrames = (us * kSampleRate + 999999) / 1000000;
    if (MCIERROR e = OutputMayOpen(s)) return e;
    if (MCIERROR e = LoadSynth(s)) return e;
    d.midi = std::move(data);
  } else {
    if (MCIERROR e = DecodeWaveFile(data, d.wave)) return e;
    d.lengthFrames = d.wave.size() / 2;
  }
  std::lock_guard mix(s.mixMutex);
  id = s.nextId++;
  s.devices.emplace(id, std::move(d));
  s.quietSince.reset();
  return 0;
}

MCIERROR PlayDevice(MCIDEVICEID id, HWND notify, bool wait) {
  State& s = St();
  std::unique_lock lock(s.outputMutex);
  {
    std::lock_guard mix(s.mixMutex);
    if (!s.devices.count(id)) return MCIERR_INVALID_DEVICE_ID;
  }
  Output& output = s.registered ? *s.registered : SdlOutput();
  if (wait && !output.PullsByItself()) return MCIERR_UNSUPPORTED_FUNCTION;
  const uint16_t mask = ChannelMask();
  TestSwitches* switches = output.Switches();
  const bool fail = switches && switches->failNextPlay;
  if (fail) switches->failNextPlay = false;

  std::unique_lock mix(s.mixMutex);
  const bool chime = s.devices.at(id).kind == DeviceKind::Sequencer;
  if (MCIERROR e =
          OpenOutputLocked(s, output, chime ? kChimeBufferFrames : kQuickBufferFrames, mix))
    return e;
  Device& d = s.devices.at(id);
  if (d.playing) {
    Notify(id, d, MCI_NOTIFY_SUPERSEDED);
  } else {
    if (d.kind == DeviceKind::Sequencer) s.channelMask = mask;
    if (d.kind == DeviceKind::Sequencer && !fail && !StartPlayerLocked(s, id, d))
      return MCIERR_OUT_OF_MEMORY;
    d.playing = true;
    d.failing = fail;
    d.startFrame = s.mixFrame;
    d.result = 0;
  }
  d.notify = notify;
  s.quietSince.reset();
  lock.unlock();
  if (!wait) return 0;
  s.playEnded.wait(mix, [&] {
    auto it = s.devices.find(id);
    return it == s.devices.end() || !it->second.playing;
  });
  auto it = s.devices.find(id);
  return it != s.devices.end() && it->second.result == MCI_NOTIFY_FAILURE ? MCIERR_HARDWARE : 0;
}

MCIERROR StopDevice(MCIDEVICEID id) {
  State& s = St();
  std::lock_guard mix(s.mixMutex);
  auto it = s.devices.find(id);
  if (it == s.devices.end()) return MCIERR_INVALID_DEVICE_ID;
  Device& d = it->second;
  if (d.playing) {
    d.playing = false;
    d.result = MCI_NOTIFY_ABORTED;
    if (s.playerDevice == id) StopPlayerLocked(s, true);
    Notify(id, d, MCI_NOTIFY_ABORTED);
    s.playEnded.notify_all();
    if (s.open) s.open->Wake();
  }
  return 0;
}

MCIERROR CloseDevice(MCIDEVICEID id) {
  State& s = St();
  std::lock_guard mix(s.mixMutex);
  auto it = s.devices.find(id);
  if (it == s.devices.end()) return MCIERR_INVALID_DEVICE_ID;
  if (s.playerDevice == id) StopPlayerLocked(s, true);
  s.devices.erase(it);  // a pending notice goes with it
  s.quietSince.reset();
  s.playEnded.notify_all();
  Clock(s).Wake();
  return 0;
}

MCIERROR DeviceStatus(MCIDEVICEID id, DWORD item, DWORD_PTR& value) {
  State& s = St();
  std::lock_guard mix(s.mixMutex);
  auto it = s.devices.find(id);
  if (it == s.devices.end()) return MCIERR_INVALID_DEVICE_ID;
  const Device& d = it->second;
  switch (item) {
    case MCI_SEQ_STATUS_PORT:
      if (d.kind != DeviceKind::Sequencer) return MCIERR_UNSUPPORTED_FUNCTION;
      value = 0;  // the synthesizer is MIDI output 0
      return 0;
    case MCI_STATUS_LENGTH:
      value = static_cast<DWORD_PTR>(d.lengthFrames * 1000 / kSampleRate);
      return 0;
    case MCI_STATUS_MODE:
      value = d.playing ? MCI_MODE_PLAY : MCI_MODE_STOP;
      return 0;
    default:
      return MCIERR_UNSUPPORTED_FUNCTION;
  }
}

}  // namespace platform::sound

// Inside the platform: how mmsystem reaches a sound output.
//
// mmsystem mixes everything that plays into one stream and an output pulls it. The real output
// is SDL2 (opened per play, closed when nothing sounds); the headless driver registers a
// clocked sink that pulls in step with its virtual clock and records what was played.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform::sound {

// The output's buffer. A chime is a file rendered by the synthesizer: nothing in it waits for
// the user, so it plays with a long buffer and the output wakes about 3 times a second instead
// of 43 (a wave or a beep that joins it is heard up to one buffer late); a wave or a beep on
// its own opens with a short one, to be heard at once. An output hands out whole buffers, so
// what it plays runs on up to two of them past the end of a sound before it closes.
constexpr int kChimeBufferFrames = 16384;
constexpr int kQuickBufferFrames = 1024;

// What a sink for tests can ask of mmsystem.
struct TestSwitches {
  std::optional<uint16_t> channelMask;  // what midiOutGetDevCaps reports
  std::optional<unsigned> midiDevices;  // what midiOutGetNumDevs reports
  std::optional<unsigned> waveDevices;  // what waveOutGetNumDevs reports
  uint32_t failNextCommand = 0;         // the next mciSendCommand returns this error
  bool failNextPlay = false;            // the next play ends at once with MCI_NOTIFY_FAILURE
};

class Output {
 public:
  virtual ~Output() = default;
  // Starts pulling RenderMix: 44100 frames a second, two channels, float, about `bufferFrames`
  // at a time. False with the reason.
  virtual bool Open(std::string& reason, int bufferFrames) = 0;
  // Whether an open could succeed, told cheaply and without opening: false, with the reason,
  // only when it surely cannot (no synthesizer is loaded for a chime that has nowhere to go).
  virtual bool MayOpen(std::string& reason) { return true; }
  // Stops pulling; never called from inside RenderMix.
  virtual void Close() = 0;
  // The output's clock in milliseconds: Housekeep's moments are on it.
  virtual int64_t NowMs() = 0;
  // The mix changed (a play ended, a device closed): Housekeep should run soon. Any thread.
  virtual void Wake() {}
  // Whether it pulls by itself (a real device); a clocked sink pulls only when its clock moves,
  // so nothing may wait for a sound to end on it.
  virtual bool PullsByItself() { return true; }
  virtual TestSwitches* Switches() { return nullptr; }
  // A note event reached the synthesizer `frame` frames after Open (velocity 0: note off).
  // Called inside RenderMix.
  virtual void NotePlayed(int channel, int note, int velocity, uint64_t frame) {}
};

// The output used from the next open on: a registered one (the headless driver's sink), else
// SDL2. Unregistering an output that is open closes it first.
void RegisterOutput(Output* output);
void UnregisterOutput(Output* output);

// For the output, on its own thread: mixes the next `frames` frames into `out` (interleaved
// stereo), posting the notices of plays that end within them.
void RenderMix(float* out, int frames);
// The frame (counted from Open) at which something ends or changes, while the output is open.
std::optional<uint64_t> NextMixFrame();
// Closes the output once nothing sounds, and releases the synthesizer a while after the last
// sound. Returns the moment (NowMs) it wants to run again; none while nothing is left to do.
std::optional<int64_t> Housekeep();

// Whether an output is open now (tests and measurements look; nothing decides by it).
bool OutputIsOpen();
// Whether the synthesizer is loaded now (tests and measurements look).
bool SynthesizerLoaded();
// Lets the synthesizer go at once when no sequencer is open, so a measurement starts cold.
void ReleaseSynthesizer();

// MessageBeep's tone, opening the output for it when none is open; returns at once.
void BeepTone();

}  // namespace platform::sound

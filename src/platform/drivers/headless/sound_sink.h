// The headless driver's sound output: it pulls the mix in step with the virtual clock, so a
// sound lasts its virtual time, its notices arrive at their virtual moments and the session's
// AdvanceBy stops where a sound ends. It records what was played and has switches for tests.
//
// Thread rules as for the driver: CatchUp and NextDeadline run on the program thread (inside
// Wait); tests read the records and set the switches while the program is parked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "drivers/driver.h"
#include "internal/sound_output.h"

namespace platform {

class ClockedSink : public sound::Output {
 public:
  struct Note {
    int channel;
    int note;
    int velocity;   // 0: the note ends
    uint32_t tick;  // the driver's tick count when it sounded
  };

  explicit ClockedSink(Driver& clock);  // registers itself as the platform's sound output
  ~ClockedSink() override;
  ClockedSink(const ClockedSink&) = delete;
  ClockedSink& operator=(const ClockedSink&) = delete;

  // ---- sound::Output ----
  bool Open(std::string& reason, int bufferFrames) override;
  void Close() override;
  int64_t NowMs() override;
  void Wake() override { poked_ = true; }
  bool PullsByItself() override { return false; }
  sound::TestSwitches* Switches() override { return &switches; }
  void NotePlayed(int channel, int note, int velocity, uint64_t frame) override;

  // ---- For the driver's Wait ----
  // Pulls the mix up to `tick` and does the housekeeping due; true when it pulled anything
  // (notices may have been posted).
  bool CatchUp(uint32_t tick);
  // The tick at which the sound next needs the clock: a play's end, the output's close, the
  // synthesizer's release.
  std::optional<uint32_t> NextDeadline();

  // ---- For tests ----
  sound::TestSwitches switches;
  // Every note event played, in order.
  const std::vector<Note>& Notes() const { return notes_; }
  // Every frame pulled (interleaved stereo), output after output.
  const std::vector<float>& Samples() const { return samples_; }
  bool OutputOpen() const { return open_; }
  int Opens() const { return opens_; }
  int BufferFrames() const { return bufferFrames_; }  // what the last open asked for
  void ClearRecords();

 private:
  uint32_t TickOfFrame(uint64_t frame) const;

  Driver& clock_;
  bool open_ = false;
  int opens_ = 0;
  int bufferFrames_ = 0;
  uint32_t openTick_ = 0;
  uint64_t pulled_ = 0;  // frames since the output opened
  bool poked_ = false;   // the mix changed: housekeeping looks again
  std::optional<int64_t> housekeepAt_;
  std::vector<Note> notes_;
  std::vector<float> samples_;
};

}  // namespace platform

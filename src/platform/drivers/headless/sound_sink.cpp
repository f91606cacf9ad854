/*
 * Pulls the sound mix by the driver's tick count: CatchUp turns the ticks since Open into a frame
 * target and renders just the missing frames, and NextDeadline turns the mixer's next frame back
 * into a tick to wait for. Both measure from openTick_, which Open sets while zeroing pulled_.
 * CatchUp runs housekeeping after the rendering and keeps the time it returns for the next run.
 */
#include "drivers/headless/sound_sink.h"

namespace platform {

namespace {
constexpr uint64_t kRate = 44100;
}

ClockedSink::ClockedSink(Driver& clock) : clock_(clock) {
  sound::RegisterOutput(this);
}

ClockedSink::~ClockedSink() {
  sound::UnregisterOutput(this);
}

bool ClockedSink::Open(std::string&, int bufferFrames) {
  open_ = true;
  ++opens_;
  bufferFrames_ = bufferFrames;
  openTick_ = clock_.TickCount();
  pulled_ = 0;
  return true;
}

void ClockedSink::Close() {
  open_ = false;
}

int64_t ClockedSink::NowMs() {
  return clock_.TickCount();
}

uint32_t ClockedSink::TickOfFrame(uint64_t frame) const {
  // Rounds up so that CatchUp at this tick reaches the frame: frame 100 falls at 2.27 ms, and tick
  // 3 gives a target of 132, while tick 2 would stop at 88.
  return openTick_ + static_cast<uint32_t>((frame * 1000 + kRate - 1) / kRate);
}

void ClockedSink::NotePlayed(int channel, int note, int velocity, uint64_t frame) {
  const uint32_t tick = openTick_ + static_cast<uint32_t>(frame * 1000 / kRate);
  notes_.push_back(Note{channel, note, velocity, tick});
}

bool ClockedSink::CatchUp(uint32_t tick) {
  bool pulled = false;
  if (open_) {
    // Counting from the open keeps rounding errors from adding up, and the unsigned difference
    // survives a wrap of the tick count.
    const uint64_t target = static_cast<uint64_t>(tick - openTick_) * kRate / 1000;
    if (target > pulled_) {
      const size_t at = samples_.size();
      const uint64_t frames = target - pulled_;
      samples_.resize(at + 2 * frames);
      sound::RenderMix(samples_.data() + at, static_cast<int>(frames));
      pulled_ = target;
      pulled = true;
    } else if (std::optional<uint64_t> next = sound::NextMixFrame(); next && *next <= pulled_) {
      sound::RenderMix(nullptr, 0);  // something ends on the frame already reached
      pulled = true;
    }
  }
  // Only while something may be left to do: the idle clock passes through here on every wait.
  if (open_ || poked_ || (housekeepAt_ && static_cast<int32_t>(tick - *housekeepAt_) >= 0)) {
    poked_ = false;
    housekeepAt_ = sound::Housekeep();
  }
  return pulled;
}

std::optional<uint32_t> ClockedSink::NextDeadline() {
  std::optional<uint32_t> next;
  if (open_) {
    if (std::optional<uint64_t> frame = sound::NextMixFrame())
      next = TickOfFrame(*frame);
    else
      next = clock_.TickCount();  // nothing sounds: the next wait closes the output
  }
  if (housekeepAt_) {
    const uint32_t at = static_cast<uint32_t>(*housekeepAt_);
    if (!next || static_cast<int32_t>(at - *next) < 0) next = at;
  }
  return next;
}

void ClockedSink::ClearRecords() {
  notes_.clear();
  samples_.clear();
}

}  // namespace platform

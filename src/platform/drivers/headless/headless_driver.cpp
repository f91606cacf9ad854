/*
 * Simulates a screen, other programs' windows, input and both clocks in memory, so that a test
 * decides what happens and when. One stacking list, top first, orders our surfaces and the foreign
 * windows, which live in two maps; a slot must have its map entry, because composing, hit-testing
 * and listing look it up with at(). What the test does becomes events in a queue that PollEvent
 * empties. One mutex guards this state, and helpers ending in Locked expect it to be held. Wait
 * and the test meet at a condition variable: Wait marks itself parked when it finds nothing to do,
 * and whatever gives it work clears that mark.
 */
#include "drivers/headless/headless_driver.h"

#include <png.h>
#include <strings.h>

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// Rectangles that do not meet give an empty result, never a negative size: 0..10 and 20..30 first
// give left 20, right 10, then right becomes 20 and the width 0. The row loops and copy sizes
// built on it rely on that.
Rect Intersect(const Rect& a, const Rect& b) {
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// The right and bottom edges lie outside, so a point on the border of two adjoining windows
// belongs to one of them only.
bool Contains(const Rect& r, int x, int y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

bool SameText(const std::string& a, const std::string& b) {
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Gives the virtual-key code under which a button is kept in keysDown_. Any number other than 1 or
// 2 counts as the left button.
int ButtonKey(int button) {
  return button == 1 ? 0x02 : button == 2 ? 0x04 : 0x01;
}

}  // namespace

HeadlessDriver::HeadlessDriver(HeadlessOptions options)
    : screen_(options.screen), wallMs_(options.startMs), tick_(options.startTick) {}

// ---- Driver ----

ScreenInfo HeadlessDriver::Screen() {
  std::lock_guard lock(mutex_);
  return screen_;
}

void HeadlessDriver::CreateSurface(SurfaceId id, const SurfaceDesc& desc) {
  std::lock_guard lock(mutex_);
  Surface& s = surfaces_[id];
  s.desc = desc;
  // An id that is already known keeps its entry, so its old slot must go first or the surface
  // would stand in the stack twice.
  RemoveSlotLocked(true, id);
  stack_.insert(stack_.begin(), Slot{true, id});
}

void HeadlessDriver::SetSurfaceTitle(SurfaceId id, const std::string& title) {
  std::lock_guard lock(mutex_);
  auto it = surfaces_.find(id);
  if (it != surfaces_.end()) it->second.desc.title = title;
}

void HeadlessDriver::ConfigureSurface(SurfaceId id, const Rect& rect, bool visible) {
  std::lock_guard lock(mutex_);
  auto it = surfaces_.find(id);
  if (it == surfaces_.end()) return;
  Surface& s = it->second;
  const bool moved = rect.left != s.rect.left || rect.top != s.rect.top ||
                     rect.right != s.rect.right || rect.bottom != s.rect.bottom;
  // Must come before the new rectangle is stored, since it is the old area that gets uncovered.
  // The whole old area is reported, even where the moved surface still covers part of it.
  if (s.visible && (!visible || moved)) ExposeBelowLocked(true, id, s.rect);
  if (rect.Width() != s.rect.Width() || rect.Height() != s.rect.Height()) {
    // A new size keeps the top-left part common to both and leaves the rest zero, black until the
    // next Present. Going from 4x2 to 3x5 keeps three columns of two rows.
    std::vector<uint32_t> pixels(static_cast<size_t>(std::max(0, rect.Width())) *
                                 std::max(0, rect.Height()));
    int w = std::min(rect.Width(), s.rect.Width()), h = std::min(rect.Height(), s.rect.Height());
    for (int y = 0; y < h; ++y)
      std::memcpy(&pixels[static_cast<size_t>(y) * rect.Width()],
                  &s.pixels[static_cast<size_t>(y) * s.rect.Width()], sizeof(uint32_t) * w);
    s.pixels = std::move(pixels);
  }
  s.rect = rect;
  s.visible = visible;
  if (!visible && focused_ == id) {  // a hidden window has no keyboard
    focused_.reset();
    PushEventLocked(Event{.kind = EventKind::FocusOut, .surface = id});
  }
}

void HeadlessDriver::RestackSurface(SurfaceId id, const StackPlace& place) {
  std::lock_guard lock(mutex_);
  if (!surfaces_.count(id)) return;
  // The slot goes first so that positions are found in the list without it; erasing later would
  // also invalidate the iterator. With A, B, C, putting A after C leaves B, C and then gives B, C,
  // A.
  RemoveSlotLocked(true, id);
  auto at = stack_.begin();
  switch (place.kind) {
    case StackPlace::Top:
      break;
    case StackPlace::Bottom:
      at = stack_.end();
      break;
    case StackPlace::AfterOurs:
    case StackPlace::AfterForeign: {
      bool ours = place.kind == StackPlace::AfterOurs;
      uint64_t anchor = ours ? place.ours : place.foreign;
      auto it = std::find_if(stack_.begin(), stack_.end(),
                             [&](const Slot& s) { return s.ours == ours && s.id == anchor; });
      // An anchor that is not in the stack puts the surface on top. So does naming the surface
      // itself, whose slot was just removed.
      at = it == stack_.end() ? stack_.begin() : it + 1;
      break;
    }
  }
  stack_.insert(at, Slot{true, id});
}

void HeadlessDriver::Present(SurfaceId id, const uint32_t* pixels, int stride, const Rect& dirty) {
  std::lock_guard lock(mutex_);
  auto it = surfaces_.find(id);
  if (it == surfaces_.end()) return;
  Surface& s = it->second;
  // Clipping to the surface keeps the copy inside s.pixels whatever `dirty` says. Source and
  // target use the same y and left because `pixels` covers the whole surface; the stride counts
  // pixels, not bytes.
  Rect r = Intersect(dirty, Rect{0, 0, s.rect.Width(), s.rect.Height()});
  for (int y = r.top; y < r.bottom; ++y)
    std::memcpy(&s.pixels[static_cast<size_t>(y) * s.rect.Width() + r.left],
                pixels + static_cast<size_t>(y) * stride + r.left, sizeof(uint32_t) * r.Width());
}

void HeadlessDriver::DestroySurface(SurfaceId id) {
  std::lock_guard lock(mutex_);
  // Runs before the erasures: the search for surfaces below starts at this one's slot and needs
  // its rectangle.
  if (auto it = surfaces_.find(id); it != surfaces_.end() && it->second.visible)
    ExposeBelowLocked(true, id, it->second.rect);
  surfaces_.erase(id);
  RemoveSlotLocked(true, id);
  // Unlike hiding, this queues no FocusOut. Events already queued for the id stay in the queue.
  if (focused_ == id) focused_.reset();
}

void HeadlessDriver::FocusSurface(SurfaceId id) {
  std::lock_guard lock(mutex_);
  if (!surfaces_.count(id)) return;
  // Cleared even when the surface already has our focus, so ActiveForeign never names a window
  // while one of ours was focused last.
  activeForeign_.reset();
  if (focused_ == id) return;  // as a server: no change, no event
  // The server's order: the loser hears of it first.
  if (focused_) PushEventLocked(Event{.kind = EventKind::FocusOut, .surface = *focused_});
  focused_ = id;
  PushEventLocked(Event{.kind = EventKind::FocusIn, .surface = id});
}

bool HeadlessDriver::ReadScreen(const Rect& rect, uint32_t* out, int stride) {
  std::lock_guard lock(mutex_);
  ComposeLocked(rect, out, stride);
  return true;
}

std::vector<StackEntry> HeadlessDriver::Stacking() {
  std::vector<StackEntry> out;
  StackingInto(out);
  return out;
}

void HeadlessDriver::StackingInto(std::vector<StackEntry>& out) {
  std::lock_guard lock(mutex_);
  StackingLocked(out);
}

std::optional<StackEntry> HeadlessDriver::FindTopLevel(const std::string& className,
                                                       const std::string& title) {
  std::lock_guard lock(mutex_);
  std::vector<StackEntry> entries;
  StackingLocked(entries);
  // The walk runs from the top, so the topmost match wins. Hidden windows match too, and two empty
  // arguments give the top entry.
  for (const StackEntry& e : entries) {
    if (!className.empty() && !SameText(className, e.className)) continue;
    if (!title.empty() && !SameText(title, e.title)) continue;
    return e;
  }
  return std::nullopt;
}

void HeadlessDriver::RaiseForeign(ForeignId id) {
  std::lock_guard lock(mutex_);
  if (!foreign_.count(id)) return;
  RemoveSlotLocked(false, id);
  stack_.insert(stack_.begin(), Slot{false, id});
}

void HeadlessDriver::PrepareCapture(const Rect& rect) {
  // The virtual screen is composed at once: nothing to wait for, only to observe.
  std::lock_guard lock(mutex_);
  captures_.push_back(rect);
}

std::vector<Rect> HeadlessDriver::Captures() {
  std::lock_guard lock(mutex_);
  return captures_;
}

bool HeadlessDriver::ClaimInstance(const std::string& name) {
  std::lock_guard lock(mutex_);
  // insert reports false for a name already in the set, so only the first caller gets true.
  return claimed_.insert(name).second;
}

DesktopInfo HeadlessDriver::Desktop() {
  std::lock_guard lock(mutex_);
  return desktop_;
}

bool HeadlessDriver::KeyIsDown(int virtualKey) {
  std::lock_guard lock(mutex_);
  return keysDown_.count(virtualKey) != 0;
}

void HeadlessDriver::Beep(unsigned type) {
  std::lock_guard lock(mutex_);
  beeps_.push_back(type);
}

void HeadlessDriver::ResetScreenSaver() {
  std::lock_guard lock(mutex_);
  ++screenSaverResets_;
}

void HeadlessDriver::SetCursorShape(uint32_t cursorId) {
  std::lock_guard lock(mutex_);
  cursor_ = cursorId;
}

std::optional<ForeignId> HeadlessDriver::ActiveForeign() {
  std::lock_guard lock(mutex_);
  if (activeForeign_ && !foreign_.count(*activeForeign_)) activeForeign_.reset();
  return activeForeign_;
}

void HeadlessDriver::FocusForeign(ForeignId id) {
  std::lock_guard lock(mutex_);
  if (!foreign_.count(id)) return;
  // Our surface loses the focus without a FocusOut, because here the platform itself hands it on.
  // ActivateForeign is the case where another program takes it, and that one does queue the event.
  focused_.reset();
  activeForeign_ = id;
}

int64_t HeadlessDriver::NowMs() {
  std::lock_guard lock(mutex_);
  return wallMs_;
}

uint32_t HeadlessDriver::TickCount() {
  std::lock_guard lock(mutex_);
  return tick_;
}

bool HeadlessDriver::PollEvent(Event& out) {
  std::lock_guard lock(mutex_);
  if (events_.empty()) return false;
  out = events_.front();
  events_.pop_front();
  return true;
}

bool HeadlessDriver::DeadlineReachedLocked() const {
  // The signed difference keeps the order right when the tick count wraps: with deadline
  // 0xFFFFFFFE and tick 5 it is 7, so the deadline has passed. This holds for deadlines less than
  // 2^31 ms away. Without a deadline the answer is false.
  return deadline_ && static_cast<int32_t>(tick_ - *deadline_) >= 0;
}

void HeadlessDriver::Wait(std::optional<uint32_t> deadlineTick) {
  // A sound that moved on may have posted its notices: let the program take them first.
  if (sound_.CatchUp(TickCount())) return;
  // The earlier of the two deadlines counts, compared by signed difference as well: sound at 40
  // and caller at 100 give -60, so 40 is used. TickCount takes the mutex itself, which is why this
  // part comes before the lock.
  if (std::optional<uint32_t> sound = sound_.NextDeadline();
      sound && (!deadlineTick || static_cast<int32_t>(*sound - *deadlineTick) < 0))
    deadlineTick = sound;
  std::unique_lock lock(mutex_);
  deadline_ = deadlineTick;
  for (;;) {
    // A task goes ahead of events and runs on the waiting thread with the mutex released, so it
    // may call the driver. One Wait runs one task and then returns; others stay queued for the
    // next Wait.
    if (!tasks_.empty()) {
      std::function<void()> task = std::move(tasks_.front());
      tasks_.pop_front();
      parked_ = false;
      lock.unlock();
      task();
      return;
    }
    // The wake flag stays set until a Wait sees it, so a Wake that comes before the Wait ends it
    // at once instead of being lost.
    if (!events_.empty() || wake_ || DeadlineReachedLocked()) {
      wake_ = false;
      parked_ = false;
      return;
    }
    // Set only after every reason to return was checked under the same lock, then announced to
    // WaitUntilParked. A wake-up without cause just goes round and parks again.
    parked_ = true;
    cv_.notify_all();
    cv_.wait(lock);
  }
}

void HeadlessDriver::Wake() {
  std::lock_guard lock(mutex_);
  wake_ = true;
  parked_ = false;
  cv_.notify_all();
}

// ---- Screen ----

void HeadlessDriver::SetScreen(const ScreenInfo& screen) {
  std::lock_guard lock(mutex_);
  screen_ = screen;
}

void HeadlessDriver::SetWallpaperColor(uint32_t xrgb) {
  std::lock_guard lock(mutex_);
  // The top byte is dropped to keep composed pixels plain XRGB. The new generation marks a new
  // picture, but no event is queued.
  wallpaperColor_ = xrgb & 0xFFFFFF;
  ++desktop_.generation;
}

bool HeadlessDriver::SetWallpaperImage(const std::string& pngPath, bool tile) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, pngPath.c_str())) return false;
  // On a little-endian machine the bytes B, G, R, A read as 0xAARRGGBB, so masking the top byte
  // below leaves XRGB. Transparency is dropped, not blended.
  image.format = PNG_FORMAT_BGRA;
  std::vector<uint32_t> pixels(static_cast<size_t>(image.width) * image.height);
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  for (uint32_t& p : pixels) p &= 0xFFFFFF;
  // The file is decoded before the lock is taken, so a slow read holds nobody up and a failed one
  // leaves the old wallpaper in place.
  std::lock_guard lock(mutex_);
  wallpaperImage_ = std::move(pixels);
  wallpaperW_ = static_cast<int>(image.width);
  wallpaperH_ = static_cast<int>(image.height);
  wallpaperTile_ = tile;
  ++desktop_.generation;
  return true;
}

void HeadlessDriver::SetDesktop(const DesktopInfo& info, bool notify) {
  std::lock_guard lock(mutex_);
  // Every new desktop is a new picture, whatever the caller's count says.
  uint32_t generation = desktop_.generation + 1;
  // Changes what Desktop() reports, not the composed picture, which comes from the wallpaper
  // colour and image. The count was taken beforehand because this assignment overwrites it: with 4
  // here and 0 in `info`, the result is 5.
  desktop_ = info;
  desktop_.generation = generation;
  if (notify) PushEventLocked(Event{.kind = EventKind::DesktopChanged});
}

// Paints back to front: first the wallpaper, then the stack from its last slot to its first, so
// that upper windows overwrite lower ones. The pixel at rect.left, rect.top lands at out[0], and
// what lies off the screen stays 0.
void HeadlessDriver::ComposeLocked(const Rect& rect, uint32_t* out, int stride) {
  const int w = rect.Width(), h = rect.Height();
  if (w <= 0 || h <= 0) return;
  // Offsets that centre an untiled image. On a 1024-pixel screen an image 200 wide starts at
  // column 412; one 1224 wide gets -100, so column 0 shows its column 100 and both sides are cut
  // off evenly.
  const int cx = (screen_.width - wallpaperW_) / 2, cy = (screen_.height - wallpaperH_) / 2;
  for (int y = 0; y < h; ++y) {
    uint32_t* row = out + static_cast<size_t>(y) * stride;
    const int sy = rect.top + y;
    for (int x = 0; x < w; ++x) {
      const int sx = rect.left + x;
      uint32_t p = 0;
      if (sx >= 0 && sy >= 0 && sx < screen_.width && sy < screen_.height) {
        p = wallpaperColor_;
        if (!wallpaperImage_.empty()) {
          int ix = wallpaperTile_ ? sx % wallpaperW_ : sx - cx;
          int iy = wallpaperTile_ ? sy % wallpaperH_ : sy - cy;
          if (ix >= 0 && iy >= 0 && ix < wallpaperW_ && iy < wallpaperH_)
            p = wallpaperImage_[static_cast<size_t>(iy) * wallpaperW_ + ix];
        }
      }
      row[x] = p;
    }
  }
  const Rect screen{0, 0, screen_.width, screen_.height};
  for (auto slot = stack_.rbegin(); slot != stack_.rend(); ++slot) {
    if (slot->ours) {
      const Surface& s = surfaces_.at(static_cast<SurfaceId>(slot->id));
      if (!s.visible) continue;
      // After clipping, the target offset is taken from `rect` and the source offset from the
      // surface. With a surface at 100 and a read starting at 90, r.left is 100: target column 10,
      // source column 0.
      Rect r = Intersect(Intersect(s.rect, rect), screen);
      for (int y = r.top; y < r.bottom; ++y)
        std::memcpy(out + static_cast<size_t>(y - rect.top) * stride + (r.left - rect.left),
                    &s.pixels[static_cast<size_t>(y - s.rect.top) * s.rect.Width() +
                              (r.left - s.rect.left)],
                    sizeof(uint32_t) * r.Width());
    } else {
      const Foreign& f = foreign_.at(slot->id);
      if (!f.visible) continue;
      Rect r = Intersect(Intersect(f.rect, rect), screen);
      for (int y = r.top; y < r.bottom; ++y)
        std::fill_n(out + static_cast<size_t>(y - rect.top) * stride + (r.left - rect.left),
                    r.Width(), f.color);
    }
  }
}

std::vector<uint32_t> HeadlessDriver::Compose(const Rect& rect) {
  std::lock_guard lock(mutex_);
  std::vector<uint32_t> out(static_cast<size_t>(std::max(0, rect.Width())) *
                            std::max(0, rect.Height()));
  ComposeLocked(rect, out.data(), rect.Width());
  return out;
}

uint32_t HeadlessDriver::PixelAt(int x, int y) {
  // A one-pixel rectangle always yields one element, so the index is valid; a point off the screen
  // reads 0.
  return Compose(Rect{x, y, x + 1, y + 1})[0];
}

bool HeadlessDriver::WriteScreenshot(const std::string& pngPath) {
  std::vector<uint32_t> pixels;
  int w, h;
  {
    // Size and pixels are taken under one lock so that they agree; converting and writing the file
    // then run without it.
    std::lock_guard lock(mutex_);
    w = screen_.width;
    h = screen_.height;
    pixels.resize(static_cast<size_t>(w) * h);
    ComposeLocked(Rect{0, 0, w, h}, pixels.data(), w);
  }
  std::vector<uint8_t> rgb(pixels.size() * 3);
  for (size_t i = 0; i < pixels.size(); ++i) {
    // Takes the bytes by value, independent of byte order: 0x00112233 becomes 11, 22, 33.
    rgb[i * 3] = static_cast<uint8_t>(pixels[i] >> 16);
    rgb[i * 3 + 1] = static_cast<uint8_t>(pixels[i] >> 8);
    rgb[i * 3 + 2] = static_cast<uint8_t>(pixels[i]);
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<uint32_t>(w);
  image.height = static_cast<uint32_t>(h);
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, pngPath.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

// ---- Foreign windows ----

ForeignId HeadlessDriver::AddForeign(const Rect& rect, uint32_t xrgb, const std::string& className,
                                     const std::string& title, bool visible) {
  std::lock_guard lock(mutex_);
  ForeignId id = nextForeign_++;
  foreign_[id] = Foreign{rect, xrgb & 0xFFFFFF, className, title, visible};
  // A hidden window gets a slot as well, so showing it later needs no change to the stack.
  stack_.insert(stack_.begin(), Slot{false, id});
  return id;
}

void HeadlessDriver::MoveForeign(ForeignId id, const Rect& rect) {
  std::lock_guard lock(mutex_);
  auto it = foreign_.find(id);
  if (it == foreign_.end()) return;
  if (it->second.visible) ExposeBelowLocked(false, id, it->second.rect);
  it->second.rect = rect;
}

void HeadlessDriver::RaiseForeignWindow(ForeignId id) {
  std::lock_guard lock(mutex_);
  if (!foreign_.count(id)) return;
  RemoveSlotLocked(false, id);
  stack_.insert(stack_.begin(), Slot{false, id});
}

void HeadlessDriver::LowerForeign(ForeignId id) {
  std::lock_guard lock(mutex_);
  if (!foreign_.count(id)) return;
  // Must run while the window still has its old slot, because only surfaces below that slot are
  // told; at the bottom there would be none.
  if (foreign_[id].visible) ExposeBelowLocked(false, id, foreign_[id].rect);
  RemoveSlotLocked(false, id);
  stack_.push_back(Slot{false, id});
}

void HeadlessDriver::ShowForeign(ForeignId id, bool visible) {
  std::lock_guard lock(mutex_);
  auto it = foreign_.find(id);
  if (it == foreign_.end()) return;
  if (it->second.visible && !visible) ExposeBelowLocked(false, id, it->second.rect);
  it->second.visible = visible;
}

void HeadlessDriver::RemoveForeign(ForeignId id) {
  std::lock_guard lock(mutex_);
  // As with our own surfaces, the uncovered area is reported before the entry and the slot
  // disappear.
  if (auto it = foreign_.find(id); it != foreign_.end() && it->second.visible)
    ExposeBelowLocked(false, id, it->second.rect);
  foreign_.erase(id);
  RemoveSlotLocked(false, id);
  if (activeForeign_ == id) activeForeign_.reset();
}

void HeadlessDriver::ActivateForeign(ForeignId id) {
  std::lock_guard lock(mutex_);
  if (focused_) PushEventLocked(Event{.kind = EventKind::FocusOut, .surface = *focused_});
  focused_.reset();
  // An unknown id still takes the focus from our surface, leaving no window named as the active
  // one.
  activeForeign_ = foreign_.count(id) ? std::optional<ForeignId>(id) : std::nullopt;
}

// ---- Clock ----

void HeadlessDriver::Advance(uint32_t ms) {
  std::lock_guard lock(mutex_);
  tick_ += ms;
  wallMs_ += ms;
  // The mark is cleared here and not left to the waiting thread; otherwise WaitUntilParked could
  // return before that thread has even woken.
  if (parked_ && DeadlineReachedLocked()) parked_ = false;
  cv_.notify_all();
}

void HeadlessDriver::SetTick(uint32_t tick) {
  uint32_t delta;
  {
    std::lock_guard lock(mutex_);
    // The clock only goes forward: from tick 100, a request for 40 gives -60 as a signed number
    // and is ignored, as is the current tick. The lock ends before Advance, which takes it itself.
    delta = tick - tick_;
    if (static_cast<int32_t>(delta) <= 0) return;
  }
  Advance(delta);
}

void HeadlessDriver::SetWallClock(int64_t ms) {
  std::lock_guard lock(mutex_);
  // Only the wall clock jumps; the tick count and any Wait deadline stay as they are.
  wallMs_ = ms;
  PushEventLocked(Event{.kind = EventKind::TimeChanged});
}

// ---- Input ----

void HeadlessDriver::InjectMouse(EventKind kind, int x, int y, int button) {
  std::lock_guard lock(mutex_);
  // Button state changes before a target is sought, so KeyIsDown sees a press even when it hits
  // none of our surfaces.
  if (kind == EventKind::MouseDown) keysDown_.insert(ButtonKey(button));
  if (kind == EventKind::MouseUp) keysDown_.erase(ButtonKey(button));
  // While a button is held the surface that got the press keeps the mouse.
  std::optional<SurfaceId> target;
  // If the surface holding the grab has been destroyed, the window under the pointer is looked up
  // instead.
  if (grab_ && surfaces_.count(*grab_)) {
    target = grab_;
  } else {
    for (const Slot& slot : stack_) {
      bool visible = slot.ours ? surfaces_.at(static_cast<SurfaceId>(slot.id)).visible
                               : foreign_.at(slot.id).visible;
      const Rect& r = slot.ours ? surfaces_.at(static_cast<SurfaceId>(slot.id)).rect
                                : foreign_.at(slot.id).rect;
      // The first visible window at the point decides. If it is a foreign one, the surfaces below
      // it get nothing.
      if (!visible || !Contains(r, x, y)) continue;
      if (slot.ours) {
        target = static_cast<SurfaceId>(slot.id);
      } else if (kind == EventKind::MouseDown) {
        // A press on another program's window gives it the focus.
        if (focused_) PushEventLocked(Event{.kind = EventKind::FocusOut, .surface = *focused_});
        focused_.reset();
        activeForeign_ = slot.id;
      }
      break;
    }
  }
  if (kind == EventKind::MouseDown && target) grab_ = target;
  // The grab lasts until the last button is up. Left down, right down, left up still leaves code 2
  // in the set; only the right release clears it. That release is still delivered, as its target
  // was chosen above.
  bool anyButton = keysDown_.count(1) || keysDown_.count(2) || keysDown_.count(4);
  if (!anyButton) grab_.reset();
  if (!target) return;
  const Rect& r = surfaces_.at(*target).rect;
  // During a grab the pointer may be outside the surface, so the coordinates can be negative: x 90
  // against a left edge of 100 gives -10. A press on our surface moves no focus here; that takes
  // FocusSurface.
  Event e{.kind = kind, .surface = *target, .x = x - r.left, .y = y - r.top, .button = button};
  e.shift = keysDown_.count(0x10) != 0;
  e.ctrl = keysDown_.count(0x11) != 0;
  e.alt = keysDown_.count(0x12) != 0;
  PushEventLocked(e);
}

void HeadlessDriver::InjectKey(EventKind kind, int vk, uint32_t ch) {
  std::lock_guard lock(mutex_);
  // Key state is kept even while no surface of ours has the focus. As it changes before the
  // modifiers are read, pressing Shift itself carries shift as true and releasing it carries
  // false.
  if (kind == EventKind::KeyDown) keysDown_.insert(vk);
  if (kind == EventKind::KeyUp) keysDown_.erase(vk);
  if (!focused_) return;  // another program has the keyboard
  Event e{.kind = kind, .surface = *focused_, .key = static_cast<uint32_t>(vk), .ch = ch};
  e.shift = keysDown_.count(0x10) != 0;
  e.ctrl = keysDown_.count(0x11) != 0;
  e.alt = keysDown_.count(0x12) != 0;
  PushEventLocked(e);
}

void HeadlessDriver::InjectChar(uint32_t ch) {
  std::lock_guard lock(mutex_);
  if (!focused_) return;
  PushEventLocked(Event{.kind = EventKind::Char, .surface = *focused_, .ch = ch});
}

void HeadlessDriver::InjectEvent(const Event& event) {
  std::lock_guard lock(mutex_);
  // The event is queued just as given: an injected FocusIn or Moved changes neither the focus nor
  // a rectangle held here.
  PushEventLocked(event);
}

// ---- Observations ----

int HeadlessDriver::ScreenSaverResets() {
  std::lock_guard lock(mutex_);
  return screenSaverResets_;
}

int HeadlessDriver::BeepCount() {
  std::lock_guard lock(mutex_);
  return static_cast<int>(beeps_.size());
}

std::vector<unsigned> HeadlessDriver::Beeps() {
  std::lock_guard lock(mutex_);
  return beeps_;
}

uint32_t HeadlessDriver::CursorShape() {
  std::lock_guard lock(mutex_);
  return cursor_;
}

std::optional<SurfaceId> HeadlessDriver::FocusedSurface() {
  std::lock_guard lock(mutex_);
  return focused_;
}

std::optional<Rect> HeadlessDriver::SurfaceRect(SurfaceId id) {
  std::lock_guard lock(mutex_);
  auto it = surfaces_.find(id);
  if (it == surfaces_.end()) return std::nullopt;
  return it->second.rect;
}

// ---- Lockstep ----

bool HeadlessDriver::Parked() {
  std::lock_guard lock(mutex_);
  return parked_;
}

std::optional<uint32_t> HeadlessDriver::ParkDeadline() {
  std::lock_guard lock(mutex_);
  // An empty result means either not parked or parked without a deadline; Parked tells the two
  // apart.
  return parked_ ? deadline_ : std::nullopt;
}

bool HeadlessDriver::WaitUntilParked(std::chrono::milliseconds timeout,
                                     const std::function<bool()>& stop) {
  std::unique_lock lock(mutex_);
  // `stop` is called with the mutex held, so it must not call driver methods that lock. It is
  // asked again at each notification; when its answer changes from outside, NotifyAll makes this
  // wait look. A timeout with neither condition met gives false.
  return cv_.wait_for(lock, timeout, [&] { return parked_ || stop(); });
}

uint32_t HeadlessDriver::AdvanceParked(uint32_t limit, bool& parked) {
  std::lock_guard lock(mutex_);
  parked = parked_;
  if (!parked_) return 0;
  uint32_t step = limit;
  // Goes to the deadline or the limit, whichever is nearer. At tick 1000 with deadline 1050, a
  // limit of 200 steps 50 and releases the Wait; a limit of 20 steps 20 and leaves it parked.
  // Testing and stepping under one lock keeps the program from waking in between.
  if (deadline_) step = std::min(step, *deadline_ - tick_);  // parked: the deadline is ahead
  tick_ += step;
  wallMs_ += step;
  if (DeadlineReachedLocked()) parked_ = false;
  cv_.notify_all();
  return step;
}

void HeadlessDriver::RunInWait(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
  // With the mark cleared, a following WaitUntilParked holds until the task has been taken and the
  // program parks again.
  parked_ = false;
  cv_.notify_all();
}

void HeadlessDriver::NotifyAll() {
  std::lock_guard lock(mutex_);
  cv_.notify_all();
}

// ---- Helpers ----

void HeadlessDriver::StackingLocked(std::vector<StackEntry>& out) {
  // Entries left from an earlier call are reused, so both branches must write every field,
  // including the zero for the id that does not apply.
  out.resize(stack_.size());
  for (size_t i = 0; i < stack_.size(); ++i) {
    const Slot& slot = stack_[i];
    StackEntry& e = out[i];
    e.ours = slot.ours;
    if (slot.ours) {
      const Surface& s = surfaces_.at(static_cast<SurfaceId>(slot.id));
      e.surface = static_cast<SurfaceId>(slot.id);
      e.foreign = 0;
      e.rect = s.rect;
      e.visible = s.visible;
      e.className = s.desc.className;  // assignment keeps the string's storage
      e.title = s.desc.title;
    } else {
      const Foreign& f = foreign_.at(slot.id);
      e.surface = 0;
      e.foreign = slot.id;
      e.rect = f.rect;
      e.visible = f.visible;
      e.className = f.className;
      e.title = f.title;
    }
  }
}

void HeadlessDriver::RemoveSlotLocked(bool ours, uint64_t id) {
  // Our ids and foreign ids are counted separately and may be equal, so both parts of the slot
  // must match.
  std::erase_if(stack_, [&](const Slot& s) { return s.ours == ours && s.id == id; });
}

void HeadlessDriver::ExposeBelowLocked(bool ours, uint64_t id, const Rect& old) {
  auto at = std::find_if(stack_.begin(), stack_.end(),
                         [&](const Slot& s) { return s.ours == ours && s.id == id; });
  if (at == stack_.end()) return;
  for (auto it = at + 1; it != stack_.end(); ++it) {
    if (!it->ours) continue;
    const Surface& s = surfaces_.at(static_cast<SurfaceId>(it->id));
    if (!s.visible) continue;
    // The overlap is reported relative to the lower surface. An old area 0,0..100,100 over a
    // surface at 50,20..200,80 gives 50,20..100,80, sent as x 0, y 0, width 50, height 60. Windows
    // lying in between are not subtracted.
    Rect r = Intersect(old, s.rect);
    if (r.Width() <= 0 || r.Height() <= 0) continue;
    Event e{.kind = EventKind::Expose, .surface = static_cast<SurfaceId>(it->id)};
    e.x = r.left - s.rect.left;
    e.y = r.top - s.rect.top;
    e.width = r.Width();
    e.height = r.Height();
    PushEventLocked(e);
  }
}

void HeadlessDriver::PushEventLocked(const Event& event) {
  events_.push_back(event);
  // Cleared together with the push, so the test never sees the program as parked while an event
  // waits for it.
  parked_ = false;
  cv_.notify_all();
}

}  // namespace platform

// Inside gdi: the object table, device contexts and the pixel targets drawing works on.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "platform/gdi.h"

namespace platform::gdi {

enum class Kind : uint8_t { None, DC, Bitmap, Brush, Pen, Font, Region, Palette };

// Pixel rows start on cache lines: copies between two bitmaps whose bases differ by a few
// bytes modulo a page run several times slower on common processors.
template <class T>
struct LineAligned {
  using value_type = T;
  static constexpr std::align_val_t kAlign{64};
  LineAligned() = default;
  template <class U>
  LineAligned(const LineAligned<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kAlign)); }
  void deallocate(T* p, size_t) { ::operator delete(p, kAlign); }
  friend bool operator==(const LineAligned&, const LineAligned&) { return true; }
};

struct Bitmap {
  int width = 0;
  int height = 0;
  int bpp = 1;     // 1 or 32
  int stride = 0;  // bytes per row: even for 1 bit, width x 4 for 32 bits
  std::vector<uint32_t, LineAligned<uint32_t>> store;  // rows of `stride` bytes
  uint32_t selectedIn = 0;                             // the DC it is selected into
  uint8_t* Bits() { return reinterpret_cast<uint8_t*>(store.data()); }
};

struct Brush {
  enum Style { Solid, Null, Pattern } style = Solid;
  COLORREF color = 0;
  uint8_t pattern[8] = {};  // rows, leftmost pixel in the high bit, 1 = white
};

struct Pen {
  int style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
};

struct FontFace;  // font.cpp
struct Font {
  LOGFONT logFont;
  std::shared_ptr<FontFace> face;
};

struct RegionData;  // region.cpp
struct Region {
  std::shared_ptr<RegionData> data;
};

struct Palette {
  std::vector<PALETTEENTRY> entries;
};

// What a DC draws with; SaveDC keeps copies of it.
struct DCState {
  uint32_t bitmap = 0;
  uint32_t brush = 0;
  uint32_t pen = 0;
  uint32_t font = 0;
  uint32_t palette = 0;
  bool paletteBackground = false;
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF bkColor = RGB(255, 255, 255);
  int bkMode = OPAQUE;
  UINT textAlign = TA_LEFT | TA_TOP;
  int rop2 = R2_COPYPEN;
  POINT position;
  bool clipped = false;
  std::vector<RECT> clip;  // DC coordinates, disjoint, when clipped
};

struct DC {
  enum Type { Memory, Window, Screen } type = Memory;
  HWND hwnd;
  DCState state;
  std::vector<DCState> saved;
  RECT dirty{};  // window DC: drawn since the last present, store coordinates
  bool hasDirty = false;
};

// The handle table. Values carry a generation so a stale handle finds nothing.
uint32_t NewObject(Kind kind);  // 0 when the fault switch says so
void FreeObject(uint32_t handle);
Kind KindOf(uint32_t handle);
DC* GetDCObj(uint32_t handle);
Bitmap* GetBitmap(uint32_t handle);
Brush* GetBrush(uint32_t handle);
Pen* GetPen(uint32_t handle);
Font* GetFont(uint32_t handle);
Region* GetRegion(uint32_t handle);
Palette* GetPalette(uint32_t handle);
bool IsStock(uint32_t handle);
// How many DC states (current or saved) refer to the object.
int& SelectionCount(uint32_t handle);
uint32_t StockHandle(int which);

// Clip rectangles of one drawing operation. The usual few live inline, so that drawing
// allocates nothing; more spill to the heap.
class ClipList {
 public:
  const RECT* begin() const { return n_ <= kInline ? inline_ : more_.data(); }
  const RECT* end() const { return begin() + n_; }
  size_t size() const { return static_cast<size_t>(n_); }
  bool empty() const { return n_ == 0; }
  void clear() {
    n_ = 0;
    more_.clear();
  }
  void push_back(const RECT& r) {
    if (n_ < kInline) {
      inline_[n_++] = r;
      return;
    }
    if (n_ == kInline) more_.assign(inline_, inline_ + kInline);
    more_.push_back(r);
    ++n_;
  }

 private:
  static constexpr int kInline = 8;
  RECT inline_[kInline];
  std::vector<RECT> more_;  // all of them, once there are more than kInline
  int n_ = 0;
};

// Where an operation draws: pixels, and the DC origin and clip in those pixels' coordinates.
struct Target {
  uint8_t* bits = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes
  int bpp = 32;
  POINT origin;    // DC (0, 0) in target pixels
  ClipList clips;  // target coordinates, each within the pixels
  DC* dc = nullptr;
  uint32_t topLevel = 0;  // window DC: the top-level to present
};

// The DC's drawing target; false when it cannot be drawn into (the screen, a gone window).
bool GetTarget(uint32_t hdc, Target& out);
// Records that `rect` (target coordinates) of a window DC changed.
void MarkDirty(Target& t, const RECT& rect);
void FlushDC(DC& dc);

// Pixel values.
uint32_t ColorToPixel(DC* dc, COLORREF c);  // XRGB; palette indices through the DC's palette
int ColorToMono(COLORREF c);                // nearest of black (0) and white (1)
inline COLORREF PixelToColor(uint32_t p) {
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

// Rectangles, clip lists (region.cpp).
bool Intersect(RECT& out, const RECT& a, const RECT& b);
std::vector<RECT> ClipIntersectRect(const std::vector<RECT>& clip, const RECT& r);
ClipList ClipIntersectRect(const ClipList& clip, const RECT& r);
std::vector<RECT> ClipExcludeRect(const std::vector<RECT>& clip, const RECT& r);
std::vector<RECT> RegionRects(uint32_t hrgn);

// Raster work (raster.cpp): fill the DC rectangle with the brush under a ternary rop.
bool PatBltBrush(uint32_t hdc, const RECT& r, uint32_t brush, DWORD rop);
// Combine a rectangle (target coordinates, clipped here) with one pixel value (0/0xFF on a
// monochrome target) under the ternary operation `code` (the rop's high byte).
void FillSolid(Target& t, const RECT& rect, uint32_t pixel, uint32_t code);
// The ternary code that applies a pen's binary operation with the pen as the pattern.
uint32_t Rop2ToCode(int rop2);

// Palettes (palette.cpp).
const std::vector<PALETTEENTRY>& DefaultPaletteEntries();

// PNG output of 32-bit XRGB pixels (png.cpp).
bool WritePngXrgb(const char* path, const uint32_t* pixels, int width, int height, int stride);
bool WritePngMono(const char* path, const uint8_t* bits, int width, int height, int stride);

}  // namespace platform::gdi

// Bitmaps: monochrome (1 bit, rows padded to 16 bits, leftmost pixel in the high bit, 1 = white)
// and screen-format colour (32-bit XRGB); their bits, and device-independent copies of them.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "gdi/gdi_internal.h"

namespace platform::gdi {
namespace {

// Creates bitmaps in two formats, one bit or 32 bits per pixel, and copies their contents in and
// out. The creating functions settle a depth and go through one allocator, which checks the size
// and hands back a zeroed bitmap. Raw copies move bytes in the bitmap's own row layout. The
// device-independent copy instead reads pixel by pixel and converts to the depth, row order and
// padding that the caller's header asks for, taking its 8-bit colours from the palette of the
// given DC.
constexpr int kMaxSide = 32767;
// Sides within kMaxSide can still multiply past this: 32767 x 32767 at 32 bits needs about 4 GB
// and is refused, while 16384 x 16384 is exactly 1 GB and passes. The cap also keeps a byte total
// within a LONG for GetBitmapBits.
constexpr size_t kMaxBytes = size_t{1} << 30;

uint32_t NewBitmap(int width, int height, int bpp) {
  if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide) return 0;
  if (width == 0 || height == 0) {
    width = height = 1;  // as documented: an empty request gives a 1 x 1 monochrome bitmap
    bpp = 1;
  }
  // One-bit rows are padded to 16 bits: 20 pixels give (20 + 15) / 16 = 2 words, so 4 bytes.
  int stride = bpp == 1 ? ((width + 15) / 16) * 2 : width * 4;
  size_t bytes = static_cast<size_t>(stride) * height;
  if (bytes > kMaxBytes) return 0;
  uint32_t h = NewObject(Kind::Bitmap);
  if (!h) return 0;
  Bitmap* b = GetBitmap(h);
  b->width = width;
  b->height = height;
  b->bpp = bpp;
  b->stride = stride;
  // The store is made of 32-bit units, so the byte count is rounded up: a 10 x 3 monochrome bitmap
  // has 6 bytes and takes 2 units. The zero fill makes new bitmaps black.
  b->store.assign((bytes + 3) / 4, 0);
  return h;
}

}  // namespace
}  // namespace platform::gdi

using namespace platform::gdi;

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  // The depth is the product of planes and bits, so one plane of 32 bits and four planes of 8 both
  // count as 32.
  UINT depth = planes * bitsPerPixel;
  if (depth != 1 && depth != 32) return HBITMAP();
  uint32_t h = NewBitmap(width, height, static_cast<int>(depth));
  if (!h) return HBITMAP();
  if (bits) {
    Bitmap* b = GetBitmap(h);
    // The caller's rows must have the same stride as ours, since they are copied as one block.
    std::memcpy(b->Bits(), bits, static_cast<size_t>(b->stride) * b->height);
  }
  return HBITMAP(h);
}

HBITMAP CreateBitmapIndirect(const BITMAP* bm) {
  if (!bm) return HBITMAP();
  int depth = bm->bmPlanes * bm->bmBitsPixel;
  if (depth != 1 && depth != 32) return HBITMAP();
  uint32_t h = NewBitmap(bm->bmWidth, bm->bmHeight, depth);
  if (!h) return HBITMAP();
  if (bm->bmBits) {
    Bitmap* b = GetBitmap(h);
    // Rows in the caller's layout, copied into ours.
    int rowBytes = std::min(b->stride, bm->bmWidthBytes);
    for (int y = 0; y < b->height; ++y)
      std::memcpy(
          b->Bits() + y * b->stride,
          static_cast<const uint8_t*>(bm->bmBits) + static_cast<size_t>(y) * bm->bmWidthBytes,
          rowBytes);
  }
  return HBITMAP(h);
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
  DC* dc = GetDCObj(hdc.value);
  if (!dc) return HBITMAP();
  int bpp = 32;
  // A memory DC makes bitmaps like the one selected into it.
  if (dc->type == DC::Memory) {
    Bitmap* b = GetBitmap(dc->state.bitmap);
    if (b && b->bpp == 1) bpp = 1;
  }
  return HBITMAP(NewBitmap(width, height, bpp));
}

LONG GetBitmapBits(HBITMAP bitmap, LONG size, void* bits) {
  Bitmap* b = GetBitmap(bitmap.value);
  // A null buffer or a size of zero or less copies nothing and gives 0; otherwise the result is
  // the number of bytes copied, at most the whole bitmap.
  if (!b || !bits || size <= 0) return 0;
  LONG total = static_cast<LONG>(static_cast<size_t>(b->stride) * b->height);
  LONG n = std::min(size, total);
  std::memcpy(bits, b->Bits(), static_cast<size_t>(n));
  return n;
}

LONG SetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits) {
  Bitmap* b = GetBitmap(bitmap.value);
  if (!b || !bits) return 0;
  size_t total = static_cast<size_t>(b->stride) * b->height;
  size_t n = std::min<size_t>(size, total);
  std::memcpy(b->Bits(), bits, n);
  return static_cast<LONG>(n);
}

int GetDIBits(HDC hdc, HBITMAP bitmap, UINT startScan, UINT scanCount, void* bits, BITMAPINFO* info,
              UINT usage) {
  DC* dc = GetDCObj(hdc.value);
  Bitmap* b = GetBitmap(bitmap.value);
  if (!dc || !b || !info) return 0;
  BITMAPINFOHEADER& hd = info->bmiHeader;
  if (hd.biSize < sizeof(BITMAPINFOHEADER)) return 0;
  if (hd.biBitCount == 0) {
    // Only the header is asked for.
    hd.biWidth = b->width;
    hd.biHeight = b->height;
    hd.biPlanes = 1;
    hd.biBitCount = static_cast<WORD>(b->bpp);
    hd.biCompression = BI_RGB;
    // Rows here are padded to 32 bits, unlike our own monochrome rows: 10 x 3 at one bit is stored
    // in 6 bytes but reported as 12.
    hd.biSizeImage = static_cast<DWORD>(((b->width * b->bpp + 31) / 32) * 4 * b->height);
    return 1;
  }
  int bpp = hd.biBitCount;
  if (bpp != 1 && bpp != 8 && bpp != 24 && bpp != 32) return 0;
  if (hd.biCompression != BI_RGB || hd.biWidth <= 0 || hd.biHeight == 0) return 0;
  int width = hd.biWidth;
  int height = hd.biHeight < 0 ? -hd.biHeight : hd.biHeight;
  // A positive height means that scan 0 is the bottom row; a negative one means top row first.
  bool bottomUp = hd.biHeight > 0;
  // For 5 pixels at 24 bits this is (120 + 31) / 32 = 4 units, so 16 bytes with one byte of
  // padding.
  size_t rowBytes = ((static_cast<size_t>(width) * bpp + 31) / 32) * 4;

  // The colour table: the DC's palette for 8 bits, black and white for 1 bit.
  std::vector<PALETTEENTRY> table;
  if (bpp == 8) {
    Palette* p = GetPalette(dc->state.palette);
    if (p) table = p->entries;
    if (table.size() > 256) table.resize(256);
  } else if (bpp == 1) {
    table = {PALETTEENTRY{0, 0, 0, 0}, PALETTEENTRY{255, 255, 255, 0}};
  }
  if (bpp <= 8) {
    size_t n = size_t{1} << bpp;
    for (size_t i = 0; i < n; ++i) {
      // With DIB_PAL_COLORS the table holds 16-bit palette indices instead of colours, each entry
      // naming itself.
      if (usage == DIB_PAL_COLORS) {
        reinterpret_cast<WORD*>(info->bmiColors)[i] = static_cast<WORD>(i);
        continue;
      }
      RGBQUAD q;
      if (i < table.size()) {
        q.rgbRed = table[i].peRed;
        q.rgbGreen = table[i].peGreen;
        q.rgbBlue = table[i].peBlue;
      }
      info->bmiColors[i] = q;
    }
  }
  // Without a buffer the call still fills in the colour table, then reports how many scans would
  // fit the request.
  if (!bits) return static_cast<int>(std::min<UINT>(scanCount, static_cast<UINT>(height)));
  if (startScan >= static_cast<UINT>(height)) return 0;
  // Subtracting first avoids overflow: for height 100, start 90 and count 20, 10 lines are
  // written.
  UINT lines = std::min<UINT>(scanCount, static_cast<UINT>(height) - startScan);

  // Pixels repeat a lot, so each distinct colour searches the table once per call. The nearest
  // entry by squared RGB distance wins, the lowest index on a tie, and an empty table gives index
  // 0.
  std::unordered_map<uint32_t, uint8_t> nearest;
  auto indexOf = [&](uint32_t pixel) -> uint8_t {
    auto it = nearest.find(pixel);
    if (it != nearest.end()) return it->second;
    int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, bl = pixel & 0xFF;
    int best = 0, bestDist = 1 << 30;
    for (size_t i = 0; i < table.size(); ++i) {
      int dr = r - table[i].peRed, dg = g - table[i].peGreen, db = bl - table[i].peBlue;
      int dist = dr * dr + dg * dg + db * db;
      if (dist < bestDist) {
        bestDist = dist;
        best = static_cast<int>(i);
      }
    }
    nearest.emplace(pixel, static_cast<uint8_t>(best));
    return static_cast<uint8_t>(best);
  };

  uint8_t* out = static_cast<uint8_t*>(bits);
  int cols = std::min(width, b->width);
  for (UINT i = 0; i < lines; ++i) {
    int scan = static_cast<int>(startScan + i);
    // The flip uses the height in the header, not the bitmap's. With a header height of 10 and a
    // bitmap of 8 rows, bottom-up scan 0 maps to y = 9 and stays zero; scan 2 maps to y = 7, the
    // last real row.
    int y = bottomUp ? height - 1 - scan : scan;
    uint8_t* o = out + i * rowBytes;
    // Clearing first covers the padding, rows and columns outside the bitmap, and the 1-bit case
    // below, which only sets bits.
    std::memset(o, 0, rowBytes);
    if (y < 0 || y >= b->height) continue;
    const uint8_t* row = b->Bits() + static_cast<size_t>(y) * b->stride;
    for (int x = 0; x < cols; ++x) {
      uint32_t pixel;
      if (b->bpp == 1)
        pixel = ((row[x >> 3] >> (7 - (x & 7))) & 1) ? 0xFFFFFFu : 0u;
      else
        pixel = reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFFu;
      switch (bpp) {
        case 1:
          if (ColorToMono(PixelToColor(pixel))) o[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
          break;
        case 8:
          o[x] = indexOf(pixel);
          break;
        case 24:
          // Blue goes first in memory, the reverse of a COLORREF, whose lowest byte is red.
          o[x * 3] = pixel & 0xFF;
          o[x * 3 + 1] = (pixel >> 8) & 0xFF;
          o[x * 3 + 2] = (pixel >> 16) & 0xFF;
          break;
        default:
          // memcpy puts no alignment demand on the caller's buffer.
          std::memcpy(o + x * 4, &pixel, 4);
          break;
      }
    }
  }
  return static_cast<int>(lines);
}

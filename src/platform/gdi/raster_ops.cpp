// BitBlt and PatBlt: ternary raster operations between monochrome and colour pixels, row by row.
// Each row is first brought into the destination's format (source and pattern), then combined;
// the common operations have their own loops so that nothing is called per pixel.
#include <algorithm>
#include <cstring>

#include "drivers/driver.h"
#include "gdi/gdi_internal.h"
#include "internal/window_surface.h"
#include "platform/user.h"

namespace platform::gdi {
namespace {

constexpr uint32_t kRgbMask = 0x00FFFFFFu;

struct Surf {
  const uint8_t* bits = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
  int bpp = 32;
  size_t bytes = 0;  // readable from bits on
  POINT origin;
  std::vector<uint32_t> owned;  // pixels read from the screen
};

bool UsesSource(DWORD rop) {
  uint32_t code = (rop >> 16) & 0xFF;
  return ((code >> 2) ^ code) & 0x33;
}
bool UsesPattern(DWORD rop) {
  uint32_t code = (rop >> 16) & 0xFF;
  return ((code >> 4) ^ code) & 0x0F;
}

// Any of the 256 operations: the OR of the minterms its code selects.
template <class T>
T Generic(uint32_t code, T d, T s, T p) {
  T r = d ^ d;
  for (int i = 0; i < 8; ++i) {
    if (!((code >> i) & 1)) continue;
    T term = (i & 4 ? p : T(~p)) & (i & 2 ? s : T(~s)) & (i & 1 ? d : T(~d));
    r |= term;
  }
  return r;
}

// Calls body with the combining function for `code`, so each loop is compiled for it. The
// functions take plain integers and vectors alike.
template <class Body>
void WithOp(uint32_t code, Body&& body) {
  switch (code) {
    case 0xCC:
      body([](auto, auto s, auto) { return s; });
      break;
    case 0xEE:
      body([](auto d, auto s, auto) { return d | s; });
      break;
    case 0x88:
      body([](auto d, auto s, auto) { return d & s; });
      break;
    case 0x66:
      body([](auto d, auto s, auto) { return d ^ s; });
      break;
    case 0x44:
      body([](auto d, auto s, auto) { return s & ~d; });
      break;
    case 0x33:
      body([](auto, auto s, auto) { return ~s; });
      break;
    case 0x11:
      body([](auto d, auto s, auto) { return ~(d | s); });
      break;
    case 0xC0:
      body([](auto, auto s, auto p) { return s & p; });
      break;
    case 0xBB:
      body([](auto d, auto s, auto) { return ~s | d; });
      break;
    case 0xF0:
      body([](auto, auto, auto p) { return p; });
      break;
    case 0xFB:
      body([](auto d, auto s, auto p) { return p | ~s | d; });
      break;
    case 0x5A:
      body([](auto d, auto, auto p) { return d ^ p; });
      break;
    case 0x55:
      body([](auto d, auto, auto) { return ~d; });
      break;
    case 0x00:
      body([](auto d, auto, auto) { return d ^ d; });
      break;
    case 0xFF:
      body([](auto d, auto, auto) { return ~(d ^ d); });
      break;
    case 0xAA:
      body([](auto d, auto, auto) { return d; });
      break;
    default:
      body([code](auto d, auto s, auto p) { return Generic<decltype(d)>(code, d, s, p); });
      break;
  }
}

// Four colour pixels at a time.
using Pixels4 = uint32_t __attribute__((vector_size(16)));

// d = op(d, s, p) over one colour row; s or p may be null when the operation does not use it.
template <class Op>
void CombineColourRow(uint32_t* d, const uint32_t* s, const uint32_t* p, int w, Op op) {
  int x = 0;
  const Pixels4 zero = {};
  for (; x + 8 <= w; x += 8) {
    Pixels4 d0, d1, s0 = zero, s1 = zero, p0 = zero, p1 = zero;
    std::memcpy(&d0, d + x, sizeof d0);
    std::memcpy(&d1, d + x + 4, sizeof d1);
    if (s) {
      std::memcpy(&s0, s + x, sizeof s0);
      std::memcpy(&s1, s + x + 4, sizeof s1);
    }
    if (p) {
      std::memcpy(&p0, p + x, sizeof p0);
      std::memcpy(&p1, p + x + 4, sizeof p1);
    }
    Pixels4 r0 = op(d0, s0, p0) & kRgbMask, r1 = op(d1, s1, p1) & kRgbMask;
    std::memcpy(d + x, &r0, sizeof r0);
    std::memcpy(d + x + 4, &r1, sizeof r1);
  }
  for (; x < w; ++x) d[x] = op(d[x], s ? s[x] : 0u, p ? p[x] : 0u) & kRgbMask;
}

// Row buffers reused from blit to blit, so that a blit allocates nothing once they have grown.
struct Scratch {
  std::vector<uint32_t> srow, prow;  // colour rows
  std::vector<uint8_t> sbits;        // monochrome source bits lined up with the destination
};
Scratch& Buffers() {
  thread_local Scratch scratch;
  return scratch;
}
template <class V>
typename V::value_type* Room(V& v, size_t n) {
  if (v.size() < n) v.resize(n);
  return v.data();
}

// Monochrome rows are handled 64 pixels at a time, as big-endian words: the leftmost pixel in
// the high bit, as in the bytes.
inline uint64_t LoadBE(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}
inline void StoreBE(uint8_t* p, uint64_t v) {
  v = __builtin_bswap64(v);
  std::memcpy(p, &v, 8);
}
// The first n (1..8) bytes at p as the high bytes of a word, and back.
inline uint64_t LoadPartBE(const uint8_t* p, int n) {
  if (n == 8) return LoadBE(p);
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v |= uint64_t{p[i]} << (56 - 8 * i);
  return v;
}
// Exactly n bytes, in at most three stores: a word reaching into the next row would make the
// next row's first load wait for it.
inline void StorePartBE(uint8_t* p, uint64_t v, int n) {
  v = __builtin_bswap64(v);
  if (n == 8) return std::memcpy(p, &v, 8), void();
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&v);
  int i = 0;
  if (n & 4) std::memcpy(p, b, 4), i = 4;
  if (n & 2) std::memcpy(p + i, b + i, 2), i += 2;
  if (n & 1) p[i] = b[i];
}
// Eight bytes of a row from byte q on, 0 outside the row's bytes.
inline uint64_t RowWord(const uint8_t* row, int rowBytes, int q) {
  if (q >= 0 && q + 8 <= rowBytes) return LoadBE(row + q);
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) {
    int k = q + i;
    v = (v << 8) | (k >= 0 && k < rowBytes ? row[k] : 0u);
  }
  return v;
}
inline unsigned RowByte(const uint8_t* row, int rowBytes, int q) {
  return q >= 0 && q < rowBytes ? row[q] : 0u;
}

// `nbytes` bytes (rounded up to whole words in `out`) of the bit stream that starts at bit
// `pos` of a monochrome row. Bits beyond the row's bytes are never used by the caller: they are
// read from the bitmap where `avail` (bytes readable from the row's start) allows, else 0.
inline uint64_t SourceWord(const uint8_t* row, int rowBytes, ptrdiff_t avail, int q, int sh) {
  if (q >= 0 && q + 9 <= avail) {
    uint64_t v = LoadBE(row + q);
    return sh ? (v << sh) | (unsigned{row[q + 8]} >> (8 - sh)) : v;
  }
  if (q < 0 && q > -8 && avail >= 9) {  // starting left of the row: zeros shifted in
    uint64_t v = LoadBE(row) >> (8 * -q);
    return sh ? (v << sh) | (unsigned{row[q + 8]} >> (8 - sh)) : v;
  }
  uint64_t v = RowWord(row, rowBytes, q);
  return sh ? (v << sh) | (RowByte(row, rowBytes, q + 8) >> (8 - sh)) : v;
}
void BitStream(const uint8_t* row, int rowBytes, ptrdiff_t avail, int pos, uint8_t* out,
               int nbytes) {
  const int q = pos >> 3;  // floor for negative positions too
  for (int k = 0; k < nbytes; k += 8)
    StoreBE(out + k, SourceWord(row, rowBytes, avail, q + k, pos & 7));
}

// Colour pixels to monochrome bits: 1 where the pixel is `bk`. The bits start at bit `offset`
// (0..7) of out[0]; out holds at least (offset + w + 7) / 8 bytes.
void CompareRow(const uint32_t* sp, int w, uint32_t bk, int offset, uint8_t* out) {
  auto one = [&](int x) { return static_cast<unsigned>((sp[x] & kRgbMask) == bk); };
  int x = 0;
  unsigned lead = 0;
  int bit = offset;
  for (; x < w && bit < 8; ++x, ++bit) lead |= one(x) << (7 - bit);
  out[0] = static_cast<uint8_t>(lead);
  int k = 1;
  for (; x + 8 <= w; x += 8, ++k) {
    unsigned v = 0;
    for (int j = 0; j < 8; ++j) v |= one(x + j) << (7 - j);
    out[k] = static_cast<uint8_t>(v);
  }
  if (x < w) {
    unsigned v = 0;
    for (int j = 0; x < w; ++x, ++j) v |= one(x) << (7 - j);
    out[k] = static_cast<uint8_t>(v);
  }
}

// The two colours a monochrome source expands to: 0 bits give fg, 1 bits bg.
struct Expansion {
  uint32_t fg = 0, bg = 0;
};

// d = op(d, s, p) over one colour row whose source is monochrome bits, expanded on the way,
// four pixels at a time in registers (a table would be another thing to fetch after the
// program slept). p may be null when the operation does not use it. With `skipWhite`, eight
// 1 bits leave the destination as it is, so such bytes (most of the clock's mask and text)
// are passed over.
template <bool kMask, class Op>
void CombineMonoRow(uint32_t* d, const uint8_t* bits, const uint32_t* p, int w, Expansion ex,
                    bool skipWhite, Op op) {
  const uint32_t keep = kMask ? kRgbMask : ~0u;
  const Pixels4 zero = {};
  const Pixels4 fg = zero + ex.fg, bg = zero + ex.bg;
  const Pixels4 high = {0x80, 0x40, 0x20, 0x10}, low = {0x08, 0x04, 0x02, 0x01};
  auto expand = [&](Pixels4 byte, Pixels4 lanes) {
    Pixels4 set = reinterpret_cast<Pixels4>((byte & lanes) != zero);
    return (set & bg) | (~set & fg);
  };
  int k = 0;
  for (; k * 8 + 8 <= w; ++k) {
    if (skipWhite && bits[k] == 0xFF) continue;
    const Pixels4 byte = zero + bits[k];
    uint32_t* dk = d + k * 8;
    Pixels4 s0 = expand(byte, high), s1 = expand(byte, low), d0, d1, p0 = zero, p1 = zero;
    std::memcpy(&d0, dk, sizeof d0);
    std::memcpy(&d1, dk + 4, sizeof d1);
    if (p) {
      std::memcpy(&p0, p + k * 8, sizeof p0);
      std::memcpy(&p1, p + k * 8 + 4, sizeof p1);
    }
    Pixels4 r0 = op(d0, s0, p0), r1 = op(d1, s1, p1);
    if (kMask) {
      r0 &= keep;
      r1 &= keep;
    }
    std::memcpy(dk, &r0, sizeof r0);
    std::memcpy(dk + 4, &r1, sizeof r1);
  }
  for (int i = k * 8; i < w; ++i) {
    uint32_t s = (bits[i >> 3] >> (7 - (i & 7))) & 1 ? ex.bg : ex.fg;
    d[i] = op(d[i], s, p ? p[i] : 0u) & keep;
  }
}

struct PatternInfo {
  bool solid = true;
  uint32_t solidPixel = 0;
  uint8_t rows[8] = {};
  uint32_t fg = 0, bg = 0;  // colour pixels for 0 and 1 pattern bits
  int ox = 0, oy = 0;       // tiling origin in target coordinates
};

PatternInfo MakePattern(const Brush* b, DC* dc, const POINT& origin, bool monoDest) {
  PatternInfo p;
  p.ox = origin.x;
  p.oy = origin.y;
  if (!b) return p;
  if (b->style == Brush::Pattern) {
    p.solid = false;
    std::memcpy(p.rows, b->pattern, 8);
    p.fg = ColorToPixel(dc, dc->state.textColor);
    p.bg = ColorToPixel(dc, dc->state.bkColor);
  } else {
    p.solidPixel = monoDest ? (ColorToMono(b->color) ? 0xFFu : 0u) : ColorToPixel(dc, b->color);
  }
  return p;
}

// A monochrome-destination blit's constants, handed to the row loop by value: through a
// reference the compiler would read them again after every byte stored.
struct MonoSpan {
  uint8_t* dbits = nullptr;  // byte j0 of row 0
  int dstride = 0, dheight = 0, top = 0, h = 0, j0 = 0;
  bool upward = false;
  const uint8_t* sbase = nullptr;
  int sstride = 0, sbpp = 1;
  size_t sbytes = 0;
  int sy = 0, sx = 0, w = 0, left7 = 0;
  bool useS = false, same = false, direct = false;
  int srcRowBytes = 0, srcPos = 0;
  uint32_t bkPixel = 0;
  uint8_t* sbits = nullptr;
  int nbytes = 0;
  bool useP = false;
  uint8_t patRows[8] = {};
  int patOy = 0;
  int lastK = 0, lastN = 0;
  uint64_t firstMask = 0, lastMask = 0;
};

template <class Op>
void MonoRows(const MonoSpan m, Op op) {
  for (int i = 0; i < m.h; ++i) {
    int row = m.upward ? m.h - 1 - i : i;
    int y = m.top + row;
    uint8_t* d = m.dbits + static_cast<size_t>(y) * m.dstride;
    const uint8_t* sr = nullptr;
    ptrdiff_t avail = 0;
    if (m.useS) {
      const size_t at = static_cast<size_t>(m.sy + row) * m.sstride;
      sr = m.sbase + at;
      avail = static_cast<ptrdiff_t>(m.sbytes - at);
      // Within one bitmap the source row is read whole before any of it is written, so a
      // copy within one row stays right.
      if (m.sbpp == 1 && m.same)
        BitStream(sr, m.srcRowBytes, avail, m.srcPos, m.sbits, m.nbytes);
      else if (m.sbpp == 32)
        CompareRow(reinterpret_cast<const uint32_t*>(sr) + m.sx, m.w, m.bkPixel, m.left7, m.sbits);
    }
    // The source bits lined up with destination byte k.
    auto sword = [&](int k) -> uint64_t {
      if (!m.useS) return 0;
      if (m.direct) return SourceWord(sr, m.srcRowBytes, avail, (m.srcPos >> 3) + k, m.srcPos & 7);
      return LoadBE(m.sbits + k);
    };
    const uint64_t pw = m.useP ? m.patRows[(y - m.patOy) & 7] * 0x0101010101010101ull : 0;
    uint64_t mask = m.firstMask;
    for (int k = 0; k < m.lastK; k += 8, mask = ~0ull) {
      uint64_t dw = LoadBE(d + k);
      uint64_t res = static_cast<uint64_t>(op(dw, sword(k), pw));
      StoreBE(d + k, dw ^ ((dw ^ res) & mask));
    }
    // Read whole where the bitmap goes on past the span; only the span's bytes are stored.
    const bool room = (m.dheight - y) * m.dstride - m.j0 >= m.lastK + 8;
    uint64_t dw = room ? LoadBE(d + m.lastK) : LoadPartBE(d + m.lastK, m.lastN);
    uint64_t res = static_cast<uint64_t>(op(dw, sword(m.lastK), pw));
    StorePartBE(d + m.lastK, dw ^ ((dw ^ res) & m.lastMask), m.lastN);
  }
}

// A colour copy into a window's store, which the driver shows: only the pixels that differ are
// written, and the part that changed is returned (empty when none did), so that a program
// redrawing a whole window for one changed line presents just that line.
RECT CopyChanged(Target& t, const RECT& r, const Surf& src, int sx, int sy) {
  const int w = r.right - r.left;
  RECT changed{r.right, r.bottom, r.left, r.top};
  for (int y = r.top; y < r.bottom; ++y) {
    auto* d = reinterpret_cast<uint32_t*>(t.bits + static_cast<size_t>(y) * t.stride) + r.left;
    const auto* s = reinterpret_cast<const uint32_t*>(
                        src.bits + static_cast<size_t>(sy + y - r.top) * src.stride) +
                    sx;
    if (std::memcmp(d, s, w * sizeof(uint32_t)) == 0) continue;
    // Eight pixels a step to the first and last difference, which the memcmp says exist.
    auto same8 = [](const uint32_t* a, const uint32_t* b) { return std::memcmp(a, b, 32) == 0; };
    int first = 0, last = w - 1;
    while (first + 8 <= w && same8(d + first, s + first)) first += 8;
    while (d[first] == s[first]) ++first;
    while (last - 7 >= first && same8(d + last - 7, s + last - 7)) last -= 8;
    while (d[last] == s[last]) --last;
    std::memcpy(d + first, s + first, (last - first + 1) * sizeof(uint32_t));
    changed.left = std::min(changed.left, r.left + first);
    changed.right = std::max(changed.right, r.left + last + 1);
    changed.top = std::min(changed.top, y);
    changed.bottom = y + 1;
  }
  return changed;
}

// One clipped rectangle `r` of the target; (sx, sy) is the source pixel for r's corner.
void BlitPiece(Target& t, const RECT& r, const Surf* src, int sx, int sy, const PatternInfo& pat,
               DWORD rop, uint32_t srcBkPixel, DC* destDC) {
  const uint32_t code = (rop >> 16) & 0xFF;
  const int w = r.right - r.left;
  const int h = r.bottom - r.top;
  const bool useS = src && UsesSource(rop);
  const bool useP = UsesPattern(rop);
  const bool same = useS && src->bits == t.bits;
  // Rows in the order that keeps an overlapping copy within one bitmap correct.
  const bool upward = same && sy < r.top;
  Scratch& buf = Buffers();

  if (t.bpp == 32) {
    const int sbytes = (w + 7) >> 3;
    uint32_t* srow = useS && same ? Room(buf.srow, w) : nullptr;
    uint8_t* sbits = useS && src->bpp == 1 ? Room(buf.sbits, (sbytes + 7) & ~7) : nullptr;
    uint32_t* prow = useP ? Room(buf.prow, w) : nullptr;
    const Expansion ex = sbits ? Expansion{ColorToPixel(destDC, destDC->state.textColor),
                                           ColorToPixel(destDC, destDC->state.bkColor)}
                               : Expansion{};
    if (useP && pat.solid) std::fill(prow, prow + w, pat.solidPixel);
    if (code == 0xCC && useS && !same && src->bpp == 32 && t.stride == w * 4 &&
        src->stride == w * 4) {
      // Whole rows on both sides: one copy of the block.
      std::memcpy(t.bits + static_cast<size_t>(r.top) * t.stride,
                  src->bits + static_cast<size_t>(sy) * src->stride,
                  static_cast<size_t>(h) * t.stride);
      return;
    }
    // The operation is chosen once, so that each row loop is compiled for it.
    WithOp(code, [&](auto op) {
      // Bitwise, so two destinations tell whether the source's 1-bit colour changes any.
      const bool whiteKeeps = op(0u, ex.bg, 0u) == 0u && op(kRgbMask, ex.bg, 0u) == kRgbMask;
      for (int i = 0; i < h; ++i) {
        int row = upward ? h - 1 - i : i;
        int y = r.top + row;
        uint32_t* d =
            reinterpret_cast<uint32_t*>(t.bits + static_cast<size_t>(y) * t.stride) + r.left;
        const uint32_t* s = nullptr;
        if (useS) {
          const size_t at = static_cast<size_t>(sy + row) * src->stride;
          const uint8_t* sr = src->bits + at;
          if (src->bpp == 32) {
            const uint32_t* sp = reinterpret_cast<const uint32_t*>(sr) + sx;
            if (same) {
              std::memcpy(srow, sp, w * sizeof(uint32_t));
              s = srow;
            } else {
              s = sp;
            }
          } else {
            BitStream(sr, (src->width + 7) >> 3, static_cast<ptrdiff_t>(src->bytes - at), sx, sbits,
                      sbytes);
          }
        }
        if (useP && !pat.solid) {
          uint8_t bits = pat.rows[((y - pat.oy) % 8 + 8) % 8];
          uint32_t eight[8];
          for (int k = 0; k < 8; ++k) eight[k] = ((bits >> (7 - k)) & 1) ? pat.bg : pat.fg;
          int phase = ((r.left - pat.ox) % 8 + 8) % 8;
          for (int x = 0; x < w; ++x) prow[x] = eight[(phase + x) & 7];
        }
        const uint32_t* p = useP ? prow : nullptr;
        if (sbits) {
          // A monochrome source expands eight pixels per byte as it is combined.
          // Pixels keep their unused byte 0 under an operation that gives 0 for all-0 inputs.
          if (code & 1)
            CombineMonoRow<true>(d, sbits, p, w, ex, false, op);
          else if (p)
            CombineMonoRow<false>(d, sbits, p, w, ex, false, op);
          else
            CombineMonoRow<false>(d, sbits, nullptr, w, ex, whiteKeeps, op);
          continue;
        }
        if (code == 0xCC && s) {
          std::memcpy(d, s, w * sizeof(uint32_t));
          continue;
        }
        if (code == 0xF0 && p) {
          std::memcpy(d, p, w * sizeof(uint32_t));
          continue;
        }
        CombineColourRow(d, s, p, w, op);
      }
    });
    return;
  }

  // Monochrome destination: 64 pixels a word, from the byte holding r.left; the pixels of the
  // end words outside r are kept.
  const int j0 = r.left >> 3;
  const int j1 = (r.right - 1) >> 3;
  const int nbytes = j1 - j0 + 1;
  const int lastPixel = (nbytes - 1) * 8 + ((r.right - 1) & 7);  // within the span's bits
  uint8_t* sbits = useS ? Room(buf.sbits, ((nbytes + 7) & ~7) + 8) : nullptr;
  uint32_t bkPixel = useS && src->bpp == 32 ? srcBkPixel & kRgbMask : 0;
  // The span is whole words up to lastK, then one word of lastN bytes; the masks keep the
  // pixels outside r.
  const int lastK = (nbytes - 1) & ~7;
  const int lastN = nbytes - lastK;
  const uint64_t firstMask = ~0ull >> (r.left & 7);
  const uint64_t lastMask =
      (~0ull << (63 - (lastPixel - lastK * 8))) & (lastK == 0 ? firstMask : ~0ull);
  const bool direct = useS && src->bpp == 1 && !same;
  const int srcRowBytes = useS ? (src->width + 7) >> 3 : 0;
  const int srcPos = sx - (r.left & 7);  // source bit for the first pixel of byte j0
  MonoSpan span;
  span.dbits = t.bits + j0;
  span.dstride = t.stride;
  span.dheight = t.height;
  span.top = r.top;
  span.h = h;
  span.j0 = j0;
  span.upward = upward;
  if (useS) {
    span.sbase = src->bits;
    span.sstride = src->stride;
    span.sbytes = src->bytes;
    span.sbpp = src->bpp;
  }
  span.sy = sy;
  span.sx = sx;
  span.w = w;
  span.left7 = r.left & 7;
  span.useS = useS;
  span.same = same;
  span.direct = direct;
  span.srcRowBytes = srcRowBytes;
  span.srcPos = srcPos;
  span.bkPixel = bkPixel;
  span.sbits = sbits;
  span.nbytes = nbytes;
  span.useP = useP;
  for (int k = 0; k < 8; ++k)
    span.patRows[k] = pat.solid ? static_cast<uint8_t>(pat.solidPixel) : pat.rows[k];
  span.patOy = pat.oy;
  span.lastK = lastK;
  span.lastN = lastN;
  span.firstMask = firstMask;
  span.lastMask = lastMask;
  WithOp(code, [&](auto op) { MonoRows(span, op); });
}

// The screen pixels under a rectangle of a window or screen DC, as a source.
bool ReadScreenSource(DC* dc, const RECT& want, Surf& out) {
  GdiFlush();
  POINT at{0, 0};  // DC (0, 0) on the screen
  if (dc->type == DC::Window) {
    if (!ClientToScreen(dc->hwnd, &at)) return false;
  }
  ScreenInfo screen = CurrentDriver().Screen();
  RECT onScreen{want.left + at.x, want.top + at.y, want.right + at.x, want.bottom + at.y};
  RECT clipped;
  if (!Intersect(clipped, onScreen, RECT{0, 0, screen.width, screen.height})) return false;
  int w = clipped.right - clipped.left, h = clipped.bottom - clipped.top;
  out.owned.assign(static_cast<size_t>(w) * h, 0);
  Rect rr{clipped.left, clipped.top, clipped.right, clipped.bottom};
  // The screen under a hidden window: what the hide uncovered is still being repainted.
  if (dc->type == DC::Window && !IsWindowVisible(dc->hwnd)) CurrentDriver().PrepareCapture(rr);
  if (!CurrentDriver().ReadScreen(rr, out.owned.data(), w)) return false;
  out.bits = reinterpret_cast<const uint8_t*>(out.owned.data());
  out.width = w;
  out.height = h;
  out.stride = w * 4;
  out.bpp = 32;
  // DC coordinate (cx, cy) is buffer pixel (cx + at.x - clipped.left, ...).
  out.origin = {at.x - clipped.left, at.y - clipped.top};
  return true;
}

// Coordinates are 64-bit here so that rectangles reaching the ends of the integer range are
// clipped rather than wrapped; what survives the clip fits easily in an int.
constexpr int64_t kFar = int64_t{1} << 30;  // beyond any bitmap or screen

int Near(int64_t v) {
  return static_cast<int>(std::clamp(v, -kFar, kFar));
}

bool Blit(uint32_t hdest, int64_t x, int64_t y, int64_t w, int64_t h, uint32_t hsrc, int64_t sx,
          int64_t sy, DWORD rop, uint32_t brush) {
  Target t;
  if (!GetTarget(hdest, t)) return false;
  if (w < 0) {
    x += w;
    sx += w;
    w = -w;
  }
  if (h < 0) {
    y += h;
    sy += h;
    h = -h;
  }
  if (w == 0 || h == 0) return true;
  Surf src;
  uint32_t srcBk = 0;  // the source DC's background colour as a pixel
  if (UsesSource(rop)) {
    DC* sdc = GetDCObj(hsrc);
    if (!sdc) return false;
    srcBk = ColorToPixel(sdc, sdc->state.bkColor);
    if (sdc->type == DC::Memory) {
      Bitmap* b = GetBitmap(sdc->state.bitmap);
      if (!b) return false;
      src.bits = b->Bits();
      src.width = b->width;
      src.height = b->height;
      src.stride = b->stride;
      src.bpp = b->bpp;
      src.bytes = b->store.size() * sizeof(uint32_t);
    } else if (!ReadScreenSource(sdc, RECT{Near(sx), Near(sy), Near(sx + w), Near(sy + h)}, src)) {
      return true;  // nothing of the source is on the screen
    }
  }
  const Brush* b = nullptr;
  if (UsesPattern(rop)) {
    b = GetBrush(brush ? brush : t.dc->state.brush);
    if (!b || b->style == Brush::Null) return true;
  }
  PatternInfo pat = MakePattern(b, t.dc, t.origin, t.bpp == 1);
  RECT want{Near(x + t.origin.x), Near(y + t.origin.y), Near(x + w + t.origin.x),
            Near(y + h + t.origin.y)};
  // Source pixel of the target pixel (tx, ty): (tx - dxs, ty - dys).
  int dxs = 0, dys = 0;
  if (src.bits) {
    int64_t dxs64 = x + t.origin.x - (sx + src.origin.x);
    int64_t dys64 = y + t.origin.y - (sy + src.origin.y);
    if (dxs64 < -kFar || dxs64 > kFar || dys64 < -kFar || dys64 > kFar) return true;
    dxs = static_cast<int>(dxs64);
    dys = static_cast<int>(dys64);
  }
  const bool copyToWindow =
      rop == SRCCOPY && src.bits && src.bpp == 32 && t.bpp == 32 && t.dc->type == DC::Window;
  for (const RECT& c : t.clips) {
    RECT r;
    if (!Intersect(r, want, c)) continue;
    if (src.bits) {
      RECT inSrc{dxs, dys, src.width + dxs, src.height + dys};
      if (!Intersect(r, r, inSrc)) continue;
    }
    if (copyToWindow && src.bits != t.bits) {
      MarkDirty(t, CopyChanged(t, r, src, r.left - dxs, r.top - dys));
      continue;
    }
    BlitPiece(t, r, src.bits ? &src : nullptr, r.left - dxs, r.top - dys, pat, rop, srcBk, t.dc);
    MarkDirty(t, r);
  }
  return true;
}

}  // namespace

void FillSolid(Target& t, const RECT& want, uint32_t pixel, uint32_t code) {
  PatternInfo pat;
  pat.solidPixel = pixel;
  DWORD rop = code << 16;
  for (const RECT& c : t.clips) {
    RECT r;
    if (!Intersect(r, want, c)) continue;
    BlitPiece(t, r, nullptr, 0, 0, pat, rop, 0, t.dc);
    MarkDirty(t, r);
  }
}

bool PatBltBrush(uint32_t hdc, const RECT& r, uint32_t brush, DWORD rop) {
  if (r.right <= r.left || r.bottom <= r.top) return true;
  return Blit(hdc, r.left, r.top, int64_t{r.right} - r.left, int64_t{r.bottom} - r.top, 0, 0, 0,
              rop, brush);
}

}  // namespace platform::gdi

using namespace platform::gdi;

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) {
  return Blit(dest.value, x, y, width, height, src.value, srcX, srcY, rop, 0) ? TRUE : FALSE;
}

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop) {
  if (UsesSource(rop)) return FALSE;
  return Blit(hdc.value, x, y, width, height, 0, 0, 0, rop, 0) ? TRUE : FALSE;
}

HBRUSH CreateSolidBrush(COLORREF color) {
  uint32_t h = NewObject(Kind::Brush);
  if (!h) return HBRUSH();
  Brush* b = GetBrush(h);
  b->style = Brush::Solid;
  b->color = color;
  return HBRUSH(h);
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  Bitmap* bm = GetBitmap(bitmap.value);
  if (!bm) return HBRUSH();
  uint32_t h = NewObject(Kind::Brush);
  if (!h) return HBRUSH();
  bm = GetBitmap(bitmap.value);  // the table may have grown
  Brush* b = GetBrush(h);
  b->style = Brush::Pattern;
  // The top-left 8 x 8 pixels; a colour bitmap counts white pixels as 1.
  for (int y = 0; y < 8; ++y) {
    uint8_t row = 0;
    for (int x = 0; x < 8; ++x) {
      int px = bm->width ? x % bm->width : 0;
      int py = bm->height ? y % bm->height : 0;
      int bit;
      if (bm->bpp == 1) {
        bit = (bm->Bits()[py * bm->stride + (px >> 3)] >> (7 - (px & 7))) & 1;
      } else {
        uint32_t p = reinterpret_cast<uint32_t*>(bm->Bits() + py * bm->stride)[px];
        bit = ColorToMono(PixelToColor(p));
      }
      row = static_cast<uint8_t>(row | (bit << (7 - x)));
    }
    b->pattern[y] = row;
  }
  return HBRUSH(h);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
  if (!lb) return HBRUSH();
  if (lb->lbStyle == BS_PATTERN)
    return CreatePatternBrush(HBITMAP(static_cast<uint32_t>(lb->lbHatch)));
  if (lb->lbStyle == BS_NULL) {
    uint32_t h = NewObject(Kind::Brush);
    if (!h) return HBRUSH();
    GetBrush(h)->style = Brush::Null;
    return HBRUSH(h);
  }
  return CreateSolidBrush(lb->lbColor);
}

// Blits that run many pixels a word, checked pixel by pixel against the ternary operations'
// definition: spans shorter than a word, unaligned at both ends, longer than one word, clipped
// at the right edges, and shifted within one bitmap.
#include <string>

#include "gdi_test_driver.h"

using gdi_test::ColourPixels;
using gdi_test::GdiTest;

namespace {

// A fixed pseudo-random sequence, so that every case sees varied bits.
struct Bits {
  uint32_t state;
  uint8_t Next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<uint8_t>(state >> 24);
  }
};

const uint8_t kShadow[8] = {0x22, 0x88, 0x22, 0x88, 0x44, 0x11, 0x44, 0x11};

// The result of ternary operation `code` on one bit (or, bit by bit, on whole pixels).
uint32_t Ternary(uint32_t code, uint32_t d, uint32_t s, uint32_t p) {
  uint32_t r = 0;
  for (int i = 0; i < 8; ++i)
    if ((code >> i) & 1) r |= (i & 4 ? p : ~p) & (i & 2 ? s : ~s) & (i & 1 ? d : ~d);
  return r;
}

int Bit(const std::vector<uint8_t>& bits, int stride, int x, int y) {
  return (bits[size_t(y) * stride + x / 8] >> (7 - x % 8)) & 1;
}
void SetBit(std::vector<uint8_t>& bits, int stride, int x, int y, int v) {
  uint8_t& b = bits[size_t(y) * stride + x / 8];
  b = static_cast<uint8_t>(v ? b | (0x80 >> (x % 8)) : b & ~(0x80 >> (x % 8)));
}

struct MonoBitmap {
  int width, height, stride;
  std::vector<uint8_t> bits;
  HBITMAP handle;
  // With `whiteRuns`, runs of white bytes between the random ones, as in a text's bitmap.
  MonoBitmap(int w, int h, uint32_t seed, bool whiteRuns = false)
      : width(w), height(h), stride((w + 15) / 16 * 2) {
    Bits random{seed};
    bits.resize(size_t(stride) * h);
    for (size_t i = 0; i < bits.size(); ++i)
      bits[i] = whiteRuns && i % 5 < 2 ? 0xFF : random.Next();
    handle = CreateBitmap(w, h, 1, 1, bits.data());
  }
  ~MonoBitmap() { DeleteObject(handle); }
  std::vector<uint8_t> Now() const {
    std::vector<uint8_t> now(bits.size());
    GetBitmapBits(handle, static_cast<LONG>(now.size()), now.data());
    return now;
  }
};

struct MemDC {
  HDC dc;
  HGDIOBJ old;
  explicit MemDC(HGDIOBJ bm) : dc(CreateCompatibleDC(HDC())), old(SelectObject(dc, bm)) {}
  ~MemDC() {
    SelectObject(dc, old);
    DeleteDC(dc);
  }
};

HBRUSH ShadowBrush() {
  uint8_t bits[16] = {};
  for (int i = 0; i < 8; ++i) bits[i * 2] = kShadow[i];
  HBITMAP bm = CreateBitmap(8, 8, 1, 1, bits);
  HBRUSH b = CreatePatternBrush(bm);
  DeleteObject(bm);
  return b;
}

struct Span {
  int x, sx, width;  // destination x, source x, width; two rows from y 1 of the source to y 2
};
const Span kSpans[] = {
    {0, 0, 1},     {3, 5, 1},     {6, 1, 5},   {9, 14, 7},  {0, 0, 64},   {5, 0, 64},
    {0, 3, 65},    {13, 29, 130}, {63, 1, 66}, {7, 7, 121}, {200, 3, 40},  // clipped right
    {10, 190, 40},                                                         // source edge
    {-5, 2, 30},   {4, -6, 30},                                            // left edges
};
const DWORD kRops[] = {SRCCOPY, SRCPAINT, SRCAND, SRCINVERT, 0xB8074A, 0xE20746, PATINVERT};

std::string Name(const Span& s, DWORD rop) {
  return "x " + std::to_string(s.x) + " sx " + std::to_string(s.sx) + " w " +
         std::to_string(s.width) + " rop " + std::to_string(rop >> 16);
}

// Calls each(dx, dy, px, py) for every destination pixel that a blit to (x, 2) from (sx, 1) of
// width x 2 writes, with its source pixel: both bitmaps clip, the source only when the
// operation reads it.
template <class Each>
void ForEachWritten(const Span& s, DWORD rop, int dw, int dh, int sw, int sh, Each each) {
  const uint32_t code = rop >> 16;
  const bool readsSource = ((code >> 2) ^ code) & 0x33;
  for (int dy = 2; dy < 4; ++dy)
    for (int dx = s.x; dx < s.x + s.width; ++dx) {
      int px = dx - s.x + s.sx, py = dy - 2 + 1;
      if (dx < 0 || dx >= dw || dy >= dh) continue;
      if (readsSource && (px < 0 || px >= sw || py >= sh)) continue;
      each(dx, dy, px, py);
    }
}
TEST_F(GdiTest, MonochromeToMonochromeWordsMatchEachPixelsOperation) {
  HBRUSH brush = ShadowBrush();
  for (const Span& s : kSpans)
    for (DWORD rop : kRops) {
      SCOPED_TRACE(Name(s, rop));
      MonoBitmap src(230, 4, 7), dst(230, 5, 11);
      {
        MemDC sd(src.handle), dd(dst.handle);
        HGDIOBJ oldBrush = SelectObject(dd.dc, brush);
        ASSERT_TRUE(BitBlt(dd.dc, s.x, 2, s.width, 2, sd.dc, s.sx, 1, rop));
        SelectObject(dd.dc, oldBrush);
      }
      std::vector<uint8_t> want = dst.bits;  // padding bits and pixels outside stay
      ForEachWritten(s, rop, dst.width, dst.height, src.width, src.height,
                     [&](int dx, int dy, int px, int py) {
                       int p = (kShadow[dy % 8] >> (7 - dx % 8)) & 1;
                       int v = Ternary(rop >> 16, Bit(dst.bits, dst.stride, dx, dy),
                                       Bit(src.bits, src.stride, px, py), p);
                       SetBit(want, dst.stride, dx, dy, v & 1);
                     });
      EXPECT_EQ(dst.Now(), want);
    }
  DeleteObject(brush);
}

TEST_F(GdiTest, MonochromeShiftedWithinItsOwnRowsMatchesACopyOfTheSource) {
  const Span spans[] = {{3, 0, 150}, {0, 3, 150}, {8, 1, 70}, {1, 9, 70}, {64, 0, 100}};
  for (const Span& s : spans) {
    SCOPED_TRACE(Name(s, SRCCOPY));
    MonoBitmap bm(230, 5, 5);
    {
      MemDC d(bm.handle);
      // Rows 1..2 onto rows 2..3: overlapping rows as well as overlapping columns.
      ASSERT_TRUE(BitBlt(d.dc, s.x, 2, s.width, 2, d.dc, s.sx, 1, SRCCOPY));
    }
    std::vector<uint8_t> want = bm.bits;
    ForEachWritten(s, SRCCOPY, bm.width, bm.height, bm.width, bm.height,
                   [&](int dx, int dy, int px, int py) {
                     SetBit(want, bm.stride, dx, dy, Bit(bm.bits, bm.stride, px, py));
                   });
    EXPECT_EQ(bm.Now(), want);
  }
}

// Also with the clock's colours, white and black backgrounds, where white source bytes leave
// the destination alone under AND and OR.
TEST_F(GdiTest, MonochromeToColourWordsMatchEachPixelsOperation) {
  const uint32_t text = 0x3060C0;
  HBRUSH brush = ShadowBrush();
  for (uint32_t back : {0x0A0B0Cu, 0xFFFFFFu, 0x000000u})
    for (const Span& s : kSpans)
      for (DWORD rop : kRops) {
        SCOPED_TRACE(Name(s, rop) + " background " + std::to_string(back));
        MonoBitmap src(230, 4, 3, back != 0x0A0B0C);
        const int w = 230, h = 5;
        HBITMAP dst = CreateBitmap(w, h, 1, 32, nullptr);
        std::vector<uint32_t> before(size_t(w) * h);
        Bits random{9};
        for (uint32_t& p : before) p = (random.Next() << 16) | (random.Next() << 8) | random.Next();
        SetBitmapBits(dst, static_cast<LONG>(before.size() * 4), before.data());
        {
          MemDC sd(src.handle), dd(dst);
          SetTextColor(dd.dc, RGB(0x30, 0x60, 0xC0));
          SetBkColor(dd.dc, RGB(back >> 16, (back >> 8) & 0xFF, back & 0xFF));
          HGDIOBJ oldBrush = SelectObject(dd.dc, brush);
          ASSERT_TRUE(BitBlt(dd.dc, s.x, 2, s.width, 2, sd.dc, s.sx, 1, rop));
          SelectObject(dd.dc, oldBrush);
        }
        std::vector<uint32_t> want = before;
        ForEachWritten(s, rop, w, h, src.width, src.height, [&](int dx, int dy, int px, int py) {
          uint32_t sp = Bit(src.bits, src.stride, px, py) ? back : text;
          uint32_t pp = (kShadow[dy % 8] >> (7 - dx % 8)) & 1 ? back : text;
          want[size_t(dy) * w + dx] =
              Ternary(rop >> 16, before[size_t(dy) * w + dx], sp, pp) & 0xFFFFFF;
        });
        EXPECT_EQ(ColourPixels(dst), want);
        DeleteObject(dst);
      }
  DeleteObject(brush);
}

TEST_F(GdiTest, ColourToMonochromeWordsMatchEachPixelsOperation) {
  const uint32_t key = 0x0AC81E;
  for (const Span& s : kSpans)
    for (DWORD rop : {SRCCOPY, SRCPAINT, SRCAND, DWORD(0x990066)}) {  // 0x99: NOT (S XOR D)
      SCOPED_TRACE(Name(s, rop));
      const int w = 230, h = 4;
      HBITMAP src = CreateBitmap(w, h, 1, 32, nullptr);
      std::vector<uint32_t> pixels(size_t(w) * h);
      Bits random{21};
      for (uint32_t& p : pixels) p = random.Next() & 1 ? key : 0x0AC81F;
      SetBitmapBits(src, static_cast<LONG>(pixels.size() * 4), pixels.data());
      MonoBitmap dst(230, 5, 13);
      {
        MemDC sd(src), dd(dst.handle);
        SetBkColor(sd.dc, RGB(0x0A, 0xC8, 0x1E));
        ASSERT_TRUE(BitBlt(dd.dc, s.x, 2, s.width, 2, sd.dc, s.sx, 1, rop));
      }
      std::vector<uint8_t> want = dst.bits;
      ForEachWritten(s, rop, dst.width, dst.height, w, h, [&](int dx, int dy, int px, int py) {
        int sb = pixels[size_t(py) * w + px] == key;
        SetBit(want, dst.stride, dx, dy,
               Ternary(rop >> 16, Bit(dst.bits, dst.stride, dx, dy), sb, 0) & 1);
      });
      EXPECT_EQ(dst.Now(), want);
      DeleteObject(src);
    }
}

}  // namespace

// Raster operations between monochrome and colour bitmaps, pattern brushes, clipping, and the
// clock's mask recipes.
#include <climits>
#include <cstring>
#include <functional>
#include <string>

#include "gdi_test_driver.h"

using gdi_test::ColourPixels;
using gdi_test::GdiTest;
using gdi_test::MonoFromText;
using gdi_test::MonoToText;

namespace {

struct MemDC {
  HDC dc;
  HGDIOBJ old;
  explicit MemDC(HBITMAP bm) : dc(CreateCompatibleDC(HDC())), old(SelectObject(dc, bm)) {}
  ~MemDC() {
    SelectObject(dc, old);
    DeleteDC(dc);
  }
};

HBITMAP PatternBitmap(const uint8_t rows[8]) {
  uint8_t bits[16] = {};
  for (int i = 0; i < 8; ++i) bits[i * 2] = rows[i];
  return CreateBitmap(8, 8, 1, 1, bits);
}

HBRUSH PatternBrush(const uint8_t rows[8]) {
  HBITMAP bm = PatternBitmap(rows);
  HBRUSH b = CreatePatternBrush(bm);
  DeleteObject(bm);
  return b;
}

const uint8_t kShadow[8] = {0x22, 0x88, 0x22, 0x88, 0x44, 0x11, 0x44, 0x11};
const uint8_t kSilk[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};

bool PatternWhite(const uint8_t rows[8], int x, int y) {
  return (rows[y % 8] >> (7 - x % 8)) & 1;
}

// Columns 0..7 hold every combination of pattern, source and destination bit:
// pattern ####...., source ##..##.., destination #.#.#.#.
struct MonoCase {
  const char* name;
  DWORD rop;
  const char* expected;
};

const MonoCase kMonoCases[] = {
    {"SRCCOPY", SRCCOPY, "##..##.."},       {"SRCPAINT", SRCPAINT, "#...#..."},
    {"SRCAND", SRCAND, "###.###."},         {"SRCINVERT", SRCINVERT, "#..##..#"},
    {"NOTSRCCOPY", NOTSRCCOPY, "..##..##"}, {"MERGECOPY", MERGECOPY, "######.."},
    {"PATCOPY", PATCOPY, "####...."},       {"PATINVERT", PATINVERT, "#.#..#.#"},
    {"DSTINVERT", DSTINVERT, ".#.#.#.#"},   {"WHITENESS", WHITENESS, "........"},
    {"BLACKNESS", BLACKNESS, "########"},
};

TEST_F(GdiTest, MonochromeToMonochromeFollowsEachOperationsTruthTable) {
  for (const MonoCase& c : kMonoCases) {
    SCOPED_TRACE(c.name);
    // Unaligned on both sides: the source starts at x 3, the destination at x 5, and the
    // destination's neighbours must keep their pixels. The pattern tiles from x 0, so the
    // destination's columns 5..12 see its columns 5,6,7,0,1,2,3,4; shift the pattern rows by 5.
    const uint8_t shifted[8] = {0x78, 0x78, 0x78, 0x78, 0x78, 0x78, 0x78, 0x78};
    HBRUSH b = PatternBrush(shifted);
    HBITMAP src =
        MonoFromText({"#.#"
                      "##..##.."
                      ".#."});
    HBITMAP dst =
        MonoFromText({".#.#."
                      "#.#.#.#."
                      "#.#.#.#.#.#"});
    {
      MemDC s(src), d(dst);
      HGDIOBJ oldBrush = SelectObject(d.dc, b);
      ASSERT_TRUE(BitBlt(d.dc, 5, 0, 8, 1, s.dc, 3, 0, c.rop));
      SelectObject(d.dc, oldBrush);
    }
    EXPECT_EQ(MonoToText(dst)[0], std::string(".#.#.") + c.expected + "#.#.#.#.#.#");
    DeleteObject(src);
    DeleteObject(dst);
    DeleteObject(b);
  }
}

// A bitmap of black ('#') and white ('.') pixels, monochrome or colour, and back.
HBITMAP BlackWhite(const std::vector<const char*>& rows, bool colour) {
  if (!colour) return MonoFromText(rows);
  int w = static_cast<int>(std::strlen(rows[0])), h = static_cast<int>(rows.size());
  std::vector<uint32_t> px;
  for (const char* r : rows)
    for (int x = 0; x < w; ++x) px.push_back(r[x] == '#' ? 0 : 0xFFFFFF);
  HBITMAP bm = CreateBitmap(w, h, 1, 32, nullptr);
  SetBitmapBits(bm, static_cast<DWORD>(px.size() * 4), px.data());
  return bm;
}

std::string FirstRow(HBITMAP bm, bool colour) {
  if (!colour) return MonoToText(bm)[0];
  BITMAP info;
  GetObject(bm, sizeof info, &info);
  std::string row;
  for (int x = 0; x < info.bmWidth; ++x) {
    uint32_t p = ColourPixels(bm)[x];
    row += p == 0 ? '#' : p == 0xFFFFFF ? '.' : '?';
  }
  return row;
}

// With black text on white, the conversions between the formats are exact, so every operation
// gives the same truth table whichever of the two bitmaps is monochrome.
TEST_F(GdiTest, EveryOperationKeepsItsTruthTableBetweenTheFormats) {
  const uint8_t shifted[8] = {0x78, 0x78, 0x78, 0x78, 0x78, 0x78, 0x78, 0x78};
  struct Direction {
    const char* name;
    bool srcColour, dstColour;
  } directions[] = {{"mono to colour", false, true},
                    {"colour to mono", true, false},
                    {"colour to colour", true, true}};
  for (const Direction& dir : directions)
    for (const MonoCase& c : kMonoCases) {
      SCOPED_TRACE(std::string(dir.name) + " " + c.name);
      HBRUSH b = PatternBrush(shifted);
      HBITMAP src = BlackWhite({"#.#"
                                "##..##.."
                                ".#."},
                               dir.srcColour);
      HBITMAP dst = BlackWhite({".#.#."
                                "#.#.#.#."
                                "#.#.#.#.#.#"},
                               dir.dstColour);
      {
        MemDC s(src), d(dst);
        HGDIOBJ oldBrush = SelectObject(d.dc, b);
        ASSERT_TRUE(BitBlt(d.dc, 5, 0, 8, 1, s.dc, 3, 0, c.rop));
        SelectObject(d.dc, oldBrush);
      }
      EXPECT_EQ(FirstRow(dst, dir.dstColour), std::string(".#.#.") + c.expected + "#.#.#.#.#.#");
      DeleteObject(src);
      DeleteObject(dst);
      DeleteObject(b);
    }
}

TEST_F(GdiTest, MonochromeToColourUsesTheDestinationsTextAndBackgroundColours) {
  const COLORREF text = RGB(0x20, 0x40, 0x80), back = RGB(0x01, 0x02, 0x03);
  const uint32_t textPx = 0x204080, backPx = 0x010203;
  const uint32_t d0 = 0x112233, d1 = 0x0F0F0F;
  struct Case {
    const char* name;
    DWORD rop;
    uint32_t for0[2];  // expected over d0, d1 for a 0 source bit
    uint32_t for1[2];  // and for a 1 source bit
  } cases[] = {
      {"SRCCOPY", SRCCOPY, {textPx, textPx}, {backPx, backPx}},
      {"SRCPAINT", SRCPAINT, {d0 | textPx, d1 | textPx}, {d0 | backPx, d1 | backPx}},
      {"SRCAND", SRCAND, {d0 & textPx, d1 & textPx}, {d0 & backPx, d1 & backPx}},
      {"SRCINVERT", SRCINVERT, {d0 ^ textPx, d1 ^ textPx}, {d0 ^ backPx, d1 ^ backPx}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HBITMAP src = MonoFromText({"##.."});
    HBITMAP dst = CreateBitmap(4, 1, 1, 32, nullptr);
    uint32_t init[4] = {d0, d1, d0, d1};
    SetBitmapBits(dst, sizeof init, init);
    {
      MemDC s(src), d(dst);
      SetTextColor(d.dc, text);
      SetBkColor(d.dc, back);
      // The source DC's colours play no part.
      SetTextColor(s.dc, RGB(255, 0, 0));
      SetBkColor(s.dc, RGB(0, 255, 0));
      ASSERT_TRUE(BitBlt(d.dc, 0, 0, 4, 1, s.dc, 0, 0, c.rop));
    }
    std::vector<uint32_t> got = ColourPixels(dst);
    EXPECT_EQ(got, (std::vector<uint32_t>{c.for0[0], c.for0[1], c.for1[0], c.for1[1]}));
    DeleteObject(src);
    DeleteObject(dst);
  }
}

TEST_F(GdiTest, ColourToMonochromeGivesOneWhereTheSourceIsItsBackgroundColour) {
  const COLORREF key = RGB(10, 200, 30);
  const uint32_t keyPx = 0x0AC81E;
  // Source: key, other, key, other; destination: # . # . (0 1 0 1) under each.
  struct Case {
    const char* name;
    DWORD rop;
    const char* expected;
  } cases[] = {
      {"SRCCOPY", SRCCOPY, ".#.#"},    // 1 0 1 0
      {"SRCPAINT", SRCPAINT, "...."},  // source 1 0 1 0 OR destination 0 1 0 1
      {"SRCAND", SRCAND, "####"},      // AND
      {"SRCINVERT", SRCINVERT, "...."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HBITMAP src = CreateBitmap(4, 1, 1, 32, nullptr);
    uint32_t px[4] = {keyPx, 0x0AC81F, keyPx, 0xFFFFFF};
    SetBitmapBits(src, sizeof px, px);
    HBITMAP dst = MonoFromText({"#.#."});
    {
      MemDC s(src), d(dst);
      SetBkColor(s.dc, key);
      SetBkColor(d.dc, RGB(255, 255, 255));  // the destination's colours play no part
      ASSERT_TRUE(BitBlt(d.dc, 0, 0, 4, 1, s.dc, 0, 0, c.rop));
    }
    EXPECT_EQ(MonoToText(dst)[0], c.expected);
    DeleteObject(src);
    DeleteObject(dst);
  }
}

TEST_F(GdiTest, ColourToColourCopiesAndCombinesPixels) {
  HBITMAP src = CreateBitmap(3, 2, 1, 32, nullptr);
  uint32_t s[6] = {1, 2, 3, 4, 5, 6};
  SetBitmapBits(src, sizeof s, s);
  HDC screen = GetDC(HWND());
  HDC cdc = CreateCompatibleDC(screen);
  HBITMAP dst = CreateCompatibleBitmap(screen, 4, 3);
  ReleaseDC(HWND(), screen);
  {
    MemDC sd(src);
    HGDIOBJ old = SelectObject(cdc, dst);
    PatBlt(cdc, 0, 0, 4, 3, WHITENESS);
    BitBlt(cdc, 1, 1, 3, 2, sd.dc, 0, 0, SRCCOPY);
    BitBlt(cdc, 0, 0, 1, 1, sd.dc, 2, 1, SRCAND);  // white & 6
    SelectObject(cdc, old);
  }
  DeleteDC(cdc);
  const uint32_t W = 0xFFFFFF;
  EXPECT_EQ(ColourPixels(dst), (std::vector<uint32_t>{6, W, W, W, W, 1, 2, 3, W, 4, 5, 6}));
  DeleteObject(src);
  DeleteObject(dst);
}

TEST_F(GdiTest, CopyWithinOneBitmapHandlesOverlap) {
  HBITMAP bm = CreateBitmap(4, 4, 1, 32, nullptr);
  std::vector<uint32_t> px(16);
  for (int i = 0; i < 16; ++i) px[i] = i;
  SetBitmapBits(bm, 64, px.data());
  {
    MemDC d(bm);
    BitBlt(d.dc, 0, 1, 4, 3, d.dc, 0, 0, SRCCOPY);  // rows move down by one
  }
  EXPECT_EQ(ColourPixels(bm),
            (std::vector<uint32_t>{0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  DeleteObject(bm);
}

TEST_F(GdiTest, NegativeAndOversizedRectanglesAreClippedToBothBitmaps) {
  HBITMAP src = MonoFromText({"####", "####"});
  struct Case {
    int x, y, w, h, sx, sy;
    std::vector<std::string> expected;
  } cases[] = {
      {-2, 0, 4, 1, 0, 0, {"##....", "......"}},         // left of the destination
      {4, 1, 100, 100, 0, 0, {"......", "....##"}},      // beyond its right and bottom
      {0, 0, 6, 2, -3, 0, {"...###", "...###"}},         // partly left of the source
      {2, 0, -2, 2, 2, 0, {"##....", "##...."}},         // negative width counts back
      {-100, -100, 50, 50, 0, 0, {"......", "......"}},  // nothing inside
      {0, 0, 6, 2, 100, 100, {"......", "......"}},      // source far away
      // Sizes and places at the ends of the integer range.
      {1, 0, INT_MAX, INT_MAX, 0, 0, {".####.", ".####."}},
      {-2, 0, INT_MAX, 1, 0, 0, {"##....", "......"}},
      {3, 0, INT_MIN, 2, 4, 0, {"###...", "###..."}},
      {INT_MAX, INT_MAX, INT_MIN, INT_MIN, INT_MAX, INT_MAX, {"####..", "####.."}},
      {0, 0, 6, 2, INT_MIN, 0, {"......", "......"}},
      {0, 0, 6, 2, INT_MAX, INT_MAX, {"......", "......"}},
      {INT_MIN, INT_MIN, INT_MAX, INT_MAX, INT_MIN, INT_MIN, {"......", "......"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h << " from "
                                    << c.sx << "," << c.sy);
    HBITMAP dst = MonoFromText({"......", "......"});
    {
      MemDC s(src), d(dst);
      BitBlt(d.dc, c.x, c.y, c.w, c.h, s.dc, c.sx, c.sy, SRCCOPY);
    }
    EXPECT_EQ(MonoToText(dst), c.expected);
    DeleteObject(dst);
  }
  DeleteObject(src);

  // Fills over rectangles as large as the integers allow.
  HBITMAP dst = MonoFromText({"......", "......"});
  {
    MemDC d(dst);
    PatBlt(d.dc, 2, 1, INT_MAX, INT_MAX, BLACKNESS);
    EXPECT_EQ(MonoToText(dst), (std::vector<std::string>{"......", "..####"}));
    PatBlt(d.dc, 4, 2, INT_MIN, INT_MIN, BLACKNESS);
    EXPECT_EQ(MonoToText(dst), (std::vector<std::string>{"####..", "######"}));
    RECT all{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
    FillRect(d.dc, &all, HBRUSH(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(MonoToText(dst), (std::vector<std::string>{"......", "......"}));
  }
  DeleteObject(dst);
}

TEST_F(GdiTest, PatternBrushesTileFromTheBitmapOrigin) {
  for (const uint8_t* pattern : {kShadow, kSilk}) {
    HBRUSH brush = PatternBrush(pattern);
    HBITMAP mono = CreateBitmap(21, 13, 1, 1, nullptr);
    HBITMAP colour = CreateBitmap(21, 13, 1, 32, nullptr);
    {
      MemDC m(mono), c(colour);
      PatBlt(m.dc, 0, 0, 21, 13, BLACKNESS);
      PatBlt(c.dc, 0, 0, 21, 13, BLACKNESS);
      for (HDC dc : {m.dc, c.dc}) {
        HGDIOBJ old = SelectObject(dc, brush);
        SetTextColor(dc, RGB(200, 0, 0));
        SetBkColor(dc, RGB(0, 0, 250));
        PatBlt(dc, 3, 5, 11, 7, PATCOPY);
        SelectObject(dc, old);
      }
    }
    std::vector<std::string> m = MonoToText(mono);
    std::vector<uint32_t> c = ColourPixels(colour);
    for (int y = 0; y < 13; ++y)
      for (int x = 0; x < 21; ++x) {
        bool inside = x >= 3 && x < 14 && y >= 5 && y < 12;
        bool white = PatternWhite(pattern, x, y);
        char wantMono = inside && white ? '.' : '#';
        uint32_t wantColour = !inside ? 0 : white ? 0x0000FA : 0xC80000;
        ASSERT_EQ(m[y][x], wantMono) << x << "," << y;
        ASSERT_EQ(c[y * 21 + x], wantColour) << x << "," << y;
      }
    DeleteObject(mono);
    DeleteObject(colour);
    DeleteObject(brush);
  }
}

// The three mask recipes of the clock on a small text bitmap, then the composition over a
// backdrop: the shadow must sit exactly shadowDx right and shadowDy down.
class MaskRecipes : public GdiTest, public ::testing::WithParamInterface<int> {};

TEST_P(MaskRecipes, BuildTheMaskAndComposeTheClock) {
  const int mode = GetParam();
  const int dx = 3, dy = 2;
  const std::vector<const char*> text = {
      "................", "..####.....##...", "..####....###...", "..#..#.....##...",
      "..####.....##...", "..........####..", "................",
  };
  const int W = 16, H = static_cast<int>(text.size()), IW = W + dx, IH = H + dy;
  auto ink = [&](int x, int y) { return x >= 0 && y >= 0 && x < W && y < H && text[y][x] == '#'; };
  HBITMAP textBm = MonoFromText(text);
  HBITMAP mask = CreateBitmap(IW, IH, 1, 1, nullptr);
  HBRUSH shadow = PatternBrush(kShadow), silk = PatternBrush(kSilk);
  HDC drawDC = CreateCompatibleDC(HDC()), sourceDC = CreateCompatibleDC(HDC());
  HGDIOBJ oldDraw = SelectObject(drawDC, textBm);
  HGDIOBJ oldSource = SelectObject(sourceDC, mask);
  PatBlt(sourceDC, 0, 0, IW, IH, WHITENESS);
  if (mode == 0) {
    HGDIOBJ old = SelectObject(sourceDC, shadow);
    PatBlt(sourceDC, dx, dy, W, H, PATCOPY);
    SelectObject(sourceDC, old);
    BitBlt(sourceDC, dx, dy, W, H, drawDC, 0, 0, SRCPAINT);
    BitBlt(sourceDC, 0, 0, W, H, drawDC, 0, 0, SRCAND);
  } else if (mode == 1) {
    BitBlt(sourceDC, 0, 0, W, H, drawDC, 0, 0, SRCCOPY);
  } else {
    HGDIOBJ old = SelectObject(sourceDC, silk);
    PatBlt(sourceDC, 0, 0, W, H, PATCOPY);
    SelectObject(sourceDC, old);
    BitBlt(sourceDC, 0, 0, W, H, drawDC, 0, 0, SRCPAINT);
  }
  std::vector<std::string> m = MonoToText(mask);
  for (int y = 0; y < IH; ++y)
    for (int x = 0; x < IW; ++x) {
      bool black;
      if (mode == 0)
        black = ink(x, y) || (ink(x - dx, y - dy) && !PatternWhite(kShadow, x, y));
      else if (mode == 1)
        black = ink(x, y);
      else
        black = ink(x, y) && !PatternWhite(kSilk, x, y);
      ASSERT_EQ(m[y][x], black ? '#' : '.') << "mask " << x << "," << y;
    }

  // Compose: backdrop, AND the mask, OR the text (or the mask in mode 2) in the text colour.
  const uint32_t backdrop = 0x336699, colour = 0xFFCC00;
  HBITMAP compose = CreateBitmap(IW, IH, 1, 32, nullptr);
  std::vector<uint32_t> fill(size_t(IW) * IH, backdrop);
  SetBitmapBits(compose, static_cast<DWORD>(fill.size() * 4), fill.data());
  SelectObject(drawDC, compose);
  BitBlt(drawDC, 0, 0, IW, IH, sourceDC, 0, 0, SRCAND);
  HDC textSource = mode == 2 ? sourceDC : CreateCompatibleDC(HDC());
  HGDIOBJ oldText = mode == 2 ? HGDIOBJ() : SelectObject(textSource, textBm);
  SetTextColor(drawDC, RGB(0xFF, 0xCC, 0x00));
  SetBkColor(drawDC, RGB(0, 0, 0));
  BitBlt(drawDC, 0, 0, W, H, textSource, 0, 0, SRCPAINT);
  if (mode != 2) {
    SelectObject(textSource, oldText);
    DeleteDC(textSource);
  }
  std::vector<uint32_t> c = ColourPixels(compose);
  for (int y = 0; y < IH; ++y)
    for (int x = 0; x < IW; ++x) {
      uint32_t want = backdrop;
      if (mode == 0) {
        if (ink(x, y))
          want = colour;
        else if (ink(x - dx, y - dy) && !PatternWhite(kShadow, x, y))
          want = 0;
      } else if (mode == 1) {
        if (ink(x, y)) want = colour;
      } else if (ink(x, y) && !PatternWhite(kSilk, x, y)) {
        want = colour;
      }
      ASSERT_EQ(c[y * IW + x], want) << "compose " << x << "," << y;
    }
  SelectObject(drawDC, oldDraw);
  SelectObject(sourceDC, oldSource);
  DeleteDC(drawDC);
  DeleteDC(sourceDC);
  for (HGDIOBJ o :
       {HGDIOBJ(textBm), HGDIOBJ(mask), HGDIOBJ(compose), HGDIOBJ(shadow), HGDIOBJ(silk)})
    EXPECT_TRUE(DeleteObject(o));
}

INSTANTIATE_TEST_SUITE_P(Gdi, MaskRecipes, ::testing::Values(0, 1, 2));

// A popup over a compositing desktop reads the screen under it as the see-through pixel and
// shows the desktop wherever that value is left: no colour drawn may ever be it.
TEST_F(GdiTest, NothingDrawnIsTheSeeThroughPixelAndItPassesThroughTheComposition) {
  const uint32_t see = platform::kSeeThroughPixel;
  const COLORREF asked = RGB((see >> 16) & 0xFF, (see >> 8) & 0xFF, see & 0xFF);
  HBITMAP compose = CreateBitmap(4, 1, 1, 32, nullptr);
  HBITMAP ink = MonoFromText({"#.#."});
  HBITMAP blackInk = MonoFromText({"#..."});
  MemDC d(compose);
  const struct {
    const char* name;
    std::function<void()> draw;
    std::vector<uint32_t> expected;
  } cases[] = {
      {"a brush of its colour",
       [&] {
         HBRUSH b = CreateSolidBrush(asked);
         RECT all{0, 0, 4, 1};
         FillRect(d.dc, &all, b);
         DeleteObject(b);
       },
       {see ^ 1, see ^ 1, see ^ 1, see ^ 1}},
      {"text colour and background of its colour",
       [&] {
         MemDC s(ink);
         SetTextColor(d.dc, asked);
         SetBkColor(d.dc, asked);
         BitBlt(d.dc, 0, 0, 4, 1, s.dc, 0, 0, SRCCOPY);
       },
       {see ^ 1, see ^ 1, see ^ 1, see ^ 1}},
      {"the clock's composition in its colour over a see-through backdrop",
       [&] {
         std::vector<uint32_t> backdrop(4, see);
         SetBitmapBits(compose, 16, backdrop.data());
         MemDC mask(ink), text(blackInk);
         SetTextColor(d.dc, RGB(0, 0, 0));
         SetBkColor(d.dc, RGB(255, 255, 255));
         BitBlt(d.dc, 0, 0, 4, 1, mask.dc, 0, 0, SRCAND);  // ink and shadow black
         SetTextColor(d.dc, asked);
         SetBkColor(d.dc, RGB(0, 0, 0));
         BitBlt(d.dc, 0, 0, 4, 1, text.dc, 0, 0, SRCPAINT);  // the text ORed in
       },
       {see ^ 1, see, 0, see}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.draw();
    EXPECT_EQ(ColourPixels(compose), c.expected);
  }
  DeleteObject(blackInk);
  DeleteObject(ink);
  DeleteObject(compose);
}

TEST_F(GdiTest, FillFrameAndInvertRectangles) {
  HBITMAP bm = CreateBitmap(6, 5, 1, 32, nullptr);
  MemDC d(bm);
  RECT all{0, 0, 6, 5}, frame{1, 1, 5, 4}, inv{0, 0, 2, 1};
  FillRect(d.dc, &all, HBRUSH(GetStockObject(WHITE_BRUSH)));
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FrameRect(d.dc, &frame, red);
  InvertRect(d.dc, &inv);
  const uint32_t W = 0xFFFFFF, R = 0xFF0000, K = 0;
  EXPECT_EQ(ColourPixels(bm), (std::vector<uint32_t>{K, K, W, W, W, W,  //
                                                     W, R, R, R, R, W,  //
                                                     W, R, W, W, R, W,  //
                                                     W, R, R, R, R, W,  //
                                                     W, W, W, W, W, W}));
  SelectObject(d.dc, d.old);
  EXPECT_TRUE(DeleteObject(red));
  DeleteObject(bm);
}

TEST_F(GdiTest, LinesAndRectanglesWithStockAndSolidPens) {
  HBITMAP bm = CreateBitmap(5, 4, 1, 1, nullptr);
  MemDC d(bm);
  PatBlt(d.dc, 0, 0, 5, 4, WHITENESS);
  MoveTo(d.dc, 0, 0);
  LineTo(d.dc, 4, 0);  // the end point is not drawn
  LineTo(d.dc, 4, 3);
  HGDIOBJ oldPen = SelectObject(d.dc, GetStockObject(NULL_PEN));
  HGDIOBJ oldBrush = SelectObject(d.dc, GetStockObject(BLACK_BRUSH));
  Rectangle(d.dc, 0, 2, 3, 4);  // without a pen: one pixel less on the right and bottom
  SelectObject(d.dc, oldPen);
  SelectObject(d.dc, oldBrush);
  EXPECT_EQ(MonoToText(bm), (std::vector<std::string>{"#####", "....#", "##..#", "....."}));
}

TEST_F(GdiTest, FocusRectangleDrawnTwiceLeavesNothing) {
  HBITMAP bm = CreateBitmap(8, 6, 1, 32, nullptr);
  MemDC d(bm);
  PatBlt(d.dc, 0, 0, 8, 6, WHITENESS);
  RECT r{1, 1, 7, 5};
  DrawFocusRect(d.dc, &r);
  std::vector<uint32_t> once = ColourPixels(bm);
  int black = 0;
  for (uint32_t p : once) black += p == 0;
  EXPECT_GT(black, 4);
  EXPECT_EQ(once[0], 0xFFFFFFu);
  DrawFocusRect(d.dc, &r);
  EXPECT_EQ(ColourPixels(bm), std::vector<uint32_t>(48, 0xFFFFFF));
  // Reaching beyond the bitmap: only the sides that cross it show, dotted as before.
  RECT beyond{-3, -3, 5, 4};
  DrawFocusRect(d.dc, &beyond);
  std::vector<uint32_t> want(48, 0xFFFFFF);
  for (auto [x, y] : {std::pair{4, 0}, std::pair{4, 2}, std::pair{1, 3}, std::pair{3, 3}})
    want[y * 8 + x] = 0;
  EXPECT_EQ(ColourPixels(bm), want);
  DrawFocusRect(d.dc, &beyond);
  // As large as the integers allow: every side lies outside, and nothing is walked for long.
  RECT all{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
  DrawFocusRect(d.dc, &all);
  EXPECT_EQ(ColourPixels(bm), std::vector<uint32_t>(48, 0xFFFFFF));
}

}  // namespace

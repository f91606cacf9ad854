// Regions, rectangles and MulDiv.
#include <climits>

#include "gdi_test_driver.h"

using gdi_test::GdiTest;
using gdi_test::MonoToText;

namespace {

// Checks region combination, region-shaped painting and clipping, the rectangle helpers and MulDiv
// against worked-out expected values. Rgn owns a region handle for one scope, so a failed
// expectation still frees it. The painting tests follow one path: whiten a one-bit bitmap in a
// memory DC, draw in black, select the old bitmap back, then compare the pixels as text through
// MonoToText.
struct Rgn {
  HRGN h;
  Rgn(int l, int t, int r, int b) : h(CreateRectRgn(l, t, r, b)) {}
  ~Rgn() { DeleteObject(h); }
};

// The kind depends on how many rectangles are left, not on the bounding box. XOR of x 0..10 with x
// 5..15 leaves the strips 0..5 and 10..15, so it is complex although its box is the plain 0..15.
TEST_F(GdiTest, CombineRgnGivesTheRegionKind) {
  struct Case {
    int mode;
    RECT a, b;
    int kind;
    RECT box;
  } cases[] = {
      {RGN_AND, {0, 0, 10, 10}, {5, 5, 15, 15}, SIMPLEREGION, {5, 5, 10, 10}},
      {RGN_AND, {0, 0, 10, 10}, {10, 0, 20, 10}, NULLREGION, {0, 0, 0, 0}},
      {RGN_OR, {0, 0, 10, 10}, {10, 0, 20, 10}, SIMPLEREGION, {0, 0, 20, 10}},
      {RGN_OR, {0, 0, 10, 10}, {5, 5, 15, 15}, COMPLEXREGION, {0, 0, 15, 15}},
      {RGN_DIFF, {0, 0, 10, 10}, {0, 0, 10, 10}, NULLREGION, {0, 0, 0, 0}},
      {RGN_DIFF, {0, 0, 10, 10}, {5, 0, 10, 10}, SIMPLEREGION, {0, 0, 5, 10}},
      {RGN_DIFF, {0, 0, 10, 10}, {3, 3, 6, 6}, COMPLEXREGION, {0, 0, 10, 10}},
      {RGN_XOR, {0, 0, 10, 10}, {0, 0, 10, 10}, NULLREGION, {0, 0, 0, 0}},
      {RGN_XOR, {0, 0, 10, 10}, {5, 0, 15, 10}, COMPLEXREGION, {0, 0, 15, 10}},
      {RGN_COPY, {1, 2, 3, 4}, {0, 0, 0, 0}, SIMPLEREGION, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    // Mode and right edge together tell the rows apart: RGN_DIFF is 4, so the row whose box ends
    // at 5 is traced as 405.
    SCOPED_TRACE(c.mode * 100 + c.box.right);
    Rgn a(c.a.left, c.a.top, c.a.right, c.a.bottom), b(c.b.left, c.b.top, c.b.right, c.b.bottom);
    // CombineRgn writes into an existing region, so the destination starts as an empty one.
    Rgn d(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(d.h, a.h, b.h, c.mode), c.kind);
    RECT box;
    EXPECT_EQ(GetRgnBox(d.h, &box), c.kind);
    EXPECT_TRUE(EqualRect(&box, &c.box));
  }
}

TEST_F(GdiTest, RegionAlgebraAndEquality) {
  Rgn whole(0, 0, 20, 10), left(0, 0, 12, 10), right(8, 0, 20, 10), hole(5, 5, 6, 6);
  // The second empty region has height but no width, as its left and right are both 30.
  Rgn u(0, 0, 0, 0), work(0, 0, 0, 0), empty1(0, 0, 0, 0), empty2(30, 30, 30, 40);
  // Two overlapping halves make the whole, however they were put together.
  CombineRgn(u.h, left.h, right.h, RGN_OR);
  EXPECT_TRUE(EqualRgn(u.h, whole.h));
  // whole - hole - (whole - hole) is empty; empty regions equal each other wherever made.
  CombineRgn(work.h, whole.h, hole.h, RGN_DIFF);
  EXPECT_FALSE(EqualRgn(work.h, whole.h));
  EXPECT_FALSE(PtInRegion(work.h, 5, 5));
  // The hole from 5 to 6 covers just pixel (5,5), so its neighbours at x 4 and x 6 are still
  // inside.
  EXPECT_TRUE(PtInRegion(work.h, 4, 5));
  EXPECT_TRUE(PtInRegion(work.h, 6, 5));
  EXPECT_FALSE(PtInRegion(work.h, 20, 5));  // right edge excluded
  // The destination is also a source here, so the result must not overwrite its input while
  // combining.
  CombineRgn(work.h, work.h, hole.h, RGN_OR);
  EXPECT_TRUE(EqualRgn(work.h, whole.h));
  EXPECT_TRUE(EqualRgn(empty1.h, empty2.h));
  // Offsetting moves every rectangle.
  EXPECT_EQ(OffsetRgn(work.h, -3, 4), SIMPLEREGION);
  RECT box;
  GetRgnBox(work.h, &box);
  RECT want{-3, 4, 17, 14};
  EXPECT_TRUE(EqualRect(&box, &want));
  // SetRectRgn replaces the region, corners in either order.
  SetRectRgn(work.h, 20, 10, 0, 0);
  EXPECT_TRUE(EqualRgn(work.h, whole.h));
  // One shared pixel is enough for RectInRegion: the first rectangle touches only (19,9), while
  // the second starts on the excluded edge x 20.
  RECT inside{19, 9, 25, 25}, outside{20, 0, 25, 5};
  EXPECT_TRUE(RectInRegion(work.h, &inside));
  EXPECT_FALSE(RectInRegion(work.h, &outside));
}

TEST_F(GdiTest, FillRgnPaintsEachRectangleOfTheRegion) {
  HBITMAP bm = CreateBitmap(6, 4, 1, 1, nullptr);
  HDC dc = CreateCompatibleDC(HDC());
  HGDIOBJ old = SelectObject(dc, bm);
  // The bitmap was created without initial bits, so its pixels are undefined until this fill.
  PatBlt(dc, 0, 0, 6, 4, WHITENESS);
  // The rectangles share only pixel (2,1). XOR drops it, which gives the gap in the second row of
  // the expected text.
  Rgn a(0, 0, 3, 2), b(2, 1, 5, 4), u(0, 0, 0, 0);
  CombineRgn(u.h, a.h, b.h, RGN_XOR);
  EXPECT_TRUE(FillRgn(dc, u.h, HBRUSH(GetStockObject(BLACK_BRUSH))));
  // A bitmap still selected into a DC cannot be deleted, so the old one goes back first.
  SelectObject(dc, old);
  DeleteDC(dc);
  EXPECT_EQ(MonoToText(bm), (std::vector<std::string>{"###...", "##.##.", "..###.", "..###."}));
  DeleteObject(bm);
}

// At these limits a width taken as right minus left does not fit in an int: INT_MAX minus INT_MIN
// would wrap to -1 and look empty.
TEST_F(GdiTest, RegionsAsLargeAsTheIntegersAllowStayWhole) {
  struct Case {
    RECT r;
  } cases[] = {{{INT_MIN, INT_MIN, INT_MAX, INT_MAX}},
               {{-5, INT_MIN, 3, INT_MAX}},
               {{INT_MIN, 1, INT_MAX, 2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.r.left << "," << c.r.top << "," << c.r.right << "," << c.r.bottom);
    Rgn big(c.r.left, c.r.top, c.r.right, c.r.bottom);
    RECT box;
    EXPECT_EQ(GetRgnBox(big.h, &box), SIMPLEREGION);
    EXPECT_TRUE(EqualRect(&box, &c.r));
    EXPECT_TRUE(PtInRegion(big.h, c.r.left, c.r.top));
    EXPECT_TRUE(PtInRegion(big.h, c.r.right - 1, c.r.bottom - 1));
    EXPECT_FALSE(PtInRegion(big.h, c.r.right, c.r.top));
    HBITMAP bm = CreateBitmap(4, 3, 1, 1, nullptr);
    HDC dc = CreateCompatibleDC(HDC());
    HGDIOBJ old = SelectObject(dc, bm);
    PatBlt(dc, 0, 0, 4, 3, WHITENESS);
    EXPECT_TRUE(FillRgn(dc, big.h, HBRUSH(GetStockObject(BLACK_BRUSH))));
    SelectObject(dc, old);
    DeleteDC(dc);
    // The expected picture uses comparisons only, so it cannot overflow itself. For x -5..3 each
    // row is "###.".
    std::vector<std::string> want;
    for (int y = 0; y < 3; ++y) {
      std::string row;
      for (int x = 0; x < 4; ++x)
        row += x >= c.r.left && x < c.r.right && y >= c.r.top && y < c.r.bottom ? '#' : '.';
      want.push_back(row);
    }
    EXPECT_EQ(MonoToText(bm), want);
    DeleteObject(bm);
  }
}

TEST_F(GdiTest, ClipRegionsLimitDrawing) {
  HBITMAP bm = CreateBitmap(6, 3, 1, 1, nullptr);
  HDC dc = CreateCompatibleDC(HDC());
  HGDIOBJ old = SelectObject(dc, bm);
  PatBlt(dc, 0, 0, 6, 3, WHITENESS);
  EXPECT_EQ(IntersectClipRect(dc, 1, 0, 5, 3), SIMPLEREGION);
  // Cutting x 2..4 out of row 1 leaves a ring of clip rectangles, but the clip box is still the
  // outer 1..5 by 0..3.
  EXPECT_EQ(ExcludeClipRect(dc, 2, 1, 4, 2), COMPLEXREGION);
  RECT box;
  EXPECT_EQ(GetClipBox(dc, &box), COMPLEXREGION);
  RECT want{1, 0, 5, 3};
  EXPECT_TRUE(EqualRect(&box, &want));
  PatBlt(dc, 0, 0, 6, 3, BLACKNESS);
  int saved = SaveDC(dc);
  // A null region removes the clip, so the next PatBlt can reach pixel (5,0), which lies outside
  // 1..5.
  SelectClipRgn(dc, HRGN());
  PatBlt(dc, 5, 0, 1, 1, BLACKNESS);
  RestoreDC(dc, saved);
  PatBlt(dc, 0, 2, 6, 1, WHITENESS);  // clipped again after the restore
  SelectObject(dc, old);
  DeleteDC(dc);
  EXPECT_EQ(MonoToText(bm), (std::vector<std::string>{".#####", ".#..#.", "......"}));
  DeleteObject(bm);
}

TEST(GdiRects, HelpersFollowTheHalfOpenRules) {
  RECT r, a{0, 0, 10, 10}, b{5, 5, 20, 20}, far{30, 30, 40, 40}, empty{3, 3, 3, 8};
  SetRect(&r, 1, 2, 3, 4);
  EXPECT_EQ(r.left + r.top + r.right + r.bottom, 10);
  EXPECT_TRUE(IntersectRect(&r, &a, &b));
  RECT ab{5, 5, 10, 10};
  EXPECT_TRUE(EqualRect(&r, &ab));
  // Without an overlap IntersectRect returns false and also empties the destination, which the
  // next line relies on.
  EXPECT_FALSE(IntersectRect(&r, &a, &far));
  EXPECT_TRUE(IsRectEmpty(&r));
  EXPECT_TRUE(UnionRect(&r, &a, &b));
  RECT u{0, 0, 20, 20};
  EXPECT_TRUE(EqualRect(&r, &u));
  EXPECT_TRUE(UnionRect(&r, &empty, &far));  // an empty rectangle adds nothing
  EXPECT_TRUE(EqualRect(&r, &far));
  r = a;
  // A negative amount shrinks: x 0..10 becomes 2..8, while y 0..10 grows to -3..13.
  InflateRect(&r, -2, 3);
  RECT inf{2, -3, 8, 13};
  EXPECT_TRUE(EqualRect(&r, &inf));
  EXPECT_TRUE(PtInRect(&a, POINT{0, 9}));
  EXPECT_FALSE(PtInRect(&a, POINT{10, 0}));
}

// The product needs more than 32 bits before the division: INT_MAX*2/2 must come back as INT_MAX.
// 3*3/2 is 4.5 and gives 5, and -1*5/2 is -2.5 and gives -3. A zero divisor or a result that does
// not fit, such as INT_MAX*4/2, gives -1.
TEST(GdiMulDiv, RoundsHalvesAwayFromZero) {
  struct Case {
    int a, b, c, want;
  } cases[] = {
      {5, 640, 1024, 3},
      {5, 800, 1024, 4},
      {5, 1024, 1024, 5},
      {5, 1280, 1024, 6},
      {3, 3, 2, 5},
      {3, 4, 2, 6},
      {3, 5, 2, 8},
      {96, 36, -72, -48},
      {96, 36, -144, -24},
      {1, 5, 2, 3},
      {-1, 5, 2, -3},
      {1, -5, 2, -3},
      {-1, -5, -2, -3},
      {7, 1, 0, -1},
      {0, 0, 0, -1},
      {5, 96, 72, 7},
      {INT_MAX, 2, 2, INT_MAX},
      {INT_MAX, 4, 2, -1},
      {-72, -480, 96, 360},
      {1, 1, 3, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
}

}  // namespace

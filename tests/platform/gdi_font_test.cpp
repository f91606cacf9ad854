// Fonts through fontconfig and FreeType: matching, metrics, character widths and TextOut.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>

#include "gdi_test_driver.h"
#include "support/temp_dir.h"

using gdi_test::GdiTest;
using gdi_test::MonoToText;

namespace {

// Checks font matching, metrics, widths and drawn text against each other and against FreeType.
// Logical describes a font, FontDC holds it selected in a memory device context, and Render draws
// a text into a monochrome bitmap that comes back as rows of '#' for ink and '.' for white. The
// tests then compare those rows with what the metric and width functions report. Fontconfig's
// choice of font file feeds the one test that repeats the drawing with FreeType directly.
LOGFONT Logical(const char* face, int height, int weight, bool italic = false) {
  LOGFONT lf;
  lf.lfHeight = static_cast<int16_t>(height);
  lf.lfWeight = static_cast<int16_t>(weight);
  lf.lfItalic = italic ? 1 : 0;
  std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return lf;
}

struct FontDC {
  // The order of these members matters: they are initialised as declared, and `old` needs both the
  // context and the font.
  HDC dc;
  HFONT font;
  HGDIOBJ old;
  explicit FontDC(const LOGFONT& lf)
      : dc(CreateCompatibleDC(HDC())), font(CreateFontIndirect(&lf)), old(SelectObject(dc, font)) {}
  ~FontDC() {
    // The font has to leave the context before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
  }
};

// Renders `text` with the font into a fresh white monochrome bitmap at (x, y); black ink.
std::vector<std::string> Render(const LOGFONT& lf, const char* text, int width, int height, int x,
                                int y, int mode = TRANSPARENT) {
  FontDC f(lf);
  HBITMAP bm = CreateBitmap(width, height, 1, 1, nullptr);
  HGDIOBJ old = SelectObject(f.dc, bm);
  PatBlt(f.dc, 0, 0, width, height, WHITENESS);
  SetBkMode(f.dc, mode);
  TextOut(f.dc, x, y, text, static_cast<int>(std::strlen(text)));
  // Takes the bitmap out of the context before its pixels are read and it is deleted; the font is
  // put back later by FontDC.
  SelectObject(f.dc, old);
  std::vector<std::string> rows = MonoToText(bm);
  DeleteObject(bm);
  return rows;
}

int InkCount(const std::vector<std::string>& rows) {
  int n = 0;
  for (const std::string& r : rows)
    for (char c : r) n += c == '#';
  return n;
}

int LeftInkColumn(const std::vector<std::string>& rows) {
  // Without any ink this large value is returned, which no real column can equal.
  int left = 1 << 30;
  for (const std::string& r : rows)
    for (size_t x = 0; x < r.size(); ++x)
      if (r[x] == '#') left = std::min<int>(left, static_cast<int>(x));
  return left;
}

std::string FontFile(const char* family, int weight) {
  FcPattern* p = FcPatternCreate();
  FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  // Fontconfig has its own weight scale, so a weight such as 700 has to be converted.
  FcPatternAddInteger(p, FC_WEIGHT, FcWeightFromOpenType(weight));
  // Both substitutions have to be made before the match: the first applies the configured rules,
  // the second fills in what the pattern leaves open.
  FcConfigSubstitute(nullptr, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  FcResult r;
  FcPattern* m = FcFontMatch(nullptr, p, &r);
  FcChar8* file = nullptr;
  FcPatternGetString(m, FC_FILE, 0, &file);
  // The file name belongs to the matched pattern, so it is copied before that pattern is
  // destroyed.
  std::string out = reinterpret_cast<const char*>(file);
  FcPatternDestroy(m);
  FcPatternDestroy(p);
  return out;
}

TEST_F(GdiTest, ArialBoldAt48PixelsResolvesToLiberationSansBold) {
  // A negative height asks for an em of 48 pixels; the cell is taller by the internal leading.
  FontDC f(Logical("Arial", -48, FW_BOLD));
  char face[LF_FACESIZE] = {};
  ASSERT_GT(GetTextFace(f.dc, sizeof face, face), 0);
  EXPECT_STREQ(face, "Liberation Sans");
  TEXTMETRIC tm;
  ASSERT_TRUE(GetTextMetrics(f.dc, &tm));
  EXPECT_EQ(tm.tmWeight, FW_BOLD);
  EXPECT_GT(tm.tmHeight, 48);
  EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
  EXPECT_EQ(tm.tmInternalLeading, tm.tmHeight - 48);
  EXPECT_GT(tm.tmAveCharWidth, 0);
  // The characters 32 to 255, both included, are 224 widths.
  int widths[224];
  ASSERT_TRUE(GetCharWidth(f.dc, 32, 255, widths));
  EXPECT_EQ(tm.tmMaxCharWidth, *std::max_element(widths, widths + 224));
  EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_TRUETYPE);
}

TEST_F(GdiTest, PositiveHeightAsksForTheCellHeight) {
  FontDC em(Logical("Arial", -48, FW_NORMAL));
  TEXTMETRIC a;
  ASSERT_TRUE(GetTextMetrics(em.dc, &a));
  // Asks for the first font's cell height as a positive number, which should lead back to an em of
  // 48, give or take a pixel of rounding.
  FontDC cell(Logical("Arial", static_cast<int16_t>(a.tmHeight), FW_NORMAL));
  TEXTMETRIC b;
  ASSERT_TRUE(GetTextMetrics(cell.dc, &b));
  EXPECT_EQ(b.tmHeight, a.tmHeight);
  EXPECT_NEAR(b.tmHeight - b.tmInternalLeading, 48, 1);
  // The cell height is met exactly, whatever the face's proportions.
  for (const char* face : {"Arial", "Times New Roman", "DejaVu Sans", "Liberation Mono"})
    for (int height : {7, 11, 13, 16, 20, 21, 32, 42, 58, 69, 100}) {
      SCOPED_TRACE(std::string(face) + " " + std::to_string(height));
      FontDC f(Logical(face, height, FW_NORMAL));
      TEXTMETRIC tm;
      ASSERT_TRUE(GetTextMetrics(f.dc, &tm));
      EXPECT_EQ(tm.tmHeight, height);
      EXPECT_EQ(tm.tmAscent + tm.tmDescent, height);
      EXPECT_GE(tm.tmInternalLeading, 0);
    }
}

TEST_F(GdiTest, WeightAndItalicChangeTheInk) {
  auto regular = Render(Logical("Arial", -32, FW_NORMAL), "Hill", 128, 48, 4, 0);
  auto bold = Render(Logical("Arial", -32, FW_BOLD), "Hill", 128, 48, 4, 0);
  auto italic = Render(Logical("Arial", -32, FW_NORMAL, true), "Hill", 128, 48, 4, 0);
  // Bold has to have over a quarter more ink: with 400 regular pixels it would need more than 500.
  EXPECT_GT(InkCount(bold), InkCount(regular) * 5 / 4);
  EXPECT_NE(italic, regular);
  FontDC it(Logical("Arial", -32, FW_NORMAL, true));
  TEXTMETRIC tm;
  GetTextMetrics(it.dc, &tm);
  EXPECT_EQ(tm.tmItalic, 1);
}

TEST_F(GdiTest, TextOutInMonochromePutsInkWhereFreeTypeMonoRenderingHasIt) {
  const LOGFONT lf = Logical("Arial", -48, FW_BOLD);
  const int x = 7, y = 3, W = 192, H = 64;
  auto rows = Render(lf, "12:59", W, H, x, y);

  // The same glyphs straight from FreeType, hinted and rendered for monochrome.
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Face(lib, FontFile("Liberation Sans", 700).c_str(), 0, &face), 0);
  // A width of 0 means "same as the height", so this is the 48 pixel em that the height of -48
  // asks for.
  ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, 48), 0);
  FontDC f(lf);
  TEXTMETRIC tm;
  GetTextMetrics(f.dc, &tm);
  // The expected picture, starting blank and the same size as the rendered one so that the two can
  // be compared whole.
  std::vector<std::string> want(H, std::string(W, '.'));
  int pen = x;
  for (const char* c = "12:59"; *c; ++c) {
    ASSERT_EQ(
        FT_Load_Char(face, static_cast<unsigned char>(*c), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO),
        0);
    FT_GlyphSlot g = face->glyph;
    ASSERT_EQ(g->bitmap.pixel_mode, FT_PIXEL_MODE_MONO);
    // Pixels are packed eight to a byte with the leftmost in the top bit: column 10 is in byte 1,
    // shifted down by 5. The baseline is tmAscent below the cell top, and a glyph's first row is
    // bitmap_top above the baseline.
    for (unsigned r = 0; r < g->bitmap.rows; ++r)
      for (unsigned col = 0; col < g->bitmap.width; ++col)
        if ((g->bitmap.buffer[r * g->bitmap.pitch + col / 8] >> (7 - col % 8)) & 1)
          want[y + tm.tmAscent - g->bitmap_top + r][pen + g->bitmap_left + col] = '#';
    // The advance counts 64ths of a pixel, and adding 32 rounds to the nearest whole: 1708 is 26.7
    // pixels and gives 27.
    pen += static_cast<int>((g->advance.x + 32) >> 6);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  EXPECT_EQ(rows, want);

  ABC abc;
  ASSERT_TRUE(GetCharABCWidths(f.dc, '1', '1', &abc));
  // The text starts with '1', so its leftmost ink is off the starting point by that digit's A
  // width.
  EXPECT_EQ(LeftInkColumn(rows), x + abc.abcA);
  // The cell top is at y: no ink above it, and the digits reach close to it.
  int top = 0;
  while (rows[top].find('#') == std::string::npos) ++top;
  EXPECT_GE(top, y);
  // The internal leading is the room above the em, and the digits may start up to 5 pixels below
  // it.
  EXPECT_LT(top, y + tm.tmInternalLeading + 6);
}

TEST_F(GdiTest, TextCutByTheBitmapEdgesKeepsTheInkThatFits) {
  const LOGFONT lf = Logical("Arial", -48, FW_BOLD);
  // Uncut, well inside a large bitmap at (200, 100).
  auto whole = Render(lf, "12:59", 560, 264, 200, 100);
  // Guards against comparing two blank pictures.
  ASSERT_GT(InkCount(whole), 500);
  // The starting points cut the text at the left and top, at the right and bottom, far to the
  // left, and at the right alone.
  for (auto [x0, y0] :
       {std::pair{-15, -10}, std::pair{100, 35}, std::pair{-170, 0}, std::pair{40, 5}}) {
    auto cut = Render(lf, "12:59", 160, 64, x0, y0);
    // Shifts each pixel to its place in the uncut picture. With x0 = -170 the last column is 159 +
    // 170 + 200 = 529, still inside the 560 columns.
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 160; ++x)
        ASSERT_EQ(cut[y][x], whole[y - y0 + 100][x - x0 + 200]) << x0 << ": " << x << "," << y;
  }
}

TEST_F(GdiTest, AbcWidthsAddUpToTheAdvanceAndPlaceTheInk) {
  for (const LOGFONT& lf :
       {Logical("Arial", -40, FW_NORMAL), Logical("Times New Roman", -40, FW_NORMAL, true)}) {
    FontDC f(lf);
    for (unsigned char c : std::string("1fjAWy:")) {
      SCOPED_TRACE(std::string(1, static_cast<char>(c)) + lf.lfFaceName);
      ABC abc;
      int width = 0;
      ASSERT_TRUE(GetCharABCWidths(f.dc, c, c, &abc));
      ASSERT_TRUE(GetCharWidth(f.dc, c, c, &width));
      // A is the gap before the ink, B the ink and C the gap after it; A and C may be negative.
      EXPECT_EQ(abc.abcA + static_cast<int>(abc.abcB) + abc.abcC, width);
      EXPECT_GT(abc.abcB, 0u);
      char text[2] = {static_cast<char>(c), 0};
      // Starting at column 20 leaves room for ink that reaches left of the starting point.
      auto rows = Render(lf, text, 96, 64, 20, 0);
      EXPECT_EQ(LeftInkColumn(rows), 20 + abc.abcA);
      int right = 0;
      for (const std::string& r : rows) {
        size_t p = r.rfind('#');
        // One past the last inked column, so it can be compared with A + B directly; rows without
        // ink are skipped.
        if (p != std::string::npos) right = std::max(right, static_cast<int>(p) + 1);
      }
      EXPECT_EQ(right, 20 + abc.abcA + static_cast<int>(abc.abcB));
    }
  }
  // An italic f reaches beyond its advance on the right.
  FontDC serif(Logical("Times New Roman", -40, FW_NORMAL, true));
  ABC f;
  ASSERT_TRUE(GetCharABCWidths(serif.dc, 'f', 'f', &f));
  // Negative C means that the ink runs past the advance.
  EXPECT_LT(f.abcC, 0);
}

TEST_F(GdiTest, TextExtentIsTheSumOfAdvancesWithoutKerning) {
  FontDC f(Logical("Arial", -36, FW_NORMAL));
  int widths[256];
  ASSERT_TRUE(GetCharWidth(f.dc, 0, 255, widths));
  TEXTMETRIC tm;
  GetTextMetrics(f.dc, &tm);
  // Pairs such as AV and To are where kerning would make the text narrower than the sum. The empty
  // text must give width 0 but still the full height.
  for (const char* text : {"AVAWAY", "To", "12:59", ""}) {
    int sum = 0;
    // Through unsigned char, so that a character above 127 cannot become a negative index.
    for (const char* c = text; *c; ++c) sum += widths[static_cast<unsigned char>(*c)];
    DWORD e = GetTextExtent(f.dc, text, static_cast<int>(std::strlen(text)));
    // The extent packs the width into the low word and the height into the high word.
    EXPECT_EQ(LOWORD(e), sum) << text;
    EXPECT_EQ(HIWORD(e), tm.tmHeight);
  }
}

TEST_F(GdiTest, OpaqueModeFillsTheTextCellWithTheBackgroundColour) {
  const LOGFONT lf = Logical("Arial", -20, FW_NORMAL);
  FontDC f(lf);
  HBITMAP bm = CreateBitmap(80, 40, 1, 1, nullptr);
  HGDIOBJ old = SelectObject(f.dc, bm);
  // Starts all black, so white can come from nothing but the opaque background.
  PatBlt(f.dc, 0, 0, 80, 40, BLACKNESS);
  SetBkMode(f.dc, OPAQUE);
  SetBkColor(f.dc, RGB(255, 255, 255));
  TextOut(f.dc, 5, 6, "ab", 2);
  SelectObject(f.dc, old);
  DWORD e = GetTextExtent(f.dc, "ab", 2);
  auto rows = MonoToText(bm);
  int white = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 80; ++x) {
      bool inCell = x >= 5 && x < 5 + LOWORD(e) && y >= 6 && y < 6 + HIWORD(e);
      if (!inCell) {
        ASSERT_EQ(rows[y][x], '#') << x << "," << y;
      }
      // Pixels outside the cell have just been asserted black, so this counts white inside the
      // cell.
      white += rows[y][x] == '.';
    }
  // Most of the cell is background; the rest is ink.
  EXPECT_GT(white, LOWORD(e) * HIWORD(e) / 2);
  DeleteObject(bm);
}

TEST_F(GdiTest, ColourTextIsAntiAliasedInTheTextColour) {
  FontDC f(Logical("Arial", -24, FW_NORMAL));
  HBITMAP bm = CreateBitmap(64, 32, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(f.dc, bm);
  PatBlt(f.dc, 0, 0, 64, 32, WHITENESS);
  SetBkMode(f.dc, TRANSPARENT);
  SetTextColor(f.dc, RGB(0, 0, 255));
  TextOut(f.dc, 2, 2, "Sa", 2);
  SelectObject(f.dc, old);
  std::set<uint32_t> seen;
  // The pixels have red on top and blue at the bottom, so pure blue is 0x0000FF. Blending from
  // white to blue keeps blue at 0xFF and lowers red and green equally.
  for (uint32_t p : gdi_test::ColourPixels(bm)) {
    seen.insert(p);
    // Every pixel lies between white and the text colour: only red and green fall.
    EXPECT_EQ(p & 0xFF, 0xFFu);
    EXPECT_EQ((p >> 16) & 0xFF, (p >> 8) & 0xFF);
  }
  // Some pixel must be fully covered, showing the text colour itself.
  EXPECT_TRUE(seen.count(0x0000FF));
  EXPECT_GT(seen.size(), 4u);  // partial coverage between the two
  DeleteObject(bm);
}

TEST_F(GdiTest, StockFontsHaveMetrics) {
  for (int which : {SYSTEM_FONT, ANSI_VAR_FONT, ANSI_FIXED_FONT}) {
    HDC dc = CreateCompatibleDC(HDC());
    HGDIOBJ old = SelectObject(dc, GetStockObject(which));
    TEXTMETRIC tm;
    ASSERT_TRUE(GetTextMetrics(dc, &tm)) << which;
    EXPECT_GT(tm.tmHeight, 8);
    EXPECT_GT(GetTextExtent(dc, "Hello", 5) & 0xFFFF, 10u);
    // The stock font is selected out again but not deleted, because stock objects belong to the
    // system.
    SelectObject(dc, old);
    DeleteDC(dc);
  }
}

int CollectFamily(const LOGFONT* lf, const TEXTMETRIC* tm, int type, LPARAM data) {
  // The caller passes the address of its vector through the LPARAM.
  auto* out = reinterpret_cast<std::vector<std::pair<std::string, int>>*>(data);
  EXPECT_EQ(type, TRUETYPE_FONTTYPE);
  EXPECT_TRUE(tm->tmPitchAndFamily & TMPF_TRUETYPE);
  // Weight and slant share one number: bold italic is 700 + 1 = 701.
  out->push_back({lf->lfFaceName, lf->lfWeight + (lf->lfItalic ? 1 : 0)});
  // Nonzero asks for the next font, and the last such value is what EnumFontFamilies returns.
  return 1;
}

TEST_F(GdiTest, EnumFontFamiliesListsOutlineFamiliesAndTheirStyles) {
  std::vector<std::pair<std::string, int>> families, styles;
  // Without a name each family is reported once; with a name, as further below, the styles of that
  // family are listed.
  EXPECT_EQ(EnumFontFamilies(HDC(), nullptr, CollectFamily, reinterpret_cast<LPARAM>(&families)),
            1);
  int liberation = 0;
  for (auto& f : families) liberation += f.first == "Liberation Sans";
  EXPECT_EQ(liberation, 1);
  EnumFontFamilies(HDC(), "Liberation Sans", CollectFamily, reinterpret_cast<LPARAM>(&styles));
  std::set<int> kinds;
  for (auto& s : styles) {
    EXPECT_EQ(s.first, "Liberation Sans");
    kinds.insert(s.second);
  }
  EXPECT_TRUE(kinds.count(FW_NORMAL) && kinds.count(FW_BOLD) && kinds.count(FW_NORMAL + 1) &&
              kinds.count(FW_BOLD + 1));
}

TEST_F(GdiTest, TextAlignmentMovesTheCellAroundThePoint) {
  const LOGFONT lf = Logical("Arial", -20, FW_NORMAL);
  FontDC f(lf);
  TEXTMETRIC tm;
  GetTextMetrics(f.dc, &tm);
  int width = LOWORD(GetTextExtent(f.dc, "H", 1));
  HBITMAP bm = CreateBitmap(64, 64, 1, 1, nullptr);
  HGDIOBJ old = SelectObject(f.dc, bm);
  SetBkMode(f.dc, OPAQUE);
  // With a black background in opaque mode the letter and its surroundings are both black, so the
  // whole cell can be found as a solid block.
  SetBkColor(f.dc, RGB(0, 0, 0));  // the cell shows as black
  struct Case {
    UINT align;
    int left, top;  // where the cell lands for the point (40, 40)
  } cases[] = {
      {TA_LEFT | TA_TOP, 40, 40},
      {TA_RIGHT | TA_BOTTOM, 40 - width, 40 - tm.tmHeight},
      {TA_CENTER | TA_BASELINE, 40 - width / 2, 40 - tm.tmAscent},
  };
  for (const Case& c : cases) {
    // Wipes the previous case's cell, which would otherwise spoil the checks for white.
    PatBlt(f.dc, 0, 0, 64, 64, WHITENESS);
    SetTextAlign(f.dc, c.align);
    TextOut(f.dc, 40, 40, "H", 1);
    auto rows = MonoToText(bm);
    // Two opposite corners inside the cell and the pixels just above and to the left of it pin
    // down its position. A cell 15 wide and centred starts at 40 - 7 = 33.
    EXPECT_EQ(rows[c.top][c.left], '#') << c.align;
    EXPECT_EQ(rows[c.top + tm.tmHeight - 1][c.left + width - 1], '#') << c.align;
    EXPECT_EQ(rows[c.top - 1][c.left], '.') << c.align;
    EXPECT_EQ(rows[c.top][c.left - 1], '.') << c.align;
  }
  SelectObject(f.dc, old);
  DeleteObject(bm);
}

TEST_F(GdiTest, TrueTypeIsAvailableWithOutlineFonts) {
  RASTERIZER_STATUS rs;
  ASSERT_TRUE(GetRasterizerCaps(&rs, sizeof rs));
  // Masked so that other flags do not matter; both of these have to be set.
  EXPECT_EQ(rs.wFlags & (TT_AVAILABLE | TT_ENABLED), TT_AVAILABLE | TT_ENABLED);
}

TEST(GdiFontsDeathTest, TrueTypeIsNotAvailableWithoutOutlineFonts) {
  // This style starts the test program afresh for the child, so the child's fontconfig has not
  // already loaded the normal fonts.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child exits with 0 if the flags are exactly TT_ENABLED, without TT_AVAILABLE. The inner
  // block is needed because std::exit does not run the destructors of local objects, and TempDir
  // removes its directory in one.
  EXPECT_EXIT(
      {
        // A fontconfig configuration that knows no font directory, in a directory the child
        // removes before it exits.
        RASTERIZER_STATUS rs{};
        {
          quorvel::test::TempDir dir("quorvel-gdi-nofonts");
          const std::string conf = dir / "fonts.conf";
          std::ofstream(conf) << "<?xml version=\"1.0\"?><fontconfig><cachedir>" << dir.path()
                              << "/cache</cachedir></fontconfig>\n";
          setenv("FONTCONFIG_FILE", conf.c_str(), 1);
          GetRasterizerCaps(&rs, sizeof rs);
        }
        std::exit(rs.wFlags == TT_ENABLED ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace

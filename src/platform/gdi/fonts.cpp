// Fonts: LOGFONTs matched through fontconfig, rendered by FreeType; metrics and TextOut.
// Glyphs are hinted for monochrome output; monochrome targets get those 1-bit glyphs, colour
// targets the same outlines anti-aliased, so measuring and drawing agree on every advance.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "drivers/driver.h"
#include "gdi/gdi_internal.h"

namespace platform::gdi {

// Resolves a logical font to a sized FreeType face, then measures, draws and enumerates text with
// it. A font handle gets its face on first use through FaceOf; OpenFace finds the file, sizes it
// and shares it between fonts whose resolved settings agree. The face keeps its glyphs as they are
// rendered, and both the measuring functions and DrawText read their advances from that store.
// DrawText settles alignment first, then fills backgrounds, draws glyphs, adds lines and marks the
// changed area dirty.
struct Glyph {
  int advance = 0;
  int left = 0;  // ink's left edge from the pen position
  int top = 0;   // ink's top row above the baseline
  int width = 0;
  int rows = 0;
  int monoPitch = 0;
  int inkLeft = 0;            // the first and last columns with ink, from the pen position
  int inkRight = 0;           // exclusive; equal to inkLeft without ink
  std::vector<uint8_t> mono;  // 1 bit per pixel, high bit first
  bool grayMade = false;
  std::vector<uint8_t> gray;  // coverage 0..255, width x rows
  int grayLeft = 0, grayTop = 0, grayWidth = 0, grayRows = 0;
};

// One font file at one pixel size. The size is set once in OpenFace, before any glyph is rendered,
// so another size needs another FontFace; cached glyphs would otherwise no longer fit the face.
struct FontFace {
  FT_Face face = nullptr;
  std::string family;
  int weight = FW_NORMAL;  // what the face offers, with synthesis
  bool italic = false;
  bool synthBold = false;
  bool synthItalic = false;
  bool scalable = true;
  // Vertical pixels per em. The horizontal size can differ when lfWidth is set, and is not kept
  // here.
  int em = 0;
  int ascent = 0;
  int descent = 0;
  int aveWidth = 0;
  int maxWidth = -1;  // found on first use
  int externalLeading = 0;
  bool fixedPitch = false;
  int underlinePos = 0;  // rows below the baseline
  int underlineThickness = 1;
  // Indexed by character code, not by glyph index. Empty means not tried yet; a failed render is
  // stored as a blank glyph. Filled entries stay in place, so pointers to them last as long as the
  // face.
  std::optional<Glyph> glyphs[256];
  ~FontFace() {
    if (face) FT_Done_Face(face);
  }
};

namespace {

// The two flags are kept apart because GetRasterizerCaps reports on each library separately, while
// OpenFace needs both.
struct Libraries {
  FT_Library ft = nullptr;
  bool ftOk = false;
  bool fcOk = false;
  Libraries() {
    ftOk = FT_Init_FreeType(&ft) == 0;
    fcOk = FcInit() == FcTrue;
    // Nothing of fontconfig is held past a call, so its caches may go at exit.
    if (fcOk) std::atexit([] { FcFini(); });
  }
};

// Kept for the whole process: faces of stock fonts live in static storage until exit.
Libraries& Libs() {
  static Libraries* l = new Libraries;
  return *l;
}

// Windows-1252 code points 0x80 to 0x9F; the rest of the 256 codes are Latin-1.
const uint16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// 0x80 becomes 0x20AC, the euro sign, while 0xE9 is returned unchanged because Latin-1 codes equal
// their Unicode values.
uint32_t CodePoint(uint8_t c) {
  return c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : c;
}

// The pitch bits win over the family bits: FIXED_PITCH with FF_ROMAN gives "monospace", not
// "serif". FF_SWISS and FF_DONTCARE both reach the default.
const char* GenericFamily(BYTE pitchAndFamily) {
  if ((pitchAndFamily & 0x03) == FIXED_PITCH) return "monospace";
  switch (pitchAndFamily & 0xF0) {
    case FF_ROMAN:
      return "serif";
    case FF_MODERN:
      return "monospace";
    case FF_SCRIPT:
      return "cursive";
    case FF_DECORATIVE:
      return "fantasy";
    default:
      return "sans-serif";
  }
}

using FaceKey = std::tuple<std::string, int, int, int, int, bool, bool>;

// Weak entries let a face close as soon as the last Font holding it goes; the cache never keeps
// one alive by itself.
std::map<FaceKey, std::weak_ptr<FontFace>>& FaceCache() {
  static std::map<FaceKey, std::weak_ptr<FontFace>> cache;
  return cache;
}

// Asks fontconfig for the nearest file, opens it to read its proportions, works out the pixel
// size, and only then looks in the cache, since the key depends on that size. Returns null if a
// library did not start, nothing matched, or the file cannot be opened or sized.
std::shared_ptr<FontFace> OpenFace(const LOGFONT& lf) {
  Libraries& libs = Libs();
  if (!libs.ftOk || !libs.fcOk) return nullptr;
  // The extra zero byte ends the string even when the face name fills all LF_FACESIZE characters.
  char name[LF_FACESIZE + 1] = {};
  std::memcpy(name, lf.lfFaceName, LF_FACESIZE);
  std::string asked = name;
  while (!asked.empty() && asked.back() == ' ') asked.pop_back();
  if (asked.empty() || asked == "System") asked = GenericFamily(lf.lfPitchAndFamily);
  int weight = lf.lfWeight == 0 ? FW_NORMAL : std::clamp<int>(lf.lfWeight, 1, 1000);

  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(asked.c_str()));
  // Fontconfig has its own weight scale, so 400 is passed as 80 and 700 as 200; the match is
  // converted back below.
  FcPatternAddInteger(pat, FC_WEIGHT, FcWeightFromOpenType(weight));
  FcPatternAddInteger(pat, FC_SLANT, lf.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  // FcFontMatch expects a pattern that has been through both substitutions: the first applies the
  // configured aliases, the second fills in unset properties.
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pat, &result);
  FcPatternDestroy(pat);
  if (!match) return nullptr;
  FcChar8* file = nullptr;
  FcChar8* family = nullptr;
  // These defaults stand when the match lacks the property.
  int index = 0, fcWeight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
  FcPatternGetString(match, FC_FILE, 0, &file);
  FcPatternGetString(match, FC_FAMILY, 0, &family);
  FcPatternGetInteger(match, FC_INDEX, 0, &index);
  FcPatternGetInteger(match, FC_WEIGHT, 0, &fcWeight);
  FcPatternGetInteger(match, FC_SLANT, 0, &slant);
  // Both strings belong to the match, so they are copied before it is destroyed.
  std::string path = file ? reinterpret_cast<const char*>(file) : "";
  std::string matched = family ? reinterpret_cast<const char*>(family) : "";
  FcPatternDestroy(match);
  if (path.empty()) return nullptr;

  int faceWeight = FcWeightToOpenType(fcWeight);
  // Bold is faked only when the request reaches semibold and the file does not: 700 asked and 400
  // found is thickened, 700 asked and 600 found is left as it is.
  bool synthBold = weight >= FW_SEMIBOLD && faceWeight < FW_SEMIBOLD;
  // An oblique face already slants, so only an upright one gets sheared.
  bool synthItalic = lf.lfItalic && slant == FC_SLANT_ROMAN;

  // Heights need the face's own proportions, so open it before choosing the size.
  FT_Face face = nullptr;
  if (FT_New_Face(libs.ft, path.c_str(), index, &face) != 0) return nullptr;
  // Bitmap-only faces may give no units per em; the fallback keeps the divisions below valid.
  int upem = face->units_per_EM ? face->units_per_EM : 2048;
  // FreeType gives the descender as a negative number below the baseline; here it becomes a
  // positive distance.
  int winAscent = face->ascender, winDescent = -face->descender;
  int avgWidthUnits = 0;
  // FreeType marks an absent OS/2 table with version 0xFFFF, so a non-null pointer alone is not
  // enough.
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
      os2 && os2->version != 0xFFFF) {
    if (os2->usWinAscent + os2->usWinDescent > 0) {
      winAscent = os2->usWinAscent;
      winDescent = os2->usWinDescent;
    }
    avgWidthUnits = os2->xAvgCharWidth;
  }
  const int cellUnits = std::max(1, winAscent + winDescent);
  // A negative height is the em itself, a positive one is the whole cell, and zero means 12 points
  // at the screen's resolution. For a cell of 16 with 2048 units per em and 1854 + 434 = 2288 cell
  // units, em is 16 * 2048 / 2288 = 14.3, so 14.
  int em;
  if (lf.lfHeight < 0)
    em = -lf.lfHeight;
  else if (lf.lfHeight > 0)
    em = std::max(1, static_cast<int>(std::lround(double(lf.lfHeight) * upem / cellUnits)));
  else
    em = MulDiv(12, CurrentDriver().Screen().dpiY, 72);
  em = std::clamp(em, 1, 2000);
  // A requested average width stretches the face horizontally: width 10 with an average of 1024
  // units out of 2048 gives 20 pixels per em across. Zero or a negative width keeps both
  // directions equal.
  int xEm = em;
  if (lf.lfWidth > 0 && avgWidthUnits > 0)
    xEm = std::clamp(static_cast<int>(std::lround(double(lf.lfWidth) * upem / avgWidthUnits)), 1,
                     4000);

  // A cell height is met exactly: the ascent takes its share, the descent the rest.
  const int cell = lf.lfHeight > 0 ? lf.lfHeight : 0;

  // The cell height is part of the key because the same em can come from a cell height or a
  // character height, and the ascent and descent are then computed differently.
  FaceKey key{path + "#" + std::to_string(index), em,        xEm,        cell,
              weight >= FW_SEMIBOLD ? 1 : 0,      synthBold, synthItalic};
  auto& cache = FaceCache();
  // On a hit the face just opened has served only for its proportions and is closed. Holding the
  // locked pointer keeps the shared face from expiring before it is returned.
  if (auto it = cache.find(key); it != cache.end())
    if (auto live = it->second.lock()) {
      FT_Done_Face(face);
      return live;
    }

  auto f = std::make_shared<FontFace>();
  // From here the FontFace owns the face, so the early return below closes it through the
  // destructor.
  f->face = face;
  f->family = matched;
  f->weight = synthBold ? FW_BOLD : faceWeight;
  f->italic = lf.lfItalic != 0;
  f->synthBold = synthBold;
  f->synthItalic = synthItalic;
  f->scalable = FT_IS_SCALABLE(face);
  f->em = em;
  if (FT_Set_Pixel_Sizes(face, xEm, em) != 0) return nullptr;
  if (cell > 0) {
    // With the numbers above, 1854 * 16 / 2288 = 12.97 rounds to 13 and the descent gets 3.
    // Rounding both separately could miss the requested 16.
    f->ascent = static_cast<int>(std::lround(double(winAscent) * cell / cellUnits));
    f->descent = cell - f->ascent;
  } else {
    // Rounds up so that a partly used row counts. Height -16 gives 14.48, so 15, and 3.39, so 4: a
    // cell of 19. The tiny subtraction stops floating-point error from lifting an exact whole
    // number to the next.
    f->ascent = static_cast<int>(std::ceil(double(winAscent) * em / upem - 1e-9));
    f->descent = static_cast<int>(std::ceil(double(winDescent) * em / upem - 1e-9));
  }
  // The descender is negative, so the inner difference is the full ascent plus descent; what is
  // left of the line height is the gap.
  int lineGap = face->height - (face->ascender - face->descender);
  f->externalLeading = std::max(0, static_cast<int>(std::lround(double(lineGap) * em / upem)));
  // Zero means the font gives no average, and GetTextMetrics then uses the advance of 'x'.
  f->aveWidth =
      avgWidthUnits > 0 ? static_cast<int>(std::lround(double(avgWidthUnits) * xEm / upem)) : 0;
  f->fixedPitch = FT_IS_FIXED_WIDTH(face);
  // The font gives a negative position for below the baseline, hence the sign change. The minimum
  // of 1 keeps the offset below the baseline at small sizes.
  f->underlinePos =
      std::max(1, static_cast<int>(std::lround(-double(face->underline_position) * em / upem)));
  f->underlineThickness =
      std::max(1, static_cast<int>(std::lround(double(face->underline_thickness) * em / upem)));
  // Expired entries are swept only when a new face is added, which keeps the map from growing with
  // every font ever used.
  std::erase_if(cache, [](const auto& entry) { return entry.second.expired(); });
  cache[key] = f;
  return f;
}

// Loads, hints for monochrome and renders one glyph; `gray` renders it anti-aliased instead.
bool RenderGlyph(FontFace& f, uint8_t code, bool gray, FT_GlyphSlot& slot) {
  // A character the face lacks gives index 0, which loads the face's missing-glyph shape rather
  // than failing.
  FT_UInt index = FT_Get_Char_Index(f.face, CodePoint(code));
  if (FT_Load_Glyph(f.face, index, FT_LOAD_TARGET_MONO) != 0) return false;
  slot = f.face->glyph;
  // Only outlines can be slanted or thickened; an embedded bitmap is rendered as it comes.
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    if (f.synthItalic) {
      // The 16.16 factor is 0x366A / 65536 = 0.213, so a point 10 pixels above the baseline moves
      // about 2.1 pixels right, and points below it move left.
      FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000};  // about 12 degrees
      FT_Outline_Transform(&slot->outline, &shear);
    }
    // The strength is in 64ths of a pixel: em * 2 is em / 32 pixels, but at least one. An em of 48
    // gives 96 / 64 = 1.5 pixels, horizontally only, so heights do not change.
    if (f.synthBold) FT_Outline_EmboldenXY(&slot->outline, std::max<FT_Pos>(64, f.em * 2), 0);
  }
  return FT_Render_Glyph(slot, gray ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) == 0;
}

// Never returns null: a glyph that cannot be rendered is stored blank with a zero advance, and is
// not tried again.
const Glyph* GetGlyph(FontFace& f, uint8_t code) {
  if (f.glyphs[code]) return &*f.glyphs[code];
  Glyph g;
  FT_GlyphSlot slot;
  if (RenderGlyph(f, code, false, slot)) {
    // Rounds 26.6 fixed point to whole pixels: 480, or 7.5 pixels, gives (480 + 32) >> 6 = 8.
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    // Thickening the outline leaves the slot's advance alone, so the extra width is added here.
    // WidestAdvance must add the same amount.
    if (f.synthBold) g.advance += std::max(1, f.em / 32);
    const FT_Bitmap& bm = slot->bitmap;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int>(bm.width);
    g.rows = static_cast<int>(bm.rows);
    // Rows are packed to whole bytes, so 10 pixels take 2. FreeType's own pitch may be wider,
    // which is why rows are copied one at a time.
    g.monoPitch = (g.width + 7) / 8;
    g.mono.assign(static_cast<size_t>(g.monoPitch) * g.rows, 0);
    for (int y = 0; y < g.rows; ++y)
      std::memcpy(&g.mono[y * g.monoPitch], bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch,
                  g.monoPitch);
    // The bitmap may have blank columns at its sides; the ink is what counts.
    int first = g.width, last = -1;
    for (int y = 0; y < g.rows; ++y)
      for (int x = 0; x < g.width; ++x)
        if ((g.mono[y * g.monoPitch + (x >> 3)] >> (7 - (x & 7))) & 1) {
          first = std::min(first, x);
          last = std::max(last, x);
        }
    // A glyph without ink, such as a space, keeps its advance but gets no box, so nothing is drawn
    // and GetCharABCWidths can tell it apart.
    if (last < 0) {
      g.width = g.rows = 0;
    } else {
      g.inkLeft = g.left + first;
      g.inkRight = g.left + last + 1;
    }
  }
  f.glyphs[code] = std::move(g);
  return &*f.glyphs[code];
}

// Calls GetGlyph first because that creates the entry and sets the advance; this pass adds only
// the coverage and its own box, which can differ from the monochrome one.
const Glyph* GetGrayGlyph(FontFace& f, uint8_t code) {
  GetGlyph(f, code);
  Glyph& g = *f.glyphs[code];
  if (g.grayMade) return &g;
  // Set before rendering, so a failure leaves an empty coverage box and is not repeated.
  g.grayMade = true;
  FT_GlyphSlot slot;
  if (RenderGlyph(f, code, true, slot)) {
    const FT_Bitmap& bm = slot->bitmap;
    g.grayLeft = slot->bitmap_left;
    g.grayTop = slot->bitmap_top;
    g.grayWidth = static_cast<int>(bm.width);
    g.grayRows = static_cast<int>(bm.rows);
    g.gray.resize(static_cast<size_t>(g.grayWidth) * g.grayRows);
    for (int y = 0; y < g.grayRows; ++y)
      std::memcpy(&g.gray[y * g.grayWidth], bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch,
                  g.grayWidth);
  }
  return &g;
}

// The widest advance among the 224 drawable codes, found once per face from the hinted
// advances alone (nothing rendered).
int WidestAdvance(FontFace& f) {
  if (f.maxWidth >= 0) return f.maxWidth;
  int widest = 0;
  for (int c = 32; c < 256; ++c) {
    int advance;
    if (f.glyphs[c]) {
      advance = f.glyphs[c]->advance;
    } else {
      FT_Fixed a = 0;
      FT_UInt index = FT_Get_Char_Index(f.face, CodePoint(static_cast<uint8_t>(c)));
      if (FT_Get_Advance(f.face, index, FT_LOAD_TARGET_MONO, &a) != 0) continue;
      // FT_Get_Advance returns 16.16 pixels, unlike the slot's 26.6, hence the different rounding
      // constants.
      advance = static_cast<int>((a + 0x8000) >> 16);
      if (f.synthBold) advance += std::max(1, f.em / 32);
    }
    widest = std::max(widest, advance);
  }
  f.maxWidth = widest;
  return widest;
}

// Opens the face on first use and keeps it in the Font. A failure is not remembered, so the next
// call tries again. The raw pointer is valid only while something holds the shared face.
FontFace* FaceOf(uint32_t hfont) {
  Font* font = GetFont(hfont);
  if (!font) return nullptr;
  if (!font->face) font->face = OpenFace(font->logFont);
  return font->face.get();
}

// The DC is handed back even when its face cannot be opened, and is left untouched for a bad
// handle. A non-null face therefore implies a valid DC.
FontFace* DCFace(HDC hdc, DC** dcOut = nullptr) {
  DC* dc = GetDCObj(hdc.value);
  if (!dc) return nullptr;
  if (dcOut) *dcOut = dc;
  return FaceOf(dc->state.font);
}

int TextWidth(FontFace& f, const char* text, int count) {
  int w = 0;
  // The cast matters where char is signed: code 0xE9 would otherwise become a negative index.
  for (int i = 0; i < count; ++i) w += GetGlyph(f, static_cast<uint8_t>(text[i]))->advance;
  return w;
}

// A monochrome glyph into a monochrome target: ink bits take the text's value.
void MonoGlyph(Target& t, const Glyph& g, int gx, int gy, bool white, const RECT& clip) {
  RECT box{gx, gy, gx + g.width, gy + g.rows};
  RECT r;
  if (!Intersect(r, box, clip)) return;
  for (int y = r.top; y < r.bottom; ++y) {
    const uint8_t* src = &g.mono[(y - gy) * g.monoPitch];
    uint8_t* dst = t.bits + static_cast<size_t>(y) * t.stride;
    if (r.left == box.left && r.right == box.right) {
      // Whole rows: shift the glyph's bytes into place.
      int shift = gx & 7;
      uint8_t* d = dst + (gx >> 3);
      // The shift can spill into one more byte or not. For gx 13 and width 10 the shift is 5 and
      // the pixels run from 13 to 22, so bytes 1 and 2 are touched and lastByte is 1.
      int lastByte = ((gx + g.width - 1) >> 3) - (gx >> 3);
      for (int k = 0; k <= lastByte; ++k) {
        unsigned hi = k < g.monoPitch ? src[k] : 0u;
        // Each target byte joins the low bits of the previous source byte with the high bits of
        // this one; reads outside the row count as zero.
        unsigned lo = k > 0 && k - 1 < g.monoPitch ? src[k - 1] : 0u;
        uint8_t v = static_cast<uint8_t>(shift ? (hi >> shift) | (lo << (8 - shift)) : hi);
        if (white)
          d[k] |= v;
        else
          d[k] &= static_cast<uint8_t>(~v);
      }
    } else {
      for (int x = r.left; x < r.right; ++x) {
        int gxi = x - gx;
        if (!((src[gxi >> 3] >> (7 - (gxi & 7))) & 1)) continue;
        uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
        if (white)
          dst[x >> 3] |= bit;
        else
          dst[x >> 3] &= static_cast<uint8_t>(~bit);
      }
    }
  }
}

// An anti-aliased glyph blended into a colour target.
void GrayGlyph(Target& t, const Glyph& g, int gx, int gy, uint32_t color, const RECT& clip) {
  RECT box{gx, gy, gx + g.grayWidth, gy + g.grayRows};
  RECT r;
  if (!Intersect(r, box, clip)) return;
  const int cr = (color >> 16) & 0xFF, cg = (color >> 8) & 0xFF, cb = color & 0xFF;
  for (int y = r.top; y < r.bottom; ++y) {
    const uint8_t* a = &g.gray[(y - gy) * g.grayWidth];
    uint32_t* d = reinterpret_cast<uint32_t*>(t.bits + static_cast<size_t>(y) * t.stride);
    for (int x = r.left; x < r.right; ++x) {
      int cov = a[x - gx];
      if (cov == 0) continue;
      if (cov == 255) {
        d[x] = color;
        continue;
      }
      uint32_t p = d[x];
      int pr = (p >> 16) & 0xFF, pg = (p >> 8) & 0xFF, pb = p & 0xFF;
      // The division truncates towards zero. From 255 to 0 at coverage 128: (-32640 + 127) / 255 =
      // -127, which leaves 128.
      pr += ((cr - pr) * cov + 127) / 255;
      pg += ((cg - pg) * cov + 127) / 255;
      pb += ((cb - pb) * cov + 127) / 255;
      d[x] = (uint32_t(pr) << 16) | (uint32_t(pg) << 8) | uint32_t(pb);
    }
  }
}

// Shared by TextOut and ExtTextOut. Width is summed before anything is drawn, because alignment,
// the background and the line lengths depend on it.
bool DrawText(HDC hdc, int x, int y, UINT options, const RECT* rect, const char* text, int count,
              const int* dx) {
  DC* dc = nullptr;
  FontFace* f = DCFace(hdc, &dc);
  if (!dc || !f) return false;
  // Null text counts as empty, so a caller can still use ExtTextOut just to fill a rectangle.
  if (!text) count = 0;
  if (count < 0) return false;
  UINT align = dc->state.textAlign;
  // With TA_UPDATECP the caller's x and y are ignored and the current position is used instead.
  if (align & TA_UPDATECP) {
    x = dc->state.position.x;
    y = dc->state.position.y;
  }
  int width = 0;
  for (int i = 0; i < count; ++i)
    width += dx ? dx[i] : GetGlyph(*f, static_cast<uint8_t>(text[i]))->advance;
  int height = f->ascent + f->descent;
  // The whole field is compared because TA_CENTER, 6, contains the bit of TA_RIGHT, 2; testing
  // single bits would confuse them. TA_BASELINE, 24, and TA_BOTTOM, 8, overlap in the same way
  // below.
  UINT h = align & 6;
  if (h == TA_RIGHT)
    x -= width;
  else if (h == TA_CENTER)
    x -= width / 2;
  UINT v = align & 24;
  if (v == TA_BASELINE)
    y -= f->ascent;
  else if (v == TA_BOTTOM)
    y -= height;
  // By now x is the left edge. From position 100 with width 30, left-aligned text moves on to 130
  // and right-aligned text back to 70.
  if (align & TA_UPDATECP) dc->state.position.x = (h == TA_RIGHT) ? x : x + width;

  Target t;
  if (!GetTarget(hdc.value, t)) return false;
  ClipList clips = t.clips;
  // The rectangle is in the DC's coordinates and the clip list in the target's, so the origin is
  // added before they are combined.
  if (rect && (options & ETO_CLIPPED)) {
    RECT c{rect->left + t.origin.x, rect->top + t.origin.y, rect->right + t.origin.x,
           rect->bottom + t.origin.y};
    clips = ClipIntersectRect(clips, c);
  }
  uint32_t bk = t.bpp == 1 ? (ColorToMono(dc->state.bkColor) ? 0xFFu : 0u)
                           : ColorToPixel(dc, dc->state.bkColor);
  if (rect && (options & ETO_OPAQUE)) {
    RECT c{rect->left + t.origin.x, rect->top + t.origin.y, rect->right + t.origin.x,
           rect->bottom + t.origin.y};
    Target ct = t;
    ct.clips = clips;
    FillSolid(ct, c, bk, 0xF0);
  }
  int ox = x + t.origin.x, oy = y + t.origin.y;
  // The background of the whole run goes down before the first glyph; filling it per character
  // would erase ink that reaches over from the previous one.
  if (dc->state.bkMode == OPAQUE && count > 0) {
    Target ct = t;
    ct.clips = clips;
    FillSolid(ct, RECT{ox, oy, ox + width, oy + height}, bk, 0xF0);
  }
  bool white = ColorToMono(dc->state.textColor) != 0;
  uint32_t color = ColorToPixel(dc, dc->state.textColor);
  int pen = ox;
  for (int i = 0; i < count; ++i) {
    uint8_t c = static_cast<uint8_t>(text[i]);
    const Glyph* g = t.bpp == 1 ? GetGlyph(*f, c) : GetGrayGlyph(*f, c);
    // Each glyph is drawn once per clip rectangle. They need to be disjoint for colour text, since
    // an overlap would blend the same pixel twice.
    for (const RECT& clip : clips) {
      if (t.bpp == 1)
        MonoGlyph(t, *g, pen + g->left, oy + f->ascent - g->top, white, clip);
      else
        GrayGlyph(t, *g, pen + g->grayLeft, oy + f->ascent - g->grayTop, color, clip);
    }
    // Must advance exactly as the width sum above did, or the text would drift from its background
    // and lines.
    pen += dx ? dx[i] : g->advance;
  }
  Font* font = GetFont(dc->state.font);
  auto line = [&](int top, int thick) {
    Target ct = t;
    ct.clips = clips;
    FillSolid(ct, RECT{ox, top, ox + width, top + thick}, t.bpp == 1 ? (white ? 0xFFu : 0u) : color,
              0xF0);
  };
  // The line is centred on the underline position. With ascent 13, position 2 and thickness 1 it
  // starts at oy + 15; the strikeout sits at 13 - 4 = 9.
  if (font && font->logFont.lfUnderline)
    line(oy + f->ascent + f->underlinePos - f->underlineThickness / 2, f->underlineThickness);
  if (font && font->logFont.lfStrikeOut)
    line(oy + f->ascent - f->ascent / 3, f->underlineThickness);
  // Widened by one em on each side because slanted or overhanging glyphs can put ink outside the
  // summed width.
  for (const RECT& c : clips) {
    RECT r;
    if (Intersect(r, RECT{ox - f->em, oy, ox + width + f->em, oy + height}, c)) MarkDirty(t, r);
  }
  return true;
}

// Stops at the first TrueType or CFF font found.
bool FontconfigHasOutlines() {
  if (!Libs().fcOk) return false;
  FcPattern* pat = FcPatternCreate();
  FcPatternAddBool(pat, FC_OUTLINE, FcTrue);
  FcObjectSet* os = FcObjectSetBuild(FC_FONTFORMAT, nullptr);
  FcFontSet* set = FcFontList(nullptr, pat, os);
  bool found = false;
  for (int i = 0; set && i < set->nfont && !found; ++i) {
    FcChar8* format = nullptr;
    if (FcPatternGetString(set->fonts[i], FC_FONTFORMAT, 0, &format) == FcResultMatch && format) {
      std::string s = reinterpret_cast<const char*>(format);
      found = s == "TrueType" || s == "CFF";
    }
  }
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(os);
  FcPatternDestroy(pat);
  return found;
}

}  // namespace
}  // namespace platform::gdi

using namespace platform::gdi;

// Only stores the description; matching waits until the font is first measured or drawn with, so
// an unknown face name still gives a handle.
HFONT CreateFontIndirect(const LOGFONT* logFont) {
  if (!logFont) return HFONT();
  uint32_t h = NewObject(Kind::Font);
  if (!h) return HFONT();
  GetFont(h)->logFont = *logFont;
  return HFONT(h);
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                 BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision,
                 BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily, LPCSTR faceName) {
  LOGFONT lf;
  lf.lfHeight = static_cast<int16_t>(height);
  lf.lfWidth = static_cast<int16_t>(width);
  lf.lfEscapement = static_cast<int16_t>(escapement);
  lf.lfOrientation = static_cast<int16_t>(orientation);
  lf.lfWeight = static_cast<int16_t>(weight);
  lf.lfItalic = italic;
  lf.lfUnderline = underline;
  lf.lfStrikeOut = strikeOut;
  lf.lfCharSet = charSet;
  lf.lfOutPrecision = outPrecision;
  lf.lfClipPrecision = clipPrecision;
  lf.lfQuality = quality;
  lf.lfPitchAndFamily = pitchAndFamily;
  if (faceName) std::strncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
  return CreateFontIndirect(&lf);
}

// Fills a local copy first, so the caller's structure is untouched on failure.
BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* tm) {
  DC* dc = nullptr;
  FontFace* f = DCFace(hdc, &dc);
  if (!f || !tm) return FALSE;
  Font* font = GetFont(dc->state.font);
  TEXTMETRIC m;
  m.tmAscent = f->ascent;
  m.tmDescent = f->descent;
  m.tmHeight = f->ascent + f->descent;
  // The part of the cell beyond the em: a cell of 16 with an em of 14 gives 2.
  m.tmInternalLeading = m.tmHeight - f->em;
  m.tmExternalLeading = f->externalLeading;
  m.tmAveCharWidth = f->aveWidth > 0 ? f->aveWidth : GetGlyph(*f, 'x')->advance;
  m.tmMaxCharWidth = WidestAdvance(*f);
  m.tmWeight = f->weight;
  m.tmItalic = f->italic ? 1 : 0;
  m.tmUnderlined = font->logFont.lfUnderline ? 1 : 0;
  m.tmStruckOut = font->logFont.lfStrikeOut ? 1 : 0;
  m.tmFirstChar = 32;
  m.tmLastChar = 255;
  m.tmDefaultChar = 31;
  m.tmBreakChar = 32;
  BYTE family = font->logFont.lfPitchAndFamily & 0xF0;
  if (family == FF_DONTCARE) family = f->fixedPitch ? FF_MODERN : FF_SWISS;
  // Despite its name, TMPF_FIXED_PITCH is set for variable-pitch fonts, so the test is inverted on
  // purpose.
  m.tmPitchAndFamily = static_cast<BYTE>(family | TMPF_TRUETYPE | TMPF_VECTOR |
                                         (f->fixedPitch ? 0 : TMPF_FIXED_PITCH));
  m.tmCharSet = ANSI_CHARSET;
  m.tmOverhang = 0;
  platform::ScreenInfo s = platform::CurrentDriver().Screen();
  m.tmDigitizedAspectX = s.dpiX;
  m.tmDigitizedAspectY = s.dpiY;
  *tm = m;
  return TRUE;
}

// The null-buffer result counts the terminator and the copying result does not: for "Arial" they
// are 6 and 5. A buffer of 4 receives "Ari" and returns 3.
int GetTextFace(HDC hdc, int size, LPSTR faceName) {
  FontFace* f = DCFace(hdc);
  if (!f) return 0;
  if (!faceName) return static_cast<int>(f->family.size()) + 1;
  if (size <= 0) return 0;
  int n = std::min<int>(size - 1, static_cast<int>(f->family.size()));
  std::memcpy(faceName, f->family.data(), n);
  faceName[n] = '\0';
  return n;
}

// The caller's array needs last - first + 1 entries, with the width of `first` at index 0.
BOOL GetCharWidth(HDC hdc, UINT first, UINT last, int* widths) {
  FontFace* f = DCFace(hdc);
  if (!f || !widths || first > last || last > 255) return FALSE;
  for (UINT c = first; c <= last; ++c)
    widths[c - first] = GetGlyph(*f, static_cast<uint8_t>(c))->advance;
  return TRUE;
}

BOOL GetCharABCWidths(HDC hdc, UINT first, UINT last, ABC* widths) {
  FontFace* f = DCFace(hdc);
  if (!f || !f->scalable || !widths || first > last || last > 255) return FALSE;
  for (UINT c = first; c <= last; ++c) {
    const Glyph* g = GetGlyph(*f, static_cast<uint8_t>(c));
    ABC abc;
    if (g->width == 0) {
      abc.abcA = 0;
      abc.abcB = 0;
      abc.abcC = g->advance;
    } else {
      // The three parts add up to the advance: ink from 1 to 7 in an advance of 8 gives 1, 6 and
      // 1. The last part goes negative when ink passes the advance.
      abc.abcA = g->inkLeft;
      abc.abcB = static_cast<UINT>(g->inkRight - g->inkLeft);
      abc.abcC = g->advance - g->inkRight;
    }
    widths[c - first] = abc;
  }
  return TRUE;
}

// Width goes in the low word and height in the high word, so only 16 bits of each survive. Zero
// means failure.
DWORD GetTextExtent(HDC hdc, LPCSTR text, int count) {
  SIZE size;
  if (!GetTextExtentPoint(hdc, text, count, &size)) return 0;
  return MAKELONG(static_cast<uint32_t>(size.cx), static_cast<uint32_t>(size.cy));
}

BOOL GetTextExtentPoint(HDC hdc, LPCSTR text, int count, SIZE* size) {
  FontFace* f = DCFace(hdc);
  if (!f || !size || count < 0 || (count > 0 && !text)) return FALSE;
  size->cx = TextWidth(*f, text, count);
  size->cy = f->ascent + f->descent;
  return TRUE;
}

BOOL TextOut(HDC hdc, int x, int y, LPCSTR text, int count) {
  return DrawText(hdc, x, y, 0, nullptr, text, count, nullptr) ? TRUE : FALSE;
}

BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, int count,
                const int* dx) {
  return DrawText(hdc, x, y, options, rect, text, count, dx) ? TRUE : FALSE;
}

BOOL GetRasterizerCaps(RASTERIZER_STATUS* status, int size) {
  if (!status || size < static_cast<int>(sizeof(RASTERIZER_STATUS))) return FALSE;
  // Worked out once, on the first valid call, because listing the fonts is costly; fonts installed
  // later do not change the answer.
  static const int16_t flags = static_cast<int16_t>((Libs().ftOk ? TT_ENABLED : 0) |
                                                    (FontconfigHasOutlines() ? TT_AVAILABLE : 0));
  status->nSize = sizeof(RASTERIZER_STATUS);
  status->wFlags = flags;
  status->nLanguageID = 0;
  return TRUE;
}

// Collects everything first and calls back afterwards. Returns the last callback result, 1 when
// nothing was found, and 0 when there is no callback or fontconfig did not start.
int EnumFontFamilies(HDC hdc, LPCSTR family, FONTENUMPROC proc, LPARAM data) {
  if (!proc || !Libs().fcOk) return 0;
  FcPattern* pat = FcPatternCreate();
  FcPatternAddBool(pat, FC_OUTLINE, FcTrue);
  if (family) FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcObjectSet* os =
      FcObjectSetBuild(FC_FAMILY, FC_WEIGHT, FC_SLANT, FC_SPACING, FC_FONTFORMAT, nullptr);
  FcFontSet* set = FcFontList(nullptr, pat, os);
  // One entry per family, or per style of the family asked for; in name order.
  std::map<std::tuple<std::string, int, int>, std::pair<LOGFONT, TEXTMETRIC>> found;
  for (int i = 0; set && i < set->nfont; ++i) {
    FcPattern* p = set->fonts[i];
    FcChar8* name = nullptr;
    FcChar8* format = nullptr;
    if (FcPatternGetString(p, FC_FAMILY, 0, &name) != FcResultMatch || !name) continue;
    if (FcPatternGetString(p, FC_FONTFORMAT, 0, &format) != FcResultMatch || !format) continue;
    std::string fmt = reinterpret_cast<const char*>(format);
    if (fmt != "TrueType" && fmt != "CFF") continue;
    std::string n = reinterpret_cast<const char*>(name);
    // A name too long for lfFaceName is skipped rather than cut, since a cut name would not
    // identify the family.
    if (n.size() >= LF_FACESIZE) continue;
    int w = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN, spacing = FC_PROPORTIONAL;
    FcPatternGetInteger(p, FC_WEIGHT, 0, &w);
    FcPatternGetInteger(p, FC_SLANT, 0, &slant);
    FcPatternGetInteger(p, FC_SPACING, 0, &spacing);
    int ow = FcWeightToOpenType(w);
    bool italic = slant != FC_SLANT_ROMAN;
    // Without a requested family, weight and slant are left out of the key, so the first style
    // listed stands for the whole family.
    auto key = family ? std::make_tuple(n, ow, italic ? 1 : 0) : std::make_tuple(n, 0, 0);
    if (found.count(key)) continue;
    LOGFONT lf;
    std::strncpy(lf.lfFaceName, n.c_str(), LF_FACESIZE - 1);
    lf.lfWeight = static_cast<int16_t>(ow);
    lf.lfItalic = italic ? 1 : 0;
    lf.lfCharSet = ANSI_CHARSET;
    lf.lfOutPrecision = OUT_TT_PRECIS;
    bool fixed = spacing == FC_MONO || spacing == FC_CHARCELL;
    lf.lfPitchAndFamily =
        static_cast<BYTE>((fixed ? FIXED_PITCH | FF_MODERN : VARIABLE_PITCH | FF_SWISS));
    TEXTMETRIC tm;
    tm.tmWeight = ow;
    tm.tmItalic = lf.lfItalic;
    tm.tmCharSet = ANSI_CHARSET;
    tm.tmPitchAndFamily = static_cast<BYTE>((lf.lfPitchAndFamily & 0xF0) | TMPF_TRUETYPE |
                                            TMPF_VECTOR | (fixed ? 0 : TMPF_FIXED_PITCH));
    found[key] = {lf, tm};
  }
  // The fontconfig objects are released before the callbacks run; the entries hold their own
  // copies.
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(os);
  FcPatternDestroy(pat);
  int result = 1;
  for (auto& [key, entry] : found) {
    result = proc(&entry.first, &entry.second, TRUETYPE_FONTTYPE, data);
    if (!result) break;
  }
  return result;
}

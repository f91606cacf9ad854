// Logical palettes and the system palette. Only a palette screen has a system palette that
// realizing changes; on a true-colour screen palettes are plain colour tables.
#include <algorithm>
#include <cstring>

#include "drivers/driver.h"
#include "gdi/gdi_internal.h"

namespace platform::gdi {
namespace {

// With 10 reserved entries at each end, slots 10 to 245 are left for palettes to fill, 236 in all.
constexpr int kSystemSize = 256;
constexpr int kStatic = 10;  // reserved entries at each end

// The 20 reserved colours: 10 at the start, 10 at the end of the system palette.
const PALETTEENTRY kStaticColours[20] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},
    {0, 0, 128, 0},     {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0},
    {192, 220, 192, 0}, {166, 202, 240, 0}, {255, 251, 240, 0}, {160, 160, 164, 0},
    {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},     {255, 255, 0, 0},
    {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
};

// One instance is shared by all DCs. An owner of 0 marks a slot as free to take, though its last
// colour stays in the entry until another one overwrites it. The reserved slots also have owner 0,
// so loops that look for free slots must stay between the two ends.
struct SystemPalette {
  PALETTEENTRY entries[kSystemSize];
  uint32_t owner[kSystemSize] = {};  // the palette whose entry fills a free slot
  SystemPalette() {
    for (int i = 0; i < kSystemSize; ++i) entries[i] = PALETTEENTRY{0, 0, 0, 0};
    for (int i = 0; i < kStatic; ++i) {
      entries[i] = kStaticColours[i];
      // The second half of the table goes to slots 246 to 255, so white, the last colour, lands in
      // slot 255.
      entries[kSystemSize - kStatic + i] = kStaticColours[kStatic + i];
    }
  }
};

SystemPalette& System() {
  static SystemPalette s;
  return s;
}

bool PaletteScreen() {
  return CurrentDriver().Screen().palette;
}

// Flags are left out, because they steer how an entry is realized and do not affect its colour.
bool Same(const PALETTEENTRY& a, const PALETTEENTRY& b) {
  return a.peRed == b.peRed && a.peGreen == b.peGreen && a.peBlue == b.peBlue;
}

}  // namespace

const std::vector<PALETTEENTRY>& DefaultPaletteEntries() {
  static const std::vector<PALETTEENTRY> entries(std::begin(kStaticColours),
                                                 std::end(kStaticColours));
  return entries;
}

}  // namespace platform::gdi

using namespace platform::gdi;

HPALETTE CreatePalette(const LOGPALETTE* lp) {
  if (!lp || lp->palVersion != 0x300 || lp->palNumEntries == 0) return HPALETTE();
  uint32_t h = NewObject(Kind::Palette);
  if (!h) return HPALETTE();
  // The entries are copied, so the caller's structure may go away afterwards.
  GetPalette(h)->entries.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
  return HPALETTE(h);
}

BOOL ResizePalette(HPALETTE palette, UINT entries) {
  Palette* p = GetPalette(palette.value);
  // Stock palettes are shared, so neither resizing nor setting entries is allowed on them.
  if (!p || entries == 0 || entries > 1024 || IsStock(palette.value)) return FALSE;
  // Shrinking drops entries from the end; growing adds black ones.
  p->entries.resize(entries, PALETTEENTRY{0, 0, 0, 0});
  return TRUE;
}

UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries) {
  Palette* p = GetPalette(palette.value);
  if (!p || !entries || IsStock(palette.value) || start >= p->entries.size()) return 0;
  // The start was checked to be below the size, so the subtraction cannot wrap. With 16 entries,
  // start 10 and count 20, n is 6.
  UINT n = std::min<UINT>(count, static_cast<UINT>(p->entries.size()) - start);
  std::copy(entries, entries + n, p->entries.begin() + start);
  return n;
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries) {
  Palette* p = GetPalette(palette.value);
  if (!p) return 0;
  // Without a buffer the answer is the total number of entries, whatever start and count say.
  if (!entries) return static_cast<UINT>(p->entries.size());
  if (start >= p->entries.size()) return 0;
  UINT n = std::min<UINT>(count, static_cast<UINT>(p->entries.size()) - start);
  std::copy(p->entries.begin() + start, p->entries.begin() + start + n, entries);
  return n;
}

// Compares by squared distance in RGB. The largest possible value, 3 x 255 x 255 = 195075, is far
// below the starting bound, so the first entry is always taken as a candidate.
UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF color) {
  Palette* p = GetPalette(palette.value);
  if (!p || p->entries.empty()) return CLR_INVALID;
  int r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
  UINT best = 0;
  int bestDist = 1 << 30;
  for (size_t i = 0; i < p->entries.size(); ++i) {
    const PALETTEENTRY& e = p->entries[i];
    int dist = (r - e.peRed) * (r - e.peRed) + (g - e.peGreen) * (g - e.peGreen) +
               (b - e.peBlue) * (b - e.peBlue);
    // Strictly less, so among equally near entries the lowest index wins.
    if (dist < bestDist) {
      bestDist = dist;
      best = static_cast<UINT>(i);
    }
  }
  return best;
}

// Returns 0 on a true-colour screen, which tells callers that there is no system palette to read.
UINT GetSystemPaletteEntries(HDC hdc, UINT start, UINT count, PALETTEENTRY* entries) {
  if (!GetDCObj(hdc.value) || !PaletteScreen()) return 0;
  if (!entries) return kSystemSize;
  if (start >= kSystemSize) return 0;
  UINT n = std::min<UINT>(count, kSystemSize - start);
  std::copy(System().entries + start, System().entries + start + n, entries);
  return n;
}

HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL forceBackground) {
  DC* dc = GetDCObj(hdc.value);
  if (!dc || !GetPalette(palette.value)) return HPALETTE();
  uint32_t old = dc->state.palette;
  // Counting up before counting down keeps the count from touching zero when the same palette is
  // selected again. The system palette is not changed until RealizePalette.
  SelectionCount(palette.value) += 1;
  SelectionCount(old) -= 1;
  dc->state.palette = palette.value;
  dc->state.paletteBackground = forceBackground != FALSE;
  return HPALETTE(old);
}

// Gives the entries of the DC's palette slots in the system palette, in order, so earlier entries
// win when space runs out. Returns how many slots changed colour.
UINT RealizePalette(HDC hdc) {
  DC* dc = GetDCObj(hdc.value);
  if (!dc) return GDI_ERROR;
  // Only a palette screen has entries to change, and only a DC on the screen changes them.
  if (!PaletteScreen() || dc->type == DC::Memory) return 0;
  Palette* p = GetPalette(dc->state.palette);
  if (!p || IsStock(dc->state.palette)) return 0;
  SystemPalette& sys = System();
  uint32_t self = dc->state.palette;
  if (!dc->state.paletteBackground) {
    // The foreground palette may take every free slot.
    for (int i = kStatic; i < kSystemSize - kStatic; ++i)
      if (sys.owner[i] != self) sys.owner[i] = 0;
  }
  UINT changed = 0;
  std::vector<bool> used(kSystemSize, false);
  for (const PALETTEENTRY& e : p->entries) {
    // Such an entry asks for no colour of its own, so it takes no slot.
    if (e.peFlags & PC_EXPLICIT) continue;
    // These entries want a slot to themselves and skip the sharing search below.
    bool own = (e.peFlags & (PC_RESERVED | PC_NOCOLLAPSE)) != 0;
    int slot = -1;
    if (!own) {
      // An ordinary entry shares a reserved slot or one this palette already holds. Pure red, for
      // instance, matches reserved slot 249 and uses up no free slot.
      for (int i = 0; i < kSystemSize && slot < 0; ++i)
        if ((i < kStatic || i >= kSystemSize - kStatic || sys.owner[i] == self) &&
            Same(sys.entries[i], e))
          slot = i;
    }
    if (slot < 0) {
      // A slot this palette already holds with the same colour, else a free one.
      for (int i = kStatic; i < kSystemSize - kStatic && slot < 0; ++i)
        if (sys.owner[i] == self && !used[i] && Same(sys.entries[i], e)) slot = i;
      // In the background, slots owned by another palette are not touched; only unowned ones are
      // taken.
      for (int i = kStatic; i < kSystemSize - kStatic && slot < 0; ++i)
        if (sys.owner[i] == 0 && !used[i]) slot = i;
      if (slot < 0) continue;  // full: the colour maps to its nearest
      // Tested before the entry is overwritten. A slot that changes owner but keeps its colour
      // does not count.
      if (!Same(sys.entries[slot], e)) ++changed;
      sys.entries[slot] = PALETTEENTRY{e.peRed, e.peGreen, e.peBlue, 0};
      sys.owner[slot] = self;
    }
    // Keeps two reserved entries of the same colour from settling on one slot.
    used[slot] = true;
  }
  return changed;
}

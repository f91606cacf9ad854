// The table of drawing objects behind the handles, stock objects, DeleteObject and GetObject.
#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>
#include <variant>

#include "gdi/gdi_internal.h"
#include "internal/fault_injection.h"

namespace platform::gdi {
namespace {

using Payload = std::variant<std::monostate, DC, Bitmap, Brush, Pen, Font, Region, Palette>;

// A slot outlives the objects put in it. Freeing empties the payload and moves the generation on,
// and a later allocation reuses the same slot under a different handle value.
struct Slot {
  Kind kind = Kind::None;
  // Stays within 1 to 4095, so it fits in the 12 bits above the index and a live handle is never
  // 0.
  uint16_t generation = 1;
  bool stock = false;
  int selections = 0;
  Payload payload;
};

// A handle is the generation in the high 12 bits and the slot index plus one in the low 20. The
// first object, in slot 0 with generation 1, gets 0x100001.
constexpr uint32_t kIndexBits = 20;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;

struct Table {
  std::vector<Slot> slots;
  std::vector<uint32_t> freeList;
  // Indexed by the stock object number, 0 to 16. Entry 9 holds the default bitmap of memory DCs,
  // and numbers without an object stay 0.
  uint32_t stock[17] = {};
  bool stockMade = false;
};

Table& table() {
  static Table t;
  return t;
}

// Every lookup by handle comes through here. The pointer goes into a vector, so it must not be
// kept across an allocation, which may move the slots.
Slot* Find(uint32_t handle) {
  if (handle == 0) return nullptr;
  // Index bits of 0 wrap around to 0xFFFFFFFF here, which the size check below then turns away.
  uint32_t index = (handle & kIndexMask) - 1;
  Table& t = table();
  if (index >= t.slots.size()) return nullptr;
  Slot& s = t.slots[index];
  if (s.kind == Kind::None || s.generation != (handle >> kIndexBits)) return nullptr;
  return &s;
}

// The payload alternatives are in the order of Kind, so a kind picks its alternative by index.
constexpr size_t kKinds = std::variant_size_v<Payload>;
// These two checks tie the last kind to the last alternative and the counts to each other. A new
// kind must be added at the same position in both the enum and the variant.
static_assert(std::is_same_v<std::variant_alternative_t<size_t(Kind::Palette), Payload>, Palette>);
static_assert(size_t(Kind::Palette) + 1 == kKinds);

// Turns a run-time kind into a compile-time alternative: the fold tests each index and emplaces
// the one that matches. The new payload is default-constructed, so nothing of the slot's former
// object shows through.
template <size_t... I>
void EmplaceKind(Payload& p, size_t kind, std::index_sequence<I...>) {
  ((kind == I ? (void)p.emplace<I>() : void()), ...);
}

// Takes the most recently freed slot before growing the table. It does not ask the fault switch,
// which is why stock objects are made through it directly. Growth may move all payloads, so
// pointers from GetBitmap and the like must be fetched again afterwards.
uint32_t Allocate(Kind kind) {
  Table& t = table();
  uint32_t index;
  if (!t.freeList.empty()) {
    index = t.freeList.back();
    t.freeList.pop_back();
  } else {
    index = static_cast<uint32_t>(t.slots.size());
    t.slots.emplace_back();
  }
  Slot& s = t.slots[index];
  s.kind = kind;
  s.stock = false;
  s.selections = 0;
  EmplaceKind(s.payload, static_cast<size_t>(kind), std::make_index_sequence<kKinds>());
  // The generation was already advanced when the slot was freed, so a reused slot needs no change
  // here.
  return (static_cast<uint32_t>(s.generation) << kIndexBits) | (index + 1);
}

uint32_t MakeStockBrush(Brush::Style style, COLORREF color) {
  uint32_t h = Allocate(Kind::Brush);
  Brush* b = GetBrush(h);
  b->style = style;
  b->color = color;
  return h;
}

uint32_t MakeStockPen(int style, COLORREF color) {
  uint32_t h = Allocate(Kind::Pen);
  Pen* p = GetPen(h);
  p->style = style;
  p->color = color;
  return h;
}

uint32_t MakeStockFont(int height, int weight, BYTE pitchAndFamily, const char* face) {
  LOGFONT lf;
  lf.lfHeight = static_cast<int16_t>(height);
  lf.lfWeight = static_cast<int16_t>(weight);
  lf.lfPitchAndFamily = pitchAndFamily;
  std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  // A stock font comes from the same path as any other, but never fails by injection.
  uint32_t h = Allocate(Kind::Font);
  Font* f = GetFont(h);
  // Only the description is stored; the face pointer stays null at this point.
  f->logFont = lf;
  return h;
}

// Runs once, before the first ordinary object. The 16 stock objects therefore take slots 0 to 15,
// and the first object made by NewObject gets slot 16, handle 0x100011.
void MakeStock() {
  Table& t = table();
  if (t.stockMade) return;
  t.stockMade = true;
  t.stock[WHITE_BRUSH] = MakeStockBrush(Brush::Solid, RGB(255, 255, 255));
  t.stock[LTGRAY_BRUSH] = MakeStockBrush(Brush::Solid, RGB(192, 192, 192));
  t.stock[GRAY_BRUSH] = MakeStockBrush(Brush::Solid, RGB(128, 128, 128));
  t.stock[DKGRAY_BRUSH] = MakeStockBrush(Brush::Solid, RGB(64, 64, 64));
  t.stock[BLACK_BRUSH] = MakeStockBrush(Brush::Solid, RGB(0, 0, 0));
  t.stock[NULL_BRUSH] = MakeStockBrush(Brush::Null, 0);
  t.stock[WHITE_PEN] = MakeStockPen(PS_SOLID, RGB(255, 255, 255));
  t.stock[BLACK_PEN] = MakeStockPen(PS_SOLID, RGB(0, 0, 0));
  t.stock[NULL_PEN] = MakeStockPen(PS_NULL, 0);
  t.stock[OEM_FIXED_FONT] = MakeStockFont(16, FW_NORMAL, FIXED_PITCH | FF_MODERN, "monospace");
  t.stock[ANSI_FIXED_FONT] = MakeStockFont(13, FW_NORMAL, FIXED_PITCH | FF_MODERN, "monospace");
  t.stock[ANSI_VAR_FONT] = MakeStockFont(13, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, "sans-serif");
  t.stock[SYSTEM_FONT] = MakeStockFont(16, FW_BOLD, VARIABLE_PITCH | FF_SWISS, "sans-serif");
  // Two numbers share one handle, so comparing the two stock fonts finds them equal.
  t.stock[DEVICE_DEFAULT_FONT] = t.stock[SYSTEM_FONT];
  t.stock[SYSTEM_FIXED_FONT] = MakeStockFont(16, FW_NORMAL, FIXED_PITCH | FF_MODERN, "monospace");
  uint32_t pal = Allocate(Kind::Palette);
  GetPalette(pal)->entries = DefaultPaletteEntries();
  t.stock[DEFAULT_PALETTE] = pal;
  // The 1 x 1 monochrome bitmap a new memory DC starts with.
  uint32_t bm = Allocate(Kind::Bitmap);
  Bitmap* b = GetBitmap(bm);
  b->width = b->height = 1;
  b->bpp = 1;
  b->stride = 2;
  // One 32-bit word covers the single 2-byte row, and its set bits make the pixel white.
  b->store.assign(1, 0xFFFFFFFFu);
  t.stock[9] = bm;
  // Marked last, in one pass over the finished table. Unused numbers hold 0, for which Find
  // returns null.
  for (uint32_t h : t.stock)
    if (Slot* s = Find(h)) s->stock = true;
}

template <class T>
T* Get(uint32_t handle, Kind kind) {
  // A handle of the wrong kind is answered like a stale one, with null, so callers need one check
  // for both.
  Slot* s = Find(handle);
  if (!s || s->kind != kind) return nullptr;
  return std::get_if<T>(&s->payload);
}

// GetObject's answer: the size alone without a buffer, else as much as fits.
template <class T>
int CopyOut(const T& value, int size, void* out) {
  if (!out) return sizeof value;
  // A short buffer gets the leading bytes of the structure, and the return value says how many
  // were copied.
  int n = std::min<int>(size, sizeof value);
  if (n > 0) std::memcpy(out, &value, n);
  return n;
}

}  // namespace

uint32_t NewObject(Kind kind) {
  // Comes before the fault switch is asked, so stock objects exist even when this creation is
  // refused.
  MakeStock();
  if (!platform::internal::CountResourceCreation()) return 0;
  return Allocate(kind);
}

// Does not look at selections; DeleteObject checks those before it calls this. Stale handles and
// stock objects are ignored.
void FreeObject(uint32_t handle) {
  Slot* s = Find(handle);
  if (!s || s->stock) return;
  // Destroys the object at once, releasing what it owns, such as a bitmap's pixels or a reference
  // to a font face.
  s->payload.emplace<std::monostate>();
  s->kind = Kind::None;
  // For example 1 becomes 2 and 4094 becomes 4095, while 4095 wraps to 1. A stale handle could
  // match again only after its slot has been freed 4095 times.
  s->generation = static_cast<uint16_t>(s->generation % 0xFFF + 1);  // 12 bits, never 0
  table().freeList.push_back((handle & kIndexMask) - 1);
}

Kind KindOf(uint32_t handle) {
  Slot* s = Find(handle);
  return s ? s->kind : Kind::None;
}

DC* GetDCObj(uint32_t h) {
  return Get<DC>(h, Kind::DC);
}
Bitmap* GetBitmap(uint32_t h) {
  return Get<Bitmap>(h, Kind::Bitmap);
}
Brush* GetBrush(uint32_t h) {
  return Get<Brush>(h, Kind::Brush);
}
Pen* GetPen(uint32_t h) {
  return Get<Pen>(h, Kind::Pen);
}
Font* GetFont(uint32_t h) {
  return Get<Font>(h, Kind::Font);
}
Region* GetRegion(uint32_t h) {
  return Get<Region>(h, Kind::Region);
}
Palette* GetPalette(uint32_t h) {
  return Get<Palette>(h, Kind::Palette);
}

bool IsStock(uint32_t handle) {
  Slot* s = Find(handle);
  return s && s->stock;
}

// The reference points into the slot, so use it before anything is allocated. For a handle that
// finds nothing it refers to a shared dummy, reset on each such call, so callers can adjust the
// count of handle 0 without a test.
int& SelectionCount(uint32_t handle) {
  static int none = 0;
  Slot* s = Find(handle);
  if (!s) {
    none = 0;
    return none;
  }
  return s->selections;
}

uint32_t StockHandle(int which) {
  MakeStock();
  if (which < 0 || which > 16) return 0;
  return table().stock[which];
}

}  // namespace platform::gdi

using namespace platform::gdi;

HGDIOBJ GetStockObject(int which) {
  if (which == 9) return HGDIOBJ();  // the default bitmap is not handed out
  return HGDIOBJ(StockHandle(which));
}

// Succeeds for stock objects without removing them, and refuses DCs.
BOOL DeleteObject(HGDIOBJ object) {
  uint32_t h = object.value;
  Kind kind = KindOf(h);
  if (kind == Kind::None || kind == Kind::DC) return FALSE;
  if (IsStock(h)) return TRUE;
  // A selected object stays: the DC still draws with it.
  if (SelectionCount(h) > 0) return FALSE;
  // A bitmap also records the DC that holds it, so this is tested besides the count.
  if (kind == Kind::Bitmap && GetBitmap(h)->selectedIn) return FALSE;
  FreeObject(h);
  return TRUE;
}

int GetObject(HGDIOBJ object, int size, void* out) {
  uint32_t h = object.value;
  switch (KindOf(h)) {
    case Kind::Bitmap: {
      Bitmap* b = GetBitmap(h);
      BITMAP bm;
      bm.bmType = 0;
      bm.bmWidth = b->width;
      bm.bmHeight = b->height;
      bm.bmWidthBytes = b->stride;
      bm.bmPlanes = 1;
      bm.bmBitsPixel = static_cast<BYTE>(b->bpp);
      // The pixels are not exposed through this structure, so callers get the layout without an
      // address.
      bm.bmBits = nullptr;
      return CopyOut(bm, size, out);
    }
    case Kind::Brush: {
      Brush* b = GetBrush(h);
      LOGBRUSH lb;
      lb.lbStyle = b->style == Brush::Solid  ? BS_SOLID
                   : b->style == Brush::Null ? BS_NULL
                                             : BS_PATTERN;
      lb.lbColor = b->color;
      return CopyOut(lb, size, out);
    }
    case Kind::Pen: {
      Pen* p = GetPen(h);
      LOGPEN lp;
      lp.lopnStyle = static_cast<UINT>(p->style);
      lp.lopnWidth.x = p->width;
      lp.lopnColor = p->color;
      return CopyOut(lp, size, out);
    }
    case Kind::Font:
      return CopyOut(GetFont(h)->logFont, size, out);
    case Kind::Palette: {
      // A palette answers with its entry count as a 16-bit value, not with a structure, and unlike
      // the other kinds it copies nothing into a buffer that is too small.
      if (!out || size < 2) return 2;
      WORD count = static_cast<WORD>(GetPalette(h)->entries.size());
      std::memcpy(out, &count, 2);
      return 2;
    }
    // DCs, regions and stale handles end here.
    default:
      return 0;
  }
}

// Changes nothing: the result just tells whether the handle is a live brush or palette.
BOOL UnrealizeObject(HGDIOBJ object) {
  Kind k = KindOf(object.value);
  return k == Kind::Brush || k == Kind::Palette;
}

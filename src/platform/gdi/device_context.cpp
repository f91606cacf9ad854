// Device contexts: memory, window and screen DCs, their attributes, selection and clipping.
#include <algorithm>
#include <cmath>

#include "drivers/driver.h"
#include "gdi/gdi_internal.h"
#include "internal/window_surface.h"

namespace platform::gdi {
namespace {

// Window DCs handed out and not yet released, so GdiFlush can present them.
std::vector<uint32_t>& OpenWindowDCs() {
  // GetDC adds to this list for windows, and DestroyDC takes the handle out before freeing it, so
  // GdiFlush does not meet freed handles.
  static std::vector<uint32_t> dcs;
  return dcs;
}

void Reference(const DCState& s, int delta) {
  // The bitmap is left out on purpose: it is not counted but tied to one DC through its selectedIn
  // field. Saved states are counted as well as the current one, so each copy of a state needs its
  // own +1 and a matching -1.
  for (uint32_t h : {s.brush, s.pen, s.font, s.palette})
    if (h) SelectionCount(h) += delta;
}

uint32_t NewDC(DC::Type type, HWND hwnd) {
  uint32_t h = NewObject(Kind::DC);
  if (!h) return 0;
  DC* dc = GetDCObj(h);
  dc->type = type;
  dc->hwnd = hwnd;
  dc->state.brush = StockHandle(WHITE_BRUSH);
  dc->state.pen = StockHandle(BLACK_PEN);
  dc->state.font = StockHandle(SYSTEM_FONT);
  dc->state.palette = StockHandle(DEFAULT_PALETTE);
  if (type == DC::Memory) {
    // RestoreDC falls back to this same handle. Stock bitmaps do not get selectedIn set here, so
    // several memory DCs can hold one at the same time.
    dc->state.bitmap = StockHandle(9);
  }
  Reference(dc->state, +1);
  return h;
}

void ReleaseState(DCState& s, uint32_t hdc) {
  Reference(s, -1);
  // The tie is cleared only if this DC holds it; a bitmap that belongs to another DC keeps its
  // owner.
  if (Bitmap* b = GetBitmap(s.bitmap); b && b->selectedIn == hdc && !IsStock(s.bitmap))
    b->selectedIn = 0;
}

void DestroyDC(uint32_t h) {
  DC* dc = GetDCObj(h);
  if (!dc) return;
  // Pending drawing is presented first, while the DC still has its window and dirty area. After
  // FreeObject at the end, `dc` must not be used.
  FlushDC(*dc);
  // Saved states hold no selection of the bitmap; only the current one does.
  for (DCState& s : dc->saved) Reference(s, -1);
  ReleaseState(dc->state, h);
  auto& open = OpenWindowDCs();
  open.erase(std::remove(open.begin(), open.end(), h), open.end());
  FreeObject(h);
}

}  // namespace

int ColorToMono(COLORREF c) {
  int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
  // The weights add up to 100, so the threshold is a brightness of 128. Pure green gives 255 * 59
  // = 15045, above 12800, and becomes white; pure red gives 7650 and becomes black.
  return (r * 30 + g * 59 + b * 11) >= 128 * 100 ? 1 : 0;
}

uint32_t ColorToPixel(DC* dc, COLORREF c) {
  uint32_t pixel = 0;
  // A high byte of 1 marks a palette index in the low 16 bits. An index past the palette's end
  // leaves the pixel black. Without a DC there is no palette to look in, and the value is read as
  // plain RGB.
  if ((c >> 24) == 0x01 && dc) {
    Palette* p = GetPalette(dc->state.palette);
    uint32_t i = c & 0xFFFF;
    if (p && i < p->entries.size()) {
      const PALETTEENTRY& e = p->entries[i];
      pixel = (uint32_t{e.peRed} << 16) | (uint32_t{e.peGreen} << 8) | e.peBlue;
    }
  } else {
    // Red and blue change places: COLORREF 0x0000FF, red, becomes pixel 0xFF0000.
    pixel = (uint32_t{GetRValue(c)} << 16) | (uint32_t{GetGValue(c)} << 8) | GetBValue(c);
  }
  // The see-through value is the driver's: the colour asked for is drawn one step of blue off.
  return pixel == kSeeThroughPixel ? pixel ^ 1u : pixel;
}

// Finds the pixels a DC draws into and the rectangles drawing may touch. The clips come out in the
// coordinates of those pixels, with the DC's origin already added. True with no clips is a valid
// result, meaning that nothing is visible. The target holds raw pointers, so it must not outlive
// the bitmap or canvas behind it.
bool GetTarget(uint32_t hdc, Target& t) {
  DC* dc = GetDCObj(hdc);
  if (!dc) return false;
  t = Target();
  t.dc = dc;
  RECT device;
  if (dc->type == DC::Memory) {
    Bitmap* b = GetBitmap(dc->state.bitmap);
    if (!b) return false;
    t.bits = b->Bits();
    t.width = b->width;
    t.height = b->height;
    t.stride = b->stride;
    t.bpp = b->bpp;
    device = {0, 0, b->width, b->height};
  } else if (dc->type == DC::Window) {
    internal::WindowCanvas canvas;
    if (!internal::GetWindowCanvas(dc->hwnd, canvas) || !canvas.store.pixels) return false;
    t.bits = reinterpret_cast<uint8_t*>(canvas.store.pixels);
    t.width = canvas.store.width;
    t.height = canvas.store.height;
    // The canvas counts its stride in pixels; a target's is in bytes, as a bitmap's is.
    t.stride = canvas.store.stride * 4;
    t.bpp = 32;
    t.origin = canvas.origin;
    t.topLevel = canvas.topLevel.value;
    RECT store{0, 0, t.width, t.height};
    // A window clipped away entirely gets an empty device area, which adds no clip below.
    if (!Intersect(device, canvas.clip, store)) device = {};
  } else {
    return false;  // the screen is read, not drawn into
  }
  if (!dc->state.clipped) {
    if (device.right > device.left && device.bottom > device.top) t.clips.push_back(device);
  } else {
    for (const RECT& c : dc->state.clip) {
      // The DC's clip is kept relative to its origin. With origin (10, 20), a clip of 0,0,50,50
      // becomes 10,20,60,70, and a 40 x 40 store cuts it to 10,20,40,40.
      RECT moved{c.left + t.origin.x, c.top + t.origin.y, c.right + t.origin.x,
                 c.bottom + t.origin.y};
      RECT r;
      if (Intersect(r, moved, device)) t.clips.push_back(r);
    }
  }
  return true;
}

void MarkDirty(Target& t, const RECT& r) {
  // Memory DCs have nothing to present, so they gather no dirty area.
  if (!t.dc || t.dc->type != DC::Window || r.right <= r.left || r.bottom <= r.top) return;
  DC& dc = *t.dc;
  if (!dc.hasDirty) {
    dc.dirty = r;
    dc.hasDirty = true;
  } else {
    // One bounding box is kept, not a list: 0,0,10,10 and 90,90,100,100 together give 0,0,100,100.
    // It is passed to PresentCanvas as it stands, so the DC's origin has to be in it already.
    dc.dirty.left = std::min(dc.dirty.left, r.left);
    dc.dirty.top = std::min(dc.dirty.top, r.top);
    dc.dirty.right = std::max(dc.dirty.right, r.right);
    dc.dirty.bottom = std::max(dc.dirty.bottom, r.bottom);
  }
}

void FlushDC(DC& dc) {
  if (dc.type != DC::Window || !dc.hasDirty) return;
  // The mark is cleared before the lookup, so drawing for a window that no longer has a canvas is
  // dropped and not tried again. The canvas is fetched anew because the window may have changed
  // since the drawing.
  dc.hasDirty = false;
  internal::WindowCanvas canvas;
  if (internal::GetWindowCanvas(dc.hwnd, canvas))
    internal::PresentCanvas(canvas.topLevel, dc.dirty);
}

}  // namespace platform::gdi

using namespace platform::gdi;

HDC GetDC(HWND hwnd) {
  // A screen DC is not put in the open list, as it never has anything to flush.
  if (!hwnd) return HDC(NewDC(DC::Screen, hwnd));
  platform::internal::WindowCanvas canvas;
  // The canvas is fetched just to learn that the window has one; GetTarget fetches it again for
  // each use.
  if (!platform::internal::GetWindowCanvas(hwnd, canvas)) return HDC();
  uint32_t h = NewDC(DC::Window, hwnd);
  if (h) OpenWindowDCs().push_back(h);
  return HDC(h);
}

int ReleaseDC(HWND hwnd, HDC hdc) {
  DC* dc = GetDCObj(hdc.value);
  // The window argument is not looked at. Memory DCs are turned away here and go through DeleteDC;
  // for a window DC, DestroyDC also presents what was drawn.
  if (!dc || dc->type == DC::Memory) return 0;
  DestroyDC(hdc.value);
  return 1;
}

HDC CreateCompatibleDC(HDC hdc) {
  // A null handle is accepted, a bad one is not. The given DC is only checked: the new one starts
  // from the defaults and takes over none of its attributes.
  if (hdc && !GetDCObj(hdc.value)) return HDC();
  return HDC(NewDC(DC::Memory, HWND()));
}

BOOL DeleteDC(HDC hdc) {
  DC* dc = GetDCObj(hdc.value);
  if (!dc) return FALSE;
  DestroyDC(hdc.value);
  return TRUE;
}

void GdiFlush() {
  for (uint32_t h : OpenWindowDCs())
    if (DC* dc = GetDCObj(h)) FlushDC(*dc);
}

int SaveDC(HDC hdc) {
  DC* dc = GetDCObj(hdc.value);
  if (!dc) return 0;
  // The copy needs references of its own, which RestoreDC or DestroyDC gives back. The result is
  // the new depth, so levels count from 1.
  dc->saved.push_back(dc->state);
  Reference(dc->state, +1);
  return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int saved) {
  DC* dc = GetDCObj(hdc.value);
  if (!dc) return FALSE;
  // Negative values count back from the newest: with three states saved, -1 gives 3 + 1 - 1 = 3
  // and -3 gives 1. Zero falls outside the range below and fails.
  int level = saved < 0 ? static_cast<int>(dc->saved.size()) + 1 + saved : saved;
  if (level < 1 || level > static_cast<int>(dc->saved.size())) return FALSE;
  // This has to be a copy, because the resize below destroys the saved entry. The wanted level and
  // those above it all go, so each gives up its references.
  DCState restored = dc->saved[level - 1];
  for (size_t i = level - 1; i < dc->saved.size(); ++i) Reference(dc->saved[i], -1);
  dc->saved.resize(level - 1);
  // Objects deleted meanwhile cannot come back; their places take the defaults.
  if (!GetBrush(restored.brush)) restored.brush = StockHandle(WHITE_BRUSH);
  if (!GetPen(restored.pen)) restored.pen = StockHandle(BLACK_PEN);
  if (!GetFont(restored.font)) restored.font = StockHandle(SYSTEM_FONT);
  if (!GetPalette(restored.palette)) restored.palette = StockHandle(DEFAULT_PALETTE);
  if (dc->type == DC::Memory) {
    Bitmap* b = GetBitmap(restored.bitmap);
    // A saved state has no hold on its bitmap, so another DC may have taken it since; the stock
    // one then replaces it.
    if (!b || (b->selectedIn && b->selectedIn != hdc.value)) restored.bitmap = StockHandle(9);
  }
  // The old state is released before the new one claims its bitmap. If both name the same bitmap,
  // the reverse order would clear the claim just made.
  ReleaseState(dc->state, hdc.value);
  dc->state = restored;
  Reference(dc->state, +1);
  if (Bitmap* b = GetBitmap(dc->state.bitmap); b && !IsStock(dc->state.bitmap))
    b->selectedIn = hdc.value;
  return TRUE;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
  DC* dc = GetDCObj(hdc.value);
  uint32_t h = object.value;
  if (!dc) return HGDIOBJ();
  uint32_t* slot = nullptr;
  switch (KindOf(h)) {
    case Kind::Bitmap: {
      if (dc->type != DC::Memory) return HGDIOBJ();
      Bitmap* b = GetBitmap(h);
      // A bitmap can be in one DC at a time. Selecting it again into the same DC is allowed: the
      // old tie is cleared first and then set anew, so this order matters.
      if (b->selectedIn && b->selectedIn != hdc.value) return HGDIOBJ();
      uint32_t old = dc->state.bitmap;
      if (Bitmap* ob = GetBitmap(old); ob && !IsStock(old)) ob->selectedIn = 0;
      dc->state.bitmap = h;
      if (!IsStock(h)) b->selectedIn = hdc.value;
      return HGDIOBJ(old);
    }
    case Kind::Brush:
      slot = &dc->state.brush;
      break;
    case Kind::Pen:
      slot = &dc->state.pen;
      break;
    case Kind::Font:
      slot = &dc->state.font;
      break;
    case Kind::Region:
      // A region gives back the kind of clip, not an earlier handle. Its rectangles are copied, so
      // it takes no selection count.
      return HGDIOBJ(static_cast<uint32_t>(SelectClipRgn(hdc, HRGN(h))));
    default:
      // Palettes and handles of no known object end up here and change nothing.
      return HGDIOBJ();
  }
  uint32_t old = *slot;
  // Selecting the object already in the slot leaves its count unchanged, and counting up first
  // keeps it from dropping in between.
  SelectionCount(h) += 1;
  SelectionCount(old) -= 1;
  *slot = h;
  return HGDIOBJ(old);
}

namespace {
// An attribute of the DC's current state, or `fail` for a handle that is no DC.
template <class T>
T Attribute(HDC hdc, T DCState::*field, T fail) {
  // The member pointer picks the field, so one lookup and one failure rule serve the getters
  // below, each with its own `fail` value.
  DC* dc = GetDCObj(hdc.value);
  return dc ? dc->state.*field : fail;
}
// Sets an attribute and gives the value it replaced.
template <class T>
T SetAttribute(HDC hdc, T DCState::*field, T value, T fail) {
  DC* dc = GetDCObj(hdc.value);
  if (!dc) return fail;
  T old = dc->state.*field;
  dc->state.*field = value;
  return old;
}
}  // namespace

COLORREF SetTextColor(HDC hdc, COLORREF color) {
  return SetAttribute(hdc, &DCState::textColor, color, CLR_INVALID);
}
COLORREF GetTextColor(HDC hdc) {
  return Attribute(hdc, &DCState::textColor, COLORREF{0});
}
COLORREF SetBkColor(HDC hdc, COLORREF color) {
  return SetAttribute(hdc, &DCState::bkColor, color, CLR_INVALID);
}
COLORREF GetBkColor(HDC hdc) {
  return Attribute(hdc, &DCState::bkColor, COLORREF{0});
}
int SetBkMode(HDC hdc, int mode) {
  // Zero is no valid mode, so it can report a failure without being mistaken for the previous
  // mode.
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  return SetAttribute(hdc, &DCState::bkMode, mode, 0);
}
int GetBkMode(HDC hdc) {
  return Attribute(hdc, &DCState::bkMode, 0);
}
UINT SetTextAlign(HDC hdc, UINT align) {
  return SetAttribute(hdc, &DCState::textAlign, align, GDI_ERROR);
}
UINT GetTextAlign(HDC hdc) {
  return Attribute(hdc, &DCState::textAlign, GDI_ERROR);
}
int SetROP2(HDC hdc, int rop2) {
  if (rop2 < R2_BLACK || rop2 > R2_WHITE) return 0;
  return SetAttribute(hdc, &DCState::rop2, rop2, 0);
}
int GetROP2(HDC hdc) {
  return Attribute(hdc, &DCState::rop2, 0);
}

COLORREF GetNearestColor(HDC hdc, COLORREF color) {
  DC* dc = GetDCObj(hdc.value);
  if (!dc) return CLR_INVALID;
  if (dc->type == DC::Memory) {
    Bitmap* b = GetBitmap(dc->state.bitmap);
    if (b && b->bpp == 1) return ColorToMono(color) ? RGB(255, 255, 255) : RGB(0, 0, 0);
  }
  // The way to a pixel and back resolves palette indices to RGB and shows the one-step blue shift
  // of the see-through colour.
  return PixelToColor(ColorToPixel(dc, color));
}

int GetDeviceCaps(HDC hdc, int index) {
  DC* dc = GetDCObj(hdc.value);
  if (!dc) return 0;
  // The figures come from the screen for memory DCs too. A monochrome bitmap changes just the bits
  // per pixel and the number of colours.
  platform::ScreenInfo screen = platform::CurrentDriver().Screen();
  bool mono = false;
  if (dc->type == DC::Memory) {
    Bitmap* b = GetBitmap(dc->state.bitmap);
    mono = b && b->bpp == 1;
  }
  switch (index) {
    case DRIVERVERSION:
      return 0x030A;
    case TECHNOLOGY:
      return DT_RASDISPLAY;
    case HORZSIZE:
      // Pixels to millimetres at 25.4 per inch, scaled by ten to stay in integers: 1024 pixels at
      // 96 dpi give 1024 * 254 / 960, rounded to 271.
      return MulDiv(screen.width, 254, screen.dpiX * 10);
    case VERTSIZE:
      return MulDiv(screen.height, 254, screen.dpiY * 10);
    case HORZRES:
      return screen.width;
    case VERTRES:
      return screen.height;
    case BITSPIXEL:
      return mono ? 1 : screen.bitsPerPixel;
    case PLANES:
      return 1;
    case NUMBRUSHES:
      return -1;
    case NUMPENS:
      return -1;
    case NUMFONTS:
      return 0;
    case NUMCOLORS:
      return mono ? 2 : screen.palette ? 20 : -1;
    case TEXTCAPS:
      return 0;
    case CLIPCAPS:
      return 1;
    case RASTERCAPS:
      return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV |
             (screen.palette ? RC_PALETTE : 0);
    case ASPECTX:
      return screen.dpiX;
    case ASPECTY:
      return screen.dpiY;
    case ASPECTXY: {
      // The diagonal of the two resolutions, rounded: 96 by 96 gives 135.76, so 136.
      double d = std::hypot(double(screen.dpiX), double(screen.dpiY));
      return static_cast<int>(d + 0.5);
    }
    case LOGPIXELSX:
      return screen.dpiX;
    case LOGPIXELSY:
      return screen.dpiY;
    case SIZEPALETTE:
      return screen.palette ? 256 : 0;
    case NUMRESERVED:
      return screen.palette ? 20 : 0;
    case COLORRES:
      return screen.palette ? 18 : 24;
    default:
      return 0;
  }
}

int SelectClipRgn(HDC hdc, HRGN rgn) {
  DC* dc = GetDCObj(hdc.value);
  if (!dc) return ERROR;
  // No region means no clip at all, whereas an empty region below sets `clipped` with no
  // rectangles and stops all drawing.
  if (!rgn) {
    dc->state.clipped = false;
    dc->state.clip.clear();
    return SIMPLEREGION;
  }
  if (!GetRegion(rgn.value)) return ERROR;
  dc->state.clipped = true;
  // The DC keeps rectangles, not the handle, so changing or deleting the region later does not
  // affect the clip.
  dc->state.clip = RegionRects(rgn.value);
  size_t n = dc->state.clip.size();
  return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

namespace {
// The clip of a DC without a clip region of its own: all of its device, in DC coordinates.
std::vector<RECT> DeviceClip(HDC hdc) {
  Target t;
  // The caller must have checked the handle, as it is used here without a test.
  DC* dc = GetDCObj(hdc.value);
  bool was = dc->state.clipped;
  // GetTarget applies the DC's clip, so the flag is lowered for the call and put back before
  // returning; the stored rectangles stay untouched. A screen DC, which GetTarget refuses, takes
  // the driver's screen size instead.
  dc->state.clipped = false;
  std::vector<RECT> out;
  if (GetTarget(hdc.value, t)) {
    for (RECT r : t.clips) {
      // Target clips include the origin; taking it off gives the coordinates in which the DC
      // stores its own clip.
      OffsetRect(&r, -t.origin.x, -t.origin.y);
      out.push_back(r);
    }
  } else if (dc->type == DC::Screen) {
    platform::ScreenInfo s = platform::CurrentDriver().Screen();
    out.push_back({0, 0, s.width, s.height});
  }
  dc->state.clipped = was;
  return out;
}

int ClipKind(const std::vector<RECT>& clip) {
  return clip.empty() ? NULLREGION : clip.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}
}  // namespace

namespace {
// Narrows the DC's clip by one rectangle; a DC without a clip starts from all of its device.
int NarrowClip(HDC hdc, const RECT& r,
               std::vector<RECT> (*narrow)(const std::vector<RECT>&, const RECT&)) {
  DC* dc = GetDCObj(hdc.value);
  if (!dc) return ERROR;
  if (!dc->state.clipped) {
    // From here on the clip is a fixed list of rectangles and does not grow with the window. A 100
    // x 80 memory DC intersected with 10,10,200,50 ends up with 10,10,100,50.
    dc->state.clip = DeviceClip(hdc);
    dc->state.clipped = true;
  }
  dc->state.clip = narrow(dc->state.clip, r);
  return ClipKind(dc->state.clip);
}
}  // namespace

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  return NarrowClip(hdc, RECT{left, top, right, bottom}, ClipIntersectRect);
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
  return NarrowClip(hdc, RECT{left, top, right, bottom}, ClipExcludeRect);
}

int GetClipBox(HDC hdc, RECT* rect) {
  DC* dc = GetDCObj(hdc.value);
  if (!dc || !rect) return ERROR;
  // Gives the clip's bounding box in DC coordinates. The very large rectangle leaves ordinary
  // clips whole and cuts coordinates beyond 2^28 either way.
  std::vector<RECT> clip =
      dc->state.clipped
          ? ClipIntersectRect(dc->state.clip, {-(1 << 28), -(1 << 28), 1 << 28, 1 << 28})
          : DeviceClip(hdc);
  if (dc->state.clipped) {
    // Limit a clip region to the device as well.
    std::vector<RECT> device = DeviceClip(hdc);
    std::vector<RECT> both;
    // Pairs each device rectangle with each clip rectangle, so the returned kind counts the pieces
    // left after the cut.
    for (const RECT& d : device)
      for (const RECT& r : ClipIntersectRect(clip, d)) both.push_back(r);
    clip = both;
  }
  // UnionRect ignores an empty rectangle, so starting from one lets the first piece set the box.
  // Pieces 0,0,10,10 and 50,50,60,60 give 0,0,60,60 and COMPLEXREGION; with no pieces the box
  // stays empty.
  SetRectEmpty(rect);
  for (const RECT& r : clip) UnionRect(rect, rect, &r);
  return ClipKind(clip);
}

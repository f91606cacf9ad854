// Regions over pixman, clip lists, and the rectangle helpers.
#include <pixman.h>

#include <algorithm>

#include "gdi/gdi_internal.h"

namespace platform::gdi {

// Ties pixman's init and fini to the object's lifetime, so a local or shared region frees its
// boxes on every exit path. Copying is deleted because a memberwise copy would leave two objects
// freeing the same box storage.
struct RegionData {
  pixman_region32_t r;
  RegionData() { pixman_region32_init(&r); }
  ~RegionData() { pixman_region32_fini(&r); }
  RegionData(const RegionData&) = delete;
  RegionData& operator=(const RegionData&) = delete;
};

namespace {

// Null covers both an unknown handle and a region object whose data has not been attached yet, so
// callers need one check.
pixman_region32_t* Of(uint32_t h) {
  Region* r = GetRegion(h);
  return r && r->data ? &r->data->r : nullptr;
}

// The region must already be initialised, since its old storage is released first. Corners out of
// order yield an empty region here; SetRectRgn sorts them beforehand.
void SetRectOf(pixman_region32_t* r, int left, int top, int right, int bottom) {
  pixman_region32_fini(r);
  // From the corners: a width taken as right - left would overflow for the largest rectangles.
  pixman_box32_t box{left, top, right, bottom};
  if (right <= left || bottom <= top)
    pixman_region32_init(r);
  else
    pixman_region32_init_with_extents(r, &box);
}

int KindOf(pixman_region32_t* r) {
  int n = pixman_region32_n_rects(r);
  return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Copies the boxes out because pixman's pointer refers to the region's own storage and goes stale
// once the region changes.
std::vector<RECT> Rects(pixman_region32_t* r) {
  int n = 0;
  pixman_box32_t* boxes = pixman_region32_rectangles(r, &n);
  std::vector<RECT> out;
  out.reserve(n);
  for (int i = 0; i < n; ++i) out.push_back({boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2});
  return out;
}

// Replaces the region with the union of the rectangles, which may overlap. Empty or inverted ones
// are dropped first, and an empty list gives an empty region.
void FromRects(pixman_region32_t* r, const std::vector<RECT>& rects) {
  std::vector<pixman_box32_t> boxes;
  for (const RECT& c : rects)
    if (c.right > c.left && c.bottom > c.top) boxes.push_back({c.left, c.top, c.right, c.bottom});
  pixman_region32_fini(r);
  pixman_region32_init_rects(r, boxes.data(), static_cast<int>(boxes.size()));
}

}  // namespace

// Rectangles are half-open, so touching edges do not intersect: {0,0,10,10} and {10,0,20,10} give
// left 10 and right 10, hence false and a zeroed out. Each field is computed from the same field
// of a and b, so out may alias either input.
bool Intersect(RECT& out, const RECT& a, const RECT& b) {
  out.left = std::max(a.left, b.left);
  out.top = std::max(a.top, b.top);
  out.right = std::min(a.right, b.right);
  out.bottom = std::min(a.bottom, b.bottom);
  if (out.right <= out.left || out.bottom <= out.top) {
    out = RECT{};
    return false;
  }
  return true;
}

// Clips entry by entry, keeping the order and dropping what falls outside. Nothing is merged, so
// entries that overlapped before may still overlap.
std::vector<RECT> ClipIntersectRect(const std::vector<RECT>& clip, const RECT& r) {
  std::vector<RECT> out;
  for (const RECT& c : clip) {
    RECT i;
    if (Intersect(i, c, r)) out.push_back(i);
  }
  return out;
}

ClipList ClipIntersectRect(const ClipList& clip, const RECT& r) {
  ClipList out;
  for (const RECT& c : clip) {
    RECT i;
    if (Intersect(i, c, r)) out.push_back(i);
  }
  return out;
}

// Goes through a region because cutting a hole can split one rectangle into several: {0,0,10,10}
// without {2,2,4,4} becomes a top band, left and right pieces, and a bottom band. Overlaps in the
// input are merged on the way.
std::vector<RECT> ClipExcludeRect(const std::vector<RECT>& clip, const RECT& r) {
  RegionData a, b;
  FromRects(&a.r, clip);
  SetRectOf(&b.r, r.left, r.top, r.right, r.bottom);
  pixman_region32_subtract(&a.r, &a.r, &b.r);
  return Rects(&a.r);
}

// An unknown handle and an empty region both return an empty list.
std::vector<RECT> RegionRects(uint32_t hrgn) {
  pixman_region32_t* r = Of(hrgn);
  return r ? Rects(r) : std::vector<RECT>();
}

}  // namespace platform::gdi

using namespace platform::gdi;

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  uint32_t h = NewObject(Kind::Region);
  if (!h) return HRGN();
  // Must come before SetRectRgn, which silently does nothing while the region has no data.
  GetRegion(h)->data = std::make_shared<RegionData>();
  SetRectRgn(HRGN(h), left, top, right, bottom);
  return HRGN(h);
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
  if (!rect) return HRGN();
  return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

void SetRectRgn(HRGN rgn, int left, int top, int right, int bottom) {
  if (pixman_region32_t* r = Of(rgn.value)) {
    // Either corner may come first, as the rectangle is normalised.
    SetRectOf(r, std::min(left, right), std::min(top, bottom), std::max(left, right),
              std::max(top, bottom));
  }
}

// The destination must be an existing region; its old content is replaced and may also serve as a
// source. An unknown mode returns ERROR and leaves it untouched.
int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode) {
  pixman_region32_t* d = Of(dest.value);
  pixman_region32_t* a = Of(src1.value);
  if (!d || !a) return ERROR;
  // Handled before src2 is looked up, so a copy works with no valid second source.
  if (mode == RGN_COPY) {
    pixman_region32_copy(d, a);
    return KindOf(d);
  }
  pixman_region32_t* b = Of(src2.value);
  if (!b) return ERROR;
  switch (mode) {
    case RGN_AND:
      pixman_region32_intersect(d, a, b);
      break;
    case RGN_OR:
      pixman_region32_union(d, a, b);
      break;
    case RGN_DIFF:
      pixman_region32_subtract(d, a, b);
      break;
    case RGN_XOR: {
      // Both differences go into temporaries because d may be the same region as a or b. For
      // {0,0,10,10} and {5,0,15,10} they are {0,0,5,10} and {10,0,15,10}, and their union is a
      // COMPLEXREGION.
      RegionData ab, ba;
      pixman_region32_subtract(&ab.r, a, b);
      pixman_region32_subtract(&ba.r, b, a);
      pixman_region32_union(d, &ab.r, &ba.r);
      break;
    }
    default:
      return ERROR;
  }
  return KindOf(d);
}

// Empty regions are matched by count first, because pixman also compares extents and two empty
// regions can hold different ones.
BOOL EqualRgn(HRGN a, HRGN b) {
  pixman_region32_t* ra = Of(a.value);
  pixman_region32_t* rb = Of(b.value);
  if (!ra || !rb) return FALSE;
  // pixman keeps regions in a canonical band form, so equal areas have equal rectangles.
  if (pixman_region32_n_rects(ra) == 0 && pixman_region32_n_rects(rb) == 0) return TRUE;
  return pixman_region32_equal(ra, rb) ? TRUE : FALSE;
}

int OffsetRgn(HRGN rgn, int dx, int dy) {
  pixman_region32_t* r = Of(rgn.value);
  if (!r) return ERROR;
  pixman_region32_translate(r, dx, dy);
  return KindOf(r);
}

// On ERROR the box is left as it was; an empty region zeroes it.
int GetRgnBox(HRGN rgn, RECT* box) {
  pixman_region32_t* r = Of(rgn.value);
  if (!r || !box) return ERROR;
  if (pixman_region32_n_rects(r) == 0) {
    *box = RECT{};
    return NULLREGION;
  }
  pixman_box32_t* e = pixman_region32_extents(r);
  *box = RECT{e->x1, e->y1, e->x2, e->y2};
  return KindOf(r);
}

BOOL PtInRegion(HRGN rgn, int x, int y) {
  pixman_region32_t* r = Of(rgn.value);
  return r && pixman_region32_contains_point(r, x, y, nullptr) ? TRUE : FALSE;
}

// Partial overlap is enough for TRUE. Inverted corners are not sorted here, unlike in SetRectRgn,
// and count as no hit.
BOOL RectInRegion(HRGN rgn, const RECT* rect) {
  pixman_region32_t* r = Of(rgn.value);
  if (!r || !rect || rect->right <= rect->left || rect->bottom <= rect->top) return FALSE;
  pixman_box32_t box{rect->left, rect->top, rect->right, rect->bottom};
  return pixman_region32_contains_rectangle(r, &box) != PIXMAN_REGION_OUT ? TRUE : FALSE;
}

// Paints one rectangle at a time. An empty region draws nothing and still succeeds.
BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush) {
  pixman_region32_t* r = Of(rgn.value);
  if (!r || !GetDCObj(hdc.value) || !GetBrush(brush.value)) return FALSE;
  for (const RECT& c : Rects(r)) PatBltBrush(hdc.value, c, brush.value, PATCOPY);
  return TRUE;
}

BOOL PaintRgn(HDC hdc, HRGN rgn) {
  DC* dc = GetDCObj(hdc.value);
  if (!dc) return FALSE;
  return FillRgn(hdc, rgn, HBRUSH(dc->state.brush));
}

// Relies on a region's rectangles never overlapping, as a pixel covered twice would be inverted
// back.
BOOL InvertRgn(HDC hdc, HRGN rgn) {
  pixman_region32_t* r = Of(rgn.value);
  if (!r || !GetDCObj(hdc.value)) return FALSE;
  for (const RECT& c : Rects(r)) PatBltBrush(hdc.value, c, 0, DSTINVERT);
  return TRUE;
}

// ---- Rectangles ----

void SetRect(RECT* rect, int left, int top, int right, int bottom) {
  if (rect) *rect = RECT{left, top, right, bottom};
}

void SetRectEmpty(RECT* rect) {
  if (rect) *rect = RECT{};
}

void CopyRect(RECT* dest, const RECT* src) {
  if (dest && src) *dest = *src;
}

// Null counts as empty, which UnionRect depends on before it dereferences its inputs.
BOOL IsRectEmpty(const RECT* r) {
  return !r || r->right <= r->left || r->bottom <= r->top ? TRUE : FALSE;
}

// Compares coordinates, not area, so two empty rectangles at different positions are unequal.
BOOL EqualRect(const RECT* a, const RECT* b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right &&
                 a->bottom == b->bottom
             ? TRUE
             : FALSE;
}

// Right and bottom edges are outside: in {0,0,10,10}, x = 9 hits and x = 10 misses.
BOOL PtInRect(const RECT* r, POINT pt) {
  return r && pt.x >= r->left && pt.x < r->right && pt.y >= r->top && pt.y < r->bottom ? TRUE
                                                                                       : FALSE;
}

BOOL IntersectRect(RECT* dest, const RECT* a, const RECT* b) {
  if (!dest) return FALSE;
  if (!a || !b) {
    *dest = RECT{};
    return FALSE;
  }
  RECT out;
  bool any = Intersect(out, *a, *b);
  *dest = out;
  return any ? TRUE : FALSE;
}

// Gives the bounding box, which can include area in neither input: {0,0,2,2} and {8,8,10,10} give
// {0,0,10,10}. An empty input is ignored, so its coordinates do not stretch the result.
BOOL UnionRect(RECT* dest, const RECT* a, const RECT* b) {
  if (!dest) return FALSE;
  bool emptyA = IsRectEmpty(a), emptyB = IsRectEmpty(b);
  if (emptyA && emptyB) {
    *dest = RECT{};
    return FALSE;
  }
  if (emptyA) {
    *dest = *b;
    return TRUE;
  }
  if (emptyB) {
    *dest = *a;
    return TRUE;
  }
  *dest = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
               std::max(a->bottom, b->bottom)};
  return TRUE;
}

// Each side moves, so the width changes by twice dx. Negative values shrink and can invert the
// rectangle: {0,0,10,10} by -6 becomes {6,6,4,4}, which IsRectEmpty reports as empty.
void InflateRect(RECT* rect, int dx, int dy) {
  if (!rect) return;
  rect->left -= dx;
  rect->top -= dy;
  rect->right += dx;
  rect->bottom += dy;
}

void OffsetRect(RECT* rect, int dx, int dy) {
  if (!rect) return;
  rect->left += dx;
  rect->top += dy;
  rect->right += dx;
  rect->bottom += dy;
}

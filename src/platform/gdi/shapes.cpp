// Rectangles, frames, lines, ellipses and single pixels, as controls draw them.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "gdi/gdi_internal.h"

namespace platform::gdi {

// Turns shape calls into fills of upright rectangles. Brush work goes to PatBltBrush in DC
// coordinates, while pen and pixel work goes to FillSolid in target coordinates, after the
// target's origin is added. Pen shapes begin with StartPen, which resolves the DC's pen, colour
// and raster operation into a PenDraw; callers draw with it through PenFill or PenLine if its ok
// flag is set. The current position in the DC's state links MoveTo, MoveToEx and LineTo.
uint32_t Rop2ToCode(int rop2) {
  // Binary table bit (pen << 1 | dest) spread over the ternary table (pen << 2 | src << 1 | dest).
  uint32_t table = static_cast<uint32_t>(rop2 - 1) & 0xF;
  uint32_t code = 0;
  for (int i = 0; i < 8; ++i) {
    int p = (i >> 2) & 1, d = i & 1;
    // For R2_COPYPEN (13) the table is 12, binary 1100, so the bits with p = 1 are set and the
    // code is 0xF0. For R2_NOT (6) it is 5, so the bits with d = 0 are set, giving 0x55. The
    // source bit of i plays no part.
    if ((table >> ((p << 1) | d)) & 1) code |= 1u << i;
  }
  return code;
}

namespace {

struct PenDraw {
  Target t;
  uint32_t pixel = 0;
  uint32_t code = 0;
  int width = 1;
  int style = PS_SOLID;
  bool ok = false;
};

// Returns with ok still false when there is no target, no pen or a PS_NULL pen, so callers test ok
// before drawing.
PenDraw StartPen(HDC hdc) {
  PenDraw pd;
  if (!GetTarget(hdc.value, pd.t)) return pd;
  Pen* pen = GetPen(pd.t.dc->state.pen);
  if (!pen || pen->style == PS_NULL) return pd;
  pd.pixel =
      pd.t.bpp == 1 ? (ColorToMono(pen->color) ? 0xFFu : 0u) : ColorToPixel(pd.t.dc, pen->color);
  pd.code = Rop2ToCode(pd.t.dc->state.rop2);
  pd.width = std::max(1, pen->width);
  pd.style = pen->style;
  pd.ok = true;
  return pd;
}

// A rectangle in DC coordinates drawn with the pen.
void PenFill(PenDraw& pd, int left, int top, int right, int bottom) {
  RECT r{left + pd.t.origin.x, top + pd.t.origin.y, right + pd.t.origin.x, bottom + pd.t.origin.y};
  FillSolid(pd.t, r, pd.pixel, pd.code);
}

// Tells whether the pen is down at a step counted from the start of the line. PS_DASHDOT repeats
// every 12 steps: 0 to 5 on, 6 and 7 off, 8 on, 9 to 11 off.
bool StyleOn(int style, int step) {
  switch (style) {
    case PS_DOT:
      return step % 2 == 0;
    case PS_DASH:
      return step % 8 < 6;
    case PS_DASHDOT:
      return step % 12 < 6 || step % 12 == 8;
    case PS_DASHDOTDOT:
      return step % 14 < 6 || step % 14 == 8 || step % 14 == 11;
    default:
      return true;
  }
}

void PenLine(PenDraw& pd, int x0, int y0, int x1, int y1) {
  int half = pd.width / 2;
  bool styled = pd.style != PS_SOLID && pd.style != PS_INSIDEFRAME && pd.width == 1;
  // Unstyled horizontal and vertical lines become one fill. From (2,5) to (6,5) at width 1 pixels
  // 2 to 5 are filled; drawn the other way, pixels 3 to 6.
  if (!styled && (x0 == x1 || y0 == y1)) {
    // The end point is left out, as for every line.
    int l = std::min(x0, x1), r = std::max(x0, x1), t = std::min(y0, y1), b = std::max(y0, y1);
    if (x0 == x1 && y0 == y1) return;
    if (y0 == y1) {
      if (x1 > x0)
        r -= 1;
      else
        l += 1;
      PenFill(pd, l - half, y0 - half, r + 1 - half + pd.width - 1, y0 - half + pd.width);
    } else {
      if (y1 > y0)
        b -= 1;
      else
        t += 1;
      PenFill(pd, x0 - half, t - half, x0 - half + pd.width, b + 1 - half + pd.width - 1);
    }
    return;
  }
  int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  int x = x0, y = y0;
  // Bresenham's walk, stopping before the end point is drawn: (0,0) to (4,2) draws (0,0), (1,1),
  // (2,1) and (3,2). Skipped pixels count as steps too, which keeps the pattern in phase.
  for (int step = 0; !(x == x1 && y == y1); ++step) {
    if (!styled || StyleOn(pd.style, step))
      PenFill(pd, x - half, y - half, x - half + pd.width, y - half + pd.width);
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

}  // namespace
}  // namespace platform::gdi

using namespace platform::gdi;

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  if (!rect || !GetBrush(brush.value)) return 0;
  return PatBltBrush(hdc.value, *rect, brush.value, PATCOPY) ? 1 : 0;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  if (!rect || !GetBrush(brush.value)) return 0;
  const RECT& r = *rect;
  if (r.right <= r.left || r.bottom <= r.top) return 1;
  PatBltBrush(hdc.value, {r.left, r.top, r.right, r.top + 1}, brush.value, PATCOPY);
  PatBltBrush(hdc.value, {r.left, r.bottom - 1, r.right, r.bottom}, brush.value, PATCOPY);
  PatBltBrush(hdc.value, {r.left, r.top, r.left + 1, r.bottom}, brush.value, PATCOPY);
  PatBltBrush(hdc.value, {r.right - 1, r.top, r.right, r.bottom}, brush.value, PATCOPY);
  return 1;
}

void InvertRect(HDC hdc, const RECT* rect) {
  if (rect) PatBltBrush(hdc.value, *rect, 0, DSTINVERT);
}

void DrawFocusRect(HDC hdc, const RECT* rect) {
  Target t;
  if (!rect || !GetTarget(hdc.value, t)) return;
  const RECT& r = *rect;
  if (r.right <= r.left || r.bottom <= r.top) return;
  // Only what can reach the pixels is walked: a side far outside them costs nothing.
  RECT reach{};
  for (const RECT& c : t.clips) UnionRect(&reach, &reach, &c);
  OffsetRect(&reach, -t.origin.x, -t.origin.y);
  // Every other pixel of the border, inverted, so that drawing it twice takes it away.
  auto dot = [&](int x, int y) {
    if (((x ^ y) & 1) != 0 || !PtInRect(&reach, POINT{x, y})) return;
    RECT p{x + t.origin.x, y + t.origin.y, x + t.origin.x + 1, y + t.origin.y + 1};
    FillSolid(t, p, 0, 0x55);
  };
  const int x0 = std::max(r.left, reach.left), x1 = std::min(r.right, reach.right);
  // The sides leave out the top and bottom rows, which the first loop covers; a corner inverted
  // twice would vanish.
  const int y0 = std::max(r.top + 1, reach.top), y1 = std::min(r.bottom - 1, reach.bottom);
  for (int x = x0; x < x1; ++x) {
    dot(x, r.top);
    // In a rectangle one row high both edges are the same row, and a second pass would undo the
    // first.
    if (r.bottom - 1 > r.top) dot(x, r.bottom - 1);
  }
  for (int y = y0; y < y1; ++y) {
    dot(r.left, y);
    if (r.right - 1 > r.left) dot(r.right - 1, y);
  }
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  DC* dc = GetDCObj(hdc.value);
  if (!dc) return FALSE;
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  Pen* pen = GetPen(dc->state.pen);
  bool framed = pen && pen->style != PS_NULL;
  int inset = framed ? std::max(1, pen->width) : 0;
  // A frame takes its width from every side; without one the right and bottom edges still give up
  // a pixel. Rectangle(0, 0, 10, 8) fills 1,1 to 9,7 with a one-pixel pen and 0,0 to 9,7 with no
  // pen.
  RECT inside = framed ? RECT{left + inset, top + inset, right - inset, bottom - inset}
                       : RECT{left, top, right - 1, bottom - 1};
  Brush* brush = GetBrush(dc->state.brush);
  if (brush && brush->style != Brush::Null)
    PatBltBrush(hdc.value, inside, dc->state.brush, PATCOPY);
  if (framed) {
    PenDraw pd = StartPen(hdc);
    if (pd.ok) {
      int w = inset;
      PenFill(pd, left, top, right, top + w);
      PenFill(pd, left, bottom - w, right, bottom);
      // The side bars run between the top and bottom bars, so when the rectangle has room for the
      // frame no pixel gets the pen twice, which matters for raster operations such as XOR.
      PenFill(pd, left, top + w, left + w, bottom - w);
      PenFill(pd, right - w, top + w, right, bottom - w);
    }
  }
  return TRUE;
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  DC* dc = GetDCObj(hdc.value);
  if (!dc) return FALSE;
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  int w = right - left, h = bottom - top;
  if (w <= 0 || h <= 0) return TRUE;
  double cx = left + w / 2.0, cy = top + h / 2.0, rx = w / 2.0, ry = h / 2.0;
  // Per row the span of pixel centres inside the ellipse.
  std::vector<std::pair<int, int>> spans(h);
  // A pixel is in the row when its centre, x + 0.5, lies within half of cx. In a 4 by 4 ellipse at
  // 0,0 the first row has half = 1.32 and the span 1 to 3, the second has half = 1.94 and the span
  // 0 to 4, right ends excluded.
  for (int i = 0; i < h; ++i) {
    double yy = (top + i + 0.5 - cy) / ry;
    double v = 1.0 - yy * yy;
    if (v < 0) v = 0;
    double half = rx * std::sqrt(v);
    int l = static_cast<int>(std::ceil(cx - half - 0.5));
    int r = static_cast<int>(std::floor(cx + half - 0.5)) + 1;
    spans[i] = {std::max(l, left), std::min(r, right)};
  }
  Brush* brush = GetBrush(dc->state.brush);
  if (brush && brush->style != Brush::Null)
    for (int i = 0; i < h; ++i)
      if (spans[i].second > spans[i].first)
        PatBltBrush(hdc.value, {spans[i].first, top + i, spans[i].second, top + i + 1},
                    dc->state.brush, PATCOPY);
  PenDraw pd = StartPen(hdc);
  if (pd.ok) {
    for (int i = 0; i < h; ++i) {
      auto [l, r] = spans[i];
      if (r <= l) continue;
      // The outline: each end of the span, widened to meet the rows above and below.
      int reachL = l, reachR = r;
      // In the second row of a 4 by 4 ellipse (0 to 4, below a row of 1 to 3) reachL becomes 1 and
      // reachR 3, so pixels 0 and 3 are drawn. The first and last rows lack a neighbour and are
      // drawn whole.
      for (int j : {i - 1, i + 1}) {
        if (j < 0 || j >= h) {
          reachL = r;
          reachR = l;
          break;
        }
        reachL = std::max(reachL, std::min(spans[j].first, r));
        reachR = std::min(reachR, std::max(spans[j].second, l));
      }
      if (reachL >= reachR) {
        PenFill(pd, l, top + i, r, top + i + 1);
      } else {
        PenFill(pd, l, top + i, std::max(l + 1, reachL), top + i + 1);
        PenFill(pd, std::min(r - 1, reachR), top + i, r, top + i + 1);
      }
    }
  }
  return TRUE;
}

// Packs the old position into 16-bit halves, x low and y high, so larger coordinates are cut;
// MoveToEx hands back full values. A bad DC gives 0, the same as an old position of 0,0.
DWORD MoveTo(HDC hdc, int x, int y) {
  DC* dc = GetDCObj(hdc.value);
  if (!dc) return 0;
  POINT old = dc->state.position;
  dc->state.position = {x, y};
  return MAKELONG(static_cast<uint32_t>(old.x), static_cast<uint32_t>(old.y));
}

BOOL MoveToEx(HDC hdc, int x, int y, POINT* previous) {
  DC* dc = GetDCObj(hdc.value);
  if (!dc) return FALSE;
  if (previous) *previous = dc->state.position;
  dc->state.position = {x, y};
  return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
  DC* dc = GetDCObj(hdc.value);
  if (!dc) return FALSE;
  POINT from = dc->state.position;
  // The position moves even if the pen draws nothing. As the end point is left out, the next
  // LineTo starts on it and joined lines draw the shared point once.
  dc->state.position = {x, y};
  PenDraw pd = StartPen(hdc);
  if (pd.ok) PenLine(pd, from.x, from.y, x, y);
  return TRUE;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  Target t;
  if (!GetTarget(hdc.value, t)) return CLR_INVALID;
  uint32_t pixel = t.bpp == 1 ? (ColorToMono(color) ? 0xFFu : 0u) : ColorToPixel(t.dc, color);
  RECT r{x + t.origin.x, y + t.origin.y, x + t.origin.x + 1, y + t.origin.y + 1};
  FillSolid(t, r, pixel, 0xF0);
  if (t.bpp == 1) return (pixel & 1) ? RGB(255, 255, 255) : RGB(0, 0, 0);
  return PixelToColor(pixel);
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  Target t;
  if (!GetTarget(hdc.value, t)) return CLR_INVALID;
  int tx = x + t.origin.x, ty = y + t.origin.y;
  bool inside = false;
  for (const RECT& c : t.clips)
    if (tx >= c.left && tx < c.right && ty >= c.top && ty < c.bottom) inside = true;
  if (!inside) return CLR_INVALID;
  const uint8_t* row = t.bits + static_cast<size_t>(ty) * t.stride;
  // The leftmost pixel is the top bit of its byte: tx = 10 reads byte 1 shifted right by 5.
  if (t.bpp == 1) return ((row[tx >> 3] >> (7 - (tx & 7))) & 1) ? RGB(255, 255, 255) : RGB(0, 0, 0);
  return PixelToColor(reinterpret_cast<const uint32_t*>(row)[tx]);
}

HPEN CreatePen(int style, int width, COLORREF color) {
  if (style < PS_SOLID || style > PS_INSIDEFRAME) return HPEN();
  uint32_t h = NewObject(Kind::Pen);
  if (!h) return HPEN();
  Pen* p = GetPen(h);
  p->style = style;
  p->width = std::max(1, width);
  p->color = color;
  return HPEN(h);
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
  if (!pen) return HPEN();
  return CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}

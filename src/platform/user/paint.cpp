// Invalid areas, WM_PAINT and WM_ERASEBKGND.
#include <algorithm>

#include "platform/gdi.h"
#include "user/user_state.h"

namespace platform::user {

namespace {

// The window's rectangle moved to a zero origin: update rectangles are kept in these client
// coordinates, while rect itself counts from the parent.
RECT ClientOf(const Window* w) {
  return RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
}

// Rectangles that don't meet give a result with right below left or bottom below top, which Empty
// also counts as empty.
RECT Clip(const RECT& a, const RECT& b) {
  return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}

bool Empty(const RECT& r) {
  return r.right <= r.left || r.bottom <= r.top;
}

}  // namespace

// A null rect means the whole client area. Anything outside the client area is cut off first, so a
// request wholly outside it changes nothing, here or in the children.
void MarkInvalid(Window* w, const RECT* rect, bool erase) {
  RECT r = rect ? Clip(*rect, ClientOf(w)) : ClientOf(w);
  if (Empty(r)) return;
  if (!w->invalid) {
    w->invalid = true;
    w->update = r;
    // Counted once per window, on the change from valid to invalid; WindowToPaint skips its search
    // while the count is zero.
    ++S().invalidWindows;
  } else {
    // Grows to the box around both parts: (0,0,10,10) and (50,50,60,60) become (0,0,60,60),
    // including the area between them.
    w->update = RECT{std::min(w->update.left, r.left), std::min(w->update.top, r.top),
                     std::max(w->update.right, r.right), std::max(w->update.bottom, r.bottom)};
  }
  // Once asked for, the erase stays due until the window is validated, even if later calls pass
  // false.
  w->erase = w->erase || erase;
  // Children lie in the same pixels; without WS_CLIPCHILDREN the parent paints over them, so
  // they paint again.
  if (w->style & WS_CLIPCHILDREN) return;
  for (HWND c : w->children) {
    Window* cw = Find(c);
    if (!cw || !(cw->style & WS_VISIBLE)) continue;
    // For a child at (30,20), the parent's (10,10,50,50) becomes (-20,-10,20,30); the recursive
    // call clips it to (0,0,20,30).
    RECT inChild{r.left - cw->rect.left, r.top - cw->rect.top, r.right - cw->rect.left,
                 r.bottom - cw->rect.top};
    MarkInvalid(cw, &inChild, erase);
  }
}

void MarkValid(Window* w) {
  // Keeps invalidWindows from being lowered twice for one window.
  if (!w->invalid) return;
  w->invalid = false;
  w->erase = false;
  w->update = RECT{};
  --S().invalidWindows;
}

LRESULT EraseWithClassBrush(Window* w, HDC hdc) {
  HBRUSH brush = w->cls->wc.hbrBackground;
  if (!brush || !hdc) return 0;
  RECT r = ClientOf(w);
  FillRect(hdc, &r, brush);
  return 1;
}

}  // namespace platform::user

using namespace platform;
using namespace platform::user;

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  if (!hwnd) {
    std::vector<HWND> tops = S().topLevels;
    for (HWND h : tops)
      if (Window* w = Find(h)) MarkInvalid(w, nullptr, erase);
    return TRUE;
  }
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  MarkInvalid(w, rect, erase);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  if (!w->invalid) return TRUE;
  if (!rect) {
    MarkValid(w);
    return TRUE;
  }
  // The invalid part is kept as one rectangle: it shrinks when a band of it is validated.
  RECT& u = w->update;
  const RECT& v = *rect;
  // One rectangle can lose only a full-width or full-height strip at an edge. From (0,0,100,100),
  // validating (0,0,100,40) leaves (0,40,100,100); a corner or a middle band leaves it unchanged.
  bool coversX = v.left <= u.left && v.right >= u.right;
  bool coversY = v.top <= u.top && v.bottom >= u.bottom;
  if (coversX && coversY) {
    MarkValid(w);
  } else if (coversX) {
    if (v.top <= u.top && v.bottom > u.top)
      u.top = v.bottom;
    else if (v.bottom >= u.bottom && v.top < u.bottom)
      u.bottom = v.top;
  } else if (coversY) {
    if (v.left <= u.left && v.right > u.left)
      u.left = v.right;
    else if (v.right >= u.right && v.left < u.right)
      u.right = v.left;
  }
  if (w->invalid && Empty(u)) MarkValid(w);
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  if (rect) *rect = w->invalid ? w->update : RECT{};
  return w->invalid ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  // Calls the window procedure directly, ahead of anything queued.
  if (w->invalid && Visible(w)) SendMessage(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
  Window* w = Find(hwnd);
  if (!w || !ps) return HDC();
  *ps = PAINTSTRUCT{};
  // Read before MarkValid clears both flags.
  const bool erase = w->invalid && w->erase;
  ps->rcPaint = w->invalid ? w->update : RECT{};
  // Validate first: what the erase handler invalidates again stays invalid.
  MarkValid(w);
  HDC dc = GetDC(hwnd);
  ps->hdc = dc;
  if (!dc) return HDC();
  IntersectClipRect(dc, ps->rcPaint.left, ps->rcPaint.top, ps->rcPaint.right, ps->rcPaint.bottom);
  // Sent after the clip is set, so erasing through this DC stays inside rcPaint. A zero answer
  // leaves fErase TRUE: the background is still to be painted.
  if (erase)
    ps->fErase = SendMessage(hwnd, WM_ERASEBKGND, static_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (!ps || !ps->hdc) return FALSE;
  ReleaseDC(hwnd, ps->hdc);
  return TRUE;
}

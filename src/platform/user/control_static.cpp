// The static control: text (left, centred, right, with '&' underlines), icon, black and white
// rectangles and frames.
#include <cstdlib>

#include "platform/kernel.h"
#include "user/control_state.h"
#include "user/dialog_internal.h"

namespace platform::dialogs {

namespace {

// Shows a label, an icon, a filled rectangle or a frame, chosen by the low four bits of the window
// style. The icon handle is the only state of its own; the text stays with the window and is read
// at each paint. An icon control loads its picture from the window name at WM_CREATE, and
// STM_SETICON can exchange it later.
struct StaticState : StateOfKind<ControlKind::Static> {
  HICON icon;
};

DWORD KindOf(HWND hwnd) {
  return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & 0x0F;
}

// "#360" or "360" names an integer resource; anything else is a name.
HICON IconFromName(HINSTANCE instance, const char* name) {
  if (name == nullptr || name[0] == 0) return HICON();
  const char* digits = name[0] == '#' ? name + 1 : name;
  char* end = nullptr;
  long id = std::strtol(digits, &end, 10);
  // The whole string must be a number from 1 to 65535; "12a" and "70000" are looked up as names
  // instead.
  if (end != digits && *end == 0 && id > 0 && id < 65536)
    return LoadIcon(instance, MAKEINTRESOURCE(static_cast<int>(id)));
  return LoadIcon(instance, name);
}

void Paint(HWND hwnd, HDC dc) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
  DWORD kind = style & 0x0F;
  switch (kind) {
    case SS_ICON: {
      const StaticState* st = StateOf<StaticState>(hwnd);
      // Without an icon nothing is painted, not even a background.
      if (st && st->icon) DrawIcon(dc, 0, 0, st->icon);
      return;
    }
    case SS_BLACKRECT:
      FillRect(dc, &rc, SysColorBrush(COLOR_WINDOWFRAME));
      return;
    case SS_GRAYRECT:
      FillRect(dc, &rc, SysColorBrush(COLOR_BTNSHADOW));
      return;
    case SS_WHITERECT:
      FillRect(dc, &rc, SysColorBrush(COLOR_WINDOW));
      return;
    case SS_BLACKFRAME:
      FrameRect(dc, &rc, SysColorBrush(COLOR_WINDOWFRAME));
      return;
    case SS_GRAYFRAME:
      FrameRect(dc, &rc, SysColorBrush(COLOR_BTNSHADOW));
      return;
    case SS_WHITEFRAME:
      FrameRect(dc, &rc, SysColorBrush(COLOR_WINDOW));
      return;
    default:
      break;
  }
  HBRUSH brush = ControlColors(hwnd, dc, CTLCOLOR_STATIC);
  FillRect(dc, &rc, brush);
  // Comes after ControlColors so that the grey has the last word on the text colour.
  if (!IsWindowEnabled(hwnd)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  HGDIOBJ oldFont = SelectObject(dc, ControlFont(hwnd));
  // Left, centred and right text wraps; a kind that matches none of the three keeps 0 and gets no
  // wrap flag.
  unsigned flags = 0;
  if (kind == SS_CENTER) flags = kTextCenter | kTextWrap;
  if (kind == SS_RIGHT) flags = kTextRight | kTextWrap;
  if (kind == SS_LEFT) flags = kTextLeft | kTextWrap;
  if (style & SS_NOPREFIX) flags |= kTextNoPrefix;
  DrawControlText(dc, WindowTextOf(hwnd), rc, flags);
  SelectObject(dc, oldFont);
}

}  // namespace

LRESULT CALLBACK StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  StaticState* st = ControlStateFor<StaticState>(hwnd, message);
  if (!st) return ControlDefault(hwnd, message, wParam, lParam, Paint);
  switch (message) {
    case WM_CREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
      if (cs && (static_cast<DWORD>(cs->style) & 0x0F) == SS_ICON) {
        st->icon = IconFromName(cs->hInstance, cs->lpszName);
        // The control takes the system icon size only when an icon was loaded; otherwise it keeps
        // the size it was created with.
        if (st->icon)
          SetWindowPos(hwnd, HWND_TOP, 0, 0, GetSystemMetrics(SM_CXICON),
                       GetSystemMetrics(SM_CYICON), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return 0;
    }
    case WM_SETTEXT: {
      LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
      // An icon control does not show its text, so a new text needs no repaint there.
      if (KindOf(hwnd) != SS_ICON) InvalidateRect(hwnd, nullptr, TRUE);
      return r;
    }
    case STM_SETICON: {
      // The previous handle goes back to the caller; neither icon is destroyed here.
      HICON old = st->icon;
      st->icon = HICON(static_cast<uint32_t>(wParam));
      InvalidateRect(hwnd, nullptr, TRUE);
      return static_cast<LRESULT>(old.value);
    }
    case STM_GETICON:
      return static_cast<LRESULT>(st->icon.value);
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    default:
      return ControlDefault(hwnd, message, wParam, lParam, Paint);
  }
}

}  // namespace platform::dialogs

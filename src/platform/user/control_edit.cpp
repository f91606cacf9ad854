// The single-line edit control: a border, typing, Backspace, Delete, arrows, Home, End, Shift
// selection, a caret that does not blink (an idle field costs nothing), a text limit and
// automatic horizontal scrolling. EN_CHANGE follows every change of the text, WM_SETTEXT
// included; EN_SETFOCUS and EN_KILLFOCUS follow the focus.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "user/control_state.h"
#include "user/dialog_internal.h"

namespace platform::dialogs {

namespace {

// Keeps the field's text, selection and scroll offset in an EditState and turns window messages
// into changes of it. Typing, deleting and EM_REPLACESEL go through ReplaceSelection, which ends
// in Changed; keys and mouse moves that only shift the caret end in MovedSelection. Both scroll
// the caret into view and ask for a repaint, and Paint then draws from the state without altering
// it. The anchor and caret must stay between 0 and the text length, since they are used directly
// as string positions.
constexpr size_t kDefaultLimit = 30000;
constexpr int kMargin = 2;  // pixels between the border and the text

// Positions count bytes. An anchor equal to the caret means no selection, and the caret may lie on
// either side of the anchor.
struct EditState : StateOfKind<ControlKind::Edit> {
  std::string text;
  size_t limit = kDefaultLimit;
  size_t anchor = 0;  // where the selection started
  size_t caret = 0;   // where it ends: the caret
  int scroll = 0;     // pixels of text scrolled out at the left
  bool modified = false;
  bool mouseSelecting = false;
};

DWORD StyleOf(HWND hwnd) {
  return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
}

// Selecting leftwards puts the caret first: anchor 5 and caret 2 still mean the range from 2 to 5.
size_t SelStart(const EditState& st) {
  return std::min(st.anchor, st.caret);
}
size_t SelEnd(const EditState& st) {
  return std::max(st.anchor, st.caret);
}

// One star for each byte keeps positions in the shown string equal to positions in the text, so
// measuring, hit testing and painting need no conversion.
std::string Shown(HWND hwnd, const EditState& st) {
  if (StyleOf(hwnd) & ES_PASSWORD) return std::string(st.text.size(), '*');
  return st.text;
}

// Only the sides are inset, by 3 pixels with a border and 2 without. Paint centres the text
// vertically on its own.
RECT TextArea(HWND hwnd) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  int inset = (StyleOf(hwnd) & WS_BORDER) ? 1 + kMargin : kMargin;
  InflateRect(&rc, -inset, 0);
  return rc;
}

// Pixel offset of a character position from the text's start.
int OffsetOf(HWND hwnd, const EditState& st, size_t pos) {
  HDC dc = GetDC(hwnd);
  // The width must be measured in the font Paint uses, or the caret and the glyphs would drift
  // apart.
  HGDIOBJ old = SelectObject(dc, ControlFont(hwnd));
  int x = TextWidth(dc, std::string_view(Shown(hwnd, st)).substr(0, pos));
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return x;
}

// The character position nearest a client x.
size_t PositionAt(HWND hwnd, const EditState& st, int x) {
  RECT area = TextArea(hwnd);
  // Adding the scroll offset turns a client position into a distance from the start of the text.
  int target = x - area.left + st.scroll;
  std::string shown = Shown(hwnd, st);
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = SelectObject(dc, ControlFont(hwnd));
  size_t best = 0;
  int previous = 0;
  for (size_t i = 1; i <= shown.size(); ++i) {
    int w = TextWidth(dc, std::string_view(shown).substr(0, i));
    // The border between two positions is the middle of the character. With 8-pixel characters a
    // target of 3 is below 4 and gives position 0, while 5 gives position 1. A target left of the
    // text gives 0 and one past its end gives the text length.
    if (target < (previous + w) / 2) break;
    best = i;
    previous = w;
  }
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return best;
}

// Scrolls so that the caret is inside the field.
void ScrollToCaret(HWND hwnd, EditState& st) {
  RECT area = TextArea(hwnd);
  int width = std::max(1, static_cast<int>(area.right - area.left));
  int x = OffsetOf(hwnd, st, st.caret);
  int total = OffsetOf(hwnd, st, st.text.size());
  // A caret left of the view is placed a third of the way in, so some text before it shows. With
  // width 90, scroll 150 and the caret at 100, the scroll becomes 70 and the caret stands at pixel
  // 30.
  if (x < st.scroll) st.scroll = std::max(0, x - width / 3);
  // A caret right of the view moves to the last pixel column: at 200 with width 90 the scroll
  // becomes 111, which leaves the caret at 89.
  if (x > st.scroll + width - 1) st.scroll = x - width + 1;
  // No empty room at the right while text is scrolled out at the left.
  if (st.scroll > 0 && total - st.scroll < width - 1) st.scroll = std::max(0, total - width + 1);
  if (st.scroll < 0) st.scroll = 0;
}

// Called after the text and caret have been set. The window's own text is updated before the
// parent hears of the change, so a handler that reads it sees the new value. It goes straight to
// DefWindowProc because sending WM_SETTEXT to the window would come back through EditProc and into
// this function again.
void Changed(HWND hwnd, EditState& st) {
  st.modified = true;
  ScrollToCaret(hwnd, st);
  // Keep the window's own text the same, so GetWindowText reads it.
  DefWindowProc(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(st.text.c_str()));
  InvalidateRect(hwnd, nullptr, FALSE);
  NotifyParent(hwnd, EN_UPDATE);
  NotifyParent(hwnd, EN_CHANGE);
}

// For changes of caret or selection alone: the modified flag stays as it is and the parent is not
// told.
void MovedSelection(HWND hwnd, EditState& st) {
  ScrollToCaret(hwnd, st);
  InvalidateRect(hwnd, nullptr, FALSE);
}

std::string Filter(HWND hwnd, std::string s) {
  DWORD style = StyleOf(hwnd);
  for (char& c : s) {
    // The cast to unsigned char is needed because the character functions are undefined for
    // negative values, which bytes above 127 can be.
    if (style & ES_UPPERCASE) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (style & ES_LOWERCASE) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  // One line: stop at a line break.
  size_t nl = s.find_first_of("\r\n");
  // "ab\r\ncd" becomes "ab", and text that starts with a line break becomes empty.
  if (nl != std::string::npos) s.resize(nl);
  return s;
}

// Replaces the selection by `insert`, cut to the limit. False when nothing could change.
bool ReplaceSelection(HWND hwnd, EditState& st, const std::string& insert) {
  size_t a = SelStart(st), b = SelEnd(st);
  std::string add = Filter(hwnd, insert);
  // Room is counted as if the selection were already gone: limit 10, length 10 and 3 selected
  // characters leave room for 3. The comparison comes first because text set by the program may
  // exceed the limit, and the unsigned subtraction would then wrap to a huge number.
  size_t room = st.limit > st.text.size() - (b - a) ? st.limit - (st.text.size() - (b - a)) : 0;
  bool cut = add.size() > room;
  if (cut) {
    add.resize(room);
    NotifyParent(hwnd, EN_MAXTEXT);
  }
  // With nothing to remove and nothing to add, the text, the modified flag and EN_CHANGE are left
  // alone. A selection is still deleted even when none of the new text fits.
  if (a == b && add.empty()) {
    if (cut) MessageBeep(0);
    return false;
  }
  st.text.replace(a, b - a, add);
  // The caret ends up behind the inserted text with nothing selected.
  st.anchor = st.caret = a + add.size();
  Changed(hwnd, st);
  if (cut) MessageBeep(0);
  return true;
}

// Asked by the keyboard handlers only, so the program can still change a read-only field through
// WM_SETTEXT or EM_REPLACESEL. The style is read afresh each time, which lets EM_SETREADONLY take
// effect at the next key.
bool ReadOnly(HWND hwnd) {
  return (StyleOf(hwnd) & ES_READONLY) != 0;
}

// Movement keys work out a new caret position and share the code at the end. Delete and unhandled
// keys return before it.
void KeyDown(HWND hwnd, EditState& st, int vk) {
  bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  size_t n = st.text.size();
  size_t to = st.caret;
  switch (vk) {
    case VK_LEFT:
      // Without Shift an arrow key first collapses the selection to the side it points to: with 2
      // to 5 selected, Left goes to 2 and Right to 5, wherever the caret was.
      if (!shift && st.anchor != st.caret)
        to = SelStart(st);
      else if (to > 0)
        --to;
      break;
    case VK_RIGHT:
      if (!shift && st.anchor != st.caret)
        to = SelEnd(st);
      else if (to < n)
        ++to;
      break;
    case VK_HOME:
      to = 0;
      break;
    case VK_END:
      to = n;
      break;
    case VK_DELETE:
      if (ReadOnly(hwnd)) return;
      if (st.anchor == st.caret) {
        if (st.caret >= n) return;
        // Selects the character after the caret so that replacing the selection by nothing removes
        // it. Backspace in Char does the same with the character before.
        st.anchor = st.caret + 1;
      }
      ReplaceSelection(hwnd, st, "");
      return;
    default:
      return;
  }
  st.caret = to;
  // With Shift the anchor stays put, which is what extends the selection.
  if (!shift) st.anchor = to;
  MovedSelection(hwnd, st);
}

void Char(HWND hwnd, EditState& st, unsigned ch) {
  if (ReadOnly(hwnd)) return;
  if (ch == 8) {  // Backspace
    if (st.anchor == st.caret) {
      if (st.caret == 0) return;
      st.anchor = st.caret - 1;
    }
    ReplaceSelection(hwnd, st, "");
    return;
  }
  // Tab, Enter, Escape and other control codes also arrive as characters and must not enter the
  // text. The Delete key itself is handled in KeyDown.
  if (ch < 32 || ch == 127) return;
  ReplaceSelection(hwnd, st, std::string(1, static_cast<char>(ch)));
}

void Paint(HWND hwnd, HDC dc) {
  const EditState* state = StateOf<EditState>(hwnd);
  if (!state) return;
  const EditState& st = *state;
  RECT rc;
  GetClientRect(hwnd, &rc);
  bool enabled = IsWindowEnabled(hwnd);
  HBRUSH back = ControlColors(hwnd, dc, CTLCOLOR_EDIT);
  // Read after ControlColors, so that a text colour chosen by the parent is kept. A disabled field
  // replaces it by the grey one.
  COLORREF ink = GetTextColor(dc);
  FillRect(dc, &rc, back);
  if (StyleOf(hwnd) & WS_BORDER) FrameSolid(dc, rc, GetSysColor(COLOR_WINDOWFRAME));
  if (!enabled) ink = GetSysColor(COLOR_GRAYTEXT);
  RECT area = TextArea(hwnd);
  HGDIOBJ oldFont = SelectObject(dc, ControlFont(hwnd));
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  int y = rc.top + (rc.bottom - rc.top - tm.tmHeight) / 2;
  std::string shown = Shown(hwnd, st);
  int x0 = area.left - st.scroll;
  // The saved state brackets the clipping to the text area, which keeps scrolled text off the
  // border and margins.
  int saved = SaveDC(dc);
  IntersectClipRect(dc, area.left, rc.top + 1, area.right, rc.bottom - 1);
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_LEFT | TA_TOP);
  SetTextColor(dc, ink);
  TextOut(dc, x0, y, shown.data(), static_cast<int>(shown.size()));
  bool focused = GetFocus() == hwnd;
  size_t a = SelStart(st), b = SelEnd(st);
  // Without the focus the selection is hidden unless the style asks to keep it visible.
  if (a != b && (focused || (StyleOf(hwnd) & ES_NOHIDESEL))) {
    int left = x0 + TextWidth(dc, std::string_view(shown).substr(0, a));
    int right = x0 + TextWidth(dc, std::string_view(shown).substr(0, b));
    RECT sel{left, y, right, y + tm.tmHeight};
    FillSolid(dc, sel, GetSysColor(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    // The whole text is drawn again at the same origin, clipped to the selection. Glyphs keep
    // their exact places that way, even where the selection cuts through one.
    IntersectClipRect(dc, sel.left, sel.top, sel.right, sel.bottom);
    TextOut(dc, x0, y, shown.data(), static_cast<int>(shown.size()));
  }
  // The clip has to be lifted before the caret is drawn: a caret exactly at area.right would
  // otherwise be cut off.
  RestoreDC(dc, saved);
  if (focused) {
    int cx = x0 + TextWidth(dc, std::string_view(shown).substr(0, st.caret));
    if (cx >= area.left - 1 && cx <= area.right) {
      RECT caret{cx, y, cx + 1, y + tm.tmHeight};
      FillSolid(dc, caret, GetSysColor(COLOR_WINDOWTEXT));
    }
  }
  SelectObject(dc, oldFont);
}

}  // namespace

LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  EditState* state = ControlStateFor<EditState>(hwnd, message);
  if (!state) return ControlDefault(hwnd, message, wParam, lParam, Paint);
  EditState& st = *state;
  switch (message) {
    case WM_CREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
      // The initial text goes straight into the state, so creation neither marks the field as
      // modified nor sends EN_CHANGE.
      if (cs && cs->lpszName) st.text = Filter(hwnd, cs->lpszName);
      return 0;
    }
    case WM_GETDLGCODE:
      // Tells the dialog manager to pass characters and arrow keys on and to select the text when
      // the user tabs in. Tab and Enter stay with the dialog.
      return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_SETTEXT: {
      const char* text = reinterpret_cast<const char*>(lParam);
      // The limit holds for what the user enters, not for the program's own text.
      st.text = Filter(hwnd, text ? text : "");
      // The old positions may lie beyond the new text, so they are reset before Changed measures
      // up to the caret.
      st.anchor = st.caret = 0;
      st.scroll = 0;
      Changed(hwnd, st);
      // Has to follow Changed, which sets the flag: text from the program does not count as an
      // edit.
      st.modified = false;
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* out = reinterpret_cast<char*>(lParam);
      if (!out || wParam == 0) return 0;
      // The size in wParam includes the terminating null: with 4, "hello" is copied as "hel" and 3
      // is returned.
      size_t n = std::min(st.text.size(), static_cast<size_t>(wParam) - 1);
      std::memcpy(out, st.text.data(), n);
      out[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(st.text.size());
    case EM_LIMITTEXT: {
      // Zero restores the default limit. Text that is already longer is not cut.
      st.limit = wParam == 0 ? kDefaultLimit : static_cast<size_t>(wParam);
      return 0;
    }
    case EM_SETSEL: {
      auto start = static_cast<int32_t>(LOWORD(lParam));
      auto end = static_cast<int32_t>(HIWORD(lParam));
      size_t n = st.text.size();
      if (start < 0) {
        st.anchor = st.caret;  // no selection
      } else {
        // Positions beyond the end are clamped: 2 to 99 in a five-character text selects 2 to 5.
        st.anchor = std::min(static_cast<size_t>(start), n);
        st.caret = end < 0 ? n : std::min(static_cast<size_t>(end), n);
      }
      MovedSelection(hwnd, st);
      return 0;
    }
    case EM_GETSEL: {
      // The start is in the low word and the end in the high word, in ascending order even when
      // the caret comes first.
      return MAKELPARAM(SelStart(st), SelEnd(st));
    }
    case EM_REPLACESEL: {
      const char* text = reinterpret_cast<const char*>(lParam);
      // The text limit applies here, unlike for WM_SETTEXT. A null pointer just deletes the
      // selection.
      ReplaceSelection(hwnd, st, text ? text : "");
      return 0;
    }
    case EM_GETMODIFY:
      return st.modified;
    case EM_SETMODIFY:
      st.modified = wParam != 0;
      return 0;
    case EM_LINELENGTH:
      return static_cast<LRESULT>(st.text.size());
    case EM_SETREADONLY: {
      DWORD style = StyleOf(hwnd);
      SetWindowLong(hwnd, GWL_STYLE,
                    static_cast<LONG>(wParam ? style | ES_READONLY : style & ~ES_READONLY));
      return TRUE;
    }
    case EM_CANUNDO:
      return FALSE;
    case WM_KEYDOWN:
      KeyDown(hwnd, st, static_cast<int>(wParam));
      return 0;
    case WM_CHAR:
      Char(hwnd, st, static_cast<unsigned>(wParam));
      return 0;
    case WM_LBUTTONDOWN: {
      if (!FocusForPress(hwnd)) return 0;
      size_t pos = PositionAt(hwnd, st, MousePoint(lParam).x);
      st.caret = pos;
      if (!(wParam & MK_SHIFT)) st.anchor = pos;
      st.mouseSelecting = true;
      // With the capture, mouse moves outside the window still arrive, so dragging past an edge
      // scrolls the text. The drag ends on button release, WM_CANCELMODE or loss of focus.
      SetCapture(hwnd);
      MovedSelection(hwnd, st);
      return 0;
    }
    case WM_MOUSEMOVE: {
      if (!st.mouseSelecting) return 0;
      st.caret = PositionAt(hwnd, st, MousePoint(lParam).x);
      MovedSelection(hwnd, st);
      return 0;
    }
    case WM_LBUTTONUP:
    case WM_CANCELMODE: {
      // The capture is given up only while this window holds it, so another window's capture is
      // not taken away.
      if (st.mouseSelecting && GetCapture() == hwnd) ReleaseCapture();
      st.mouseSelecting = false;
      return 0;
    }
    case WM_SETFOCUS:
      // The caret and usually the selection are shown only with the focus, so gaining or losing it
      // needs a repaint.
      InvalidateRect(hwnd, nullptr, FALSE);
      NotifyParent(hwnd, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS: {
      if (st.mouseSelecting && GetCapture() == hwnd) ReleaseCapture();
      st.mouseSelecting = false;
      InvalidateRect(hwnd, nullptr, FALSE);
      NotifyParent(hwnd, EN_KILLFOCUS);
      return 0;
    }
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_SIZE:
      ScrollToCaret(hwnd, st);
      return 0;
    default:
      return ControlDefault(hwnd, message, wParam, lParam, Paint);
  }
}

}  // namespace platform::dialogs

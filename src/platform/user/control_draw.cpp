// What the controls share for drawing: fonts, system-colour brushes, WM_CTLCOLOR, text with
// mnemonic underlines and word wrap, and small glyphs.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <vector>

#include "platform/kernel.h"
#include "user/control_state.h"
#include "user/dialog_internal.h"

namespace platform::dialogs {

namespace {

// The drawing and message plumbing that controls have in common. ControlDefault hands WM_PAINT to
// a control's own paint function, which gets its colours from ControlColors and its font from
// ControlFont. Text goes through WrapText first and is then measured by MeasureControlText or
// drawn line by line by DrawControlText. The two arrays are the state behind SysColorBrush: one
// cached brush per system colour, with the colour it was made from.
std::array<HBRUSH, kSysColorCount> brushes{};
std::array<COLORREF, kSysColorCount> brushColors{};

}  // namespace

// Creates a new font on each call, so the caller owns the result. The negative height asks for
// character height without internal leading: 10 points at 96 dpi give 10 * 96 / 72 = 13.3, passed
// as -13. A size of zero or less counts as 10 points, and a missing screen DC as 96 dpi.
HFONT CreateDialogFont(const char* face, int pointSize) {
  // The faces of the old system dialog fonts stand for the desktop's sans-serif UI font.
  const char* family = face;
  if (face == nullptr || face[0] == 0 || lstrcmpi(face, "System") == 0 ||
      lstrcmpi(face, "Helv") == 0 || lstrcmpi(face, "MS Sans Serif") == 0)
    family = "sans-serif";
  if (pointSize <= 0) pointSize = 10;
  HDC screen = GetDC(HWND());
  int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ReleaseDC(HWND(), screen);
  if (dpi <= 0) dpi = 96;
  return CreateFont(-MulDiv(pointSize, dpi, 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET,
                    OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                    VARIABLE_PITCH | FF_SWISS, family);
}

// Created on first use and then shared by every control that falls back to it, so callers must not
// delete it.
HFONT SystemDialogFont() {
  static HFONT font;
  if (!font) font = CreateDialogFont("System", 10);
  return font;
}

// Average character width and height of a font, in pixels. Without a usable DC or metrics the
// answer is 8 by 16.
SIZE FontBaseUnits(HFONT font) {
  SIZE units{8, 16};
  HDC dc = CreateCompatibleDC(HDC());
  if (!dc) return units;
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRIC tm;
  if (GetTextMetrics(dc, &tm)) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    DWORD extent = GetTextExtent(dc, kLetters, 52);
    // Adding half the divisor rounds to the nearest pixel: an extent of 340 gives 366 / 52 = 7,
    // where plain division would give 6.
    int average = (static_cast<int>(LOWORD(extent)) + 26) / 52;
    units.cx = average > 0 ? average : std::max(tm.tmAveCharWidth, 1);
    units.cy = std::max(tm.tmHeight, 1);
  }
  // The font has to leave the DC before the DC goes, so that its owner can delete it later.
  SelectObject(dc, old);
  DeleteDC(dc);
  return units;
}

// Looks for a font in three places, nearest first: the control's own, the parent dialog's, the
// shared system font. The handle still belongs to whoever made it.
HFONT ControlFont(HWND control) {
  if (ControlState* st = FindControlState(control); st && st->font) return st->font;
  HFONT dialogFont = DialogFontOf(GetParent(control));
  return dialogFont ? dialogFont : SystemDialogFont();
}

// Stores the handle only. A null font makes ControlFont fall back to the dialog's font again, and
// a window without control state is left alone.
void SetControlFont(HWND control, HFONT font) {
  if (ControlState* st = FindControlState(control)) st->font = font;
}

// The cache keeps ownership, so callers must not delete the brush. They should not hold on to it
// either: once the system colour differs from the stored one, the next call deletes the old brush
// and makes another. An index out of range is treated as COLOR_WINDOW.
HBRUSH SysColorBrush(int index) {
  if (index < 0 || index >= kSysColorCount) index = COLOR_WINDOW;
  COLORREF color = GetSysColor(index);
  if (!brushes[index] || brushColors[index] != color) {
    if (brushes[index]) DeleteObject(brushes[index]);
    brushes[index] = CreateSolidBrush(color);
    brushColors[index] = color;
  }
  return brushes[index];
}

void DropSysColorBrushes() {
  for (auto& b : brushes) {
    if (b) DeleteObject(b);
    // Clearing the handle makes SysColorBrush build a new brush next time instead of returning a
    // deleted one. The stored colours can stay, since a null handle alone forces the rebuild.
    b = HBRUSH();
  }
}

// Sets both text colours in the DC and returns the matching background brush from the cache. Edit
// fields, lists and message boxes use the window colours, scroll bars their own, and other kinds
// the button face.
HBRUSH DefaultControlColors(HDC dc, UINT kind) {
  bool window = kind == CTLCOLOR_EDIT || kind == CTLCOLOR_LISTBOX || kind == CTLCOLOR_MSGBOX;
  if (kind == CTLCOLOR_SCROLLBAR) {
    SetBkColor(dc, GetSysColor(COLOR_SCROLLBAR));
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    return SysColorBrush(COLOR_SCROLLBAR);
  }
  int back = window ? COLOR_WINDOW : COLOR_BTNFACE;
  SetBkColor(dc, GetSysColor(back));
  SetTextColor(dc, GetSysColor(window ? COLOR_WINDOWTEXT : COLOR_BTNTEXT));
  return SysColorBrush(back);
}

HBRUSH ControlColors(HWND control, HDC dc, UINT kind) {
  // The defaults go in before the parent is asked, so a parent that sets only the text colour
  // still gets a matching background colour.
  DefaultControlColors(dc, kind);
  HWND parent = GetParent(control);
  if (parent) {
    // The 16-bit message layout: the DC in wParam, the control in the low word of lParam and the
    // kind in the high word. A non-zero answer is the parent's brush, and the colours it left in
    // the DC then stand.
    LRESULT r = SendMessage(parent, WM_CTLCOLOR, static_cast<WPARAM>(dc.value),
                            MAKELPARAM(control.value, kind));
    uint32_t brush = static_cast<uint32_t>(r);
    if (r != 0) return HBRUSH(brush);
    // A parent that left the colours alone: the defaults again, in case it changed the DC.
  }
  return DefaultControlColors(dc, kind);
}

// The DC must already hold the font to measure with. The width is the low word of the packed
// extent, so it ranges from 0 to 65535.
int TextWidth(HDC dc, std::string_view text) {
  if (text.empty()) return 0;
  return static_cast<int>(LOWORD(GetTextExtent(dc, text.data(), static_cast<int>(text.size()))));
}

// Gives the text as it appears on screen: "&Save" becomes "Save", "A && B" becomes "A & B", and a
// lone '&' at the end disappears. DrawLine applies the same rules, and the two must agree or
// centred and right-aligned text would be misplaced.
std::string StripPrefix(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') out += '&';
      ++i;
      if (i < text.size() && text[i] != '&') out += text[i];
      continue;
    }
    out += text[i];
  }
  return out;
}

// Returns the mnemonic in lower case, or 0 if there is none. The first single '&' counts and
// doubled ones are stepped over, so "Save && E&xit" gives 'x'. DrawLine underlines that same
// character.
char MnemonicOf(std::string_view text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
  }
  return 0;
}

namespace {

// Width of a piece of text as shown (prefix characters not counted).
int ShownWidth(HDC dc, std::string_view text, unsigned flags) {
  if (flags & kTextNoPrefix) return TextWidth(dc, text);
  return TextWidth(dc, StripPrefix(text));
}

int LineHeight(HDC dc) {
  TEXTMETRIC tm;
  if (!GetTextMetrics(dc, &tm)) return 16;
  return tm.tmHeight;
}

// Draws one line at (x, y); underlines the mnemonic character.
void DrawLine(HDC dc, int x, int y, std::string_view line, unsigned flags) {
  if (flags & kTextNoPrefix) {
    TextOut(dc, x, y, line.data(), static_cast<int>(line.size()));
    return;
  }
  std::string shown;
  // An index into the text as shown, not into the line with its prefixes: for "A && &B" the shown
  // text is "A & B" and the index is 4.
  int underlineAt = -1;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '&' && i + 1 < line.size()) {
      ++i;
      if (line[i] != '&' && underlineAt < 0) underlineAt = static_cast<int>(shown.size());
    } else if (line[i] == '&') {
      continue;
    }
    shown += line[i];
  }
  TextOut(dc, x, y, shown.data(), static_cast<int>(shown.size()));
  if (underlineAt >= 0) {
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    // The width of everything before the mnemonic gives its left edge. The line is one pixel high
    // and starts one pixel below the baseline, which lies at y + tmAscent because the text is
    // aligned by its top.
    int left = x + TextWidth(dc, std::string_view(shown).substr(0, underlineAt));
    int width = TextWidth(dc, std::string_view(shown).substr(underlineAt, 1));
    RECT u{left, y + tm.tmAscent + 1, left + width, y + tm.tmAscent + 2};
    FillSolid(dc, u, GetTextColor(dc));
  }
}

}  // namespace

namespace {

// Breaks a word wider than the line into pieces that fit; the last piece stays in `line`.
void BreakLongWord(HDC dc, std::string& line, int width, unsigned flags,
                   std::vector<std::string>& lines) {
  if (ShownWidth(dc, line, flags) <= width) return;
  std::string piece;
  for (char c : line) {
    // A piece takes its first character without a width test, so even a width of zero moves
    // forward one character per line and pushes no empty pieces.
    if (!piece.empty() && ShownWidth(dc, piece + c, flags) > width) {
      lines.push_back(piece);
      piece.clear();
    }
    piece += c;
  }
  line = piece;
}

}  // namespace

// Returns at least one line: empty text gives one empty line, and "a\n" gives "a" and an empty
// one. The lines keep their '&' characters, so measuring and drawing need the same flags. Without
// kTextWrap the width is ignored and only line breaks split the text.
std::vector<std::string> WrapText(HDC dc, std::string_view text, int width, unsigned flags) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view paragraph = text.substr(start, end - start);
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.remove_suffix(1);
    if (!(flags & kTextWrap)) {
      lines.emplace_back(paragraph);
    } else {
      // Greedy: as many words as fit on each line.
      std::string line;
      size_t i = 0;
      while (i < paragraph.size()) {
        size_t wordEnd = paragraph.find(' ', i);
        if (wordEnd == std::string_view::npos) wordEnd = paragraph.size();
        std::string_view word = paragraph.substr(i, wordEnd - i);
        // Words are joined again with one space, so runs of spaces shrink to one and leading
        // spaces vanish.
        std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
        if (line.empty() || ShownWidth(dc, candidate, flags) <= width) {
          line = candidate;
        } else {
          lines.push_back(line);
          line = std::string(word);
        }
        // A first word is accepted whatever its width, so it may still be too wide here. The tail
        // left in the line can be joined by the next word.
        BreakLongWord(dc, line, width, flags, lines);
        i = wordEnd;
        while (i < paragraph.size() && paragraph[i] == ' ') ++i;
      }
      lines.push_back(line);
    }
    if (end == text.size()) break;
    start = end + 1;
  }
  return lines;
}

// The width of the widest line and the height of all of them. Passing the same font, width and
// flags as to DrawControlText gives the same line breaks.
SIZE MeasureControlText(HDC dc, std::string_view text, int width, unsigned flags) {
  auto lines = WrapText(dc, text, width, flags);
  SIZE size{0, 0};
  for (auto& l : lines) size.cx = std::max(size.cx, ShownWidth(dc, l, flags));
  size.cy = static_cast<int>(lines.size()) * LineHeight(dc);
  return size;
}

// Returns the height of the drawn lines, which may exceed the box. Nothing is clipped here, so a
// caller that needs the text kept inside sets a clip region first, as DrawListItem does.
int DrawControlText(HDC dc, std::string_view text, const RECT& box, unsigned flags) {
  int width = box.right - box.left;
  auto lines = WrapText(dc, text, width, flags);
  int height = LineHeight(dc);
  // Transparent mode keeps the background already painted, and top-left alignment is what the
  // coordinates below assume. Both settings are put back at the end.
  int old = SetBkMode(dc, TRANSPARENT);
  UINT oldAlign = SetTextAlign(dc, TA_LEFT | TA_TOP);
  int y = box.top;
  // Only a single line is centred vertically: a 16-pixel line in a 20-pixel box starts 2 pixels
  // down. Several lines start at the top.
  if ((flags & kTextVCenter) && lines.size() == 1)
    y = box.top + (box.bottom - box.top - height) / 2;
  for (auto& line : lines) {
    int w = ShownWidth(dc, line, flags);
    int x = box.left;
    if ((flags & kTextAlignMask) == kTextCenter) x = box.left + (width - w) / 2;
    if ((flags & kTextAlignMask) == kTextRight) x = box.right - w;
    DrawLine(dc, x, y, line, flags);
    y += height;
  }
  SetTextAlign(dc, oldAlign);
  SetBkMode(dc, old);
  return y - box.top;
}

std::string WindowTextOf(HWND hwnd) {
  int n = GetWindowTextLength(hwnd);
  if (n <= 0) return {};
  // One extra byte takes the terminating null. The string is then cut to the count really copied,
  // which may be smaller than the length announced.
  std::string s(static_cast<size_t>(n) + 1, '\0');
  int got = GetWindowText(hwnd, s.data(), n + 1);
  s.resize(static_cast<size_t>(std::max(got, 0)));
  return s;
}

void FillSolid(HDC dc, const RECT& r, COLORREF color) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  HBRUSH b = CreateSolidBrush(color);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

void FrameSolid(HDC dc, const RECT& r, COLORREF color) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  HBRUSH b = CreateSolidBrush(color);
  FrameRect(dc, &r, b);
  DeleteObject(b);
}

// Builds a triangle from one-pixel strips that grow by two pixels each, starting at the tip. In a
// 16 by 16 box size is 4, so direction 0 fills columns 6 to 9 with heights 1, 3, 5 and 7.
// Directions 1 and 2 point right and up, other values down.
void DrawArrowGlyph(HDC dc, const RECT& r, int direction, COLORREF color) {
  int w = r.right - r.left, h = r.bottom - r.top;
  int size = std::max(2, std::min(w, h) / 4);  // half the base of the triangle
  int cx = r.left + w / 2, cy = r.top + h / 2;
  for (int i = 0; i < size; ++i) {
    RECT line;
    switch (direction) {
      case 0:  // left: the tip at the left
        line = {cx - size / 2 + i, cy - i, cx - size / 2 + i + 1, cy + i + 1};
        break;
      case 1:
        line = {cx + size / 2 - i, cy - i, cx + size / 2 - i + 1, cy + i + 1};
        break;
      case 2:
        line = {cx - i, cy - size / 2 + i, cx + i + 1, cy - size / 2 + i + 1};
        break;
      default:
        line = {cx - i, cy + size / 2 - i, cx + i + 1, cy + size / 2 - i + 1};
        break;
    }
    FillSolid(dc, line, color);
  }
}

LRESULT ControlDefault(HWND control, UINT message, WPARAM wParam, LPARAM lParam,
                       void (*paint)(HWND, HDC)) {
  switch (message) {
    case WM_SETFONT:
      SetControlFont(control, HFONT(static_cast<uint32_t>(wParam)));
      if (lParam) InvalidateRect(control, nullptr, FALSE);
      return 0;
    case WM_GETFONT:
      // Reports the font the control really draws with, inherited ones included.
      return static_cast<LRESULT>(ControlFont(control).value);
    case WM_ERASEBKGND:
      // Claims the erasing as done. The paint function must therefore fill the whole background
      // itself, which saves a flash between erasing and drawing.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(control, &ps);
      if (dc) paint(control, dc);
      EndPaint(control, &ps);
      return 0;
    }
    default:
      return DefWindowProc(control, message, wParam, lParam);
  }
}

// Asks for the focus again after SetFocus, because handlers that run during the change may send it
// elsewhere. On false the caller should drop the mouse press.
bool FocusForPress(HWND control) {
  if (GetFocus() != control) SetFocus(control);
  return GetFocus() == control;
}

// The 16-bit WM_COMMAND layout: the control's ID in wParam, its handle in the low word of lParam
// and the code in the high word. The parent's handler has finished when this returns.
void NotifyParent(HWND control, UINT code) {
  HWND parent = GetParent(control);
  if (!parent) return;
  SendMessage(parent, WM_COMMAND, static_cast<WPARAM>(GetWindowWord(control, GWW_ID)),
              MAKELPARAM(control.value, code));
}

}  // namespace platform::dialogs

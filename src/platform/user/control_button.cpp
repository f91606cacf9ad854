// The button control: push and default push buttons, check boxes and radio buttons (plain and
// automatic), group boxes. Flat: a black frame, a check box with an X, a radio button with a
// dot, a dotted focus rectangle, grey text when disabled.
#include <algorithm>

#include "user/control_state.h"
#include "user/dialog_internal.h"

namespace platform::dialogs {

namespace {

// `pushed` is only the look, which BM_SETSTATE can set as well. `tracking` and `spaceDown` record
// a press under way, so a release without its press clicks nothing.
struct ButtonState : StateOfKind<ControlKind::Button> {
  UINT check = BST_UNCHECKED;
  bool pushed = false;     // drawn pressed
  bool tracking = false;   // the mouse was pressed on it
  bool spaceDown = false;  // Space was pressed while it had the focus
};

DWORD StyleOf(HWND hwnd) {
  return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
}
DWORD TypeOf(HWND hwnd) {
  // The low four bits hold the kind as a number, not as flags, so kinds are compared with ==.
  return StyleOf(hwnd) & 0x0F;
}

bool IsPush(DWORD type) {
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}
bool IsRadio(DWORD type) {
  return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

// Drawn as the default button: the focused push button, or the dialog's default one while the
// focus is on no other push button.
bool DrawsAsDefault(HWND hwnd) {
  HWND parent = GetParent(hwnd);
  HWND focus = GetFocus();
  if (focus == hwnd) return true;
  if (focus && GetParent(focus) == parent && IsWindowEnabled(focus)) {
    // The focused control is asked for its dialog code instead of having its style read, so that a
    // push button of another window class counts too.
    LRESULT code = SendMessage(focus, WM_GETDLGCODE, 0, 0);
    if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) return false;
  }
  if (TypeOf(hwnd) == BS_DEFPUSHBUTTON) return true;
  if (parent && IsDialogWindow(parent)) {
    // The reply carries DC_HASDEFID in the high word and the button's id in the low word.
    DWORD def = static_cast<DWORD>(SendMessage(parent, DM_GETDEFID, 0, 0));
    return HIWORD(def) == DC_HASDEFID && LOWORD(def) == GetWindowWord(hwnd, GWW_ID);
  }
  return false;
}

// When focus moves to or from a push button, the dialog's default button may gain or lose its
// second frame, though it gets no focus message itself. It is repainted from here.
void RedrawDefaultOfDialog(HWND hwnd) {
  HWND parent = GetParent(hwnd);
  if (!parent || !IsDialogWindow(parent)) return;
  DWORD def = static_cast<DWORD>(SendMessage(parent, DM_GETDEFID, 0, 0));
  if (HIWORD(def) != DC_HASDEFID) return;
  HWND button = GetDlgItem(parent, LOWORD(def));
  if (button && button != hwnd) InvalidateRect(button, nullptr, FALSE);
}

void PaintPush(HWND hwnd, HDC dc, const ButtonState& st, const RECT& rc) {
  bool enabled = IsWindowEnabled(hwnd);
  ControlColors(hwnd, dc, CTLCOLOR_BTN);  // colours for the text; the face is the button face
  COLORREF frame = GetSysColor(COLOR_WINDOWFRAME);
  FillSolid(dc, rc, GetSysColor(st.pushed ? COLOR_BTNSHADOW : COLOR_BTNFACE));
  FrameSolid(dc, rc, frame);
  if (DrawsAsDefault(hwnd)) {
    // The default button has a second frame one pixel inside the first, so its border looks two
    // pixels wide.
    RECT inner = rc;
    InflateRect(&inner, -1, -1);
    FrameSolid(dc, inner, frame);
  }
  RECT textBox = rc;
  // A pressed button moves its text one pixel right and down; the frame stays.
  if (st.pushed) OffsetRect(&textBox, 1, 1);
  SetTextColor(dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  std::string text = WindowTextOf(hwnd);
  SIZE size = MeasureControlText(dc, text, 0, 0);
  // Centred by height: a text 16 high in a button 24 high starts 4 below the top.
  RECT line{textBox.left, textBox.top + (textBox.bottom - textBox.top - size.cy) / 2, textBox.right,
            textBox.bottom};
  DrawControlText(dc, text, line, kTextCenter);
  if (GetFocus() == hwnd) {
    RECT focus = rc;
    InflateRect(&focus, -4, -3);
    DrawFocusRect(dc, &focus);
  }
}

void PaintMark(HWND hwnd, HDC dc, const ButtonState& st, const RECT& rc, DWORD type) {
  bool enabled = IsWindowEnabled(hwnd);
  HBRUSH back = ControlColors(hwnd, dc, CTLCOLOR_BTN);
  FillRect(dc, &rc, back);
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  // The mark grows with the font, but only between 11 and 15 pixels: an ascent of 18 gives 15, one
  // of 8 gives 11.
  int box = std::clamp(tm.tmAscent, 11, 15);
  bool leftText = (StyleOf(hwnd) & BS_LEFTTEXT) != 0;
  int top = rc.top + (rc.bottom - rc.top - box) / 2;
  int left = leftText ? rc.right - box : rc.left;
  RECT mark{left, top, left + box, top + box};
  COLORREF ink = GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
  COLORREF face = GetSysColor(st.pushed ? COLOR_BTNFACE : COLOR_WINDOW);
  if (IsRadio(type)) {
    HBRUSH fill = CreateSolidBrush(face);
    HPEN pen = CreatePen(PS_SOLID, 1, ink);
    HGDIOBJ oldBrush = SelectObject(dc, fill);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    Ellipse(dc, mark.left, mark.top, mark.right, mark.bottom);
    if (st.check) {
      HBRUSH dot = CreateSolidBrush(ink);
      SelectObject(dc, dot);
      // A box of 13 gives an inset of 4, which leaves a dot 5 wide.
      int inset = box / 4 + 1;
      Ellipse(dc, mark.left + inset, mark.top + inset, mark.right - inset, mark.bottom - inset);
      // The dot's brush must leave the device context before it is deleted; the old brush and pen
      // go back below for the same reason.
      SelectObject(dc, fill);
      DeleteObject(dot);
    }
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(fill);
    DeleteObject(pen);
  } else {
    FillSolid(dc, mark, face);
    FrameSolid(dc, mark, ink);
    if (st.check == BST_CHECKED) {
      // An X across the box, two pixels wide.
      HPEN pen = CreatePen(PS_SOLID, 1, ink);
      HGDIOBJ oldPen = SelectObject(dc, pen);
      // Two strokes a pixel apart for each diagonal. LineTo leaves out its end point, so in a box
      // 11 wide starting at 0 the first stroke covers 2 to 8.
      for (int d = 0; d < 2; ++d) {
        MoveToEx(dc, mark.left + 2 + d, mark.top + 2, nullptr);
        LineTo(dc, mark.right - 2 + d, mark.bottom - 2);
        MoveToEx(dc, mark.right - 3 - d, mark.top + 2, nullptr);
        LineTo(dc, mark.left + 1 - d, mark.bottom - 2);
      }
      SelectObject(dc, oldPen);
      DeleteObject(pen);
    } else if (st.check == BST_INDETERMINATE) {
      RECT inner = mark;
      InflateRect(&inner, -3, -3);
      FillSolid(dc, inner, GetSysColor(COLOR_BTNSHADOW));
    }
  }
  // Comes after ControlColors, so that grey has the last word on the text colour.
  if (!enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  std::string text = WindowTextOf(hwnd);
  RECT textBox = rc;
  if (leftText)
    textBox.right = mark.left - 4;
  else
    textBox.left = mark.right + 4;
  SIZE size = MeasureControlText(dc, text, 0, 0);
  int y = rc.top + (rc.bottom - rc.top - size.cy) / 2;
  RECT line{textBox.left, y, textBox.right, y + size.cy};
  DrawControlText(dc, text, line, leftText ? kTextRight : kTextLeft);
  if (GetFocus() == hwnd && !text.empty()) {
    // The focus rectangle surrounds the text, not the mark, so right-aligned text needs its left
    // edge worked out from its width. The rectangle is cut off at the control's right and bottom
    // edges.
    int x0 = leftText ? textBox.right - size.cx : textBox.left;
    RECT focus{x0 - 1, y - 1, std::min(x0 + size.cx + 1, static_cast<int>(rc.right)),
               std::min(y + size.cy + 1, static_cast<int>(rc.bottom))};
    DrawFocusRect(dc, &focus);
  }
}

void PaintGroup(HWND hwnd, HDC dc, const RECT& rc) {
  HBRUSH back = ControlColors(hwnd, dc, CTLCOLOR_BTN);
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  RECT frame = rc;
  // The top edge drops by half a line so that it runs behind the middle of the label: 8 pixels for
  // a height of 16.
  frame.top += tm.tmHeight / 2;
  FrameSolid(dc, frame, GetSysColor(COLOR_WINDOWFRAME));
  std::string text = WindowTextOf(hwnd);
  if (text.empty()) return;
  SIZE size = MeasureControlText(dc, text, 0, 0);
  // Painted over the frame to open a gap for the label, with 2 pixels free on either side: the gap
  // starts at 6, the text at 8, and the gap ends 2 after the text.
  RECT label{rc.left + 6, rc.top, rc.left + 10 + size.cx, rc.top + size.cy};
  FillRect(dc, &label, back);
  if (!IsWindowEnabled(hwnd)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  label.left += 2;
  DrawControlText(dc, text, label, kTextLeft);
}

void Paint(HWND hwnd, HDC dc) {
  const ButtonState* state = StateOf<ButtonState>(hwnd);
  if (!state) return;
  const ButtonState& st = *state;
  RECT rc;
  GetClientRect(hwnd, &rc);
  // Selected before any painter runs, since they all measure text or the font with this device
  // context.
  HGDIOBJ oldFont = SelectObject(dc, ControlFont(hwnd));
  DWORD type = TypeOf(hwnd);
  if (type == BS_GROUPBOX)
    PaintGroup(hwnd, dc, rc);
  else if (IsPush(type) || type == BS_USERBUTTON)
    PaintPush(hwnd, dc, st, rc);
  else if (type == BS_OWNERDRAW) {
    DRAWITEMSTRUCT di;
    di.CtlType = ODT_BUTTON;
    di.CtlID = GetWindowWord(hwnd, GWW_ID);
    di.itemID = 0;
    di.itemAction = ODA_DRAWENTIRE;
    di.itemState = (st.pushed ? ODS_SELECTED : 0) | (GetFocus() == hwnd ? ODS_FOCUS : 0) |
                   (IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED);
    di.hwndItem = hwnd;
    di.hDC = dc;
    di.rcItem = rc;
    // SendMessage returns only when the parent has drawn, so a structure on the stack will do.
    SendMessage(GetParent(hwnd), WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
  } else
    PaintMark(hwnd, dc, st, rc, type);
  SelectObject(dc, oldFont);
}

// The automatic kinds change their own state; every kind tells its parent.
void Click(HWND hwnd, ButtonState& st) {
  DWORD type = TypeOf(hwnd);
  if (type == BS_AUTOCHECKBOX) {
    st.check = st.check ? BST_UNCHECKED : BST_CHECKED;
    InvalidateRect(hwnd, nullptr, FALSE);
  } else if (type == BS_AUTO3STATE) {
    // Goes round unchecked, checked, indeterminate: 0, 1, 2 and back to 0.
    st.check = (st.check + 1) % 3;
    InvalidateRect(hwnd, nullptr, FALSE);
  } else if (type == BS_AUTORADIOBUTTON) {
    // Clear the other automatic radio buttons of the group.
    for (HWND other : GroupOf(hwnd))
      if (other != hwnd &&
          (static_cast<DWORD>(GetWindowLong(other, GWL_STYLE)) & 0x0F) == BS_AUTORADIOBUTTON)
        SendMessage(other, BM_SETCHECK, BST_UNCHECKED, 0);
    if (st.check != BST_CHECKED) {
      st.check = BST_CHECKED;
      InvalidateRect(hwnd, nullptr, FALSE);
    }
  }
  // Sent last, so that a parent asking for the check in its handler sees the new one. That handler
  // may also destroy the window, so callers must not use `st` after Click; they all return at
  // once.
  NotifyParent(hwnd, BN_CLICKED);
}

// Repaints only on a change, as a tracked mouse move calls this every time.
void SetPushed(HWND hwnd, ButtonState& st, bool pushed) {
  if (st.pushed == pushed) return;
  st.pushed = pushed;
  InvalidateRect(hwnd, nullptr, FALSE);
}

bool Inside(HWND hwnd, LPARAM lParam) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  POINT p = MousePoint(lParam);
  // The right and bottom edges are outside: a width of 75 takes x from 0 to 74. While the mouse is
  // captured the point can lie well off the control.
  return p.x >= rc.left && p.x < rc.right && p.y >= rc.top && p.y < rc.bottom;
}

}  // namespace

// Keeps the state of one button and turns input into clicks. A mouse press or Space only sets the
// pressed look; the release calls Click, which changes the check and tells the parent.
// kButtonClick goes to Click directly. A window without state gets the default handling.
LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ButtonState* state = ControlStateFor<ButtonState>(hwnd, message);
  if (!state) return ControlDefault(hwnd, message, wParam, lParam, Paint);
  ButtonState& st = *state;
  switch (message) {
    case WM_CREATE:
      return 0;
    case WM_GETDLGCODE: {
      DWORD type = TypeOf(hwnd);
      // DrawsAsDefault relies on these two push button codes to learn whether the focus is on a
      // push button.
      if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (type == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      if (IsRadio(type)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      if (type == BS_GROUPBOX) return DLGC_STATIC;
      return DLGC_BUTTON;
    }
    case BM_GETCHECK:
      return st.check;
    case BM_SETCHECK: {
      UINT check = static_cast<UINT>(wParam);
      DWORD type = TypeOf(hwnd);
      // Kinds with two states have no indeterminate look, so a 2 is stored as checked.
      if (type != BS_3STATE && type != BS_AUTO3STATE && check > 1) check = BST_CHECKED;
      if (st.check != check) {
        st.check = check;
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    }
    case BM_GETSTATE:
      return st.check | (st.pushed ? BST_PUSHED : 0) | (GetFocus() == hwnd ? BST_FOCUS : 0);
    case BM_SETSTATE:
      SetPushed(hwnd, st, wParam != 0);
      return 0;
    case BM_SETSTYLE: {
      DWORD style = StyleOf(hwnd);
      // Replaces only the kind; the other style bits, such as BS_LEFTTEXT, stay.
      SetWindowLong(hwnd, GWL_STYLE, static_cast<LONG>((style & ~0x0Fu) | (wParam & 0x0F)));
      if (lParam) InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    }
    case kButtonClick:
      if (IsWindowEnabled(hwnd)) Click(hwnd, st);
      return 0;
    case WM_LBUTTONDOWN:
    // The second press of a double click arrives as this message; treated as a plain press, it
    // makes quick clicks count one by one.
    case WM_LBUTTONDBLCLK: {
      if (TypeOf(hwnd) == BS_GROUPBOX) return 0;
      // If this fails the press is dropped before any capture or tracking begins.
      if (!FocusForPress(hwnd)) return 0;
      // With the capture, the release arrives here even when the mouse has left the button.
      SetCapture(hwnd);
      st.tracking = true;
      SetPushed(hwnd, st, true);
      return 0;
    }
    case WM_MOUSEMOVE:
      // The button springs up when the mouse is dragged off it and goes down again on return,
      // showing whether a release would click.
      if (st.tracking) SetPushed(hwnd, st, Inside(hwnd, lParam));
      return 0;
    case WM_LBUTTONUP: {
      if (!st.tracking) return 0;
      // Cleared before the capture is released, so that messages caused by the calls below find no
      // press under way.
      st.tracking = false;
      bool inside = Inside(hwnd, lParam);
      if (GetCapture() == hwnd) ReleaseCapture();
      SetPushed(hwnd, st, false);
      if (inside) Click(hwnd, st);
      return 0;
    }
    case WM_KEYDOWN:
      if (wParam == VK_SPACE && TypeOf(hwnd) != BS_GROUPBOX) {
        // Key repeat sends this again while Space is held, which changes nothing; the click waits
        // for the release.
        st.spaceDown = true;
        SetPushed(hwnd, st, true);
        return 0;
      }
      return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_KEYUP:
      // A Space pressed elsewhere and released here has no `spaceDown` and does not click.
      if (wParam == VK_SPACE && st.spaceDown) {
        st.spaceDown = false;
        SetPushed(hwnd, st, false);
        Click(hwnd, st);
        return 0;
      }
      return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_CHAR:
      if (wParam == ' ') return 0;  // Space acts on its key
      return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      // Losing the focus gives up a press under way without a click, and its later release is then
      // ignored.
      if (message == WM_KILLFOCUS && (st.spaceDown || st.tracking)) {
        st.spaceDown = false;
        st.tracking = false;
        SetPushed(hwnd, st, false);
        if (GetCapture() == hwnd) ReleaseCapture();
      }
      InvalidateRect(hwnd, nullptr, FALSE);
      if (IsPush(TypeOf(hwnd))) RedrawDefaultOfDialog(hwnd);
      return 0;
    }
    case WM_CANCELMODE:
      st.tracking = false;
      SetPushed(hwnd, st, false);
      // Released only if this window holds it, since by now the capture may belong to another.
      if (GetCapture() == hwnd) ReleaseCapture();
      return 0;
    case WM_SETTEXT: {
      // The new text must be stored before the repaint is asked for, and the caller gets the
      // default procedure's result.
      LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
      InvalidateRect(hwnd, nullptr, FALSE);
      return r;
    }
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    default:
      return ControlDefault(hwnd, message, wParam, lParam, Paint);
  }
}

}  // namespace platform::dialogs

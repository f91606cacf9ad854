// Working dialogs the way a person does, on top of the session harness: find a dialog by its
// caption and a control by its id, click, type, press keys with Ctrl, Alt or Shift held, drag
// a scroll thumb, open a drop-down list and choose an entry, answer a message box; and read
// what the controls show.
#pragma once

#include <string>
#include <vector>

#include "support/session.h"

namespace quorvel::test {

enum Modifiers : unsigned { kNoModifier = 0, kShift = 1, kCtrl = 2, kAlt = 4 };

// The visible dialog with this caption (message boxes included), 0 when there is none.
HWND FindDialog(Session& s, const char* caption);
// A control of a dialog by its id (direct children, as GetDlgItem).
HWND DialogItem(Session& s, HWND dialog, int id);
// A control's rectangle on the screen.
RECT ScreenRect(Session& s, HWND control);

// Mouse on a control: at its centre, or at a point of its client area.
void ClickControl(Session& s, HWND control);
void ClickControlAt(Session& s, HWND control, int x, int y);
// A key pressed and released with modifiers held around it.
void Press(Session& s, int vk, unsigned modifiers = kNoModifier);
// Text typed into whatever has the focus.
void Type(Session& s, const std::string& text);

// Drags a scroll bar's thumb by `pixels` along the bar (steps of a few pixels, so the parent
// sees the thumb track), and releases it.
void DragScrollThumb(Session& s, HWND scrollBar, int pixels);
// Opens a drop-down combo box with a click and clicks the entry (scrolling the list with its
// arrow when the entry is out of sight).
void ChooseComboEntry(Session& s, HWND combo, int index);
// The open drop-down list of a combo box, 0 while it is closed.
HWND DropDownList(Session& s, HWND combo);
// Clicks the button with this id of the topmost message box, which must exist.
void AnswerMessageBox(Session& s, int buttonId);
// The topmost message box (caption given or not), 0 for none.
HWND TopMessageBox(Session& s, const char* caption = nullptr);

// ---- Reading ----
std::string ControlText(Session& s, HWND control);
bool IsChecked(Session& s, HWND button);
int ComboSelection(Session& s, HWND combo);
std::vector<std::string> ComboEntries(Session& s, HWND combo);  // plain-string lists
std::vector<std::string> ListEntries(Session& s, HWND list);     // a list box's
bool HasFocus(Session& s, HWND control);
// EM_GETSEL as a pair.
std::pair<int, int> EditSelection(Session& s, HWND edit);
int ScrollPosition(Session& s, HWND scrollBar);

}  // namespace quorvel::test

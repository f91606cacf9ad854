// Activation, focus, capture, cursor, the default window procedure and the system queries.
#include <algorithm>
#include <cstring>

#include "internal/sound_output.h"
#include "user/user_state.h"

namespace platform::user {

namespace {

// Keeps the shared user state, reached through S(), in step with the window messages that announce
// changes of activation and focus. SetFocus on a window of an inactive top-level goes through
// SetActiveWindow to ChangeActive, whose WM_ACTIVATE, once it reaches DefWindowProc, leads back
// into SetFocus. State is stored before the messages go out, because a handler may query it,
// change it again or destroy windows; ChangeActive and SetFocus therefore look handles up again
// afterwards. When a window is lost, ActivateAfterLoss chooses a successor or has DeactivateApp
// clear activation and focus.
void NoteActivePopup(Window* w) {
  // The root owner remembers its most recently active popup (GetLastActivePopup).
  Window* root = w;
  while (root && Find(root->owner)) root = Find(root->owner);
  if (root) root->lastActivePopup = w->hwnd;
}

// Null gives false, so a failed Find can be passed straight in.
bool Activatable(Window* w) {
  return w && !w->IsChild() && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED) &&
         !w->destroying;
}

// The program stops being active (nothing of ours can be active, or another program took
// the focus).
void DeactivateApp() {
  auto& s = S();
  HWND prev = s.active;
  // Cleared before the next line because GetActiveWindow returns s.active while it is set and asks
  // the driver only when it is null.
  s.active = HWND();
  HWND other = GetActiveWindow();  // the other program's window, if the driver knows it
  if (prev && Find(prev)) SendMessage(prev, WM_ACTIVATE, WA_INACTIVE, static_cast<LPARAM>(other));
  if (HWND f = s.focus) {
    s.focus = HWND();
    if (Find(f)) SendMessage(f, WM_KILLFOCUS, 0, 0);
  }
  // Walks a copy: a handler may create or destroy top-level windows while the messages go out,
  // which would upset iteration over the live list.
  std::vector<HWND> tops = s.topLevels;
  for (HWND h : tops) SendMessage(h, WM_ACTIVATEAPP, FALSE, 0);
}

}  // namespace

HWND ChangeActive(HWND hwnd, bool appWasActive, bool askDriver) {
  auto& s = S();
  Window* w = Find(hwnd);
  HWND prev = s.active;
  // Stored before any message is sent, so a handler that asks for the active window gets the new
  // one, and a nested SetFocus on it does not activate it a second time.
  s.active = hwnd;
  s.lastActive = hwnd;
  NoteActivePopup(w);
  if (askDriver) {
    // A request whose answer never comes (the surface had the focus already, the server
    // refused) must not make the platform deaf to that surface for long: keep a few.
    constexpr size_t kAskedKept = 8;
    // With eight requests pending, a ninth pushes out the oldest; an answer to that one is then no
    // longer recognised by FocusAnswersRequest.
    if (s.focusAsked.size() == kAskedKept) s.focusAsked.erase(s.focusAsked.begin());
    s.focusAsked.push_back(hwnd);
    D().FocusSurface(hwnd.value);
  }
  if (prev && Find(prev)) SendMessage(prev, WM_ACTIVATE, WA_INACTIVE, static_cast<LPARAM>(hwnd));
  if (!appWasActive) {
    std::vector<HWND> tops = s.topLevels;
    for (HWND h : tops) SendMessage(h, WM_ACTIVATEAPP, TRUE, 0);
  }
  // The handlers above may have activated another window or destroyed this one; then it must not
  // be told that it is active.
  if (s.active == hwnd && Find(hwnd))
    SendMessage(hwnd, WM_ACTIVATE, WA_ACTIVE, static_cast<LPARAM>(prev));
  return prev;
}

void OfferScreenSaver() {
  auto& s = S();
  if (!s.active || !Find(s.active)) return;
  // SendMessage returns only after the handler has run, so the flag is cleared first and read
  // afterwards; DefWindowProc sets it when the command gets that far.
  s.screenSaverAllowed = false;
  SendMessage(s.active, WM_SYSCOMMAND, SC_SCREENSAVE, 0);
  // A window that keeps the command from DefWindowProc refuses the screen saver.
  if (!s.screenSaverAllowed) D().ResetScreenSaver();
}

bool FocusAnswersRequest(HWND hwnd) {
  // Answers come in the order of the requests: one that comes answers every older one too.
  auto& asked = S().focusAsked;
  auto at = std::find(asked.begin(), asked.end(), hwnd);
  if (at == asked.end()) return false;
  // With A, B and C pending, an answer for B removes A and B and leaves C. If a window was asked
  // for twice, only its first request is used up.
  asked.erase(asked.begin(), at + 1);
  return true;
}

// Gives the part of the stacking order after `lost`, so it has to be taken while that window is
// still listed. If it is not found, the whole order comes back.
std::vector<StackEntry> StackBelow(HWND lost) {
  std::vector<StackEntry> all = D().Stacking();
  auto at = std::find_if(all.begin(), all.end(),
                         [&](const StackEntry& e) { return e.ours && e.surface == lost.value; });
  if (at != all.end()) all.erase(all.begin(), at + 1);
  return all;
}

// Takes the stacking order at the moment of the call. A caller that saved the order before a
// destruction passes it to the overload below instead.
void ActivateAfterLoss(HWND owner, HWND lost) {
  ActivateAfterLoss(owner, lost, lost ? StackBelow(lost) : std::vector<StackEntry>());
}

void ActivateAfterLoss(HWND owner, HWND lost, const std::vector<StackEntry>& below) {
  Window* next = nullptr;
  if (lost) {
    // The owner comes before anything in the stacking order. With a null `lost` no successor is
    // sought at all and the program is simply deactivated.
    next = Find(owner);
    if (!Activatable(next)) next = nullptr;
  }
  if (lost && !next) {
    // The next window down, as it stands now: the handlers of a destruction may have changed
    // the world since `below` was taken.
    const std::vector<StackEntry> now = D().Stacking();
    for (const StackEntry& b : below) {
      // Own windows are matched by surface and foreign ones by their foreign handle, since an
      // entry is identified by one or the other.
      auto e = std::find_if(now.begin(), now.end(), [&](const StackEntry& n) {
        return n.ours == b.ours && (b.ours ? n.surface == b.surface : n.foreign == b.foreign);
      });
      if (e == now.end() || !e->visible) continue;
      // A visible foreign window met before any usable window of ours gets the focus, even if one
      // of ours lies further down.
      if (!e->ours) {
        D().FocusForeign(e->foreign);
        DeactivateApp();
        return;
      }
      if (Window* w = Find(HWND(e->surface)); w && w->hwnd != lost && Activatable(w)) {
        next = w;
        break;
      }
    }
    // Nothing in the saved order would do, so the first usable window of the present order is
    // taken, including one that stood above `lost` or appeared since.
    for (const StackEntry& e : now) {
      if (next) break;
      if (!e.ours || e.surface == lost.value) continue;
      if (Window* w = Find(HWND(e.surface)); Activatable(w)) next = w;
    }
  }
  if (next)
    ChangeActive(next->hwnd, true);
  else
    DeactivateApp();
}

// Covers the window and its descendants. Capture is dropped silently, while focus goes through
// SetFocus so that the loser still gets WM_KILLFOCUS.
void DropFocusAndCapture(Window* w) {
  auto& s = S();
  if (s.capture && (s.capture == w->hwnd || IsChild(w->hwnd, s.capture))) s.capture = HWND();
  if (s.focus && (s.focus == w->hwnd || IsChild(w->hwnd, s.focus))) SetFocus(HWND());
}

}  // namespace platform::user

using namespace platform;
using namespace platform::user;

// The result may be a proxy for another program's window, so a non-null handle does not mean that
// this program is active; S().active tells that.
HWND GetActiveWindow() {
  auto& s = S();
  if (s.active) return s.active;
  if (auto f = D().ActiveForeign()) return ProxyFor(*f);
  return HWND();
}

HWND SetActiveWindow(HWND hwnd) {
  Window* w = TopLevelOf(Find(hwnd));
  if (!w) return HWND();
  HWND prev = S().active;
  if (prev == w->hwnd) return prev;
  // A null `prev` means the program was inactive, which makes ChangeActive send WM_ACTIVATEAPP to
  // the top-level windows.
  return ChangeActive(w->hwnd, static_cast<bool>(prev));
}

HWND GetFocus() {
  return S().focus;
}

HWND SetFocus(HWND hwnd) {
  auto& s = S();
  HWND prev = s.focus;
  if (hwnd) {
    Window* w = Find(hwnd);
    if (!w) return HWND();
    Window* top = TopLevelOf(w);
    if (top && s.active != top->hwnd) SetActiveWindow(top->hwnd);
    // Activation runs handlers that may have destroyed the target.
    if (!Find(hwnd)) return HWND();
  }
  // Read again because activation can move the focus. Focusing a control of an inactive window may
  // first focus its top-level through WM_ACTIVATE; that window is then the one to lose it here.
  HWND old = s.focus;
  if (old == hwnd) return prev;
  // The receiver is already named while the loser hears of it.
  s.focus = hwnd;
  if (old && Find(old)) SendMessage(old, WM_KILLFOCUS, static_cast<WPARAM>(hwnd), 0);
  // If the loser's handler moved the focus elsewhere, the nested call has already informed its
  // receiver, and this message would be false.
  if (hwnd && s.focus == hwnd && Find(hwnd))
    SendMessage(hwnd, WM_SETFOCUS, static_cast<WPARAM>(old), 0);
  return old;
}

HWND GetCapture() {
  return S().capture;
}

HWND SetCapture(HWND hwnd) {
  HWND prev = S().capture;
  if (Find(hwnd)) S().capture = hwnd;
  return prev;
}

void ReleaseCapture() {
  S().capture = HWND();
}

// The handle's value is the resource number itself, so loading the same system cursor twice gives
// equal handles and nothing needs freeing.
HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name) {
  if (instance || !IS_INTRESOURCE(name)) return HCURSOR();
  uintptr_t id = reinterpret_cast<uintptr_t>(name);
  static constexpr uintptr_t kSystem[] = {32512, 32513, 32514, 32515, 32516, 32640,
                                          32641, 32642, 32643, 32644, 32645};
  for (uintptr_t known : kSystem)
    if (id == known) return HCURSOR(static_cast<uint32_t>(id));
  return HCURSOR();
}

HCURSOR SetCursor(HCURSOR cursor) {
  auto& s = S();
  // No stored cursor counts as 32512, so setting that one first causes no driver call.
  HCURSOR prev = s.cursor ? s.cursor : HCURSOR(32512u);
  if (cursor != prev) D().SetCursorShape(cursor.value);
  s.cursor = cursor;
  return prev;
}

HCURSOR GetCursor() {
  return S().cursor ? S().cursor : HCURSOR(32512u);
}

BOOL GetCursorPos(LPPOINT point) {
  if (!point) return FALSE;
  *point = S().cursorPos;
  return TRUE;
}

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits are masked off before comparing, so 0xF063 still counts as SC_CLOSE
      // (0xF060).
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessage(hwnd, WM_CLOSE, 0, 0);
      if ((wParam & 0xFFF0) == SC_SCREENSAVE) S().screenSaverAllowed = true;
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The pair draws nothing; in the Windows API it marks the area as painted, without which
      // WM_PAINT would keep coming.
      if (BeginPaint(hwnd, &ps)) EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return EraseWithClassBrush(w, HDC(static_cast<uint32_t>(wParam)));
    case WM_SETTEXT: {
      const char* text = reinterpret_cast<const char*>(lParam);
      w->text = text ? text : "";
      if (!w->IsChild()) D().SetSurfaceTitle(hwnd.value, w->text);
      return TRUE;
    }
    case WM_GETTEXT: {
      char* buffer = reinterpret_cast<char*>(lParam);
      if (!buffer || wParam == 0) return 0;
      // wParam counts the terminating zero: "Hello" with room for 4 gives n = 3, stores "Hel" and
      // a zero, and returns 3. The test for zero above keeps wParam - 1 from wrapping.
      size_t n = std::min(w->text.size(), static_cast<size_t>(wParam - 1));
      std::memcpy(buffer, w->text.data(), n);
      buffer[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->text.size());
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) {
        HWND f = S().focus;
        // A focus already on this window or inside it stays, so a handler may focus a control and
        // then pass WM_ACTIVATE on here.
        if (!f || (f != hwnd && !IsChild(hwnd, f))) SetFocus(hwnd);
      }
      return 0;
    case WM_SETCURSOR:
      if (w->cls->wc.hCursor) SetCursor(w->cls->wc.hCursor);
      return TRUE;
    case WM_MOUSEACTIVATE:
      return MA_ACTIVATE;
    case WM_QUERYENDSESSION:
    case WM_QUERYOPEN:
      return TRUE;
    case WM_NCCREATE:
      return TRUE;
  }
  return 0;
}

// ---- System ----

int GetSystemMetrics(int index) {
  ScreenInfo screen = D().Screen();
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
      return screen.width;
    case SM_CYSCREEN:
      return screen.height;
    case SM_CYFULLSCREEN:
      return screen.height - 20;
  }
  struct Metric {
    int index, value;
  };
  // A plain flat look: thin borders, 17-pixel scroll bars, 32-pixel icons. A retail system.
  static constexpr Metric kMetrics[] = {
      {SM_CXVSCROLL, 17},     {SM_CYHSCROLL, 17},        {SM_CYCAPTION, 20},
      {SM_CXBORDER, 1},       {SM_CYBORDER, 1},          {SM_CXDLGFRAME, 4},
      {SM_CYDLGFRAME, 4},     {SM_CYVTHUMB, 17},         {SM_CXHTHUMB, 17},
      {SM_CXICON, 32},        {SM_CYICON, 32},           {SM_CXCURSOR, 32},
      {SM_CYCURSOR, 32},      {SM_CYMENU, 19},           {SM_MOUSEPRESENT, 1},
      {SM_CYVSCROLL, 17},     {SM_CXHSCROLL, 17},        {SM_DEBUG, 0},
      {SM_SWAPBUTTON, 0},     {SM_CXMIN, 100},           {SM_CYMIN, 27},
      {SM_CXSIZE, 18},        {SM_CYSIZE, 18},           {SM_CXFRAME, 4},
      {SM_CYFRAME, 4},        {SM_CXMINTRACK, 100},      {SM_CYMINTRACK, 27},
      {SM_CXDOUBLECLK, 4},    {SM_CYDOUBLECLK, 4},       {SM_CXICONSPACING, 64},
      {SM_CYICONSPACING, 64}, {SM_MENUDROPALIGNMENT, 0}, {SM_PENWINDOWS, 0},
      {SM_DBCSENABLED, 0},
  };
  for (const Metric& m : kMetrics)
    if (m.index == index) return m.value;
  return 0;
}

int16_t GetAsyncKeyState(int virtualKey) {
  // 0x8000 is the sign bit of the result, so a key that is down reads as negative.
  return D().KeyIsDown(virtualKey) ? static_cast<int16_t>(0x8000) : 0;
}

int16_t GetKeyState(int virtualKey) {
  const uint8_t b = S().keyState[virtualKey & 0xFF];
  // Bit 7 of the stored byte moves to bit 15 and bit 0 stays: 0x81 becomes 0x8001. Unlike
  // GetAsyncKeyState, this reads the stored table and does not ask the driver.
  return static_cast<int16_t>(((b & 0x80) ? 0x8000 : 0) | (b & 0x01));
}

BOOL MessageBeep(UINT type) {
  D().Beep(type);
  platform::sound::BeepTone();  // heard where the display's bell is not, while a sound plays
  return TRUE;
}

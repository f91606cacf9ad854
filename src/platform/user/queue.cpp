// The message queue, timers, and the driver's events turned into messages.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "kernel/zone_watch.h"
#include "platform/kernel.h"
#include "platform/mmsystem.h"
#include "platform/program_identity.h"
#include "user/dialog_internal.h"
#include "user/message_trace.h"
#include "user/user_state.h"

namespace platform::user {

namespace {

// The program thread never needs to wake its own wait: it looks at the queue before waiting.
thread_local bool tOnProgramThread = false;

// Key messages carry, above the 32 bits Windows defines, the character the driver says the
// key types (bits 32..55) and the shift and control state at the press (bits 56, 57).
constexpr int kCharShift = 32;
constexpr uint64_t kShiftBit = uint64_t{1} << 56;
constexpr uint64_t kCtrlBit = uint64_t{1} << 57;

const char kDesktopSection[] = "Desktop";

bool InRange(UINT message, UINT lo, UINT hi) {
  return (lo == 0 && hi == 0) || (message >= lo && message <= hi);
}

bool ForWindow(HWND target, HWND filter) {
  return !filter || target == filter || IsChild(filter, target);
}

void PostLocked(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m;
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = Now();
  m.pt = S().cursorPos;
  S().posted.push_back(m);
}

void PostInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  std::lock_guard lock(S().queueMutex);
  PostLocked(hwnd, message, wParam, lParam);
}

void PostToTopLevels(UINT message, WPARAM wParam, LPARAM lParam) {
  std::vector<HWND> targets = S().topLevels;
  for (HWND h : targets) PostInput(h, message, wParam, lParam);
}

// Input reaches a window only while it and its top-level window are enabled.
bool TakesInput(Window* w) {
  if (!w || (w->style & WS_DISABLED)) return false;
  Window* top = TopLevelOf(w);
  return top && !(top->style & WS_DISABLED);
}

constexpr UINT kButtonKeys[] = {MK_LBUTTON, MK_RBUTTON, MK_MBUTTON};

WPARAM MouseKeys(const Event& e, int button) {
  Driver& d = D();
  WPARAM k = 0;
  if (d.KeyIsDown(VK_LBUTTON)) k |= MK_LBUTTON;
  if (d.KeyIsDown(VK_RBUTTON)) k |= MK_RBUTTON;
  if (d.KeyIsDown(VK_MBUTTON)) k |= MK_MBUTTON;
  // The button of a press or release as it was then, whatever it is by now.
  if (e.kind == EventKind::MouseDown) k |= kButtonKeys[button];
  if (e.kind == EventKind::MouseUp) k &= ~static_cast<WPARAM>(kButtonKeys[button]);
  if (e.shift) k |= MK_SHIFT;
  if (e.ctrl) k |= MK_CONTROL;
  return k;
}

// A message read from the queue moves GetKeyState's table to the moment of its input.
void NoteInputState(const MSG& m) {
  auto& table = S().keyState;
  auto set = [&](WPARAM vk, bool down) {
    uint8_t& b = table[vk & 0xFF];
    if (down && !(b & 0x80)) b ^= 0x01;
    b = static_cast<uint8_t>(down ? (b | 0x80) : (b & ~0x80));
  };
  if (m.message == WM_KEYDOWN || m.message == WM_KEYUP || m.message == WM_SYSKEYDOWN ||
      m.message == WM_SYSKEYUP) {
    const uint64_t lp = static_cast<uint64_t>(m.lParam);
    set(VK_SHIFT, (lp & kShiftBit) != 0);
    set(VK_CONTROL, (lp & kCtrlBit) != 0);
    set(VK_MENU, (lp & (uint64_t{1} << 29)) != 0);
    set(m.wParam, m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN);
  } else if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) {
    set(VK_LBUTTON, (m.wParam & MK_LBUTTON) != 0);
    set(VK_RBUTTON, (m.wParam & MK_RBUTTON) != 0);
    set(VK_MBUTTON, (m.wParam & MK_MBUTTON) != 0);
    set(VK_SHIFT, (m.wParam & MK_SHIFT) != 0);
    set(VK_CONTROL, (m.wParam & MK_CONTROL) != 0);
  }
}

void OnMouse(const Event& e) {
  auto& s = S();
  Window* top = Find(HWND(e.surface));
  if (!top || top->IsChild()) return;
  POINT screen{top->rect.left + e.x, top->rect.top + e.y};
  {
    std::lock_guard lock(s.queueMutex);  // posts from other threads read it
    s.cursorPos = screen;
  }
  HWND target = s.capture;
  if (!Find(target)) {
    target = top->hwnd;
    for (;;) {
      Window* w = Find(target);
      POINT o = ScreenOrigin(w);
      HWND c = ChildWindowFromPoint(target, POINT{screen.x - o.x, screen.y - o.y});
      if (!c || c == target) break;
      target = c;
    }
  }
  Window* w = Find(target);
  if (!TakesInput(w)) return;
  UINT message = WM_MOUSEMOVE;
  static constexpr UINT kDown[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
  static constexpr UINT kUp[] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
  int button = std::clamp(e.button, 0, 2);
  if (e.kind == EventKind::MouseDown) message = kDown[button];
  if (e.kind == EventKind::MouseUp) message = kUp[button];
  if (e.kind == EventKind::MouseDown) {
    Window* t = TopLevelOf(w);
    if (t && s.active != t->hwnd) SetActiveWindow(t->hwnd);
    w = Find(target);
    if (!w) return;
  }
  if (e.kind == EventKind::MouseMove && !s.capture) {
    SendMessage(target, WM_SETCURSOR, static_cast<WPARAM>(target), MAKELPARAM(1, message));
    w = Find(target);
    if (!w) return;
  }
  POINT o = ScreenOrigin(w);
  PostInput(
      target, message, MouseKeys(e, button),
      MAKELPARAM(static_cast<uint32_t>(screen.x - o.x), static_cast<uint32_t>(screen.y - o.y)));
}

// The wheel scrolls the window under the mouse: its focused control if it has the focus.
void OnWheel(const Event& e) {
  auto& s = S();
  Window* top = Find(HWND(e.surface));
  if (!top || top->IsChild() || !TakesInput(top)) return;
  HWND target = top->hwnd;
  Window* focus = Find(s.focus);
  if (focus && TopLevelOf(focus) == top && TakesInput(focus)) target = s.focus;
  auto delta = static_cast<uint32_t>(e.button * 120);
  PostInput(target, WM_MOUSEWHEEL, MAKELPARAM(static_cast<uint32_t>(MouseKeys(e, 0)), delta),
            MAKELPARAM(static_cast<uint32_t>(top->rect.left + e.x),
                       static_cast<uint32_t>(top->rect.top + e.y)));
}

HWND KeyTarget() {
  auto& s = S();
  HWND target = Find(s.focus) ? s.focus : s.active;
  return TakesInput(Find(target)) ? target : HWND();
}

void OnKey(const Event& e) {
  HWND target = KeyTarget();
  if (!target) return;
  const bool up = e.kind == EventKind::KeyUp;
  // Alt held (or Alt itself) makes system keys; so does F10, the menu key.
  const bool altDown = e.alt || e.key == static_cast<uint32_t>(VK_MENU);
  const bool system = altDown || e.key == static_cast<uint32_t>(VK_F10);
  UINT message = up ? (system ? WM_SYSKEYUP : WM_KEYUP) : (system ? WM_SYSKEYDOWN : WM_KEYDOWN);
  uint64_t lp = 1;                       // repeat count
  if (altDown) lp |= uint64_t{1} << 29;  // the context code
  if (up) lp |= (uint64_t{1} << 30) | (uint64_t{1} << 31);
  lp |= static_cast<uint64_t>(e.ch & 0xFFFFFF) << kCharShift;
  if (e.shift) lp |= kShiftBit;
  if (e.ctrl) lp |= kCtrlBit;
  PostInput(target, message, e.key, static_cast<LPARAM>(lp));
}

void OnFocusIn(const Event& e) {
  auto& s = S();
  s.focusOutPending = false;
  // The echo of a focus the platform gave itself: what it did after that request stands.
  // Acting on it would ask for that surface again, and two activations in one handler would
  // then chase each other's echoes for ever.
  if (FocusAnswersRequest(HWND(e.surface))) return;
  Window* w = Find(HWND(e.surface));
  if (!w || w->IsChild()) return;
  HWND target = w->hwnd;
  // A window disabled by its modal dialog hands the activation to that dialog.
  if (w->style & WS_DISABLED) {
    HWND popup = GetLastActivePopup(target);
    if (popup == target || !IsWindowEnabled(popup)) return;
    target = popup;
  }
  if (s.active == target) return;
  // The focus moved from outside (the user, the window manager): the platform follows. The
  // surface has the focus already, so the driver is not asked again, unless it is the
  // dialog that takes it over.
  Window* top = TopLevelOf(Find(target));
  if (top) ChangeActive(top->hwnd, static_cast<bool>(s.active), target != w->hwnd);
}

}  // namespace

void DropTimersOf(HWND hwnd) {
  std::erase_if(S().timers, [&](const Timer& t) { return t.hwnd == hwnd; });
}

namespace {

// How the trace reads a message's values.
enum class Decode { Plain, Point, Key, Char, Timer, Command, Active, Section, Idle, Mci };

struct KnownMessage {
  UINT message;
  const char* name;
  Decode decode;
};

#define NAMED(message, decode) \
  { message, #message, Decode::decode }
const KnownMessage kKnownMessages[] = {
    NAMED(WM_NULL, Plain),
    NAMED(WM_CREATE, Plain),
    NAMED(WM_DESTROY, Plain),
    NAMED(WM_MOVE, Point),
    NAMED(WM_SIZE, Plain),
    NAMED(WM_ACTIVATE, Plain),
    NAMED(WM_SETFOCUS, Plain),
    NAMED(WM_KILLFOCUS, Plain),
    NAMED(WM_ENABLE, Plain),
    NAMED(WM_SETREDRAW, Plain),
    NAMED(WM_SETTEXT, Plain),
    NAMED(WM_GETTEXT, Plain),
    NAMED(WM_GETTEXTLENGTH, Plain),
    NAMED(WM_PAINT, Plain),
    NAMED(WM_CLOSE, Plain),
    NAMED(WM_QUERYENDSESSION, Plain),
    NAMED(WM_QUIT, Plain),
    NAMED(WM_QUERYOPEN, Plain),
    NAMED(WM_ERASEBKGND, Plain),
    NAMED(WM_SYSCOLORCHANGE, Plain),
    NAMED(WM_ENDSESSION, Plain),
    NAMED(WM_SHOWWINDOW, Plain),
    NAMED(WM_CTLCOLOR, Plain),
    NAMED(WM_WININICHANGE, Section),
    NAMED(WM_DEVMODECHANGE, Plain),
    NAMED(WM_ACTIVATEAPP, Active),
    NAMED(WM_FONTCHANGE, Plain),
    NAMED(WM_TIMECHANGE, Plain),
    NAMED(WM_CANCELMODE, Plain),
    NAMED(WM_SETCURSOR, Plain),
    NAMED(WM_MOUSEACTIVATE, Plain),
    NAMED(WM_CHILDACTIVATE, Plain),
    NAMED(WM_GETMINMAXINFO, Plain),
    NAMED(WM_NEXTDLGCTL, Plain),
    NAMED(WM_DRAWITEM, Plain),
    NAMED(WM_MEASUREITEM, Plain),
    NAMED(WM_DELETEITEM, Plain),
    NAMED(WM_VKEYTOITEM, Plain),
    NAMED(WM_CHARTOITEM, Plain),
    NAMED(WM_SETFONT, Plain),
    NAMED(WM_GETFONT, Plain),
    NAMED(WM_QUERYDRAGICON, Plain),
    NAMED(WM_COMPAREITEM, Plain),
    NAMED(WM_WINDOWPOSCHANGING, Plain),
    NAMED(WM_WINDOWPOSCHANGED, Plain),
    NAMED(WM_DISPLAYCHANGE, Plain),
    NAMED(WM_NCCREATE, Plain),
    NAMED(WM_NCDESTROY, Plain),
    NAMED(WM_NCHITTEST, Plain),
    NAMED(WM_NCPAINT, Plain),
    NAMED(WM_NCACTIVATE, Plain),
    NAMED(WM_GETDLGCODE, Plain),
    NAMED(WM_KEYDOWN, Key),
    NAMED(WM_KEYUP, Key),
    NAMED(WM_CHAR, Char),
    NAMED(WM_DEADCHAR, Char),
    NAMED(WM_SYSKEYDOWN, Key),
    NAMED(WM_SYSKEYUP, Key),
    NAMED(WM_SYSCHAR, Char),
    NAMED(WM_SYSDEADCHAR, Char),
    NAMED(WM_INITDIALOG, Plain),
    NAMED(WM_COMMAND, Command),
    NAMED(WM_SYSCOMMAND, Plain),
    NAMED(WM_TIMER, Timer),
    NAMED(WM_HSCROLL, Plain),
    NAMED(WM_VSCROLL, Plain),
    NAMED(WM_INITMENU, Plain),
    NAMED(WM_INITMENUPOPUP, Plain),
    NAMED(WM_MENUSELECT, Plain),
    NAMED(WM_MENUCHAR, Plain),
    NAMED(WM_ENTERIDLE, Idle),
    NAMED(WM_MOUSEMOVE, Point),
    NAMED(WM_LBUTTONDOWN, Point),
    NAMED(WM_LBUTTONUP, Point),
    NAMED(WM_LBUTTONDBLCLK, Point),
    NAMED(WM_RBUTTONDOWN, Point),
    NAMED(WM_RBUTTONUP, Point),
    NAMED(WM_RBUTTONDBLCLK, Point),
    NAMED(WM_MBUTTONDOWN, Point),
    NAMED(WM_MBUTTONUP, Point),
    NAMED(WM_MBUTTONDBLCLK, Point),
    NAMED(WM_PARENTNOTIFY, Plain),
    NAMED(WM_CUT, Plain),
    NAMED(WM_COPY, Plain),
    NAMED(WM_PASTE, Plain),
    NAMED(WM_CLEAR, Plain),
    NAMED(WM_UNDO, Plain),
    NAMED(WM_QUERYNEWPALETTE, Plain),
    NAMED(WM_PALETTEISCHANGING, Plain),
    NAMED(WM_PALETTECHANGED, Plain),
    // MCI's notification, posted by the sound threads.
    NAMED(MM_MCINOTIFY, Mci),
};
#undef NAMED

struct FlagName {
  uint64_t bit;
  const char* name;
};
const FlagName kMouseKeys[] = {{MK_LBUTTON, "MK_LBUTTON"},
                               {MK_RBUTTON, "MK_RBUTTON"},
                               {MK_SHIFT, "MK_SHIFT"},
                               {MK_CONTROL, "MK_CONTROL"},
                               {MK_MBUTTON, "MK_MBUTTON"}};
const FlagName kMciFlags[] = {{MCI_NOTIFY_SUCCESSFUL, "MCI_NOTIFY_SUCCESSFUL"},
                              {MCI_NOTIFY_SUPERSEDED, "MCI_NOTIFY_SUPERSEDED"},
                              {MCI_NOTIFY_ABORTED, "MCI_NOTIFY_ABORTED"},
                              {MCI_NOTIFY_FAILURE, "MCI_NOTIFY_FAILURE"}};

const MESSAGENAME* gProgramNames = nullptr;
UINT gProgramNameCount = 0;

template <size_t N>
std::string Flags(uint64_t value, const FlagName (&names)[N]) {
  std::string out;
  for (const FlagName& f : names) {
    if (!(value & f.bit)) continue;
    if (!out.empty()) out += '|';
    out += f.name;
  }
  return out;
}

unsigned long long ULL(uint64_t v) {
  return v;
}

std::string Printf(const char* format, auto... values) {
  std::string text(static_cast<size_t>(std::snprintf(nullptr, 0, format, values...)), '\0');
  std::snprintf(text.data(), text.size() + 1, format, values...);
  return text;
}

// The decoded part: "WM_LBUTTONDOWN (5, 5) MK_LBUTTON", or empty for a message without a name.
std::string NameAndValues(const MSG& m) {
  for (UINT i = 0; i < gProgramNameCount; ++i) {
    const MESSAGENAME& p = gProgramNames[i];
    if (p.message != m.message) continue;
    std::string out = p.name;
    if (p.wParamMeaning) out += Printf(" %s %llu", p.wParamMeaning, ULL(m.wParam));
    return out;
  }
  const KnownMessage* known = nullptr;
  for (const KnownMessage& k : kKnownMessages)
    if (k.message == m.message) known = &k;
  if (!known) {
    if (m.message >= WM_USER && m.message < 0x8000)
      return Printf("WM_USER+%u", m.message - WM_USER);
    return {};
  }
  std::string out = known->name;
  const auto low = static_cast<int32_t>(LOWORD(m.lParam));
  const auto high = static_cast<int32_t>(HIWORD(m.lParam));
  switch (known->decode) {
    case Decode::Plain:
      break;
    case Decode::Point:
      out += Printf(" (%d, %d)", low, high);
      if (m.message != WM_MOVE && m.wParam) out += " " + Flags(m.wParam, kMouseKeys);
      break;
    case Decode::Key:
      out += Printf(" key 0x%02llX", ULL(m.wParam));
      break;
    case Decode::Char:
      out += m.wParam >= 0x20 && m.wParam < 0x7F ? Printf(" '%c'", static_cast<int>(m.wParam))
                                                 : Printf(" 0x%02llX", ULL(m.wParam));
      break;
    case Decode::Timer:
      out += Printf(" timer %llu", ULL(m.wParam));
      break;
    case Decode::Command:
      out += Printf(" control %llu code %d", ULL(m.wParam), high);
      break;
    case Decode::Active:
      out += m.wParam ? " active" : " inactive";
      break;
    case Decode::Section:
      // Only the platform's own section text is read; any other lParam is left as a number.
      if (m.lParam == 0)
        out += " (every section)";
      else if (m.lParam == reinterpret_cast<LPARAM>(kDesktopSection))
        out += " \"Desktop\"";
      break;
    case Decode::Idle:
      out += Printf(" source %llu dialog 0x%X", ULL(m.wParam), low);
      break;
    case Decode::Mci:
      out += " " + (m.wParam ? Flags(m.wParam, kMciFlags) : std::string("0")) +
             Printf(" device %d", low);
      break;
  }
  return out;
}

}  // namespace

std::string DescribeMessage(const MSG& m) {
  const Window* w = Find(m.hwnd);
  const std::string named = NameAndValues(m);
  return Printf("%s: %s%smessage 0x%04X to %s \"%s\" wParam 0x%llX lParam 0x%llX",
                CurrentProgramIdentity().name, named.c_str(), named.empty() ? "" : "; ", m.message,
                w && w->cls ? w->cls->name.c_str() : "(none)", w ? w->text.c_str() : "",
                ULL(m.wParam), ULL(m.lParam));
}

namespace {

// With the program's trace variable set, each message taken from the queue is written to
// stderr as it goes to its window procedure: a way to see, on a real desktop, what reaches a
// window.
bool TracingMessages() {
  static const bool on = [] {
    const char* v = std::getenv(CurrentProgramIdentity().traceMessagesVariable);
    return v && *v && std::strcmp(v, "0") != 0;
  }();
  return on;
}

void TraceMessage(const MSG& m) {
  std::fprintf(stderr, "%s\n", DescribeMessage(m).c_str());
}

}  // namespace

namespace {

bool InputWaiting() {
  auto& s = S();
  std::lock_guard lock(s.queueMutex);
  return std::any_of(s.posted.begin(), s.posted.end(), [](const MSG& m) {
    return InRange(m.message, WM_KEYFIRST, WM_KEYLAST) ||
           InRange(m.message, WM_MOUSEFIRST, WM_MOUSEWHEEL);
  });
}

// Input typed or clicked ahead of the program, as a raw input queue holds it: the next event
// becomes a message only when the one before it was read, so a key that moves the focus (a
// mnemonic, Tab) sends the keys after it to the new focus.
void PostRawInput() {
  auto& s = S();
  while (!s.rawInput.empty() && !InputWaiting()) {
    const Event e = s.rawInput.front();
    s.rawInput.pop_front();
    switch (e.kind) {
      case EventKind::MouseWheel:
        OnWheel(e);
        break;
      case EventKind::KeyDown:
      case EventKind::KeyUp:
        OnKey(e);
        break;
      case EventKind::Char:
        if (HWND target = KeyTarget()) PostInput(target, e.alt ? WM_SYSCHAR : WM_CHAR, e.ch, 1);
        break;
      default:
        OnMouse(e);
        break;
    }
  }
}

}  // namespace

void PumpDriverEvents() {
  auto& s = S();
  Driver& d = D();
  Event e;
  while (d.PollEvent(e)) {
    switch (e.kind) {
      case EventKind::MouseDown:
      case EventKind::MouseUp:
      case EventKind::MouseMove:
      case EventKind::MouseWheel:
      case EventKind::KeyDown:
      case EventKind::KeyUp:
      case EventKind::Char:
        s.rawInput.push_back(e);
        break;
      case EventKind::FocusIn:
        OnFocusIn(e);
        break;
      case EventKind::FocusOut:
        if (s.active && s.active.value == e.surface) s.focusOutPending = true;
        break;
      case EventKind::ScreenSaverDue:
        OfferScreenSaver();
        break;
      case EventKind::CloseRequest:
        if (Find(HWND(e.surface))) PostInput(HWND(e.surface), WM_CLOSE, 0, 0);
        break;
      case EventKind::Moved:
        if (Window* w = Find(HWND(e.surface)); w && !w->IsChild()) {
          // Already there on the screen: only the record and the window learn of it.
          w->rect = RECT{e.x, e.y, e.x + (w->rect.right - w->rect.left),
                         e.y + (w->rect.bottom - w->rect.top)};
          SendMessage(HWND(e.surface), WM_MOVE, 0,
                      MAKELPARAM(static_cast<uint32_t>(e.x), static_cast<uint32_t>(e.y)));
        }
        break;
      case EventKind::Expose:
        if (Window* w = Find(HWND(e.surface)); w && !w->store.empty()) {
          d.Present(e.surface, w->store.data(), w->storeWidth,
                    Rect{0, 0, w->storeWidth, w->storeHeight});
          w->storeUnshown = false;
          // Uncovered by another window: a paint request for that part, as on Windows.
          if (e.width > 0 && e.height > 0) {
            RECT r{e.x, e.y, e.x + e.width, e.y + e.height};
            InvalidateRect(HWND(e.surface), &r, FALSE);
          }
        }
        break;
      case EventKind::DesktopChanged:
        PostToTopLevels(WM_WININICHANGE, 0, reinterpret_cast<LPARAM>(kDesktopSection));
        break;
      case EventKind::SysColorChanged:
        platform::dialogs::ReloadSysColors();  // the WIN.INI [colors] scheme may have changed
        PostToTopLevels(WM_SYSCOLORCHANGE, 0, 0);
        break;
      case EventKind::TimeChanged:
        PostToTopLevels(WM_TIMECHANGE, 0, 0);
        break;
      case EventKind::DisplayChanged: {
        ScreenInfo screen = d.Screen();
        PostToTopLevels(WM_DISPLAYCHANGE, static_cast<WPARAM>(screen.bitsPerPixel),
                        MAKELPARAM(static_cast<uint32_t>(screen.width),
                                   static_cast<uint32_t>(screen.height)));
        break;
      }
      case EventKind::Quit: {
        // The session ends: every window without an owner is asked to close, so the program
        // ends through its own WM_DESTROY; with no window left, the loop ends.
        std::vector<HWND> unowned;
        for (HWND h : s.topLevels)
          if (Window* w = Find(h); w && !w->owner) unowned.push_back(h);
        if (unowned.empty()) {
          PostQuitMessage(e.exitCode);
        } else {
          for (HWND h : unowned) PostInput(h, WM_CLOSE, 0, 0);
        }
        break;
      }
    }
  }
  PostRawInput();
  // A new time zone moves the wall-clock times of the day like a step of the clock.
  if (kernel::SystemZoneWatch().Changed()) {
    tzset();  // the C runtime reads the zone again only when told
    PostToTopLevels(WM_TIMECHANGE, 0, 0);
  }
  // Focus that left us and did not come back to another of our windows.
  if (s.focusOutPending) {
    s.focusOutPending = false;
    // The focus is elsewhere now: no answer to an older request can still be on its way.
    s.focusAsked.clear();
    if (s.active) ActivateAfterLoss(HWND(), HWND());  // no successor: inactive
  }
}

namespace {

// The earliest due timer for the filter, or null.
Timer* DueTimer(HWND filter, uint32_t now) {
  Timer* best = nullptr;
  for (Timer& t : S().timers) {
    if (static_cast<int32_t>(now - t.due) < 0) continue;
    if (filter && !ForWindow(t.hwnd, filter)) continue;
    if (!best || static_cast<int32_t>(t.due - best->due) < 0) best = &t;
  }
  return best;
}

Window* InvalidIn(Window* w) {
  if (!w || !(w->style & WS_VISIBLE)) return nullptr;
  if (w->invalid) return w;
  // Lower children first, so the upper ones paint over them.
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
    if (Window* found = InvalidIn(Find(*it))) return found;
  return nullptr;
}

Window* WindowToPaint(HWND filter) {
  auto& s = S();
  if (s.invalidWindows <= 0) return nullptr;
  if (filter) return InvalidIn(Find(filter));
  for (HWND h : s.topLevels)
    if (Window* found = InvalidIn(Find(h))) return found;
  return nullptr;
}

}  // namespace

}  // namespace platform::user

using namespace platform;
using namespace platform::user;

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto& s = S();
  {
    std::lock_guard lock(s.queueMutex);
    if (hwnd && !s.live.count(hwnd.value)) return FALSE;
    PostLocked(hwnd, message, wParam, lParam);
  }
  if (!tOnProgramThread) D().Wake();
  return TRUE;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (!w || !w->proc) return 0;
  return w->proc(hwnd, message, wParam, lParam);
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

BOOL PeekMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (!tOnProgramThread) {
    tOnProgramThread = true;
    // What one message's handler writes to a profile reaches the file in one replacement,
    // here, before the next message is taken.
    HoldProfileWrites();
  }
  FlushProfileWrites();
  auto& s = S();
  const bool remove = (removeFlags & PM_REMOVE) != 0;
  PumpDriverEvents();
  {
    std::lock_guard lock(s.queueMutex);
    for (auto it = s.posted.begin(); it != s.posted.end(); ++it) {
      if (!InRange(it->message, filterMin, filterMax)) continue;
      if (hwnd && !ForWindow(it->hwnd, hwnd)) continue;
      *msg = *it;
      if (remove) {
        s.posted.erase(it);
        NoteInputState(*msg);
      }
      s.messageTime = msg->time;
      return TRUE;
    }
  }
  if (s.quit) {
    *msg = MSG{};
    msg->message = WM_QUIT;
    msg->wParam = static_cast<WPARAM>(s.quitCode);
    msg->time = Now();
    if (remove) s.quit = false;
    return TRUE;
  }
  if (InRange(WM_PAINT, filterMin, filterMax)) {
    if (Window* w = WindowToPaint(hwnd)) {
      *msg = MSG{};
      msg->hwnd = w->hwnd;
      msg->message = WM_PAINT;
      msg->time = Now();
      msg->pt = s.cursorPos;
      return TRUE;
    }
  }
  if (InRange(WM_TIMER, filterMin, filterMax) && !s.timers.empty()) {
    const uint32_t now = Now();
    if (Timer* t = DueTimer(hwnd, now)) {
      *msg = MSG{};
      msg->hwnd = t->hwnd;
      msg->message = WM_TIMER;
      msg->wParam = t->id;
      msg->lParam = reinterpret_cast<LPARAM>(t->proc);
      msg->time = now;
      msg->pt = s.cursorPos;
      if (remove) t->due = now + t->period;
      s.messageTime = now;
      return TRUE;
    }
  }
  return FALSE;
}

namespace {
void WaitForWork(HWND hwnd, UINT filterMin, UINT filterMax) {
  std::optional<uint32_t> deadline;
  if (InRange(WM_TIMER, filterMin, filterMax)) {
    for (const Timer& t : S().timers) {
      if (hwnd && !ForWindow(t.hwnd, hwnd)) continue;
      if (!deadline || static_cast<int32_t>(t.due - *deadline) < 0) deadline = t.due;
    }
  }
  D().Wait(deadline);
}
}  // namespace

BOOL GetMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  for (;;) {
    if (PeekMessage(msg, hwnd, filterMin, filterMax, PM_REMOVE))
      return msg->message == WM_QUIT ? FALSE : TRUE;
    WaitForWork(hwnd, filterMin, filterMax);
  }
}

BOOL WaitMessage() {
  MSG msg;
  if (!PeekMessage(&msg, HWND(), 0, 0, PM_NOREMOVE)) WaitForWork(HWND(), 0, 0);
  return TRUE;
}

namespace {

// The character a key types on a US keyboard, 0 for none.
uint32_t KeyChar(WPARAM vk, bool shift, bool ctrl) {
  if (vk >= 'A' && vk <= 'Z') {
    if (ctrl) return static_cast<uint32_t>(vk - 'A' + 1);
    return static_cast<uint32_t>(shift ? vk : vk - 'A' + 'a');
  }
  if (ctrl) return 0;
  if (vk >= '0' && vk <= '9') return shift ? static_cast<uint32_t>(")!@#$%^&*("[vk - '0']) : vk;
  if (vk >= static_cast<WPARAM>(VK_NUMPAD0) && vk <= static_cast<WPARAM>(VK_NUMPAD9))
    return static_cast<uint32_t>('0' + (vk - VK_NUMPAD0));
  struct Key {
    WPARAM vk;
    char plain, shifted;
  };
  static constexpr Key kKeys[] = {
      {VK_SPACE, ' ', ' '},    {VK_RETURN, '\r', '\r'}, {VK_BACK, '\b', '\b'},
      {VK_TAB, '\t', '\t'},    {VK_ESCAPE, 27, 27},     {0xBA, ';', ':'},
      {0xBB, '=', '+'},        {0xBC, ',', '<'},        {0xBD, '-', '_'},
      {0xBE, '.', '>'},        {0xBF, '/', '?'},        {0xC0, '`', '~'},
      {0xDB, '[', '{'},        {0xDC, '\\', '|'},       {0xDD, ']', '}'},
      {0xDE, '\'', '"'},       {VK_MULTIPLY, '*', '*'}, {VK_ADD, '+', '+'},
      {VK_SUBTRACT, '-', '-'}, {VK_DECIMAL, '.', '.'},  {VK_DIVIDE, '/', '/'},
  };
  for (const Key& k : kKeys)
    if (k.vk == vk)
      return static_cast<uint32_t>(static_cast<unsigned char>(shift ? k.shifted : k.plain));
  return 0;
}

}  // namespace

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  const uint64_t lp = static_cast<uint64_t>(msg->lParam);
  uint32_t ch = static_cast<uint32_t>(lp >> kCharShift) & 0xFFFFFF;
  if (!ch) ch = KeyChar(msg->wParam, (lp & kShiftBit) != 0, (lp & kCtrlBit) != 0);
  if (!ch) return FALSE;
  MSG c = *msg;
  c.message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  c.wParam = ch;
  c.lParam = static_cast<LPARAM>(lp & 0xFFFFFFFFu);
  std::lock_guard lock(S().queueMutex);
  S().posted.push_front(c);  // the character comes before anything queued after the key
  return TRUE;
}

void SetMessageNames(const MESSAGENAME* names, UINT count) {
  gProgramNames = names;
  gProgramNameCount = names ? count : 0;
}

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  if (TracingMessages()) TraceMessage(*msg);
  if (msg->message == WM_TIMER && msg->lParam) {
    // Only while the timer still exists.
    for (const Timer& t : S().timers) {
      if (t.hwnd == msg->hwnd && t.id == msg->wParam) {
        TIMERPROC proc = t.proc;  // the procedure may change the timers
        proc(msg->hwnd, WM_TIMER, msg->wParam, Now());
        break;
      }
    }
    return 0;
  }
  return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exitCode) {
  S().quit = true;
  S().quitCode = exitCode;
}

BOOL InSendMessage() {
  return FALSE;
}

DWORD GetMessageTime() {
  return S().messageTime;
}

// ---- Timers ----

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  auto& s = S();
  if (hwnd && !Find(hwnd)) return 0;
  const UINT period = std::max<UINT>(1, elapseMs);
  for (Timer& t : s.timers) {
    if (t.hwnd == hwnd && t.id == id && (hwnd || id)) {
      t.period = period;
      t.due = Now() + period;
      t.proc = proc;
      return hwnd ? (id ? id : 1) : id;
    }
  }
  Timer t;
  t.hwnd = hwnd;
  t.id = hwnd ? id : s.nextTimerId++;
  t.period = period;
  t.due = Now() + period;
  t.proc = proc;
  s.timers.push_back(t);
  return hwnd ? (id ? id : 1) : t.id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  auto& timers = S().timers;
  auto it = std::find_if(timers.begin(), timers.end(),
                         [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == timers.end()) return FALSE;
  timers.erase(it);
  return TRUE;
}

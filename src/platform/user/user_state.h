// Inside user: the records behind windows, classes, the queue and timers.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "drivers/driver.h"
#include "platform/user.h"
#include "user/control_state.h"

namespace platform::user {

struct WindowClass {
  std::string name;
  WNDCLASS wc;  // lpszClassName / lpszMenuName point into `name` / nothing
  ATOM atom = 0;
  int windows = 0;  // windows alive of this class
};

struct Window {
  HWND hwnd;
  WindowClass* cls = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  std::string text;
  RECT rect;    // in the parent's client coordinates; a top-level window's in screen ones
  HWND parent;  // children only
  HWND owner;   // top-level windows only
  std::vector<HWND> children;  // top first
  WORD id = 0;
  HINSTANCE instance;
  WNDPROC proc = nullptr;
  std::vector<uint8_t> extra;
  LONG_PTR userData = 0;
  bool invalid = false;
  bool erase = false;
  RECT update;  // bounding box of the invalid part, client coordinates
  HWND lastActivePopup;
  bool destroying = false;
  // Top-level windows: the backing store that the window and its children draw into.
  std::vector<uint32_t> store;
  int storeWidth = 0;
  int storeHeight = 0;
  // The driver may not show the whole store (new or resized): the next present sends all of it,
  // since drawing reports only the pixels it changed.
  bool storeUnshown = true;
  // What its control or dialog keeps (its kind's state); freed with the window.
  std::unique_ptr<platform::dialogs::ControlState> control;

  bool IsChild() const { return (style & WS_CHILD) != 0; }
};

struct Timer {
  HWND hwnd;
  UINT_PTR id = 0;
  UINT period = 0;
  uint32_t due = 0;  // tick count
  TIMERPROC proc = nullptr;
};

struct State {
  std::unordered_map<uint32_t, std::unique_ptr<Window>> windows;
  std::vector<std::unique_ptr<WindowClass>> classes;
  std::vector<HWND> topLevels;                       // ours, in creation order
  std::unordered_map<uint64_t, HWND> proxyOf;        // foreign id -> proxy handle
  std::unordered_map<uint32_t, uint64_t> foreignOf;  // proxy handle -> foreign id
  uint32_t nextHandle = 0x100;
  ATOM nextAtom = 0xC000;
  std::vector<Timer> timers;
  UINT_PTR nextTimerId = 0x7F00;
  int invalidWindows = 0;
  // Reused lists of the stacking order (EnumWindows, and the proxies' queries), so that the
  // walk on every timer tick allocates nothing; a nested EnumWindows takes a list of its own.
  std::vector<StackEntry> enumList;
  int enumDepth = 0;
  std::vector<StackEntry> queryList;

  HWND active;      // our active top-level window, 0 while another program is active
  HWND lastActive;  // the last one that was active
  // DefWindowProc saw SC_SCREENSAVE: the window asked last lets the screen saver start.
  bool screenSaverAllowed = false;
  HWND focus;
  HWND capture;
  HCURSOR cursor;
  POINT cursorPos;  // written on the program thread under queueMutex
  bool focusOutPending = false;
  // The surfaces the platform asked the driver to focus whose FocusIn has not come back yet,
  // oldest first. Their FocusIn only confirms what the platform did itself.
  std::vector<HWND> focusAsked;
  // GetKeyState: the keys and buttons as of the input messages read so far (0x80 down, 0x01
  // toggled by each press).
  uint8_t keyState[256] = {};

  // The queue of posted and input messages; PostMessage may come from any thread.
  std::mutex queueMutex;
  std::deque<MSG> posted;
  // Input the driver reported that is not a message yet: it becomes one, addressed to the
  // focus or the window under the mouse as they are then, once the input before it was read.
  std::deque<Event> rawInput;
  std::unordered_set<uint32_t> live;  // handles PostMessage accepts, under queueMutex
  bool quit = false;
  int quitCode = 0;
  DWORD messageTime = 0;
};

State& S();
Window* Find(HWND hwnd);
HWND NewHandle();
Driver& D();
uint32_t Now();  // tick count

// A window's top-level ancestor (itself for a top-level window).
Window* TopLevelOf(Window* w);
// The window's client origin in screen coordinates.
POINT ScreenOrigin(const Window* w);
bool Visible(const Window* w);  // it and its parents are shown

void MarkInvalid(Window* w, const RECT* rect, bool erase);
void MarkValid(Window* w);
void DropTimersOf(HWND hwnd);
void DropFocusAndCapture(Window* w);  // the window goes away or is disabled
// The top-level windows below `lost` in the stacking order, nearest first (all of them when it
// is not there).
std::vector<StackEntry> StackBelow(HWND lost);
// The active top-level window `lost` was hidden or destroyed: activate its owner, else the next
// visible window in `below` (another program's window included, which makes this program
// inactive), else our topmost visible window, else nothing.
void ActivateAfterLoss(HWND owner, HWND lost);
void ActivateAfterLoss(HWND owner, HWND lost, const std::vector<StackEntry>& below);
void ConfigureSurface(Window* w);
// Makes `hwnd` the active window; WM_ACTIVATEAPP too when the program was not active. Asks
// the driver to focus its surface unless the driver reported that it has the focus already.
HWND ChangeActive(HWND hwnd, bool appWasActive, bool askDriver = true);
// A FocusIn the driver reported for `hwnd`: true when it is the answer to one of the
// platform's own requests, which it then forgets with every older one.
bool FocusAnswersRequest(HWND hwnd);
// The screen saver is due: the active window gets SC_SCREENSAVE, and one that refuses it
// has the driver reset the display's idle time.
void OfferScreenSaver();
// WM_ERASEBKGND's default: the class brush over the client area; 1 when it erased.
LRESULT EraseWithClassBrush(Window* w, HDC hdc);
// Driver events become messages in the queue.
void PumpDriverEvents();
HWND ProxyFor(uint64_t foreign);
inline size_t ProxyCount() {
  return S().proxyOf.size();
}

}  // namespace platform::user

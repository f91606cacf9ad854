// Window classes and windows: creation, destruction, the tree, properties and geometry.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "internal/window_surface.h"
#include "user/dialog_internal.h"
#include "user/user_state.h"

namespace platform::user {

// Keeps the records of classes and windows in one State, built on the first call to S(), and works
// on them through handles. CreateWindowEx enters a record, gives a top-level window a backing
// store and a driver surface, then sends the creation messages; DestroyWindow sends WM_DESTROY
// down the tree and frees it from the leaves up. Children are ordered in their parent's list, but
// the order of top-level windows is the driver's. Other programs' windows appear as proxy handles.
// A message handler may destroy the window, so code looks the handle up again with Find after
// sending.
State& S() {
  static State state;
  return state;
}

Driver& D() {
  return CurrentDriver();
}

uint32_t Now() {
  return D().TickCount();
}

// The pointer is valid only until FreeTree erases the record. Adding other windows does not move
// it, because the map holds each record by unique_ptr.
Window* Find(HWND hwnd) {
  if (!hwnd) return nullptr;
  auto& windows = S().windows;
  auto it = windows.find(hwnd.value);
  return it == windows.end() ? nullptr : it->second.get();
}

// Our windows and the proxies draw from this one counter, so a handle value does not name one of
// each, and a freed value is not handed out again until the 32-bit counter wraps.
HWND NewHandle() {
  uint32_t v = S().nextHandle++;
  return HWND(v);
}

// Gives null when a parent on the way up no longer exists, so the result needs a check.
Window* TopLevelOf(Window* w) {
  while (w && w->IsChild()) w = Find(w->parent);
  return w;
}

// A window's rect doubles as its client area, so its left and top are the client origin. A child
// at (10, 20) in a top-level window at (100, 50) gives (110, 70). The walk ends at the top-level
// window, whose rect is already in screen coordinates.
POINT ScreenOrigin(const Window* w) {
  POINT p{w->rect.left, w->rect.top};
  while (w->IsChild()) {
    w = Find(w->parent);
    if (!w) break;
    p.x += w->rect.left;
    p.y += w->rect.top;
  }
  return p;
}

// One hidden ancestor hides the whole branch, and a child whose parent is gone counts as hidden.
// The owner of a top-level window plays no part.
bool Visible(const Window* w) {
  while (w) {
    if (!(w->style & WS_VISIBLE)) return false;
    if (!w->IsChild()) return true;
    w = Find(w->parent);
  }
  return false;
}

// The driver learns position, size and visibility only from this call, so it follows each change
// to a top-level window's rect or WS_VISIBLE bit made by the functions below.
void ConfigureSurface(Window* w) {
  const RECT& r = w->rect;
  D().ConfigureSurface(w->hwnd.value, Rect{r.left, r.top, r.right, r.bottom},
                       (w->style & WS_VISIBLE) != 0);
}

HWND ProxyFor(uint64_t foreign) {
  auto& s = S();
  auto it = s.proxyOf.find(foreign);
  if (it != s.proxyOf.end()) return it->second;
  HWND h = NewHandle();
  // The two maps mirror each other: what is added here in both is also removed from both in
  // PruneProxies.
  s.proxyOf[foreign] = h;
  s.foreignOf[h.value] = foreign;
  return h;
}

namespace {

bool SameName(const char* a, const std::string& b) {
  return a && strcasecmp(a, b.c_str()) == 0;
}

// A name whose pointer value is really an atom is compared by number and must not be read as a
// string. Null matches nothing; real names compare without regard to case.
WindowClass* FindClass(const char* name) {
  if (!name || IS_INTRESOURCE(name)) {
    for (auto& c : S().classes)
      if (name && c->atom == reinterpret_cast<uintptr_t>(name)) return c.get();
    return nullptr;
  }
  for (auto& c : S().classes)
    if (SameName(name, c->name)) return c.get();
  return nullptr;
}

// The driver's view of another program's window behind a proxy handle; valid until the next
// call.
const StackEntry* ForeignEntry(HWND hwnd) {
  auto& s = S();
  auto it = s.foreignOf.find(hwnd.value);
  if (it == s.foreignOf.end()) return nullptr;
  // The list queried here is separate from enumList, so an EnumWindows callback can ask about a
  // foreign window without disturbing the list being walked.
  D().StackingInto(s.queryList);
  for (const StackEntry& e : s.queryList)
    if (!e.ours && e.foreign == it->second) return &e;
  return nullptr;
}

// Other programs' windows come and go for days: forget the proxies of those that are gone,
// now and then, so the tables do not grow without end. A forgotten handle stays invalid.
void PruneProxies(const std::vector<StackEntry>& present) {
  auto& s = S();
  // The slack keeps this cheap on most calls: with 10 windows present the limit is 52, so a sweep
  // starts only once there are 53 proxies.
  if (s.proxyOf.size() <= 2 * present.size() + 32) return;
  std::unordered_set<uint64_t> alive;
  for (const StackEntry& e : present)
    if (!e.ours) alive.insert(e.foreign);
  for (auto it = s.proxyOf.begin(); it != s.proxyOf.end();) {
    if (alive.count(it->first)) {
      ++it;
      continue;
    }
    s.foreignOf.erase(it->second.value);
    it = s.proxyOf.erase(it);
  }
}

// May create a proxy as a side effect. For a surface of ours whose record is already gone it gives
// the null handle, which callers skip.
HWND EntryHandle(const StackEntry& e) {
  if (!e.ours) return ProxyFor(e.foreign);
  return Find(HWND(e.surface)) ? HWND(e.surface) : HWND();
}

RECT Offset(RECT r, int dx, int dy) {
  return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// Keeps the overlapping top-left part of the picture and leaves the rest zero. Going from 100x50
// to 80x70 copies 80 pixels from each of 50 rows, and the last 20 rows start out as zeros. The
// copy goes row by row because the row length differs between the two stores.
void ResizeStore(Window* w) {
  int width = std::max(0, w->rect.right - w->rect.left);
  int height = std::max(0, w->rect.bottom - w->rect.top);
  // With the size unchanged the pixels stay, and so does storeUnshown: a mere move does not force
  // a full present.
  if (width == w->storeWidth && height == w->storeHeight) return;
  std::vector<uint32_t> store(static_cast<size_t>(width) * height);
  int cw = std::min(width, w->storeWidth), ch = std::min(height, w->storeHeight);
  for (int y = 0; y < ch; ++y)
    std::memcpy(&store[static_cast<size_t>(y) * width],
                &w->store[static_cast<size_t>(y) * w->storeWidth], sizeof(uint32_t) * cw);
  w->store = std::move(store);
  w->storeWidth = width;
  w->storeHeight = height;
  w->storeUnshown = true;
}

// A child's area in its parent needs painting again (it moved, resized, showed or hid).
void InvalidateInParent(Window* w, const RECT& r) {
  Window* parent = Find(w->parent);
  if (parent) MarkInvalid(parent, &r, true);
}

// Parents hear WM_DESTROY before their children, while all the records still exist. Setting the
// flag on each child first makes a DestroyWindow call on it from a handler return at once instead
// of starting a second teardown.
void SendDestroyDown(HWND hwnd) {
  SendMessage(hwnd, WM_DESTROY, 0, 0);
  Window* w = Find(hwnd);
  if (!w) return;
  // A copy, because a handler may add or remove children during the walk; those that vanished are
  // skipped by the lookup.
  std::vector<HWND> children = w->children;
  for (HWND c : children) {
    Window* cw = Find(c);
    if (!cw || cw->destroying) continue;
    cw->destroying = true;
    SendDestroyDown(c);
  }
}

// Frees the children first, so WM_NCDESTROY arrives from the leaves upwards, and each window still
// has its record while it handles the message.
void FreeTree(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return;
  // The copy is needed here because each freed child erases itself from this window's own list.
  std::vector<HWND> children = w->children;
  for (HWND c : children) FreeTree(c);
  SendMessage(hwnd, WM_NCDESTROY, 0, 0);
  w = Find(hwnd);
  if (!w) return;
  auto& s = S();
  DropTimersOf(hwnd);
  MarkValid(w);
  // These handles are cleared before the record goes, so the state does not keep pointing at a
  // freed window. The active window is not handled here; DestroyWindow has cleared it.
  if (s.focus == hwnd) s.focus = HWND();
  if (s.capture == hwnd) s.capture = HWND();
  if (s.lastActive == hwnd) s.lastActive = HWND();
  if (w->IsChild()) {
    if (Window* p = Find(w->parent)) std::erase(p->children, hwnd);
  } else {
    std::erase(s.topLevels, hwnd);
    D().DestroySurface(hwnd.value);
  }
  // UnregisterClass relies on this count, since windows hold a plain pointer to their class.
  if (w->cls) --w->cls->windows;
  {
    // Both steps share one lock: the handle stops being accepted for posting and its queued
    // messages disappear together, so no message for it can slip in between.
    std::lock_guard lock(s.queueMutex);
    s.live.erase(hwnd.value);
    std::erase_if(s.posted, [&](const MSG& m) { return m.hwnd == hwnd; });
  }
  s.windows.erase(hwnd.value);
}

// The place directly above our surface `id` in the stacking order.
StackPlace PlaceAbove(SurfaceId id) {
  StackPlace place;  // the top when nothing is above it
  const std::vector<StackEntry> stack = D().Stacking();
  // Starts at 1 because the first entry has nothing above it, which leaves the default place.
  for (size_t i = 1; i < stack.size(); ++i) {
    if (!stack[i].ours || stack[i].surface != id) continue;
    const StackEntry& above = stack[i - 1];
    place.kind = above.ours ? StackPlace::AfterOurs : StackPlace::AfterForeign;
    place.ours = above.surface;
    place.foreign = above.foreign;
  }
  return place;
}

// Whether our surface `a` lies below our surface `b`.
bool Below(SurfaceId a, SurfaceId b) {
  for (const StackEntry& e : D().Stacking()) {
    if (e.ours && e.surface == b) return true;
    if (e.ours && e.surface == a) return false;
  }
  return false;
}

// An owned window is always above its owner: after `w` moved, bring it back above its owner,
// and those of its owned windows that it passed back above it, in their order.
void KeepOwnedAbove(Window* w) {
  if (Find(w->owner) && Below(w->hwnd.value, w->owner.value))
    D().RestackSurface(w->hwnd.value, PlaceAbove(w->owner.value));
  const auto& tops = S().topLevels;
  if (std::none_of(tops.begin(), tops.end(), [&](HWND t) {
        Window* o = Find(t);
        return o && o->owner == w->hwnd;
      }))
    return;  // the common case asks the driver nothing
  std::vector<HWND> owned;
  for (const StackEntry& e : D().Stacking())
    if (Window* o = e.ours ? Find(HWND(e.surface)) : nullptr; o && o->owner == w->hwnd)
      owned.push_back(o->hwnd);  // top first
  // Going top first keeps the order, since each one lands directly above `w` and so below those
  // placed before it. From w, P, Q the first step gives P, w, Q and the second P, Q, w.
  for (HWND o : owned) {
    if (!Below(o.value, w->hwnd.value)) continue;
    D().RestackSurface(o.value, PlaceAbove(w->hwnd.value));
    if (Window* ow = Find(o)) KeepOwnedAbove(ow);
  }
}

}  // namespace

}  // namespace platform::user

namespace platform::dialogs {

ControlState* FindControlState(HWND hwnd) {
  user::Window* w = user::Find(hwnd);
  return w ? w->control.get() : nullptr;
}

// Takes ownership in either case: an earlier state of the window is freed when replaced, and for
// an unknown handle the new one is freed on return. The pointer given back lives as long as the
// window keeps this state.
ControlState* AttachControlState(HWND hwnd, std::unique_ptr<ControlState> state) {
  user::Window* w = user::Find(hwnd);
  if (!w) return nullptr;
  w->control = std::move(state);
  return w->control.get();
}

}  // namespace platform::dialogs

using namespace platform;
using namespace platform::user;

// ---- Classes ----

ATOM RegisterClass(const WNDCLASS* wc) {
  if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) || !wc->lpfnWndProc) return 0;
  // A second registration under the same name fails, even if only the case differs.
  if (FindClass(wc->lpszClassName)) return 0;
  auto c = std::make_unique<WindowClass>();
  c->name = wc->lpszClassName;
  c->wc = *wc;
  // The caller's strings may not outlive the call, so neither pointer is kept. The name is held in
  // the class's own string, and GetClassInfo points its result there.
  c->wc.lpszMenuName = nullptr;
  c->atom = S().nextAtom++;
  c->wc.lpszClassName = nullptr;
  ATOM atom = c->atom;
  S().classes.push_back(std::move(c));
  return atom;
}

BOOL UnregisterClass(LPCSTR className, HINSTANCE) {
  WindowClass* c = FindClass(className);
  // Refused while windows of the class are alive, because their `cls` pointers would dangle.
  if (!c || c->windows > 0) return FALSE;
  std::erase_if(S().classes, [&](const auto& p) { return p.get() == c; });
  return TRUE;
}

BOOL GetClassInfo(HINSTANCE, LPCSTR className, WNDCLASS* out) {
  WindowClass* c = FindClass(className);
  if (!c || !out) return FALSE;
  *out = c->wc;
  // This pointer belongs to the class and is valid only until the class is unregistered.
  out->lpszClassName = c->name.c_str();
  return TRUE;
}

int GetClassName(HWND hwnd, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  std::string name;
  if (Window* w = Find(hwnd)) {
    name = w->cls->name;
  } else if (auto e = ForeignEntry(hwnd)) {
    name = e->className;
  } else {
    buffer[0] = 0;
    return 0;
  }
  // One byte is reserved for the terminator: with size 5 the name "Button" becomes "Butt" and 4 is
  // returned.
  size_t n = std::min(name.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, name.data(), n);
  buffer[n] = 0;
  return static_cast<int>(n);
}

// ---- Creation and destruction ----

HWND CreateWindow(LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width, int height,
                  HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  return CreateWindowEx(0, className, title, style, x, y, width, height, parent, menu, instance,
                        param);
}

HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                    LPVOID param) {
  auto& s = S();
  WindowClass* cls = FindClass(className);
  if (!cls) {
    // The dialog and control classes exist from the first window on, as the system's do.
    platform::dialogs::RegisterDialogClasses();
    // The second lookup is needed because the name may be one of the classes just registered.
    cls = FindClass(className);
  }
  if (!cls) return HWND();
  const bool child = (style & WS_CHILD) != 0;
  Window* parentWindow = Find(parent);
  if (child && !parentWindow) return HWND();

  auto w = std::make_unique<Window>();
  w->hwnd = NewHandle();
  w->cls = cls;
  // The visible bit is held back so that the window is not shown before WM_CREATE has run;
  // ShowWindow sets it at the end.
  w->style = style & ~WS_VISIBLE;  // shown after WM_CREATE, as asked
  w->exStyle = exStyle;
  w->text = title ? title : "";
  w->instance = instance;
  w->proc = cls->wc.lpfnWndProc;
  // The extra bytes start as zero, and a negative count in the class gives none.
  w->extra.assign(static_cast<size_t>(std::max(0, cls->wc.cbWndExtra)), 0);
  if (child) {
    w->parent = parent;
    // For a child the menu argument carries its id, cut to 16 bits.
    w->id = static_cast<WORD>(menu.value);
  } else if (parentWindow) {
    // A child given as parent is replaced by its top-level window, so an owner is a top-level
    // window.
    w->owner = TopLevelOf(parentWindow)->hwnd;
  }
  // Defaults: the top-left corner; a popup is empty until placed, any other top-level window
  // takes three quarters of the screen.
  if (x == CW_USEDEFAULT) x = y = 0;
  // Only the width is tested: when it is the default, the height passed in is ignored. On a
  // 1024x768 screen an overlapped window becomes 768x576.
  if (width == CW_USEDEFAULT) {
    if (child || (style & WS_POPUP)) {
      width = height = 0;
    } else {
      ScreenInfo screen = D().Screen();
      width = screen.width * 3 / 4;
      height = screen.height * 3 / 4;
    }
  }
  w->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};

  Window* win = w.get();
  HWND hwnd = win->hwnd;
  // The record must be in the tables before any message goes out, since the handlers look the
  // window up by this handle. `win` stays usable after the move because the record itself does not
  // move.
  s.windows[hwnd.value] = std::move(w);
  ++cls->windows;
  {
    std::lock_guard lock(s.queueMutex);
    s.live.insert(hwnd.value);
  }
  if (child) {
    parentWindow->children.push_back(hwnd);  // the bottom: creation order is the tab order
  } else {
    s.topLevels.push_back(hwnd);
    ResizeStore(win);
    SurfaceDesc desc;
    bool dialog = (style & WS_CAPTION) == WS_CAPTION || (style & WS_DLGFRAME) ||
                  (exStyle & WS_EX_DLGMODALFRAME);
    desc.kind = dialog ? SurfaceKind::Dialog : SurfaceKind::Popup;
    desc.className = cls->name;
    desc.title = win->text;
    desc.owner = win->owner.value;
    // The window manager shows the program's icon: the class's, else its owner's.
    for (Window* o = win; o; o = o->owner ? Find(o->owner) : nullptr) {
      if (o->cls && o->cls->wc.hIcon &&
          platform::dialogs::IconPixels(o->cls->wc.hIcon, desc.iconPixels, desc.iconWidth,
                                        desc.iconHeight))
        break;
      // Ends the walk at a window that owns itself, which would otherwise repeat forever.
      if (o->owner == o->hwnd) break;
    }
    // The surface exists before WM_CREATE, so a handler can already move, size or show the window.
    D().CreateSurface(hwnd.value, desc);
    ConfigureSurface(win);
  }

  CREATESTRUCT cs;
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.cx = width;
  cs.cy = height;
  cs.x = x;
  cs.y = y;
  // The handler sees the style as requested, WS_VISIBLE included, although the window does not
  // have that bit yet.
  cs.style = static_cast<LONG>(style);
  cs.lpszName = title;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  LRESULT created = SendMessage(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs));
  // A handler refuses the window with -1, and the half-made window then goes through the normal
  // teardown, WM_DESTROY included.
  if (created == -1) {
    DestroyWindow(hwnd);
    return HWND();
  }
  win = Find(hwnd);
  if (!win) return HWND();  // destroyed during its own creation
  // Size and position come from the record and not from the arguments, since WM_CREATE may have
  // changed them.
  SendMessage(hwnd, WM_SIZE, SIZE_RESTORED,
              MAKELPARAM(static_cast<uint32_t>(win->rect.right - win->rect.left),
                         static_cast<uint32_t>(win->rect.bottom - win->rect.top)));
  win = Find(hwnd);
  if (!win) return HWND();
  SendMessage(
      hwnd, WM_MOVE, 0,
      MAKELPARAM(static_cast<uint32_t>(win->rect.left), static_cast<uint32_t>(win->rect.top)));
  if ((style & WS_VISIBLE) && Find(hwnd)) ShowWindow(hwnd, SW_SHOW);
  return Find(hwnd) ? hwnd : HWND();
}

BOOL DestroyWindow(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  // Makes a repeated call harmless, for example one from the window's own WM_DESTROY handler.
  if (w->destroying) return TRUE;
  w->destroying = true;
  auto& s = S();
  if (!w->IsChild()) {
    // Owned windows go first.
    std::vector<HWND> owned;
    for (HWND t : s.topLevels)
      if (Window* o = Find(t); o && o->owner == hwnd) owned.push_back(t);
    for (HWND o : owned) DestroyWindow(o);
  }
  w = Find(hwnd);
  if (!w) return TRUE;
  const bool wasActive = s.active == hwnd;
  const HWND owner = w->owner;
  // Where the activation goes is decided by the stacking order the window leaves.
  const std::vector<StackEntry> below = wasActive ? StackBelow(hwnd) : std::vector<StackEntry>();
  const bool wasVisible = (w->style & WS_VISIBLE) != 0;
  if (wasVisible) {
    w->style &= ~WS_VISIBLE;
    if (w->IsChild())
      InvalidateInParent(w, w->rect);
    else
      ConfigureSurface(w);
  }
  // The focus and the capture leave the tree quietly: it is going away.
  if (s.focus && (s.focus == hwnd || IsChild(hwnd, s.focus))) s.focus = HWND();
  if (s.capture && (s.capture == hwnd || IsChild(hwnd, s.capture))) s.capture = HWND();
  // Cleared before WM_DESTROY, so handlers no longer see the dying window as active. The successor
  // is chosen only after the tree is freed, from the order saved above.
  if (wasActive) s.active = HWND();
  SendDestroyDown(hwnd);
  // A handler may have removed the record already.
  if (Find(hwnd)) FreeTree(hwnd);
  if (wasActive) ActivateAfterLoss(owner, hwnd, below);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  if (Find(hwnd)) return TRUE;
  return ForeignEntry(hwnd) ? TRUE : FALSE;
}

// For a top-level window this gives the owner, not a parent. Proxies have neither and give the
// null handle.
HWND GetParent(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return HWND();
  return w->IsChild() ? w->parent : w->owner;
}

// True at any depth below `parent`, but a window is not its own child. Ownership does not count,
// as the walk stops at the top-level window.
BOOL IsChild(HWND parent, HWND hwnd) {
  Window* w = Find(hwnd);
  while (w && w->IsChild()) {
    if (w->parent == parent) return TRUE;
    w = Find(w->parent);
  }
  return FALSE;
}

// Siblings are the parent's list for a child and the driver's whole stacking order for a top-level
// window or a proxy, so the neighbour of one of our windows can be another program's.
HWND GetWindow(HWND hwnd, UINT relation) {
  Window* w = Find(hwnd);
  if (relation == GW_CHILD) return w && !w->children.empty() ? w->children.front() : HWND();
  if (relation == GW_OWNER) return w && !w->IsChild() ? w->owner : HWND();
  std::vector<HWND> siblings;
  if (w && w->IsChild()) {
    Window* p = Find(w->parent);
    if (p) siblings = p->children;
  } else if (w || S().foreignOf.count(hwnd.value)) {
    for (const StackEntry& e : D().Stacking())
      if (HWND h = EntryHandle(e)) siblings.push_back(h);
  }
  if (siblings.empty()) return HWND();
  auto it = std::find(siblings.begin(), siblings.end(), hwnd);
  switch (relation) {
    case GW_HWNDFIRST:
      return siblings.front();
    case GW_HWNDLAST:
      return siblings.back();
    case GW_HWNDNEXT:
      // Next means one place lower, as both lists run from the top down. At either end, or when
      // the window is not in the list, the answer is the null handle.
      return it != siblings.end() && it + 1 != siblings.end() ? *(it + 1) : HWND();
    case GW_HWNDPREV:
      return it != siblings.end() && it != siblings.begin() ? *(it - 1) : HWND();
  }
  return HWND();
}

HWND GetTopWindow(HWND parent) {
  if (parent) return GetWindow(parent, GW_CHILD);
  for (const StackEntry& e : D().Stacking())
    if (HWND h = EntryHandle(e)) return h;
  return HWND();
}

namespace {
// Visits each child before its own children. False means the callback asked to stop, and it passes
// up through all levels to end the walk.
bool EnumChildren(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  Window* w = Find(parent);
  if (!w) return true;
  std::vector<HWND> children = w->children;
  for (HWND c : children) {
    // The callback may have destroyed a later child in this copy of the list.
    if (!Find(c)) continue;
    if (!proc(c, lParam)) return false;
    if (!EnumChildren(c, proc, lParam)) return false;
  }
  return true;
}
}  // namespace

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) return FALSE;
  EnumChildren(parent, proc, lParam);
  return TRUE;
}

// ---- Words and longs ----

namespace {
// Gives access only when the whole value fits: a WORD at index 2 needs at least 4 extra bytes.
// Negative indexes fail too, so a code the callers do not handle reads as 0 and writes nothing.
template <class T>
bool ExtraSlot(Window* w, int index, T*& out) {
  if (!w || index < 0 || static_cast<size_t>(index) + sizeof(T) > w->extra.size()) return false;
  out = reinterpret_cast<T*>(w->extra.data() + index);
  return true;
}
template <class T>
T ReadExtra(Window* w, int index) {
  T* p;
  if (!ExtraSlot(w, index, p)) return 0;
  T v;
  // Copied bytewise because the index may be odd, and reading through the typed pointer would then
  // be misaligned.
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class T>
T WriteExtra(Window* w, int index, T value) {
  T* p;
  if (!ExtraSlot(w, index, p)) return 0;
  T old;
  std::memcpy(&old, p, sizeof old);
  std::memcpy(p, &value, sizeof value);
  return old;
}
}  // namespace

// Handles are cut to their low 16 bits here. Negative codes name fixed properties; other indexes
// go to the extra bytes.
WORD GetWindowWord(HWND hwnd, int index) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWW_ID:
      return w->id;
    case GWW_HINSTANCE:
      return static_cast<WORD>(w->instance.value);
    case GWW_HWNDPARENT:
      return static_cast<WORD>(GetParent(hwnd).value);
  }
  return ReadExtra<WORD>(w, index);
}

WORD SetWindowWord(HWND hwnd, int index, WORD value) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  if (index == GWW_ID) {
    WORD old = w->id;
    w->id = value;
    return old;
  }
  return WriteExtra<WORD>(w, index, value);
}

LONG GetWindowLong(HWND hwnd, int index) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWL_STYLE:
      return static_cast<LONG>(w->style);
    case GWL_EXSTYLE:
      return static_cast<LONG>(w->exStyle);
    case GWW_ID:
      return w->id;
  }
  return ReadExtra<LONG>(w, index);
}

LONG SetWindowLong(HWND hwnd, int index, LONG value) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  LONG old;
  switch (index) {
    case GWL_STYLE:
      old = static_cast<LONG>(w->style);
      // Only the stored bits change: no message, repaint or driver call follows.
      w->style = static_cast<DWORD>(value);
      return old;
    case GWL_EXSTYLE:
      old = static_cast<LONG>(w->exStyle);
      w->exStyle = static_cast<DWORD>(value);
      return old;
  }
  return WriteExtra<LONG>(w, index, value);
}

// The procedure and the user data are answered here at full pointer width, because the LONG
// version could cut them off. Other negative indexes go to that version.
LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  if (index == GWL_WNDPROC) return reinterpret_cast<LONG_PTR>(w->proc);
  if (index == GWLP_USERDATA) return w->userData;
  if (index < 0) return GetWindowLong(hwnd, index);
  return ReadExtra<LONG_PTR>(w, index);
}

LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  if (index == GWL_WNDPROC) {
    LONG_PTR old = reinterpret_cast<LONG_PTR>(w->proc);
    // A zero value leaves the procedure in place, yet the current one is still returned. A window
    // therefore cannot lose its procedure this way.
    if (value) w->proc = reinterpret_cast<WNDPROC>(value);
    return old;
  }
  if (index == GWLP_USERDATA) {
    LONG_PTR old = w->userData;
    w->userData = value;
    return old;
  }
  if (index < 0) return SetWindowLong(hwnd, index, static_cast<LONG>(value));
  return WriteExtra<LONG_PTR>(w, index, value);
}

// ---- Text ----

BOOL SetWindowText(HWND hwnd, LPCSTR text) {
  if (!Find(hwnd)) return FALSE;
  // The text travels as a message so that the window procedure decides what to do with it. Null is
  // sent as an empty string.
  return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE
                                                                                      : FALSE;
}

int GetWindowText(HWND hwnd, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // Another program's window cannot be asked by message, so its title comes from the driver's
  // entry, cut to fit the buffer.
  if (!Find(hwnd)) {
    auto e = ForeignEntry(hwnd);
    if (!e) {
      buffer[0] = 0;
      return 0;
    }
    size_t n = std::min(e->title.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, e->title.data(), n);
    buffer[n] = 0;
    return static_cast<int>(n);
  }
  return static_cast<int>(
      SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND hwnd) {
  if (!Find(hwnd)) {
    auto e = ForeignEntry(hwnd);
    return e ? static_cast<int>(e->title.size()) : 0;
  }
  return static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

// ---- Geometry ----

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  if (!rect) return FALSE;
  if (Window* w = Find(hwnd)) {
    POINT o = ScreenOrigin(w);
    *rect =
        RECT{o.x, o.y, o.x + (w->rect.right - w->rect.left), o.y + (w->rect.bottom - w->rect.top)};
    return TRUE;
  }
  if (auto e = ForeignEntry(hwnd)) {
    *rect = RECT{e->rect.left, e->rect.top, e->rect.right, e->rect.bottom};
    return TRUE;
  }
  return FALSE;
}

// The client area is the whole window moved to (0, 0), so a window at {30, 40, 130, 90} gives {0,
// 0, 100, 50}. This also works for proxies.
BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  if (!rect) return FALSE;
  RECT r;
  if (!GetWindowRect(hwnd, &r)) return FALSE;
  *rect = RECT{0, 0, r.right - r.left, r.bottom - r.top};
  return TRUE;
}

// Keeps the stacking order and the activation; the null anchor is ignored because of SWP_NOZORDER.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, HWND(), x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
  Window* w = Find(hwnd);
  if (!w || !point) return FALSE;
  POINT o = ScreenOrigin(w);
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
  Window* w = Find(hwnd);
  if (!w || !point) return FALSE;
  POINT o = ScreenOrigin(w);
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

// Looks one level down only. The point is in the parent's client coordinates, and the right and
// bottom edges are outside: a width of 100 covers x from 0 to 99. The parent itself is the answer
// when no child is hit, the null handle when the point lies outside.
HWND ChildWindowFromPoint(HWND parent, POINT p) {
  Window* w = Find(parent);
  if (!w) return HWND();
  if (p.x < 0 || p.y < 0 || p.x >= w->rect.right - w->rect.left ||
      p.y >= w->rect.bottom - w->rect.top)
    return HWND();
  // The list is top first, so where children overlap the upper one wins. Hidden ones let the point
  // through.
  for (HWND c : w->children) {
    Window* cw = Find(c);
    if (!cw || !(cw->style & WS_VISIBLE)) continue;
    const RECT& r = cw->rect;
    if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return c;
  }
  return parent;
}

HWND WindowFromPoint(POINT p) {
  for (const StackEntry& e : D().Stacking()) {
    if (!e.visible || p.x < e.rect.left || p.x >= e.rect.right || p.y < e.rect.top ||
        p.y >= e.rect.bottom)
      continue;
    HWND h = EntryHandle(e);
    // A foreign window ends the search with its proxy, as its children are unknown here.
    if (!h || !e.ours) return h;
    // The deepest visible child under the point.
    for (;;) {
      Window* w = Find(h);
      POINT o = ScreenOrigin(w);
      HWND c = ChildWindowFromPoint(h, POINT{p.x - o.x, p.y - o.y});
      // Getting the same window back means no child was hit. Otherwise each round goes one level
      // deeper, so the loop ends.
      if (!c || c == h) return h;
      h = c;
    }
  }
  return HWND();
}

// ---- Stacking, showing, enabling ----

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  auto& s = S();
  Window* w = Find(hwnd);
  if (!w) {
    // Another program's window can only be brought forward.
    auto it = s.foreignOf.find(hwnd.value);
    if (it == s.foreignOf.end()) return FALSE;
    if (!(flags & SWP_NOZORDER) && insertAfter == HWND_TOP) D().RaiseForeign(it->second);
    return TRUE;
  }
  // An anchor that is no window fails the call before anything changes.
  const bool special = insertAfter == HWND_TOP || insertAfter == HWND_BOTTOM ||
                       insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST;
  if (!(flags & SWP_NOZORDER) && !special && !IsWindow(insertAfter)) return FALSE;
  const bool child = w->IsChild();
  const RECT old = w->rect;
  RECT rect = old;
  // Moving shifts all four edges and keeps the size: {10, 10, 110, 60} moved to (30, 40) becomes
  // {30, 40, 130, 90}. The size below is then measured from the new corner.
  if (!(flags & SWP_NOMOVE)) rect = Offset(rect, x - rect.left, y - rect.top);
  if (!(flags & SWP_NOSIZE)) {
    rect.right = rect.left + std::max(0, width);
    rect.bottom = rect.top + std::max(0, height);
  }
  const bool moved = rect.left != old.left || rect.top != old.top;
  const bool sized = rect.right - rect.left != old.right - old.left ||
                     rect.bottom - rect.top != old.bottom - old.top;

  if ((flags & SWP_HIDEWINDOW) && (w->style & WS_VISIBLE)) ShowWindow(hwnd, SW_HIDE);
  w = Find(hwnd);
  if (!w) return FALSE;

  if (!(flags & SWP_NOZORDER) && insertAfter != hwnd) {
    if (child) {
      Window* p = Find(w->parent);
      if (p) {
        // Taken out before the anchor is looked up, since erasing shifts positions. Placing C
        // after A in A, B, C leaves A, B and then gives A, C, B.
        std::erase(p->children, hwnd);
        auto at = p->children.begin();
        if (insertAfter == HWND_BOTTOM) {
          at = p->children.end();
        } else if (insertAfter != HWND_TOP && insertAfter != HWND_TOPMOST &&
                   insertAfter != HWND_NOTOPMOST) {
          auto it = std::find(p->children.begin(), p->children.end(), insertAfter);
          // An anchor that is not a sibling leaves the position at the front, which is the top.
          if (it != p->children.end()) at = it + 1;
        }
        p->children.insert(at, hwnd);
        if (w->style & WS_VISIBLE) MarkInvalid(w, nullptr, true);
      }
    } else {
      // Stays at its default, the top, for the special anchors other than HWND_BOTTOM and for an
      // anchor that is a child window.
      StackPlace place;
      if (insertAfter == HWND_BOTTOM) {
        place.kind = StackPlace::Bottom;
      } else if (Window* a = Find(insertAfter); a && !a->IsChild()) {
        place.kind = StackPlace::AfterOurs;
        place.ours = insertAfter.value;
      } else if (auto f = s.foreignOf.find(insertAfter.value); f != s.foreignOf.end()) {
        place.kind = StackPlace::AfterForeign;
        place.foreign = f->second;
      }
      D().RestackSurface(hwnd.value, place);
      // The restack may have put the window below its owner or above its own popups.
      KeepOwnedAbove(w);
    }
  }

  if (moved || sized) {
    w->rect = rect;
    if (child) {
      if (w->style & WS_VISIBLE) {
        // Both areas need the parent's paint: the old one uncovers what was behind, the new one is
        // where the child now appears.
        InvalidateInParent(w, old);
        InvalidateInParent(w, rect);
      }
    } else {
      ResizeStore(w);
      ConfigureSurface(w);
    }
    // A move alone does not repaint the window's own content.
    if (sized && !(flags & SWP_NOREDRAW)) MarkInvalid(w, nullptr, true);
    if (moved)
      SendMessage(hwnd, WM_MOVE, 0,
                  MAKELPARAM(static_cast<uint32_t>(rect.left), static_cast<uint32_t>(rect.top)));
    // The WM_MOVE handler may have destroyed the window, hence the check between the two messages.
    if (sized && Find(hwnd))
      SendMessage(hwnd, WM_SIZE, SIZE_RESTORED,
                  MAKELPARAM(static_cast<uint32_t>(rect.right - rect.left),
                             static_cast<uint32_t>(rect.bottom - rect.top)));
  }
  w = Find(hwnd);
  if (!w) return TRUE;
  // Shown without activation, so that the flags alone decide about activation below.
  if ((flags & SWP_SHOWWINDOW) && !(w->style & WS_VISIBLE)) ShowWindow(hwnd, SW_SHOWNA);
  w = Find(hwnd);
  if (w && !child && !(flags & (SWP_NOACTIVATE | SWP_HIDEWINDOW)) && (w->style & WS_VISIBLE))
    SetActiveWindow(hwnd);
  return TRUE;
}

// The result is whether the window was visible before, not whether the call succeeded. The
// minimize commands hide the window just as SW_HIDE does.
BOOL ShowWindow(HWND hwnd, int command) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  const bool was = (w->style & WS_VISIBLE) != 0;
  const bool hide = command == SW_HIDE || command == SW_MINIMIZE || command == SW_SHOWMINIMIZED ||
                    command == SW_SHOWMINNOACTIVE;
  const bool activate = !hide && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE;
  if (hide) {
    if (!was) return FALSE;
    SendMessage(hwnd, WM_SHOWWINDOW, FALSE, 0);
    w = Find(hwnd);
    if (!w) return TRUE;
    // The bit changes only after WM_SHOWWINDOW, so the handler still sees the old state; showing
    // works the same way.
    w->style &= ~WS_VISIBLE;
    if (w->IsChild()) {
      InvalidateInParent(w, w->rect);
    } else {
      ConfigureSurface(w);
      // Done after the surface is hidden, and only if the window still is the active one.
      if (S().active == hwnd) ActivateAfterLoss(w->owner, hwnd);
    }
    return TRUE;
  }
  if (!was) {
    SendMessage(hwnd, WM_SHOWWINDOW, TRUE, 0);
    w = Find(hwnd);
    if (!w) return FALSE;
    w->style |= WS_VISIBLE;
    if (!w->IsChild()) ConfigureSurface(w);
    MarkInvalid(w, nullptr, true);
  }
  // Reached for a window that was already visible too, so showing it again still activates it.
  if (activate && !w->IsChild()) SetActiveWindow(hwnd);
  return was ? TRUE : FALSE;
}

BOOL BringWindowToTop(HWND hwnd) {
  // Without SWP_NOACTIVATE this also activates a visible top-level window.
  return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL IsWindowVisible(HWND hwnd) {
  if (Window* w = Find(hwnd)) return Visible(w) ? TRUE : FALSE;
  auto e = ForeignEntry(hwnd);
  return e && e->visible ? TRUE : FALSE;
}

// Returns whether the window was disabled before. WM_ENABLE goes out only on a real change.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  const bool wasDisabled = (w->style & WS_DISABLED) != 0;
  if (enable && wasDisabled) {
    w->style &= ~WS_DISABLED;
    SendMessage(hwnd, WM_ENABLE, TRUE, 0);
  } else if (!enable && !wasDisabled) {
    w->style |= WS_DISABLED;
    // Input leaves the window before it hears of the change, so it does not keep the focus or
    // capture while disabled.
    DropFocusAndCapture(w);
    SendMessage(hwnd, WM_ENABLE, FALSE, 0);
  }
  return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

// ---- Finding windows ----

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) return FALSE;
  auto& s = S();
  std::vector<StackEntry> nested;
  // The outermost walk reuses the shared list. A walk started from a callback fills its own, or it
  // would overwrite the entries this loop still refers to.
  std::vector<StackEntry>& entries = s.enumDepth == 0 ? s.enumList : nested;
  D().StackingInto(entries);
  ++s.enumDepth;
  for (const StackEntry& e : entries) {
    HWND h = EntryHandle(e);
    if (!h) continue;
    // Stopping early only ends the walk; the function still returns TRUE.
    if (!proc(h, lParam)) break;
  }
  --s.enumDepth;
  // Left to the outermost walk, so that no proxy is forgotten while an outer loop is still
  // running.
  if (s.enumDepth == 0) PruneProxies(entries);
  return TRUE;
}

// The first match from the top of the stacking order wins. A null class or title matches
// everything, but an empty title asks for a window without text.
HWND FindWindow(LPCSTR className, LPCSTR title) {
  std::string cls = className && !IS_INTRESOURCE(className) ? className : "";
  std::string text = title ? title : "";
  // Names compare without regard to case, as on Windows; our own windows by their current
  // class and text.
  for (const StackEntry& e : D().Stacking()) {
    const std::string* entryClass = &e.className;
    const std::string* entryTitle = &e.title;
    if (e.ours) {
      Window* w = Find(HWND(e.surface));
      if (!w) continue;
      entryClass = &w->cls->name;
      entryTitle = &w->text;
    }
    if (!cls.empty() && strcasecmp(cls.c_str(), entryClass->c_str()) != 0) continue;
    if (title && strcasecmp(text.c_str(), entryTitle->c_str()) != 0) continue;
    return EntryHandle(e);
  }
  // The driver may know windows that the stacking order does not show.
  auto found = D().FindTopLevel(cls, text);
  if (!found) return HWND();
  return EntryHandle(*found);
}

BOOL ClaimInstance(LPCSTR name) {
  return D().ClaimInstance(name ? name : "") ? TRUE : FALSE;
}

// Falls back to `owner` itself when the remembered popup is gone, hidden or no longer owned by it.
// If A owns B and B owns C, with C remembered by A, the walk goes from B to A and returns C.
HWND GetLastActivePopup(HWND owner) {
  Window* w = Find(owner);
  if (!w) return owner;
  Window* popup = Find(w->lastActivePopup);
  if (popup && !popup->IsChild() && popup->hwnd != owner && (popup->style & WS_VISIBLE)) {
    // Still owned (directly or through other popups) by this window.
    for (Window* o = Find(popup->owner); o; o = Find(o->owner))
      if (o->hwnd == owner) return popup->hwnd;
  }
  return owner;
}

// ---- The seam to drawing ----

namespace platform::internal {

// Children have no pixels of their own and draw into the top-level store, at an offset and within
// a clip. A child at (10, 20) sized 100x50 in an 80x60 window gets origin (10, 20) and clip {10,
// 20, 80, 60}.
bool GetWindowCanvas(HWND hwnd, WindowCanvas& out) {
  Window* w = Find(hwnd);
  if (!w) return false;
  Window* top = TopLevelOf(w);
  if (!top) return false;
  // The pointer is valid only until ResizeStore replaces the store.
  out.store.pixels = top->store.empty() ? nullptr : top->store.data();
  out.store.width = top->storeWidth;
  out.store.height = top->storeHeight;
  out.store.stride = top->storeWidth;
  out.topLevel = top->hwnd;
  // The window's client origin in its top-level store, and the part of it not cut off by
  // its parents.
  POINT wo = ScreenOrigin(w), to = ScreenOrigin(top);
  out.origin = POINT{wo.x - to.x, wo.y - to.y};
  RECT clip{out.origin.x, out.origin.y, out.origin.x + (w->rect.right - w->rect.left),
            out.origin.y + (w->rect.bottom - w->rect.top)};
  bool hidden = false;
  // Stops before the top-level window, so only hidden children and parents empty the clip; a
  // hidden top-level window can still be drawn into.
  for (Window* a = w; a && a != top; a = Find(a->parent)) {
    if (!(a->style & WS_VISIBLE)) hidden = true;
    POINT ao = ScreenOrigin(a);
    RECT ar{ao.x - to.x, ao.y - to.y, ao.x - to.x + (a->rect.right - a->rect.left),
            ao.y - to.y + (a->rect.bottom - a->rect.top)};
    clip = RECT{std::max(clip.left, ar.left), std::max(clip.top, ar.top),
                std::min(clip.right, ar.right), std::min(clip.bottom, ar.bottom)};
  }
  clip = RECT{std::max(clip.left, 0), std::max(clip.top, 0), std::min(clip.right, top->storeWidth),
              std::min(clip.bottom, top->storeHeight)};
  // A hidden or fully cut-off window gets an empty clip at its origin, while the call still
  // succeeds, so drawing has no effect instead of failing.
  if (hidden || clip.right <= clip.left || clip.bottom <= clip.top)
    clip = RECT{out.origin.x, out.origin.y, out.origin.x, out.origin.y};
  out.clip = clip;
  return true;
}

void PresentCanvas(HWND topLevel, const RECT& dirty) {
  Window* w = Find(topLevel);
  if (!w || w->IsChild() || w->store.empty()) return;
  Rect r{std::max(dirty.left, 0), std::max(dirty.top, 0), std::min(dirty.right, w->storeWidth),
         std::min(dirty.bottom, w->storeHeight)};
  // Overrides even an empty dirty area, and comes before the emptiness test for that reason. The
  // flag is cleared, so later presents send only what changed.
  if (w->storeUnshown) {
    r = Rect{0, 0, w->storeWidth, w->storeHeight};
    w->storeUnshown = false;
  }
  if (r.right <= r.left || r.bottom <= r.top) return;
  D().Present(topLevel.value, w->store.data(), w->storeWidth, r);
}

}  // namespace platform::internal

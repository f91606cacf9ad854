// WinHelp and its viewer: one ordinary top-level window (no owner, its own class) that shows
// the program's help topics by context number, with links, a contents page, going back, and
// scrolling by keys and wheel. It is not owned by any dialog, so it takes input while a modal
// dialog of the program runs.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "help/help_internal.h"
#include "platform/help.h"
#include "platform/resources.h"
#include "platform/windows.h"
#include "user/dialog_internal.h"

namespace {

// Draws help topics from a laid-out page held in one global Viewer. WinHelp opens the window if
// needed and calls Show, which copies the topic's text, resets scroll and focus, and has Layout
// turn the text into positioned words and links. Paint, LinkAt and FocusNextLink then read those
// boxes, so a change of text or window size needs a new Layout before the next paint. Links, keys
// and bar buttons lead back to Show, and WM_DESTROY puts the whole state back to its defaults.
constexpr DWORD kContentsContext = 0;
constexpr const char* kViewerTitle = "Quorvel Help";

struct Word {
  std::string text;  // empty: the bullet of a list item
  RECT box;       // in page coordinates: y from the top of the page
  int link = -1;  // index into Viewer::links
  bool title = false;
};

// The words list holds indexes into Viewer::words, so the two vectors are cleared and refilled
// together.
struct Link {
  DWORD target = 0;
  std::vector<size_t> words;
};

// The bar's two buttons.
enum Bar { kBarContents, kBarBack, kBarCount };
// The letters after & are also matched by hand in WM_CHAR, so a changed label needs a change
// there.
const char* const kBarLabels[kBarCount] = {"&Contents", "&Back"};

struct Viewer {
  HWND window;
  DWORD context = 0;
  std::string title, body;  // of the topic shown
  std::vector<DWORD> history;
  std::vector<Word> words;
  std::vector<Link> links;
  int focusedLink = -1;
  int scroll = 0;      // pixels of the page above the view
  int pageHeight = 0;  // the laid-out page
  int lineHeight = 16;
  HFONT textFont, linkFont, titleFont, barFont;
  HWND scrollBar;
  RECT barButtons[kBarCount] = {};
  int barHeight = 0;
};

Viewer viewer;

// The first topic with the context wins, in resource order; null when none has it. The number of
// topics comes from the item's size in bytes.
const platform::HelpTopic* FindTopic(DWORD context) {
  const platform::ResourceSet& set = platform::CurrentResources();
  for (size_t i = 0; i < set.itemCount; ++i) {
    const platform::ResourceItem& item = set.items[i];
    if (item.type != platform::kHelpTopicsType || !item.data) continue;
    auto* topics = static_cast<const platform::HelpTopic*>(item.data);
    size_t count = item.size / sizeof(platform::HelpTopic);
    for (size_t t = 0; t < count; ++t)
      if (topics[t].context == context) return &topics[t];
  }
  return nullptr;
}

// A negative height asks CreateFont for the character height rather than the cell height. At 96
// dots per inch 10 points give MulDiv(10, 96, 72) = 13, so the result is -13.
int PointsToPixels(HDC dc, int points) {
  return -MulDiv(points, GetDeviceCaps(dc, LOGPIXELSY), 72);
}

void MakeFonts(HWND hwnd) {
  HDC dc = GetDC(hwnd);
  viewer.textFont = CreateFont(PointsToPixels(dc, 10), 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET,
                               0, 0, 0, 0, "sans-serif");
  viewer.linkFont = CreateFont(PointsToPixels(dc, 10), 0, 0, 0, FW_NORMAL, 0, 1, 0, ANSI_CHARSET,
                               0, 0, 0, 0, "sans-serif");
  viewer.titleFont = CreateFont(PointsToPixels(dc, 13), 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET,
                                0, 0, 0, 0, "sans-serif");
  viewer.barFont = platform::dialogs::SystemDialogFont();
  ReleaseDC(hwnd, dc);
}

// barFont is left alone: it came from SystemDialogFont and was not created here.
void DeleteFonts() {
  for (HFONT* f : {&viewer.textFont, &viewer.linkFont, &viewer.titleFont}) {
    if (*f) DeleteObject(*f);
    *f = HFONT();
  }
}

int ViewHeight() {
  RECT rc;
  GetClientRect(viewer.window, &rc);
  return std::max(0, static_cast<int>(rc.bottom - rc.top) - viewer.barHeight);
}

int MaxScroll() {
  return std::max(0, viewer.pageHeight - ViewHeight());
}

// Takes any y and clamps it, so callers need not check the ends; a position that does not change
// costs no repaint.
void ScrollTo(int y) {
  y = std::clamp(y, 0, MaxScroll());
  if (y == viewer.scroll) return;
  viewer.scroll = y;
  if (viewer.scrollBar) SetScrollPos(viewer.scrollBar, SB_CTL, y, TRUE);
  InvalidateRect(viewer.window, nullptr, TRUE);
}

// Flows the words of a text into lines from x0 to right, starting at *y; links are written
// [text](context).
void FlowParagraph(HDC dc, std::string_view text, int x0, int right, int* y, bool isTitle) {
  int x = x0;
  int space = LOWORD(GetTextExtent(dc, " ", 1));
  // glue: the word goes on the one before without a space (a comma after a link).
  auto place = [&](std::string_view w, int link, bool glue) {
    SelectObject(dc, isTitle ? viewer.titleFont : link >= 0 ? viewer.linkFont : viewer.textFont);
    SIZE size;
    GetTextExtentPoint(dc, w.data(), static_cast<int>(w.size()), &size);
    // x already stands one space past the last word; a glued word takes that space back.
    if (glue && !viewer.words.empty() && x > x0) x -= space;
    if (!glue && x > x0 && x + size.cx > right) {  // a glued word stays on its line
      x = x0;
      *y += viewer.lineHeight;
    }
    Word word{std::string(w), RECT{x, *y, x + size.cx, *y + size.cy}, link, isTitle};
    // The index is taken before the push, when the size equals the new word's place.
    if (link >= 0) viewer.links[static_cast<size_t>(link)].words.push_back(viewer.words.size());
    viewer.words.push_back(word);
    x += size.cx + space;
  };
  // A link's words keep the space after them, so its underline runs on unbroken.
  auto placeWords = [&](std::string_view run, int link, bool glueFirst) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < run.size()) {
      size_t end = run.find(' ', i);
      if (end == std::string_view::npos) end = run.size();
      if (end > i) words.push_back(run.substr(i, end - i));
      i = end + 1;
    }
    for (size_t k = 0; k < words.size(); ++k) {
      bool glue = k == 0 && glueFirst && !run.empty() && run[0] != ' ';
      if (link >= 0 && k + 1 < words.size()) {
        std::string withSpace(words[k]);
        withSpace += ' ';
        place(withSpace, link, glue);
        // The box already holds the space that place adds again. With a word of 24 pixels and a
        // space of 4, the box is 28 wide, x moves by 32 and goes back 4, so the next box starts
        // where this one ends.
        x -= space;
      } else {
        place(words[k], link, glue);
      }
    }
  };
  size_t i = 0;
  bool afterLink = false;
  while (i < text.size()) {
    // In "See [the list](0), then" the text before the bracket is placed plain, then the link with
    // target 0, and the loop goes on at the comma, which is glued to the link. If one of the three
    // marks is missing, the rest is plain text.
    size_t open = text.find('[', i);
    size_t close = open == std::string_view::npos ? open : text.find("](", open);
    size_t end = close == std::string_view::npos ? close : text.find(')', close);
    if (end == std::string_view::npos) {
      placeWords(text.substr(i), -1, afterLink);
      break;
    }
    placeWords(text.substr(i, open - i), -1, afterLink);
    Link link;
    // strtoul stops at the closing parenthesis; text that is not a number gives 0, the contents
    // page.
    link.target = static_cast<DWORD>(std::strtoul(std::string(text.substr(close + 2)).c_str(),
                                                  nullptr, 10));
    // Pushed before its words are placed, because place writes their indexes into this entry.
    viewer.links.push_back(link);
    bool glued = open > i && text[open - 1] != ' ';
    placeWords(text.substr(open + 1, close - open - 1), static_cast<int>(viewer.links.size()) - 1,
               glued);
    i = end + 1;
    afterLink = true;
  }
  *y += isTitle ? viewer.lineHeight * 3 / 2 + 4 : viewer.lineHeight;
}

// Lays the page out for a text width that leaves `reserved` pixels at the right.
void LayoutPage(int reserved) {
  viewer.words.clear();
  viewer.links.clear();
  RECT rc;
  GetClientRect(viewer.window, &rc);
  rc.right -= reserved;
  HDC dc = GetDC(viewer.window);
  HGDIOBJ old = SelectObject(dc, viewer.barFont);
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  // The bar: two buttons sized for their labels.
  int pad = tm.tmAveCharWidth;
  viewer.barHeight = tm.tmHeight + 2 * pad;
  int x = pad;
  for (int b = 0; b < kBarCount; ++b) {
    int w = platform::dialogs::TextWidth(dc, platform::dialogs::StripPrefix(kBarLabels[b])) +
            4 * pad;
    viewer.barButtons[b] = RECT{x, pad / 2, x + w, viewer.barHeight - pad / 2};
    x += w + pad;
  }
  SelectObject(dc, viewer.textFont);
  GetTextMetrics(dc, &tm);
  viewer.lineHeight = tm.tmHeight + tm.tmExternalLeading;
  int margin = tm.tmAveCharWidth * 2;
  int right = std::max(static_cast<int>(rc.right) - margin, margin + 100);
  int y = margin;
  SelectObject(dc, viewer.titleFont);
  FlowParagraph(dc, viewer.title, margin, right, &y, true);
  std::string_view body = viewer.body;
  bool inList = false;
  while (!body.empty()) {
    size_t nl = body.find('\n');
    std::string_view line = body.substr(0, nl);
    body = nl == std::string_view::npos ? std::string_view() : body.substr(nl + 1);
    if (line.rfind("- ", 0) == 0) {
      // A list item: a bullet in the margin, the text indented.
      int indent = margin + tm.tmAveCharWidth * 3;
      int dot = std::max(3, static_cast<int>(tm.tmAveCharWidth) / 2 + 1);
      // Puts the dot's middle about two thirds of the ascent down. With an ascent of 12 and a dot
      // of 4 it starts at y + 8 - 2 - 1 = y + 5.
      int dotTop = y + (tm.tmAscent - tm.tmAscent / 3) - dot / 2 - 1;
      viewer.words.push_back(Word{"", RECT{indent - 2 * tm.tmAveCharWidth, dotTop,
                                           indent - 2 * tm.tmAveCharWidth + dot, dotTop + dot}});
      FlowParagraph(dc, line.substr(2), indent, right, &y, false);
      y += viewer.lineHeight / 4;
      inList = true;
    } else {
      // The last item already added a quarter line; this quarter makes up about the half line that
      // follows a paragraph.
      if (inList) y += viewer.lineHeight / 4;  // the list ends
      inList = false;
      FlowParagraph(dc, line, margin, right, &y, false);
      y += viewer.lineHeight / 2;
    }
  }
  viewer.pageHeight = y + margin;
  SelectObject(dc, old);
  ReleaseDC(viewer.window, dc);
}

// The page, and the scroll bar beside it when it does not fit.
void Layout() {
  // The first pass uses the full width. If the page is too tall for the view, a second one leaves
  // room for the scroll bar, since narrower lines may wrap differently.
  LayoutPage(0);
  int width = GetSystemMetrics(SM_CXVSCROLL);
  bool overflows = MaxScroll() > 0;
  if (overflows) LayoutPage(width);
  // A larger window can lower the maximum, so the old position is cut to fit.
  viewer.scroll = std::min(viewer.scroll, MaxScroll());
  if (!viewer.scrollBar) return;
  RECT rc;
  GetClientRect(viewer.window, &rc);
  MoveWindow(viewer.scrollBar, rc.right - width, viewer.barHeight, width, ViewHeight(), FALSE);
  SetScrollRange(viewer.scrollBar, SB_CTL, 0, std::max(1, MaxScroll()), FALSE);
  SetScrollPos(viewer.scrollBar, SB_CTL, viewer.scroll, TRUE);
  ShowWindow(viewer.scrollBar, overflows ? SW_SHOWNA : SW_HIDE);
}

void Show(DWORD context, bool remember) {
  // The window is still hidden on the first call after opening, so the default context 0 does not
  // enter the history. Showing the same topic again adds nothing either.
  if (remember && IsWindowVisible(viewer.window) && context != viewer.context)
    viewer.history.push_back(viewer.context);
  viewer.context = context;
  if (const platform::HelpTopic* topic = FindTopic(context)) {
    viewer.title = topic->title ? topic->title : "";
    viewer.body = topic->body ? topic->body : "";
  } else {
    viewer.title = "No Help for This Item";
    viewer.body = "There is no help for this item (context " + std::to_string(context) + ").";
    // The link is offered only if a contents topic exists; otherwise it would lead back to this
    // message.
    if (FindTopic(kContentsContext))
      viewer.body += "\nThe [contents](0) list the topics there are.";
  }
  viewer.scroll = 0;
  // Layout rebuilds the links, so an old index could point to a different link.
  viewer.focusedLink = -1;
  Layout();
  InvalidateRect(viewer.window, nullptr, TRUE);
}

void GoBack() {
  if (viewer.history.empty()) return;
  DWORD previous = viewer.history.back();
  viewer.history.pop_back();
  // Passing false keeps the page just left from entering the history; with true, Back would swing
  // between two pages.
  Show(previous, false);
}

void FollowLink(int link) {
  // The range check also covers -1, as when Enter is pressed with no link focused. The target is
  // passed by value, so it survives the clearing of the links inside Show.
  if (link >= 0 && link < static_cast<int>(viewer.links.size()))
    Show(viewer.links[static_cast<size_t>(link)].target, true);
}

// Tab moves the keyboard's link through the page; the page scrolls to keep it in view.
void FocusNextLink(bool backwards) {
  int n = static_cast<int>(viewer.links.size());
  if (n == 0) return;
  int f = viewer.focusedLink;
  // With three links and none focused (-1), Tab gives 0 and Shift+Tab gives 2; from 2 Tab wraps to
  // 0, and from 0 Shift+Tab wraps to 2.
  f = backwards ? (f <= 0 ? n - 1 : f - 1) : (f + 1) % n;
  viewer.focusedLink = f;
  const Link& link = viewer.links[static_cast<size_t>(f)];
  if (!link.words.empty()) {
    const RECT& first = viewer.words[link.words.front()].box;
    const RECT& last = viewer.words[link.words.back()].box;
    if (first.top < viewer.scroll)
      ScrollTo(first.top - viewer.lineHeight);
    else if (last.bottom > viewer.scroll + ViewHeight())
      ScrollTo(last.bottom - ViewHeight() + viewer.lineHeight);
  }
  InvalidateRect(viewer.window, nullptr, TRUE);
}

void Paint(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT rc;
  GetClientRect(hwnd, &rc);
  RECT page{0, viewer.barHeight, rc.right, rc.bottom};
  FillRect(dc, &page, platform::dialogs::SysColorBrush(COLOR_WINDOW));
  SetBkMode(dc, TRANSPARENT);
  // Shifts page to client coordinates: a word at page y 100, with a bar of 30 and a scroll of 50,
  // is drawn at 80.
  int top = viewer.barHeight - viewer.scroll;
  for (const Word& w : viewer.words) {
    int y = w.box.top + top;
    if (y + (w.box.bottom - w.box.top) < viewer.barHeight || y > rc.bottom) continue;
    if (w.text.empty()) {  // a list item's bullet
      platform::dialogs::FillSolid(
          dc, RECT{w.box.left, y, w.box.right, y + (w.box.bottom - w.box.top)},
          GetSysColor(COLOR_WINDOWTEXT));
      continue;
    }
    SelectObject(dc, w.title ? viewer.titleFont : w.link >= 0 ? viewer.linkFont : viewer.textFont);
    SetTextColor(dc, w.link >= 0 ? RGB(0, 0, 160) : GetSysColor(COLOR_WINDOWTEXT));
    TextOut(dc, w.box.left, y, w.text.c_str(), static_cast<int>(w.text.size()));
    if (w.link >= 0 && w.link == viewer.focusedLink) {
      RECT f{w.box.left - 1, y, w.box.right + 1, y + (w.box.bottom - w.box.top)};
      // The focus rectangle inverts pixels, so it relies on the page having been filled afresh
      // above; drawn over an old one it would erase it.
      DrawFocusRect(dc, &f);
    }
  }
  // The bar last, over anything scrolled up under it.
  RECT bar{0, 0, rc.right, viewer.barHeight};
  FillRect(dc, &bar, platform::dialogs::SysColorBrush(COLOR_BTNFACE));
  platform::dialogs::FillSolid(dc, RECT{0, viewer.barHeight - 1, rc.right, viewer.barHeight},
                               GetSysColor(COLOR_BTNSHADOW));
  SelectObject(dc, viewer.barFont);
  for (int b = 0; b < kBarCount; ++b) {
    const RECT& r = viewer.barButtons[b];
    bool enabled = b != kBarBack || !viewer.history.empty();
    FillRect(dc, &r, platform::dialogs::SysColorBrush(COLOR_BTNFACE));
    platform::dialogs::FrameSolid(dc, r, GetSysColor(COLOR_WINDOWFRAME));
    SetTextColor(dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    platform::dialogs::DrawControlText(dc, kBarLabels[b], r,
                                       platform::dialogs::kTextCenter |
                                           platform::dialogs::kTextVCenter);
  }
  EndPaint(hwnd, &ps);
}

int LinkAt(POINT p) {
  // The inverse of Paint's shift, from client to page coordinates. A link broken over lines is
  // found through any of its word boxes.
  int y = p.y - viewer.barHeight + viewer.scroll;
  for (const Word& w : viewer.words)
    if (w.link >= 0 && p.x >= w.box.left && p.x < w.box.right && y >= w.box.top &&
        y < w.box.bottom)
      return w.link;
  return -1;
}

// A scroll bar code (SB_LINEUP ... SB_BOTTOM), from the bar or from a key.
void Scroll(UINT code, int thumb = 0) {
  // A page step keeps one line of the old view in sight: a view of 320 with lines of 16 moves by
  // 304. In a tiny window it still moves by a line.
  int page = std::max(viewer.lineHeight, ViewHeight() - viewer.lineHeight);
  switch (code) {
    case SB_LINEUP:
      ScrollTo(viewer.scroll - viewer.lineHeight);
      break;
    case SB_LINEDOWN:
      ScrollTo(viewer.scroll + viewer.lineHeight);
      break;
    case SB_PAGEUP:
      ScrollTo(viewer.scroll - page);
      break;
    case SB_PAGEDOWN:
      ScrollTo(viewer.scroll + page);
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      ScrollTo(thumb);
      break;
    case SB_TOP:
      ScrollTo(0);
      break;
    case SB_BOTTOM:
      ScrollTo(MaxScroll());
      break;
    default:
      break;
  }
}

struct KeyScroll {
  int vk;
  UINT code;
};
const KeyScroll kKeyScrolls[] = {{VK_UP, SB_LINEUP},     {VK_DOWN, SB_LINEDOWN},
                                 {VK_PRIOR, SB_PAGEUP},  {VK_NEXT, SB_PAGEDOWN},
                                 {VK_SPACE, SB_PAGEDOWN}, {VK_HOME, SB_TOP},
                                 {VK_END, SB_BOTTOM}};

void OnKey(int vk) {
  for (const KeyScroll& k : kKeyScrolls)
    if (k.vk == vk) return Scroll(k.code);
  switch (vk) {
    case VK_ESCAPE:
      // This sends WM_DESTROY, which resets viewer, so nothing may use its state afterwards.
      DestroyWindow(viewer.window);
      break;
    case VK_TAB:
      FocusNextLink(GetKeyState(VK_SHIFT) < 0);
      break;
    case VK_RETURN:
      FollowLink(viewer.focusedLink);
      break;
    case VK_BACK:
      GoBack();
      break;
    default:
      break;
  }
}

LRESULT CALLBACK HelpViewerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      // Stored before anything else, because the layout code works through viewer.window and
      // CreateWindow has not returned yet.
      viewer.window = hwnd;
      MakeFonts(hwnd);
      // Without a tab stop the bar never takes the focus: the keys stay the viewer's.
      viewer.scrollBar = CreateWindow("SCROLLBAR", "", WS_CHILD | SBS_VERT, 0, 0, 0, 0, hwnd,
                                      HMENU(1), HINSTANCE(), nullptr);
      return 0;
    case WM_VSCROLL:
      Scroll(static_cast<UINT>(wParam), static_cast<int>(LOWORD(lParam)));
      return 0;
    case WM_SIZE:
      // A size message that comes before WM_CREATE has stored the handle would find no fonts to
      // lay out with, so it is ignored.
      if (viewer.window == hwnd) Layout();
      return 0;
    case WM_ERASEBKGND:
      return 1;  // Paint covers everything
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_KEYDOWN:
      OnKey(static_cast<int>(wParam));
      return 0;
    case WM_SYSCHAR:
    case WM_CHAR: {
      // The bar's mnemonics, with or without Alt.
      char c = static_cast<char>(std::tolower(static_cast<unsigned char>(wParam)));
      if (c == 'c') {
        Show(kContentsContext, true);
        return 0;
      }
      if (c == 'b') {
        GoBack();
        return 0;
      }
      return DefWindowProc(hwnd, message, wParam, lParam);
    }
    case WM_MOUSEWHEEL: {
      auto delta = static_cast<int32_t>(HIWORD(wParam));
      ScrollTo(viewer.scroll - delta / 120 * 3 * viewer.lineHeight);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      POINT p = platform::dialogs::MousePoint(lParam);
      // The bar is tested first, as a link scrolled up under it would still be found by LinkAt.
      if (p.y < viewer.barHeight) {
        if (PtInRect(&viewer.barButtons[kBarContents], p)) Show(kContentsContext, true);
        if (PtInRect(&viewer.barButtons[kBarBack], p)) GoBack();
        return 0;
      }
      int link = LinkAt(p);
      if (link >= 0) FollowLink(link);
      return 0;
    }
    case WM_DESTROY:
      // The fonts go first, since the reset drops their handles. It also drops the history, so the
      // next opening starts afresh.
      DeleteFonts();
      viewer = Viewer();
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

bool OpenViewer() {
  if (IsWindow(viewer.window)) return true;
  static bool registered = false;
  if (!registered) {
    WNDCLASS wc;
    wc.lpfnWndProc = HelpViewerProc;
    wc.hCursor = LoadCursor(HINSTANCE(), IDC_ARROW);
    wc.lpszClassName = kHelpViewerClass;
    registered = RegisterClass(&wc) != 0;
    if (!registered) return false;
  }
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  DWORD units = GetDialogBaseUnits();
  // Dialog units to pixels: with a base of 8 by 16 the window is 560 by 400, or the screen's size
  // where that is smaller.
  int w = std::min(sw, MulDiv(LOWORD(units), 280, 4));
  int h = std::min(sh, MulDiv(HIWORD(units), 200, 8));
  // At the right of the screen, where it covers least of a dialog in the middle.
  int x = std::max(0, sw - w - sw / 20), y = std::max(0, sh / 10);
  // Without WS_VISIBLE the window stays hidden until WinHelp shows it. WM_CREATE fills
  // viewer.window before this call returns.
  HWND hwnd = CreateWindow(kHelpViewerClass, kViewerTitle,
                           WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, x, y, w, h,
                           HWND(), HMENU(), HINSTANCE(), nullptr);
  return static_cast<bool>(hwnd);
}

}  // namespace

namespace platform::help {

HWND ViewerWindow() {
  return IsWindow(viewer.window) ? viewer.window : HWND();
}
// Closing resets this to 0, the same value as the contents page.
DWORD ViewerContext() {
  return viewer.context;
}
std::string ViewerTitle() {
  return viewer.title;
}
int ViewerScroll() {
  return viewer.scroll;
}
int ViewerLinkCount() {
  return static_cast<int>(viewer.links.size());
}
int ViewerFocusedLink() {
  return viewer.focusedLink;
}

}  // namespace platform::help

BOOL WinHelp(HWND, LPCSTR, UINT command, DWORD data) {
  switch (command) {
    case HELP_CONTEXT:
    case HELP_CONTENTS:
      if (!OpenViewer()) return FALSE;
      // The page is laid out before the window is shown, and Show's history test depends on that
      // order. HELP_CONTENTS ignores data.
      Show(command == HELP_CONTENTS ? kContentsContext : data, true);
      ShowWindow(viewer.window, SW_SHOWNORMAL);
      BringWindowToTop(viewer.window);
      SetActiveWindow(viewer.window);
      return TRUE;
    case HELP_QUIT:
      if (IsWindow(viewer.window)) DestroyWindow(viewer.window);
      return TRUE;
    default:
      return FALSE;
  }
}

// Dialogs from the resources and from memory blocks, WM_CTLCOLOR, WM_SYSCOMMAND, system
// colours from WIN.INI and SetSysColors, and icons.
#include <gtest/gtest.h>

#include <cstring>

#include "dialog_test_program.h"
#include "platform/resources.h"

using namespace dialog_test;
using namespace quorvel::test;

namespace {

// Checks where dialogs and icons get their data and which colours windows are painted with.
// Templates and icons are served from an installed ResourceSet or a global memory block, and the
// results are judged by return values, recorded messages and screen pixels. Work that calls the
// windowing functions is passed to the program through `program` or OnProgram. The handler, the
// program and the installed set are shared globals, so a test sets those it depends on before
// starting its session.
constexpr int kHint = 300, kLabel = 301, kField = 302;

// The hint is much wider than its text and the field is empty, so the colour tests can sample
// plain background in both.
const DialogControl kControls[] = {
    {kStaticClass, "Hint text", kHint, WS_VISIBLE | SS_LEFT, 0, 40, 120, 8},
    {kStaticClass, "Label", kLabel, WS_VISIBLE | SS_LEFT, 4, 4, 40, 8},
    {kEditClass, "", kField, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 50, 4, 60, 12},
    {kButtonClass, "OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 50, 20, 40, 14},
};
// The closing 4 is the number of entries in kControls and must change with it.
const DialogTemplate kTemplate = {kDialogStyle, 10,       10, 120,       48,
                                  "Colours",    "System", 10, kControls, 4};

// Type, number, data and size; 356 is the number DialogBox asks for below.
const platform::ResourceItem kItems[] = {
    {5, 356, &kTemplate, sizeof kTemplate},  // RT_DIALOG
};
const platform::ResourceSet kSet = {nullptr, 0, kItems, 1};

std::vector<UINT> ctlColorKinds;

// The HintLine's colouring: dark red text on light grey for control 300.
BOOL Colours(HWND, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_CTLCOLOR) {
    // Recorded before the filter, so the list shows the kinds for all controls and not just for
    // the hint.
    ctlColorKinds.push_back(HIWORD(l));
    HWND control(static_cast<uint32_t>(LOWORD(l)));
    if (HIWORD(l) == CTLCOLOR_STATIC && GetDlgCtrlID(control) == kHint) {
      HDC dc(static_cast<uint32_t>(w));
      // The brush paints the control's area, while these two set the colours the text is drawn
      // with; the background matches the brush so the text cell does not stand out.
      SetTextColor(dc, RGB(128, 0, 0));
      SetBkColor(dc, RGB(192, 192, 192));
      // The nonzero brush handle serves twice: RecordingProc takes it as "handled" and returns it,
      // and the control paints with it. FALSE leaves the default colours.
      return static_cast<BOOL>(GetStockObject(LTGRAY_BRUSH).value);
    }
  }
  return FALSE;
}

bool HasPixel(Session& s, const RECT& r, uint32_t xrgb) {
  // Right and bottom are exclusive, an empty rectangle gives false, and the top byte of a pixel is
  // ignored.
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if ((s.PixelAt(x, y) & 0xFFFFFF) == xrgb) return true;
  return false;
}

TEST(DialogResources, DialogBoxFindsItsTemplateInTheResources) {
  // Must come before the session starts, since WinMain looks the template up at once.
  platform::InstallResourceSet(&kSet);
  // Removes a handler that an earlier test may have left, so RecordingProc's own OK and Cancel
  // handling applies.
  handler = nullptr;
  program = [](HWND o) { return DialogBox(HINSTANCE(1u), MAKEINTRESOURCE(356), o, RecordingProc); };
  Session s(dialog_test::WinMain);
  ASSERT_TRUE(FindDialog(s, "Colours"));
  EXPECT_EQ(ControlText(s, DialogItem(s, dialog, kLabel)), "Label");
  Press(s, VK_RETURN);
  EXPECT_EQ(programResult, IDOK);
  EXPECT_EQ(s.OnProgram([&] {
    return DialogBox(HINSTANCE(1u), MAKEINTRESOURCE(999), owner, RecordingProc);
  }),
            -1)
      << "a template that does not exist";
  // The set is global; later tests must not find these items.
  platform::InstallResourceSet(nullptr);
}

TEST(DialogResources, DialogBoxIndirectRunsATemplateHeldInAGlobalBlock) {
  handler = nullptr;
  program = [](HWND o) {
    // The template and its texts in one block, the pointers into the block itself.
    struct Block {
      DialogTemplate t;
      DialogControl c[1];
      char caption[16];
      char text[8];
    };
    // GHND gives zeroed memory, so fields that are not filled in are 0.
    HGLOBAL h = GlobalAlloc(GHND, sizeof(Block));
    auto* b = static_cast<Block*>(GlobalLock(h));
    std::strcpy(b->caption, "About");
    std::strcpy(b->text, "OK");
    // The text and caption fields point into this same block, so it has to stay allocated while
    // the dialog runs. That is why GlobalFree comes after DialogBoxIndirect returns.
    b->c[0] = {kButtonClass, b->text, IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 4, 4,
               40,           14};
    b->t = {kDialogStyle, 10, 10, 60, 24, b->caption, "System", 10, b->c, 1};
    GlobalUnlock(h);
    int r = DialogBoxIndirect(HINSTANCE(), h, o, RecordingProc);
    GlobalFree(h);
    return r;
  };
  Session s(dialog_test::WinMain);
  ASSERT_TRUE(FindDialog(s, "About"));
  ClickControl(s, DialogItem(s, dialog, IDOK));
  EXPECT_EQ(programResult, IDOK);
}

TEST(DialogColours, ControlsAskTheirParentForColoursAndUseTheAnswer) {
  handler = Colours;
  auto s = StartDialog(kTemplate);
  RECT hint = s->WindowRect(DialogItem(*s, dialog, kHint));
  RECT label = s->WindowRect(DialogItem(*s, dialog, kLabel));
  RECT field = s->WindowRect(DialogItem(*s, dialog, kField));
  // Near the right end, beyond the short text, where just the returned brush shows. 192 is 0xC0.
  EXPECT_EQ(s->PixelAt(hint.right - 2, hint.top + 1) & 0xFFFFFF, 0xC0C0C0u) << "the brush";
  // RGB(128, 0, 0) is 0x000080 as a COLORREF, but pixels have red on top, hence 0x800000.
  EXPECT_TRUE(HasPixel(*s, hint, 0x800000u)) << "dark red text";
  EXPECT_FALSE(HasPixel(*s, label, 0x800000u)) << "other statics keep the default colours";
  // Three pixels in, past the border.
  EXPECT_EQ(s->PixelAt(field.left + 3, field.top + 3) & 0xFFFFFF, 0xFFFFFFu) << "an edit: window";
  RECT d = s->WindowRect(dialog);
  EXPECT_EQ(s->PixelAt(d.right - 3, d.top + 3) & 0xFFFFFF, 0xC0C0C0u) << "the dialog: face";
  for (UINT kind : {CTLCOLOR_STATIC, CTLCOLOR_EDIT, CTLCOLOR_BTN, CTLCOLOR_DLG})
    EXPECT_NE(std::find(ctlColorKinds.begin(), ctlColorKinds.end(), kind), ctlColorKinds.end())
        << kind;
}

TEST(DialogColours, SysCommandReachesTheDialogProcedureFirst) {
  std::vector<WPARAM> commands;
  static bool swallow = true;
  handler = [&commands](HWND, UINT m, WPARAM w, LPARAM) -> BOOL {
    if (m == WM_SYSCOMMAND) {
      commands.push_back(w);
      // TRUE makes RecordingProc return nonzero, which keeps the default handling from closing the
      // dialog.
      return swallow;
    }
    return FALSE;
  };
  auto s = StartDialog(kTemplate);
  s->Send(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(commands, (std::vector<WPARAM>{SC_CLOSE}));
  EXPECT_TRUE(FindDialog(*s, "Colours")) << "swallowed";
  swallow = false;
  // Now the default handling runs. It turns the close into a Cancel command, on which
  // RecordingProc ends the dialog with IDCANCEL.
  s->Send(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(FindDialog(*s, "Colours")) << "left to the default: closing is Cancel";
  EXPECT_EQ(programResult, IDCANCEL);
}

TEST(SysColors, TheSchemeComesFromWinIniAndSetSysColorsTellsEveryWindow) {
  SessionOptions o;
  o.windowsFiles = {{"WIN.INI", "[colors]\nWindow=10 20 30\nButtonFace=bad value\n"}};
  handler = nullptr;
  auto s = StartDialog(kTemplate, o);
  s->OnProgram([&] {
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(10, 20, 30));
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(192, 192, 192)) << "a bad value keeps the scheme";
    EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), RGB(0, 0, 0));
    EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), RGB(0, 0, 128));
    // An index that names no colour gives 0.
    EXPECT_EQ(GetSysColor(99), 0u);
  });
  RECT field = s->WindowRect(DialogItem(*s, dialog, kField));
  // 10, 20, 30 in hexadecimal are 0A, 14, 1E.
  EXPECT_EQ(s->PixelAt(field.left + 3, field.top + 3) & 0xFFFFFF, 0x0A141Eu)
      << "controls paint with the scheme";
  // Cleared so that the counts below belong to the one SetSysColors call.
  ownerSeen.clear();
  dialogSeen.clear();
  s->OnProgram([&] {
    int which[] = {COLOR_BTNFACE};
    COLORREF value[] = {RGB(200, 210, 220)};
    SetSysColors(1, which, value);
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(200, 210, 220));
  });
  EXPECT_EQ(OfKind(ownerSeen, WM_SYSCOLORCHANGE).size(), 1u);
  EXPECT_EQ(OfKind(dialogSeen, WM_SYSCOLORCHANGE).size(), 1u);
}

// A 2 x 2 icon in .ico form: 32 bits per pixel with alpha.
std::vector<uint8_t> TinyIco() {
  // File header 6, directory entry 16, bitmap header 40, pixels 2 * 2 * 4 = 16, and a mask of two
  // rows padded to 4 bytes each: 86 bytes. The mask stays zero.
  std::vector<uint8_t> b(6 + 16 + 40 + 16 + 8, 0);
  // Numbers in the file are little-endian, so the low byte goes first.
  auto put16 = [&](size_t at, uint32_t v) { b[at] = v & 0xFF, b[at + 1] = (v >> 8) & 0xFF; };
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
  };
  put16(2, 1);
  put16(4, 1);
  b[6] = 2, b[7] = 2;
  put16(6 + 6, 32);
  // The size of the image data, 64 bytes, followed by its offset: 6 + 16 = 22, right behind the
  // directory entry.
  put32(6 + 8, 40 + 16 + 8);
  put32(6 + 12, 22);
  size_t h = 22;
  put32(h, 40);
  put32(h + 4, 2);
  // The height is 4 for a 2 pixel high icon because it counts the colour rows and the mask rows
  // together.
  put32(h + 8, 4);
  put16(h + 12, 1);
  put16(h + 14, 32);
  // Rows bottom-up: bottom row green, top row red-and-transparent.
  put32(h + 40, 0xFF00FF00), put32(h + 44, 0xFF00FF00);
  put32(h + 48, 0xFFFF0000), put32(h + 52, 0x00000000);
  return b;
}

TEST(Icons, LoadIconReadsIcoResourcesAndTheSystemIconsAndDrawIconBlendsThem) {
  // Static, as the resource item holds a pointer to these bytes.
  static std::vector<uint8_t> ico = TinyIco();
  static const platform::ResourceItem items[] = {
      {14, 360, ico.data(), static_cast<DWORD>(ico.size())}};  // RT_GROUP_ICON
  static const platform::ResourceSet set = {nullptr, 0, items, 1};
  platform::InstallResourceSet(&set);
  // With no program to run, WinMain goes straight to its message loop and OnProgram can work from
  // there.
  program = nullptr;
  Session s(dialog_test::WinMain);
  s.OnProgram([&] {
    HICON icon = LoadIcon(HINSTANCE(1u), MAKEINTRESOURCE(360));
    ASSERT_TRUE(icon);
    EXPECT_EQ(LoadIcon(HINSTANCE(1u), MAKEINTRESOURCE(360)), icon) << "loaded once";
    EXPECT_FALSE(LoadIcon(HINSTANCE(1u), MAKEINTRESOURCE(361)));
    HDC dc = CreateCompatibleDC(HDC());
    HBITMAP bmp = CreateCompatibleBitmap(GetDC(HWND()), 40, 40);
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT all{0, 0, 40, 40};
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &all, white);
    EXPECT_TRUE(DrawIcon(dc, 4, 4, icon));
    // The icon is drawn at its own 2 x 2 size, so (4, 4) is its top left pixel. Red there and
    // green at (4, 5) prove that the bottom-up rows were turned the right way.
    EXPECT_EQ(GetPixel(dc, 4, 4), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 5, 4), RGB(255, 255, 255)) << "transparent";
    EXPECT_EQ(GetPixel(dc, 4, 5), RGB(0, 255, 0));
    HICON hand = LoadIcon(HINSTANCE(), IDI_HAND);
    HICON warn = LoadIcon(HINSTANCE(), IDI_EXCLAMATION);
    ASSERT_TRUE(hand && warn && hand != warn);
    FillRect(dc, &all, white);
    EXPECT_TRUE(DrawIcon(dc, 0, 0, hand));
    COLORREF disc = GetPixel(dc, 16, 4);
    EXPECT_GT(GetRValue(disc), 0xB0);
    EXPECT_LT(GetGValue(disc), 0x60);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255)) << "the corner stays";
    EXPECT_EQ(GetPixel(dc, 16, 16), RGB(255, 255, 255)) << "the white cross";
    // A bitmap must be out of every device context before it is deleted.
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteObject(white);
    DeleteDC(dc);
  });
  platform::InstallResourceSet(nullptr);
}

}  // namespace

TEST(SysColors, ADriverReportedColourChangeReadsWinIniAgain) {
  handler = nullptr;
  auto s = StartDialog(kTemplate);
  s->OnProgram([&] {
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
    // Changes WIN.INI alone; the event injected below is what makes the program read the colours
    // again.
    WriteProfileString("colors", "Window", "1 2 3");
  });
  ownerSeen.clear();
  platform::Event e;
  e.kind = platform::EventKind::SysColorChanged;
  s->Driver().InjectEvent(e);
  // Lets the program handle the event before the test looks at its lists.
  s->Settle();
  EXPECT_EQ(OfKind(ownerSeen, WM_SYSCOLORCHANGE).size(), 1u);
  EXPECT_EQ(s->OnProgram([] { return GetSysColor(COLOR_WINDOW); }), RGB(1, 2, 3));
}

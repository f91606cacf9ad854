// The SetupDialog in the running program: opened from the clock, each list previewed on the
// clock at once, OK and Cancel and what they write, the font chooser, the other screens, the
// AboutDialog and the shutdown.
#include "settings/setup_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/clock_window.h"
#include "chimes/chimes_setup_dialog.h"
#include "common/app_state.h"
#include "common/help.h"
#include "common/low_resources.h"
#include "common/wait_cursor.h"
#include "display/clock_layout.h"
#include "help/help_internal.h"
#include "platform/commdlg.h"
#include "platform/sound_test_files.h"
#include "platform/windows.h"
#include "resources/about_resources.h"
#include "resources/clock_icon.h"
#include "resources/version.h"
#include "settings/settings_file.h"
#include "support/dialog_harness.h"
#include "support/session.h"

namespace {

using namespace std::chrono_literals;
using quorvel::test::Session;
using quorvel::test::SessionOptions;

constexpr const char* kCaption = "Quorvel Setup";
constexpr const char* kFontCaption = "Font";
constexpr const char* kAboutCaption = "About Quorvel";
constexpr uint32_t kRed = 0xFF0000;  // XRGB of the chooser's "Red"
constexpr int kRedEntry = 9;         // its place in the colour list

// The clock's pixels, and where it stood.
struct Picture {
  // The window's rectangle on the screen. It takes part in the comparison below, so two pictures
  // with the same pixels at different places are not equal.
  RECT rect{};
  std::vector<uint32_t> pixels;
  bool operator==(const Picture& o) const {
    return EqualRect(&rect, &o.rect) && pixels == o.pixels;
  }
  // The mask drops the top byte of each pixel, so a colour is matched on its red, green and blue
  // alone.
  int Count(uint32_t xrgb) const {
    int n = 0;
    for (uint32_t p : pixels) n += (p & 0xFFFFFF) == xrgb;
    return n;
  }
  // The pixels of the box around every pixel of this colour (with the shadow beside it).
  std::vector<uint32_t> Ink(uint32_t xrgb) const {
    // The box starts inside out, with left and top at the far edges and right and bottom at -1.
    // The first match pulls all four onto itself. Without a match the copying loop starts at y = h
    // and ends at once, so the result is empty.
    const int w = Width(), h = rect.bottom - rect.top;
    int l = w, t = h, r = -1, b = -1;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if ((pixels[static_cast<size_t>(y * w + x)] & 0xFFFFFF) == xrgb) {
          l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
        }
    std::vector<uint32_t> box;
    // Two more columns and rows are taken on the right and below, cut off at the window's edge.
    // Ink in columns 10 to 40 gives columns 10 to 42, which is 33 pixels a row.
    for (int y = t; y <= b + 2 && y < h; ++y)
      for (int x = l; x <= r + 2 && x < w; ++x)
        box.push_back(pixels[static_cast<size_t>(y * w + x)]);
    return box;
  }
  bool Has(uint32_t xrgb) const {
    for (uint32_t p : pixels)
      if ((p & 0xFFFFFF) == xrgb) return true;
    return false;
  }
  int Width() const { return rect.right - rect.left; }
};
std::ostream& operator<<(std::ostream& out, const Picture& p) {
  return out << "clock at " << p.rect.left << "," << p.rect.top << " " << p.Width() << "x"
             << (p.rect.bottom - p.rect.top);
}

// The session is made in Start and not in the constructor, so a test can fill in options first.
// S() dereferences the pointer, so Start has to come before every other helper.
struct SetupDialogTest : ::testing::Test {
  std::unique_ptr<Session> session;
  SessionOptions options;
  Session& S() { return *session; }
  void Start(const std::string& ini = "") {
    // Set before the Session is made with WinMain, so the variable is already there for whatever
    // the program reads at its start.
    setenv("QUORVEL_SOUNDFONT", quorvel::test::kTestSoundFont, 1);
    // An empty text leaves windowsFiles as it is. Tests that call Start() without one therefore
    // begin without a QUORVEL.INI from here, and can compare the whole file with what the program
    // wrote.
    if (!ini.empty()) options.windowsFiles = {{"QUORVEL.INI", ini}};
    session = std::make_unique<Session>(WinMain, options);
    ASSERT_FALSE(S().Finished());
    // A quarter-hour chime would only add sound to what the tests look at.
    S().OnProgram([] { ChimeSettings.Enable = 0; });
  }
  HWND Clock() { return S().FindWindow(kClockClassName, kClockWindowTitle); }
  RECT ClockRect() { return S().WindowRect(Clock()); }
  // A left click in the middle of the clock.
  void Open() {
    const RECT r = ClockRect();
    S().Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ASSERT_TRUE(Dialog());
  }
  // Looked up by caption on every call. The result is false when no SetupDialog is open, which is
  // how the tests check that it has closed.
  HWND Dialog() { return quorvel::test::FindDialog(S(), kCaption); }
  HWND Item(int id) { return quorvel::test::DialogItem(S(), Dialog(), id); }
  void Click(int id) { quorvel::test::ClickControl(S(), Item(id)); }
  void Choose(int listId, int index) { quorvel::test::ChooseComboEntry(S(), Item(listId), index); }
  // Returns a copy made on the program's side, so the record is a snapshot. A later choice in a
  // list does not show in it until Display() is called again.
  DisplaySettingsRecord Display() {
    return S().OnProgram([] { return DisplaySettings; });
  }
  // What the screen shows of the clock now.
  Picture Shown() {
    // The rectangle is asked for anew each time, so the picture follows a clock that a preview has
    // moved or resized.
    Picture p;
    p.rect = ClockRect();
    p.pixels = S().ReadScreen(p.rect);
    return p;
  }
  FontSettingsRecord Font() {
    return S().OnProgram([] { return FontSettings; });
  }
  HWND FontDialog() { return quorvel::test::FindDialog(S(), kFontCaption); }
  HWND FontItem(int id) { return quorvel::test::DialogItem(S(), FontDialog(), id); }
  void ClickFont(int id) { quorvel::test::ClickControl(S(), FontItem(id)); }
  // Opens the chooser from the SetupDialog.
  void OpenFontDialog() {
    Click(kSetupFontButtonId);
    ASSERT_TRUE(FontDialog());
  }
  // Picks another face than the one shown and the colour red, in the chooser.
  std::string PickOtherFaceAndRed() {
    const HWND faces = FontItem(kFontFaceListId);
    const std::vector<std::string> names = quorvel::test::ListEntries(S(), faces);
    // With nothing selected LB_GETCURSEL gives -1, and entry 0 is taken then too. Entry 1 is used
    // only when entry 0 is the one shown, which needs at least two faces in the list.
    const int shown =
        S().OnProgram([&] { return static_cast<int>(SendMessage(faces, LB_GETCURSEL, 0, 0)); });
    const int other = shown == 0 ? 1 : 0;
    EXPECT_GT(names.size(), 1u);
    const RECT item = S().OnProgram([&] {
      RECT r{};
      // Scrolled to the top before its rectangle is asked for. LB_GETITEMRECT answers for the
      // present scroll position, so a row out of view would give a point outside the list.
      SendMessage(faces, LB_SETTOPINDEX, other, 0);
      SendMessage(faces, LB_GETITEMRECT, other, reinterpret_cast<LPARAM>(&r));
      return r;
    });
    // A real click makes the list tell its dialog about the new selection. LB_SETCURSEL would move
    // the selection without any notice, and the chooser would not learn of it.
    quorvel::test::ClickControlAt(S(), faces, item.left + 4, (item.top + item.bottom) / 2);
    quorvel::test::ChooseComboEntry(S(), FontItem(kFontColorComboId), kRedEntry);
    return names[static_cast<size_t>(other)];
  }
  // Reads the file as it is on disk now, in binary so that line ends stay untouched. A missing
  // file gives an empty string, the same as an empty one.
  std::string Ini() {
    std::ifstream in(S().WindowsDir() + "/QUORVEL.INI", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

TEST_F(SetupDialogTest, ALeftClickOpensItAndTheKeysSOpenItToo) {
  Start();
  Open();
  EXPECT_EQ(S().OnProgram([] { return OpenDialogs.setupDialog; }), Dialog());
  Click(IDOK);
  EXPECT_FALSE(Dialog());
  EXPECT_FALSE(S().OnProgram([] { return OpenDialogs.setupDialog; }));
  for (uint32_t key : {'S', 's'}) {
    // The clock is made the active window again before each key, so that the character goes to it
    // after the dialog before has closed. Each round ends with Cancel, so the second key also
    // starts from a closed dialog.
    const HWND clock = Clock();
    S().OnProgram([&] { SetActiveWindow(clock); });
    S().TypeChar(key);
    EXPECT_TRUE(Dialog()) << static_cast<char>(key);
    Click(IDCANCEL);
    EXPECT_FALSE(Dialog());
  }
}

TEST_F(SetupDialogTest, ShutdownSavesTheDisplaySettingsAndTheProgramEndsWithZero) {
  Start();
  Open();
  // The new position is only previewed and never confirmed with OK. Finding ClockPosition=1 in the
  // file afterwards shows that Shutdown saves the settings as they stand, and TimeFormat=0 that
  // untouched ones are written with them.
  Choose(kSetupPositionListId, 1);
  Click(kSetupShutdownButtonId);
  S().Settle();
  ASSERT_TRUE(S().Finished());
  EXPECT_EQ(S().ExitCode(), 0);
  const std::string ini = Ini();
  EXPECT_NE(ini.find("[Display]"), std::string::npos) << ini;
  EXPECT_NE(ini.find("ClockPosition=1"), std::string::npos) << ini;
  EXPECT_NE(ini.find("TimeFormat=0"), std::string::npos) << ini;
}

TEST_F(SetupDialogTest, OpensWithEveryListShowingItsSettingAndTheVersionInTheBanner) {
  Start("[Display]\nClockPosition=2\nDateFormat=3\nDisplayOrder=4\nTimeFormat=1\nClockText=2\n");
  Open();
  // Each row holds a control id, the entry expected to be selected and the number of entries. The
  // stored value is the index itself, counted from zero: ClockPosition=2 selects the third of six
  // entries.
  const int expected[][3] = {
      {kSetupPositionListId, 2, 6}, {kSetupDateListId, 3, 6},     {kSetupOrderListId, 4, 11},
      {kSetupTimeListId, 1, 3},     {kSetupTextModeListId, 2, 3},
  };
  for (const auto& [id, selected, count] : expected) {
    EXPECT_EQ(quorvel::test::ComboSelection(S(), Item(id)), selected) << id;
    EXPECT_EQ(quorvel::test::ComboEntries(S(), Item(id)).size(), static_cast<size_t>(count)) << id;
  }
  EXPECT_EQ(quorvel::test::ComboEntries(S(), Item(kSetupPositionListId))[5], "Bottom, Right");
  // Today, 2026-01-05, in the first of the six formats.
  const std::string date = quorvel::test::ComboEntries(S(), Item(kSetupDateListId))[0];
  EXPECT_NE(date.find("5"), std::string::npos) << date;
  const std::string banner = quorvel::test::ControlText(S(), Item(kSetupBannerControlId));
  EXPECT_NE(banner.find(std::string("version ") + resources::kProgramVersion), std::string::npos)
      << banner;
  EXPECT_TRUE(S().IsEnabled(Item(kSetupChimesButtonId)));
  // Centred on the screen.
  const RECT r = S().WindowRect(Dialog());
  // The sum of left and right is twice the centre, so 1024 means a centre at 512. An odd width
  // cannot be centred exactly: 401 pixels from 311 to 712 add up to 1023, hence the tolerance of
  // 1.
  EXPECT_LE(std::abs((r.left + r.right) - 1024), 1);
  EXPECT_LE(std::abs((r.top + r.bottom) - 768), 1);
}

TEST_F(SetupDialogTest, ANewPositionMovesTheClockAtOnceAndOkSavesItAndDrawsItInPlace) {
  Start();
  const Picture before = Shown();
  ASSERT_GT(before.rect.left, 512) << "bottom right by default";
  Open();
  Choose(kSetupPositionListId, 1);  // top, centre
  const Picture moved = Shown();
  EXPECT_LT(moved.rect.top, 10) << moved;
  EXPECT_LE(std::abs((moved.rect.left + moved.rect.right) - 1024), 2) << moved;
  // Each position aligns the text in the window its own way: the same picture around the ink.
  EXPECT_EQ(moved.Ink(0xC0C0C0), before.Ink(0xC0C0C0));
  // Guards the comparison above: if neither picture held any text colour, both boxes would be
  // empty and compare equal.
  EXPECT_GT(before.Count(0xC0C0C0), 100);
  // Reads the screen where the clock stood before, not where it stands now. Every pixel there must
  // be the plain background, so the new place must not overlap the old one.
  const std::vector<uint32_t> left = S().ReadScreen(before.rect);
  for (uint32_t p : left) ASSERT_EQ(p & 0xFFFFFF, 0x008080u) << "nothing stays behind";
  Click(IDOK);
  EXPECT_FALSE(Dialog());
  EXPECT_EQ(Display().ClockPosition, 1);
  EXPECT_NE(Ini().find("ClockPosition=1"), std::string::npos) << Ini();
  EXPECT_EQ(Shown(), moved) << "placed and drawn once more where it stands";
}

TEST_F(SetupDialogTest, CancelReadsTheStoredPositionBackAndPlacesTheClockThere) {
  Start("[Display]\nClockPosition=3\n");
  const Picture before = Shown();
  Open();
  Choose(kSetupPositionListId, 2);
  const Picture elsewhere = Shown();
  ASSERT_FALSE(EqualRect(&before.rect, &elsewhere.rect));
  // A second preview before Cancel, so that the clock has to return to the stored position 3 and
  // not merely to the one before the last choice.
  Choose(kSetupPositionListId, 0);
  Click(IDCANCEL);
  EXPECT_FALSE(Dialog());
  EXPECT_EQ(Display().ClockPosition, 3);
  EXPECT_EQ(Shown(), before);
  EXPECT_EQ(Ini(), "[Display]\nClockPosition=3\n") << "Cancel writes nothing";
}

TEST_F(SetupDialogTest, ANewDateFormatThenCancelLaysTheClockOutWithTheStoredFormat) {
  Start("[Display]\nDateFormat=0\nDisplayOrder=0\n");
  const Picture before = Shown();
  // The width of the laid out text is kept beside the picture, because Cancel has to bring back
  // the layout's own figures as well as what is drawn.
  const int16_t width = S().OnProgram([] { return ClockLayout.textWidth; });
  Open();
  Choose(kSetupDateListId, 4);
  // A preview writes into the live DisplaySettings while the dialog is still open. Cancel
  // therefore has to put the old value back; closing the dialog alone would leave format 4 in
  // force.
  EXPECT_EQ(Display().DateFormat, 4);
  EXPECT_NE(Shown().pixels, before.pixels) << "previewed at once";
  Click(IDCANCEL);
  EXPECT_EQ(Display().DateFormat, 0);
  EXPECT_EQ(S().OnProgram([] { return ClockLayout.textWidth; }), width);
  EXPECT_EQ(Shown(), before);
}

// [Font] Width=135 stretches the clock: the short date fits the screen, the long one does not.
TEST_F(SetupDialogTest, ALayoutTooWideForTheScreenIsNarrowedAndCancelStretchesItAgain) {
  Start("[Font]\nWidth=135\n[Display]\nDisplayOrder=0\n");
  const Picture before = Shown();
  // ownWidth is 0 while the stretched text fits the screen and turns to 1 when the long date does
  // not. Only the layout gives up the stretch; lfWidth stays at 135 in the settings, so the short
  // date can be stretched again after Cancel.
  ASSERT_EQ(S().OnProgram([] { return Layout.ownWidth; }), 0);
  Open();
  Choose(kSetupDateListId, 4);
  EXPECT_EQ(S().OnProgram([] { return Layout.ownWidth; }), 1);
  EXPECT_LE(S().OnProgram([] { return ClockLayout.textWidth; }), 1024);
  const RECT r = ClockRect();
  EXPECT_GE(r.left, 0);
  EXPECT_LE(r.right, 1024);
  Click(IDCANCEL);
  EXPECT_EQ(S().OnProgram([] { return Layout.ownWidth; }), 0) << "the stored format fits";
  EXPECT_EQ(Shown(), before);
  EXPECT_EQ(Font().font.lfWidth, 135) << "the setting itself is kept";
}

TEST_F(SetupDialogTest, EachListChangesItsSettingAndOkWritesTheFiveKeys) {
  Start();
  Open();
  Choose(kSetupOrderListId, 3);
  Choose(kSetupTimeListId, 2);
  Choose(kSetupTextModeListId, 1);
  const DisplaySettingsRecord d = Display();
  EXPECT_EQ(d.DisplayOrder, 3);
  EXPECT_EQ(d.TimeFormat, 2);
  EXPECT_EQ(d.ClockText, 1);
  // The bits of all three choices gather here until the dialog ends. ChangePosition is among them
  // although the position list is not touched in this test.
  EXPECT_EQ(S().OnProgram([] { return pendingDisplayChanges; }),
            ChangePosition | ChangeLayout | ChangeTextMode);
  Click(IDOK);
  // The whole file is compared, and it did not exist before. OK thus writes just this section,
  // with the untouched keys at their defaults, position 5 and date format 0.
  EXPECT_EQ(Ini(),
            "[Display]\nClockPosition=5\nDateFormat=0\nDisplayOrder=3\nTimeFormat=2\n"
            "ClockText=1\n");
}

TEST_F(SetupDialogTest, ApplyInTheChooserShowsTheFontAndCancelThereBringsTheStoredOneBack) {
  // The colour is stored as a decimal COLORREF: 65280 is 0x00FF00, pure green. Red and blue lie
  // the other way round than in the screen's pixels, so red is 255 in the settings but 0xFF0000 on
  // the screen.
  Start("[Font]\nTextColor=65280\nFaceName=Liberation Serif\nPointSize=30\n");
  const FontSettingsRecord stored = Font();
  Open();
  OpenFontDialog();
  // The chooser opens 20 pixels right of and below the SetupDialog's corner.
  const RECT setup = S().WindowRect(Dialog());
  const RECT chooser = S().WindowRect(FontDialog());
  EXPECT_EQ(chooser.left, setup.left + 20);
  EXPECT_EQ(chooser.top, setup.top + 20);
  const std::string face = PickOtherFaceAndRed();
  EXPECT_FALSE(Shown().Has(kRed)) << "nothing before Apply";
  ClickFont(kFontApplyId);
  ASSERT_TRUE(FontDialog()) << "Apply keeps the chooser open";
  EXPECT_EQ(Font().TextColor, RGB(255, 0, 0));
  EXPECT_EQ(std::string(Font().font.lfFaceName), face);
  EXPECT_EQ(Font().PointSize, 30);
  EXPECT_TRUE(Shown().Has(kRed)) << "the clock shows the colour at once";
  // The text is found at position 0, so the file still begins with the section the test started
  // from, colour included.
  EXPECT_EQ(Ini().find("[Font]\nTextColor=65280"), 0u) << "Apply saves nothing";
  ClickFont(IDCANCEL);
  EXPECT_FALSE(FontDialog());
  const FontSettingsRecord back = Font();
  EXPECT_EQ(back.TextColor, stored.TextColor);
  EXPECT_STREQ(back.font.lfFaceName, "Liberation Serif");
  EXPECT_EQ(back.PointSize, 30);
  EXPECT_FALSE(Shown().Has(kRed));
  EXPECT_TRUE(Shown().Has(0x00FF00)) << "green again";
}

TEST_F(SetupDialogTest, TheChooserOffersOnlyTrueTypeFacesAndSizesFrom18To72) {
  Start();
  Open();
  OpenFontDialog();
  EXPECT_EQ(quorvel::test::ListEntries(S(), FontItem(kFontSizeListId)),
            (std::vector<std::string>{"18", "20", "22", "24", "26", "28", "36", "48", "72"}));
  // Collected in the program itself from the screen's device context, so that the chooser's list
  // is measured against the same fonts. With no family named, EnumFontFamilies reports one face
  // for each family.
  const std::vector<std::string> truetype = S().OnProgram([] {
    std::vector<std::string> names;
    HDC dc = GetDC(HWND());
    EnumFontFamilies(
        dc, nullptr,
        [](const LOGFONT* lf, const TEXTMETRIC*, int type, LPARAM data) -> int {
          if (type & TRUETYPE_FONTTYPE)
            reinterpret_cast<std::vector<std::string>*>(data)->push_back(lf->lfFaceName);
          // A nonzero result asks for the next font; 0 would end the enumeration at the first one.
          return 1;
        },
        reinterpret_cast<LPARAM>(&names));
    ReleaseDC(HWND(), dc);
    return names;
  });
  const std::vector<std::string> offered =
      quorvel::test::ListEntries(S(), FontItem(kFontFaceListId));
  EXPECT_FALSE(offered.empty());
  // Checked in one direction only: each face offered must be TrueType, but a TrueType face may be
  // absent from the list.
  for (const std::string& face : offered)
    EXPECT_NE(std::find(truetype.begin(), truetype.end(), face), truetype.end()) << face;
  EXPECT_EQ(quorvel::test::ControlText(S(), FontItem(kFontSizeEditId)), "36");
  ClickFont(IDCANCEL);
}

// A window that answers WM_CHOOSEFONT_GETLOGFONT as the chooser does, with a height of its own.
LOGFONT answeredFont;
LRESULT AnsweringProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CHOOSEFONT_GETLOGFONT) {
    *reinterpret_cast<LOGFONT*>(lParam) = answeredFont;
    return TRUE;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

TEST_F(SetupDialogTest, AnAppliedHeightOutside18To72PointsGives18Or72) {
  Start();
  // Points are pixels times 72 / 96, so 48 pixels give 36 points. 13 pixels come to about 10 and
  // are raised to 18; 200 come to 150 and are cut to 72. The positive height of 20 ends at 18 too.
  const struct {
    int16_t height;  // pixels at 96 dpi, negative: the character height
    uint16_t points;
  } cases[] = {{-13, 18}, {-24, 18}, {-48, 36}, {-96, 72}, {-200, 72}, {20, 18}};
  const HWND window = S().OnProgram([] {
    WNDCLASS wc{};
    wc.lpfnWndProc = AnsweringProc;
    wc.hInstance = AppState.instance;
    wc.lpszClassName = "AnswersLogFont";
    RegisterClass(&wc);
    return CreateWindow("AnswersLogFont", "", WS_POPUP, 0, 0, 10, 10, HWND(), HMENU(),
                        AppState.instance, nullptr);
  });
  ASSERT_TRUE(window);
  for (const auto& c : cases) {
    // The answer is filled in before each call, because ApplyFontFromDialog asks the window for
    // its font with a message. The rest of the font is copied from the settings, so that only the
    // height differs.
    S().OnProgram([&] {
      answeredFont = FontSettings.font;
      answeredFont.lfHeight = c.height;
      ApplyFontFromDialog(window);
    });
    EXPECT_EQ(Font().PointSize, c.points) << c.height;
  }
}

TEST_F(SetupDialogTest, OkInTheChooserSavesTheFontAndCancelInTheSetupKeepsIt) {
  Start();
  Open();
  OpenFontDialog();
  const std::string face = PickOtherFaceAndRed();
  // Underline is kept: our text drawing draws it.
  ClickFont(kFontUnderlineId);
  ClickFont(IDOK);
  EXPECT_FALSE(FontDialog());
  const std::string saved = Ini();
  EXPECT_NE(saved.find("TextColor=255\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("FaceName=" + face + "\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("PointSize=36\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("Underlined=1\n"), std::string::npos) << saved;
  EXPECT_TRUE(Shown().Has(kRed));
  Click(IDCANCEL);
  EXPECT_FALSE(Dialog());
  EXPECT_EQ(Font().TextColor, RGB(255, 0, 0));
  EXPECT_EQ(std::string(Font().font.lfFaceName), face);
  EXPECT_EQ(Font().font.lfUnderline, 1);
  // Reads the LOGFONT back from the font handle the layout holds. This shows that the font was
  // really made with the underline, where the settings record alone would only show that it was
  // asked for.
  EXPECT_EQ(S().OnProgram([] {
    LOGFONT made{};
    GetObject(Layout.LargeFont, sizeof made, &made);
    return made.lfUnderline;
  }),
            1)
      << "the clock's font is underlined";
  EXPECT_TRUE(Shown().Has(kRed)) << "the chooser's OK stands";
  EXPECT_EQ(Ini(), saved) << "Cancel of the SetupDialog writes nothing";
}

TEST_F(SetupDialogTest, WithoutAMidiDeviceSetupChimesIsDisabled) {
  // Has to be set before Start, which hands options to the Session. The program then finds no MIDI
  // device from the beginning.
  options.prepare = [](platform::HeadlessDriver& d) { d.Sound().switches.midiDevices = 0; };
  Start();
  Open();
  EXPECT_FALSE(S().IsEnabled(Item(kSetupChimesButtonId)));
  EXPECT_TRUE(S().IsEnabled(Item(kSetupAlarmsButtonId)));
}

TEST_F(SetupDialogTest, TheOtherScreensOpenOverTheSetupDialogAndHelpAtItsTopic) {
  Start();
  Open();
  Click(kSetupChimesButtonId);
  EXPECT_TRUE(S().OnProgram([] { return static_cast<bool>(OpenDialogs.chimesSetupDialog); }));
  const HWND chimes = quorvel::test::FindDialog(S(), "Quorvel Chimes Setup");
  ASSERT_TRUE(chimes);
  // The owner must be the SetupDialog and not the clock, as the chimes screen is opened on top of
  // it.
  EXPECT_EQ(S().OnProgram([&] { return GetWindow(chimes, GW_OWNER); }), Dialog());
  quorvel::test::ClickControl(S(), quorvel::test::DialogItem(S(), chimes, IDCANCEL));
  Click(kSetupAlarmsButtonId);
  const HWND alarms = quorvel::test::FindDialog(S(), "Quorvel Alarm Setup");
  ASSERT_TRUE(alarms);
  quorvel::test::ClickControl(S(), quorvel::test::DialogItem(S(), alarms, IDCANCEL));
  EXPECT_TRUE(Dialog());
  OpenFontDialog();
  ClickFont(kHelpButtonId);
  EXPECT_EQ(S().OnProgram([] { return platform::help::ViewerContext(); }), 297u);
  S().Post(FontDialog(), WM_COMMAND, IDCANCEL, 0);
  ASSERT_FALSE(FontDialog());
  // The viewer opened from the chooser is closed first, so that the next Help button has to open
  // it again at a topic of its own.
  S().Send(S().OnProgram([] { return platform::help::ViewerWindow(); }), WM_CLOSE);
  Click(kSetupHelpButtonId);
  EXPECT_EQ(S().OnProgram([] { return platform::help::ViewerContext(); }), 314u);
  // The viewer may lie over the buttons: OK as the keyboard gives it.
  S().Post(Dialog(), WM_COMMAND, IDOK, 0);
  EXPECT_FALSE(Dialog());
  EXPECT_FALSE(S().OnProgram([] { return platform::help::ViewerWindow(); }))
      << "help closes with the last main dialog";
}

TEST_F(SetupDialogTest, AboutShowsTheIconAndItsTextsAndEndsWithOkOrEscape) {
  Start();
  Open();
  // Two rounds, one for each way out. The second also shows that the AboutDialog can be opened
  // again after its entry in OpenDialogs was cleared.
  for (int way : {VK_ESCAPE, IDOK}) {
    Click(kSetupAboutButtonId);
    const HWND about = quorvel::test::FindDialog(S(), kAboutCaption);
    ASSERT_TRUE(about);
    EXPECT_EQ(S().OnProgram([] { return OpenDialogs.aboutDialog; }), about);
    const HWND icon = quorvel::test::DialogItem(S(), about, resources::kAboutIconControlId);
    EXPECT_TRUE(S().OnProgram([&] { return SendMessage(icon, STM_GETICON, 0, 0) != 0; }));
    // The clock face is white in the middle of the icon.
    const RECT r = quorvel::test::ScreenRect(S(), icon);
    EXPECT_EQ(S().PixelAt(r.left + resources::kClockIconSize / 2 - 6,
                          r.top + resources::kClockIconSize / 2 + 6) &
                  0xFFFFFF,
              0xFFFFFFu);
    const std::string text = quorvel::test::ControlText(
        S(), quorvel::test::DialogItem(S(), about, resources::kAboutTextControlId));
    EXPECT_NE(text.find(std::string("Quorvel, version ") + resources::kProgramVersion),
              std::string::npos)
        << text;
    const std::string details = quorvel::test::ControlText(
        S(), quorvel::test::DialogItem(S(), about, resources::kAboutDetailsControlId));
    EXPECT_NE(details.find(S().WindowsDir() + "/QUORVEL.INI"), std::string::npos) << details;
    if (way == VK_ESCAPE)
      S().PressKey(VK_ESCAPE);
    else
      quorvel::test::ClickControl(S(), quorvel::test::DialogItem(S(), about, IDOK));
    EXPECT_FALSE(quorvel::test::FindDialog(S(), kAboutCaption)) << way;
    EXPECT_FALSE(S().OnProgram([] { return OpenDialogs.aboutDialog; }));
    EXPECT_TRUE(Dialog()) << "back in the SetupDialog";
  }
}

TEST_F(SetupDialogTest, TheLowResourceEndClosesAboutAndSetupAndClearsBoth) {
  Start();
  Open();
  Click(kSetupAboutButtonId);
  ASSERT_TRUE(quorvel::test::FindDialog(S(), kAboutCaption));
  // Called while the AboutDialog is open over the SetupDialog, so both have to end and clear their
  // entries. The program is still there afterwards, waiting for its message box to be answered,
  // and only then finishes.
  S().OnProgram([] { AbortOnLowResources(); });
  EXPECT_FALSE(quorvel::test::FindDialog(S(), kAboutCaption));
  EXPECT_FALSE(Dialog());
  EXPECT_FALSE(S().OnProgram([] { return OpenDialogs.aboutDialog; }));
  EXPECT_FALSE(S().OnProgram([] { return OpenDialogs.setupDialog; }));
  quorvel::test::AnswerMessageBox(S(), IDOK);
  S().Settle();
  EXPECT_TRUE(S().Finished());
  EXPECT_EQ(S().ExitCode(), 0);
  // Unlike the Shutdown button, this end leaves no settings file.
  EXPECT_EQ(Ini(), "") << "nothing saved on the way out";
}

TEST_F(SetupDialogTest, APreviewThatCannotBeBuiltEndsTheProgramThroughTheLowResourceRoad) {
  Start();
  Open();
  // The list's new selection as its notice brings it, the first allocation after it failing.
  const HWND dialog = Dialog();
  const HWND list = Item(kSetupDateListId);
  S().OnProgram([&] {
    // CB_SETCURSEL changes the selection without a notice, so nothing is previewed yet. That
    // leaves room to arm the failure before the notice is posted by hand.
    SendMessage(list, CB_SETCURSEL, 3, 0);
    platform::FailNthResourceCreation(1);
    // Posted and not sent, so that the dialog's own message loop handles it after this call has
    // returned. The control's handle goes into the low word of lParam and the notice code into the
    // high word, with the id in wParam.
    PostMessage(dialog, WM_COMMAND, kSetupDateListId, MAKELPARAM(list.value, CBN_SELCHANGE));
  });
  S().Settle();
  // Zero switches the failures off again, before the message box is checked and answered.
  S().OnProgram([] { platform::FailNthResourceCreation(0); });
  EXPECT_FALSE(Dialog()) << "ended with -2";
  EXPECT_FALSE(S().OnProgram([] { return OpenDialogs.setupDialog; }));
  EXPECT_FALSE(S().OnProgram([] { return WaitCursor.captureWindow; })) << "the wait ends too";
  ASSERT_TRUE(quorvel::test::TopMessageBox(S(), "Quorvel"));
  quorvel::test::AnswerMessageBox(S(), IDOK);
  S().Settle();
  EXPECT_TRUE(S().Finished());
  EXPECT_EQ(S().ExitCode(), 0);
  EXPECT_EQ(Ini(), "") << "the preview is not saved";
}

// Every allocation and drawing object on the way into the SetupDialog (a key on the clock) and
// into the AboutDialog (over the SetupDialog) failing in turn: either the dialog shows, or the
// program ends through the one message with no dialog left open (and, under the sanitizer,
// nothing left allocated).
struct Opening {
  const char* caption;
  bool overSetup;  // opened from the SetupDialog, else from the clock
  // A pointer to member, so that one test body can check the entry of either dialog in
  // OpenDialogs.
  HWND OpenDialogsRecord::*slot;
};
const Opening kOpenings[] = {
    {kCaption, false, &OpenDialogsRecord::setupDialog},
    {kAboutCaption, true, &OpenDialogsRecord::aboutDialog},
};

struct OpeningFault : SetupDialogTest, ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(OpeningFault, EndsTheProgramCleanlyOrShowsTheDialog) {
  const Opening& opening = kOpenings[std::get<0>(GetParam())];
  const int n = std::get<1>(GetParam());
  Start();
  // Done before the failure is armed, so for the AboutDialog the count begins after the
  // SetupDialog is complete and n covers only the way into the AboutDialog.
  if (opening.overSetup) Open();
  const HWND setup = Dialog();
  const HWND clock = Clock();
  S().OnProgram([&] {
    platform::FailNthResourceCreation(static_cast<uint32_t>(n));
    if (opening.overSetup)
      PostMessage(setup, WM_COMMAND, kSetupAboutButtonId, 0);
    else
      PostMessage(clock, WM_CHAR, 's', 0);
  });
  S().Settle();
  S().OnProgram([] { platform::FailNthResourceCreation(0); });
  // The dialog shows when n lies beyond the last creation on the way, or when the program can do
  // without the one that failed. The program must then still be running, and there is no message
  // to answer.
  if (quorvel::test::FindDialog(S(), opening.caption)) {
    EXPECT_TRUE(S().OnProgram([] { return AppState.alive; }));
    return;
  }
  // For the AboutDialog this is a second entry besides the SetupDialog's: a failure there has to
  // close the dialog underneath as well.
  EXPECT_FALSE(S().OnProgram([&] { return OpenDialogs.*opening.slot; }));
  EXPECT_FALSE(S().OnProgram([] { return OpenDialogs.setupDialog; }));
  ASSERT_TRUE(quorvel::test::TopMessageBox(S(), "Quorvel")) << n;
  quorvel::test::AnswerMessageBox(S(), IDOK);
  S().Settle();
  EXPECT_TRUE(S().Finished());
  EXPECT_EQ(S().ExitCode(), 0);
}

// The first value picks the row of kOpenings, the second is n. Range leaves out its end, so n runs
// from 1 to 124 here and from 1 to 28 below. Creations past those numbers are not tried, so the
// ranges must grow with the code they cover.
INSTANTIATE_TEST_SUITE_P(Setup, OpeningFault,
                         ::testing::Combine(::testing::Values(0), ::testing::Range(1, 125)));
INSTANTIATE_TEST_SUITE_P(About, OpeningFault,
                         ::testing::Combine(::testing::Values(1), ::testing::Range(1, 29)));

}  // namespace

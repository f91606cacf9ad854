// ChooseFont with the flags of the clock's font chooser: the faces and sizes offered, the face
// that stands in for one not installed, what it returns, Apply and WM_CHOOSEFONT_GETLOGFONT
// through the hook, and the sample in the chosen colour.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <algorithm>
#include <string>
#include <vector>

#include "common_dialog_session.h"
#include "platform/commdlg.h"

using namespace dialog_test;
using namespace quorvel::test;

namespace {

// Runs the ChooseFont dialog in a live test program and works it from the test's side. FontSession
// fills cf and chosen on the program's thread and calls ChooseFont there, so that call stays
// blocked while the test clicks and types, and its result shows up in programResult once the
// dialog closes. FontHook records what the dialog passes it and, on Apply, asks the dialog for its
// current choice. Both sides share the globals below, so initialColor has to be set before a
// FontSession is made. The tests of refused records call ChooseFont directly, without a session.
constexpr DWORD kClockFontFlags = CF_SCREENFONTS | CF_SHOWHELP | CF_ENABLEHOOK |
                                  CF_INITTOLOGFONTSTRUCT | CF_EFFECTS | CF_APPLY | CF_LIMITSIZE |
                                  CF_TTONLY;
// Pins the combined value, so the build stops if a flag is added, dropped or redefined: 0x1 + 0x4
// + 0x8 + 0x40 + 0x100 + 0x200 + 0x2000 + 0x40000 = 0x4234D.
static_assert(kClockFontFlags == 0x4234D);

// The program thread's side.
CHOOSEFONT cf;
// cf.lpLogFont points here, so it is both the font the dialog starts from and the place its answer
// is written on OK.
LOGFONT chosen;
COLORREF initialColor = RGB(255, 0, 0);
// One pair per hook call, in order of arrival: the message, and the control's id for WM_COMMAND or
// 0 for other messages.
std::vector<std::pair<UINT, int>> hookSeen;
LPARAM initParam = 0;
LOGFONT applied;
int applies = 0;
bool dialogOpenAtApply = false;

// A return of 1 tells the dialog that the hook has dealt with the message. That is the answer for
// Apply and Help; everything else gets 0 and goes on to the dialog's own handling.
UINT CALLBACK FontHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  hookSeen.push_back({message, message == WM_COMMAND ? static_cast<int>(LOWORD(wParam)) : 0});
  if (message == WM_INITDIALOG) initParam = lParam;
  if (message == WM_COMMAND && LOWORD(wParam) == kFontApplyId) {
    ++applies;
    dialogOpenAtApply = IsWindowVisible(dialog) != 0;
    // Sent from inside the Apply command, so the dialog fills applied before the hook returns and
    // the test can read it as soon as its click is done.
    SendMessage(dialog, WM_CHOOSEFONT_GETLOGFONT, 0, reinterpret_cast<LPARAM>(&applied));
    return 1;
  }
  return message == WM_COMMAND && LOWORD(wParam) == kHelpButtonId ? 1 : 0;
}

struct FontSession : CommonDialogSession {
  explicit FontSession(const char* face = "Arial", int points = 36) {
    // The lambda runs on the program's thread, so it captures face and points by value instead of
    // referring to the constructor's parameters.
    Start("Font", [face, points](HWND o) {
      chosen = LOGFONT();
      std::strcpy(chosen.lfFaceName, face);
      // Points become a character height in pixels at 96 dpi, negative as LOGFONT wants it: 36
      // points give 96 * 36 / -72 = -48.
      chosen.lfHeight = static_cast<int16_t>(MulDiv(96, points, -72));
      chosen.lfWeight = FW_NORMAL;
      cf = CHOOSEFONT();
      cf.hwndOwner = o;
      cf.lpLogFont = &chosen;
      cf.Flags = kClockFontFlags;
      cf.rgbColors = initialColor;
      cf.lpfnHook = FontHook;
      cf.nFontType = SCREEN_FONTTYPE;
      cf.nSizeMin = 18;
      cf.nSizeMax = 72;
      return ChooseFont(&cf);
    });
  }
  // Clicks the entry of a list with this text, scrolling it into view first.
  void ClickEntry(int id, const std::string& text) {
    HWND list = Item(id);
    int index = s().OnProgram([&] {
      // Starting at -1 searches the list from its first entry. The text has to be in the list: a
      // miss gives -1, which would be passed on as the index to click.
      auto i = SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                           reinterpret_cast<LPARAM>(text.c_str()));
      // The base class clicks at the entry's rectangle, which is of use only when the entry lies
      // in the visible part of the list.
      SendMessage(list, LB_SETTOPINDEX, i, 0);
      return static_cast<int>(i);
    });
    // Named with its class because this overload, which takes a text, hides the base's overload
    // that takes an index.
    CommonDialogSession::ClickEntry(id, index);
  }
  void TypeSize(const std::string& text) { TypeOver(kFontSizeEditId, text); }
};

// Families by what fontconfig holds of them: an outline font it can render as TrueType or CFF.
std::map<std::string, bool> FamiliesWithOutlines() {
  std::map<std::string, bool> out;
  FcPattern* pat = FcPatternCreate();
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_OUTLINE, FC_FONTFORMAT, nullptr);
  // An empty pattern matches every font of the current configuration, and the object set limits
  // what is returned to the three properties read below.
  FcFontSet* set = FcFontList(nullptr, pat, os);
  for (int i = 0; set && i < set->nfont; ++i) {
    FcChar8* family = nullptr;
    FcChar8* format = nullptr;
    FcBool outline = FcFalse;
    // A font without a family name cannot be compared with the dialog's list, so it is left out.
    if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch) continue;
    FcPatternGetString(set->fonts[i], FC_FONTFORMAT, 0, &format);
    FcPatternGetBool(set->fonts[i], FC_OUTLINE, 0, &outline);
    std::string f = format ? reinterpret_cast<const char*>(format) : "";
    bool good = outline && (f == "TrueType" || f == "CFF");
    // One usable font is enough for a family: with a bitmap font and a TrueType font under the
    // same name the entry ends up true. A family with none still gets an entry, as false, which
    // the test needs to check that it is not offered. The name is copied into the key, since the
    // set that owns it is destroyed below.
    out[reinterpret_cast<const char*>(family)] |= good;
  }
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(os);
  FcPatternDestroy(pat);
  return out;
}

TEST(ChooseFont, OffersOnlyOutlineFacesAndTheSizesWithinTheLimits) {
  FontSession f;
  ASSERT_TRUE(f.Dialog());
  std::vector<std::string> faces = f.List(kFontFaceListId);
  ASSERT_FALSE(faces.empty());
  std::map<std::string, bool> families = FamiliesWithOutlines();
  for (const std::string& face : faces) {
    // Checked before the lookup, because operator[] would quietly add an unknown face as false and
    // hide that fontconfig does not list it.
    ASSERT_TRUE(families.count(face)) << face;
    EXPECT_TRUE(families[face]) << face << " has no outline font";
  }
  for (const auto& [family, outline] : families)
    if (!outline) {
      EXPECT_EQ(std::count(faces.begin(), faces.end(), family), 0) << family;
    }
  // Both limits are inclusive: 18 and 72 are themselves offered.
  EXPECT_EQ(f.List(kFontSizeListId),
            (std::vector<std::string>{"18", "20", "22", "24", "26", "28", "36", "48", "72"}));
  // The dialog gets its size back from the height it was given: 48 pixels * 72 / 96 = 36 points.
  EXPECT_EQ(ControlText(f.s(), f.Item(kFontSizeEditId)), "36");
  EXPECT_EQ(f.SelectedEntry(kFontSizeListId), "36");
  for (int id : {kFontApplyId, kHelpButtonId, kFontColorComboId, kFontUnderlineId,
                 kFontStrikeOutId, kFontSampleId})
    EXPECT_TRUE(f.Item(id)) << id;
}

TEST(ChooseFont, ShowsWhatStandsInForAFaceThatIsNotInstalled) {
  // Needs a machine where Arial is not installed and DejaVu Sans is.
  FontSession f("Arial");
  std::string face = f.SelectedEntry(kFontFaceListId);
  ASSERT_FALSE(face.empty());
  EXPECT_NE(face, "Arial");
  std::string note = ControlText(f.s(), f.Item(kFontSampleNoteId));
  EXPECT_NE(note.find("Arial is not installed"), std::string::npos) << note;
  EXPECT_NE(note.find(face), std::string::npos) << note;
  // A face that is installed needs no note.
  f.ClickEntry(kFontFaceListId, "DejaVu Sans");
  EXPECT_EQ(ControlText(f.s(), f.Item(kFontSampleNoteId)), "");
}

TEST(ChooseFont, ListsTheRealStylesOfTheFace) {
  FontSession f("DejaVu Sans");
  EXPECT_EQ(f.SelectedEntry(kFontFaceListId), "DejaVu Sans");
  std::vector<std::string> styles = f.List(kFontStyleListId);
  int installed = f.s().OnProgram([] {
    int count = 0;
    // Given a family name, the enumeration calls back once per style. The callback returns 1 to go
    // on, as 0 would stop the count at the first style, and it reaches count through the LPARAM
    // because it can capture nothing.
    EnumFontFamilies(
        HDC(), "DejaVu Sans",
        [](const LOGFONT*, const TEXTMETRIC*, int, LPARAM n) -> int {
          ++*reinterpret_cast<int*>(n);
          return 1;
        },
        reinterpret_cast<LPARAM>(&count));
    return count;
  });
  EXPECT_EQ(static_cast<int>(styles.size()), installed) << "one entry per style installed";
  EXPECT_EQ(f.SelectedEntry(kFontStyleListId), "Regular");
  EXPECT_NE(std::find(styles.begin(), styles.end(), "Bold"), styles.end());
}

TEST(ChooseFont, ReturnsTheLogFontColourAndPointSize) {
  FontSession f("DejaVu Sans");
  f.ClickEntry(kFontStyleListId, "Bold");
  f.TypeSize("24");
  ClickControl(f.s(), f.Item(kFontUnderlineId));
  ChooseComboEntry(f.s(), f.Item(kFontColorComboId), 12);  // Blue
  ClickControl(f.s(), f.Item(IDOK));
  // Stops here unless ChooseFont has returned TRUE, since until then chosen and cf still hold what
  // the session put in.
  ASSERT_EQ(programResult, TRUE);
  EXPECT_STREQ(chosen.lfFaceName, "DejaVu Sans");
  EXPECT_EQ(chosen.lfWeight, FW_BOLD);
  EXPECT_EQ(chosen.lfItalic, 0);
  EXPECT_EQ(chosen.lfUnderline, 1);
  EXPECT_EQ(chosen.lfStrikeOut, 0);
  EXPECT_EQ(chosen.lfHeight, -32) << "24 points at 96 dpi";
  // iPointSize counts tenths of a point, so 24 points are 240.
  EXPECT_EQ(cf.iPointSize, 240);
  EXPECT_EQ(cf.rgbColors, RGB(0, 0, 255));
  EXPECT_EQ(cf.nFontType, SCREEN_FONTTYPE | BOLD_FONTTYPE);
}

// The parameter is the text typed into the size field, not a number, so that empty and malformed
// entries can be tried too.
class ChooseFontSize : public testing::TestWithParam<const char*> {};

TEST_P(ChooseFontSize, OutsideTheLimitsIsRefusedInTheDialog) {
  FontSession f("DejaVu Sans");
  f.TypeSize(GetParam());
  ClickControl(f.s(), f.Item(IDOK));
  HWND box = TopMessageBox(f.s(), "Font");
  ASSERT_TRUE(box);
  // The control with id 0xFFFF holds the box's message, which has to name both limits.
  EXPECT_NE(ControlText(f.s(), DialogItem(f.s(), box, 0xFFFF)).find("from 18 to 72"),
            std::string::npos);
  AnswerMessageBox(f.s(), IDOK);
  EXPECT_TRUE(f.Dialog());
  // Neither TRUE nor FALSE: ChooseFont has not returned, so the refusal kept the dialog running.
  EXPECT_EQ(programResult, -100);
  EXPECT_TRUE(HasFocus(f.s(), f.Item(kFontSizeEditId)));
}

// 17 and 73 lie one step outside the limits; the empty text and "2x" are not numbers at all.
INSTANTIATE_TEST_SUITE_P(ChooseFont, ChooseFontSize, testing::Values("17", "73", "", "2x"));

TEST(ChooseFont, ApplyReachesTheHookWithTheDialogOpenAndItsCurrentChoice) {
  FontSession f("DejaVu Sans");
  ASSERT_FALSE(hookSeen.empty());
  EXPECT_EQ(hookSeen.front().first, static_cast<UINT>(WM_INITDIALOG));
  // WM_INITDIALOG hands the hook the caller's own CHOOSEFONT, not a copy.
  EXPECT_EQ(initParam, reinterpret_cast<LPARAM>(&cf));
  f.TypeSize("48");
  ClickControl(f.s(), f.Item(kFontStrikeOutId));
  ClickControl(f.s(), f.Item(kFontApplyId));
  EXPECT_EQ(applies, 1);
  EXPECT_TRUE(dialogOpenAtApply);
  EXPECT_TRUE(f.Dialog());
  EXPECT_STREQ(applied.lfFaceName, "DejaVu Sans");
  EXPECT_EQ(applied.lfHeight, -64);
  EXPECT_EQ(applied.lfStrikeOut, 1);
  // Still the 36 points the session began with, although applied already holds 48 points as -64.
  EXPECT_EQ(chosen.lfHeight, -48) << "the caller's LOGFONT waits for OK";
  // The colour list holds each entry's RGB, as a hook reads it.
  HWND combo = f.Item(kFontColorComboId);
  COLORREF selected = f.s().OnProgram([&] {
    return static_cast<COLORREF>(
        SendMessage(combo, CB_GETITEMDATA, SendMessage(combo, CB_GETCURSEL, 0, 0), 0));
  });
  EXPECT_EQ(selected, initialColor);
  // Remembers how much was recorded so far, so the search below looks only at what the Help click
  // adds.
  size_t seen = hookSeen.size();
  ClickControl(f.s(), f.Item(kHelpButtonId));
  EXPECT_NE(std::find(hookSeen.begin() + static_cast<long>(seen), hookSeen.end(),
                      std::pair<UINT, int>{WM_COMMAND, kHelpButtonId}),
            hookSeen.end());
  EXPECT_TRUE(f.Dialog());
  ClickControl(f.s(), f.Item(IDCANCEL));
  EXPECT_EQ(programResult, FALSE);
  EXPECT_EQ(chosen.lfHeight, -48) << "Cancel leaves the caller's LOGFONT alone";
  EXPECT_EQ(chosen.lfStrikeOut, 0);
}

TEST(ChooseFont, KeepsACallersColourThatIsNotInTheList) {
  initialColor = RGB(10, 20, 30);
  FontSession f("DejaVu Sans");
  ClickControl(f.s(), f.Item(IDOK));
  EXPECT_EQ(programResult, TRUE);
  EXPECT_EQ(cf.rgbColors, RGB(10, 20, 30));
  // Puts red back for later tests, which read this global when their dialog starts. The checks
  // above are EXPECTs, so a failure does not return before this line.
  initialColor = RGB(255, 0, 0);
}

// One way to spoil a good record: spoil changes one aspect of it and reason is the error code
// expected afterwards.
struct BadChoice {
  const char* name;
  void (*spoil)(CHOOSEFONT&);
  DWORD reason;
};

// googletest picks this up to show the case's name in its messages instead of the struct's raw
// bytes.
void PrintTo(const BadChoice& b, std::ostream* os) {
  *os << b.name;
}

class ChooseFontRefuses : public testing::TestWithParam<BadChoice> {};

TEST_P(ChooseFontRefuses, ABadRecordWithTheReasonAndLeavesItsLogFontAlone) {
  LOGFONT lf;
  std::strcpy(lf.lfFaceName, "DejaVu Sans");
  lf.lfHeight = -21;
  CHOOSEFONT record;
  record.lpLogFont = &lf;
  record.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT;
  GetParam().spoil(record);
  // Runs on the test's own thread with no session, so the refusal has to come before a dialog
  // opens: nothing here would close it.
  EXPECT_FALSE(ChooseFont(&record));
  EXPECT_EQ(CommDlgExtendedError(), GetParam().reason);
  EXPECT_STREQ(lf.lfFaceName, "DejaVu Sans");
  EXPECT_EQ(lf.lfHeight, -21);
}

INSTANTIATE_TEST_SUITE_P(
    ChooseFont, ChooseFontRefuses,
    testing::Values(
        BadChoice{"WrongSize", [](CHOOSEFONT& c) { c.lStructSize = 3; }, CDERR_STRUCTSIZE},
        BadChoice{"NoLogFont", [](CHOOSEFONT& c) { c.lpLogFont = nullptr; },
                  CDERR_INITIALIZATION},
        BadChoice{"MaxBelowMin",
                  [](CHOOSEFONT& c) {
                    // The two sizes count only when this flag is set, and the base record does not
                    // set it.
                    c.Flags |= CF_LIMITSIZE;
                    c.nSizeMin = 20;
                    c.nSizeMax = 10;
                  },
                  CFERR_MAXLESSTHANMIN}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChooseFont, DrawsTheSampleInTheChosenColour) {
  FontSession f("DejaVu Sans");
  RECT r = ScreenRect(f.s(), f.Item(kFontSampleId));
  std::vector<uint32_t> pixels = f.s().ReadScreen(r);
  int red = 0;
  for (uint32_t p : pixels)
    if (((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) < 60 && (p & 0xFF) < 60) ++red;
  EXPECT_GT(red, 50) << "the sample's ink is red";
}

}  // namespace

// ChooseFont: the installed outline fonts (EnumFontFamilies), the real styles of the face
// chosen, sizes within the caller's limits, the effects (colour, underline, strike-out) and a
// sample drawn in the font itself. A face asked for that is not installed is shown as the
// font fontconfig puts in its place, and the sample says so.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commdlg/commdlg_internal.h"
#include "platform/kernel.h"
#include "user/dialog_internal.h"

namespace platform::commdlg {
namespace {

constexpr const char* kSampleText = "AaBbYyZz";
constexpr const char* kCaption = "Font";

// Those within the caller's limits fill the size list; other whole sizes can still be typed.
const int kStandardSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

struct NamedColor {
  COLORREF rgb;
  const char* name;
};
// The colour value is what the combo stores, and DrawColorItem looks up the name by it when it
// paints, so no two entries may share a value.
const NamedColor kColors[] = {
    {RGB(0, 0, 0), "Black"},        {RGB(128, 0, 0), "Maroon"},    {RGB(0, 128, 0), "Green"},
    {RGB(128, 128, 0), "Olive"},    {RGB(0, 0, 128), "Navy"},      {RGB(128, 0, 128), "Purple"},
    {RGB(0, 128, 128), "Teal"},     {RGB(128, 128, 128), "Gray"},  {RGB(192, 192, 192), "Silver"},
    {RGB(255, 0, 0), "Red"},        {RGB(0, 255, 0), "Lime"},      {RGB(255, 255, 0), "Yellow"},
    {RGB(0, 0, 255), "Blue"},       {RGB(255, 0, 255), "Fuchsia"}, {RGB(0, 255, 255), "Aqua"},
    {RGB(255, 255, 255), "White"},
};

struct WeightName {
  int weight;
  const char* name;
};
const WeightName kWeights[] = {{100, "Thin"},     {200, "ExtraLight"}, {300, "Light"},
                               {400, "Regular"},  {500, "Medium"},     {600, "SemiBold"},
                               {700, "Bold"},     {800, "ExtraBold"},  {900, "Black"}};

struct Style {
  int weight = FW_NORMAL;
  bool italic = false;
  std::string name;
};

// Lives on the stack of ChooseFont while the dialog runs. An index in `faces` or `styles` is also
// the index in its list box, which holds because kList has no LBS_SORT; changing the order of one
// requires the same in the other.
struct FontDialog : HookedDialog {
  explicit FontDialog(CHOOSEFONT* record) : HookedDialog(record, CF_ENABLEHOOK), cf(record) {}

  CHOOSEFONT* cf;
  int dpi = 96;
  // These bounds apply without CF_LIMITSIZE. sizeMin is kept at 1 or more, which lets TypedSize
  // use 0 for an invalid entry.
  int sizeMin = 1, sizeMax = 999;
  std::vector<LOGFONT> faces;  // one per family, in name order
  std::vector<Style> styles;   // of the face selected
  LOGFONT base;                // the caller's LOGFONT: fields this dialog does not choose
  int points = 12;             // the last valid size
  COLORREF color = 0;
  // The font the sample control is using. It is owned here: UpdateSample replaces it, and
  // ChooseFont deletes the last one.
  HFONT sampleFont;
};

// Takes the nearest named weight: 700 italic gives "Bold Italic", 400 italic just "Italic". At
// equal distance the lighter name stays, because the test is strict and the table ascends: 350
// becomes "Light".
std::string StyleName(int weight, bool italic) {
  const WeightName* best = &kWeights[0];
  for (const WeightName& w : kWeights)
    if (std::abs(w.weight - weight) < std::abs(best->weight - weight)) best = &w;
  std::string name = best->weight == FW_NORMAL && italic ? "" : best->name;
  if (italic) name += name.empty() ? "Italic" : " Italic";
  return name;
}

int Selected(HWND dialog, int id) {
  return static_cast<int>(SendDlgItemMessage(dialog, id, LB_GETCURSEL, 0, 0));
}

// The size typed, 0 when it is no whole number within the limits.
int TypedSize(HWND dialog, const FontDialog& d) {
  char text[16] = {};
  GetDlgItemText(dialog, kFontSizeEditId, text, sizeof text);
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  while (end && *end == ' ') ++end;
  // "12" and "12 " pass. In "12pt" strtol stops at the "p", and in an empty field it leaves `end`
  // at the start; both count as invalid.
  if (end == text || (end && *end) || v < d.sizeMin || v > d.sizeMax) return 0;
  return static_cast<int>(v);
}

// The sample, the final result and WM_CHOOSEFONT_GETLOGFONT are all built here, so they agree with
// each other. It starts from the caller's LOGFONT, and a list without a selection leaves the
// caller's fields in place.
LOGFONT CurrentLogFont(HWND dialog, const FontDialog& d) {
  LOGFONT lf = d.base;
  int face = Selected(dialog, kFontFaceListId), style = Selected(dialog, kFontStyleListId);
  if (face >= 0 && face < static_cast<int>(d.faces.size())) {
    std::memcpy(lf.lfFaceName, d.faces[static_cast<size_t>(face)].lfFaceName, LF_FACESIZE);
    lf.lfPitchAndFamily = d.faces[static_cast<size_t>(face)].lfPitchAndFamily;
  }
  if (style >= 0 && style < static_cast<int>(d.styles.size())) {
    lf.lfWeight = static_cast<int16_t>(d.styles[static_cast<size_t>(style)].weight);
    lf.lfItalic = d.styles[static_cast<size_t>(style)].italic ? 1 : 0;
  }
  // A negative height asks for the character height rather than the cell height: 12 points at 96
  // dpi give -(12 * 96 / 72) = -16. d.points is used instead of the field's text, so a half-typed
  // size has no effect.
  lf.lfHeight = static_cast<int16_t>(-MulDiv(d.points, d.dpi, 72));
  lf.lfWidth = 0;
  lf.lfCharSet = ANSI_CHARSET;
  lf.lfOutPrecision = OUT_TT_PRECIS;
  // Without CF_EFFECTS there are no check boxes, and the caller's underline and strike-out pass
  // through unchanged.
  if (GetDlgItem(dialog, kFontUnderlineId)) {
    lf.lfUnderline = IsDlgButtonChecked(dialog, kFontUnderlineId) ? 1 : 0;
    lf.lfStrikeOut = IsDlgButtonChecked(dialog, kFontStrikeOutId) ? 1 : 0;
  }
  return lf;
}

void UpdateSample(HWND dialog, FontDialog& d) {
  LOGFONT lf = CurrentLogFont(dialog, d);
  HFONT font = CreateFontIndirect(&lf);
  HWND sample = GetDlgItem(dialog, kFontSampleId);
  // The control gets the new font before the old one is deleted, so it is not left holding a
  // deleted handle.
  SendMessage(sample, WM_SETFONT, static_cast<WPARAM>(font.value), TRUE);
  if (d.sampleFont) DeleteObject(d.sampleFont);
  d.sampleFont = font;
  InvalidateRect(sample, nullptr, TRUE);
}

// The styles of the face selected, keeping the nearest to the style chosen before.
void FillStyles(HWND dialog, FontDialog& d, int weight, bool italic) {
  d.styles.clear();
  int face = Selected(dialog, kFontFaceListId);
  if (face >= 0) {
    HDC dc = GetDC(HWND());
    // Given a family name, the enumeration reports the styles of that family one by one; returning
    // 1 asks for the next.
    EnumFontFamilies(
        dc, d.faces[static_cast<size_t>(face)].lfFaceName,
        [](const LOGFONT* lf, const TEXTMETRIC*, int, LPARAM data) -> int {
          auto* styles = reinterpret_cast<std::vector<Style>*>(data);
          styles->push_back({lf->lfWeight, lf->lfItalic != 0, StyleName(lf->lfWeight, lf->lfItalic)});
          return 1;
        },
        reinterpret_cast<LPARAM>(&d.styles));
    ReleaseDC(HWND(), dc);
  }
  // Guarantees one entry, so that styles[best] exists and the list has something to select.
  if (d.styles.empty()) d.styles.push_back({FW_NORMAL, false, "Regular"});
  // Light to heavy, upright before italic. This has to happen before the list is filled, since its
  // indices must match those of `styles`.
  std::sort(d.styles.begin(), d.styles.end(), [](const Style& a, const Style& b) {
    return a.weight != b.weight ? a.weight < b.weight : a.italic < b.italic;
  });
  SendDlgItemMessage(dialog, kFontStyleListId, LB_RESETCONTENT, 0, 0);
  size_t best = 0;
  for (size_t i = 0; i < d.styles.size(); ++i) {
    const Style& s = d.styles[i];
    SendDlgItemMessage(dialog, kFontStyleListId, LB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(s.name.c_str()));
    // The 1000 outweighs the differences between weights of 100 to 900, so slant is kept ahead of
    // weight. Looking for 700 italic among 400, 400 italic and 700 costs 1300, 300 and 1000, and
    // 400 italic wins. On a tie the earlier entry stays.
    auto cost = [&](const Style& x) {
      return std::abs(x.weight - weight) + (x.italic != italic ? 1000 : 0);
    };
    if (cost(s) < cost(d.styles[best])) best = i;
  }
  SendDlgItemMessage(dialog, kFontStyleListId, LB_SETCURSEL, best, 0);
}

void SetNote(HWND dialog, const std::string& text) {
  SetDlgItemText(dialog, kFontSampleNoteId, text.c_str());
}

// Selects the face of a LOGFONT, or what fontconfig gives for it when it is not installed.
void SelectInitialFace(HWND dialog, FontDialog& d, const LOGFONT& lf) {
  // The length is bounded in case the name fills the whole array and has no NUL.
  std::string asked(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
  auto find = [&](const std::string& name) {
    for (size_t i = 0; i < d.faces.size(); ++i)
      if (lstrcmpi(d.faces[i].lfFaceName, name.c_str()) == 0) return static_cast<int>(i);
    return -1;
  };
  int index = asked.empty() ? -1 : find(asked);
  if (index < 0 && !asked.empty()) {
    HFONT font = CreateFontIndirect(&lf);
    HDC dc = GetDC(HWND());
    HGDIOBJ old = SelectObject(dc, font);
    char used[LF_FACESIZE] = {};
    // Once the font is selected, GetTextFace names the face really in use, which can differ from
    // the one asked for.
    GetTextFace(dc, sizeof used, used);
    // The previous font goes back first, because a font must not be deleted while it is selected
    // in a DC.
    SelectObject(dc, old);
    ReleaseDC(HWND(), dc);
    DeleteObject(font);
    index = find(used);
    if (index >= 0)
      SetNote(dialog, asked + " is not installed; shown with " + used + ".");
  }
  // If the substitute is not in the list either, index is still -1, and the first face is selected
  // without a note.
  SendDlgItemMessage(dialog, kFontFaceListId, LB_SETCURSEL, std::max(index, 0), 0);
}

void SetSize(HWND dialog, FontDialog& d, int points) {
  // A size outside the limits starts at the nearest one allowed: 80 with a maximum of 72 becomes
  // 72.
  d.points = std::clamp(points, d.sizeMin, d.sizeMax);
  SetDlgItemInt(dialog, kFontSizeEditId, static_cast<UINT>(d.points), FALSE);
}

void FillColors(HWND dialog, const FontDialog& d) {
  HWND combo = GetDlgItem(dialog, kFontColorComboId);
  // The combo is created with CF_EFFECTS only.
  if (!combo) return;
  int selected = -1;
  for (const NamedColor& c : kColors) {
    // An owner-drawn combo without CBS_HASSTRINGS keeps this value itself as the item's data
    // instead of reading it as a string. DrawColorItem receives it in itemData, and CB_GETITEMDATA
    // returns it.
    auto i = SendMessage(combo, CB_ADDSTRING, 0, static_cast<LPARAM>(c.rgb));
    if (c.rgb == d.color) selected = static_cast<int>(i);
  }
  // A colour of the caller's own stays choosable.
  if (selected < 0)
    selected = static_cast<int>(SendMessage(combo, CB_ADDSTRING, 0, static_cast<LPARAM>(d.color)));
  SendMessage(combo, CB_SETCURSEL, selected, 0);
}

// The order of steps matters: FillStyles reads the selected face, so a face must be selected
// before it, and UpdateSample reads the controls and d.points, so it comes after they are set.
void Init(HWND dialog, FontDialog& d) {
  CHOOSEFONT& cf = *d.cf;
  for (const LOGFONT& f : d.faces)
    SendDlgItemMessage(dialog, kFontFaceListId, LB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(f.lfFaceName));
  for (int size : kStandardSizes) {
    if (size < d.sizeMin || size > d.sizeMax) continue;
    std::string text = std::to_string(size);
    SendDlgItemMessage(dialog, kFontSizeListId, LB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(text.c_str()));
  }
  bool fromCaller = (cf.Flags & CF_INITTOLOGFONTSTRUCT) && cf.lpLogFont;
  const LOGFONT& lf = d.base;
  if (fromCaller) {
    SelectInitialFace(dialog, d, lf);
    int height = std::abs(static_cast<int>(lf.lfHeight));
    // The reverse of CurrentLogFont: a height of -16 at 96 dpi gives 16 * 72 / 96 = 12 points. A
    // height of 0 names no size, and 12 is used.
    SetSize(dialog, d, height ? MulDiv(height, 72, d.dpi) : 12);
    CheckDlgButton(dialog, kFontUnderlineId, lf.lfUnderline ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, kFontStrikeOutId, lf.lfStrikeOut ? BST_CHECKED : BST_UNCHECKED);
  } else {
    SendDlgItemMessage(dialog, kFontFaceListId, LB_SETCURSEL, 0, 0);
    SetSize(dialog, d, 12);
  }
  // A weight of 0 means the caller does not care, so the style nearest to regular is looked for.
  FillStyles(dialog, d, fromCaller && lf.lfWeight ? lf.lfWeight : FW_NORMAL,
             fromCaller && lf.lfItalic);
  // Starting at -1 searches the whole list. A size that is not in it, such as 13, gives -1, and
  // LB_SETCURSEL with -1 clears the selection.
  int sizeIndex = static_cast<int>(SendDlgItemMessage(
      dialog, kFontSizeListId, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
      reinterpret_cast<LPARAM>(std::to_string(d.points).c_str())));
  SendDlgItemMessage(dialog, kFontSizeListId, LB_SETCURSEL, sizeIndex, 0);
  FillColors(dialog, d);
  UpdateSample(dialog, d);
  SetFocus(GetDlgItem(dialog, kFontFaceListId));
}

// The field is tested again at OK because d.points keeps the last valid size: with "abc" in the
// field, the dialog would otherwise return a size the user no longer sees.
bool Validate(HWND dialog, FontDialog& d) {
  if (TypedSize(dialog, d)) return true;
  std::string text = "The size must be a whole number of points from " +
                     std::to_string(d.sizeMin) + " to " + std::to_string(d.sizeMax) + ".";
  MessageBox(dialog, text.c_str(), kCaption, MB_OK | MB_ICONEXCLAMATION);
  HWND edit = GetDlgItem(dialog, kFontSizeEditId);
  SetFocus(edit);
  SendMessage(edit, EM_SETSEL, 0, MAKELPARAM(0, -1));
  return false;
}

// The caller's record and LOGFONT are first written here, after Validate has passed, so a
// cancelled dialog leaves both as they were.
void Finish(HWND dialog, FontDialog& d) {
  CHOOSEFONT& cf = *d.cf;
  LOGFONT lf = CurrentLogFont(dialog, d);
  *cf.lpLogFont = lf;
  // Stored in tenths of a point: 12 points become 120.
  cf.iPointSize = d.points * 10;
  if (cf.Flags & CF_EFFECTS) cf.rgbColors = d.color;
  // Bold starts at FW_BOLD, 700, so an upright SemiBold of 600 is reported as regular. Bold and
  // italic can be set together; regular excludes both.
  WORD kind = SCREEN_FONTTYPE;
  if (lf.lfWeight >= FW_BOLD) kind |= BOLD_FONTTYPE;
  if (lf.lfItalic) kind |= ITALIC_FONTTYPE;
  if (lf.lfWeight < FW_BOLD && !lf.lfItalic) kind |= REGULAR_FONTTYPE;
  cf.nFontType = kind;
  EndDialog(dialog, IDOK);
}

void OnCommand(HWND dialog, FontDialog& d, int id, UINT code) {
  switch (id) {
    case IDOK:
      if (Validate(dialog, d)) Finish(dialog, d);
      break;
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      break;
    case kFontFaceListId:
      if (code == LBN_SELCHANGE) {
        // At this point d.styles still belongs to the previous face, so this reads the weight and
        // slant chosen before, and FillStyles looks for the nearest in the new face. Once
        // FillStyles has run, the earlier choice is gone.
        LOGFONT now = CurrentLogFont(dialog, d);
        FillStyles(dialog, d, now.lfWeight, now.lfItalic);
        // The note is about the substitute chosen at the start and no longer applies once the user
        // picks a face.
        SetNote(dialog, "");
        UpdateSample(dialog, d);
      }
      break;
    case kFontStyleListId:
      if (code == LBN_SELCHANGE) UpdateSample(dialog, d);
      break;
    case kFontSizeListId:
      if (code == LBN_SELCHANGE) {
        char text[16] = {};
        int sel = Selected(dialog, kFontSizeListId);
        if (sel >= 0) SendDlgItemMessage(dialog, id, LB_GETTEXT, sel, reinterpret_cast<LPARAM>(text));
        // Only the field is set. Its EN_CHANGE then takes over the size and redraws the sample,
        // the same path as typing.
        if (text[0]) SetDlgItemText(dialog, kFontSizeEditId, text);
      }
      break;
    case kFontSizeEditId:
      if (code == EN_CHANGE) {
        // An invalid size changes nothing: with a minimum of 8, typing "12" passes through "1",
        // and the sample keeps its former size until the "2" arrives.
        if (int size = TypedSize(dialog, d)) {
          d.points = size;
          std::string text = std::to_string(size);
          SendDlgItemMessage(dialog, kFontSizeListId, LB_SETCURSEL,
                             SendDlgItemMessage(dialog, kFontSizeListId, LB_FINDSTRINGEXACT,
                                                static_cast<WPARAM>(-1),
                                                reinterpret_cast<LPARAM>(text.c_str())),
                             0);
          UpdateSample(dialog, d);
        }
      }
      break;
    case kFontUnderlineId:
    case kFontStrikeOutId:
      if (code == BN_CLICKED) UpdateSample(dialog, d);
      break;
    case kFontColorComboId:
      if (code == CBN_SELCHANGE) {
        auto sel = SendDlgItemMessage(dialog, id, CB_GETCURSEL, 0, 0);
        if (sel >= 0)
          d.color = static_cast<COLORREF>(SendDlgItemMessage(dialog, id, CB_GETITEMDATA, sel, 0));
        // The font is the same, so a repaint is enough: WM_CTLCOLOR then picks up the new d.color.
        InvalidateRect(GetDlgItem(dialog, kFontSampleId), nullptr, TRUE);
      }
      break;
    // The Apply and Help buttons have no case here; a hook sees their WM_COMMAND before this
    // function does.
    default:
      break;
  }
}

// A colour entry: a swatch and the colour's name.
void DrawColorItem(const DRAWITEMSTRUCT& di) {
  RECT r = di.rcItem;
  bool selected = (di.itemState & ODS_SELECTED) != 0;
  FillRect(di.hDC, &r, dialogs::SysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  // A negative item means there is no entry to show, so the background is all that gets painted.
  if (di.itemID < 0) return;
  auto rgb = static_cast<COLORREF>(di.itemData);
  int h = r.bottom - r.top;
  // Twice as wide as the row is high: in a row of 16 it runs from 2 to 34 across and from 2 to 14
  // down, counted from the row's corner.
  RECT swatch{r.left + 2, r.top + 2, r.left + 2 + 2 * h, r.bottom - 2};
  dialogs::FillSolid(di.hDC, swatch, rgb);
  dialogs::FrameSolid(di.hDC, swatch, GetSysColor(COLOR_WINDOWTEXT));
  // Stays for a colour outside kColors, which FillColors adds when the caller brings one.
  const char* name = "Custom";
  for (const NamedColor& c : kColors)
    if (c.rgb == rgb) name = c.name;
  SetTextColor(di.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  RECT text{swatch.right + 4, r.top, r.right, r.bottom};
  dialogs::DrawControlText(di.hDC, name, text, dialogs::kTextVCenter | dialogs::kTextNoPrefix);
  if (di.itemState & ODS_FOCUS) DrawFocusRect(di.hDC, &r);
}

BOOL CALLBACK FontDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  BOOL answer;
  FontDialog* d = CommonDialogTurn(dialog, message, wParam, lParam, Init, &answer);
  if (!d) return answer;
  switch (message) {
    // Lets a hook read the present choice while the dialog is open, before anything reaches the
    // caller's LOGFONT.
    case WM_CHOOSEFONT_GETLOGFONT:
      // The same number as DM_SETDEFID, which carries no LOGFONT.
      if (!lParam) return FALSE;
      *reinterpret_cast<LOGFONT*>(lParam) = CurrentLogFont(dialog, *d);
      return TRUE;
    case WM_COMMAND:
      OnCommand(dialog, *d, static_cast<int>(LOWORD(wParam)), static_cast<UINT>(HIWORD(lParam)));
      return TRUE;
    case WM_DRAWITEM: {
      auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (!di || static_cast<int>(di->CtlID) != kFontColorComboId) return FALSE;
      DrawColorItem(*di);
      return TRUE;
    }
    case WM_CTLCOLOR: {
      HWND control(static_cast<uint32_t>(LOWORD(lParam)));
      // FALSE leaves the other controls to the default handling; the sample alone is drawn in the
      // chosen colour.
      if (HIWORD(lParam) != CTLCOLOR_STATIC || GetDlgCtrlID(control) != kFontSampleId)
        return FALSE;
      HDC dc(static_cast<uint32_t>(wParam));
      HBRUSH brush = dialogs::DefaultControlColors(dc, CTLCOLOR_STATIC);
      // Set after the defaults, so that this is the text colour that remains in the DC.
      SetTextColor(dc, d->color);
      return static_cast<BOOL>(brush.value);
    }
    default:
      return FALSE;
  }
}

std::vector<LOGFONT> OutlineFaces() {
  std::vector<LOGFONT> faces;
  HDC dc = GetDC(HWND());
  // A null family name reports one entry per family. Those without TRUETYPE_FONTTYPE are passed
  // over, and returning 1 continues either way.
  EnumFontFamilies(
      dc, nullptr,
      [](const LOGFONT* lf, const TEXTMETRIC*, int type, LPARAM data) -> int {
        if (type & TRUETYPE_FONTTYPE) reinterpret_cast<std::vector<LOGFONT>*>(data)->push_back(*lf);
        return 1;
      },
      reinterpret_cast<LPARAM>(&faces));
  ReleaseDC(HWND(), dc);
  return faces;
}

}  // namespace
}  // namespace platform::commdlg

using namespace platform::commdlg;

BOOL ChooseFont(LPCHOOSEFONT cf) {
  if (!RecordOfItsSize(cf)) return FALSE;
  if (!cf->lpLogFont) {
    SetExtendedError(CDERR_INITIALIZATION);
    return FALSE;
  }
  FontDialog d(cf);
  if (cf->Flags & CF_LIMITSIZE) {
    // Tested before the limits are adjusted, which would hide the mistake: a minimum of 20 and a
    // maximum of 10 would turn into 20 and 20.
    if (cf->nSizeMax < cf->nSizeMin) {
      SetExtendedError(CFERR_MAXLESSTHANMIN);
      return FALSE;
    }
    d.sizeMin = std::max(1, cf->nSizeMin);
    d.sizeMax = std::max(d.sizeMin, cf->nSizeMax);
  }
  // Read before the dialog is made, so that a system without such fonts gets its own error code,
  // and Init can count on a face at index 0.
  d.faces = OutlineFaces();
  if (d.faces.empty()) {
    SetExtendedError(CFERR_NOFONTS);
    return FALSE;
  }
  // Copied even without CF_INITTOLOGFONTSTRUCT, so the fields that the dialog does not set come
  // back with the caller's values in that case too.
  d.base = *cf->lpLogFont;
  d.color = (cf->Flags & CF_EFFECTS) ? cf->rgbColors : RGB(0, 0, 0);
  HDC screen = GetDC(HWND());
  // Init divides by this when it turns a height into points, hence at least 1.
  d.dpi = std::max(1, GetDeviceCaps(screen, LOGPIXELSY));
  ReleaseDC(HWND(), screen);

  std::vector<DialogControl> controls = {
      {kStaticClass, "&Font:", -1, WS_VISIBLE | SS_LEFT, 6, 4, 94, 9},
      {kListBoxClass, "", kFontFaceListId, kList, 6, 14, 100, 68},
      {kStaticClass, "Font St&yle:", -1, WS_VISIBLE | SS_LEFT | WS_GROUP, 112, 4, 60, 9},
      {kListBoxClass, "", kFontStyleListId, kList, 112, 14, 64, 68},
      {kStaticClass, "&Size:", -1, WS_VISIBLE | SS_LEFT | WS_GROUP, 182, 4, 32, 9},
      {kEditClass, "", kFontSizeEditId, kTab | WS_BORDER | ES_AUTOHSCROLL, 182, 14, 32, 12},
      {kListBoxClass, "", kFontSizeListId, kList, 182, 28, 32, 54},
      {kButtonClass, "OK", IDOK, kTab | WS_GROUP | BS_DEFPUSHBUTTON, 222, 6, 44, 14},
      {kButtonClass, "Cancel", IDCANCEL, kTab, 222, 24, 44, 14},
  };
  // The next free row under OK and Cancel: Help sits at 42, or at 60 when Apply has taken 42.
  int right = 42;
  if (cf->Flags & CF_APPLY) {
    controls.push_back({kButtonClass, "&Apply", kFontApplyId, kTab, 222, right, 44, 14});
    right += 18;
  }
  if (cf->Flags & CF_SHOWHELP)
    controls.push_back({kButtonClass, "&Help", kHelpButtonId, kTab, 222, right, 44, 14});
  // Code that uses these controls has to allow for their absence, as CurrentLogFont and FillColors
  // do by asking GetDlgItem first.
  if (cf->Flags & CF_EFFECTS) {
    controls.push_back({kButtonClass, "Effects", -1, WS_VISIBLE | BS_GROUPBOX, 6, 86, 100, 64});
    controls.push_back({kButtonClass, "Stri&keout", kFontStrikeOutId,
                        kTab | WS_GROUP | BS_AUTOCHECKBOX, 12, 98, 80, 10});
    controls.push_back(
        {kButtonClass, "&Underline", kFontUnderlineId, kTab | BS_AUTOCHECKBOX, 12, 110, 80, 10});
    controls.push_back({kStaticClass, "&Color:", -1, WS_VISIBLE | SS_LEFT, 12, 124, 40, 9});
    controls.push_back({kComboBoxClass, "", kFontColorComboId,
                        kTab | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, 12, 134, 88,
                        110});
  }
  controls.push_back({kButtonClass, "Sample", -1, WS_VISIBLE | BS_GROUPBOX, 112, 86, 154, 52});
  controls.push_back({kStaticClass, kSampleText, kFontSampleId,
                      WS_VISIBLE | SS_CENTER | SS_NOPREFIX, 118, 98, 142, 36});
  controls.push_back({kStaticClass, "", kFontSampleNoteId, WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                      112, 141, 154, 9});
  BOOL chosen = RunCommonDialog(cf->hInstance, cf->hwndOwner, kCaption, SIZE{272, 156}, controls,
                                FontDialogProc, reinterpret_cast<LPARAM>(&d));
  // Deleted after the dialog has ended, because until then the sample control still draws with it.
  if (d.sampleFont) DeleteObject(d.sampleFont);
  return chosen;
}

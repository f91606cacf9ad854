// The AboutDialog (template 353) and its texts, and the SetupDialog's banner, with the version
// from the build.
#include "resources/about_resources.h"

#include <iterator>

#include "resources/version.h"

namespace resources {
namespace {

// The parts joined at compile time, so the texts stay plain resource bytes.
template <size_t... N>
constexpr auto Join(const char (&... parts)[N]) {
  // Each N counts its part's NUL, so those are taken off and one is added back: "ab" and "cde"
  // give 3 + 4 - 2 + 1 = 6, five characters and a NUL.
  std::array<char, (N + ... + 0) - sizeof...(N) + 1> out{};
  size_t at = 0;
  auto append = [&](const char* part, size_t size) {
    // Stops before the part's own NUL, which would otherwise cut the joined text short.
    for (size_t i = 0; i + 1 < size; ++i) out[at++] = part[i];
  };
  (append(parts, N), ...);
  // The last element is still zero from the initialiser and ends the text, so size() counts the
  // NUL just as sizeof does for a literal.
  return out;
}

constexpr char kCaption[] = "About Quorvel";
constexpr auto kText =
    Join("Quorvel, version ", kProgramVersion, "\nCopyright (c) 2026 The Quorvel developers");
constexpr char kDetails[] =
    "A desktop clock with alarms and quarter-hour chimes. Free software under the MIT "
    "License, given without any warranty.\n\nSettings and alarms are kept in %s.";
constexpr auto kBanner =
    Join("Quorvel\nversion ", kProgramVersion, "\n\nA desktop clock with alarms and chimes");

constexpr DWORD kText101 = WS_VISIBLE | SS_LEFT | SS_NOPREFIX;

const DialogControl kControls[] = {
    {kStaticClass, "", kAboutIconControlId, WS_VISIBLE | SS_ICON, 8, 8, 16, 16},
    {kStaticClass, "", kAboutTextControlId, kText101, 34, 8, 170, 18},
    {kStaticClass, "", kAboutDetailsControlId, kText101, 34, 30, 170, 58},
    {kButtonClass, "OK", 1, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 84, 92, 44, 14},
};

}  // namespace

// Button OK is centred: 84 + 44 / 2 = 106, half of 212.
const DialogTemplate kAboutDialogTemplate = {
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
    0,
    0,
    212,
    112,
    "",
    "System",
    10,
    kControls,
    static_cast<int>(std::size(kControls)),
};

// The item table in resources.cpp reads these fields for its own initialiser; constinit has them
// filled before that can run.
constinit const std::array<TextResource, 4> kAboutTexts = {{
    {kAboutCaptionId, kCaption, sizeof kCaption},
    {kAboutTextId, kText.data(), kText.size()},
    {kAboutDetailsId, kDetails, sizeof kDetails},
    {kSetupBannerId, kBanner.data(), kBanner.size()},
}};

}  // namespace resources

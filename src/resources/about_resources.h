// The AboutDialog's template, caption and texts, and the SetupDialog's banner: the program's
// name, its version and where its settings and alarms are kept.
#pragma once

#include <array>
#include <cstddef>

#include "platform/dialogs.h"

namespace resources {

inline constexpr int kAboutTemplateId = 353;
inline constexpr int kAboutCaptionId = 354;
inline constexpr int kAboutTextId = 355;     // control 101
inline constexpr int kAboutDetailsId = 352;  // control 102; "%s" stands for the settings file
inline constexpr int kSetupBannerId = 361;   // control 311 of the SetupDialog
inline constexpr int kAboutIconControlId = 100;
inline constexpr int kAboutTextControlId = 101;
inline constexpr int kAboutDetailsControlId = 102;

extern const DialogTemplate kAboutDialogTemplate;

// The four texts, each a NUL-terminated RT_RCDATA resource.
struct TextResource {
  int id;
  const char* text;
  size_t size;  // with the NUL
};
extern const std::array<TextResource, 4> kAboutTexts;

}  // namespace resources

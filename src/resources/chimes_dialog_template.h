// Dialog 357: the ChimesSetupDialog that edits the chime settings.
#pragma once

#include "platform/dialogs.h"

namespace resources {

inline constexpr int kChimesSetupDialogId = 357;
extern const DialogTemplate kChimesSetupDialogTemplate;

}  // namespace resources

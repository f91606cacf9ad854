// Dialog 359: the SetupDialog, the program's main settings screen.
#pragma once

#include "platform/dialogs.h"

namespace resources {

inline constexpr int kSetupDialogId = 359;
extern const DialogTemplate kSetupDialogTemplate;

}  // namespace resources

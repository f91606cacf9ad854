// Dialog 356: the AlarmSetupDialog, where alarms are set, changed and cleared.
#pragma once

#include "platform/dialogs.h"

namespace resources {

inline constexpr int kAlarmSetupDialogId = 356;
extern const DialogTemplate kAlarmSetupTemplate;

}  // namespace resources

// Dialog 358: the AlarmDialog that shows a due alarm.
#pragma once

#include "platform/dialogs.h"

namespace resources {

inline constexpr int kAlarmDialogId = 358;
extern const DialogTemplate kAlarmDialogTemplate;

}  // namespace resources

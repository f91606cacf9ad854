// The start-up read: the alarm table first, since without it nothing else is worth reading.
#include "settings/all_settings.h"

#include "alarms/alarm_store.h"
#include "settings/settings_file.h"

int LoadAllSettings() {
  if (!CreateAlarmTable()) return 0;
  LoadFontSettings();
  LoadDisplaySettings();
  LoadDirtySlots();
  LoadChimeSettings();
  LoadEventSnooze();
  return 1;
}

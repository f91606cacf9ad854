// The alarms that wait in the AlarmDialog, and its flush button.
#include "alarms/pending_alarms.h"

#include "common/text_ring.h"
#include "platform/dialogs.h"
#include "platform/kernel.h"
#include "platform/user.h"

namespace {

constexpr int kFlushTextId = 420;

}  // namespace

AlarmSlot* FirstPendingSlot() {
  // The table is null until CreateAlarmTable has run and after ResetAlarmStore.
  if (AlarmTable == nullptr) return nullptr;
  for (int i = 0; i < kAlarmSlotCount; ++i) {
    if (AlarmTable[i].pending) return &AlarmTable[i];
  }
  return nullptr;
}

int CountPendingSlots() {
  if (AlarmTable == nullptr) return 0;
  int count = 0;
  for (int i = 0; i < kAlarmSlotCount; ++i) count += AlarmTable[i].pending ? 1 : 0;
  return count;
}

void UpdateFlushButton(HWND dialog) {
  const HWND button = GetDlgItem(dialog, kFlushButtonId);
  const int count = CountPendingSlots();
  if (count < 2) {
    ShowWindow(button, SW_HIDE);
    return;
  }
  char* text = NextTextBuffer();
  // The alarm being shown is itself pending, so it is left out of the number: three pending slots
  // give 2.
  wsprintf(text, StringTableText(kFlushTextId), count - 1);
  SetWindowText(button, text);
  // Shows the button without activating it, so a renewal does not take the focus.
  ShowWindow(button, SW_SHOWNA);
}

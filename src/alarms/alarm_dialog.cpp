// The AlarmDialog: shows each pending alarm with its sound and takes the user's answer.
#include "alarms/alarm_dialog.h"

#include <iterator>

#include "alarms/alarm_store.h"
#include "alarms/alarm_wave.h"
#include "alarms/pending_alarms.h"
#include "common/app_state.h"
#include "common/dialog_services.h"
#include "common/help.h"
#include "common/low_resources.h"
#include "common/main_dialog.h"
#include "common/wait_cursor.h"
#include "platform/dialogs.h"
#include "platform/kernel.h"
#include "platform/user.h"
#include "resources/alarm_dialog_template.h"
#include "schedule/tick_scheduler.h"
#include "schedule/time_snapshot.h"

// Rings the pending alarms one after another and turns the user's answers into changes of their
// slots. The start of the dialog and its three buttons lead to ShowFirstPendingAlarm, which shows
// the next pending slot or closes the dialog. An answer passes through FinishAlarmChange, which
// must lower the slot's pending flag before the next search, or the same alarm would ring again.
// OpenDialogs.alarmDialog tells that a dialog is up; AlarmDialog.currentAlarm is the slot that OK
// and Snooze act on.
AlarmDialogRecord AlarmDialog;

namespace {

constexpr int kSnoozeTextSize = 32;
constexpr char kSnoozeText[] = "%d Minute &Snooze";

void SetSnoozeText(HWND dialog) {
  char text[kSnoozeTextSize];
  wsprintf(text, kSnoozeText, snoozeMinutes);
  SetDlgItemText(dialog, kSnoozeButtonId, text);
}

void InitAlarmDialog(HWND dialog) {
  OpenDialogs.alarmDialog = dialog;
  CentreWindow(dialog);
  const HWND bar = GetDlgItem(dialog, kSnoozeBarId);
  // The range goes in before the position, because the bar clamps a position to the range it has
  // at that moment.
  SetScrollRange(bar, SB_CTL, kShortestSnooze, kLongestSnooze, FALSE);
  SetScrollPos(bar, SB_CTL, snoozeMinutes, TRUE);
  SetSnoozeText(dialog);
  ShowFirstPendingAlarm(dialog);
}

// The three buttons; Cancel (Escape, the window manager's close) is not among them.
BOOL OnAlarmCommand(HWND dialog, int id) {
  switch (id) {
    case IDOK:
      AcknowledgeAlarm(AlarmDialog.currentAlarm);
      break;
    case kFlushButtonId:
      AcknowledgeAll(dialog);
      break;
    case kSnoozeButtonId:
      SnoozeAlarm(AlarmDialog.currentAlarm);
      break;
    default:
      // Cancel counts as handled but changes nothing, so the alarm stays on screen until one of
      // the buttons answers it.
      return id == IDCANCEL;
  }
  ShowFirstPendingAlarm(dialog);
  return TRUE;
}

// Both records are cleared before EndDialog, so OpenAlarmDialog can run a new dialog and no
// pointer to an answered slot stays behind.
void EndAlarmDialog(HWND dialog, int result) {
  if (OpenDialogs.alarmDialog == dialog) OpenDialogs.alarmDialog = HWND();
  AlarmDialog.currentAlarm = nullptr;
  EndDialog(dialog, result);
}

}  // namespace

void OpenAlarmDialog() {
  if (OpenDialogs.alarmDialog) return;
  RunMainDialog(OpenDialogs.alarmDialog, resources::kAlarmDialogId,
                GetLastActivePopup(AppState.clockWindow), AlarmDialogProc);
}

void ShowFirstPendingAlarm(HWND dialog) {
  AlarmSlot* slot = FirstPendingSlot();
  if (slot == nullptr) {
    EndAlarmDialog(dialog, 0);  // a wave still playing goes on to its end
    return;
  }
  AlarmDialog.currentAlarm = slot;
  // The beep stands in when no wave could be played, so the alarm is still heard.
  if (!PlayAlarmWave(slot)) MessageBeep(0);
  SetDlgItemText(dialog, kAlarmTimeId, DescribeAlarm(slot));
  SetDlgItemText(dialog, kReminderId, slot->reminder);
  UpdateFlushButton(dialog);
}

void ScrollSnooze(HWND dialog, UINT code, int thumb) {
  struct Move {
    UINT code;
    int step;  // added to the position
  };
  static constexpr Move kSteps[] = {
      {SB_LINELEFT, -1}, {SB_LINERIGHT, 1}, {SB_PAGELEFT, -5}, {SB_PAGERIGHT, 5}};
  const HWND bar = GetDlgItem(dialog, kSnoozeBarId);
  const int p = GetScrollPos(bar, SB_CTL);
  int next;
  if (code == SB_THUMBPOSITION || code == SB_THUMBTRACK) {
    next = thumb;
  } else if (code == SB_TOP) {
    next = kShortestSnooze;
  } else if (code == SB_BOTTOM) {
    next = kLongestSnooze;
  } else {
    const Move* move = nullptr;
    for (const Move& m : kSteps) {
      if (m.code == code) move = &m;
    }
    if (move == nullptr) return;  // end of scroll and anything else
    next = p + move->step;
  }
  // The bar does the clamping: a page left from 3 asks for -2 and the bar stops at
  // kShortestSnooze. The position is therefore read back rather than taken from next, and the text
  // is redrawn when it differs from the old one.
  SetScrollPos(bar, SB_CTL, next, TRUE);
  snoozeMinutes = static_cast<int16_t>(GetScrollPos(bar, SB_CTL));
  if (snoozeMinutes != p) SetSnoozeText(dialog);
}

void AcknowledgeAlarm(AlarmSlot* slot) {
  // A Specific alarm is used up by its one ringing and its slot becomes free; other frequencies
  // move on to their next occurrence.
  if (slot->frequency == Specific) {
    ClearSlot(slot);
  } else {
    slot->snoozeUntil = kTimeUnset;
    // The tick's snapshot may be old (a resume from suspend): count from the moment of the OK.
    TakeTimeSnapshot();
    slot->nextDue = NextOccurrence(slot);
  }
  FinishAlarmChange(slot);
}

void AcknowledgeAll(HWND dialog) {
  SetWaitCursor(dialog);
  for (int i = 0; i < kAlarmSlotCount; ++i) {
    // The slots are answered straight from the table, without showing them; OnAlarmCommand then
    // looks for a pending slot and, finding none, closes the dialog.
    if (AlarmTable[i].pending) AcknowledgeAlarm(&AlarmTable[i]);
  }
  SetWaitCursor(HWND());
}

void SnoozeAlarm(AlarmSlot* slot) {
  // Ten minutes give now + 600 seconds, counted from the answer and not from the time the alarm
  // was due.
  slot->snoozeUntil = crt::time(nullptr) + snoozeMinutes * 60;
  slot->nextDue = slot->snoozeUntil;
  FinishAlarmChange(slot);
}

void FinishAlarmChange(AlarmSlot* slot) {
  slot->pending = 0;
  SaveSlot(slot);
  SaveEventSnooze();
  // Posted rather than sent, so the setup dialog handles it after this answer is complete.
  if (OpenDialogs.alarmSetupDialog) {
    PostMessage(OpenDialogs.alarmSetupDialog, WM_CLOCK_ALARM, reinterpret_cast<WPARAM>(slot), 0);
  }
  RescheduleSoon();
}

BOOL AlarmDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      InitAlarmDialog(dialog);
      return TRUE;  // the focus goes to OK
    case WM_COMMAND:
      return OnAlarmCommand(dialog, static_cast<int>(LOWORD(wParam)));
    case WM_HSCROLL:
      ScrollSnooze(dialog, static_cast<UINT>(wParam), static_cast<int>(LOWORD(lParam)));
      return TRUE;
    // TRUE keeps the system from acting on the command. The mask drops the low four bits, which
    // Windows uses internally.
    case WM_SYSCOMMAND:
      // The screen saver must not hide a ringing alarm.
      return (wParam & 0xFFF0) == SC_SCREENSAVE;
    case WM_CTLCOLOR:
      return HintLineColorAnswer(wParam, lParam);
    case WM_ENTERIDLE:
      ForwardIdleToClock(wParam, lParam);
      return TRUE;
    case WM_CLOCK_ABORT:
      EndAlarmDialog(dialog, -2);
      return TRUE;
    case WM_DESTROY:
      // Destroyed with its owner at the program's end.
      if (OpenDialogs.alarmDialog == dialog) OpenDialogs.alarmDialog = HWND();
      return FALSE;
    default:
      return FALSE;
  }
}

void ResetAlarmDialog() {
  AlarmDialog = AlarmDialogRecord{};
}

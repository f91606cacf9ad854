// The AlarmSetupDialog: where alarms are set, changed, tested and cleared.
#include "alarms/alarm_setup_dialog.h"

#include <algorithm>

#include "alarms/alarm_fields.h"
#include "alarms/alarm_list.h"
#include "alarms/alarm_store.h"
#include "alarms/alarm_wave.h"
#include "common/app_state.h"
#include "common/dialog_services.h"
#include "common/help.h"
#include "common/low_resources.h"
#include "common/main_dialog.h"
#include "common/text_ring.h"
#include "common/wait_cursor.h"
#include "platform/commdlg.h"
#include "platform/windows.h"
#include "resources/alarm_setup_template.h"
#include "schedule/tick_scheduler.h"
#include "settings/settings_file.h"

namespace {

// Added to a frequency code it gives the string id of that frequency's label, so codes 0..9 use
// 370..379.
constexpr int kFrequencyLabelBase = 370;
constexpr int kFrequencyCount = 10;
constexpr int kWaveFilterText = 422;
constexpr int kPathSize = 144;
constexpr char kDefaultBeep[] = "Default Beep";
// The hook flag makes the file box call WaveFileDialogHook, and the help flag gives it the help
// button that the hook answers.
constexpr DWORD kWaveFileFlags =
    OFN_HIDEREADONLY | OFN_SHOWHELP | OFN_ENABLEHOOK | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;

struct TextLimit {
  int control;
  int characters;
};
// Numeric fields are cut at the digits they can need. 63 characters leave room for the terminating
// zero in the slot's 64-byte reminder.
constexpr TextLimit kTextLimits[] = {
    {kHourFieldId, 2},      {kMinuteFieldId, 2},    {kMonthFieldId, 2}, {kDayFieldId, 2},
    {kYearFieldId, 4},      {kCountdownFieldId, 4}, {kReminderFieldId, 63},
};

// Functions without a dialog parameter reach the window through this, so they work only between
// InitAlarmSetup and EndAlarmSetup.
HWND Dialog() {
  return OpenDialogs.alarmSetupDialog;
}

// Drops both shared references, the window and the edited slot, before the dialog goes, so later
// code finds null instead of a closed dialog's leftovers.
void EndAlarmSetup(HWND dialog, int result) {
  if (OpenDialogs.alarmSetupDialog == dialog) OpenDialogs.alarmSetupDialog = HWND();
  AlarmSetup.editedSlot = nullptr;
  EndDialog(dialog, result);
}

// "1 alarm was" or "2 alarms were": n with its noun's and verb's endings.
void Plural(char* out, const char* format, int n, const char* one1, const char* many1,
            const char* one2 = "", const char* many2 = "") {
  // A format with a single %s uses only the first ending; wsprintf ignores the spare argument.
  // With n = 2, "ha%s" takes many2 "ve" and becomes "have"; with n = 1 it takes "s" and becomes
  // "has".
  wsprintf(out, format, n, n == 1 ? one1 : many1, n == 1 ? one2 : many2);
}

}  // namespace

void OpenAlarmSetup(HWND owner) {
  if (OpenDialogs.alarmSetupDialog) return;
  RunMainDialog(OpenDialogs.alarmSetupDialog, resources::kAlarmSetupDialogId, owner,
                AlarmSetupDialogProc);
}

void InitAlarmSetup(HWND dialog) {
  // Set before anything else, because LoadSelectedAlarm and UpdateWaveLabel further down find the
  // window through Dialog().
  OpenDialogs.alarmSetupDialog = dialog;
  AlarmSetup.errorField = 0;
  AlarmSetup.settingText = 0;
  if (OpenDialogs.setupDialog) {
    CentreWindow(dialog);
  } else {
    PlaceAlarmSetup(dialog);
  }
  // The hour field's format and limits follow the clock's setting: 00..23 without AM and PM
  // buttons, or 1..12 with them.
  const bool twentyFour = DisplaySettings.TimeFormat == kTwentyFourHourFormat;
  AlarmSetup.hourFormat = twentyFour ? "%02d" : "%d";
  AlarmSetup.hourMin = twentyFour ? 0 : 1;
  AlarmSetup.hourMax = twentyFour ? 23 : 12;
  if (twentyFour) {
    ShowWindow(GetDlgItem(dialog, kAmButtonId), SW_HIDE);
    ShowWindow(GetDlgItem(dialog, kPmButtonId), SW_HIDE);
  }
  EnableWindow(GetDlgItem(dialog, kSetWaveButtonId), waveOutGetNumDevs() > 0);
  for (const TextLimit& limit : kTextLimits) {
    SendDlgItemMessage(dialog, limit.control, EM_LIMITTEXT, limit.characters, 0);
  }
  // The labels go in by code order, so a list index equals the AlarmFrequency code;
  // LoadSelectedAlarm relies on this when it selects slot->frequency directly.
  for (int code = 0; code < kFrequencyCount; ++code) {
    SendDlgItemMessage(dialog, kFrequencyListId, CB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(StringTableText(kFrequencyLabelBase + code)));
  }
  for (int i = 0; i < kAlarmSlotCount; ++i) {
    AlarmSlot* slot = &AlarmTable[i];
    // A one-time alarm whose second has just passed has not always rung yet: the tick that
    // rings it may be queued behind the click that opened this dialog.
    const bool yetToRing = slot->pending || (IsTimeSet(slot->nextDue) &&
                                             slot->nextDue <= crt::time(nullptr));
    if (IsActiveSlot(slot) || yetToRing) {
      // The fields and the sort key are filled in before the slot is added, since the list can ask
      // for a comparison while it inserts. The item's data is the slot's address, so the table
      // must not move while the dialog is open.
      BreakDownSlot(slot);
      slot->sortKey = SortKeyOf(slot);
      SendDlgItemMessage(dialog, kAlarmListId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(slot));
    } else {
      ClearSlot(slot);  // in memory only: the file keeps the slot's keys
    }
  }
  AddNewAlarmEntry();
  SelectListEntry(0);
  LoadSelectedAlarm();
  SetFocus(GetDlgItem(dialog, kHourFieldId));
}

// The clock's window must exist, as its rectangle is the anchor. On a screen 640 wide, a dialog
// 300 wide beside a clock at x = 500 is pulled back to 340. The limit of 0 is applied last, so a
// dialog larger than the screen still shows its top left corner.
void PlaceAlarmSetup(HWND dialog) {
  RECT clock;
  RECT self;
  GetWindowRect(AppState.clockWindow, &clock);
  GetWindowRect(dialog, &self);
  const int w = self.right - self.left;
  const int h = self.bottom - self.top;
  const int screenW = GetSystemMetrics(SM_CXSCREEN);
  const int screenH = GetSystemMetrics(SM_CYSCREEN);
  // Column by position % 3 (left, centre, right), row by position / 3 (top, bottom).
  const int column = DisplaySettings.ClockPosition % 3;
  const int x = column == 0 ? clock.left : column == 1 ? (screenW - w) / 2 : clock.right - w;
  const int y = DisplaySettings.ClockPosition < 3 ? clock.bottom : clock.top - h;
  // A clock near an edge of a small screen must not push the dialog off it.
  const int clampedX = std::max(0, std::min(x, screenW - w));
  const int clampedY = std::max(0, std::min(y, screenH - h));
  SetWindowPos(dialog, HWND(), clampedX, clampedY, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Makes the selected entry the edited slot and refills the controls from it. Other functions work
// on AlarmSetup.editedSlot, so this has to follow a change of selection.
void LoadSelectedAlarm() {
  const int index = static_cast<int>(SendDlgItemMessage(Dialog(), kAlarmListId, CB_GETCURSEL, 0, 0));
  AlarmSlot* slot = ListSlotAt(index);
  // With no slot behind the selection the dialog sends itself OK. The message is posted, not sent,
  // so the caller can finish first; InitAlarmSetup, for one, still has the focus to set.
  if (slot == nullptr) {
    PostMessage(Dialog(), WM_COMMAND, IDOK, 0);
    return;
  }
  // Must come before UpdateWaveLabel, which reads the slot from here.
  AlarmSetup.editedSlot = slot;
  SendDlgItemMessage(Dialog(), kFrequencyListId, CB_SETCURSEL, static_cast<WPARAM>(slot->frequency),
                     0);
  ShowAlarmFields();
  SetFieldText(kReminderFieldId, slot->reminder);
  UpdateAddButton(index);
  UpdateWaveLabel();
  RefreshDueTime();
}

// Needs an edited slot. The test button is enabled only with a file name, because PlayAlarmWave
// does nothing for an empty one.
void UpdateWaveLabel() {
  const AlarmSlot* slot = AlarmSetup.editedSlot;
  const bool hasWave = slot->waveFile[0] != '\0';
  SetDlgItemText(Dialog(), kWaveLabelId, hasWave ? slot->waveFile : kDefaultBeep);
  EnableWindow(GetDlgItem(Dialog(), kTestWaveButtonId), hasWave);
}

BOOL ReadyForCommand(HWND dialog) {
  // Taking the focus from an edit field makes it send its kill-focus notification, which passes
  // through AlarmSetupCommand before SetFocus returns. The error field is therefore read only
  // after that.
  SetFocus(dialog);
  return AlarmSetup.errorField == 0;
}

void AddAnotherAlarm(HWND dialog) {
  // Entry 0 is also the one the dialog opens with. The load is called directly instead of waiting
  // for a CBN_SELCHANGE.
  SelectListEntry(0);
  LoadSelectedAlarm();
  FocusControl(dialog, kHourFieldId);
}

void ClearThisAlarm(HWND dialog) {
  AlarmSlot* slot = AlarmSetup.editedSlot;
  ClearSlot(slot);
  // ClearSlot leaves the dirty flag alone, so it is set here. OK then deletes the slot's keys from
  // the file, while Cancel reads the alarm back from them.
  slot->dirty = 1;
  RefreshListEntry(slot);
  LoadSelectedAlarm();
  // ReadyForCommand left the focus on the dialog itself, so a control has to be given it again.
  FocusControl(dialog, IDOK);
}

// Returning 1 tells the file box that the message was dealt with; 0 leaves it to the box's own
// handling.
UINT WaveFileDialogHook(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && LOWORD(wParam) == kHelpButtonId) {
    ShowHelp(kWaveFileHelpContext);
    return 1;
  }
  if (message == WM_ENTERIDLE) ForwardIdleToClock(wParam, lParam);
  return 0;
}

void ChooseWaveFile(HWND dialog) {
  char* filter = StringTableFilter(kWaveFilterText);
  char directory[kPathSize];
  GetWindowsDirectory(directory, sizeof directory);
  AlarmSlot* slot = AlarmSetup.editedSlot;
  OPENFILENAME ofn;
  ofn.hwndOwner = dialog;
  ofn.lpstrFilter = filter;
  ofn.nFilterIndex = 1;
  // The box writes the chosen path straight into the slot, within the size given by nMaxFile, and
  // starts from the name already there.
  ofn.lpstrFile = slot->waveFile;
  ofn.nMaxFile = sizeof slot->waveFile;
  ofn.lpstrInitialDir = directory;
  ofn.lpstrTitle = "Select Wave File";
  ofn.lpstrDefExt = "WAV";
  ofn.Flags = kWaveFileFlags;
  ofn.lpfnHook = WaveFileDialogHook;
  // Only an accepted choice marks the slot as changed; a cancelled box skips this.
  if (GetOpenFileName(&ofn)) {
    slot->dirty = 1;
    UpdateWaveLabel();
    RefreshDueTime();
  }
  FocusControl(dialog, IDOK);
}

void TestWaveFile(HWND dialog) {
  PlayAlarmWave(AlarmSetup.editedSlot);
  FocusControl(dialog, IDOK);
}

// Clears the changed slots that cannot be kept, tells the user how many there were, then saves.
// Unchanged slots are left alone in memory and in the file.
void ConfirmAlarmSetup(HWND dialog) {
  int n = 0;
  for (int i = 0; i < kAlarmSlotCount; ++i) {
    AlarmSlot* slot = &AlarmTable[i];
    if (!slot->dirty) continue;
    // A snoozed alarm classifies as Snoozed even when its own time is past, so it is kept here.
    const AlarmState state = ClassifySlot(slot);
    // A time already past would be saved only to ring, late, at the next start.
    if (state != AlarmState::Incomplete && state != AlarmState::Expired) continue;
    // The slot stays dirty, so SaveDirtySlots below removes its old keys from the file.
    ClearSlot(slot);
    ++n;
  }
  if (n > 0) {
    char text[96];
    Plural(text, "%d alarm%s only partially set and ha%s been cleared", n, " was", "s were", "s",
           "ve");
    MessageBox(dialog, text, kMessageCaption, MB_OK | MB_ICONEXCLAMATION);
  }
  SetWaitCursor(dialog);
  SaveDirtySlots();
  SetWaitCursor(HWND());
  EndAlarmSetup(dialog, 0);
}

// Runs without ReadyForCommand, so a field in error cannot keep the user in the dialog. The count
// is taken only for the question; answering No leaves the slots as they are.
void CancelAlarmSetup(HWND dialog) {
  ShowHint(dialog, "");
  int n = 0;
  for (int i = 0; i < kAlarmSlotCount; ++i) {
    // Counts changed slots that hold an active alarm. LoadDirtySlots below rereads the other
    // changed slots too.
    if (AlarmTable[i].dirty && IsActiveSlot(&AlarmTable[i])) ++n;
  }
  if (n > 0) {
    char text[96];
    Plural(text, "%d alarm change%s will be undone; Are you sure you wish to proceed?", n, "", "s");
    if (MessageBox(dialog, text, kMessageCaption, MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) ==
        IDNO) {
      FocusControl(dialog, IDOK);
      return;
    }
  }
  SetWaitCursor(dialog);
  // Undoes the edits by reading the changed slots from the file again, which also clears their
  // dirty flags.
  LoadDirtySlots();
  SetWaitCursor(HWND());
  AlarmSetup.errorField = 0;
  EndAlarmSetup(dialog, 0);
  // The reread can change when slots are due, so the schedule is renewed after it.
  RescheduleSoon();
}

// The list entry is renewed first, then the controls are reloaded, in case the slot is the one
// being edited.
void OnAlarmChanged(AlarmSlot* slot) {
  RefreshListEntry(slot);
  LoadSelectedAlarm();
}

// Commands that act on the edited slot or leave by OK pass through ReadyForCommand first. Field
// notifications go straight to their handlers, since they are what arrives while ReadyForCommand
// moves the focus.
BOOL AlarmSetupCommand(HWND dialog, int id, UINT notification) {
  switch (id) {
    case IDOK:
      if (ReadyForCommand(dialog)) ConfirmAlarmSetup(dialog);
      return TRUE;
    case IDCANCEL:
      CancelAlarmSetup(dialog);
      return TRUE;
    case kAddAnotherId:
      if (ReadyForCommand(dialog)) AddAnotherAlarm(dialog);
      return TRUE;
    case kAmButtonId:
    case kPmButtonId:
      ChooseAmPm(id == kAmButtonId ? 0 : 1);
      return TRUE;
    case kClearAlarmId:
      if (ReadyForCommand(dialog)) ClearThisAlarm(dialog);
      return TRUE;
    case kDayFieldId:
    case kHourFieldId:
    case kMinuteFieldId:
    case kMonthFieldId:
    case kYearFieldId:
      EnterNumericField(id, notification);
      return TRUE;
    case kFrequencyListId:
      ChangeFrequency(notification);
      return TRUE;
    case kAlarmSetupHelpId:
      if (ReadyForCommand(dialog)) {
        // The button's id doubles as the help context.
        ShowHelp(kAlarmSetupHelpId);
        FocusControl(dialog, IDOK);
      }
      return TRUE;
    case kCountdownFieldId:
      ApplyCountdown(notification);
      return TRUE;
    case kReminderFieldId:
      UpdateReminder(notification);
      return TRUE;
    case kAlarmListId:
      if (notification == CBN_SELCHANGE) LoadSelectedAlarm();
      return TRUE;
    case kSetWaveButtonId:
      if (ReadyForCommand(dialog)) ChooseWaveFile(dialog);
      return TRUE;
    case kTestWaveButtonId:
      if (ReadyForCommand(dialog)) TestWaveFile(dialog);
      return TRUE;
    default:
      return FALSE;
  }
}

BOOL AlarmSetupDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CTLCOLOR:
      return HintLineColorAnswer(wParam, lParam);
    case WM_DRAWITEM:
      return DrawAlarmItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    case WM_COMPAREITEM:
      return CompareAlarmItems(reinterpret_cast<const COMPAREITEMSTRUCT*>(lParam));
    case WM_INITDIALOG:
      InitAlarmSetup(dialog);
      return FALSE;  // the focus is set already
    case WM_COMMAND:
      // Commands are packed the 16-bit way: the control id in wParam and the notification in the
      // high word of lParam. The OK posted by LoadSelectedAlarm, with lParam 0, thus arrives like
      // a button click.
      return AlarmSetupCommand(dialog, static_cast<int>(LOWORD(wParam)),
                               static_cast<UINT>(HIWORD(lParam)));
    case WM_ENTERIDLE:
      ForwardIdleToClock(wParam, lParam);
      return TRUE;
    case WM_CLOCK_ABORT:
      // Closes without a question, with -2 where OK and Cancel give 0. Nothing is saved or reread,
      // so changed slots stay dirty.
      EndAlarmSetup(dialog, -2);
      return TRUE;
    case WM_CLOCK_ALARM:
      OnAlarmChanged(reinterpret_cast<AlarmSlot*>(wParam));
      return TRUE;
    case WM_DESTROY:
      // Destroyed with its owner at the program's end.
      if (OpenDialogs.alarmSetupDialog == dialog) OpenDialogs.alarmSetupDialog = HWND();
      return FALSE;
    default:
      return FALSE;
  }
}

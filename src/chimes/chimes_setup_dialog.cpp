// The ChimesSetupDialog: every change goes into ChimeSettings at once; OK writes [Midi],
// Cancel reads it back.
#include "chimes/chimes_setup_dialog.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "chimes/chime_player.h"
#include "common/app_state.h"
#include "common/dialog_services.h"
#include "common/help.h"
#include "common/low_resources.h"
#include "common/main_dialog.h"
#include "common/text_ring.h"
#include "common/wait_cursor.h"
#include "platform/dialogs.h"
#include "platform/kernel.h"
#include "platform/user.h"
#include "resources/chimes_dialog_template.h"
#include "resources/voice_names.h"
#include "schedule/tick_scheduler.h"
#include "settings/settings_file.h"

// Writes control changes straight into ChimeSettings and replays the last requested test so that
// they can be heard. Commands are tried as test buttons first, then against kCommands, then as
// list notices; scroll messages are matched against kBars and kScrollCodes. The paths meet in
// DeferredTest, which polls by timer while one of these keys is down and then plays the quarter
// held in ChimePlayer.pendingTestQuarter, if there is one. OpenDialogs holds the dialog's handle
// from initialisation until it ends or is destroyed.
const int TestWatchKeys[12] = {VK_DOWN, VK_END,   VK_HOME,    VK_LBUTTON, VK_LEFT, VK_MBUTTON,
                               VK_NEXT, VK_PRIOR, VK_RBUTTON, VK_RIGHT,   VK_UP,   0};

namespace {

constexpr int kFirstHourText = 393;  // "12 Midnight", then "1 AM" ... "11 PM"
constexpr int kHours = 24;
constexpr int kDigits = 3;  // voice numbers 001..128

// A list filled from consecutive strings, its index the setting.
struct NamedList {
  // The row index is stored as the setting, so texts must be consecutive and in setting order: row
  // 2 of the chord list shows text 387 and stores 2.
  int id;
  int firstText;
  int count;
  uint16_t ChimeSettingsRecord::*setting;
};
constexpr NamedList kNamedLists[] = {
    {kTuneListId, 417, 3, &ChimeSettingsRecord::Tune},
    {kChordListId, 385, 8, &ChimeSettingsRecord::Chord},
};

// Ties a scroll bar to its range and to the setting that takes its position unscaled.
struct Bar {
  int id;
  int low, high;
  uint16_t ChimeSettingsRecord::*setting;
};
constexpr Bar kBars[] = {
    {kVolumeBarId, 1, 127, &ChimeSettingsRecord::Volume},
    {kSpeedBarId, 60, 180, &ChimeSettingsRecord::Speed},
    {kPitchBarId, 0, 48, &ChimeSettingsRecord::Pitch},
};

// The scroll codes: a step from the position, the thumb's own place, an end of the range (the
// bar clamps), or the end of the scroll, which only replays the test.
enum class Move { By, Thumb, To, End };
struct ScrollCode {
  UINT code;
  Move move;
  int amount;
};
constexpr ScrollCode kScrollCodes[] = {
    {SB_LINELEFT, Move::By, -1},
    {SB_LINERIGHT, Move::By, 1},
    {SB_PAGELEFT, Move::By, -12},
    {SB_PAGERIGHT, Move::By, 12},
    {SB_THUMBPOSITION, Move::Thumb, 0},
    {SB_THUMBTRACK, Move::Thumb, 0},
    {SB_TOP, Move::To, 0},
    {SB_BOTTOM, Move::To, 32767},
    {SB_ENDSCROLL, Move::End, 0},
};

bool Checked(HWND dialog, int id) {
  return IsDlgButtonChecked(dialog, id) != 0;
}

int Selection(HWND dialog, int listId) {
  return static_cast<int>(SendDlgItemMessage(dialog, listId, CB_GETCURSEL, 0, 0));
}

void Select(HWND dialog, int listId, int index) {
  SendDlgItemMessage(dialog, listId, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void AddEntry(HWND dialog, int listId, const char* text) {
  SendDlgItemMessage(dialog, listId, CB_ADDSTRING, 0,
                     static_cast<LPARAM>(reinterpret_cast<uintptr_t>(text)));
}

// The handle is cleared only if it is this dialog's own, and the timer goes before the window
// does, so no test can start from a closing dialog.
void EndChimesSetupDialog(HWND dialog, int result) {
  if (OpenDialogs.chimesSetupDialog == dialog) OpenDialogs.chimesSetupDialog = HWND();
  KillTimer(dialog, kTestTimerId);
  EndDialog(dialog, result);
}

void InitChimesSetupDialog(HWND dialog) {
  OpenDialogs.chimesSetupDialog = dialog;
  // Forgets the test of an earlier session, so changes stay silent until a test button is pressed.
  ChimePlayer.pendingTestQuarter = -1;
  for (const NamedList& list : kNamedLists) {
    for (int i = 0; i < list.count; ++i)
      AddEntry(dialog, list.id, StringTableText(list.firstText + i));
    Select(dialog, list.id, ChimeSettings.*list.setting);
  }
  FillVoiceList(dialog);
  CheckDlgButton(dialog, kSortVoicesId, ChimeSettings.Sort);
  CheckDlgButton(dialog, kChimesEnabledId, ChimeSettings.Enable);
  CheckDlgButton(dialog, kMuteBoxId, ChimeSettings.Mute);
  FillHourList(dialog, kMuteFromListId, ChimeSettings.MuteFrom);
  FillHourList(dialog, kMuteToListId, ChimeSettings.MuteTo);
  for (const Bar& bar : kBars) {
    const HWND control = GetDlgItem(dialog, bar.id);
    // The range must come before the position, which is clamped to it. FALSE holds back the redraw
    // that the next call makes.
    SetScrollRange(control, SB_CTL, bar.low, bar.high, FALSE);
    SetScrollPos(control, SB_CTL, ChimeSettings.*bar.setting, TRUE);
  }
}

// Also drops the pending quarter, so later changes no longer replay it. Code that only wants
// silence for the moment calls StopChime directly.
void StopSound() {
  ChimePlayer.pendingTestQuarter = -1;
  StopChime();
}

// ---- Commands: each returns nothing; the table says where the focus goes. ----

void OnOk(HWND dialog) {
  SaveChimeSettings();
  EndChimesSetupDialog(dialog, 0);
}

void OnCancel(HWND dialog) {
  // Settings were changed in place, so they are read back first; the reschedule then works from
  // the restored values.
  LoadChimeSettings();
  EndChimesSetupDialog(dialog, 0);
  RescheduleSoon();
}

void OnEnable(HWND dialog) {
  ChimeSettings.Enable = Checked(dialog, kChimesEnabledId);
  RescheduleSoon();
  // Runs whether the box was ticked or cleared, so a test must be asked for again afterwards.
  StopSound();
}

void OnStopSound(HWND) {
  StopSound();
}

void OnHelp(HWND) {
  ShowHelp(kChimesHelpId);
}

void OnMute(HWND dialog) {
  ChimeSettings.Mute = Checked(dialog, kMuteBoxId);
}

void OnSortVoices(HWND dialog) {
  // Sort has to change before the refill: FillVoiceList formats the entries by it and VoiceOfEntry
  // later parses them by it.
  ChimeSettings.Sort = Checked(dialog, kSortVoicesId);
  SetWaitCursor(dialog);
  FillVoiceList(dialog);
  SetWaitCursor(HWND());
}

void OnTest(HWND dialog, int id) {
  // Ctrl is read now because the play may come several timer ticks later, when the key is already
  // up.
  ChimePlayer.saveAsRequested = GetAsyncKeyState(VK_CONTROL) < 0;
  // The four button ids are consecutive, so 293 gives 293 - 291 = quarter 2.
  ChimePlayer.pendingTestQuarter = static_cast<int16_t>(id - kTestTopOfHourId);
  DeferredTest(dialog);
}

// OK and Cancel name no focus control because their dialog has already ended when the focus would
// be moved.
constexpr DialogCommand kCommands[] = {
    {IDOK, OnOk, 0},
    {IDCANCEL, OnCancel, 0},
    {kChimesEnabledId, OnEnable, IDOK},
    {kStopSoundId, OnStopSound, IDOK},
    {kChimesHelpId, OnHelp, IDOK},
    {kMuteBoxId, OnMute, kMuteBoxId},
    {kSortVoicesId, OnSortVoices, kVoiceListId},
};

// ---- Selection changes of the lists ----

void OnVoiceChosen(HWND dialog) {
  // The voice is read from the entry's text, not from its row, so the result does not depend on
  // the order of the list.
  const int index = Selection(dialog, kVoiceListId);
  const LRESULT length =
      SendDlgItemMessage(dialog, kVoiceListId, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  // No selection, or an entry too long for a ring buffer, names no voice: Patch stays.
  if (index < 0 || length < 0 || length > 255) return;
  char* text = NextTextBuffer();
  SendDlgItemMessage(dialog, kVoiceListId, CB_GETLBTEXT, static_cast<WPARAM>(index),
                     static_cast<LPARAM>(reinterpret_cast<uintptr_t>(text)));
  const int patch = VoiceOfEntry(text, ChimeSettings.Sort != 0);
  if (patch < 0) return;
  ChimeSettings.Patch = static_cast<uint16_t>(patch);
  DeferredTest(dialog);
}

void OnMuteHour(HWND dialog, int listId, uint16_t& setting) {
  const int hour = Selection(dialog, listId);
  // Rejects CB_ERR (-1), which would otherwise become 65535 in the unsigned setting.
  if (hour < 0 || hour >= kHours) return;
  setting = static_cast<uint16_t>(hour);
  // Choosing either hour also switches muting on, in the box and in the setting alike.
  CheckDlgButton(dialog, kMuteBoxId, 1);
  ChimeSettings.Mute = 1;
}

// 1 when `id` is one of the lists and the notification was handled.
BOOL OnListNotice(HWND dialog, int id, UINT notice) {
  for (const NamedList& list : kNamedLists) {
    if (list.id != id) continue;
    // Other notices, such as the list opening or closing, are left unhandled.
    if (notice != CBN_SELCHANGE) return FALSE;
    const int index = Selection(dialog, id);
    // Without a valid row the notice counts as handled, but the setting stays and nothing plays.
    if (index < 0 || index >= list.count) return TRUE;
    ChimeSettings.*list.setting = static_cast<uint16_t>(index);
    DeferredTest(dialog);
    return TRUE;
  }
  if (id != kVoiceListId && id != kMuteFromListId && id != kMuteToListId) return FALSE;
  if (notice != CBN_SELCHANGE) return FALSE;
  if (id == kVoiceListId) {
    OnVoiceChosen(dialog);
  } else {
    OnMuteHour(dialog, id, id == kMuteFromListId ? ChimeSettings.MuteFrom : ChimeSettings.MuteTo);
  }
  return TRUE;
}

// Test buttons are matched by range, since OnTest needs the id to work out the quarter and a
// kCommands entry is given only the dialog.
BOOL OnChimesCommand(HWND dialog, int id, UINT notice) {
  if (id >= kTestTopOfHourId && id < kTestTopOfHourId + 4) {
    OnTest(dialog, id);
    FocusControl(dialog, IDOK);
    return TRUE;
  }
  if (RunDialogCommand(dialog, id, kCommands)) return TRUE;
  return OnListNotice(dialog, id, notice);
}

BOOL OnChimesScroll(HWND dialog, UINT code, int thumb, HWND control) {
  const Bar* bar = nullptr;
  for (const Bar& b : kBars) {
    // Scroll messages name the bar by window handle, so each bar's handle is looked up and
    // compared.
    if (GetDlgItem(dialog, b.id) == control) bar = &b;
  }
  const ScrollCode* scroll = nullptr;
  for (const ScrollCode& s : kScrollCodes) {
    if (s.code == code) scroll = &s;
  }
  if (bar == nullptr || scroll == nullptr) return FALSE;
  if (scroll->move == Move::End) {
    DeferredTest(dialog);
    return TRUE;
  }
  // The new position is set and read back so that the bar does the clamping. With Pitch at 45, a
  // page right asks for 57, the bar stops at 48 and 48 is stored; SB_TOP asks Volume for 0 and
  // gets 1.
  const int p = GetScrollPos(control, SB_CTL);
  const int next = scroll->move == Move::By      ? p + scroll->amount
                   : scroll->move == Move::Thumb ? thumb
                                                 : scroll->amount;
  SetScrollPos(control, SB_CTL, next, TRUE);
  const int now = GetScrollPos(control, SB_CTL);
  if (now != p) ChimeSettings.*bar->setting = static_cast<uint16_t>(now);
  // Silences the chime while the bar moves but keeps the pending quarter, which SB_ENDSCROLL then
  // replays with the final value.
  StopChime();
  return TRUE;
}

}  // namespace

void OpenChimesSetupDialog(HWND owner) {
  // A second request while the dialog is open does nothing.
  if (OpenDialogs.chimesSetupDialog) return;
  RunMainDialog(OpenDialogs.chimesSetupDialog, resources::kChimesSetupDialogId, owner,
                ChimesSetupDialogProc);
}

// The resource is a run of zero-terminated names, and a name's place in it is its Patch value.
// Each entry carries that place plus one as three digits, which VoiceOfEntry reads back. A missing
// resource leaves the list empty.
void FillVoiceList(HWND dialog) {
  SendDlgItemMessage(dialog, kVoiceListId, CB_RESETCONTENT, 0, 0);
  DWORD size = 0;
  const char* names =
      static_cast<const char*>(LockResourceData(resources::kVoiceNamesId, RT_RCDATA, &size));
  // Kept here: the ring buffer it was made in comes round again within the loop.
  char chosen[256] = "";
  const char* at = names;
  const char* const end = names ? names + size : nullptr;
  for (int i = 0; names && i < resources::kVoiceCount && at < end; ++i) {
    // The search is bounded by the bytes left, so a last name without its zero is never read past
    // the resource.
    const size_t length = strnlen(at, static_cast<size_t>(end - at));
    if (length == static_cast<size_t>(end - at)) break;  // a name cut off by the resource's end
    char* text = NextTextBuffer();
    // 200 characters plus the number and its punctuation fit the 256-byte buffer, so the digits
    // are never cut off.
    const int shown = static_cast<int>(length > 200 ? 200 : length);
    if (ChimeSettings.Sort) {
      std::snprintf(text, 256, "%03d %.*s", i + 1, shown, at);
    } else {
      std::snprintf(text, 256, "%.*s (%03d)", shown, at, i + 1);
    }
    AddEntry(dialog, kVoiceListId, text);
    if (i == ChimeSettings.Patch) lstrcpy(chosen, text);
    at += length + 1;
  }
  if (chosen[0]) {
    // Selects by text because a row number need not equal the voice number. The -1 starts the
    // search at the top of the list.
    SendDlgItemMessage(dialog, kVoiceListId, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                       static_cast<LPARAM>(reinterpret_cast<uintptr_t>(chosen)));
  }
  // Releases the resource; the names pointer is dead from here on.
  LockResourceData(0, nullptr);
}

void FillHourList(HWND dialog, int listId, int hour) {
  // Hours are added in order in both formats, so the row number is the hour: row 13 reads "13:00
  // Hours" or uses text 406.
  for (int h = 0; h < kHours; ++h) {
    if (DisplaySettings.TimeFormat == kTwentyFourHourFormat) {
      char* text = NextTextBuffer();
      wsprintf(text, "%02d:00 Hours", h);
      AddEntry(dialog, listId, text);
    } else {
      AddEntry(dialog, listId, StringTableText(kFirstHourText + h));
    }
  }
  Select(dialog, listId, hour);
}

// Inverse of the formatting in FillVoiceList. "005 Name" has its digits at the front; in "Name
// (005)", 10 characters long, they start at 10 - 1 - 3 = 6. Both give number 5 and so Patch 4.
int VoiceOfEntry(const char* text, bool byNumber) {
  const size_t length = std::strlen(text);
  // Guarantees that the digits, and the closing bracket when sorted by name, lie inside the text
  // before they are addressed.
  if (length < kDigits + (byNumber ? 0 : 1)) return -1;
  const char* digits = byNumber ? text : text + length - 1 - kDigits;
  if (!byNumber && text[length - 1] != ')') return -1;
  int number = 0;
  for (int i = 0; i < kDigits; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(digits[i]))) return -1;
    number = number * 10 + (digits[i] - '0');
  }
  if (number < 1 || number > resources::kVoiceCount) return -1;
  return number - 1;
}

// Called by the controls and again by each timer tick. While a watched key is down it only sets
// the timer again; a held mouse button on a scroll bar therefore delays the sound until it is let
// go.
void DeferredTest(HWND dialog) {
  for (const int* key = TestWatchKeys; *key; ++key) {
    // A negative state means the key is down now. If no timer can be set, the wait is given up and
    // the test plays at once.
    if (GetAsyncKeyState(*key) < 0 && SetTimer(dialog, kTestTimerId, kTestTimerMs, nullptr)) {
      return;
    }
  }
  // Ends the polling before the play, otherwise the next tick would start the chime again.
  KillTimer(dialog, kTestTimerId);
  SetWaitCursor(dialog);
  // Happens even when no quarter is pending, so merely choosing another voice also switches the
  // chimes on.
  if (!ChimeSettings.Enable) {
    ChimeSettings.Enable = 1;
    CheckDlgButton(dialog, kChimesEnabledId, 1);
    RescheduleSoon();
  }
  const int quarter = ChimePlayer.pendingTestQuarter;
  if (quarter >= 0 && quarter <= 3) PlayChime(static_cast<ChimeQuarter>(quarter), 0);
  SetWaitCursor(HWND());
}

BOOL ChimesSetupDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      InitChimesSetupDialog(dialog);
      return TRUE;
    case WM_COMMAND:
      // In this message layout the notice code is in the high word of lParam, and wParam holds the
      // control id.
      return OnChimesCommand(dialog, static_cast<int>(LOWORD(wParam)),
                             static_cast<UINT>(HIWORD(lParam)));
    case WM_TIMER:
      DeferredTest(dialog);
      return TRUE;
    case WM_HSCROLL:
      return OnChimesScroll(dialog, static_cast<UINT>(wParam), static_cast<int>(LOWORD(lParam)),
                            HWND(static_cast<uint32_t>(HIWORD(lParam))));
    case WM_CTLCOLOR:
      return HintLineColorAnswer(wParam, lParam);
    case WM_ENTERIDLE:
      // The clock window receives the idle message and supplies what the hint line needs.
      ForwardIdleToClock(wParam, lParam);
      return TRUE;
    case WM_CLOCK_ABORT:
      EndChimesSetupDialog(dialog, -2);
      return TRUE;
    case WM_DESTROY:
      // Destroyed with its owner at the program's end.
      if (OpenDialogs.chimesSetupDialog == dialog) OpenDialogs.chimesSetupDialog = HWND();
      return FALSE;
    default:
      return FALSE;
  }
}

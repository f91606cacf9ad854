// The alarm list of the AlarmSetupDialog: its entries follow the table after every change.
#include "alarms/alarm_list.h"

#include "common/app_state.h"
#include "common/low_resources.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/user.h"
#include "schedule/tick_scheduler.h"

// Keeps the combo box of alarms in step with the slot table and draws its entries. An entry's item
// data is the slot pointer itself, so the text and order are worked out from the slot when the
// list draws or compares. After a change, RefreshListEntry takes the entry out and adds it again
// at its new place, then restores the "New Alarm" entry and the selection. RefreshDueTime updates
// the edited slot without moving its entry.
AlarmSetupRecord AlarmSetup;

namespace {

HWND Dialog() {
  return OpenDialogs.alarmSetupDialog;
}

LRESULT ListMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return SendDlgItemMessage(Dialog(), kAlarmListId, message, wParam, lParam);
}

int ListCount() {
  return static_cast<int>(ListMessage(CB_GETCOUNT));
}

void AddSlotEntry(AlarmSlot* slot) {
  ListMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(slot));
}

// Looking at the first entry is enough, because the sort order puts an empty slot at the top.
bool FirstEntryIsEmpty() {
  const AlarmSlot* first = ListSlotAt(0);
  return first != nullptr && ClassifySlot(first) == AlarmState::Empty;
}

// A changed slot without an entry, or a list without a selection, ends the dialog as OK.
void EndAsOk() {
  PostMessage(Dialog(), WM_COMMAND, IDOK, 0);
}

}  // namespace

AlarmSlot* ListSlotAt(int index) {
  // An index of -1, as from a list without a selection, must stop here: the control would answer
  // with an error value that is no slot pointer.
  if (index < 0 || index >= ListCount()) return nullptr;
  return reinterpret_cast<AlarmSlot*>(ListMessage(CB_GETITEMDATA, static_cast<WPARAM>(index)));
}

int ListIndexOfSlot(const AlarmSlot* slot) {
  const int count = ListCount();
  for (int i = 0; i < count; ++i) {
    if (ListSlotAt(i) == slot) return i;
  }
  return -1;
}

void AddNewAlarmEntry() {
  for (int i = 0; i < kAlarmSlotCount; ++i) {
    AlarmSlot* slot = &AlarmTable[i];
    if (ClassifySlot(slot) != AlarmState::Empty) continue;
    ClearSlot(slot);
    // The key is set before the entry is added, since adding to a sorted list compares entries at
    // once.
    slot->sortKey = SortKeyOf(slot);
    AddSlotEntry(slot);
    return;
  }
}

void UpdateAddButton(int index) {
  // Another alarm can be added when an empty entry waits at the top and a different one is
  // selected.
  EnableWindow(GetDlgItem(Dialog(), kAddAnotherId), FirstEntryIsEmpty() && index > 0);
}

void SelectListEntry(int index) {
  ListMessage(CB_SETCURSEL, static_cast<WPARAM>(index));
  UpdateAddButton(index);
}

void RefreshListEntry(AlarmSlot* slot) {
  slot->sortKey = SortKeyOf(slot);
  // The edited slot is the selected entry, so the selection gives its index without a search.
  const int index = slot == AlarmSetup.editedSlot ? static_cast<int>(ListMessage(CB_GETCURSEL))
                                                  : ListIndexOfSlot(slot);
  if (index < 0) {
    EndAsOk();
    return;
  }
  // A sorted list places an entry when it is added, so a changed slot has to leave and come back.
  ListMessage(CB_DELETESTRING, static_cast<WPARAM>(index));
  switch (ClassifySlot(slot)) {
    case AlarmState::Empty:
      break;
    case AlarmState::Incomplete:
    case AlarmState::Expired:
      // Only one new alarm is under construction at a time.
      if (FirstEntryIsEmpty()) ListMessage(CB_DELETESTRING, 0);
      AddSlotEntry(slot);
      break;
    default:
      AddSlotEntry(slot);
      break;
  }
  const AlarmSlot* first = ListSlotAt(0);
  // When the list is empty or starts with an active alarm, there is no entry left for a new one.
  if (first == nullptr || IsActiveSlot(first)) AddNewAlarmEntry();
  const int edited = ListIndexOfSlot(AlarmSetup.editedSlot);
  // A cleared slot may have lost its entry, with a lower empty slot listed instead; the selection
  // then falls to the top.
  SelectListEntry(edited < 0 ? 0 : edited);
}

void RefreshDueTime() {
  AlarmSlot* slot = AlarmSetup.editedSlot;
  slot->nextDue = DueTime(slot);
  EnableWindow(GetDlgItem(Dialog(), kClearAlarmId), ClassifySlot(slot) != AlarmState::Empty);
  // A reminder or a wave file turns "New Alarm" into an incomplete alarm: show it so.
  const int32_t key = SortKeyOf(slot);
  if (key != slot->sortKey) {
    slot->sortKey = key;
    InvalidateRect(GetDlgItem(Dialog(), kAlarmListId), nullptr, TRUE);
  }
  RescheduleSoon();
}

BOOL DrawAlarmItem(const DRAWITEMSTRUCT* item) {
  if (item->CtlType != ODT_COMBOBOX || item->CtlID != kAlarmListId) return FALSE;
  RECT r = item->rcItem;
  const HDC dc = item->hDC;
  if (item->itemAction & ODA_DRAWENTIRE) {
    const HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
    if (!brush) return AbortOnLowResources();
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    // An item ID of -1 means an empty list: there is background and focus to draw, but no slot to
    // describe.
    if (item->itemID >= 0) {
      const int saved = SaveDC(dc);
      SetTextAlign(dc, TA_LEFT | TA_TOP);
      SetBkMode(dc, OPAQUE);
      SetBkColor(dc, GetSysColor(COLOR_WINDOW));
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      const LPSTR text = DescribeSlot(reinterpret_cast<AlarmSlot*>(item->itemData));
      TextOut(dc, r.left, r.top, text, lstrlen(text));
      RestoreDC(dc, saved);
    }
    if (item->itemState & ODS_SELECTED) InvertRect(dc, &r);
    InflateRect(&r, 1, 1);
    if (item->itemState & ODS_FOCUS) DrawFocusRect(dc, &r);
  } else {
    // A change of selection or focus alone is drawn by toggling: inverting twice, or drawing the
    // focus frame twice, restores the pixels, so the new state need not be looked up.
    if (item->itemAction & ODA_SELECT) InvertRect(dc, &r);
    InflateRect(&r, 1, 1);
    if (item->itemAction & ODA_FOCUS) DrawFocusRect(dc, &r);
  }
  return TRUE;
}

int CompareAlarmItems(const COMPAREITEMSTRUCT* item) {
  if (item->CtlID != kAlarmListId) return 0;
  return CompareSlots(reinterpret_cast<const AlarmSlot*>(item->itemData1),
                      reinterpret_cast<const AlarmSlot*>(item->itemData2));
}

void ResetAlarmSetup() {
  AlarmSetup = AlarmSetupRecord{};
}

// The alarm work of a tick: one due scan over a full table, and one next-occurrence count.
#include <benchmark/benchmark.h>
#include <stdlib.h>


#include "alarms/alarm_table.h"
#include "platform/windows.h"
#include "schedule/tick_scheduler.h"
#include "schedule/time_snapshot.h"
#include "settings/settings_file.h"

namespace {

// 2026-01-05 09:00:00 UTC, a Monday.
constexpr int32_t kNow = 1767603600;

AlarmSlot table[kAlarmSlotCount];

// Thirty recurring alarms, all ahead and none pending: the scan looks at every slot.
void FillActiveTable() {
  for (int i = 0; i < kAlarmSlotCount; ++i) {
    AlarmSlot* s = &table[i];
    ClearSlot(s);
    s->frequency = static_cast<int16_t>(1 + i % 9);
    s->minuteOfDay = static_cast<int16_t>((i * 47) % 1440);
    s->nextDue = kNow + 3600 + i * 60;
  }
  AlarmTable = table;
}

void BM_DueScanOver30ActiveSlots(benchmark::State& state) {
  setenv("TZ", "Europe/London", 1);
  TakeTimeSnapshotAt(kNow);
  FillActiveTable();
  ChimeSettings.Enable = 0;
  for (auto _ : state) {
    Scheduler.nextWake = 0;  // as after RescheduleSoon: every slot is looked at
    benchmark::DoNotOptimize(DueScan());
  }
  AlarmTable = nullptr;
}
BENCHMARK(BM_DueScanOver30ActiveSlots);

void BM_NextOccurrence(benchmark::State& state) {
  setenv("TZ", state.range(0) ? "America/New_York" : "UTC", 1);
  TakeTimeSnapshotAt(kNow);
  AlarmSlot slot;
  ClearSlot(&slot);
  slot.frequency = Weekdays;
  slot.minuteOfDay = 7 * 60 + 30;
  for (auto _ : state) benchmark::DoNotOptimize(NextOccurrence(&slot));
}
BENCHMARK(BM_NextOccurrence)->Arg(0)->Arg(1)->ArgName("zone");

}  // namespace

BENCHMARK_MAIN();

// The alarm table inside the running program, on the virtual clock.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "alarms/alarm_store.h"
#include "alarms/alarm_table.h"
#include "app/clock_window.h"
#include "schedule/tick_scheduler.h"
#include "schedule/time_snapshot.h"
#include "support/session.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using quorvel::test::kDefaultStartMs;
using quorvel::test::Session;
using quorvel::test::SessionOptions;

constexpr int32_t kStart = static_cast<int32_t>(kDefaultStartMs / 1000);  // Mon 09:00 UTC
constexpr int32_t kHour = 3600;
constexpr int32_t kDay = 86400;
constexpr char kRestartIni[] = "QUORVEL_TEST_RESTART_INI";

SessionOptions LondonAt(int64_t startMs) {
  SessionOptions o;
  o.tz = "Europe/London";  // GMT in January: local time is UTC
  o.startMs = startMs;
  return o;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// What the setup dialog's OK does for one changed slot: mark it, write it, rescan soon.
void SetOneShot(int index, int32_t when) {
  AlarmSlot* s = &AlarmTable[index];
  ClearSlot(s);
  s->oneShot = when;
  s->nextDue = DueTime(s);
  s->dirty = 1;
  SaveDirtySlots();
  RescheduleSoon();
}

void SetRecurring(int index, int16_t frequency, int16_t minuteOfDay) {
  AlarmSlot* s = &AlarmTable[index];
  ClearSlot(s);
  s->frequency = frequency;
  s->minuteOfDay = minuteOfDay;
  s->nextDue = DueTime(s);
  s->dirty = 1;
  SaveDirtySlots();
  RescheduleSoon();
}

uint16_t Pending(Session& s, int index) {
  return s.OnProgram([=] { return AlarmTable[index].pending; });
}
int32_t NextDue(Session& s, int index) {
  return s.OnProgram([=] { return AlarmTable[index].nextDue; });
}

// Alarms saved, the program ended, the clock moved on while it was off, the program started
// again over the saved file: every alarm that came due meanwhile goes off at the first tick.
TEST(AlarmRestart, AlarmsMissedWhileOffGoOffAtTheFirstTick) {
  std::string ini;
  {
    Session s(WinMain, LondonAt(kDefaultStartMs));
    ASSERT_FALSE(s.Finished());
    s.OnProgram([] {
      SetOneShot(0, kStart + kHour);         // Monday 10:00
      SetRecurring(3, Daily, 11 * 60 + 30);  // due Monday 11:30
      SetOneShot(5, kStart + 3 * kDay);      // Thursday 09:00: still ahead later
    });
    EXPECT_EQ(NextDue(s, 3), kStart + 2 * kHour + 30 * 60);
    ini = ReadFile(s.WindowsDir() + "/QUORVEL.INI");
  }
  ASSERT_NE(ini.find("OneShot0="), std::string::npos) << ini;

  quorvel::test::TempDir dir("quorvel-restart");
  const std::string path = dir / "QUORVEL.INI";
  std::ofstream(path, std::ios::binary) << ini;
  // One session per process: the second start runs in a process of its own.
  setenv(kRestartIni, path.c_str(), 1);
  std::error_code error;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
  ASSERT_FALSE(error) << error.message();
  const std::string command = "'" + self +
                              "' --gtest_also_run_disabled_tests"
                              " --gtest_filter=AlarmRestart.DISABLED_SecondStart";
  int rc = std::system(command.c_str());
  unsetenv(kRestartIni);
  EXPECT_EQ(rc, 0) << "the second start failed; its output is above";
}

// Run only by the test above, in a fresh process, with the file the first session left.
TEST(AlarmRestart, DISABLED_SecondStart) {
  const char* path = getenv(kRestartIni);
  if (!path) GTEST_SKIP() << "started by AlarmsMissedWhileOffGoOffAtTheFirstTick";
  SessionOptions o = LondonAt(kDefaultStartMs + int64_t{kDay + 3 * kHour} * 1000);  // Tue 12:00
  o.windowsFiles = {{"QUORVEL.INI", ReadFile(path)}};
  Session s(WinMain, o);
  ASSERT_FALSE(s.Finished());
  EXPECT_EQ(Pending(s, 0), 1) << "the one-time alarm of Monday 10:00";
  EXPECT_EQ(Pending(s, 3), 1) << "the daily alarm due Monday 11:30";
  EXPECT_EQ(NextDue(s, 3), kStart + 2 * kHour + 30 * 60) << "a stored time already past stays";
  EXPECT_EQ(Pending(s, 5), 0) << "Thursday's alarm is still ahead";
  EXPECT_EQ(NextDue(s, 5), kStart + 3 * kDay);
}

TEST(AlarmClockChange, ForwardPastAnAlarmRingsAbout54msLater) {
  Session s(WinMain, LondonAt(kDefaultStartMs));
  s.OnProgram([] { SetOneShot(2, kStart + kHour); });
  s.AdvanceBy(1000ms);
  ASSERT_EQ(Pending(s, 2), 0);
  s.SetWallClock(s.NowMs() + 2 * kHour * 1000LL);
  EXPECT_EQ(Pending(s, 2), 0) << "not before the rescan";
  s.AdvanceBy(53ms);
  EXPECT_EQ(Pending(s, 2), 0);
  s.AdvanceBy(1ms);
  EXPECT_EQ(Pending(s, 2), 1) << "the rescan 54 ms after the change";
}

TEST(AlarmClockChange, BackMovesRecurringAlarmsToTheirNextOccurrence) {
  Session s(WinMain, LondonAt(kDefaultStartMs));
  s.OnProgram([] {
    SetRecurring(1, Daily, 10 * 60);    // due Monday 10:00
    SetOneShot(4, kStart + 2 * kHour);  // Monday 11:00, absolute
  });
  s.AdvanceBy(1000ms);
  ASSERT_EQ(NextDue(s, 1), kStart + kHour);
  s.SetWallClock(kDefaultStartMs - int64_t{kDay + kHour} * 1000);  // Sunday 08:00
  s.AdvanceBy(100ms);
  EXPECT_EQ(NextDue(s, 1), kStart + kHour - kDay) << "Sunday 10:00, counted from the new time";
  EXPECT_EQ(NextDue(s, 4), kStart + 2 * kHour) << "a one-time alarm keeps its time";
  EXPECT_EQ(Pending(s, 1), 0);
  EXPECT_EQ(s.OnProgram([] { return TimeSnapshot.now; }), kStart - kDay - kHour);
}

// The machine's zone is never touched: the program's own TZ changes, as a session's would.
TEST(AlarmZoneChange, ARecurringAlarmFollowsTheNewZoneAtOnce) {
  SessionOptions o;
  o.tz = "UTC";
  Session s(WinMain, o);
  s.OnProgram([] { SetRecurring(0, Daily, 10 * 60 + 37); });  // Monday 10:37 UTC
  s.AdvanceBy(1000ms);
  ASSERT_EQ(NextDue(s, 0), kStart + kHour + 37 * 60);
  s.OnProgram([] { setenv("TZ", "Europe/Paris", 1); });  // UTC+1 in January
  s.AdvanceBy(100ms);
  EXPECT_EQ(NextDue(s, 0), kStart + 37 * 60) << "10:37 in Paris is 09:37 UTC";
  s.AdvanceTo((int64_t{kStart} + 37 * 60 - 1) * 1000);
  EXPECT_EQ(Pending(s, 0), 0);
  s.AdvanceTo((int64_t{kStart} + 37 * 60 + 1) * 1000);
  EXPECT_EQ(Pending(s, 0), 1) << "rings at 10:37 on the screen";
}

}  // namespace

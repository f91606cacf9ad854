// Timers on the virtual clock.
#include <gtest/gtest.h>

#include "support/session.h"
#include "test_program.h"

using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// Runs a small program under a Session on a virtual clock that the tests advance themselves, so
// firing times can be compared exactly. Each test sets gSetup, and gHandler where it needs one,
// before it constructs the Session, because the program starts there. Firings are then read from
// the message log as offsets from gStart, and NextDeadline tells what is still pending.
HWND gMain;
// The tick read just before the timers are set. Subtracting it makes the expected times
// independent of where the clock starts.
uint32_t gStart;

// Handlers call this too. A WM_TIMER is logged before gHandler runs, so the firing being handled
// is already in the result.
std::vector<uint32_t> TimerTicks(UINT_PTR id = 1) {
  std::vector<uint32_t> out;
  for (const Logged& l : LogOf(WM_TIMER))
    if (l.wParam == id) out.push_back(l.tick - gStart);
  return out;
}

int TimerSetup(HINSTANCE) {
  gMain = MakePopup("Main", 0, 0, 50, 50, false);
  gStart = DriverTick();
  SetTimer(gMain, 1, 625, nullptr);
  return 1;
}

TEST(UserTimer, A625MsTimerFiresAtEachMultipleOfItsPeriod) {
  gSetup = TimerSetup;
  Session s(TestMain);
  s.AdvanceBy(3000ms);
  // 3000 / 625 is 4.8, so four firings fit and the fifth, at 3125, is the pending deadline.
  EXPECT_EQ(TimerTicks(), (std::vector<uint32_t>{625, 1250, 1875, 2500}));
  EXPECT_EQ(s.NextDeadline(), gStart + 3125);
}

struct ResetCase {
  const char* name;
  int resetAtFiring;  // the handler sets a new period at this firing (1-based)
  UINT newPeriod;
  std::vector<uint32_t> expected;  // the first firings
};

void PrintTo(const ResetCase& c, std::ostream* os) {
  *os << c.name;
}

class UserTimerReset : public ::testing::TestWithParam<ResetCase> {};

TEST_P(UserTimerReset, SettingTheSameIdAgainChangesTheNextFiring) {
  // The handler lambda captures nothing, so the case reaches it through a static.
  static ResetCase current;
  current = GetParam();
  static int firings = 0;
  gSetup = TimerSetup;
  gHandler = [](HWND h, UINT m, WPARAM, LPARAM, LRESULT&) {
    if (m == WM_TIMER && ++firings == current.resetAtFiring)
      SetTimer(h, 1, current.newPeriod, nullptr);
    return m == WM_TIMER;
  };
  Session s(TestMain);
  s.AdvanceBy(4000ms);
  std::vector<uint32_t> ticks = TimerTicks();
  // Trims surplus firings, since a short period fires many times within 4000 ms. The min keeps a
  // list that is too short from being padded with zeros, so a missing firing still shows up as a
  // mismatch.
  ticks.resize(std::min(ticks.size(), current.expected.size()));
  EXPECT_EQ(ticks, current.expected);
}

// Longer resets at the second firing, so 1250 + 1000 gives 2250. Shorter resets at the first, so
// 625 + 54 gives 679. MinuteLong would next fire at 60625, far beyond the 4000 ms advanced.
INSTANTIATE_TEST_SUITE_P(Cases, UserTimerReset,
                         ::testing::Values(ResetCase{"Longer", 2, 1000, {625, 1250, 2250, 3250}},
                                           ResetCase{"Shorter", 1, 54, {625, 679, 733, 787, 841}},
                                           ResetCase{"MinuteLong", 1, 60000, {625}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UserTimer, ResettingFromOutsideCountsTheNewPeriodFromNow) {
  gSetup = TimerSetup;
  Session s(TestMain);
  s.AdvanceBy(1000ms);  // fired at 625
  // Set at 1000, so the firing once due at 1250 is dropped and the next comes at 1000 + 300.
  s.OnProgram([] { SetTimer(gMain, 1, 300, nullptr); });
  s.AdvanceBy(1000ms);
  EXPECT_EQ(TimerTicks(), (std::vector<uint32_t>{625, 1300, 1600, 1900}));
}

TEST(UserTimer, TimersFireInOrderOfTheirOwnDueMoments) {
  gSetup = [](HINSTANCE) {
    gMain = MakePopup("Main", 0, 0, 50, 50, false);
    gStart = DriverTick();
    SetTimer(gMain, 1, 300, nullptr);
    SetTimer(gMain, 2, 500, nullptr);
    return 1;
  };
  Session s(TestMain);
  s.AdvanceBy(1500ms);
  std::vector<std::pair<WPARAM, uint32_t>> seen;
  for (const Logged& l : LogOf(WM_TIMER)) seen.emplace_back(l.wParam, l.tick - gStart);
  // At 1500 both timers are due, as 5 x 300 and 3 x 500, and timer 1 comes first.
  const std::vector<std::pair<WPARAM, uint32_t>> expected = {
      {1, 300}, {2, 500}, {1, 600}, {1, 900}, {2, 1000}, {1, 1200}, {1, 1500}, {2, 1500}};
  EXPECT_EQ(seen, expected);
}

TEST(UserTimer, ALateTimerYieldsOneMessageNotABurst) {
  gSetup = TimerSetup;
  Session s(TestMain);
  // Move the clock past five periods at once, as a busy or suspended machine would.
  s.Driver().Advance(5 * 625 + 100);
  s.Settle();
  EXPECT_EQ(TimerTicks(), (std::vector<uint32_t>{3225}));
  // The next period counts from the late firing at 3225, giving 3850, not from the missed multiple
  // at 3125, which would give 3750.
  EXPECT_EQ(s.NextDeadline(), gStart + 3225 + 625);
}

TEST(UserTimer, PostedMessagesComeBeforeADueTimer) {
  gSetup = TimerSetup;
  gHandler = [](HWND h, UINT m, WPARAM, LPARAM, LRESULT&) {
    // True for the first firing alone; otherwise every later timer message would post the three
    // messages again.
    if (m == WM_TIMER && LogOf(WM_TIMER).size() == 1) {
      PostMessage(h, WM_USER + 1, 0, 0);
      PostMessage(h, WM_USER + 2, 0, 0);
      SetTimer(h, 1, 1, nullptr);
      PostMessage(h, WM_USER + 3, 0, 0);
      // The timer is due while the posted messages still wait.
      static_cast<platform::HeadlessDriver&>(platform::CurrentDriver()).Advance(10);
    }
    return false;
  };
  Session s(TestMain);
  gLog.clear();
  s.AdvanceBy(700ms);
  std::vector<UINT> order;
  for (const Logged& l : gLog)
    if (l.message == WM_TIMER || l.message > WM_USER) order.push_back(l.message);
  // Guards the iterator range below. The 1 ms timer goes on firing, so just the first five entries
  // are compared.
  ASSERT_GE(order.size(), 5u);
  EXPECT_EQ(std::vector<UINT>(order.begin(), order.begin() + 5),
            (std::vector<UINT>{WM_TIMER, WM_USER + 1, WM_USER + 2, WM_USER + 3, WM_TIMER}));
}

TEST(UserTimer, KillTimerStopsItAndTimersEndWithTheirWindow) {
  gSetup = [](HINSTANCE) {
    gMain = MakePopup("Main", 0, 0, 50, 50, false);
    HWND other = MakePopup("Other", 0, 0, 50, 50, false);
    gStart = DriverTick();
    SetTimer(gMain, 1, 100, nullptr);
    SetTimer(other, 2, 100, nullptr);
    return 1;
  };
  Session s(TestMain);
  HWND other = s.FindWindow(kTestClass, "Other");
  s.AdvanceBy(250ms);
  EXPECT_EQ(TimerTicks(1).size(), 2u);
  EXPECT_EQ(TimerTicks(2).size(), 2u);
  // The first call removes the timer and reports success; the second finds nothing to remove.
  EXPECT_TRUE(s.OnProgram([] { return KillTimer(gMain, 1) != 0; }));
  EXPECT_FALSE(s.OnProgram([] { return KillTimer(gMain, 1) != 0; }));
  s.OnProgram([other] { DestroyWindow(other); });
  EXPECT_EQ(s.NextDeadline(), std::nullopt);  // nothing left to wait for
  s.AdvanceBy(1000ms);
  EXPECT_EQ(TimerTicks(1).size(), 2u);
  EXPECT_EQ(TimerTicks(2).size(), 2u);
}

// A timer killed by a handler sends nothing more, even when it was due at that very moment.
TEST(UserTimer, KillTimerInsideAHandlerStopsADueTimerAndTheHandlersOwn) {
  gSetup = [](HINSTANCE) {
    gMain = MakePopup("Main", 0, 0, 50, 50, false);
    gStart = DriverTick();
    SetTimer(gMain, 1, 500, nullptr);
    SetTimer(gMain, 2, 500, nullptr);  // due together with timer 1
    return 1;
  };
  gHandler = [](HWND h, UINT m, WPARAM id, LPARAM, LRESULT&) {
    if (m == WM_TIMER && id == 1) {
      KillTimer(h, 2);
      // The count reaches 2 while the firing at 1000 is being handled, so the one due at 1500
      // never comes.
      if (TimerTicks(1).size() == 2) KillTimer(h, 1);
    }
    return false;
  };
  Session s(TestMain);
  s.AdvanceBy(3000ms);
  EXPECT_EQ(TimerTicks(1), (std::vector<uint32_t>{500, 1000}));
  EXPECT_TRUE(TimerTicks(2).empty());
  EXPECT_EQ(s.NextDeadline(), std::nullopt);
}

TEST(UserTimer, ATimerProcedureIsCalledInsteadOfTheWindow) {
  static std::vector<uint32_t> calls;
  gSetup = [](HINSTANCE) {
    gStart = DriverTick();
    // With no window, the callback is what receives the firings, at 400 and 800; the next, at
    // 1200, lies past the 1000 ms advanced.
    SetTimer(HWND(), 0, 400,
             [](HWND, UINT, UINT_PTR, DWORD time) { calls.push_back(time - gStart); });
    return 1;
  };
  Session s(TestMain);
  s.AdvanceBy(1000ms);
  EXPECT_EQ(calls, (std::vector<uint32_t>{400, 800}));
  EXPECT_TRUE(LogOf(WM_TIMER).empty());
}

}  // namespace

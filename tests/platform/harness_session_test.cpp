// The session harness itself: lockstep, clock stepping, the environment, its refusals.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/session.h"
#include "support/temp_dir.h"
#include "test_program.h"

using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// Each test builds a Session from TestMain, which runs the program on a thread of its own, and
// then steers it from the test thread by advancing clocks, running tasks or reading the composed
// screen. What the program does is chosen through gSetup, run at its start, and gHandler, which
// sees its messages, so both are assigned before the Session is built. The hooks capture nothing
// and leave their findings in statics. A process accepts only one Session in its lifetime, so
// tests that build one in the test process itself must each run in a separate process. The TempDir
// tests need no program.
HWND gMain;

int OneWindow(HINSTANCE) {
  gMain = MakePopup("Main", 0, 0, 10, 10);
  return 1;
}

TEST(HarnessSession, TheProgramRunsOnItsOwnThreadAndTasksRunThere) {
  static std::thread::id programThread;
  gSetup = [](HINSTANCE) {
    programThread = std::this_thread::get_id();
    return OneWindow(HINSTANCE());
  };
  // The constructor returns once the program has parked, so the static written in gSetup can be
  // read here without a lock.
  Session s(TestMain);
  EXPECT_NE(programThread, std::this_thread::get_id());
  EXPECT_EQ(s.OnProgram([] { return std::this_thread::get_id(); }), programThread);
  EXPECT_TRUE(s.Driver().Parked());
  EXPECT_FALSE(s.Finished());
}

TEST(HarnessSession, EachSessionHasItsOwnWindowsDirectoryAndTimeZone) {
  gSetup = OneWindow;
  SessionOptions o;
  o.tz = "Europe/Berlin";
  o.windowsFiles = {{"QUORVEL.INI", "[Display]\nClockPosition=2\n"}};
  // Declared outside the block because the path is needed after the session has been destroyed.
  std::string dir;
  {
    Session s(TestMain, o);
    dir = s.WindowsDir();
    ASSERT_TRUE(std::getenv("QUORVEL_WINDIR"));
    EXPECT_EQ(dir, std::getenv("QUORVEL_WINDIR"));
    std::ifstream ini(dir + "/QUORVEL.INI");
    std::string first;
    std::getline(ini, first);
    EXPECT_EQ(first, "[Display]");
    // 2026-01-05 09:00 UTC is 10:00 in Berlin.
    time_t t = static_cast<time_t>(s.NowMs() / 1000);
    struct tm local;
    // localtime_r takes its zone from the process, so hour 10 shows that o.tz was applied
    // process-wide and not just stored. In January Berlin is one hour ahead of UTC.
    localtime_r(&t, &local);
    EXPECT_EQ(local.tm_hour, 10);
  }
  EXPECT_FALSE(std::filesystem::exists(dir));  // removed with the session
}

TEST(TempDirTest, MadeUnderTmpdirAndRemovedWithAllItHolds) {
  TempDir outer("quorvel-tempdir");
  // Declared after outer, so it is destroyed first: TMPDIR is put back before the directory it
  // names is removed.
  ScopedTmpdir here(outer.path());
  std::string inner;
  {
    TempDir dir("quorvel-inner");
    inner = dir.path();
    EXPECT_EQ(std::filesystem::path(inner).parent_path(), outer.path());
    // Masking with perms::all leaves out the set-id and sticky bits, so only the nine access bits
    // are compared: everything for the owner, nothing for others.
    EXPECT_EQ(std::filesystem::status(inner).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    std::filesystem::create_directories(dir / "a/b");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // directory is removed.
    std::ofstream(dir / "a/b/file.txt") << "left behind?";
    std::ofstream(dir / "top.ini") << "[x]\n";
  }
  EXPECT_FALSE(std::filesystem::exists(inner));
  {
    TempDir kept("quorvel-kept");
    kept.Keep();
    inner = kept.path();
  }
  EXPECT_TRUE(std::filesystem::is_directory(inner));  // kept: `outer` removes it
}

TEST(TempDirTest, ScopedTmpdirPutsBackWhatWasThere) {
  const char* before = std::getenv("TMPDIR");
  // The pointer from getenv may become invalid once setenv changes the variable, so the value is
  // copied. Afterwards `before` only tells whether there was a value.
  const std::string saved = before ? before : "";
  setenv("TMPDIR", "/somewhere", 1);
  {
    ScopedTmpdir here("/elsewhere");
    EXPECT_STREQ(std::getenv("TMPDIR"), "/elsewhere");
  }
  EXPECT_STREQ(std::getenv("TMPDIR"), "/somewhere");
  // An unset variable has to be unset again afterwards, which is different from being left as an
  // empty string.
  unsetenv("TMPDIR");
  { ScopedTmpdir here("/elsewhere"); }
  EXPECT_EQ(std::getenv("TMPDIR"), nullptr);
  if (before) setenv("TMPDIR", saved.c_str(), 1);
}

TEST(HarnessSession, TheClocksStartAtTheGivenMomentAndTick) {
  static uint32_t tickAtStart;
  gSetup = [](HINSTANCE) {
    tickAtStart = DriverTick();
    return OneWindow(HINSTANCE());
  };
  SessionOptions o;
  o.startMs = 1767225600000;  // 2026-01-01 00:00 UTC
  o.startTick = 20000;        // 20 s after boot
  Session s(TestMain, o);
  EXPECT_EQ(tickAtStart, 20000u);
  EXPECT_EQ(s.NowMs(), 1767225600000);
  s.AdvanceBy(90s);
  // 20000 at the start plus 90 s makes 20000 + 90000 = 110000.
  EXPECT_EQ(s.Tick(), 110000u);
  s.AdvanceTo(1767225600000 + 3600 * 1000);
  EXPECT_EQ(s.NowMs(), 1767225600000 + 3600 * 1000);
  s.AdvanceTo(1767225600000);  // the past: no move
  EXPECT_EQ(s.NowMs(), 1767225600000 + 3600 * 1000);
}

TEST(HarnessSession, AdvancingStopsAtEveryDeadlineSoAChainOfPeriodsIsSeen) {
  // The program halves its timer period at every tick, down to 50 ms, as a scheduler
  // approaching a moment does.
  static std::vector<uint32_t> periods;
  static uint32_t last;
  gSetup = [](HINSTANCE) {
    OneWindow(HINSTANCE());
    last = DriverTick();
    SetTimer(gMain, 1, 1600, nullptr);
    return 1;
  };
  gHandler = [](HWND h, UINT m, WPARAM, LPARAM, LRESULT&) {
    if (m != WM_TIMER) return false;
    uint32_t now = DriverTick();
    periods.push_back(now - last);
    last = now;
    // Setting timer 1 again replaces its period. The lower bound ends the halving: 100 gives 50,
    // and 50 would give 25 but is raised to 50.
    SetTimer(h, 1, std::max<UINT>(50, periods.back() / 2), nullptr);
    return true;
  };
  Session s(TestMain);
  // The eight periods add up to 3250 ms and a ninth would end at 3300, so 3290 stops between two
  // ticks. Jumping straight to the end would show one long period instead of the chain.
  s.AdvanceBy(3290ms);
  EXPECT_EQ(periods, (std::vector<uint32_t>{1600, 800, 400, 200, 100, 50, 50, 50}));
}

// Another thread (a sound thread's notification) posting while the clock advances must not
// make the harness jump over a timer deadline it read while the program was awake.
TEST(HarnessSession, PostsFromAnotherThreadDoNotMakeAdvancingSkipDeadlines) {
  static uint32_t start;
  gSetup = [](HINSTANCE) {
    OneWindow(HINSTANCE());
    start = DriverTick();
    SetTimer(gMain, 1, 625, nullptr);
    return 1;
  };
  Session s(TestMain);
  std::atomic<bool> stop{false};
  // It posts the moment the program parks, when the harness is about to read its deadline.
  std::thread poster([&] {
    // The limit on posts bounds the work given to the program, and `stop` ends the loop early when
    // the clock has finished first.
    for (int posts = 0; posts < 400 && !stop;) {
      if (s.Driver().Parked()) {
        PostMessage(gMain, WM_USER, 0, 0);
        ++posts;
      }
      std::this_thread::yield();
    }
  });
  // 80 steps of 125 ms make 10000 ms. Each 625 ms period is five steps long, so a deadline falls
  // exactly at the end of every fifth step, 16 in all.
  for (int i = 0; i < 80; ++i) s.AdvanceBy(125ms);
  stop = true;
  poster.join();
  // The poster is joined first, so no new message can arrive while the program works off the
  // remaining ones before the log is read.
  s.Settle();
  std::vector<uint32_t> ticks;
  for (const Logged& l : LogOf(WM_TIMER)) ticks.push_back(l.tick - start);
  std::vector<uint32_t> expected;
  for (uint32_t t = 625; t <= 10000; t += 625) expected.push_back(t);
  EXPECT_EQ(ticks, expected);
}

TEST(HarnessSession, ScreenshotsAndPixelsOfTheComposedScreen) {
  gSetup = OneWindow;
  Session s(TestMain);
  s.Driver().SetWallpaperColor(0x404040);
  s.Driver().AddForeign(platform::Rect{100, 100, 200, 200}, 0xABCDEF, "F", "F");
  EXPECT_EQ(s.PixelAt(150, 150), 0xABCDEFu);
  // The rectangle is two pixels wide and one high: x = 99 is still wallpaper and x = 100 is the
  // first column of the foreign window.
  EXPECT_EQ(s.ReadScreen(RECT{99, 150, 101, 151}), (std::vector<uint32_t>{0x404040, 0xABCDEF}));
  std::string shot = s.WindowsDir() + "/screen.png";
  ASSERT_TRUE(s.Screenshot(shot));
  std::ifstream png(shot, std::ios::binary);
  char magic[4] = {};
  png.read(magic, 4);
  // A PNG file starts with a byte that is not text, followed by these three letters, so the
  // comparison skips the first byte.
  EXPECT_EQ(std::string(magic + 1, 3), "PNG");
}

TEST(HarnessSession, TheWorldCanBePreparedBeforeTheProgramStarts) {
  static HWND activeAtStart;
  gSetup = [](HINSTANCE) {
    activeAtStart = GetActiveWindow();  // before any window of ours exists
    return OneWindow(HINSTANCE());
  };
  SessionOptions o;
  // This runs before gSetup, so the program already finds another program's window active when it
  // starts.
  o.prepare = [](platform::HeadlessDriver& d) {
    d.ActivateForeign(d.AddForeign(platform::Rect{0, 0, 300, 200}, 0x808080, "Editor", "Letter"));
  };
  Session s(TestMain, o);
  ASSERT_TRUE(activeAtStart);
  EXPECT_EQ(s.WindowText(activeAtStart), "Letter");
}

int Spinner(HINSTANCE, HINSTANCE, LPSTR, int) {
  for (;;) std::this_thread::sleep_for(1ms);  // never waits for messages
}

TEST(HarnessSessionDeathTest, AProgramThatNeverParksFailsClearlyInsteadOfHanging) {
  // In this style the child process runs the test again from its beginning, instead of continuing
  // from a fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  SessionOptions o;
  o.parkTimeout = 200ms;
  EXPECT_DEATH({ Session s(Spinner, o); }, "did not park within 200 ms");
}

// A program that never parks ends the test process at once; its Windows directory goes too.
TEST(HarnessSessionDeathTest, AnAbandonedSessionLeavesNoWindowsDirectory) {
  // Forked at the statement, so that only the session's own directory is made in the child.
  GTEST_FLAG_SET(death_test_style, "fast");
  TempDir tmp("quorvel-harness");
  ScopedTmpdir sessionsHere(tmp.path());
  SessionOptions o;
  o.parkTimeout = 200ms;
  EXPECT_DEATH({ Session s(Spinner, o); }, "did not park within 200 ms");
  // The child inherited TMPDIR and so made its directory in here, where the parent can see whether
  // anything was left.
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

TEST(HarnessSessionDeathTest, ASecondSessionInOneProcessIsRefused) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  gSetup = OneWindow;
  EXPECT_DEATH(
      {
        { Session first(TestMain); }
        Session second(TestMain);
      },
      "a second Session in one process");
}

}  // namespace

/*
 * Checks the time, profile and file calls of the platform layer against a driver whose clock and
 * desktop are plain fields. A test sets those fields through the fixture's pointer, calls the
 * Windows or C runtime function and compares what comes back, so no result depends on the real
 * clock or desktop. Time zones come from the TZ variable instead, which belongs to the whole
 * process and is therefore cleared after each test. The last test carries one OFSTRUCT through
 * several opens, so its steps depend on their order.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "drivers/driver.h"
#include "platform/kernel.h"

namespace {

// Only the clock and the desktop matter here.
struct ClockDriver : platform::Driver {
  int64_t nowMs = 0;
  uint32_t tick = 0;
  platform::DesktopInfo desktop;
  platform::ScreenInfo Screen() override { return {}; }
  void CreateSurface(platform::SurfaceId, const platform::SurfaceDesc&) override {}
  void SetSurfaceTitle(platform::SurfaceId, const std::string&) override {}
  void ConfigureSurface(platform::SurfaceId, const platform::Rect&, bool) override {}
  void RestackSurface(platform::SurfaceId, const platform::StackPlace&) override {}
  void Present(platform::SurfaceId, const uint32_t*, int, const platform::Rect&) override {}
  void DestroySurface(platform::SurfaceId) override {}
  void FocusSurface(platform::SurfaceId) override {}
  bool ReadScreen(const platform::Rect&, uint32_t*, int) override { return false; }
  std::vector<platform::StackEntry> Stacking() override { return {}; }
  std::optional<platform::StackEntry> FindTopLevel(const std::string&,
                                                   const std::string&) override {
    return std::nullopt;
  }
  void RaiseForeign(platform::ForeignId) override {}
  platform::DesktopInfo Desktop() override { return desktop; }
  bool KeyIsDown(int) override { return false; }
  void Beep(unsigned) override {}
  int64_t NowMs() override { return nowMs; }
  uint32_t TickCount() override { return tick; }
  bool PollEvent(platform::Event&) override { return false; }
  void Wait(std::optional<uint32_t>) override {}
  void Wake() override {}
};

struct Clock : ::testing::Test {
  // Not an owner: the driver is handed to the platform in SetUp, and the pointer is good only
  // while it stays installed.
  ClockDriver* driver = nullptr;
  void SetUp() override {
    auto d = std::make_unique<ClockDriver>();
    // The pointer has to be taken before the move, which leaves d empty.
    driver = d.get();
    platform::SetCurrentDriver(std::move(d));
  }
  void TearDown() override {
    // Installing null takes this test's driver out, so the next SetUp starts afresh.
    platform::SetCurrentDriver(nullptr);
    unsetenv("TZ");
  }
};

TEST_F(Clock, TimeAndTickCountComeFromTheDriver) {
  // The milliseconds are cut, not rounded: 1700000000999 gives 1700000000 seconds.
  driver->nowMs = 1700000000999;
  driver->tick = 20000;
  crt::time_t out = 0;
  EXPECT_EQ(crt::time(&out), 1700000000);
  EXPECT_EQ(out, 1700000000);
  EXPECT_EQ(GetTickCount(), 20000u);
  // Plain integer division would turn -1 ms into 0; rounding down gives -1.
  driver->nowMs = -1;
  EXPECT_EQ(crt::time(nullptr), -1) << "before 1970 rounds down";
}

// The expected fields count as struct tm does: years from 1900, months from 0, weekdays from
// Sunday as 0. So 124, 6, 1 is 1 July 2024.
struct ZoneCase {
  const char* tz;
  crt::time_t t;
  int year, month, day, hour, minute, weekday, isdst;
};

TEST_F(Clock, LocaltimeFollowsTheTimeZoneDatabase) {
  // Lord Howe is the half-hour case: 12:00 UTC becomes 22:30 at +10:30. The last row is the
  // largest signed 32-bit time, 03:14 on 19 January 2038.
  const ZoneCase cases[] = {
      {"UTC", 0, 70, 0, 1, 0, 0, 4, 0},
      {"Europe/London", 1719835200, 124, 6, 1, 13, 0, 1, 1},    // 2024-07-01 12:00 UTC, BST
      {"America/New_York", 1704110400, 124, 0, 1, 7, 0, 1, 0},  // 2024-01-01 12:00 UTC, EST
      {"Australia/Lord_Howe", 1719835200, 124, 6, 1, 22, 30, 1, 0},
      {"UTC", 0x7FFFFFFF, 138, 0, 19, 3, 14, 2, 0},
  };
  for (const ZoneCase& c : cases) {
    // The zone changes between calls in one process, so the conversion has to notice a new TZ each
    // time.
    setenv("TZ", c.tz, 1);
    ::tm* tm = crt::localtime(&c.t);
    ASSERT_NE(tm, nullptr) << c.tz;
    EXPECT_EQ(tm->tm_year, c.year) << c.tz;
    EXPECT_EQ(tm->tm_mon, c.month) << c.tz;
    EXPECT_EQ(tm->tm_mday, c.day) << c.tz;
    EXPECT_EQ(tm->tm_hour, c.hour) << c.tz;
    EXPECT_EQ(tm->tm_min, c.minute) << c.tz;
    EXPECT_EQ(tm->tm_wday, c.weekday) << c.tz;
    EXPECT_EQ(tm->tm_isdst, c.isdst) << c.tz;
  }
}

TEST_F(Clock, MktimeNormalisesAndLetsTheZoneDecideDaylightSaving) {
  setenv("TZ", "Europe/Berlin", 1);
  ::tm tm{};
  tm.tm_year = 124;
  tm.tm_mon = 3;  // 31 April is 1 May
  tm.tm_mday = 31;
  tm.tm_hour = 12;
  tm.tm_isdst = -1;
  // Berlin is two hours ahead in May, so 12:00 there is 10:00 UTC. The call also writes the
  // corrected date and the daylight saving flag back into tm.
  EXPECT_EQ(crt::mktime(&tm), 1714557600);  // 2024-05-01 10:00 UTC
  EXPECT_EQ(tm.tm_mon, 4);
  EXPECT_EQ(tm.tm_mday, 1);
  EXPECT_EQ(tm.tm_isdst, 1);
  ::tm far{};
  far.tm_year = 140;  // 2040 does not fit in 32 bits
  far.tm_mday = 1;
  far.tm_isdst = -1;
  EXPECT_EQ(crt::mktime(&far), -1);
}

TEST_F(Clock, DesktopKeysOfWinIniComeFromTheDriver) {
  driver->desktop.wallpaper = "/usr/share/backgrounds/sea.png";
  driver->desktop.pattern = "170 85 170 85 170 85 170 85";
  driver->desktop.tile = true;
  char buf[144];
  // The result is the length without the end zero, 30 for this path. The key is found whatever its
  // case.
  EXPECT_EQ(GetProfileString("desktop", "WALLPAPER", "", buf, sizeof buf), 30);
  EXPECT_STREQ(buf, "/usr/share/backgrounds/sea.png");
  GetProfileString("Desktop", "Pattern", "", buf, 32);
  EXPECT_STREQ(buf, "170 85 170 85 170 85 170 85");
  GetProfileString("Desktop", "TileWallPaper", "", buf, 6);
  EXPECT_STREQ(buf, "1");
  // The default of 7 would show that the key was not found.
  EXPECT_EQ(GetProfileInt("Desktop", "TileWallPaper", 7), 1u);
}

// A wallpaper that is no file (the X root's pixmap) opens as an empty file whose stamp is the
// desktop's generation, so the reopen check tells a new picture under the same name.
TEST_F(Clock, TheDesktopPictureIsStampedWithTheDesktopsGeneration) {
  driver->desktop.wallpaper = platform::kDesktopPicture;
  driver->desktop.generation = 7;
  OFSTRUCT rec;
  HFILE f = OpenFile(platform::kDesktopPicture, &rec, OF_READ | OF_SHARE_DENY_NONE);
  ASSERT_NE(f, HFILE_ERROR);
  char byte = 0;
  EXPECT_EQ(_lread(f, &byte, 1), 0u) << "an empty file";
  _lclose(f);
  EXPECT_STREQ(rec.szPathName, platform::kDesktopPicture) << "no path of the current directory";
  // With OF_REOPEN the name is null and the file is taken from rec, which the first open filled.
  f = OpenFile(nullptr, &rec, OF_REOPEN | OF_VERIFY | OF_SHARE_DENY_NONE);
  ASSERT_NE(f, HFILE_ERROR) << "the same generation: unchanged";
  _lclose(f);
  driver->desktop.generation = 8;
  EXPECT_EQ(OpenFile(nullptr, &rec, OF_REOPEN | OF_VERIFY | OF_SHARE_DENY_NONE), HFILE_ERROR);
  EXPECT_EQ(rec.nErrCode, OFERR_FILE_CHANGED);
  // Opening by name records generation 8, so the verify below passes again.
  f = OpenFile(platform::kDesktopPicture, &rec, OF_READ);
  ASSERT_NE(f, HFILE_ERROR);
  _lclose(f);
  // OF_EXIST leaves no file open, so there is a 0 here and nothing to close.
  EXPECT_EQ(OpenFile(nullptr, &rec, OF_REOPEN | OF_VERIFY | OF_EXIST), 0);
  // It is the driver's: never written, made or deleted.
  for (UINT style : {UINT(OF_WRITE), UINT(OF_READWRITE), UINT(OF_CREATE), UINT(OF_DELETE)}) {
    EXPECT_EQ(OpenFile(platform::kDesktopPicture, &rec, style), HFILE_ERROR) << style;
    EXPECT_EQ(rec.nErrCode, OFERR_ACCESS_DENIED) << style;
  }
}

}  // namespace

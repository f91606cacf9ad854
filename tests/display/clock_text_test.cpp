// The texts of the clock lines and the line orders.
#include "display/clock_text.h"

#include <gtest/gtest.h>

#include "common/text_ring.h"
#include "schedule/time_snapshot.h"
#include "settings/settings_file.h"

namespace {

// Writes fixed values straight into TimeSnapshot.local, so the expected texts don't depend on the
// machine's clock. The ring and settings are reset after each test, so a TimeFormat changed in one
// test doesn't carry over to the next.
class ClockTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running without a ring.
    ASSERT_EQ(AllocateTextRing(), 1);
    SetDate(1994, 11, 25, 0);  // Sunday, 25 December 1994
  }
  void TearDown() override {
    ResetTextRing();
    ResetSettings();
  }
  // Takes the full year, but the month from 0 and the weekday from 0 for Sunday, as in struct tm.
  // The weekday isn't worked out from the date, so the caller has to pass one that fits.
  static void SetDate(int year, int month, int day, int weekday) {
    TimeSnapshot.local.tm_year = static_cast<int16_t>(year - 1900);
    TimeSnapshot.local.tm_mon = static_cast<int16_t>(month);
    TimeSnapshot.local.tm_mday = static_cast<int16_t>(day);
    TimeSnapshot.local.tm_wday = static_cast<int16_t>(weekday);
  }
  static void SetTime(int hour, int minute) {
    TimeSnapshot.local.tm_hour = static_cast<int16_t>(hour);
    TimeSnapshot.local.tm_min = static_cast<int16_t>(minute);
  }
};

TEST_F(ClockTextTest, EveryDateFormat) {
  const char* expected[6] = {"12-25-1994",  "12/25/1994",  "25-Dec-94",
                             "December 25", "Dec 25  Sun", "Sun  25-Dec"};
  for (int format = 0; format < 6; ++format)
    EXPECT_STREQ(FormatDate(static_cast<int16_t>(format)), expected[format]) << format;
}

// For 2000, 2005 and 2037 tm_year holds 100, 105 and 137, so the text needs the last two digits,
// zero included. The weekday stays 6 throughout because formats 2 and 0 don't print it.
TEST_F(ClockTextTest, TwoDigitYearIsPadded) {
  struct Case {
    int year;
    const char* text;
  } cases[] = {{2000, "1-Jan-00"}, {2005, "1-Jan-05"}, {2037, "1-Jan-37"}};
  for (const Case& c : cases) {
    SetDate(c.year, 0, 1, 6);
    EXPECT_STREQ(FormatDate(2), c.text) << c.year;
  }
  SetDate(2005, 0, 1, 6);
  EXPECT_STREQ(FormatDate(0), "1-1-2005");
}

TEST_F(ClockTextTest, NamesAndAbbreviations) {
  SetDate(2026, 4, 7, 4);  // May, Thursday
  EXPECT_STREQ(MonthName(), "May");
  EXPECT_STREQ(MonthAbbreviation(), "May");
  EXPECT_STREQ(WeekdayName(), "Thursday");
  EXPECT_STREQ(WeekdayAbbreviation(), "Thu");
  // 7 September 2026 is really a Monday; expecting Wednesday shows that the name follows tm_wday
  // and not the date.
  SetDate(2026, 8, 7, 3);
  EXPECT_STREQ(MonthName(), "September");
  EXPECT_STREQ(MonthAbbreviation(), "Sep");
  EXPECT_STREQ(WeekdayName(), "Wednesday");
  const char* months[12] = {"January", "February", "March",     "April",   "May",      "June",
                            "July",    "August",   "September", "October", "November", "December"};
  for (int m = 0; m < 12; ++m) {
    SetDate(2026, m, 1, 0);
    EXPECT_STREQ(MonthName(), months[m]);
  }
}

TEST_F(ClockTextTest, FormatsFourAndFiveUseTheAbbreviations) {
  SetDate(2026, 8, 3, 4);  // Thursday, 3 September
  EXPECT_STREQ(FormatDate(3), "September 3");
  EXPECT_STREQ(FormatDate(4), "Sep 3  Thu");
  EXPECT_STREQ(FormatDate(5), "Thu  3-Sep");
}

// Format 0 is the 12-hour clock with a suffix, 1 the same without one, and 2 the 24-hour clock.
// Midnight and noon are the edges: 0:05 reads 12:05 AM, while 12:00 is already PM.
TEST_F(ClockTextTest, HoursAndSuffixes) {
  struct Case {
    int hour, minute, format;
    const char* digits;
    int16_t suffix;
    int16_t clockHour;
  } cases[] = {
      {0, 5, 0, "12:05", kSuffixAm, 12},    {0, 5, 1, "12:05", kSuffixNone, 12},
      {0, 5, 2, "00:05", kSuffixNone, 0},   {12, 0, 0, "12:00", kSuffixPm, 12},
      {12, 0, 2, "12:00", kSuffixNone, 12}, {13, 7, 0, "1:07", kSuffixPm, 1},
      {13, 7, 1, "1:07", kSuffixNone, 1},   {13, 7, 2, "13:07", kSuffixNone, 13},
      {23, 59, 0, "11:59", kSuffixPm, 11},  {23, 59, 2, "23:59", kSuffixNone, 23},
      {11, 59, 0, "11:59", kSuffixAm, 11},  {9, 59, 1, "9:59", kSuffixNone, 9},
  };
  for (const Case& c : cases) {
    SetTime(c.hour, c.minute);
    // ClockHour takes no format argument, so the setting has to agree with the format handed to
    // FormatTime.
    DisplaySettings.TimeFormat = static_cast<uint16_t>(c.format);
    int16_t suffix = 99;
    EXPECT_STREQ(FormatTime(static_cast<int16_t>(c.format), &suffix), c.digits) << c.hour;
    EXPECT_EQ(suffix, c.suffix) << c.hour << " format " << c.format;
    EXPECT_EQ(ClockHour(), c.clockHour) << c.hour << " format " << c.format;
  }
  EXPECT_STREQ(kSuffixText[kSuffixAm], "AM");
  EXPECT_STREQ(kSuffixText[kSuffixPm], "PM");
}

TEST_F(ClockTextTest, DisplayOrders) {
  const ClockLine timeOnly[3] = {kLineTime, kLineNone, kLineNone};
  const ClockLine byDefault[3] = {kLineWeekday, kLineDate, kLineTime};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(DisplayOrderTable[3][i], timeOnly[i]);
    EXPECT_EQ(DisplayOrderTable[8][i], byDefault[i]);
  }
  EXPECT_EQ(DisplaySettings.DisplayOrder, 8);
  // Every row shows the time line once, and no line twice.
  for (const auto& row : DisplayOrderTable) {
    // Indexed by line kind. kLineNone is counted too but not checked, as it may fill several
    // places of a row.
    int counts[4] = {};
    for (ClockLine line : row) ++counts[line];
    EXPECT_EQ(counts[kLineTime], 1);
    EXPECT_LE(counts[kLineDate], 1);
    EXPECT_LE(counts[kLineWeekday], 1);
  }
}

}  // namespace

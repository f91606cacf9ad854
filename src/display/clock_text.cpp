// Texts of the clock lines, from the snapshot's broken-down local time and the display settings.
#include "display/clock_text.h"

#include <cstring>

#include "common/text_ring.h"
#include "platform/kernel.h"
#include "schedule/time_snapshot.h"
#include "settings/settings_file.h"

const ClockLine DisplayOrderTable[kDisplayOrderCount][3] = {
    {kLineDate, kLineTime, kLineNone},     // Date, Time
    {kLineDate, kLineTime, kLineWeekday},  // Date, Time, Weekday
    {kLineDate, kLineWeekday, kLineTime},  // Date, Weekday, Time
    {kLineTime, kLineNone, kLineNone},     // Time
    {kLineTime, kLineDate, kLineNone},     // Time, Date
    {kLineTime, kLineDate, kLineWeekday},  // Time, Date, Weekday
    {kLineTime, kLineWeekday, kLineNone},  // Time, Weekday
    {kLineTime, kLineWeekday, kLineDate},  // Time, Weekday, Date
    {kLineWeekday, kLineDate, kLineTime},  // Weekday, Date, Time
    {kLineWeekday, kLineTime, kLineNone},  // Weekday, Time
    {kLineWeekday, kLineTime, kLineDate},  // Weekday, Time, Date
};

const char* const kSuffixText[2] = {"AM", "PM"};

namespace {

constexpr int kMonthNameId = 446;    // + month 0..11
constexpr int kWeekdayNameId = 458;  // + weekday 0..6

// An abbreviation is the first three characters of the full name.
char* Abbreviate(char* name) {
  if (std::strlen(name) > 3) name[3] = '\0';
  return name;
}

// The shown hour for a time format: the 12-hour formats run 12, 1, ..., 11.
int16_t HourInFormat(int16_t format) {
  int16_t hour = TimeSnapshot.local.tm_hour;
  if (format == 2) return hour;
  return static_cast<int16_t>((hour + 11) % 12 + 1);
}

}  // namespace

char* MonthName() {
  return StringTableText(kMonthNameId + TimeSnapshot.local.tm_mon);
}

char* MonthAbbreviation() {
  return Abbreviate(MonthName());
}

char* WeekdayName() {
  return StringTableText(kWeekdayNameId + TimeSnapshot.local.tm_wday);
}

char* WeekdayAbbreviation() {
  return Abbreviate(WeekdayName());
}

char* FormatDate(int16_t format) {
  const auto& t = TimeSnapshot.local;
  char* text = NextTextBuffer();
  int month = t.tm_mon + 1;
  int day = t.tm_mday;
  int year = t.tm_year + 1900;
  switch (format) {
    case 1:
      wsprintf(text, "%d/%d/%d", month, day, year);
      break;
    case 2:
      wsprintf(text, "%d-%s-%02d", day, MonthAbbreviation(), year % 100);
      break;
    case 3:
      wsprintf(text, "%s %d", MonthName(), day);
      break;
    case 4:
      wsprintf(text, "%s %d  %s", MonthAbbreviation(), day, WeekdayAbbreviation());
      break;
    case 5:
      wsprintf(text, "%s  %d-%s", WeekdayAbbreviation(), day, MonthAbbreviation());
      break;
    default:
      wsprintf(text, "%d-%d-%d", month, day, year);
      break;
  }
  return text;
}

int16_t ClockHour() {
  return HourInFormat(static_cast<int16_t>(DisplaySettings.TimeFormat));
}

char* FormatTime(int16_t format, int16_t* suffix) {
  const auto& t = TimeSnapshot.local;
  char* text = NextTextBuffer();
  wsprintf(text, format == 2 ? "%02d:%02d" : "%d:%02d", static_cast<int>(HourInFormat(format)),
           static_cast<int>(t.tm_min));
  if (suffix) *suffix = format != 0 ? kSuffixNone : (t.tm_hour < 12 ? kSuffixAm : kSuffixPm);
  return text;
}

// Texts of the clock's date, time and weekday lines, and the order in which the lines stand.
#pragma once

#include <cstdint>

// The kind of a clock line.
using ClockLine = int16_t;
constexpr ClockLine kLineNone = 0;
constexpr ClockLine kLineDate = 1;
constexpr ClockLine kLineTime = 2;
constexpr ClockLine kLineWeekday = 3;

constexpr int kDisplayOrderCount = 11;

// Indexed by the DisplayOrder setting: the shown lines from top to bottom, 0 filling the row.
extern const ClockLine DisplayOrderTable[kDisplayOrderCount][3];

// Which suffix follows the time digits: an index into the "AM"/"PM" pair, or none.
constexpr int16_t kSuffixNone = -1;
constexpr int16_t kSuffixAm = 0;
constexpr int16_t kSuffixPm = 1;
extern const char* const kSuffixText[2];

// Each text lives in a TextRing buffer: use or copy it before ten further ring requests.
char* MonthName();
char* MonthAbbreviation();
char* WeekdayName();
char* WeekdayAbbreviation();
char* FormatDate(int16_t format);

// The hour as shown: 1..12 in the 12-hour formats, 0..23 in the 24-hour format.
int16_t ClockHour();

// The digits of the time line in the given format; *suffix (when given) tells which suffix
// follows them.
char* FormatTime(int16_t format, int16_t* suffix);

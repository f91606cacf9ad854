// The ring of scratch texts and the text helpers over it.
#include "common/text_ring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <stdlib.h>

#include "alarms/alarm_store.h"
#include "alarms/alarm_table.h"
#include "app/clock_window.h"
#include "common/app_state.h"
#include "display/clock_text.h"
#include "platform/kernel.h"
#include "schedule/time_snapshot.h"
#include "settings/settings_file.h"

namespace {

// The ring is a global that needs no window or session. It is reset before it is allocated, so
// each test begins at offset 0 with fresh buffers.
class TextRingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAppState();
    ResetTextRing();
    ASSERT_EQ(AllocateTextRing(), 1);
  }
  void TearDown() override { ResetTextRing(); }
};

TEST_F(TextRingTest, HandsOutByte256FirstByte0TenthAndRepeatsAfterTen) {
  char* buffers[11];
  for (char*& b : buffers) b = NextTextBuffer();
  // The offset moves on before a buffer is handed out. Call k therefore gets byte 256 * k modulo
  // 2560: the ninth gets 2304, the tenth 0, and the eleventh 256 again.
  EXPECT_EQ(buffers[0] - TextRing.block, 256);
  EXPECT_EQ(buffers[8] - TextRing.block, 2304);
  EXPECT_EQ(buffers[9] - TextRing.block, 0);
  EXPECT_EQ(buffers[10], buffers[0]);
  for (int i = 0; i < 10; ++i) {
    for (int j = i + 1; j < 10; ++j) EXPECT_NE(buffers[i], buffers[j]);
  }
}

TEST_F(TextRingTest, StartsZeroFilled) {
  for (int i = 0; i < kTextRingBuffers * kTextBufferSize; ++i) ASSERT_EQ(TextRing.block[i], 0);
}

TEST_F(TextRingTest, StringTableTextLoadsByIdAndMissingIdsGiveEmptyTextInANewBuffer) {
  struct Case {
    int id;
    const char* text;
  };
  const Case cases[] = {
      {469, "TrueType must be enabled to use this program"},
      {264, "Hour, 1 to 12"},
      {0, ""},
      {300, ""},
      {9999, ""},
  };
  char* previous = TextRing.block + TextRing.offset;
  for (const Case& c : cases) {
    // Fills the buffer that comes next, so an empty result shows that the text was cleared and not
    // merely found empty.
    strcpy(TextRing.block + ((TextRing.offset + 256) % 2560), "left over");
    char* text = StringTableText(c.id);
    EXPECT_STREQ(text, c.text) << c.id;
    // The new text lies one buffer further on, or at the start of the block after a wrap. A
    // missing id uses up a buffer too.
    EXPECT_EQ(text - previous == 256 || text == TextRing.block, true) << "a buffer is used";
    previous = text;
  }
}

TEST(StripSpaces, RemovesOnlySpacesInPlace) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Tabs are kept, and spaces go wherever they stand, not only at the ends.
  const Case cases[] = {
      {"", ""}, {"   ", ""}, {" a b  c ", "abc"}, {"a\tb", "a\tb"}, {"- c", "-c"},
  };
  for (const Case& c : cases) {
    char text[32];
    strcpy(text, c.in);
    EXPECT_EQ(StripSpaces(text), text);
    EXPECT_STREQ(text, c.out) << '"' << c.in << '"';
  }
}

TEST(ParseCommandLine, OnlyALeadingDashOrSlashCSetsRecapture) {
  struct Case {
    const char* line;
    uint16_t recapture;
  };
  // Spaces are ignored and either case of C will do, but the dash or slash must come first: "x -c"
  // doesn't count.
  const Case cases[] = {
      {"/C", 1}, {"- c", 1}, {"-c anything", 1}, {"  /c", 1}, {"-C", 1},
      {"-x", 0}, {"c", 0},   {"x -c", 0},        {"", 0},     {"/", 0},
  };
  for (const Case& c : cases) {
    // The flag would otherwise stay set from the case before.
    ResetAppState();
    ParseCommandLine(c.line);
    EXPECT_EQ(AppState.recaptureOnPaint, c.recapture) << '"' << c.line << '"';
  }
}

TEST(ParseCommandLine, LooksAtNoMoreThan255Characters) {
  ResetAppState();
  std::string line(300, ' ');
  // The option starts at character 301, beyond the 255 that are read.
  line += "-c";
  ParseCommandLine(line.c_str());
  EXPECT_EQ(AppState.recaptureOnPaint, 0);
  ParseCommandLine(nullptr);
  EXPECT_EQ(AppState.recaptureOnPaint, 0);
}

// Every text the program formats into a ring buffer, over the longest expansions its formats
// can take: each date format, time format and alarm description on every day of a year (all
// month and weekday names), with a snooze, in both hour formats, and the longest key name.
TEST_F(TextRingTest, EveryFormattedTextFitsItsBuffer) {
  // Makes the times below fall on the same calendar days whatever zone the machine is in.
  setenv("TZ", "UTC", 1);
  ResetSettings();
  size_t longest = 0;
  auto check = [&](const char* text, const char* what) {
    // strnlen stops at the buffer's size, so a text without an end inside its buffer counts as 256
    // and fails.
    size_t n = strnlen(text, kTextBufferSize);
    ASSERT_LT(n, size_t(kTextBufferSize)) << what;
    longest = std::max(longest, n);
  };
  constexpr int32_t kYear2037 = 2114380800;  // 2037-01-01, the widest year before 2038
  for (int day = 0; day < 366; ++day) {
    // The last second of each day. The largest value, for day 365, is 2,146,003,199 and still fits
    // a signed 32-bit time.
    const int32_t when = kYear2037 + day * 86400 + 23 * 3600 + 59 * 60 + 59;
    // The formatters read this snapshot, so it has to be taken before they are called.
    TakeTimeSnapshotAt(when);
    for (int16_t format = 0; format <= 5; ++format) check(FormatDate(format), "date");
    for (int16_t format = 0; format <= 2; ++format) {
      int16_t suffix = 0;
      check(FormatTime(format, &suffix), "time");
      DisplaySettings.TimeFormat = format;
      AlarmSlot slot{};
      ClearSlot(&slot);
      slot.oneShot = when;
      slot.snoozeUntil = when;
      check(DescribeSlot(&slot), "one-time alarm");
      for (int16_t frequency = 1; frequency <= 9; ++frequency) {
        // Clears what the previous round set, so that a one-time alarm's fields don't linger in a
        // recurring one.
        ClearSlot(&slot);
        slot.frequency = frequency;
        slot.minuteOfDay = 23 * 60 + 59;
        slot.nextDue = when;
        slot.snoozeUntil = when;
        check(DescribeSlot(&slot), "recurring alarm");
      }
    }
  }
  AlarmSlot last{};
  lstrcpy(last.keySuffix, "29");
  for (const char* name : {"Perpetual", "NextAlarm", "OneShot", "Snooze", "Reminder", "WaveFile"})
    check(SlotKeyName(name, &last), name);
  // The year hint goes into a buffer of 128.
  char hint[kWsprintfLimit];
  // The local buffer has the size of wsprintf's own limit, so a hint too long for 128 is measured
  // here without overrunning it.
  EXPECT_LT(wsprintf(hint, StringTableText(277), 2037), 128);
  // Guards the checks above, which empty texts would pass as well.
  EXPECT_GT(longest, 20u) << "the long texts were made";
}

}  // namespace

/*
 * Checks the text formatting and string functions of the platform layer, mostly by exact output.
 * Formatting cases sit in a table and run through one helper, which also compares the returned
 * length with the text. Limits are tested by filling a buffer with '#' first, so that a byte
 * written too far shows up as a changed mark. A short test of two system queries closes the file.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/kernel.h"

namespace {

struct FormatCase {
  const char* format;
  // Each case passes arguments of its own types, so it brings a function that makes the call. The
  // lambdas capture nothing and so convert to this plain pointer.
  std::string (*run)(const char* format);
  const char* expected;
};

template <class... A>
std::string Format(const char* format, A... args) {
  // The spare 64 bytes lie beyond the most that wsprintf may write.
  char out[kWsprintfLimit + 64];
  int n = wsprintf(out, format, args...);
  EXPECT_EQ(n, static_cast<int>(std::string(out).size()));
  return out;
}

TEST(Wsprintf, ConversionsWidthsPaddingAndAlignment) {
  // Two rows are easy to misread: %05d counts the sign in its width, giving "-0042", and -25536 as
  // a 32-bit unsigned number is 4294967296 - 25536 = 4294941760.
  const FormatCase cases[] = {
      {"%d", [](const char* f) { return Format(f, -42); }, "-42"},
      {"%5d|", [](const char* f) { return Format(f, 42); }, "   42|"},
      {"%-5d|", [](const char* f) { return Format(f, 42); }, "42   |"},
      {"%05d", [](const char* f) { return Format(f, -42); }, "-0042"},
      {"%02d:%02d", [](const char* f) { return Format(f, 7, 5); }, "07:05"},
      {"%u", [](const char* f) { return Format(f, 40000u); }, "40000"},
      {"%u", [](const char* f) { return Format(f, static_cast<unsigned>(-25536)); }, "4294941760"},
      {"%ld", [](const char* f) { return Format(f, static_cast<LONG>(-2147483647 - 1)); },
       "-2147483648"},
      {"%lu", [](const char* f) { return Format(f, static_cast<DWORD>(12632256)); }, "12632256"},
      {"%x", [](const char* f) { return Format(f, 0xBEEFu); }, "beef"},
      {"%04X", [](const char* f) { return Format(f, 0xAu); }, "000A"},
      {"%#x", [](const char* f) { return Format(f, 255u); }, "0xff"},
      {"%c%c", [](const char* f) { return Format(f, 'o', 'k'); }, "ok"},
      {"[%s]", [](const char* f) { return Format(f, "text"); }, "[text]"},
      {"[%6s]", [](const char* f) { return Format(f, "ab"); }, "[    ab]"},
      {"[%-6s]", [](const char* f) { return Format(f, "ab"); }, "[ab    ]"},
      {"[%.2s]", [](const char* f) { return Format(f, "abcdef"); }, "[ab]"},
      {"100%%", [](const char* f) { return Format(f, 0); }, "100%"},
      {"Year, %d to 2037", [](const char* f) { return Format(f, 2026); }, "Year, 2026 to 2037"},
  };
  for (const FormatCase& c : cases) EXPECT_EQ(c.run(c.format), c.expected) << c.format;
}

TEST(Wsprintf, NeverWritesPast1024Bytes) {
  std::string longText(3000, 'x');
  char out[kWsprintfLimit + 256];
  std::memset(out, '#', sizeof out);
  int n = wsprintf(out, "%s and %s %d", longText.c_str(), longText.c_str(), 5);
  // 1023 characters and the end zero fill the limit exactly, so the zero is at index 1023 and the
  // marks begin at 1024.
  EXPECT_EQ(n, kWsprintfLimit - 1);
  EXPECT_EQ(out[kWsprintfLimit - 1], 0);
  for (size_t i = kWsprintfLimit; i < sizeof out; ++i) ASSERT_EQ(out[i], '#') << i;
  // A huge width is cut the same way.
  std::memset(out, '#', sizeof out);
  n = wsprintf(out, "%99999d", 1);
  EXPECT_EQ(n, kWsprintfLimit - 1);
  EXPECT_EQ(out[kWsprintfLimit], '#');
}

TEST(Lstr, CopyNCutsAndAlwaysEndsTheText) {
  char buf[8];
  std::memset(buf, '#', sizeof buf);
  // The count includes the end zero: 5 copies four letters and puts the zero at index 4, leaving
  // index 5 alone.
  lstrcpyn(buf, "abcdefghijkl", 5);
  EXPECT_STREQ(buf, "abcd");
  EXPECT_EQ(buf[5], '#');
  lstrcpyn(buf, "ab", 8);
  EXPECT_STREQ(buf, "ab");
  lstrcpyn(buf, "zz", 0);
  EXPECT_STREQ(buf, "ab") << "n 0 writes nothing";
}

TEST(Lstr, CompareCopyConcatenateAndLength) {
  EXPECT_EQ(lstrcmpi("(None)", "(none)"), 0);
  // Case is ignored before ordering. By character code 'a' is 97 and 'A' 65, which would put "abc"
  // after "ABD".
  EXPECT_LT(lstrcmpi("abc", "ABD"), 0);
  EXPECT_GT(lstrcmpi("abcd", "ABC"), 0);
  EXPECT_NE(lstrcmp("abc", "ABC"), 0);
  EXPECT_EQ(lstrcmp("abc", "abc"), 0);
  char buf[16];
  lstrcpy(buf, "Quor");
  lstrcat(buf, "vel");
  EXPECT_STREQ(buf, "Quorvel");
  EXPECT_EQ(lstrlen(buf), 7);
  // A null text counts as empty.
  EXPECT_EQ(lstrlen(nullptr), 0);
}

TEST(System, RetailSystemHasNoDebugInfoAndTheTaskIsStable) {
  WINDEBUGINFO info;
  EXPECT_FALSE(GetWinDebugInfo(&info, WDI_OPTIONS));
  EXPECT_TRUE(GetCurrentTask());
  // Asked twice, because the task handle must stay the same between calls.
  EXPECT_EQ(GetCurrentTask(), GetCurrentTask());
}

}  // namespace

// The compiled-in program resources: string table order and texts, voice names, icon.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "resources/clock_icon.h"
#include "resources/string_table.h"
#include "resources/voice_names.h"

namespace {

// Checks the data compiled into the program: the string table by id, the packed list of voice
// names, and the icon both as pixels and as an ICO file. The string tests share this linear
// search, which does not rely on the table being sorted and returns null for an id that is absent.
// The icon tests look at the same spots in both forms, so the two have to agree there.
const char* FindString(unsigned id) {
  for (size_t i = 0; i < resources::kStringTableCount; ++i) {
    if (resources::kStringTable[i].id == id) return resources::kStringTable[i].text;
  }
  return nullptr;
}

TEST(StringTable, IdsAreSortedUniqueAndInRange) {
  ASSERT_GT(resources::kStringTableCount, 0u);
  for (size_t i = 0; i < resources::kStringTableCount; ++i) {
    EXPECT_GE(resources::kStringTable[i].id, 256u);
    EXPECT_LE(resources::kStringTable[i].id, 469u);
    // Below 256 characters, a text fits a 256-byte buffer together with its final zero.
    EXPECT_LT(std::strlen(resources::kStringTable[i].text), 256u);
    if (i > 0) {
      // Strictly less covers two rules at once: ascending order and no id twice.
      EXPECT_LT(resources::kStringTable[i - 1].id, resources::kStringTable[i].id);
    }
  }
}

TEST(StringTable, FindsQuotedTexts) {
  struct Case {
    unsigned id;
    const char* text;
  };
  const Case cases[] = {
      {256, "Readies the screen to add another alarm"},
      {265, "Hour, 0 to 23"},
      {277, "Year, %d to 2037"},
      {372, "Weekday's (Monday-Friday)"},
      {393, "12 Midnight"},
      {405, "12 Noon"},
      {416, "11 PM"},
      {422, "Wave Files(*.WAV)|*.wav|"},
      {433, "Weekday, Time, Date"},
      {457, "December"},
      {464, "Saturday"},
      {465, "10:00\t12:59"},
      {468, "At least one TrueType font must be installed to use this program"},
      {469, "TrueType must be enabled to use this program"},
  };
  for (const Case& c : cases) {
    const char* found = FindString(c.id);
    // An absent id gives null, so the test stops here before the comparison and names the id.
    ASSERT_NE(found, nullptr) << c.id;
    EXPECT_STREQ(found, c.text) << c.id;
  }
}

TEST(StringTable, HasNoTextForControlsWithoutHints) {
  // 255 and 470 lie just outside the range of ids; 273, 300, 311 and 383 are gaps within it.
  for (unsigned id : {0u, 255u, 273u, 300u, 311u, 383u, 470u}) EXPECT_EQ(FindString(id), nullptr);
}

TEST(VoiceNames, HoldsTheGeneralMidiProgramsInOrder) {
  const char* p = resources::kVoiceNames;
  const char* end = resources::kVoiceNames + resources::kVoiceNamesSize;
  std::string names[resources::kVoiceCount];
  int count = 0;
  // The names lie one after another, each closed by a zero byte, so the next starts strlen + 1
  // further: 21 bytes after "Acoustic Grand Piano". An empty name or the end of the data stops the
  // walk, and the count keeps it within the array.
  while (p < end && *p && count < resources::kVoiceCount) {
    names[count++] = p;
    p += std::strlen(p) + 1;
  }
  ASSERT_EQ(count, 128);
  EXPECT_EQ(names[0], "Acoustic Grand Piano");
  EXPECT_EQ(names[19], "Church Organ");
  EXPECT_EQ(names[56], "Trumpet");
  EXPECT_EQ(names[127], "Gunshot");
}

TEST(ClockIcon, IsARoundFaceOnAClearBackground) {
  auto at = [](int x, int y) {
    return resources::kClockIconPixels[y * resources::kClockIconSize + x];
  };
  // Alpha is the top byte of a pixel: 0 is clear, 0xFF opaque.
  EXPECT_EQ(at(0, 0) >> 24, 0u);
  EXPECT_EQ(at(31, 31) >> 24, 0u);
  EXPECT_EQ(at(8, 20), 0xFFFFFFFFu);   // the face
  EXPECT_EQ(at(0, 15) >> 24, 0xFFu);   // the rim reaches the edge
  EXPECT_NE(at(15, 15), 0xFFFFFFFFu);  // the hub
}

}  // namespace

namespace {

TEST(ClockIcon, IsStoredAsAnIcoFileWithItsMask) {
  const auto& f = resources::kClockIconFile;
  // The numbers in an ICO file are stored low byte first.
  auto u16 = [&](int at) { return f[at] | (f[at + 1] << 8); };
  auto u32 = [&](int at) { return static_cast<uint32_t>(u16(at) | (u16(at + 2) << 16)); };
  EXPECT_EQ(u16(0), 0);
  EXPECT_EQ(u16(2), 1);
  EXPECT_EQ(u16(4), 1);
  EXPECT_EQ(f[6], 32);
  EXPECT_EQ(u16(12), 32);
  // The image data follows a 6-byte header and one 16-byte directory entry, so it starts at 22 and
  // has to reach exactly to the end of the file.
  EXPECT_EQ(u32(14) + 22, f.size());
  EXPECT_EQ(u32(22), 40u);
  EXPECT_EQ(u32(22 + 8), 64u);  // XOR and AND images
  // Rows are stored bottom-up: the top-left corner is the first byte of the last row.
  const int bits = 22 + 40;
  // The mask comes after 32 rows of 32 four-byte pixels: 62 + 4096 = 4158. Its rows take 4 bytes,
  // one bit a pixel.
  const int maskAt = bits + 32 * 32 * 4;
  const int topRow = 31;
  EXPECT_EQ(f[maskAt + topRow * 4] & 0x80, 0x80) << "the corner is transparent";
  // Row 20 from the top is row 11 from the bottom, so the pixel (8, 20) starts at 62 + (11 * 32 +
  // 8) * 4 = 1502.
  const int faceRow = 31 - 20;  // the pixel (8, 20) is white and opaque
  EXPECT_EQ(f[bits + (faceRow * 32 + 8) * 4 + 0], 0xFF);
  EXPECT_EQ(f[bits + (faceRow * 32 + 8) * 4 + 3], 0xFF);
  // Column 8 is the highest bit of the row's second mask byte; a cleared bit means opaque.
  EXPECT_EQ(f[maskAt + faceRow * 4 + 1] & (0x80 >> 0), 0);
}

}  // namespace

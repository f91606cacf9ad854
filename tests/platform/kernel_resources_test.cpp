/*
 * Tests how strings and binary items are looked up in the installed resource set. The fixture
 * installs a small set of its own and removes it afterwards, which brings the program's set back
 * into use. An item is reached in steps, each needing the result of the one before: find, load,
 * lock, and finally free. The last test manages the sets itself, since it is about which of them
 * is in force.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/kernel.h"
#include "platform/resources.h"
#include "resources/resources.h"

namespace {

// Texts laid end to end, each with its own zero. The literal adds one more, which sizeof counts,
// so the item ends in two zeros.
const char kVoices[] = "Acoustic Grand Piano\0Bright Acoustic Piano\0";
const platform::StringResource kStrings[] = {{256, "Quorvel"}, {277, "Year, %d to 2037"}};
const platform::ResourceItem kItems[] = {
    {10, 362, kVoices, sizeof kVoices},
    {14, 360, "icon", 4},
};
// The counts stand beside their arrays and must be changed with them.
const platform::ResourceSet kSet = {kStrings, 2, kItems, 2};

struct Resources : ::testing::Test {
  void SetUp() override { platform::InstallResourceSet(&kSet); }
  void TearDown() override {
    platform::InstallResourceSet(nullptr);
    platform::FailNthResourceCreation(0);
  }
};

TEST_F(Resources, LoadStringCopiesCutsAndReportsMissingIds) {
  char buf[256];
  EXPECT_EQ(LoadString(HINSTANCE(), 256, buf, sizeof buf), 7);
  EXPECT_STREQ(buf, "Quorvel");
  // The size includes the end zero: 5 leaves room for the four letters of "Year", and 4 is
  // returned.
  EXPECT_EQ(LoadString(HINSTANCE(), 277, buf, 5), 4);
  EXPECT_STREQ(buf, "Year");
  EXPECT_EQ(LoadString(HINSTANCE(), 999, buf, sizeof buf), 0);
  // A missing id also empties the buffer, which still held "Year".
  EXPECT_STREQ(buf, "");
}

TEST_F(Resources, FindLoadLockUnlockFreeAnRcdataItem) {
  HRSRC found = FindResource(HINSTANCE(), MAKEINTRESOURCE(362), RT_RCDATA);
  ASSERT_TRUE(found);
  EXPECT_EQ(SizeofResource(HINSTANCE(), found), sizeof kVoices);
  HGLOBAL loaded = LoadResource(HINSTANCE(), found);
  ASSERT_TRUE(loaded);
  auto* bytes = static_cast<const char*>(LockResource(loaded));
  ASSERT_NE(bytes, nullptr);
  EXPECT_STREQ(bytes, "Acoustic Grand Piano");
  // One past the first text's zero is where the second begins.
  EXPECT_STREQ(bytes + std::strlen(bytes) + 1, "Bright Acoustic Piano");
  // False means that no lock is left, as LockResource took just one.
  EXPECT_FALSE(GlobalUnlock(loaded));
  EXPECT_FALSE(FreeResource(loaded));
  EXPECT_EQ(LockResource(loaded), nullptr) << "freed";
}

TEST_F(Resources, UnknownIdsTypesAndNamesAreNotFound) {
  EXPECT_FALSE(FindResource(HINSTANCE(), MAKEINTRESOURCE(362), RT_DIALOG));
  EXPECT_FALSE(FindResource(HINSTANCE(), MAKEINTRESOURCE(361), RT_RCDATA));
  EXPECT_FALSE(FindResource(HINSTANCE(), "VOICES", RT_RCDATA));
  EXPECT_TRUE(FindResource(HINSTANCE(), MAKEINTRESOURCE(360), RT_GROUP_ICON));
}

TEST_F(Resources, LoadingCountsAsAnAllocationForFaultInjection) {
  HRSRC found = FindResource(HINSTANCE(), MAKEINTRESOURCE(362), RT_RCDATA);
  // Set after the lookup, so that the load is the first creation counted. The second load is
  // number 2 and succeeds.
  platform::FailNthResourceCreation(1);
  EXPECT_FALSE(LoadResource(HINSTANCE(), found));
  HGLOBAL loaded = LoadResource(HINSTANCE(), found);
  EXPECT_TRUE(loaded);
  FreeResource(loaded);
}

// The program's set serves until a test installs another and again after; without one the
// platform has no resources at all.
TEST(ProgramResources, AreTheOnesHandedOverAndNoneWithoutAProgram) {
  const platform::StringResource strings[] = {{300, "program"}};
  const platform::ResourceSet program = {strings, 1, nullptr, 0};
  char buf[32];
  platform::SetProgramResources(&program);
  EXPECT_EQ(LoadString(HINSTANCE(), 300, buf, sizeof buf), 7);
  platform::InstallResourceSet(&kSet);
  // An installed set replaces the program's instead of adding to it, so 300 is gone while 256 is
  // found.
  EXPECT_EQ(LoadString(HINSTANCE(), 300, buf, sizeof buf), 0);
  EXPECT_EQ(LoadString(HINSTANCE(), 256, buf, sizeof buf), 7);
  platform::InstallResourceSet(nullptr);
  EXPECT_EQ(LoadString(HINSTANCE(), 300, buf, sizeof buf), 7);
  platform::SetProgramResources(nullptr);
  EXPECT_EQ(LoadString(HINSTANCE(), 300, buf, sizeof buf), 0);
  EXPECT_FALSE(FindResource(HINSTANCE(), MAKEINTRESOURCE(360), RT_GROUP_ICON));
  // Hands the real program's resources over again, as the null above would otherwise remain for
  // tests that run later.
  resources::InstallProgram();
  EXPECT_TRUE(FindResource(HINSTANCE(), MAKEINTRESOURCE(360), RT_GROUP_ICON));
}

}  // namespace

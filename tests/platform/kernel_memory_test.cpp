/*
 * Exercises local and global memory blocks through their handles: allocation, locking, resizing
 * and freeing, along with the switch that makes a chosen creation fail. The switch and its count
 * are shared by the whole process, so the fixture turns it off after each test. Tests that use it
 * set it just before the creation that should fail.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "internal/fault_injection.h"
#include "platform/kernel.h"

namespace {

struct FaultSwitchOff : ::testing::Test {
  void TearDown() override { platform::FailNthResourceCreation(0); }
};

using Memory = FaultSwitchOff;

TEST_F(Memory, ZeroInitialisedBlocksAreZeroAndKeepTheirSize) {
  HLOCAL local = LocalAlloc(LPTR, 2560);
  ASSERT_TRUE(local);
  auto* bytes = static_cast<unsigned char*>(LocalLock(local));
  ASSERT_NE(bytes, nullptr);
  for (int i = 0; i < 2560; ++i) ASSERT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(LocalSize(local), 2560u);
  // Freeing returns a null handle on success and the handle itself on failure, so false is the
  // good result here.
  EXPECT_FALSE(LocalFree(local));
  EXPECT_EQ(LocalLock(local), nullptr) << "a freed handle names no block";
  EXPECT_EQ(LocalFree(local), local) << "freeing twice fails";
}

TEST_F(Memory, MovableGlobalBlocksCountTheirLocks) {
  HGLOBAL g = GlobalAlloc(GHND, 100);
  ASSERT_TRUE(g);
  void* first = GlobalLock(g);
  void* second = GlobalLock(g);
  EXPECT_EQ(first, second);
  EXPECT_TRUE(GlobalUnlock(g)) << "still locked once";
  // Unlock tells whether locks remain: two locks go to one, which is true, then to none, which is
  // false.
  EXPECT_FALSE(GlobalUnlock(g)) << "now unlocked";
  EXPECT_FALSE(GlobalFree(g));
}

TEST_F(Memory, ReAllocKeepsTheContentAndZeroesTheGrowth) {
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, 4);
  std::memcpy(GlobalLock(g), "abcd", 4);
  GlobalUnlock(g);
  ASSERT_EQ(GlobalReAlloc(g, 64, GMEM_MOVEABLE | GMEM_ZEROINIT), g);
  // The block is locked anew because a movable block may have another address after growing, even
  // under the same handle.
  auto* bytes = static_cast<char*>(GlobalLock(g));
  EXPECT_EQ(std::memcmp(bytes, "abcd", 4), 0);
  for (int i = 4; i < 64; ++i) EXPECT_EQ(bytes[i], 0);
  EXPECT_EQ(GlobalSize(g), 64u);
  GlobalFree(g);
}

TEST_F(Memory, FaultInjectionFailsExactlyTheNthCreationAndNoOther) {
  for (uint32_t n : {1u, 2u, 5u}) {
    platform::FailNthResourceCreation(n);
    std::vector<HGLOBAL> made;
    for (uint32_t i = 1; i <= 8; ++i) {
      // Alternate local, global and a drawing-object creation: all share one count.
      bool ok;
      // Creations 3 and 6 are the drawing kind, 1, 4 and 7 local, the rest global. So n = 5 must
      // fail a global block.
      if (i % 3 == 0) {
        ok = platform::internal::CountResourceCreation();
      } else if (i % 3 == 1) {
        HLOCAL l = LocalAlloc(LMEM_FIXED, 16);
        ok = bool(l);
        if (l) LocalFree(l);
      } else {
        HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, 16);
        ok = bool(g);
        if (g) GlobalFree(g);
      }
      EXPECT_EQ(ok, i != n) << "creation " << i << " with the switch at " << n;
    }
    // The failed creation is counted too, and setting the switch restarts the count; otherwise the
    // second round would end at 16.
    EXPECT_EQ(platform::ResourceCreationCount(), 8u);
  }
}

TEST_F(Memory, SwitchOffFailsNothing) {
  platform::FailNthResourceCreation(0);
  for (int i = 0; i < 100; ++i) {
    HLOCAL l = LocalAlloc(LMEM_MOVEABLE, 8);
    ASSERT_TRUE(l) << i;
    LocalFree(l);
  }
}

TEST_F(Memory, AFailedReAllocKeepsTheBlock) {
  HLOCAL l = LocalAlloc(LMEM_MOVEABLE, 8);
  std::memcpy(LocalLock(l), "1234567", 8);
  LocalUnlock(l);
  // The block above was made before this, so the resize is creation 1.
  platform::FailNthResourceCreation(1);
  EXPECT_FALSE(LocalReAlloc(l, 4096, LMEM_MOVEABLE));
  EXPECT_EQ(LocalSize(l), 8u);
  EXPECT_STREQ(static_cast<char*>(LocalLock(l)), "1234567");
  LocalFree(l);
}

}  // namespace

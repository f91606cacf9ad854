/*
 * Checks that packed message words keep a full 32-bit handle in the low half and a code in the
 * high one, and that bitmap handles survive conversion to HGDIOBJ.
 */
#include <gtest/gtest.h>

#include "platform/types.h"

TEST(Types, MessageWordsPackHandlesAndCodesInTheirHalves) {
  HWND w(0x12345678u);
  LPARAM l = MAKELPARAM(w.value, 0x0300);
  EXPECT_EQ(LOWORD(l), 0x12345678u);
  EXPECT_EQ(HIWORD(l), 0x0300u);
  EXPECT_EQ((HWND)LOWORD(l), w);
  DWORD extent = MAKELONG(640, 200);
  EXPECT_EQ(LOWORD(extent), 640);
  EXPECT_EQ(HIWORD(extent), 200);
}

TEST(Types, HandlesConvertFromZeroAndToTheGenericObject) {
  HBITMAP none = 0;
  EXPECT_FALSE(none);
  HBITMAP bmp(7u);
  HGDIOBJ obj = bmp;
  EXPECT_EQ((HBITMAP)obj, bmp);
  EXPECT_TRUE(obj == HGDIOBJ(bmp));
}

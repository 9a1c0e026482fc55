/*
 * StrRef length counts to the first NUL or the array's end, an empty StrRef has length 0, and
 * StrVar high is the last index.
 */
#include "base/BaseTypes.h"

#include <gtest/gtest.h>

TEST(BaseTypes, LengthStopsAtNulOrArrayEnd) {
  char full[4] = {'A', 'B', 'C', 'D'};
  char part[8] = "AB";
  EXPECT_EQ(StrRef(full).length(), 4);
  EXPECT_EQ(StrRef(part).length(), 2);
  EXPECT_EQ(StrRef("xyz").length(), 3);
  EXPECT_EQ(StrRef().length(), 0);
  EXPECT_EQ(StrVar(part).high, 7);
}

/*
 * Checks the fixed-array string routines on GuardedText arrays of high + 1 characters, whose
 * guards catch any write past the end. A result that fills the array exactly gets no NUL. Longer
 * results are cut or refused depending on the routine, and positions outside the text are refused.
 * Comparison is by unsigned byte, and case folding touches only ASCII letters.
 */
#include "base/Strings.h"

#include "base/tests/GuardedText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

TEST(Strings, AssignConcatInsertCutAsTheRulesSay) {
  enum class Op { Assign, Concat, Insert };
  struct Case {
    Op op;
    int32_t high;
    std::string before;
    const char* src;
    int32_t pos;
    std::string want;
  };
  // Assign cuts to the array, and high 0 keeps only the NUL. Concat writes only after the first
  // NUL, so "ABC" with its NUL in high 3 gains nothing, and a full array without a NUL is left
  // alone. Insert keeps the head, then the source, then as much of the tail as fits: "xyz" at 0
  // into "abcd" with high 5 gives "xyzab". A pos equal to the length appends; a pos past it or
  // below 0 changes nothing.
  const Case cases[] = {
      {Op::Assign, 3, "", "ABCDEFG", 0, "ABCD"},
      {Op::Assign, 4, "", "ABCDEFG", 0, Z("ABCD")},
      {Op::Assign, 9, "", "ABCDEFG", 0, Z("ABCDEFG")},
      {Op::Assign, 4, "", "ABCDE", 0, Z("ABCD")},
      {Op::Assign, 3, "", "AB", 0, Z("AB")},
      {Op::Assign, 0, "", "AB", 0, Z("")},
      {Op::Concat, 3, Z("AB"), "XYZ", 0, Z("ABX")},
      {Op::Concat, 3, Z("ABC"), "XYZ", 0, Z("ABC")},
      {Op::Concat, 3, "ABCD", "XYZ", 0, "ABCD"},
      {Op::Concat, 9, Z("AB"), "", 0, Z("AB")},
      {Op::Concat, 9, Z(""), "XYZ", 0, Z("XYZ")},
      {Op::Insert, 10, Z("abc"), "xy", 1, Z("axybc")},
      {Op::Insert, 5, Z("abcd"), "xyz", 0, Z("xyzab")},
      {Op::Insert, 5, Z("abcd"), "xyz", 3, Z("abcxy")},
      {Op::Insert, 5, Z("abcd"), "xyz", 4, Z("abcdx")},
      {Op::Insert, 10, Z("abc"), "xy", 3, Z("abcxy")},
      {Op::Insert, 10, Z("abc"), "xy", 4, Z("abc")},
      {Op::Insert, 10, Z("abc"), "xy", -1, Z("abc")},
      {Op::Insert, 10, Z("abc"), "", 1, Z("abc")},
      {Op::Insert, 3, "abcd", "x", 1, Z("axb")},
  };
  for (const Case& c : cases) {
    GuardedText slot(c.high, c.before);
    switch (c.op) {
      case Op::Assign: Assign_Strings(slot.var(), StrRef::FromC(c.src)); break;
      case Op::Concat: Concat_Strings(slot.var(), StrRef::FromC(c.src)); break;
      case Op::Insert: Insert_Strings(slot.var(), StrRef::FromC(c.src), c.pos); break;
    }
    SCOPED_TRACE(std::string("src=") + c.src + " high=" + std::to_string(c.high) + " pos=" + std::to_string(c.pos));
    EXPECT_EQ(slot.text(), c.want);
    EXPECT_TRUE(slot.guardsIntact());
  }
}

TEST(Strings, AssignFromLiteralFillsFourCharacterCode) {
  char code[4];
  // Four characters fill a four-character array with no NUL, as a type code needs.
  Assign_Strings(code, "TEXT");
  EXPECT_EQ(std::string(code, 4), "TEXT");
}

TEST(Strings, DeleteSubstringExtractRefuseRangesPastTheEnd) {
  enum class Op { Del, Sub, Extract };
  struct Case {
    Op op;
    const char* src;
    int32_t dstHigh;
    int32_t pos;
    int32_t count;
    std::string wantDst;
    std::string wantSrc;
  };
  // A range past the end is refused whole, not clipped: deleting 3 from pos 2 of "abcd" would
  // reach position 5, so nothing changes. When Substring or Extract refuses, it empties the
  // destination. Substring cuts its piece to high + 1 characters, but Extract refuses a piece that
  // does not fit and leaves the source whole.
  const Case cases[] = {
      {Op::Del, "abcd", 0, 2, 3, "", Z("abcd")},
      {Op::Del, "abcd", 0, 1, 2, "", Z("ad")},
      {Op::Del, "abcd", 0, 2, 2, "", Z("ab")},
      {Op::Del, "abcd", 0, -1, 2, "", Z("abcd")},
      {Op::Del, "abcd", 0, 0, 0, "", Z("abcd")},
      {Op::Sub, "abcde", 9, 1, 4, Z("bcde"), Z("abcde")},
      {Op::Sub, "abcde", 9, 1, 5, Z(""), Z("abcde")},
      {Op::Sub, "abcde", 2, 1, 4, "bcd", Z("abcde")},  // limited to HIGH + 1, no NUL
      {Op::Sub, "abcde", 9, -1, 2, Z(""), Z("abcde")},
      {Op::Sub, "abcde", 9, 0, 0, Z(""), Z("abcde")},
      {Op::Extract, "abcde", 9, 1, 3, Z("bcd"), Z("ae")},
      {Op::Extract, "abcde", 2, 1, 3, "bcd", Z("ae")},
      {Op::Extract, "abcde", 1, 1, 3, Z(""), Z("abcde")},  // no limiting here
      {Op::Extract, "abcde", 9, 3, 3, Z(""), Z("abcde")},
  };
  for (const Case& c : cases) {
    GuardedText src(20, Z(c.src));
    GuardedText dst(c.dstHigh, Z("zz"));
    switch (c.op) {
      case Op::Del: DelString_Strings(src.var(), c.pos, c.count); break;
      case Op::Sub: Substring_Strings(dst.var(), src.var(), c.pos, c.count); break;
      case Op::Extract: Extract_Strings(dst.var(), src.var(), c.pos, c.count); break;
    }
    SCOPED_TRACE(std::string(c.src) + " pos=" + std::to_string(c.pos) + " count=" + std::to_string(c.count));
    // Delete has no destination, so only its source is checked.
    if (c.op != Op::Del) {
      EXPECT_EQ(dst.text(), c.wantDst);
    }
    EXPECT_EQ(src.text(), c.wantSrc);
    EXPECT_TRUE(src.guardsIntact());
    EXPECT_TRUE(dst.guardsIntact());
  }
}

TEST(Strings, SearchAndCount) {
  struct Case {
    const char* s;
    const char* pattern;
    int32_t start;
    int32_t want;
    int32_t wantCap;
  };
  // The result is the index of the first match at or after start, or -1. An empty pattern and a
  // start outside the text also give -1. SearchCap folds ASCII case and finds "LL" at 2, but bytes
  // above 0x7F match only themselves.
  const Case cases[] = {
      {"hello", "lo", 3, 3, 3},   {"hello", "lo", 4, -1, -1}, {"hello", "", 0, -1, -1},
      {"hello", "h", 6, -1, -1},  {"hello", "h", -1, -1, -1}, {"hello", "LL", 0, -1, 2},
      {"hello", "hello", 0, 0, 0}, {"hello", "hellox", 0, -1, -1}, {"ab\xB5" "c", "\xB5", 0, 2, 2},
      {"\xE9t\xC9", "\xC9", 0, 2, 2},  // accented letters are not folded
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.s) + " / " + c.pattern);
    EXPECT_EQ(Search_Strings(StrRef::FromC(c.s), StrRef::FromC(c.pattern), c.start), c.want);
    EXPECT_EQ(SearchCap_Strings(StrRef::FromC(c.s), StrRef::FromC(c.pattern), c.start), c.wantCap);
  }
  // Matches may overlap: "aa" occurs at 0 and at 1 in "aaa", so the count is 2.
  EXPECT_EQ(Count_Strings("aaa", "aa"), 2);
  EXPECT_EQ(Count_Strings("abcabc", "bc"), 2);
  EXPECT_EQ(Count_Strings("abc", ""), 0);
  EXPECT_EQ(Count_Strings("abc", "x"), 0);
}

TEST(Strings, ComparisonIsByUnsignedByte) {
  struct Case {
    const char* a;
    const char* b;
    int32_t compare;
    bool equalCap;
  };
  // A prefix compares lower than the longer text. "Mv" is above "MV" yet equal to it when case is
  // ignored, and byte 0xB5 is above 'z' because bytes compare unsigned.
  const Case cases[] = {
      {"abc", "abcd", -1, false}, {"abd", "abc", 1, false}, {"abc", "abc", 0, true},
      {"Mv", "MV", 1, true},      {"\xB5V", "zV", 1, false}, {"\xE9", "\xC9", 1, false},
      {"", "", 0, true},          {"", "a", -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(Compare_Strings(StrRef::FromC(c.a), StrRef::FromC(c.b)), c.compare);
    EXPECT_EQ(Equal_Strings(StrRef::FromC(c.a), StrRef::FromC(c.b)), c.compare == 0);
    EXPECT_EQ(EqualCap_Strings(StrRef::FromC(c.a), StrRef::FromC(c.b)), c.equalCap);
  }
  // A full array without NUL compares over all its characters.
  const char full[3] = {'a', 'b', 'c'};
  EXPECT_EQ(Compare_Strings(full, "abc"), 0);
  // Prefix comparison with explicit ends, and an end beyond the array.
  EXPECT_EQ(Comp_Strings("123456A", "123456B", 0, 0, 6, 6, false), 0);
  EXPECT_EQ(Comp_Strings("xxabc", "ABC", 2, 0, 5, 3, true), 0);
  // The end of 1000 is clipped to the array's three characters, which compare lower than "abcd".
  EXPECT_EQ(Comp_Strings(full, "abcd", 0, 0, 1000, 4, false), -1);
}

TEST(Strings, CapitalizeReplaceAndTrim) {
  GuardedText cap(3, "");
  // The byte above 0x7F is left as it is, and the '9' is dropped for lack of room.
  Capitalize_Strings("ab\xE9z9", cap.var());
  EXPECT_EQ(cap.text(), "AB\xE9Z");  // fills the array without a NUL
  EXPECT_TRUE(cap.guardsIntact());

  GuardedText rep(9, "");
  Replace_Strings(rep.var(), "a.b.c", '.', ',');
  EXPECT_EQ(rep.text(), Z("a,b,c"));

  struct Case {
    int kind;  // 0 all, 1 leading, 2 trailing
    const char* before;
    char ch;
    std::string want;
  };
  // Trim removes every occurrence of the character, not only those at the ends; TrimLeading and
  // TrimTrailing empty a text made only of that character.
  const Case cases[] = {
      {0, "a b c", ' ', Z("abc")}, {0, "   ", ' ', Z("")},   {0, "abc", ' ', Z("abc")},
      {1, "  ab ", ' ', Z("ab ")}, {1, "ab", ' ', Z("ab")},  {1, "xxx", 'x', Z("")},
      {2, "   ", ' ', Z("")},      {2, " ab  ", ' ', Z(" ab")}, {2, "", ' ', Z("")},
  };
  for (const Case& c : cases) {
    GuardedText s(9, Z(c.before));
    if (c.kind == 0) Trim_Strings(s.var(), c.ch);
    if (c.kind == 1) TrimLeading_Strings(s.var(), c.ch);
    if (c.kind == 2) TrimTrailing_Strings(s.var(), c.ch);
    SCOPED_TRACE(std::string("[") + c.before + "] kind " + std::to_string(c.kind));
    EXPECT_EQ(s.text(), c.want);
    EXPECT_TRUE(s.guardsIntact());
  }
  // A full array that ends in a kept character takes no NUL past its end.
  GuardedText full(2, "abc");
  TrimTrailing_Strings(full.var(), ' ');
  EXPECT_EQ(full.text(), "abc");
  EXPECT_TRUE(full.guardsIntact());
}

TEST(Strings, PascalConversions) {
  char longText[301];
  std::memset(longText, 'q', 300);
  longText[300] = '\0';
  Str255 p;
  std::memset(p, 0x7F, sizeof p);
  ToPascal_Strings(longText, p);
  // The text is cut to 255, the most the length byte can hold.
  EXPECT_EQ(p[0], 255);
  EXPECT_EQ(p[1], 'q');
  EXPECT_EQ(p[255], 'q');

  // In place: the same array is source and length-prefixed result.
  alignas(Str255) char inPlace[256] = "hello";
  // The text moves up one place within the same array, with its length written in front.
  ToPascal_Strings(inPlace, reinterpret_cast<Str255&>(inPlace));
  EXPECT_EQ(inPlace[0], 5);
  EXPECT_EQ(std::string(inPlace + 1, 6), Z("hello"));

  Str255 two00;
  two00[0] = 200;
  std::memset(two00 + 1, 'r', 255);
  GuardedText dst(255, "");
  // Only the 200 characters named by the length byte are copied.
  FromPascal_Strings(two00, dst.var());
  EXPECT_EQ(dst.text(), Z(std::string(200, 'r')));
  GuardedText small(4, "");
  FromPascal_Strings(two00, small.var());
  EXPECT_EQ(small.text(), "rrrrr");
  EXPECT_TRUE(small.guardsIntact());
  // The length byte is unsigned: 0xB5 characters are 181, not negative.
  Str255 mu;
  mu[0] = 0xB5;
  std::memset(mu + 1, '\xB5', 255);
  FromPascal_Strings(mu, dst.var());
  EXPECT_EQ(Length_Strings(dst.var()), 181);
}

TEST(Strings, EmptyArraysAreNeverWritten) {
  // A high of -1 means a zero-length array: every routine must leave it and its guards untouched.
  GuardedText none(-1, "");
  Clear_Strings(none.var());
  Assign_Strings(none.var(), "abc");
  Concat_Strings(none.var(), "abc");
  Insert_Strings(none.var(), "abc", 0);
  Substring_Strings(none.var(), "abc", 0, 1);
  Capitalize_Strings("abc", none.var());
  EXPECT_TRUE(none.guardsIntact());
  EXPECT_EQ(Length_Strings(none.var()), 0);
}

/*
 * Tests the text-organised buffer, which holds numbered records from 1 up to a ceiling and drops
 * the oldest record when an append or insert would pass that ceiling. The fixture starts the
 * buffer module, creates the text buffer "/T" for each test, and shuts the module down afterwards.
 * Lines() reads every record back through Get_BufferText so that each test can compare the whole
 * buffer against a plain list. The last test repeats random inserts, removes and appends on a
 * buffer that has wrapped, and checks it against a vector model after each round.
 */
#include "base/BufferText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class BufferTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // InitModule_Buffer has to run before Create_Buffer, and TearDown's Shutdown_Buffer lets the
    // next test start from a new module.
    InitModule_Buffer();
    text = Create_Buffer("/T", BufferOrganization::Text);
    ASSERT_NE(text, nullptr);
  }
  void TearDown() override { Shutdown_Buffer(); }

  void Fill(std::initializer_list<const char*> lines) {
    for (const char* l : lines) Append_BufferText(text, StrRef::FromC(l));
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (int32_t n = 1; n <= RecordCount_BufferText(text); ++n) {
      // Every test that calls Lines keeps its records well under 256 characters, so this array
      // holds each one with its terminator.
      char line[256];
      Get_BufferText(text, n, line);
      out.emplace_back(line);
    }
    return out;
  }
  using Lines_t = std::vector<std::string>;

  TextBuffer text = nullptr;
};

TEST_F(BufferTextTest, NewBufferReadsEmptyUntilTheFirstAppend) {
  EXPECT_EQ(RecordCount_BufferText(text), 0);
  // The ceiling reads 0 until the first append, which sets it to the 500000000 default.
  EXPECT_EQ(GetMaxRecords_BufferText(text), 0);
  EXPECT_FALSE(GetModified_BufferText(text));
  SetModified_BufferText(text, true);
  // A buffer with no records yet does not keep a modified flag that is set.
  EXPECT_FALSE(GetModified_BufferText(text));
  Append_BufferText(text, "x");
  EXPECT_EQ(GetMaxRecords_BufferText(text), 500000000);
  EXPECT_TRUE(GetModified_BufferText(text)) << "making the record array room counts as a change";
}

TEST_F(BufferTextTest, OtherOrganisationsAndNilDoNothing) {
  BufferHandle heap = Create_Buffer("/H", BufferOrganization::Heap);
  // A null handle and a heap-organised buffer are both passed as text buffers, and every text call
  // on them changes nothing.
  for (TextBuffer b : {static_cast<TextBuffer>(nullptr), heap}) {
    Append_BufferText(b, "x");
    EXPECT_FALSE(Insert_BufferText(b, 1, 1));
    EXPECT_EQ(RecordCount_BufferText(b), 0);
    SetMaxRecords_BufferText(b, 5);
    EXPECT_EQ(GetMaxRecords_BufferText(b), 0);
  }
  BufferOrganization o;
  void* header = nullptr;
  int32_t size = 0;
  GetHeader_Buffer(heap, o, header, size);
  EXPECT_EQ(header, nullptr);
}

TEST_F(BufferTextTest, InsertPositions) {
  Fill({"A", "B"});
  struct Case {
    int32_t n, k;
    bool result;
    Lines_t after;
  } cases[] = {
      {0, 1, false, {"A", "B"}},      {4, 1, false, {"A", "B"}},     {1, 0, true, {"A", "B"}},
      {1, -3, true, {"A", "B"}},      {3, 2, true, {"A", "B", "", ""}}, {2, 1, true, {"A", "", "B", "", ""}},
      {1, 1, true, {"", "A", "", "B", "", ""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Insert_BufferText(text, c.n, c.k), c.result) << c.n << "," << c.k;
    EXPECT_EQ(Lines(), c.after) << c.n << "," << c.k;
  }
  // With k of 0, even an n far past the end reports success.
  EXPECT_TRUE(Insert_BufferText(text, 100, 0));
}

TEST_F(BufferTextTest, MaximumDropsTheOldest) {
  SetMaxRecords_BufferText(text, 3);
  Fill({"A", "B", "C"});
  SetModified_BufferText(text, false);
  // The buffer is full at its ceiling of 3, so appending D drops A.
  Append_BufferText(text, "D");
  EXPECT_EQ(Lines(), (Lines_t{"B", "C", "D"}));
  EXPECT_TRUE(GetModified_BufferText(text));

  // B, C, D becomes C, D once B is dropped. The empty record then goes before D, the record that
  // was third, which gives C, "", D.
  EXPECT_TRUE(Insert_BufferText(text, 3, 1));
  EXPECT_EQ(Lines(), (Lines_t{"C", "", "D"}));
  // On a full buffer, an insert before record 1 is refused and the records stay as they were.
  EXPECT_FALSE(Insert_BufferText(text, 1, 1));
  EXPECT_EQ(Lines(), (Lines_t{"C", "", "D"}));
}

TEST_F(BufferTextTest, InsertAtTheMaximumAsDescribed) {
  SetMaxRecords_BufferText(text, 3);
  Fill({"A", "B", "C"});
  EXPECT_TRUE(Insert_BufferText(text, 3, 1));
  EXPECT_EQ(Lines(), (Lines_t{"B", "", "C"}));
}

TEST_F(BufferTextTest, SetMaxRecords) {
  // None of these values is accepted, and the ceiling stays at its default. 20000 and 1000 are
  // accepted below.
  for (int32_t n : {1, 0, -5, 500000001}) {
    SetMaxRecords_BufferText(text, n);
    EXPECT_EQ(GetMaxRecords_BufferText(text), 500000000) << n;
  }
  SetMaxRecords_BufferText(text, 20000);
  for (int i = 1; i <= 5000; ++i) Append_BufferText(text, StrRef::FromC(std::to_string(i).c_str()));
  // Lowering the ceiling below the record count keeps only the newest records: out of 5000,
  // records 4001 to 5000 remain.
  SetMaxRecords_BufferText(text, 1000);
  EXPECT_EQ(RecordCount_BufferText(text), 1000);
  const Lines_t lines = Lines();
  EXPECT_EQ(lines.front(), "4001");
  EXPECT_EQ(lines.back(), "5000");
}

TEST_F(BufferTextTest, RemoveIsCutToTheRecordsThatExist) {
  struct Case {
    int32_t n, k;
    Lines_t after;
  } cases[] = {
      {4, 10, {"1", "2", "3"}}, {0, 1, {"1", "2", "3", "4", "5"}}, {6, 1, {"1", "2", "3", "4", "5"}},
      {2, 0, {"1", "2", "3", "4", "5"}}, {2, 2, {"1", "4", "5"}}, {1, 1, {"2", "3", "4", "5"}},
  };
  for (const Case& c : cases) {
    // Each case expects exactly records 1 to 5 before its removal, so the test relies on
    // re-creating "/T" to empty the buffer that `text` refers to.
    Create_Buffer("/T", BufferOrganization::Text);
    Fill({"1", "2", "3", "4", "5"});
    Remove_BufferText(text, c.n, c.k);
    EXPECT_EQ(Lines(), c.after) << c.n << "," << c.k;
  }
}

TEST_F(BufferTextTest, EmptyRecordsAndCutCopies) {
  // With a count of 0, no characters are read and the record is empty.
  AppendChars_BufferText(text, "ignored", 0);
  EXPECT_EQ(RecordCount_BufferText(text), 1);
  EXPECT_EQ(RecordLength_BufferText(text, 1), 0);
  char line[8] = "junk";
  Get_BufferText(text, 1, line);
  EXPECT_STREQ(line, "");

  const std::string long300(300, 'x');
  Append_BufferText(text, StrRef(std::string_view(long300)));
  EXPECT_EQ(RecordLength_BufferText(text, 2), 300);
  char cut[257];
  cut[256] = '#';
  // The record is 300 characters long, and this call copies only 256 of them into cut[0..255].
  Get_BufferText(text, 2, StrVar(cut, 255));
  EXPECT_EQ(std::string(cut, 256), long300.substr(0, 256));
  EXPECT_EQ(cut[256], '#') << "no NUL written after a full array";

  // Record 9 does not exist, so it reads as an empty string of length 0.
  Get_BufferText(text, 9, line);
  EXPECT_STREQ(line, "");
  EXPECT_EQ(RecordLength_BufferText(text, 9), 0);
}

TEST_F(BufferTextTest, RecordsReadUpToANul) {
  const std::string chars = std::string("ab") + '\0' + std::string(40, 'c');
  const auto count = static_cast<int32_t>(chars.size());
  // The stored record stops at the embedded NUL, which gives a length of 2.
  AppendChars_BufferText(text, chars.data(), count);
  EXPECT_EQ(RecordLength_BufferText(text, 1), 2);
  EXPECT_EQ(Lines(), Lines_t{"ab"});
  // The record takes only the characters it shows, so removing it gives back
  // everything it took.
  int64_t segmentBytes = 0, freeBefore = 0, freeAfter = 0;
  int32_t segments = 0, freeBlocks = 0;
  // The fourth output is the free byte total, which the test compares before and after.
  GetSize_Buffer(text, segmentBytes, segments, freeBefore, freeBlocks);
  AppendChars_BufferText(text, chars.data(), count);
  Remove_BufferText(text, 2, 1);
  GetSize_Buffer(text, segmentBytes, segments, freeAfter, freeBlocks);
  EXPECT_EQ(freeAfter, freeBefore);
}

TEST_F(BufferTextTest, ReplaceKeepsOrRefuses) {
  Fill({"one", "two"});
  SetModified_BufferText(text, false);
  EXPECT_TRUE(Replace_BufferText(text, 2, "three"));
  EXPECT_TRUE(GetModified_BufferText(text));
  // An empty replacement is accepted. Position 0 and any position past the count are refused.
  EXPECT_TRUE(Replace_BufferText(text, 1, ""));
  EXPECT_EQ(Lines(), (Lines_t{"", "three"}));
  EXPECT_FALSE(Replace_BufferText(text, 0, "x"));
  EXPECT_FALSE(Replace_BufferText(text, 3, "x"));
}

// Inserts and removes at every position of a buffer whose ring has wrapped,
// against a plain vector.
TEST_F(BufferTextTest, RingMatchesAPlainList) {
  SetMaxRecords_BufferText(text, 300);
  Lines_t model;
  int serial = 0;
  auto append = [&] {
    const std::string line = "L" + std::to_string(serial++);
    Append_BufferText(text, StrRef(std::string_view(line)));
    model.push_back(line);
    if (model.size() > 300) model.erase(model.begin());
  };
  for (int i = 0; i < 1000; ++i) append();
  for (int round = 0; round < 200; ++round) {
    const int32_t count = static_cast<int32_t>(model.size());
    // n runs from 1 to count+1, and k runs from 1 to 5.
    const int32_t n = 1 + (round * 37) % (count + 1);
    const int32_t k = 1 + round % 5;
    // Inserts are made only when they stay within the ceiling, so no record is dropped and the
    // model needs no trimming.
    if (round % 2 == 0 && count + k <= 300) {
      ASSERT_TRUE(Insert_BufferText(text, n, k));
      model.insert(model.begin() + (n - 1), static_cast<std::size_t>(k), "");
    } else if (n <= count) {
      Remove_BufferText(text, n, k);
      // The model's erase is cut at count in the same way Remove_BufferText cuts its range.
      model.erase(model.begin() + (n - 1), model.begin() + std::min(count, n - 1 + k));
    }
    // Every third round appends a record, and once 300 is reached the buffer and the model each
    // drop their oldest record.
    if (round % 3 == 0) append();
    ASSERT_EQ(Lines(), model) << round;
  }
}

}  // namespace

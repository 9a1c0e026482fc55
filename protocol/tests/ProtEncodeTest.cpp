/*
 * Checks how protocol text lines are read into event records and written back. Reading includes
 * prefix matching after blanks, quoted and to-end texts with their capacity and notebook errors,
 * and error prefixes naming protocol and event. It also covers finding a block's opener,
 * converting older lines that lack a delay, and the event frame of name, skip mark, delay and
 * nesting depth. The writing tests cover the list form of an event and the small helpers that
 * build the saved text. Errors reach the test through Notebook_ProtTest.
 */
#include "protocol/ProtDecode.h"
#include "protocol/ProtEncode.h"
#include "protocol/ProtBase.h"
#include "protocol/tests/ProtTestSupport.h"

#include <gtest/gtest.h>

// On a match, position moves past the blanks and the matched text: 2 + 6 = 8. On a failed match,
// it stays just after the blanks, at 2.
TEST(ProtEncode, DoesMatchIsAPrefixTestAfterBlanks) {
  int32_t position = 0;
  EXPECT_TRUE(DoesMatch_ProtEncode(position, "C-SLOW", "  C-SLOW/LEAK"));
  EXPECT_EQ(position, 8);
  position = 0;
  EXPECT_FALSE(DoesMatch_ProtEncode(position, "C-SLOW/LEAK", "  C-SLOW"));
  EXPECT_EQ(position, 2);
}

// A quoted text may hold inner quotes and ends at the quote before the comma. An unquoted text
// ends at the comma. A to-end text takes the rest after an optional ": ". Too long a text fails,
// with a notebook message only for the to-end form. An unquoted text with a quote passes with a
// warning.
TEST(ProtEncode, TextItems) {
  TestPool_Prot pool;
  const struct {
    const char* line;
    bool toEnd;
    int32_t capacity;
    bool ok;
    const char* text;
    const char* error;
  } cases[] = {
      {"\"a\"b\"", false, 79, false, "", "missing end quotes."},
      {"\"say \"hi\" now\", next", false, 79, true, "say \"hi\" now", ""},
      {"plain, next", false, 79, true, "plain", ""},
      {": \"to the end\" ", true, 79, true, "to the end", ""},
      {"\"to the end\"", true, 79, true, "to the end", ""},
      {"\"abcdef\"", true, 5, false, "", "string too long."},
      {"abcdef", false, 5, false, "", ""},
      {"a\"b, next", false, 79, true, "a\"b", "double quotes in this text will not be saved as read."},
  };
  for (const auto& c : cases) {
    Notebook_ProtTest.clear();
    char text[128] = {};
    int32_t position = 0;
    // With no protocol or event given, the message prefix names only the line number 4.
    const bool ok = GetString_ProtEncode(nullptr, nullptr, position, text, c.capacity, StrRef::FromC(c.line), 4, c.toEnd);
    EXPECT_EQ(ok, c.ok) << c.line;
    if (c.ok) {
      EXPECT_STREQ(text, c.text) << c.line;
    }
    if (c.error[0] != '\0') {
      ASSERT_EQ(Notebook_ProtTest.size(), 1u) << c.line;
      EXPECT_EQ(Notebook_ProtTest[0], std::string("Protocol line[4]:  ") + c.error);
    } else {
      EXPECT_TRUE(Notebook_ProtTest.empty()) << c.line;
    }
  }
  // A to-end text of 79 characters and its closing quote passes the capacity.
  const std::string full = "\"" + std::string(79, 'x') + "\"";
  char text[128] = {};
  int32_t position = 0;
  EXPECT_FALSE(GetString_ProtEncode(nullptr, nullptr, position, text, 79, StrRef(full), 1, true));
}

TEST(ProtEncode, LineErrorNamesProtocolAndEvent) {
  TestPool_Prot pool;
  TreeNode iv = pool.AddProtocol("IV");
  pool.AddEvent(iv, ProtocolEventKind::Sweep);
  // The prefix names "protocol->event", only the protocol, or neither, depending on which nodes
  // are given.
  EXPECT_EQ(ErrorText_ProtEncode(iv, Get_Tree(iv, 1), 12, "bad."), "Protocol \"IV->Sweep\", line[12]:  bad.");
  EXPECT_EQ(ErrorText_ProtEncode(iv, nullptr, 12, "bad."), "Protocol \"IV\", line[12]:  bad.");
  EXPECT_EQ(ErrorText_ProtEncode(nullptr, nullptr, 12, "bad."), "Protocol line[12]:  bad.");
}

TEST(ProtEncode, BlockStartFindsTheEnclosingOpener) {
  TestPool_Prot pool;
  TreeNode p = pool.AddProtocol("P");
  pool.AddEvent(p, ProtocolEventKind::Repeat, 0);
  pool.AddEvent(p, ProtocolEventKind::If, 1);
  pool.AddEvent(p, ProtocolEventKind::EndRepeat, 2);
  EXPECT_EQ(BlockStartEvent_ProtEncode(p, Get_Tree(p, 3), 2), 14);

  TreeNode q = pool.AddProtocol("Q");
  pool.AddEvent(q, ProtocolEventKind::Repeat, 0);
  pool.AddEvent(q, ProtocolEventKind::If, 1);
  pool.AddEvent(q, ProtocolEventKind::EndIf, 2);
  pool.AddEvent(q, ProtocolEventKind::EndRepeat, 1);
  EXPECT_EQ(BlockStartEvent_ProtEncode(q, Get_Tree(q, 4), 1), 23);
  EXPECT_EQ(BlockStartEvent_ProtEncode(q, Get_Tree(q, 1), 1), 50);
}

TEST(ProtEncode, OlderFormatLinesGetAZeroDelay) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"Sweep:\"IV\"", "Sweep             (0.000s):\"IV\""},
      {"Beep", "Beep              (0.000s):"},
      {"AVeryLongEventNameHere:x", "AVeryLongEventNameHere(0.000s):x"},
  };
  for (const auto& c : cases) {
    std::string line = c.in;
    // Names shorter than 18 characters are padded so the delay starts at column 18: "Sweep" plus
    // 13 blanks. A longer name is followed directly by the delay. A line without a colon gets one
    // after the delay.
    ConvertToQBNext_13(line);
    EXPECT_EQ(line, c.out);
  }
}

TEST(ProtEncode, FrameReadsNameSkipDelayAndDepth) {
  TestPool_Prot pool;
  TreeNode p = pool.AddProtocol("P");
  const struct {
    const char* line;
    bool ok;
    const char* name;
    int skipped;
    double delay;
    int32_t level;
    int32_t depthAfter;
  } cases[] = {
      {"REPEAT                           (2.000s): 3 times", true, "REPEAT", 0, 2.0, 0, 1},
      {"   #beep                             ( 1.500ms)", true, "Beep", 1, 0.0015, 1, 1},
      {"   end_repeat", true, "END_REPEAT", 0, 0.0, 1, 0},
      {"Beep", false, "Beep", 0, 0.0, 0, 0},
      {"SweepMark  (1k)", true, "SweepLabel", 0, 1000.0, 0, 0},
      {"Beep  (", true, "Beep", 0, 0.0, 0, 0},
      {"Beep (1s)", false, "Beep", 0, 0.0, 0, 0},
  };
  for (const auto& c : cases) {
    int32_t depth = 0;
    // The cases that sit inside a REPEAT start at depth 1. REPEAT raises the depth and END_REPEAT
    // lowers it.
    if (std::string(c.line).find("end_repeat") != std::string::npos || std::string(c.line).find("#beep") != std::string::npos) {
      depth = 1;
    }
    // Each case reads into a fresh node appended to P.
    TreeNode node = Create_Tree(ProtocolTree_ProtBase, p);
    if (std::string(c.line).find("end_repeat") != std::string::npos) {
      // The REPEAT it closes stands right before it.
      Delete_Tree(ProtocolTree_ProtBase, node);
      pool.AddEvent(p, ProtocolEventKind::Repeat, 0);
      node = Create_Tree(ProtocolTree_ProtBase, p);
    }
    EXPECT_EQ(EncodeEvent_ProtEncode(ProtocolTree_ProtBase, p, node, 0, 5, 1, false, depth, StrRef::FromC(c.line)), c.ok)
        << c.line;
    const ProtocolEventRecord& e = *AsEvent_ProtTree(node);
    EXPECT_STREQ(e.name, c.name) << c.line;
    EXPECT_EQ(e.skipped, c.skipped) << c.line;
    EXPECT_DOUBLE_EQ(e.delay, c.delay) << c.line;
    // The level is only compared when the line was accepted.
    if (c.ok) {
      EXPECT_EQ(e.level, c.level) << c.line;
    }
    EXPECT_EQ(depth, c.depthAfter) << c.line;
  }
}

TEST(ProtEncode, CommentKeepsItsTextUpTo79Characters) {
  TestPool_Prot pool;
  TreeNode p = pool.AddProtocol("P");
  TreeNode node = Create_Tree(ProtocolTree_ProtBase, p);
  int32_t depth = 2;
  // The 90 characters after ';' are cut to 79. A comment gets level 0 and leaves the depth at 2,
  // whatever its indent.
  const std::string line = "      ;" + std::string(90, 'c');
  ASSERT_TRUE(EncodeEvent_ProtEncode(ProtocolTree_ProtBase, p, node, 0, 2, 1, false, depth, StrRef(line)));
  ProtocolEventRecord& e = *AsEvent_ProtTree(node);
  EXPECT_EQ(e.kind, 5);
  EXPECT_EQ(e.level, 0);
  EXPECT_EQ(depth, 2);
  std::string written;
  DecodeEvent_ProtDecode(&e, 0, e.level, written, true);
  EXPECT_EQ(written, ";" + std::string(79, 'c'));
}

TEST(ProtDecode, ListFormShowsNumberOrSkipMark) {
  ProtocolEventRecord e{};
  e.kind = static_cast<uint8_t>(ProtocolEventKind::Beep);
  std::snprintf(e.name, sizeof e.name, "Beep");
  e.level = 1;
  e.delay = 0.5;
  std::string line;
  // In list form the number is right-aligned in three columns, and each level adds three blanks
  // after ": ". A skipped event shows '#' in place of the number. A null event returns false and
  // leaves the line empty.
  DecodeEvent_ProtDecode(&e, 7, e.level, line, false);
  EXPECT_EQ(line, "  7:     Beep");
  DecodeEvent_ProtDecode(&e, 1234, 0, line, false);
  EXPECT_EQ(line, "1234:  Beep");
  e.skipped = 1;
  DecodeEvent_ProtDecode(&e, 7, 0, line, false);
  EXPECT_EQ(line, "  #:  Beep");
  EXPECT_FALSE(DecodeEvent_ProtDecode(nullptr, 1, 0, line, true));
  EXPECT_TRUE(line.empty());
}

TEST(ProtDecode, WriterHelpers) {
  std::string line = "File";
  int32_t count = 0;
  // The first addition appends ": " and later ones ", ". True quotes the word and adds a trailing
  // blank. Each call raises the count.
  AddCommaAndConcat_6(line, "Update", count, false);
  AddCommaAndConcat_6(line, "name", count, true);
  EXPECT_EQ(line, "File: Update, \"name\" ");
  EXPECT_EQ(count, 2);
  line = "a, b, ";
  // A trailing ", " is removed; a line without one is left alone.
  StripComma_5(line);
  EXPECT_EQ(line, "a, b");
  StripComma_5(line);
  EXPECT_EQ(line, "a, b");
  line.clear();
  // 0.5 with unit "s" is written with the milli prefix as 500.0ms; 2.0 needs no prefix.
  DecodeToEngineering_4(0.5, line, 7, "s");
  EXPECT_EQ(line, " 500.0ms");
  line.clear();
  DecodeToEngineering_4(2.0, line, 7, "V");
  EXPECT_EQ(line, " 2.000V");
}

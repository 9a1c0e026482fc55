/*
 * Tests the text form of the protocol pool in three ways: saving a pool with Save_ProtASCII,
 * reading a file into a separate tree with Read_ProtASCII, and pasting lines into the current
 * protocol with PasteText_ProtASCII. Each test builds a pool through TestPool_Prot and writes or
 * saves a file under the pool's path. It then compares either the file bytes or the text from
 * Describe_ProtTest, which gives one line per record. Faults are checked through Notebook_ProtTest
 * and Alerts_ProtTest, which collect the notebook lines and alerts. Two tests also check against a
 * separate writer and reader run through RunPython_ProtTest.
 */
#include "protocol/ProtASCII.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtFile.h"
#include "protocol/ProtItems.h"
#include "protocol/ProtPayload.h"
#include "protocol/tests/ProtTestSupport.h"

#include "base/BufferText.h"
#include "tree/RunState.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A second tree to read files into, as the pool's load does.
struct ReadTree {
  // Defines a tree of its own by name, so a read fills a tree apart from the pool's protocol tree.
  ReadTree() : tree(DefineTree_ProtFile("ProtocolMerge.VX")) {}
  ~ReadTree() {
    // A failed read leaves the tree without a root, but the tree itself still exists and must be
    // shut down here.
    if (tree != nullptr) Shutdown_Tree(tree);
  }
  // root receives the new root node and stays nullptr when the read fails.
  bool Read(const std::string& path) { return Read_ProtASCII(StrRef(path), tree, root); }
  Tree tree;
  TreeNode root = nullptr;
};

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// The first line of every saved file. Version 9 is VersionNumber_ProtTree when combined names are
// off.
const std::string kHeader = "PROTOCOL-FILE 9\n";

}  // namespace

// A file written by the other writer must read in and save again to the same bytes. Our
// description of what was read must also match the other reader's.
TEST(ProtASCII, FixtureOfTheIndependentWriterReadsAndWritesBackByteIdentical) {
  TestPool_Prot pool;
  const std::string fixture = pool.Path("fixture.pro");
  RunPython_ProtTest("write " + fixture);
  const std::string bytes = ReadFile_ProtTest(fixture);
  ASSERT_FALSE(bytes.empty());
  ReadTree in;
  ASSERT_TRUE(in.Read(fixture));
  ASSERT_TRUE(Save_ProtASCII(StrRef(pool.Path("again.pro")), in.root));
  EXPECT_EQ(ReadFile_ProtTest(pool.Path("again.pro")), bytes);
  EXPECT_EQ(Trimmed(Describe_ProtTest(in.root)), Trimmed(RunPython_ProtTest("read " + fixture)));
}

// The reverse direction. The pool covers nesting, skipped events, a comment with quotes and
// commas, and payloads with texts and negative values. Both the other reader and Read_ProtASCII
// must see exactly what was saved.
TEST(ProtASCII, IndependentReaderSeesTheEventsWeWrote) {
  TestPool_Prot pool;
  TreeNode iv = pool.AddProtocol("IV curve");
  // Saved as the ", Position=" part of the PROTOCOL line.
  AsProtocol_ProtTree(iv)->position = 4;
  pool.AddEvent(iv, ProtocolEventKind::Repeat, 0, 1.0);
  pool.AddEvent(iv, ProtocolEventKind::If, 1, 0.25);
  // A delay of 3 ms is kept, unlike the 0.4 ms in SavedFrameShapes, which the save rounds to zero.
  pool.AddEvent(iv, ProtocolEventKind::Beep, 2, 3e-3).skipped = 1;
  pool.AddEvent(iv, ProtocolEventKind::Elsif, 2);
  pool.AddEvent(iv, ProtocolEventKind::ClearKey, 2, 7.5e3);
  pool.AddEvent(iv, ProtocolEventKind::EndIf, 2);
  pool.AddEvent(iv, ProtocolEventKind::EndRepeat, 1);
  ProtocolEventRecord& comment = pool.AddEvent(iv, ProtocolEventKind::Comment);
  comment.skipped = 1;
  // Quotes, a comma and parentheses in the comment text must survive the save and the read.
  SetCommentText_ProtItems(comment, "done, \"really\" (no items)");
  TreeNode second = pool.AddProtocol("second");
  As_ProtPayload<WaitPayload>(pool.AddEvent(second, ProtocolEventKind::Wait)).WaitTime = 1.5;
  SetDacPayload& dac = As_ProtPayload<SetDacPayload>(pool.AddEvent(second, ProtocolEventKind::SetDAC));
  dac.DacChannel = 3;
  dac.DacMode = 2;
  dac.DacValue = -0.07;
  RepeatPayload& loop = As_ProtPayload<RepeatPayload>(pool.AddEvent(second, ProtocolEventKind::Repeat, 0, 2e-3));
  loop.RepCount = 7;
  loop.RepDuration = 12.5;
  loop.RepIncrement = -0.25;
  pool.AddEvent(second, ProtocolEventKind::EndRepeat, 1);
  SequencePayload& series = As_ProtPayload<SequencePayload>(pool.AddEvent(second, ProtocolEventKind::Series, 0, 0.2));
  series.SeqSetAverages = 1;
  series.SeqAverages = 3;
  std::snprintf(series.SeqName, sizeof series.SeqName, "IV");
  // A label holding a comma and a comment holding quotes exercise the quoting of item texts.
  std::snprintf(series.SeqLabel, sizeof series.SeqLabel, "cell, 2");
  std::snprintf(series.SeqComment, sizeof series.SeqComment, "after \"wash\"");
  ValuePayload& value = As_ProtPayload<ValuePayload>(pool.AddEvent(second, ProtocolEventKind::Value));
  value.ValTarget = 14;
  value.ValMode = 3;
  value.ValValue = 2.5e-3;
  value.ValCopyMode = 1;
  std::snprintf(value.ValCopyTarget, sizeof value.ValCopyTarget, "Ctrl.Value");
  const std::string path = pool.Path("ours.pro");
  ASSERT_TRUE(Save_ProtASCII(StrRef(path), pool.ProtocolRoot()));
  ReadTree in;
  ASSERT_TRUE(in.Read(path));
  EXPECT_EQ(Trimmed(RunPython_ProtTest("read " + path)), Trimmed(Describe_ProtTest(pool.ProtocolRoot())));
  EXPECT_EQ(Describe_ProtTest(in.root), Describe_ProtTest(pool.ProtocolRoot()));
}

// Checks the layout of a save: header, blank line, PROTOCOL line, then one line per event with the
// keyword padded to 32 columns and the delay in parentheses. A protocol whose store flag is off is
// left out. A successful save clears the root's modified flag.
TEST(ProtASCII, SavedFrameShapes) {
  TestPool_Prot pool;
  TreeNode p = pool.AddProtocol("P");
  // 0.0004 s prints as 0.000s, and the save also sets the stored delay to 0, so the pool and the
  // file agree.
  ProtocolEventRecord& tiny = pool.AddEvent(p, ProtocolEventKind::Beep, 0, 0.0004);
  // 1 ms prints with the ms unit, as "( 1.000ms)".
  pool.AddEvent(p, ProtocolEventKind::Beep, 0, 0.001);
  TreeNode hidden = pool.AddProtocol("hidden");
  pool.AddEvent(hidden, ProtocolEventKind::Beep);
  // The store flag turned off keeps this protocol and its event out of the file.
  SetStore_Tree(hidden, false);
  AsRoot_ProtTree(pool.ProtocolRoot())->modified = 1;
  ASSERT_TRUE(Save_ProtASCII(StrRef(pool.Path("a.pro")), pool.ProtocolRoot()));
  EXPECT_EQ(ReadFile_ProtTest(pool.Path("a.pro")), kHeader + "\nPROTOCOL \"P\"\n" +
                                                       "Beep                             ( 0.000s)\n"
                                                       "Beep                             ( 1.000ms)\n");
  EXPECT_EQ(tiny.delay, 0.0);
  EXPECT_EQ(AsRoot_ProtTree(pool.ProtocolRoot())->modified, 0);

  // A pool without protocols saves only the header line, with no blank line after it.
  TestPool_Prot empty;
  ASSERT_TRUE(Save_ProtASCII(StrRef(empty.Path("e.pro")), empty.ProtocolRoot()));
  EXPECT_EQ(ReadFile_ProtTest(empty.Path("e.pro")), kHeader);
}

// Opening a missing file always writes exactly one notebook line, starting with "## " and naming
// the quoted path. The alert appears only while alertsAllowed is true.
TEST(ProtASCII, UnopenableFileIsANotebookLineAndAnAlertOnlyWhenAlertsAreAllowed) {
  TestPool_Prot pool;
  const std::string path = pool.Path("missing.pro");
  for (const bool allowed : {true, false}) {
    State_StimBase.alertsAllowed = allowed;
    Notebook_ProtTest.clear();
    Alerts_ProtTest.clear();
    ReadTree in;
    EXPECT_FALSE(in.Read(path));
    EXPECT_EQ(GetRoot_Tree(in.tree), nullptr);
    ASSERT_EQ(Notebook_ProtTest.size(), 1u);
    EXPECT_EQ(Notebook_ProtTest[0].rfind("## ", 0), 0u) << Notebook_ProtTest[0];
    EXPECT_NE(Notebook_ProtTest[0].find(": \"" + path + "\". ## "), std::string::npos) << Notebook_ProtTest[0];
    ASSERT_EQ(Alerts_ProtTest.size(), allowed ? 1u : 0u);
    if (allowed) {
      EXPECT_EQ(Alerts_ProtTest[0].rfind("Opening Protocol: ", 0), 0u) << Alerts_ProtTest[0];
    }
  }
  // alertsAllowed is global run state, so it is restored for the tests that follow.
  State_StimBase.alertsAllowed = true;
}

// Each bad header gives one exact alert and leaves no root. The cases show the following rules.
// The keyword is case-sensitive, and the version must be 9. A file without a protocol fails, and
// so does an event before any PROTOCOL line. A repeated name fails, but names differing only in
// case pass. An empty or unquoted name fails, inner quotes in a name are accepted, and a
// 300-character first line is refused.
TEST(ProtASCII, HeaderFaultsAreRefused) {
  TestPool_Prot pool;
  const struct {
    std::string text;
    bool ok;
    const char* alert;
  } cases[] = {
      {"protocol-file 9\n\nPROTOCOL \"a\"\n", false, "Protocol: file does not begin with \"PROTOCOL-FILE\"."},
      {"PROTOCOL-FILE 10\n\nPROTOCOL \"a\"\n", false, "Protocol: wrong version number."},
      {"PROTOCOL-FILE\n\nPROTOCOL \"a\"\n", false, "Protocol: wrong version number."},
      {"PROTOCOL-FILE 9\n\n", false, "Protocol: no protocol found in file."},
      {"PROTOCOL-FILE 9\nBeep  (0s)\n", false, "Protocol: protocol name missing before event string."},
      {"PROTOCOL-FILE 9\nPROTOCOL \"a\"\nPROTOCOL \"a\"\n", false, "Protocol - name is not unique: \"a\""},
      {"PROTOCOL-FILE 9\nPROTOCOL \"a\"\nPROTOCOL \"A\"\n", true, ""},
      {"PROTOCOL-FILE 9\nPROTOCOL \"\"\n", false, "Protocol: illegal protocol name."},
      {"PROTOCOL-FILE 9\nPROTOCOL IV\", Position=3\n", false, "Protocol: illegal protocol name."},
      {"PROTOCOL-FILE 9\nPROTOCOL \"say \"hi\" now\"\n", true, ""},
      {std::string(300, 'x') + "\n", false, "Protocol - format error: first line too long."},
  };
  for (const auto& c : cases) {
    Alerts_ProtTest.clear();
    WriteFile_ProtTest(pool.Path("h.pro"), c.text);
    ReadTree in;
    EXPECT_EQ(in.Read(pool.Path("h.pro")), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_EQ(in.root, nullptr);
      EXPECT_EQ(GetRoot_Tree(in.tree), nullptr) << "a failed read leaves no root";
      ASSERT_EQ(Alerts_ProtTest.size(), 1u) << c.text;
      EXPECT_EQ(Alerts_ProtTest[0], c.alert);
    }
  }
  // A file that does not exist also fails.
  ReadTree missing;
  EXPECT_FALSE(missing.Read(pool.Path("none.pro")));
}

// Version 1000 with CRLF line ends is read as the older format. Events without a delay get 0, and
// "REPEAT: 3 times" becomes a repeat with count 3 whose END_REPEAT sits one level in.
TEST(ProtASCII, OlderFormatIsConverted) {
  TestPool_Prot pool;
  WriteFile_ProtTest(pool.Path("old.pro"), "PROTOCOL-FILE 1000\r\nPROTOCOL \"old\"\r\nBeep\r\nREPEAT: 3 times\r\nEND_REPEAT\r\n");
  ReadTree in;
  ASSERT_TRUE(in.Read(pool.Path("old.pro")));
  // Get_Tree counts from 1: child 1 of the root is the first protocol, and child 1 of that is its
  // first event.
  TreeNode p = Get_Tree(in.root, 1);
  ASSERT_EQ(Entries_Tree(p), 3);
  EXPECT_STREQ(AsEvent_ProtTree(Get_Tree(p, 1))->name, "Beep");
  EXPECT_EQ(Describe_ProtTest(in.root), "P old | 0\nE 0 0 Beep 0 |\nE 0 0 REPEAT 0 |{repeat 0 3 0 0}: 3 x 0.000s\nE 1 0 END_REPEAT 0 |\n");
}

// Shows what happens to three faulty lines. An unknown keyword becomes an Invalid event (kind 50),
// and a stray END_IF stays as an event. A line without a delay is reported but still read, so
// there are four events. The first notebook message numbers file lines, so line[4] is the bare
// Beep after header, blank and PROTOCOL lines. The later messages number events within the
// protocol.
TEST(ProtASCII, BadLinesAreReportedAndPassedOver) {
  TestPool_Prot pool;
  WriteFile_ProtTest(pool.Path("bad.pro"), kHeader + "\nPROTOCOL \"IV\"\nBeep\nRepeatX  (1s)\n   END_IF\nBeep  (2s)\n");
  ReadTree in;
  ASSERT_TRUE(in.Read(pool.Path("bad.pro")));
  TreeNode p = Get_Tree(in.root, 1);
  ASSERT_EQ(Entries_Tree(p), 4);
  EXPECT_EQ(AsEvent_ProtTree(Get_Tree(p, 2))->kind, 50);
  EXPECT_STREQ(AsEvent_ProtTree(Get_Tree(p, 2))->name, "Invalid");
  EXPECT_DOUBLE_EQ(AsEvent_ProtTree(Get_Tree(p, 4))->delay, 2.0);
  const std::vector<std::string> expected = {
      "Protocol: " + pool.Path("bad.pro"),
      "   error in line[4] \"Beep\". ",
      "Protocol \"IV->Invalid\", line[2]:  invalid event.",
      "Protocol \"IV->END_IF\", line[3]:  EndIf without If.",
  };
  EXPECT_EQ(Notebook_ProtTest, expected);
}

// Blocks still open at a new PROTOCOL line or at the end of the file get their END_IF or
// END_REPEAT appended, innermost first. One notebook line counts them. Here line[6] is the
// PROTOCOL "b" line and line[10] is one past the last line.
TEST(ProtASCII, OpenBlocksAreClosedAtTheNextProtocolAndAtTheEnd) {
  TestPool_Prot pool;
  WriteFile_ProtTest(pool.Path("open.pro"),
                     kHeader + "\nPROTOCOL \"a\"\nIF  (0s): x\n\nPROTOCOL \"b\"\nREPEAT  (0s): 2\nIF  (0s): y\nBeep  (0s)\n");
  ReadTree in;
  ASSERT_TRUE(in.Read(pool.Path("open.pro")));
  EXPECT_EQ(Describe_ProtTest(in.root),
            "P a | 0\nE 0 0 IF 0 |: AD-0 >  0.0000\nE 1 0 END_IF 0 |\n"
            "P b | 0\nE 0 0 REPEAT 0 |{repeat 0 2 0 0}: 2 x 0.000s\nE 1 0 IF 0 |: AD-0 >  0.0000\nE 2 0 Beep 0 |\nE 2 0 END_IF 0 |\nE 1 0 END_REPEAT 0 |\n");
  EXPECT_TRUE(Contains(Notebook_ProtTest, "Protocol - 1 missing EndRep/EndIf, line[6]. "));
  EXPECT_TRUE(Contains(Notebook_ProtTest, "Protocol - 2 missing EndRep/EndIf, line[10]. "));
}

// A ";CRC: " line with a value like 1A2B3C4D is dropped only when it is the last line. A different
// comment, a value such as "later", or events after the line keep it as a comment event.
TEST(ProtASCII, OnlyOurChecksumCommentIsDropped) {
  TestPool_Prot pool;
  const struct {
    const char* tail;
    int32_t events;
  } cases[] = {
      {";CRC: 1A2B3C4D\n", 1},
      {";checked the CRC: twice\n", 2},
      {";CRC: later\n", 2},
      {";CRC: 1A2B3C4D\nBeep  (0s)\n", 3},
  };
  for (const auto& c : cases) {
    WriteFile_ProtTest(pool.Path("crc.pro"), kHeader + "\nPROTOCOL \"a\"\nBeep  (0s)\n" + c.tail);
    ReadTree in;
    ASSERT_TRUE(in.Read(pool.Path("crc.pro")));
    EXPECT_EQ(Entries_Tree(Get_Tree(in.root, 1)), c.events) << c.tail;
  }
}

// A 255-character comment line exceeds the limit. Reading stops there with one alert but still
// succeeds, keeping the Beep read before it.
TEST(ProtASCII, OverlongLineEndsReadingKeepingWhatWasRead) {
  TestPool_Prot pool;
  WriteFile_ProtTest(pool.Path("long.pro"),
                     kHeader + "\nPROTOCOL \"a\"\nBeep  (0s)\n;" + std::string(254, 'x') + "\nBeep  (0s)\n");
  ReadTree in;
  ASSERT_TRUE(in.Read(pool.Path("long.pro")));
  EXPECT_EQ(Entries_Tree(Get_Tree(in.root, 1)), 1);
  EXPECT_EQ(Alerts_ProtTest, std::vector<std::string>{"Reading Protocol: text overflow."});
}

// A save that would need an overlong line fails as a whole. The file keeps its earlier bytes and
// the root stays modified. An alert and a notebook line naming protocol, event number and keyword
// are both written. Saving a null root fails too.
TEST(ProtASCII, FailedSaveKeepsTheOldFile) {
  TestPool_Prot pool;
  TreeNode p = pool.AddProtocol("P");
  ProtocolEventRecord& e = pool.AddEvent(p, ProtocolEventKind::Beep);
  const std::string path = pool.Path("keep.pro");
  ASSERT_TRUE(Save_ProtASCII(StrRef(path), pool.ProtocolRoot()));
  const std::string before = ReadFile_ProtTest(path);
  // A Series whose texts are all at full length needs more than 254 characters.
  ProtocolEventRecord& big = pool.AddEvent(p, ProtocolEventKind::Series);
  SequencePayload& series = As_ProtPayload<SequencePayload>(big);
  std::fill(series.SeqName, series.SeqName + 31, 'n');
  std::fill(series.SeqLabel, series.SeqLabel + 31, 'l');
  std::fill(series.SeqBreakKeyNames, series.SeqBreakKeyNames + 79, 'k');
  std::fill(series.SeqComment, series.SeqComment + 79, 'c');
  // LineFits_ProtASCII can test a single event before any save is tried.
  EXPECT_TRUE(LineFits_ProtASCII(e));
  EXPECT_FALSE(LineFits_ProtASCII(big));
  AsRoot_ProtTree(pool.ProtocolRoot())->modified = 1;
  EXPECT_FALSE(Save_ProtASCII(StrRef(path), pool.ProtocolRoot()));
  EXPECT_EQ(Alerts_ProtTest, std::vector<std::string>{"Saving Protocol: text overflow."});
  EXPECT_TRUE(Contains(Notebook_ProtTest, "Protocol \"P\", event 2 (Series): line too long to be saved."));
  EXPECT_EQ(AsRoot_ProtTree(pool.ProtocolRoot())->modified, 1) << "the pool still holds what the file lacks";
  EXPECT_EQ(ReadFile_ProtTest(path), before);
  EXPECT_FALSE(Save_ProtASCII(StrRef(path), nullptr));
}

// Pasted lines go in after Event_ProtBase at that event's level, here inside the REPEAT, before
// its END_REPEAT. A faulty line is reported under "Pasted text:" with its line number in the
// paste, yet still inserted. The paste marks the root modified.
TEST(ProtASCII, PasteInsertsAfterTheCurrentEvent) {
  TestPool_Prot pool;
  TreeNode p = pool.AddProtocol("P");
  pool.AddEvent(p, ProtocolEventKind::Repeat, 0);
  pool.AddEvent(p, ProtocolEventKind::Beep, 1);
  pool.AddEvent(p, ProtocolEventKind::EndRepeat, 1);
  Protocol_ProtBase = p;
  Event_ProtBase = Get_Tree(p, 2);
  char name[] = "Test.Paste";
  TextBuffer text = Create_Buffer(name, BufferOrganization::Text);
  for (const char* line : {"ClearKey  (1s)", "Beep", "TestZuzev  (0s)"}) Append_BufferText(text, StrRef::FromC(line));
  PasteText_ProtASCII(text);
  Delete_Buffer(text);
  EXPECT_EQ(Describe_ProtTest(pool.ProtocolRoot()),
            "P P | 0\nE 0 0 REPEAT 0 |{repeat 0 0 0 0}: 0 x 0.000s\nE 1 0 Beep 0 |\nE 1 0 ClearKey 1 |\nE 1 0 Beep 0 |\nE 1 0 TestZuzev 0 |\n"
            "E 1 0 END_REPEAT 0 |\n");
  const std::vector<std::string> expected = {"Pasted text:", "   error in line[3] \"Beep\". "};
  EXPECT_EQ(Notebook_ProtTest, expected);
  EXPECT_EQ(AsRoot_ProtTree(pool.ProtocolRoot())->modified, 1);
  EXPECT_EQ(LastEvent_ProtBase, 5);
}

// 31 characters fill a 32-byte name field together with its terminator. Such names must save and
// read back without any notebook line.
TEST(ProtASCII, NamesOfFullLengthReadBack) {
  TestPool_Prot pool;
  const std::string name(31, 'N');
  TreeNode p = pool.AddProtocol(name);
  SequencePayload& series = As_ProtPayload<SequencePayload>(pool.AddEvent(p, ProtocolEventKind::Series));
  std::fill(series.SeqName, series.SeqName + 31, 's');
  std::fill(series.SeqLabel, series.SeqLabel + 31, 'l');
  const std::string path = pool.Path("full.pro");
  ASSERT_TRUE(Save_ProtASCII(StrRef(path), pool.ProtocolRoot()));
  ReadTree in;
  ASSERT_TRUE(in.Read(path));
  EXPECT_EQ(Describe_ProtTest(in.root), Describe_ProtTest(pool.ProtocolRoot()));
  EXPECT_TRUE(Notebook_ProtTest.empty());
}

// Ninety nested loops push the indentation past the line limit. The writer drops blanks only as
// far as needed, so the longest line is exactly 254. The reread must give the same description, so
// levels come from the block keywords, not from the indentation.
TEST(ProtASCII, DeepBlocksStillSaveAndReadBackAtTheirLevels) {
  TestPool_Prot pool;
  // Ninety nested loops: three blanks per level would push the inner lines
  // past 254 characters.
  std::string text = kHeader + "\nPROTOCOL \"deep\"\n";
  for (int i = 0; i < 90; ++i) text += "REPEAT  (0s): 2\n";
  text += "Beep  (1s)\n";
  for (int i = 0; i < 90; ++i) text += "END_REPEAT\n";
  WriteFile_ProtTest(pool.Path("deep.pro"), text);
  std::string events;
  {
    ReadTree in;
    ASSERT_TRUE(in.Read(pool.Path("deep.pro")));
    // Event 91 is the Beep inside all ninety REPEATs.
    EXPECT_EQ(AsEvent_ProtTree(Get_Tree(Get_Tree(in.root, 1), 91))->level, 90);
    ASSERT_TRUE(Save_ProtASCII(StrRef(pool.Path("again.pro")), in.root));
    events = Describe_ProtTest(in.root);
  }
  const std::string saved = ReadFile_ProtTest(pool.Path("again.pro"));
  std::size_t longest = 0;
  // Line lengths are measured without their newline.
  for (std::size_t start = 0, end; start < saved.size(); start = end + 1) {
    end = saved.find('\n', start);
    longest = std::max(longest, end - start);
  }
  EXPECT_LT(longest, 255u);
  EXPECT_EQ(longest, 254u) << "blanks are given up only as far as needed";
  ReadTree back;
  ASSERT_TRUE(back.Read(pool.Path("again.pro")));
  EXPECT_EQ(Describe_ProtTest(back.root), events);
}

// Blocks opened by the paste and left open are closed after the last pasted event. A block that
// was open before the paste stays as it was. The closing note appears only when something had to
// be closed.
TEST(ProtASCII, PastedBlocksLeftOpenAreClosedWhereThePasteEnds) {
  const struct {
    std::vector<const char*> lines;
    const char* events;
  } cases[] = {
      {{"IF  (0s): x", "Beep  (0s)"},
       "E 0 0 REPEAT 0 |{repeat 0 0 0 0}: 0 x 0.000s\nE 1 0 Beep 0 |\nE 1 0 IF 0 |: AD-0 >  0.0000\nE 2 0 Beep 0 |\n"
       "E 2 0 END_IF 0 |\nE 1 0 END_REPEAT 0 |\n"},
      // Our checksum comment goes before the block is closed, and the end
      // still follows the pasted events.
      {{"IF  (0s): x", ";CRC: 12AB"},
       "E 0 0 REPEAT 0 |{repeat 0 0 0 0}: 0 x 0.000s\nE 1 0 Beep 0 |\nE 1 0 IF 0 |: AD-0 >  0.0000\nE 2 0 END_IF 0 |\n"
       "E 1 0 END_REPEAT 0 |\n"},
      // Blocks open before the paste are not the paste's to close.
      {{"ClearKey  (0s)"},
       "E 0 0 REPEAT 0 |{repeat 0 0 0 0}: 0 x 0.000s\nE 1 0 Beep 0 |\nE 1 0 ClearKey 0 |\nE 1 0 END_REPEAT 0 |\n"},
  };
  for (const auto& c : cases) {
    TestPool_Prot pool;
    TreeNode p = pool.AddProtocol("P");
    pool.AddEvent(p, ProtocolEventKind::Repeat, 0);
    pool.AddEvent(p, ProtocolEventKind::Beep, 1);
    pool.AddEvent(p, ProtocolEventKind::EndRepeat, 1);
    Protocol_ProtBase = p;
    Event_ProtBase = Get_Tree(p, 2);
    char name[] = "Test.Paste";
    TextBuffer text = Create_Buffer(name, BufferOrganization::Text);
    for (const char* line : c.lines) Append_BufferText(text, StrRef::FromC(line));
    Notebook_ProtTest.clear();
    PasteText_ProtASCII(text);
    Delete_Buffer(text);
    EXPECT_EQ(Describe_ProtTest(pool.ProtocolRoot()), std::string("P P | 0\n") + c.events) << c.lines[0];
    // Only the cases with more than one line leave the pasted IF open. The lone ClearKey must give
    // no closing note.
    const bool closed = c.lines.size() > 1;
    EXPECT_EQ(Contains(Notebook_ProtTest, "Protocol - 1 missing EndRep/EndIf, line[4]. "), closed) << c.lines[0];
  }
}

// Thousands of block ends that close nothing, and blocks nested as deep as
// the file is long: every stray end is its own line error, every block its
// own level, and the blocks left open are closed innermost first.
TEST(ProtASCII, HostileBlockStructureIsReadAndEachFaultReported) {
  constexpr int32_t kLines = 20000;
  TestPool_Prot pool;
  std::string text = kHeader + "\nPROTOCOL \"H\"\n";
  for (int32_t i = 0; i < kLines; ++i) text += i % 2 == 0 ? "END_REPEAT\n" : "ELSE  (0s)\n";
  for (int32_t i = 0; i < kLines; ++i) text += i % 2 == 0 ? "REPEAT  (0s): 2 times\n" : "IF  (0s): TRUE\n";
  WriteFile_ProtTest(pool.Path("hostile.pro"), text);
  ReadTree in;
  ASSERT_TRUE(in.Read(pool.Path("hostile.pro")));
  TreeNode p = Get_Tree(in.root, 1);
  ASSERT_EQ(Entries_Tree(p), 3 * kLines);
  // One notebook line per stray end plus the closing summary. The openers themselves add none.
  ASSERT_EQ(Notebook_ProtTest.size(), static_cast<size_t>(kLines + 1));
  for (int32_t i = 0; i < kLines; ++i) {
    const char* message = i % 2 == 0 ? "->END_REPEAT\", line[" : "->ELSE\", line[";
    const char* fault = i % 2 == 0 ? "]:  EndRepeat without Repeat." : "]:  Else without If.";
    ASSERT_EQ(Notebook_ProtTest[static_cast<size_t>(i)], "Protocol \"H" + std::string(message) +
                                                             std::to_string(i + 1) + fault);
    ASSERT_EQ(AsEvent_ProtTree(Get_Tree(p, i + 1))->level, 0);
  }
  EXPECT_EQ(Notebook_ProtTest.back(), "Protocol - " + std::to_string(kLines) + " missing EndRep/EndIf, line[" +
                                          std::to_string(2 * kLines + 4) + "]. ");
  for (int32_t i = 0; i < kLines; ++i) {
    const ProtocolEventRecord& opener = *AsEvent_ProtTree(Get_Tree(p, kLines + i + 1));
    // Ends are appended innermost first, so the end of opener i sits at event 3*kLines - i, one
    // level deeper than that opener.
    const ProtocolEventRecord& closer = *AsEvent_ProtTree(Get_Tree(p, 3 * kLines - i));
    ASSERT_EQ(opener.level, i);
    ASSERT_EQ(closer.level, i + 1);
    ASSERT_EQ(KindOf_ProtTree(closer), KindOf_ProtTree(opener) == ProtocolEventKind::Repeat
                                           ? ProtocolEventKind::EndRepeat
                                           : ProtocolEventKind::EndIf);
  }
}

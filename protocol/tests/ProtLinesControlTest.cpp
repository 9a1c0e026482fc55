/*
 * Checks how control lines (GOTO, GOTO_MARK, Command, Serial, LockIn, Analysis, SetPgf,
 * Photometry, Pagemir, REPEAT) are read into event records and written back. The tests use the
 * LineSettings helpers: Frame builds the keyword part, Read parses a full line into a
 * ProtocolEventRecord, Write formats one, and ExpectRoundTrip checks that a line survives both
 * steps unchanged. Some tests read lines and inspect payload fields. Others fill a default event
 * by kind number, change fields, and compare the written text. The analysis test installs a pool
 * callback and must reset it to null at its end. The command test calls EncodeEvent_ProtEncode
 * directly so it can set the older-file flag.
 */
#include "protocol/ProtLinesControl.h"
#include "protocol/ProtPayload.h"
#include "protocol/ProtProcs.h"
#include "protocol/tests/LineSettings.h"

namespace {

using ProtLinesControl = LineSettings;

// Read by AssignedPool. Once AssignedPool is installed, flipping this flag changes how "Off" is
// read without installing the callback again.
bool assignedPool = false;
bool AssignedPool() { return assignedPool; }

}  // namespace

// Each case is a keyword and the text after its frame. The cases cover quotes nested inside quoted
// text, empty and bare-colon item lists, a raw 0xB5 byte in a unit, and a negative increment.
TEST_F(ProtLinesControl, LinesOfEachKindWriteBackAsRead) {
  const struct {
    const char* keyword;
    const char* items;
  } cases[] = {
      {"GOTO", ": UNDEFINED"},
      {"GOTO", ": \"back\""},
      {"GOTO_MARK", ": \"a \"quoted\" mark\""},
      {"Command", ": \"Osci.Wipe\""},
      {"Serial", ": \"*IDN?\""},
      {"LockIn", ": CM-range= 40.000p, GM-range= 1.0000n, GS-range= 10.000\xB5, WriteON"},
      {"LockIn", ": WriteOFF"},
      {"LockIn", ": "},
      {"Analysis", ": Keep, Graph(N)=0000000000000000,0000000000000000"},
      {"Analysis", ": \"IV method\", Wipe All, Graph(Y)=0000000000000101,1000000000000000"},
      {"Analysis", ": Specified, Wipe-3, Graph(N)=0000000000000000,0000000000000000"},
      {"Analysis", ": Auto, Graph(N)=0000000000000000,0000000000000000"},
      {"SetPgf", ": PgfParam-2 MUL Value-5"},
      {"SetPgf", ": PgfParam-10 =  1.0000m"},
      {"SetPgf", ": PgfParam-1 DIV  2.0000"},
      {"Photometry", ": SetRest,  Rest=  350.00, Wavel=  480.00, Speed= 12, Close"},
      {"Photometry", ": Rest=  340.00"},
      {"Photometry", ":"},
      {"Pagemir", ": Exposure=  10.000m,  Bin= 2,  Action= 1,  Format= 3, File=\"img.tif\""},
      {"Pagemir", ": Action= 6,  FPS=  5.0000, File=\"\""},
      {"Pagemir", ": Action= 2, "},
      {"REPEAT", ": 3 x 10.00s, inc. 1.000s"},
      {"REPEAT", ": inf 0.000s"},
      {"REPEAT", ": sweeps 2.000s, inc.-500.0ms"},
      {"REPEAT", ": Owner=CV"},
  };
  for (const auto& c : cases) {
    ExpectRoundTrip(c.keyword, c.items);
  }
}

TEST_F(ProtLinesControl, EmptyLabelIsUndefined) {
  // "UNDEFINED" reads as an empty label. In the mark case only the outer quotes are stripped, and
  // the inner quotes are kept as they stand.
  const TextPayload& p = As_ProtPayload<TextPayload>(Read(Frame("GOTO") + ": UNDEFINED"));
  EXPECT_STREQ(p.text, "");
  const TextPayload& q = As_ProtPayload<TextPayload>(Read(Frame("GOTO_MARK") + ": \"say \"hi\"\""));
  EXPECT_STREQ(q.text, "say \"hi\"");
}

TEST_F(ProtLinesControl, AnalysisOffDependsOnTheAssignedPool) {
  // With the callback reporting true, "Off" reads as mode 5. With it false, "Off" reads as 4, the
  // same mode that "Assigned" gives.
  InstallAssignedPool_ProtLinesControl(AssignedPool);
  assignedPool = true;
  EXPECT_EQ(As_ProtPayload<AnalysisPayload>(Read(Frame("Analysis") + ": Off")).AnaMode, 5);
  ProtocolEventRecord& assigned = Read(Frame("Analysis") + ": Assigned, Graph(N)=0000000000000000,0000000000000000");
  EXPECT_EQ(As_ProtPayload<AnalysisPayload>(assigned).AnaMode, 4);
  EXPECT_EQ(Write(assigned), Frame("Analysis") + ": Assigned, Graph(N)=0000000000000000,0000000000000000");
  assignedPool = false;
  EXPECT_EQ(As_ProtPayload<AnalysisPayload>(Read(Frame("Analysis") + ": Off")).AnaMode, 4);
  ProtocolEventRecord e{};
  // Kind 19 fills an Analysis payload. Written with false, as the numbered listing form, mode 5
  // shows as "Keep" with no Graph item.
  ASSERT_TRUE(FillDefaultEvent_ProtProcs(e, 19, 0));
  As_ProtPayload<AnalysisPayload>(e).AnaMode = 5;
  EXPECT_EQ(Write(e, false), "  1:  Analysis: Keep");
  // Reset so later tests do not see this callback. "Wipe-3" then reads as AnaWipe 4, one more than
  // the written number.
  InstallAssignedPool_ProtLinesControl(nullptr);
  const AnalysisPayload& wipe = As_ProtPayload<AnalysisPayload>(Read(Frame("Analysis") + ": Keep, Wipe-3"));
  EXPECT_EQ(wipe.AnaWipe, 4);
}

// Failing reads still report what they got before failing. Parameter and value numbers are stored
// one less than written: "PgfParam-2 ... Value-5" gives param 1, operation 8 and index 4, and
// "PgfParam-3 MULTIPLY 2" gives ok false with param 2 and operation 3. "PgfParam-11" fails with
// param 0. The bare "4, 2.5" form gives param 3 and value 2.5.
TEST_F(ProtLinesControl, SetPgfLinesThatFail) {
  const struct {
    const char* items;
    bool ok;
    int param, operation, index;
    double value;
  } cases[] = {
      {": PgfParam-2 MUL Value-5", true, 1, 8, 4, 0.0},
      {": PgfParam-11 = 1", false, 0, 0, 0, 0.0},
      {": PgfParam-3 MULTIPLY 2", false, 2, 3, 0, 0.0},
      {": PgfParam-3 = Value-33", false, 2, 0, 0, 0.0},
      {": PgfParam-3 INC", false, 2, 1, 0, 0.0},
      {": 4, 2.5", true, 3, 0, 0, 2.5},
      {": x", false, 0, 0, 0, 0.0},
  };
  for (const auto& c : cases) {
    bool ok = false;
    const SetPgfPayload& p = As_ProtPayload<SetPgfPayload>(Read(Frame("SetPgf") + c.items, &ok));
    EXPECT_EQ(ok, c.ok) << c.items;
    EXPECT_EQ(p.PgfParam, c.param) << c.items;
    EXPECT_EQ(p.PgfOperation, c.operation) << c.items;
    EXPECT_EQ(p.PgfValueIndex, c.index) << c.items;
    EXPECT_DOUBLE_EQ(p.PgfValue, c.value) << c.items;
  }
  // Cleared so that only the message for the next line is compared. With two param/value pairs,
  // the reader keeps 2 → param 1 and value 1.5, and logs that only the first is kept.
  Notebook_ProtTest.clear();
  const SetPgfPayload& pairs = As_ProtPayload<SetPgfPayload>(Read(Frame("SetPgf") + ": 2, 1.5, 3, 4"));
  EXPECT_EQ(pairs.PgfParam, 1);
  EXPECT_DOUBLE_EQ(pairs.PgfValue, 1.5);
  EXPECT_EQ(Notebook_ProtTest, std::vector<std::string>{"Protocol \"P->SetPgf\", line[1]:  only the first parameter is kept."});
}

// Kind 21 is Photometry and kind 22 is Pagemir. With both Open and Close set, only ":Close" is
// written. Action 2 leaves out the format, FPS and file items even though they are set, and the
// trailing ", " remains.
TEST_F(ProtLinesControl, WritersLeaveOutWhatTheirChoiceExcludes) {
  ProtocolEventRecord photo{};
  ASSERT_TRUE(FillDefaultEvent_ProtProcs(photo, 21, 0));
  As_ProtPayload<PhotometryPayload>(photo).PhotoOpen = 1;
  As_ProtPayload<PhotometryPayload>(photo).PhotoClose = 1;
  EXPECT_EQ(Write(photo), Frame("Photometry") + ":Close");

  ProtocolEventRecord pagemir{};
  ASSERT_TRUE(FillDefaultEvent_ProtProcs(pagemir, 22, 0));
  PagemirPayload& p = As_ProtPayload<PagemirPayload>(pagemir);
  p.PagmAction = 2;
  p.PagmSetFormat = p.PagmSetFps = 1;
  std::snprintf(p.PagmFile, sizeof p.PagmFile, "x.tif");
  EXPECT_EQ(Write(pagemir), Frame("Pagemir") + ": Action= 2, ");
}

TEST_F(ProtLinesControl, RepeatTimes) {
  ProtocolEventRecord e{};
  ASSERT_TRUE(FillDefaultEvent_ProtProcs(e, 23, 0));
  RepeatPayload& p = As_ProtPayload<RepeatPayload>(e);
  EXPECT_EQ(p.RepCount, 1);
  p.RepDuration = 0.0004;
  p.RepIncrement = -0.0004;
  // Write rounds to the printed precision and stores the result back into the payload. Here 0.0004
  // s prints as "0.000s" and becomes 0, the increment becomes 0 too, and a zero increment is not
  // written.
  EXPECT_EQ(Write(e), Frame("REPEAT") + ": 1 x 0.000s");
  EXPECT_EQ(p.RepDuration, 0.0);
  EXPECT_EQ(p.RepIncrement, 0.0);

  // The owner name ends at the first space, so "my loop" keeps only "my".
  const RepeatPayload& owner = As_ProtPayload<RepeatPayload>(Read(Frame("REPEAT") + ": Owner=my loop"));
  EXPECT_STREQ(owner.RepOwner, "my");
  // An increment is read only after a duration. "4 x, inc. 2s" keeps the count 4 but leaves the
  // increment 0, while "4 x 3s, inc. 2s" reads both.
  const RepeatPayload& noDuration = As_ProtPayload<RepeatPayload>(Read(Frame("REPEAT") + ": 4 x, inc. 2s"));
  EXPECT_EQ(noDuration.RepCount, 4);
  EXPECT_EQ(noDuration.RepIncrement, 0.0);
  const RepeatPayload& both = As_ProtPayload<RepeatPayload>(Read(Frame("REPEAT") + ": 4 x 3s, inc. 2s"));
  EXPECT_DOUBLE_EQ(both.RepDuration, 3.0);
  EXPECT_DOUBLE_EQ(both.RepIncrement, 2.0);
}

// With older set, a leading "CONTROL" becomes "N" and the micro sign in "µs" becomes "us". The
// timed frame with older false and the Serial line keep their text unchanged.
TEST_F(ProtLinesControl, CommandTextsOfOlderFilesGetTheDialogLetters) {
  const struct {
    const char* line;
    bool older;
    const char* text;
  } cases[] = {
      {"Command: \"CONTROL  Store  TRUE\"", true, "N  Store  TRUE"},
      {"Command: \"A  Tau  5 \xC2\xB5s\"", true, "A  Tau  5 us"},
      {"Command                          ( 0.000s): \"CONTROL  Store  TRUE\"", false, "CONTROL  Store  TRUE"},
      {"Serial: \"CONTROL  Store\"", true, "CONTROL  Store"},
  };
  for (const auto& c : cases) {
    // The protocol is created once. Each case gets its own new tree node to encode into.
    if (protocol == nullptr) protocol = pool.AddProtocol("P");
    TreeNode node = Create_Tree(ProtocolTree_ProtBase, protocol);
    int32_t depth = 0;
    EXPECT_TRUE(EncodeEvent_ProtEncode(ProtocolTree_ProtBase, protocol, node, 0, 2, 1, c.older, depth,
                                       StrRef(c.line)))
        << c.line;
    EXPECT_STREQ(As_ProtPayload<TextPayload>(*AsEvent_ProtTree(node)).text, c.text) << c.line;
  }
}

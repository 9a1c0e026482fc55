// The keywords after a build instruction's formula: what each one sets on
// its trace, the refusals with their exact texts, and names in quotes that
// contain a keyword's letters without triggering it.
#include "display/TraceKeywords.h"
#include "display/tests/TraceMathFixture.h"

namespace {

// Source trace 2 has a y-range of 4, so copying it with factor 1.5 gives 6. Trace 5 is the one the
// keyword readers set.
class TraceKeywords : public TraceMathFixture {
 protected:
  void SetUp() override {
    TraceMathFixture::SetUp();
    source = InMemory(2, {0});
    T(source).yRange = 4.0;
    trace = InMemory(5, {0});
    Reset();
  }
  // Restores the defaults before each case, so each expectation starts from y-range 10, kind 0,
  // enumeration 0 and label "Old".
  void Reset() {
    PulsedTrace& t = T(trace);
    t.yRange = 10.0;
    t.traceKind = 0;
    t.traceEnumerator = 0;
    t.traceFlag = false;
    t.delayed = false;
    std::strcpy(t.label, "Old");
  }
  static PulsedTrace& T(TreeNode n) { return *static_cast<PulsedTrace*>(n); }

  TreeNode source = nullptr;
  TreeNode trace = nullptr;
};

using Reader = void (*)(TreeNode, StrRef, StrVar);

// Examples: "10m" gives 0.01. YRANGE=0 leaves 10. A name longer than the label keeps its first 31
// letters. A quoted NAME containing "yrange=5" does not set the range. Each refusal leaves every
// field at its default.
TEST_F(TraceKeywords, ReadersSetTheirFieldOrAnswerWithTheirText) {
  const struct {
    Reader read;
    const char* text;
    const char* error;
    double yRange;
    int kind, index;
    const char* label;
  } cases[] = {
      {GetYRange_TraceMath, "T1;Yrange=10m", "", 0.01, 0, 0, "Old"},
      {GetYRange_TraceMath, "T1;YRANGE=0", "", 10, 0, 0, "Old"},
      {GetYRange_TraceMath, "T1;YRANGE=2.5,NAME=\"a\"", "", 2.5, 0, 0, "Old"},
      {GetYRange_TraceMath, "T1;YRANGE=5 NAME=\"a\"",
       "Math. Error: illegal terminator (\"N\") of YRANGE= (legal: comma or string end).", 10, 0, 0, "Old"},
      {GetYRange_TraceMath, "T1;YRANGE=x", "Math. Error: syntax error in value of YRANGE=.", 10, 0, 0, "Old"},
      {CopyYRange_TraceMath, "T1;Yrange(2,1.5)", "", 6, 0, 0, "Old"},
      {CopyYRange_TraceMath, "T1;Yrange(3,1)", "Math. Error: trace count points to no trace.", 10, 0, 0, "Old"},
      {CopyYRange_TraceMath, "T1;Yrange(2 ,1)", "Math. Error: comma missing.", 10, 0, 0, "Old"},
      {CopyYRange_TraceMath, "T1;Yrange(x,1)", "Math. Error: converting Y-range source failed.", 10, 0, 0, "Old"},
      {CopyYRange_TraceMath, "T1;Yrange(2,x)", "Math. Error: converting Y-range factor failed.", 10, 0, 0, "Old"},
      {CopyYRange_TraceMath, "T1;Yrange(2,1", "Math. Error: \")\" missing.", 10, 0, 0, "Old"},
      {GetTraceKind_TraceMath, ";TcKind(11,2)", "", 10, 11, 2, "Old"},
      {GetTraceKind_TraceMath, ";TcKind(11 ,2)", "Math. Error: comma missing.", 10, 0, 0, "Old"},
      {GetTraceKind_TraceMath, ";TcKind(x,2)", "Math. Error: converting trace kind failed.", 10, 0, 0, "Old"},
      {GetTraceKind_TraceMath, ";TcKind(1,x)", "Math. Error: converting trace enumeration failed.", 10, 0, 0, "Old"},
      {GetTraceKind_TraceMath, ";TcKind(1,2 )", "Math. Error: \")\" missing.", 10, 0, 0, "Old"},
      {GetTraceKind_TraceMath, ";TcKind(300,2)", "Math. Error: trace kind out of range.", 10, 0, 0, "Old"},
      {GetTraceKind_TraceMath, ";TcKind(-1,2)", "Math. Error: trace kind out of range.", 10, 0, 0, "Old"},
      {GetTraceKind_TraceMath, ";TcKind(2,-5)", "Math. Error: trace enumeration out of range.", 10, 0, 0, "Old"},
      {GetName_TraceMath, ";Name=\"Ipeak\"", "", 10, 0, 0, "Ipeak"},
      {GetName_TraceMath, ";Name=\"\"", "", 10, 0, 0, "Old"},
      {GetName_TraceMath, ";Name=Ipeak", "Math. Error: syntax error in NAME (no start quote).", 10, 0, 0, "Old"},
      {GetName_TraceMath, ";Name:\"Ipeak\"", "Math. Error: syntax error in NAME (not followed by \"=\").", 10, 0, 0,
       "Old"},
      {GetName_TraceMath, ";Name=\"Ipeak", "Math. Error: syntax error in NAME (no end quote).", 10, 0, 0, "Old"},
      {GetName_TraceMath, ";Name=\"a very long name of more than thirty-one letters\"", "", 10, 0, 0,
       "a very long name of more than t"},
      {GetYRange_TraceMath, ";NAME=\"yrange=5\"", "", 10, 0, 0, "Old"},
  };
  // Each case runs on freshly reset fields, so a value set by an earlier case cannot pass a later
  // one.
  for (const auto& c : cases) {
    Reset();
    char error[160] = {};
    c.read(trace, StrRef::FromC(c.text), StrVar(error));
    EXPECT_STREQ(error, c.error) << c.text;
    EXPECT_DOUBLE_EQ(T(trace).yRange, c.yRange) << c.text;
    EXPECT_EQ(T(trace).traceKind, c.kind) << c.text;
    EXPECT_EQ(T(trace).traceEnumerator, c.index) << c.text;
    EXPECT_STREQ(T(trace).label, c.label) << c.text;
  }
}

// With a null trace only the syntax and the count range are checked: 33 is refused, but 3 passes
// even though no trace 3 exists.
TEST_F(TraceKeywords, WithoutATraceOnlyTheSyntaxIsChecked) {
  char error[160] = {};
  CopyYRange_TraceMath(nullptr, ";Yrange(33,1)", error);
  EXPECT_STREQ(error, "Math. Error: illegal trace count.");
  CopyYRange_TraceMath(nullptr, ";Yrange(3,1)", error);
  EXPECT_STREQ(error, "");
  GetName_TraceMath(nullptr, ";Name=Ipeak", error);
  EXPECT_STREQ(error, "Math. Error: syntax error in NAME (no start quote).");
}

// No TCOUNT gives 0, and so does a malformed value, which also leaves its message.
TEST_F(TraceKeywords, TraceCountsComeFromTCOUNT) {
  const std::tuple<const char*, int32_t, const char*> cases[] = {
      {";tcount=7", 7, ""},
      {";TCOUNT=7,NOCONT", 7, ""},
      {"T1", 0, ""},
      {";TCOUNT=7x", 0, "Math. Error: illegal terminator (\"x\") of TCOUNT= (legal: comma or string end)."},
      {";TCOUNT=", 0, "Math. Error: syntax error in value of TCOUNT=."},
  };
  for (const auto& [text, count, message] : cases) {
    char error[160] = {};
    EXPECT_EQ(GetTraceID_TraceMath(StrRef::FromC(text), error), count) << text;
    EXPECT_STREQ(error, message) << text;
  }
}

TEST_F(TraceKeywords, FlagsFollowTheirKeywordsButNotQuotedNames) {
  // Keywords inside quoted names do not count: "xflushx" as a name is not FLUSH, and NOCONT after
  // a quoted formula is not FLUSH either.
  EXPECT_TRUE(GetFlush_TraceMath(";Name=\"a\",Flush"));
  EXPECT_FALSE(GetFlush_TraceMath(";Name=\"xflushx\""));
  EXPECT_FALSE(GetFlush_TraceMath("\"tr[1]*2\";NOCONT"));
  // NOCONT sets delayed, and a later text without it leaves delayed set.
  GetNoCont_TraceMath(trace, ";Name=\"nocont\"");
  EXPECT_FALSE(T(trace).delayed);
  GetNoCont_TraceMath(trace, "T1;NoCont");
  EXPECT_TRUE(T(trace).delayed);
  GetNoCont_TraceMath(trace, "T1");
  EXPECT_TRUE(T(trace).delayed) << "never cleared";
  // Lock-in stays allowed unless NOLOCKIN appears outside quotes.
  EXPECT_TRUE(AllowLockIn_TraceMath(trace, ""));
  EXPECT_TRUE(AllowLockIn_TraceMath(trace, ";Name=\"NoLockIn\""));
  EXPECT_FALSE(AllowLockIn_TraceMath(trace, "T1;nolockin"));

  char error[160] = {};
  IsParametric_TraceMath(trace, ";XSTART=T,XTRACE=1", error);
  EXPECT_STREQ(error, "");
  EXPECT_TRUE(T(trace).traceFlag);
  // Here XSTART=f leaves traceFlag false, and the trailing semicolon after XTRACE=1 gives the
  // terminator refusal.
  IsParametric_TraceMath(trace, ";xstart=f,XTRACE=1;", error);
  EXPECT_FALSE(T(trace).traceFlag);
  EXPECT_STREQ(error, "Math. Error: illegal terminator (\";\") of XTRACE= (legal: comma or string end).");
}

TEST_F(TraceKeywords, OneChannelMaySwitchTheClampModeThroughTheDigitalWord) {
  using C = ChannelInstruction_TraceMath;
  // Judging by the expected outcomes, the second field is the switching channel's DAC number, and
  // the third marks the channel that provides the digital word.
  const C vc{StrRef(";VC-SWITCH=3"), 1, false, true};
  const C cc{StrRef("T1;CC-SWITCH=2"), 2, false, true};
  const C word{StrRef(""), 4, true, false};
  const C plain{StrRef("T1"), 0, false, true};
  const C bad{StrRef(";VC-SWITCH=x"), 1, false, true};
  const struct {
    std::vector<C> channels;
    bool ok;
    int32_t dac, segment;
    const char* error;
  } cases[] = {
      {{plain}, true, 0, 0, ""},
      {{vc, word}, true, 1, 3, ""},
      {{plain, cc, word}, true, 2, -2, ""},
      {{vc, cc, word}, false, 1, 3, "Mode switch error: only one channel can have switch instruction."},
      {{vc}, false, 1, 3, "Mode switch error: switch instruction requires \"Dig-out (word)\"."},
      {{bad, word}, false, 0, 0, "Mode switch error: cannot decode switch segment."},
  };
  // dac and segment start at -1. When no switch is decoded they are expected back as 0. The
  // refusals after a decoded switch keep the first switch's DAC 1 and segment 3.
  for (const auto& c : cases) {
    int32_t dac = -1, segment = -1;
    char error[160] = {};
    EXPECT_EQ(SwitchMode_TraceMath(c.channels.data(), int32_t(c.channels.size()), dac, segment, error), c.ok)
        << c.error;
    EXPECT_EQ(dac, c.dac) << c.error;
    EXPECT_EQ(segment, c.segment) << c.error;
    EXPECT_STREQ(error, c.error);
  }
}

TEST_F(TraceKeywords, SlaveChannelsStopContinuousAcquisitionOnlyUnderActiveBatchControl) {
  const ChannelInstruction_TraceMath slave[] = {{StrRef("T1;SLAVE"), 0, false, true}};
  const ChannelInstruction_TraceMath stimulusOnly[] = {{StrRef(";SLAVE"), 0, false, false}};
  // BatchCommKind 0 allows continuous acquisition even with a SLAVE channel and the third argument
  // true.
  Settings_Setup.BatchCommKind = 0;
  EXPECT_TRUE(AllowContinuous_TraceMath(slave, 1, true));
  Settings_Setup.BatchCommKind = 1;
  EXPECT_TRUE(AllowContinuous_TraceMath(slave, 1, false));
  // SLAVE stops continuous acquisition only when BatchCommKind is 1, the third argument is true,
  // and the channel's fourth field is true.
  EXPECT_FALSE(AllowContinuous_TraceMath(slave, 1, true));
  EXPECT_TRUE(AllowContinuous_TraceMath(stimulusOnly, 1, true));
}

}  // namespace

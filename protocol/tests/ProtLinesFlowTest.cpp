/*
 * Checks reading and writing of flow lines: Wait, TraceBuffer, Chain, Replay, Launch and Export.
 * The tests use the LineSettings helpers Frame, Read, Write and ExpectRoundTrip. Some cases read a
 * line and inspect payload fields. Others fill a default event by kind number, set fields, and
 * compare the written line, including how a frame delay and rounding change the stored values.
 */
#include "protocol/ProtLinesFlow.h"
#include "protocol/ProtPayload.h"
#include "protocol/ProtProcs.h"
#include "protocol/tests/LineSettings.h"

namespace {

using ProtLinesFlow = LineSettings;

}  // namespace

// The cases cover quoted text with nested quotes, empty strings, the "UNDEFINED" placeholders, and
// TraceBuffer lines with and without scale, equation and option items.
TEST_F(ProtLinesFlow, LinesWriteBackAsRead) {
  const struct {
    const char* keyword;
    const char* items;
  } cases[] = {
      {"Wait", ": abs  2.000s"},
      {"Wait", ": rel  500.0ms"},
      {"Wait", ": Icon"},
      {"Wait", ": AnyKey"},
      {"Wait", ": Key = none"},
      {"Wait", ": Key = \"x\""},
      {"Wait", ": Alert= \"Change the bath, \"now\"\""},
      {"TraceBuffer", ": Buffer-1"},
      {"TraceBuffer", ": Trace-3 add to Buffer-2, clear, scale(B)= 2.0000, 1.0000m, Replace-3, Osci, Analysis"},
      {"TraceBuffer", ": SBuffer-2 deaccumulate from Buffer-4, scale(T)= 1.0000, 0.0000"},
      {"TraceBuffer", ": Trace-1 accumulate in Buffer-1, equation=\"b1*2\""},
      {"TraceBuffer", ": Trace-1 subtract from Buffer-1, equation=UNDEFINED"},
      {"Chain", ": UNDEFINED"},
      {"Chain", ": \"IV\", return"},
      {"Chain", ": \"IV\""},
      {"Replay", ": Nothing"},
      {"Replay", ": Select Next Series, Marked, WipeOsci, WipeAnalysis"},
      {"Replay", ": Replay Last Root"},
      {"Replay", ": Replay Present Trace, WipeOsci"},
      {"Launch", ": UNDEFINED"},
      {"Launch", ": \"/usr/bin/analyse\", \"--fast\""},
      {"Export", ": \"out.asc\", \"1,2,3\", full, overwrite"},
      {"Export", ": \"\", \"\""},
  };
  for (const auto& c : cases) {
    ExpectRoundTrip(c.keyword, c.items);
  }
}

// The delay in the frame's parentheses is added to the wait time and then cleared from the event.
// For example, 2.000 s plus 0.5 s gives 2.5, which is written back as "rel  2.500s". An "abs" with
// no number takes just the 0.5.
TEST_F(ProtLinesFlow, WaitTakesItsDelay) {
  const std::string frame = "Wait                             ( 500.0ms)";
  ProtocolEventRecord& e = Read(frame + ": rel  2.000s");
  const WaitPayload& p = As_ProtPayload<WaitPayload>(e);
  EXPECT_EQ(p.WaitMode, 1);
  EXPECT_DOUBLE_EQ(p.WaitTime, 2.5);
  EXPECT_EQ(e.delay, 0.0);
  EXPECT_EQ(Write(e), Frame("Wait") + ": rel  2.500s");
  ProtocolEventRecord& none = Read(frame + ": abs");
  EXPECT_DOUBLE_EQ(As_ProtPayload<WaitPayload>(none).WaitTime, 0.5);
}

// A number with no mode word reads as an absolute time. An SI prefix scales it, so "250m" becomes
// 0.25. A leading dot and a trailing "s" are also accepted.
TEST_F(ProtLinesFlow, BareWaitNumberIsAnAbsoluteTime) {
  const struct {
    const char* items;
    double time;
  } cases[] = {{": 3.5", 3.5}, {": 250m", 0.25}, {": -1", -1.0}, {":  .5s", 0.5}};
  for (const auto& c : cases) {
    const WaitPayload& p = As_ProtPayload<WaitPayload>(Read(Frame("Wait") + c.items));
    EXPECT_EQ(p.WaitMode, 0) << c.items;
    EXPECT_DOUBLE_EQ(p.WaitTime, c.time) << c.items;
  }
  // Writing prints millisecond precision and stores the rounded value, so 0.0004 becomes 0.
  ProtocolEventRecord& tiny = Read(Frame("Wait") + ": 0.0004");
  EXPECT_EQ(Write(tiny), Frame("Wait") + ": abs  0.000s");
  EXPECT_EQ(As_ProtPayload<WaitPayload>(tiny).WaitTime, 0.0);
}

TEST_F(ProtLinesFlow, WaitWithoutValidKeyAndTraceBufferFactor) {
  ProtocolEventRecord e{};
  // Kind 33 is Wait. Key mode with key code 1 is written as "Key = none".
  ASSERT_TRUE(FillDefaultEvent_ProtProcs(e, 33, 0));
  As_ProtPayload<WaitPayload>(e).WaitMode = 3;
  As_ProtPayload<WaitPayload>(e).WaitKeyCode = 1;
  EXPECT_EQ(Write(e), Frame("Wait") + ": Key = none");

  ProtocolEventRecord t{};
  // Kind 37 is TraceBuffer, with default factor 1.0, and at that factor no scale item is written.
  // Source 33 writes as "SBuffer-2" and operation 1 as "add to" the default Buffer-1. Reading
  // "Buffer-2" alone sets target 1, one less than written, and leaves the factor at 1.0.
  ASSERT_TRUE(FillDefaultEvent_ProtProcs(t, 37, 0));
  EXPECT_EQ(As_ProtPayload<TraceBufferPayload>(t).TBufFactor, 1.0);
  As_ProtPayload<TraceBufferPayload>(t).TBufSource = 33;
  As_ProtPayload<TraceBufferPayload>(t).TBufOperation = 1;
  EXPECT_EQ(Write(t), Frame("TraceBuffer") + ": SBuffer-2 add to Buffer-1");
  const TraceBufferPayload& read = As_ProtPayload<TraceBufferPayload>(Read(Frame("TraceBuffer") + ": Buffer-2"));
  EXPECT_EQ(read.TBufFactor, 1.0);
  EXPECT_EQ(read.TBufTarget, 1);
}

// Replay words match in any letter case. "Nothing" gives which 4 and level 0, and "Select Last
// Group" gives 0 and 2. The Marked and Wipe flags stay 0 when their words are absent. Kind 39's
// default writes as "Nothing".
TEST_F(ProtLinesFlow, ReplayWords) {
  const struct {
    const char* items;
    int which, level;
  } cases[] = {
      {": select NEXT series", 2, 3},
      {": REPLAY present TRACE", 4, 5},
      {": Nothing", 4, 0},
      {": Select Last Group", 0, 2},
  };
  for (const auto& c : cases) {
    const ReplayPayload& p = As_ProtPayload<ReplayPayload>(Read(Frame("Replay") + c.items));
    EXPECT_EQ(p.ReplayWhich, c.which) << c.items;
    EXPECT_EQ(p.ReplayLevel, c.level) << c.items;
    EXPECT_EQ(p.ReplayMarked + p.ReplayWipeOsci + p.ReplayWipeAnalysis, 0) << c.items;
  }
  ProtocolEventRecord e{};
  ASSERT_TRUE(FillDefaultEvent_ProtProcs(e, 39, 0));
  EXPECT_EQ(Write(e), Frame("Replay") + ": Nothing");
}

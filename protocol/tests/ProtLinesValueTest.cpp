/*
 * Checks how Value and SetDAC protocol lines are read into payload fields and written back as
 * text, using the LineSettings fixture under the name ProtLinesValue. Each case builds a line with
 * Frame, parses it with Read, and then either checks fields or compares the text from Write. An
 * unusable operand still reads successfully: the event falls back to its keep mode and one error
 * goes to Notebook_ProtTest.
 */
#include "protocol/ProtLinesValue.h"
#include "protocol/ProtPayload.h"
#include "protocol/ProtProcs.h"
#include "protocol/tests/LineSettings.h"

namespace {

using ProtLinesValue = LineSettings;

}  // namespace

// The table covers numbers with units, operations, quoted item addresses, equations, input titles
// and copy clauses, each handed with its keyword to ExpectRoundTrip.
TEST_F(ProtLinesValue, LinesWriteBackAsRead) {
  const struct {
    const char* keyword;
    const char* items;
  } cases[] = {
      {"SetDAC", ": DA-2 =  1.0000V"},
      {"SetDAC", ": DA-2 INC  10.000mV, scaled"},
      {"SetDAC", ": DA-1 MUL  2.0000V"},
      {"SetDAC", ": DA-1 MOD  500.00mV"},
      {"SetDAC", ": DA-0"},
      {"SetDAC", ": DA-0, scaled"},
      {"SetDAC", ": DA-3 = \"Osci.Gain\""},
      {"SetDAC", ": DA-3 DIV UNDEFINED"},
      {"SetDAC", ": DA-2 INC  C-slow"},
      {"SetDAC", ": DA-2 DEC  Value-3"},
      {"SetDAC", ": DA-2 MUL  Analysis-4"},
      {"SetDAC", ": DA-2 = equation: \"2*Value[1]\""},
      {"SetDAC", ": DA-2 = Input, title=\"Voltage?\""},
      {"SetDAC", ": DA-2 = Input"},
      {"SetDAC", ": DA-2 = BatchCommValue, scaled"},
      {"Value", ": Value-3 =  1.0000m"},
      {"Value", ": User-10 DEC  2.0000"},
      {"Value", ": User-1 MOD  3.0000, copy to \"Osci.Gain\""},
      {"Value", ": Value-32 keep"},
      {"Value", ": Value-3 multiply to \"Ctrl.Value\""},
      {"Value", ": Value-3 INC \"Osci.Gain\", add to UNDEFINED"},
      {"Value", ": Value-1 =  R-series"},
      {"Value", ": Value-1 DIV  Value-2"},
      {"Value", ": Value-1 MUL  Analysis-2"},
      {"Value", ": Value-1 = equation: \"1+1\""},
      {"Value", ": Value-1 = Input, title=\"How many?\""},
      {"Value", ": Value-1 = BatchCommValue"},
  };
  for (const auto& c : cases) {
    ExpectRoundTrip(c.keyword, c.items);
  }
}

// Worked readings: "DA-2 DEC Value-3" gives mode 17, source 2 and channel 2. MULTIPLY, an
// Analysis-33 operand, or MOD with a Value operand each leave mode 4, the same mode that "KEEP"
// reads as.
TEST_F(ProtLinesValue, SetDacModesAndSources) {
  const struct {
    const char* items;
    int mode, source, channel;
    bool scaled;
  } cases[] = {
      {": DA-2 DEC Value-3", 17, 2, 2, false},
      {": DA-2 = Analysis-33", 4, 0, 2, false},
      {": DA-2 MULTIPLY 3", 4, 0, 2, false},
      {": DA-0, scaled", 4, 0, 0, true},
      {": DA-1 MOD Value-3", 4, 0, 1, false},
      {": DA-1 KEEP", 4, 0, 1, false},
  };
  for (const auto& c : cases) {
    const SetDacPayload& p = As_ProtPayload<SetDacPayload>(Read(Frame("SetDAC") + c.items));
    EXPECT_EQ(p.DacMode, c.mode) << c.items;
    EXPECT_EQ(p.DacSource, c.source) << c.items;
    EXPECT_EQ(p.DacChannel, c.channel) << c.items;
    EXPECT_EQ(p.DacScaled, c.scaled ? 1 : 0) << c.items;
  }
  // -0.00005 on a SetDAC line is stored as exactly 0.0, so it writes as a positive zero in volts.
  ProtocolEventRecord& small = Read(Frame("SetDAC") + ": DA-0 = -0.00005");
  EXPECT_EQ(Write(small), Frame("SetDAC") + ": DA-0 =  0.0000V");
  EXPECT_EQ(As_ProtPayload<SetDacPayload>(small).DacValue, 0.0);
  // On a Value line the same number is kept and is written as -50.000 followed by a one-byte
  // prefix.
  ProtocolEventRecord& value = Read(Frame("Value") + ": Value-1 = -0.00005");
  EXPECT_EQ(Write(value), Frame("Value") + ": Value-1 = -50.000\xB5");
}

// Each bad operand or target still reads with ok true. It leaves mode 4 for SetDAC or 6 for Value,
// and puts exactly one error in the notebook.
TEST_F(ProtLinesValue, UnreadableOperandsKeepAndAreReported) {
  const struct {
    const char* keyword;
    const char* items;
    int mode;
    const char* error;
  } cases[] = {
      {"SetDAC", ": DA-300 = 1", 4, "DA channel out of range."},
      {"SetDAC", ": DA--1 = 1", 4, "DA channel out of range."},
      {"SetDAC", ": DA-1 = volts", 4, "number expected."},
      {"SetDAC", ": DA-1 DEC 2", 4, "no such operation with a number."},
      {"Value", ": Target-1 = 5", 6, "unknown target."},
      {"Value", ": Value-33 = 5", 6, "unknown target."},
      {"Value", ": Value-3 = x", 6, "number expected."},
      {"Value", ": Value-3 DIV Online-0", 6, "operand not readable."},
  };
  for (const auto& c : cases) {
    Notebook_ProtTest.clear();
    bool ok = false;
    ProtocolEventRecord& e = Read(Frame(c.keyword) + c.items, &ok);
    EXPECT_TRUE(ok) << c.items;
    // Kind 25 is taken as the SetDAC record and any other kind as Value, which covers both
    // keywords in the table.
    const int mode = e.kind == 25 ? As_ProtPayload<SetDacPayload>(e).DacMode : As_ProtPayload<ValuePayload>(e).ValMode;
    EXPECT_EQ(mode, c.mode) << c.items;
    EXPECT_EQ(Notebook_ProtTest, std::vector<std::string>{std::string("Protocol \"P->") + e.name + "\", line[1]:  " + c.error})
        << c.items;
  }
}

// Value-3 reads as target 13 and User-10 as 9. User-11 is refused, so the target stays 0 and the
// mode becomes 6. "multiply to" with no operand keeps mode 6 with copy mode 3, while a target "x"
// or the word "into" leaves copy mode 0.
TEST_F(ProtLinesValue, ValueTargetsAndCopies) {
  const struct {
    const char* items;
    int target, mode, source, copy;
  } cases[] = {
      {": User-10 = 1", 9, 0, 0, 0},
      {": User-11 = 1", 0, 6, 0, 0},
      {": Value-3 MUL Analysis-2", 13, 25, 1, 0},
      {": Value-3 multiply to \"Ctrl.Value\"", 13, 6, 0, 3},
      {": Value-3 keep, copy to \"x\"", 13, 6, 0, 0},
      {": Value-3 = 1, copy into \"x\"", 13, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const ValuePayload& p = As_ProtPayload<ValuePayload>(Read(Frame("Value") + c.items));
    EXPECT_EQ(p.ValTarget, c.target) << c.items;
    EXPECT_EQ(p.ValMode, c.mode) << c.items;
    EXPECT_EQ(p.ValSource, c.source) << c.items;
    EXPECT_EQ(p.ValCopyMode, c.copy) << c.items;
  }
  ProtocolEventRecord e{};
  // The default record for kind 30 targets 11, which writes as Value-1.
  ASSERT_TRUE(FillDefaultEvent_ProtProcs(e, 30, 0));
  EXPECT_EQ(As_ProtPayload<ValuePayload>(e).ValTarget, 11);
  // Mode 28 with the text "-- Title --" writes a plain "Input" with no title clause.
  As_ProtPayload<ValuePayload>(e).ValMode = 28;
  std::snprintf(As_ProtPayload<ValuePayload>(e).ValText, 64, "-- Title --");
  EXPECT_EQ(Write(e), Frame("Value") + ": Value-1 = Input");
  // Target 10 has no name and writes as UNDEFINED.
  As_ProtPayload<ValuePayload>(e).ValTarget = 10;
  EXPECT_EQ(Write(e), Frame("Value") + ": UNDEFINED = Input");
}

/*
 * Checks reading and writing of output lines: SetOneDig, SetAllDig, Solutions, SweepLabel, Switch,
 * WriteValue and SolChanger. The fixture's SetUp installs a window switch made of AppendSlot and
 * FindSlot over three slot names, through which Switch targets are named and looked up. It also
 * saves ShowSol and maxDigOutBit. TearDown removes the switch and restores both values, since
 * tests change them. Out-of-range or unknown targets mark the event skipped and write a notebook
 * message.
 */
#include "protocol/ProtLinesOutput.h"
#include "protocol/ProtPayload.h"
#include "protocol/ProtProcs.h"
#include "protocol/tests/LineSettings.h"

#include "base/Strings.h"

namespace {

// A slot's number is its index here. Switch target 2 is "Replay".
const char* const kSlots[] = {"Notebook", "Oscilloscope", "Replay"};

void AppendSlot(int32_t slot, StrVar text) {
  // Slots outside 0 to 2 append nothing.
  if (slot >= 0 && slot < 3) Concat_Strings(text, StrRef::FromC(kSlots[slot]));
}

int32_t FindSlot(StrRef name) {
  for (int32_t slot = 0; slot < 3; ++slot) {
    // The comparison ignores letter case, so "replay" finds slot 2. An unknown name returns -1,
    // and the reader reports that as not in the switch list.
    if (EqualCap_Strings(name, StrRef::FromC(kSlots[slot]))) return slot;
  }
  return -1;
}

struct ProtLinesOutput : LineSettings {
  void SetUp() override {
    LineSettings::SetUp();
    InstallWindowSwitch_ProtLinesOutput({AppendSlot, FindSlot});
    showSol = Settings_Setup.ShowSol;
    maxBit = State_StimBase.maxDigOutBit;
  }
  void TearDown() override {
    InstallWindowSwitch_ProtLinesOutput({nullptr, nullptr});
    Settings_Setup.ShowSol = showSol;
    State_StimBase.maxDigOutBit = maxBit;
    LineSettings::TearDown();
  }
  int8_t showSol = 0;
  int32_t maxBit = 15;
};

}  // namespace

TEST_F(ProtLinesOutput, LinesWriteBackAsRead) {
  // The cases are read and written under these settings. ShowSol is restored in TearDown.
  Settings_Setup.ShowSol = 2;
  State_StimBase.isYmp5N = true;
  const struct {
    const char* keyword;
    const char* items;
  } cases[] = {
      {"SetOneDig", ": Dig-3 high"},
      {"SetOneDig", ": Dig-0 low"},
      {"SetAllDig", ": 0000000000000101"},
      {"Solutions", ": Int=3, Ext=-1, Set=\"high K+\", Ampl=2"},
      {"SweepLabel", ": UNDEFINED"},
      {"SweepLabel", ": selected \"control, \"wash\"\""},
      {"SweepLabel", ": \"drug\""},
      {"Switch", ": \"Oscilloscope\""},
      {"WriteValue", ": Text, Batch, Alert, NoNote, Audit, LF, \"Rs\", \"Ampl.R-series\""},
      {"WriteValue", ": \"\", \"\""},
      {"SolChanger", ": Solution=3, Marker=\"wash\""},
      {"SolChanger", ": Solution=off"},
  };
  for (const auto& c : cases) {
    ExpectRoundTrip(c.keyword, c.items);
  }
}

TEST_F(ProtLinesOutput, OutOfRangeAndUnknownTargetsSwitchTheEventOff) {
  const struct {
    const char* keyword;
    const char* items;
    const char* error;
  } cases[] = {
      {"SetOneDig", ": Dig-300 high", "digital output out of range."},
      {"SolChanger", ": Solution=256", "solution changer entry out of range."},
      {"Switch", ": \"Parameters\"", "window not in the switch list."},
  };
  for (const auto& c : cases) {
    Notebook_ProtTest.clear();
    ProtocolEventRecord& e = Read(Frame(c.keyword) + c.items);
    EXPECT_EQ(e.skipped, 1) << c.items;
    EXPECT_EQ(Notebook_ProtTest, std::vector<std::string>{std::string("Protocol \"P->") + e.name + "\", line[1]:  " + c.error})
        << c.items;
  }
  EXPECT_EQ(As_ProtPayload<SwitchPayload>(Read(Frame("Switch") + ": \"replay\"")).SwitchTarget, 2);
  // Written in listing form, the target's name comes from AppendSlot with the slot's own capitals,
  // so "replay" writes as "Replay".
  EXPECT_EQ(Write(Read(Frame("Switch") + ": \"replay\""), false), "  1:  Switch to Replay");
}

TEST_F(ProtLinesOutput, ReadFlagsAreNotTheDefaults) {
  // Flags whose words are absent read as 0, except WriteToNote, which stays 1 unless a word such
  // as ToBatch clears it.
  const WriteValuePayload& read = As_ProtPayload<WriteValuePayload>(Read(Frame("WriteValue") + ": \"t\", \"i\""));
  EXPECT_EQ(read.WriteAsText, 0);
  EXPECT_EQ(read.WriteLF, 0);
  EXPECT_EQ(read.WriteToNote, 1);
  ProtocolEventRecord e{};
  // Kind 34 defaults Text, LF and Note to 1. LF appears in the full form only, and the listing
  // form leaves it out.
  ASSERT_TRUE(FillDefaultEvent_ProtProcs(e, 34, 0));
  WriteValuePayload& p = As_ProtPayload<WriteValuePayload>(e);
  EXPECT_EQ(p.WriteAsText + p.WriteLF + p.WriteToNote, 3);
  p.WriteToNote = 0;
  EXPECT_EQ(Write(e), Frame("WriteValue") + ": Text, NoNote, LF, \"\", \"\"");
  EXPECT_EQ(Write(e, false), "  1:  WriteValue: Text, NoNote, \"\", \"\"");
  const WriteValuePayload& batch = As_ProtPayload<WriteValuePayload>(Read(Frame("WriteValue") + ": ToBatch, \"t\", \"i\""));
  EXPECT_EQ(batch.WriteToBatch, 1);
  EXPECT_EQ(batch.WriteToNote, 0);
}

TEST_F(ProtLinesOutput, DigitalWordAndSolutions) {
  ProtocolEventRecord e{};
  ASSERT_TRUE(FillDefaultEvent_ProtProcs(e, 27, 0));
  As_ProtPayload<DigitalPayload>(e).DigWord = 0b101;
  // SetAllDig writes maxDigOutBit+1 binary digits: 16 at the saved 15, and 8 after setting 7.
  EXPECT_EQ(Write(e), Frame("SetAllDig") + ": 0000000000000101");
  State_StimBase.maxDigOutBit = 7;
  EXPECT_EQ(Write(e), Frame("SetAllDig") + ": 00000101");

  ProtocolEventRecord s{};
  ASSERT_TRUE(FillDefaultEvent_ProtProcs(s, 28, 0));
  // Kind 28's default writes nothing after the colon, and reading that line sets none of the three
  // set-flags.
  EXPECT_EQ(Write(s), Frame("Solutions") + ":");
  const SolutionsPayload& none = As_ProtPayload<SolutionsPayload>(Read(Frame("Solutions") + ":"));
  EXPECT_EQ(none.SolSetInternal + none.SolSetExternal + none.SolSetMarker, 0);

  SweepLabelPayload& label = As_ProtPayload<SweepLabelPayload>(Read(Frame("SweepLabel") + ": selected \"a\""));
  EXPECT_EQ(label.LabelSelected, 1);
}

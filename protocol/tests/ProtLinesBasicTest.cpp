/*
 * Checks that event lines of many kinds are written back as they were read, and that read lines
 * begin from a zeroed payload, whereas FillDefaultEvent_ProtProcs fills an event's defaults by
 * index. The other tests pin down item rules for Acquire, Sweep, Amplifier, DigFilter, SetOsci and
 * File lines. The global settings ProgramKind_StimBase and Settings_Setup change which items a
 * line may hold, so each case sets them before it calls Read or Write. Frame builds the line
 * prefix, Read parses a line into a record, and Write renders a record back to text.
 */
#include "protocol/ProtPayload.h"
#include "protocol/ProtProcs.h"
#include "protocol/tests/LineSettings.h"

namespace {

using ProtLinesBasic = LineSettings;

}  // namespace

TEST_F(ProtLinesBasic, LinesOfEachKindWriteBackAsRead) {
  // programKind, probes and kelo set up the program kind, probe count and amplifier model that the
  // row's items need.
  const struct {
    uint8_t programKind;
    int16_t probes;
    bool kelo;
    const char* keyword;
    const char* items;
  } cases[] = {
      {0, 0, false, "Acquire", ": "},
      {0, 0, false, "Acquire", ": Rmemb=OFF, Write=ON, Wipe=OFF, MinWait= 250.0ms, "},
      {2, 0, false, "Acquire", ": IOUpdate=ON, Write=OFF, "},
      {0, 0, false, "Series", ": avg=4,adjust,\"IV\",BreakKeys=\"F5,F6\",\"label\",\"a comment, \"quoted\"\""},
      {0, 0, false, "Sweep", ": \"IV\",\"\",\"\""},
      {0, 0, false, "Amplifier", ": Tune, C-fast, C-slow/leak, Vh= -70.000mV, WholeCell, AutoFilter=On"},
      {0, 3, false, "Amplifier", ": ForAll, C-slow, Ih=  100.00pA, CClamp, Probe-3"},
      {0, 3, false, "Amplifier", ": Position-2"},
      {0, 3, false, "Amplifier", ": NextPosition, AutoFilter=Off"},
      {0, 0, true, "Amplifier", ": Ih=  50.000pA, C-Clamp"},
      {0, 0, true, "Amplifier", ": Vh=  20.000mV, V-Clamp"},
      {2, 0, false, "Amplifier", ": Potentiostatic, SetOCP, E-init=  500.00mV, AutoRange"},
      {2, 0, false, "Amplifier", ": OCP, I-init=  1.0000nA"},
      {3, 0, false, "Amplifier", ": Tune, AutoFilter=On"},
      {0, 0, false, "BREAK", ": protocol"},
      {0, 0, false, "BREAK", ": repeat"},
      {0, 0, false, "BREAK", ": if"},
      {0, 0, false, "DigFilter", ": 1: 1.0000k,2: 3.0000k,B1: 500.00"},
      {0, 0, false, "DigFilter", ": "},
      {0, 0, false, "SetOsci", ": Wipe, Timer, SeriesON, SweepsOFF, ZeroON, LeakNoSub, LeakON, InfoOFF, Tr(Y)=00000101"},
      {0, 0, false, "SetOsci", ": WipeAnalysis, Tr(N)=11111111"},
      {0, 0, false, "File", ": Store, No_BreakStore, Close, NewFile, Status, Update"},
      {0, 0, false, "File", ": No_Store, NewExperiment, \"exp 1\" "},
      {0, 0, false, "File", ": NewGroup"},
      {0, 0, false, "File", ""},
  };
  // The settings are set on every row, because the fixture's globals keep the values from the row
  // before.
  for (const auto& c : cases) {
    ProgramKind_StimBase = c.programKind;
    Settings_Setup.Probes = c.probes;
    Settings_Setup.ActiveAmpl =
        static_cast<uint8_t>(c.kelo ? AmplifierModel::Kelo40 : AmplifierModel::Ymp16);
    // Each items text must come back from writing as it was read, even the empty DigFilter and
    // File rows.
    ExpectRoundTrip(c.keyword, c.items);
  }
}

// Reading ": " leaves MinWait and Rmemb at zero. Filling event index 1 at level 2 gives an Acquire
// record with MinWait 0.1 and Rmemb 1.
TEST_F(ProtLinesBasic, ReadLinesStartFromZeroNotFromDefaults) {
  const AcquirePayload& read = As_ProtPayload<AcquirePayload>(Read(Frame("Acquire") + ": "));
  EXPECT_EQ(read.AcqMinWait, 0.0);
  EXPECT_EQ(read.AcqSetRmemb, 0);
  ProtocolEventRecord created{};
  // The second argument picks the event kind by index (1 Acquire, 4 Amplifier, 11 File, 14 IF in
  // these tests), and the third sets the level.
  ASSERT_TRUE(FillDefaultEvent_ProtProcs(created, 1, 2));
  EXPECT_STREQ(created.name, "Acquire");
  EXPECT_EQ(created.level, 2);
  EXPECT_EQ(As_ProtPayload<AcquirePayload>(created).AcqMinWait, 0.1);
  EXPECT_EQ(As_ProtPayload<AcquirePayload>(created).AcqSetRmemb, 1);
  // An unknown index such as 50 returns false, and the record keeps the name it already had.
  EXPECT_FALSE(FillDefaultEvent_ProtProcs(created, 50, 0));
  EXPECT_STREQ(created.name, "Acquire");
}

// With program kind 2, Rmemb is not an Acquire item, so reading stops at it.
TEST_F(ProtLinesBasic, AcquireItemsOfAnotherRunKindAreLost) {
  ProgramKind_StimBase = 2;
  const AcquirePayload& p = As_ProtPayload<AcquirePayload>(Read(Frame("Acquire") + ": Rmemb=ON, Write=ON, MinWait= 1.000s, "));
  EXPECT_EQ(p.AcqSetRmemb, 0);
  // The unread word stops the items after it: they are not in order.
  EXPECT_EQ(p.AcqSetWrite, 0);
}

// avg=4 sets both the averages flag and the count, adjust sets AutoSample, and the quoted text
// becomes the name.
TEST_F(ProtLinesBasic, SweepItems) {
  const SequencePayload& p = As_ProtPayload<SequencePayload>(Read(Frame("Sweep") + ": avg=4,adjust,\"IV-long\""));
  EXPECT_EQ(p.SeqSetAverages, 1);
  EXPECT_EQ(p.SeqAverages, 4);
  EXPECT_EQ(p.SeqAutoSample, 1);
  EXPECT_STREQ(p.SeqName, "IV-long");
  ProtocolEventRecord& e = Read(Frame("Series") + ": \"IV\"");
  // With false, the line is written in the short "  1:  " form, and the two empty texts that the
  // full form adds are dropped.
  EXPECT_EQ(Write(e, false), "  1:  Series: \"IV\"");
  EXPECT_EQ(Write(e), Frame("Series") + ": \"IV\",\"\",\"\"");
}

// A holding of 0.00005 V rounds to 0.0000 at four decimals, and writing also stores that 0.0 back
// into the payload.
TEST_F(ProtLinesBasic, SmallHoldingIsWrittenAndKeptAsZero) {
  ProtocolEventRecord e{};
  ASSERT_TRUE(FillDefaultEvent_ProtProcs(e, 4, 0));
  AmplifierPayload& p = As_ProtPayload<AmplifierPayload>(e);
  p.AmplSetHolding = 1;
  p.AmplHolding = 0.00005;
  EXPECT_EQ(Write(e), Frame("Amplifier") + ": Vh=  0.0000V");
  EXPECT_EQ(p.AmplHolding, 0.0);
}

// Probe-3 against two probes is not read, and neither is NextPosition with only one probe, so the
// selection stays 0 both times.
TEST_F(ProtLinesBasic, ProbeNumbersOutsideTheConfigurationAreNotRead) {
  Settings_Setup.Probes = 2;
  const AmplifierPayload& three = As_ProtPayload<AmplifierPayload>(Read(Frame("Amplifier") + ": Probe-3"));
  EXPECT_EQ(three.AmplProbeSelect, 0);
  Settings_Setup.Probes = 1;
  const AmplifierPayload& next = As_ProtPayload<AmplifierPayload>(Read(Frame("Amplifier") + ": NextPosition"));
  EXPECT_EQ(next.AmplProbeSelect, 0);
}

// Numbered entries 1 and 2 land in slots 0 and 1, and B1 lands in slot 32 with 3k read as 3000.
// The lower-case b2 is not read, so slot 33 stays unset.
TEST_F(ProtLinesBasic, DigFilterEntries) {
  const DigFilterPayload& p = As_ProtPayload<DigFilterPayload>(Read(Frame("DigFilter") + ": 1: 1k,2: 2k,B1: 3k,b2: 4k"));
  EXPECT_EQ(p.FilterSet[0], 1);
  EXPECT_EQ(p.FilterSet[1], 1);
  EXPECT_EQ(p.FilterSet[32], 1);
  EXPECT_FLOAT_EQ(p.FilterValue[32], 3000.0f);
  EXPECT_EQ(p.FilterSet[33], 0);
}

TEST_F(ProtLinesBasic, SetOsciWithoutTracesAndFileUpdateOnly) {
  const SetOsciPayload& osci = As_ProtPayload<SetOsciPayload>(Read(Frame("SetOsci") + ": Timer, "));
  EXPECT_EQ(osci.OsciSetTraces, 0);
  EXPECT_EQ(osci.OsciResetTimer, 1);
  // A trace text that is not binary leaves the traces flag off, while the first trace word holds
  // 0xFFFF.
  const SetOsciPayload& bad = As_ProtPayload<SetOsciPayload>(Read(Frame("SetOsci") + ": Tr(Y)=x"));
  EXPECT_EQ(bad.OsciSetTraces, 0);
  EXPECT_EQ(bad.OsciTraces[0], 0xFFFF);

  ProtocolEventRecord e{};
  ASSERT_TRUE(FillDefaultEvent_ProtProcs(e, 11, 0));
  // With Update and NewGroup both set, only Update is written.
  As_ProtPayload<FilePayload>(e).FileUpdate = 1;
  As_ProtPayload<FilePayload>(e).FileNewGroup = 1;
  EXPECT_EQ(Write(e), Frame("File") + ": Update");
  // TRUE is read as Store, and reading stops before Close, so FileClose stays 0.
  const FilePayload& old = As_ProtPayload<FilePayload>(Read(Frame("File") + ": TRUE, Close"));
  EXPECT_EQ(old.FileStore, 1);
  EXPECT_EQ(old.FileClose, 0);
}
